/*
 * Keeps name and value pairs from an escaped 8-bit text file in a singly linked list. Load reads
 * the file and Parse turns its bytes into entries, gathering each line in a Collector. GetValue
 * and SetValue search the list, and Save writes it back through Writer, whose escapes Parse
 * undoes. The modified flag lets Save skip a file that needs no rewriting. The functions at the
 * end wrap the class for callers that hold a pointer or want a single value.
 */
#include "client/runtime/device_property_file.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "shared/text/file_replace.h"
#include "shared/text/text.h"

namespace {

constexpr size_t kGrowUnits = 300;
constexpr BYTE kEndOfFile = 26;  // Ctrl-Z
constexpr char kHeader[] = "# Quorvane property file.\n\n";
constexpr const WCHAR* kAgentKey = u"SOFTWARE\\Quorvane\\Oskerwind";
constexpr const WCHAR* kFileName = u"_DEVPROP.PRF";

// -1 sets no limit. A count of 2 lets two more entries be made; at 0 Entry::Make returns null as
// if memory had run out.
int g_nEntriesBeforeFailure = -1;

size_t Length(const WCHAR* text) { return std::char_traits<WCHAR>::length(text); }

bool Is_trailing_white(WCHAR c) { return (c >= 9 && c <= 13) || c == 32; }

// Anything that is not a hex digit counts as 0.
int Hex_value(BYTE c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The characters being collected for one entry: the name, then the value.
// Grows by 300 units whenever fewer than two are left; a failed growth
// keeps what was collected and says so.
class Collector {
 public:
  ~Collector() { free(units_); }
  bool Put(WCHAR c, bool escaped) {
    // An empty collector has 0 - 0 < 2 and so allocates on its first character. realloc leaves the
    // old block alone when it fails, so units_ changes only after success.
    if (capacity_ - length_ < 2) {
      auto* grown = static_cast<WCHAR*>(realloc(units_, (capacity_ + kGrowUnits) * sizeof(WCHAR)));
      if (!grown) return false;
      units_ = grown;
      capacity_ += kGrowUnits;
    }
    units_[length_++] = c;
    // An escaped character shields itself and all before it from Trim: of a value made of b, an
    // escaped space and a plain space, only the last space goes.
    if (escaped) kept_ = length_;
    return true;
  }
  // Trailing white space that was not escaped goes.
  void Trim() {
    while (length_ > kept_ && length_ > split_ && Is_trailing_white(units_[length_ - 1])) --length_;
  }
  // The split also stops Trim, so trimming an empty value cannot eat into the name.
  void EndName() {
    Trim();
    split_ = length_;
  }
  void Clear() { length_ = split_ = kept_ = 0; }
  // Before the first character there is no block; the empty literal still gives Append a valid
  // pointer.
  const WCHAR* Units() const { return units_ ? units_ : u""; }
  size_t Split() const { return split_; }
  size_t Length() const { return length_; }

 private:
  WCHAR* units_ = nullptr;
  size_t capacity_ = 0;
  size_t length_ = 0;
  size_t split_ = 0;  // where the value begins
  size_t kept_ = 0;   // up to here nothing is trimmed (an escaped character)
};

// Escaped 8-bit text; the file's text, made in memory: it replaces the file in one step.
class Writer {
 public:
  void Raw(const char* text, size_t length) { bytes_.append(text, length); }
  void Escaped(const WCHAR* text) {
    for (; *text; ++text) {
      const WCHAR c = *text;
      char out[8];
      int n = 0;
      if (c == u'\t' || c == u'\n' || c == u'\r') {
        out[n++] = '\\';
        out[n++] = c == u'\t' ? 't' : c == u'\n' ? 'n' : 'r';
      } else if (c == u' ' || c == u'!' || c == u'#' || c == u':' || c == u'=' || c == u'\\') {
        out[n++] = '\\';
        out[n++] = static_cast<char>(c);
      } else if (c < 32 || c > 126) {
        snprintf(out, sizeof out, "\\u%04X", static_cast<unsigned>(c));
        n = 6;
      } else {
        out[n++] = static_cast<char>(c);
      }
      Raw(out, static_cast<size_t>(n));
    }
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The agent's property file: its folder from the registry, E_FAIL when the
// value is missing or not a string.
HRESULT Agent_file_path(std::u16string* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAgentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return E_FAIL;
  WCHAR folder[MAX_PATH + 1] = {};
  DWORD type = 0;
  // One unit is held back so that the zeroed buffer stays terminated even when the registry string
  // has no terminator of its own.
  DWORD size = sizeof folder - sizeof(WCHAR);
  const LONG read = RegQueryValueExW(key, u"YRK", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return E_FAIL;
  path->assign(folder);
  if (path->empty() || path->back() != u'\\') path->push_back(u'\\');
  path->append(kFileName);
  return S_OK;
}

WCHAR* Duplicate(const WCHAR* text) {
  const size_t length = Length(text);
  auto* copy = static_cast<WCHAR*>(malloc((length + 1) * sizeof(WCHAR)));
  if (copy) memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

// Case counts, and the terminator is compared too, so "ab" does not equal "abc".
bool Same(const WCHAR* a, const WCHAR* b) { return std::char_traits<WCHAR>::compare(a, b, Length(a) + 1) == 0; }

}  // namespace

// One heap block: the link, then the name and the value, each terminated.
struct DevicePropertyFile::Entry {
  Entry* next;
  WCHAR* name;
  WCHAR* value;

  static Entry* Make(const WCHAR* name, size_t nameLength, const WCHAR* value, size_t valueLength) {
    // The extra two are the terminators: name ab and value xyz take 2 + 3 + 2 = 7 units, with the
    // value at name + 3. The lengths are passed in because Parse hands over slices of one buffer.
    const size_t units = nameLength + valueLength + 2;
    if (g_nEntriesBeforeFailure == 0) return nullptr;
    if (g_nEntriesBeforeFailure > 0) --g_nEntriesBeforeFailure;
    void* block = malloc(sizeof(Entry) + units * sizeof(WCHAR));
    if (!block) return nullptr;
    auto* entry = static_cast<Entry*>(block);
    entry->next = nullptr;
    entry->name = reinterpret_cast<WCHAR*>(static_cast<BYTE*>(block) + sizeof(Entry));
    entry->value = entry->name + nameLength + 1;
    memcpy(entry->name, name, nameLength * sizeof(WCHAR));
    entry->name[nameLength] = 0;
    memcpy(entry->value, value, valueLength * sizeof(WCHAR));
    entry->value[valueLength] = 0;
    return entry;
  }
};

DevicePropertyFile::~DevicePropertyFile() { Close(); }

DevicePropertyFile* DevicePropertyFile::Create() { return new (std::nothrow) DevicePropertyFile(); }

void DevicePropertyFile::FreeList() {
  while (m_pHead) {
    Entry* next = m_pHead->next;
    free(m_pHead);
    m_pHead = next;
  }
  m_pTail = nullptr;
  m_bModified = 1;
}

// FreeList sets the modified flag, so the flag is cleared last. The file name goes too, so Save
// without a path fails until a Load has stored one.
void DevicePropertyFile::Close() {
  FreeList();
  free(m_pszFileName);
  m_pszFileName = nullptr;
  m_bModified = 0;
}

// Adding at the tail keeps the file's order. Repeated names are all kept, and a lookup finds the
// first.
bool DevicePropertyFile::Append(const WCHAR* name, size_t nameLength, const WCHAR* value, size_t valueLength) {
  Entry* entry = Entry::Make(name, nameLength, value, valueLength);
  if (!entry) return false;
  if (m_pTail) m_pTail->next = entry;
  else m_pHead = entry;
  m_pTail = entry;
  return true;
}

HRESULT DevicePropertyFile::Load(const WCHAR* path, BOOL create) {
  Close();
  std::u16string where;
  if (path && *path) {
    where = path;
  } else if (const HRESULT located = Agent_file_path(&where); FAILED(located)) {
    return located;
  }
  m_pszFileName = Duplicate(where.c_str());
  if (!m_pszFileName) return E_OUTOFMEMORY;
  HANDLE file = CreateFileW(m_pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // With create set, a file that cannot be opened counts as an empty list. Its name is already
  // stored, so a later Save can write it.
  if (file == INVALID_HANDLE_VALUE) return create ? S_OK : Hresult_from_win32(GetLastError());
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  HRESULT result = S_OK;
  // Stays null on the early failures, which free accepts. An empty file asks for one byte, since
  // malloc(0) may return null and look like a lack of memory.
  BYTE* data = nullptr;
  // INVALID_FILE_SIZE can also be a real low half, so the last error decides. A nonzero high half
  // means 4 GB or more and is refused.
  if (high || (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)) {
    result = E_INVALIDARG;
  } else if (!(data = static_cast<BYTE*>(malloc(size ? size : 1)))) {
    result = E_OUTOFMEMORY;
  } else {
    DWORD read = 0;
    if (!ReadFile(file, data, size, &read, nullptr)) result = Hresult_from_win32(GetLastError());
    else result = Parse(data, read);
  }
  free(data);
  CloseHandle(file);
  m_bModified = 0;
  return result;
}

// Reads byte by byte as a state machine. For the line "host = srv 1  # note" the name ends at the
// first space, the run of separators is skipped, s starts the value, and # stores host with "srv
// 1" after trimming, then begins a comment.
HRESULT DevicePropertyFile::Parse(const BYTE* data, size_t size) {
  enum State { kName, kSeparator, kValue, kComment };
  enum Continue { kNone, kNameLine, kValueLine };
  State state = kName;
  Continue continuation = kNone;
  bool lineStart = true;
  bool escape = false;
  bool dropping = false;  // the line could not be collected: skipped like a comment
  Collector text;
  auto reset = [&] {
    text.Clear();
    state = kName;
    lineStart = true;
    escape = false;
    continuation = kNone;
    dropping = false;
  };
  auto store = [&] {
    // A blank line has nothing to store. A line without a separator is stored as a name with an
    // empty value.
    if (lineStart || dropping) return true;
    if (state == kName) text.EndName();
    else text.Trim();
    const WCHAR* units = text.Units();
    return Append(units, text.Split(), units + text.Split(), text.Length() - text.Split());
  };
  auto put = [&](WCHAR c, bool escaped) {
    if (dropping) return;
    if (state == kSeparator) state = kValue;
    if (!text.Put(c, escaped)) dropping = true;
  };

  for (size_t i = 0; i < size; ++i) {
    const BYTE c = data[i];
    if (c == kEndOfFile) break;
    // After an escaped line end the indentation of the next line is skipped, so "na\" followed by
    // "   me=1" gives the name "name". The first other character ends the skipping and is handled
    // normally.
    if (continuation != kNone) {
      if (c == ' ' || c == '\t') continue;
      if (continuation == kNameLine && (c == '\r' || c == '\n')) continue;
      if (continuation == kValueLine && (c == ':' || c == '=')) continue;
      continuation = kNone;
    }
    if (state == kComment || dropping) {
      if (c == '\r' || c == '\n') reset();
      continue;
    }
    if (lineStart) {
      // The LF of a CR LF pair also lands here, because the CR has already ended the line.
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (c == '#' || c == '!') {
        state = kComment;
        continue;
      }
      lineStart = false;
    }
    if (escape) {
      escape = false;
      if (c == '\r' || c == '\n') {
        // A CR LF pair is one line end.
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
        continuation = state == kName ? kNameLine : kValueLine;
        continue;
      }
      WCHAR unit = c;
      if (c == 'n') unit = u'\n';
      else if (c == 'r') unit = u'\r';
      else if (c == 't') unit = u'\t';
      else if (c == 'u') {
        // With fewer than four characters left the loop ends, and what was collected so far is
        // stored below.
        if (size - i - 1 < 4) break;
        unit = static_cast<WCHAR>((Hex_value(data[i + 1]) << 12) | (Hex_value(data[i + 2]) << 8) |
                                  (Hex_value(data[i + 3]) << 4) | Hex_value(data[i + 4]));
        i += 4;
      }
      // Escaped characters bypass the separator and comment tests, which is how a name can contain
      // = or a value can begin with a space.
      put(unit, true);
      continue;
    }
    if (c == '\\') {
      escape = true;
      continue;
    }
    // An unescaped # or ! starts a comment even in the middle of a line, not just at its
    // beginning.
    if (c == '#' || c == '!' || c == '\r' || c == '\n') {
      if (!store()) {
        // Entries already added are dropped as well, so a failed parse leaves no partial list.
        Close();
        return E_OUTOFMEMORY;
      }
      reset();
      if (c == '#' || c == '!') {
        state = kComment;
        lineStart = false;
      }
      continue;
    }
    const bool separator = c == ' ' || c == '\t' || c == ':' || c == '=';
    // Only the first separator run splits the line; once the value has begun, separators belong to
    // it, so a=b=c gives a the value b=c.
    if (state == kName && separator) {
      text.EndName();
      state = kSeparator;
    } else if (state != kSeparator || !separator) {
      put(c, false);
    }
  }
  // Text after the last line end is an entry too.
  if (state != kComment && !store()) {
    Close();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The pointer leads into the entry itself: it is valid until that entry is replaced or removed, or
// the list is closed or loaded again.
const WCHAR* DevicePropertyFile::GetValue(const WCHAR* name) const {
  if (!name) return nullptr;
  for (const Entry* entry = m_pHead; entry; entry = entry->next)
    if (Same(entry->name, name)) return entry->value;
  return nullptr;
}

// A null value removes the entry. Setting an equal value, or removing an absent name, succeeds
// without marking the list modified. Only the first entry of a repeated name is touched, so
// removing it uncovers the next.
HRESULT DevicePropertyFile::SetValue(const WCHAR* name, const WCHAR* value) {
  if (!name) return E_INVALIDARG;
  Entry* previous = nullptr;
  Entry* found = m_pHead;
  for (; found && !Same(found->name, name); found = found->next) previous = found;
  if (found && value && Same(found->value, value)) return S_OK;
  if (!found && !value) return S_OK;
  // The new entry is made first, so that a failure leaves the old one.
  Entry* made = nullptr;
  if (value) {
    made = Entry::Make(name, Length(name), value, Length(value));
    if (!made) return E_OUTOFMEMORY;
  }
  if (found) {
    Entry* next = found->next;
    free(found);
    // The replacement takes the old entry's place, so the order in the file does not change.
    if (made) {
      made->next = next;
      next = made;
    }
    if (previous) previous->next = next;
    else m_pHead = next;
    // When the last entry is removed, the one before it becomes the tail; if it was the sole
    // entry, head and tail both become null.
    if (m_pTail == found) m_pTail = made ? made : previous;
  } else {
    if (m_pTail) m_pTail->next = made;
    else m_pHead = made;
    m_pTail = made;
  }
  m_bModified = 1;
  return S_OK;
}

HRESULT DevicePropertyFile::Save(const WCHAR* path) {
  const bool given = path != nullptr;
  if (!given) {
    if (!m_pszFileName) return E_INVALIDARG;
    path = m_pszFileName;
    // A file that has gone missing is written again even when the list has not changed.
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) m_bModified = 1;
    if (!m_bModified) return S_OK;
  }
  Writer writer;
  writer.Raw(kHeader, sizeof kHeader - 1);
  for (const Entry* entry = m_pHead; entry; entry = entry->next) {
    writer.Escaped(entry->name);
    writer.Raw("=", 1);
    writer.Escaped(entry->value);
    writer.Raw("\n", 1);
  }
  // The flag is cleared only after success, so a failed Save can be repeated. An error code of 0
  // is replaced, since it would otherwise turn into S_OK.
  FileReplaceFailure failure;
  if (!Write_file_replacing(path, writer.Bytes(), nullptr, &failure))
    return Hresult_from_win32(failure.error ? failure.error : ERROR_WRITE_FAULT);
  m_bModified = 0;
  return S_OK;
}

HRESULT Load_device_property_file(DevicePropertyFile* file, const WCHAR* path, BOOL create) {
  return file ? file->Load(path, create) : E_INVALIDARG;
}

const WCHAR* Get_device_property(const DevicePropertyFile* file, const WCHAR* name) {
  return file ? file->GetValue(name) : nullptr;
}

// Deleting closes the list without saving; changes must be saved before this call.
HRESULT Release_device_property_file(DevicePropertyFile* file) {
  if (!file) return E_INVALIDARG;
  delete file;
  return S_OK;
}

bool Read_device_property(const char* name, char* buffer, int size) {
  if (!name || !buffer || size <= 0) return false;
  // Emptied first, so the caller finds an empty string when the file or the name is missing. The
  // value is copied out because the temporary list is freed on return.
  buffer[0] = 0;
  DevicePropertyFile file;
  if (FAILED(file.Load(nullptr, FALSE))) return false;
  const std::u16string wideName = qx::WidenUtf8(name);
  const WCHAR* value = file.GetValue(wideName.c_str());
  if (!value) return false;
  Utf16_to_utf8(buffer, size, value, -1);
  return true;
}

void Fail_property_entries_after(int count) { g_nEntriesBeforeFailure = count; }
