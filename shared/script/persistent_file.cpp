/*
 * Keeps the scripts' persistent variables in three linked lists, one per type, and converts them
 * to and from the bytes of a file. Loading goes from Read_persistent_file through
 * Parse_persistent_variables, which adds each record with the same functions a caller uses for a
 * new variable. Saving goes from Build_persistent_file to Write_persistent_file. Entries are heap
 * blocks owned by the lists until Free_persistent_lists. Building runs from the head while parsing
 * adds at the head, so a save and a load reverse each list's order.
 */
#include "shared/script/persistent_file.h"

#include <cstdlib>
#include <cstring>

#include "shared/script/scripts_file.h"
#include "shared/text/text.h"

namespace {

// Persistent variables are no bigger than this; a larger file is not one.
constexpr size_t kPersistentFileLimit = 16u << 20;

template <class Entry>
Entry* Find_entry(Entry* entry, const char* name) {
  if (!name) return nullptr;
  // The first match wins, so of two entries with the same name the one added later is found.
  for (; entry; entry = entry->next)
    if (Compare_no_case(entry->variable.name, name) == 0) return entry;
  return nullptr;
}

template <class Entry>
Entry* Add_entry(Entry*& head, const QX_Macro_Variable& variable, uint32_t kind) {
  // Zeroed memory gives the new entry its empty, 0 or FALSE value. On failure the list is still
  // untouched.
  auto* entry = static_cast<Entry*>(std::calloc(1, sizeof(Entry)));
  if (!entry) return nullptr;
  entry->variable = variable;
  entry->variable.kind = kind;
  // The copied link belongs to the list the variable came from; the copy must not lead back into
  // it.
  entry->variable.next = nullptr;
  // Ends the name even when the source filled its whole array, since lookups compare it as a C
  // string.
  entry->variable.name[kScriptNameMax] = 0;
  entry->variable.persistent = 1;
  entry->next = head;
  head = entry;
  return entry;
}

template <class Entry>
void Free_entries(Entry*& entry) {
  // The head is taken by reference and ends up null, so the list can be filled or freed again.
  while (entry) {
    Entry* next = entry->next;
    std::free(entry);
    entry = next;
  }
}

bool Put_name(std::string& out, BYTE kind, const QX_Macro_Variable& variable) {
  const size_t length = strnlen(variable.name, kScriptNameSize);
  if (length < 1 || length > kScriptNameMax) return false;
  out += static_cast<char>(kind);
  out += static_cast<char>(length);
  out.append(variable.name, length);
  return true;
}

struct Cursor {
  const BYTE* data;
  size_t size;
  size_t at = 0;

  bool Get(BYTE& byte) {
    if (at >= size) return false;
    byte = data[at++];
    return true;
  }
  bool Take(void* out, size_t count) {
    // `at` never passes `size`, so the subtraction cannot wrap, whereas `at + count` might.
    if (size - at < count) return false;
    std::memcpy(out, data + at, count);
    at += count;
    return true;
  }
};

}  // namespace

PersistentString* Find_persistent_string(const PersistentLists& lists, const char* name) {
  return Find_entry(lists.strings, name);
}
PersistentNumber* Find_persistent_number(const PersistentLists& lists, const char* name) {
  return Find_entry(lists.numbers, name);
}
PersistentBoolean* Find_persistent_boolean(const PersistentLists& lists, const char* name) {
  return Find_entry(lists.booleans, name);
}

PersistentString* Add_persistent_string(PersistentLists& lists, const QX_Macro_Variable& variable) {
  return Add_entry(lists.strings, variable, SCRIPT_NODE_STRING_VARIABLE);
}
PersistentNumber* Add_persistent_number(PersistentLists& lists, const QX_Macro_Variable& variable) {
  return Add_entry(lists.numbers, variable, SCRIPT_NODE_NUMBER_VARIABLE);
}
PersistentBoolean* Add_persistent_boolean(PersistentLists& lists,
                                          const QX_Macro_Variable& variable) {
  return Add_entry(lists.booleans, variable, SCRIPT_NODE_BOOLEAN_VARIABLE);
}

void Free_persistent_lists(PersistentLists& lists) {
  Free_entries(lists.strings);
  Free_entries(lists.numbers);
  Free_entries(lists.booleans);
}

int Parse_persistent_variables(const BYTE* data, size_t size, PersistentLists& lists) {
  // Null data counts as empty input and fails at the format byte.
  Cursor in{data, data ? size : 0};
  BYTE format = 0;
  if (!in.Get(format) || format != kPersistentFileFormat) return 0;
  for (;;) {
    BYTE kind = 0, nameLength = 0, valueLength = 0;
    // Running out of bytes here means the end byte is missing, so a file cut between records also
    // returns 0.
    if (!in.Get(kind)) return 0;
    if (kind == 0) return 1;
    QX_Macro_Variable variable = {};
    // The length is checked before Take copies into the fixed name array. A zero byte inside the
    // name is refused because it would shorten the name when read as a C string.
    if (kind < SCRIPT_NODE_STRING_VARIABLE || kind > SCRIPT_NODE_BOOLEAN_VARIABLE ||
        !in.Get(nameLength) || nameLength < 1 || nameLength > kScriptNameMax ||
        !in.Take(variable.name, nameLength) || std::memchr(variable.name, 0, nameLength) ||
        !in.Get(valueLength))
      return 0;
    if (kind == SCRIPT_NODE_STRING_VARIABLE) {
      char value[kPersistentFileTextMax + 1] = {};
      // A length byte is at most 255, so the value fits the buffer with its terminator. Taking it
      // before adding the entry keeps a cut record out of the list.
      if (!in.Take(value, valueLength)) return 0;
      PersistentString* entry = Add_persistent_string(lists, variable);
      if (!entry) return 0;
      std::memcpy(entry->value, value, valueLength);
    } else if (kind == SCRIPT_NODE_NUMBER_VARIABLE) {
      BYTE bytes[4];
      if (valueLength != 4 || !in.Take(bytes, 4)) return 0;
      PersistentNumber* entry = Add_persistent_number(lists, variable);
      if (!entry) return 0;
      // Lowest byte first: 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300. The top byte is shifted as
      // unsigned to keep the sign bit out of signed arithmetic.
      entry->value = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                          static_cast<uint32_t>(bytes[3]) << 24);
    } else {
      BYTE value = 0;
      if (valueLength != 1 || !in.Get(value)) return 0;
      PersistentBoolean* entry = Add_persistent_boolean(lists, variable);
      if (!entry) return 0;
      entry->value = value ? 1 : 0;
    }
  }
}

bool Build_persistent_file(const PersistentLists& lists, std::string& out) {
  // Replaces whatever `out` held. After a false return it holds only the records built so far and
  // must not be used.
  out.assign(1, static_cast<char>(kPersistentFileFormat));
  for (const PersistentString* entry = lists.strings; entry; entry = entry->next) {
    if (!Put_name(out, SCRIPT_NODE_STRING_VARIABLE, entry->variable)) return false;
    const int length = Utf8_fit_length(entry->value, -1, kPersistentFileTextMax);
    out += static_cast<char>(length);
    out.append(entry->value, static_cast<size_t>(length));
  }
  for (const PersistentNumber* entry = lists.numbers; entry; entry = entry->next) {
    if (!Put_name(out, SCRIPT_NODE_NUMBER_VARIABLE, entry->variable)) return false;
    const uint32_t value = static_cast<uint32_t>(entry->value);
    out += '\x04';
    // The unsigned copy makes negative numbers shift predictably: -2 is written as FE FF FF FF.
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift & 0xFF);
  }
  for (const PersistentBoolean* entry = lists.booleans; entry; entry = entry->next) {
    if (!Put_name(out, SCRIPT_NODE_BOOLEAN_VARIABLE, entry->variable)) return false;
    out += '\x01';
    out += static_cast<char>(entry->value ? 1 : 0);
  }
  out += '\0';
  return true;
}

int Read_persistent_file(const WCHAR* path, PersistentLists& lists, bool* opened) {
  if (opened) *opened = false;
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Lets the caller tell a file that could not be opened from one that was opened but failed to
  // read or parse.
  if (opened) *opened = true;
  std::string bytes;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  DWORD read = 0;
  // A non-zero high part means 4 GB or more, which the low part alone would hide.
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kPersistentFileLimit;
  if (ok) {
    bytes.resize(size);
    ok = size == 0 || ReadFile(file, bytes.data(), size, &read, nullptr);
    // Keeps only the bytes that arrived, so the parser never takes the zero fill from resize for
    // an end byte.
    bytes.resize(ok ? read : 0);
  }
  CloseHandle(file);
  if (!ok) return 0;
  return Parse_persistent_variables(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                    lists);
}

int Write_persistent_file(const WCHAR* path, const PersistentLists& lists) {
  std::string bytes;
  // The bytes are built completely before the file is touched, so a bad name leaves the old file
  // in place.
  if (!path || !Build_persistent_file(lists, bytes)) return 0;
  return Write_file_replacing(path, bytes);
}
