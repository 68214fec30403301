/*
 * Loads key-map files into the shared key tables and writes such tables back as text. A load
 * resets g_KeyTables and the sticky flags, lays the binary character records over the defaults,
 * then parses one key-map text on top, so later sources override earlier ones entry by entry.
 * Saving works against the built-in defaults: it writes only the entries that a reader starting
 * from those defaults would not otherwise get, into a temporary file that then takes the target's
 * name. Reader and writer share one text grammar, so a change on one side needs its match on the
 * other.
 */
#include "client/display/keymap_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "client/display/display_services.h"
#include "client/display/key_names.h"
#include "client/display/keymap_editor.h"
#include "client/emulation/translation_tables.h"
#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/startup_state.h"
#include "platform/windows.h"

namespace {

// Set for each candidate before its file is opened, so a load that finds nothing still leaves the
// last path tried here.
char g_szKeymapPath[kKeymapPathSize] = "";
// Filled by the load and reused by Save_keymap_tables as the first line of the saved text, so a
// description survives a load and save.
char g_szKeymapDescription[kKeymapDescriptionSize] = "";

constexpr DWORD kLog = LOGMOD_KEYBOARD;
constexpr const char* kTemporaryName = "QXTEKMTF.kmp";
// A key-map text is a few hundred lines; anything far beyond is not one.
constexpr long kMaxKeymapFileSize = 4L * 1024 * 1024;
// Three little-endian 32-bit values, as Apply_char_data reads them: a shift flag, the virtual key
// and the table entry.
constexpr size_t kCharDataRecordSize = 12;
// Backups ".bak1", ".bak2", ... are tried up to this number.
constexpr unsigned kMaxBackupNumber = 9999;

// --- Reading ----------------------------------------------------------------

// A whole file in a heap block with a terminating zero (free()); null when
// it cannot be opened, read or is too large.
char* Read_whole_file(const char* path, size_t* length) {
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // A failed seek or tell leaves the size negative, so this one range test covers both those
  // failures and the upper limit.
  if (size < 0 || size > kMaxKeymapFileSize || std::fseek(file, 0, SEEK_SET) != 0) {
    if (size > kMaxKeymapFileSize && Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, kLog, "%s is too large to be a key-map file (%ld bytes)", path, size);
    std::fclose(file);
    return nullptr;
  }
  // The extra byte holds the terminating zero. It also makes an empty file a one-byte block, so an
  // empty file reads as an empty text and not as a failure.
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
  const bool read = text && std::fread(text, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  std::fclose(file);
  if (!read) {
    std::free(text);
    return nullptr;
  }
  text[size] = '\0';
  *length = static_cast<size_t>(size);
  return text;
}

DWORD Le32(const BYTE* bytes) {
  // Each byte is widened to DWORD before its shift, so the top byte never lands in the sign bit of
  // an int. The bytes 34 12 00 00 give 0x1234, whatever the alignment of the buffer.
  return bytes[0] | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) | (DWORD{bytes[3]} << 24);
}

bool File_exists(const char* path) {
  return GetFileAttributesW(qx::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool Is_blank(char c) { return c == ' ' || c == '\t'; }
// The cast matters: std::isalnum is undefined for negative values, which a plain char above 0x7F
// can be.
bool Is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
int Hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the text is upper-cased, so `prefix` has to be given in capitals. Text that ends before
// `compared` characters does not match.
bool Starts_with_no_case(const char* p, const char* end, const char* prefix, size_t compared) {
  for (size_t i = 0; i < compared; ++i) {
    if (p + i >= end || std::toupper(static_cast<unsigned char>(p[i])) != prefix[i]) return false;
  }
  return true;
}
bool Starts_with_no_case(const char* p, const char* end, const char* prefix) {
  return Starts_with_no_case(p, end, prefix, std::strlen(prefix));
}

// A hexadecimal number of 1 to `maxDigits` digits after an optional "0" or
// "0x" prefix. A lone "0" (the prefix alone) and "0x0" do not parse, so the
// writer gives zero with several digits.
bool Parse_hex(const char** at, const char* end, int maxDigits, DWORD* value) {
  // Parsing moves a copy of the position; `*at` and `*value` change only when the whole number is
  // accepted.
  const char* p = *at;
  bool withX = false;
  if (p < end && *p == '0') {
    ++p;
    if (p < end && (*p == 'x' || *p == 'X')) {
      ++p;
      withX = true;
    }
  }
  // The prefix is not counted as digits, so "041" with two digits allowed gives 0x41.
  const char* digits = p;
  DWORD number = 0;
  for (; p < end && Hex_value(*p) >= 0; ++p) {
    // A digit too many fails the number instead of cutting it: "0x123" is refused where two digits
    // are allowed. This keeps a two-digit key at 0xFF or below, and callers use it as an array
    // index on that ground.
    if (p - digits >= maxDigits) return false;
    number = number * 16 + static_cast<DWORD>(Hex_value(*p));
  }
  const ptrdiff_t count = p - digits;
  if (count == 0 || (withX && count == 1 && number == 0)) return false;
  *at = p;
  *value = number;
  return true;
}

struct Assignment {
  DWORD key;
  DWORD value;
  bool unicode;
};

// "KEY = VALUE" with a key of `keyDigits` and a value of `valueDigits` hex
// digits; with `unicodeMark` the value may start with "U" or "U+".
bool Parse_assignment(const char* p, const char* end, int keyDigits, int valueDigits, bool unicodeMark,
                      Assignment* out) {
  // A line that starts with '/' or ';' stops here, which is how comment lines are passed over. For
  // an accepted line, "0x70 = U+0x20AC // text" gives key 0x70, value 0x20AC and `unicode` set.
  if (p >= end || !Is_alnum(*p)) return false;
  if (!Parse_hex(&p, end, keyDigits, &out->key)) return false;
  while (p < end && Is_blank(*p)) ++p;
  if (p >= end || *p != '=') return false;
  ++p;
  while (p < end && Is_blank(*p)) ++p;
  if (p >= end || !Is_alnum(*p)) return false;
  out->unicode = false;
  // 'U' is not a hexadecimal digit, so the mark cannot be mistaken for the start of a plain value.
  if (unicodeMark && (*p == 'U' || *p == 'u')) {
    out->unicode = true;
    ++p;
    if (p < end && *p == '+') ++p;
  }
  // Whatever follows the value is not looked at, so the "// ..." remarks that Format_keymap_line
  // appends do no harm on reading.
  return Parse_hex(&p, end, valueDigits, &out->value);
}

// `compared` is the number of leading characters that must match; the text may go on after them.
struct StickyName {
  const char* name;
  size_t compared;
  DWORD flag;
};
constexpr StickyName kStickyNames[] = {
    {"CONTROL", 7, kDeviceStickyCtrl}, {"CTRL", 4, kDeviceStickyCtrl},       {"ALT", 3, kDeviceStickyAlt},
    {"SHIFT", 5, kDeviceStickyShift},  {"FUNCTION", 7, kDeviceStickyFunction}, {"FUNC", 4, kDeviceStickyFunction},
};

// "NAME = T..." in the [STICKY] section sets the flag; other values leave it.
void Apply_sticky_line(const char* p, const char* end, DWORD* sticky) {
  // The start of the name is kept while `p` moves on to the value, because the name is looked up
  // only once the value is known to count.
  const char* name = p;
  while (p < end && !Is_blank(*p) && *p != '=') ++p;
  while (p < end && Is_blank(*p)) ++p;
  if (p >= end || *p != '=') return;
  ++p;
  while (p < end && Is_blank(*p)) ++p;
  // Only the first letter decides, so "TRUE" and "t" both set the flag. "FALSE" does not clear
  // one, so the caller has to start from cleared flags.
  if (p >= end || (*p != 'T' && *p != 't')) return;
  for (const StickyName& entry : kStickyNames) {
    if (Starts_with_no_case(name, end, entry.name, entry.compared)) {
      *sticky |= entry.flag;
      return;
    }
  }
}

struct Header {
  const char* text;
  int value;
};
// Lines before the first section header fall under this value and are dropped.
constexpr int kSectionNone = -1;
// The other section values are used directly as the array index into KeyTable::keys; this one lies
// just past the last array, so it cannot be taken for one.
constexpr int kSectionSticky = kKeyArrayCount;
constexpr Header kSections[] = {
    {"[DEFAULT]", kKeysPlain}, {"[SHIFT]", kKeysShift}, {"[CONTROL]", kKeysCtrl},
    {"[CTRL]", kKeysCtrl},     {"[ALT]", kKeysAlt},     {"[STICKY]", kSectionSticky},
};
constexpr int kScopeAll = -1;
constexpr Header kScopes[] = {
    {"{VT}", kKeyScopeVt},     {"{VTHP}", kKeyScopeHp},     {"{HP}", kKeyScopeHp},
    {"{5250}", kKeyScope5250}, {"{3270}", kKeyScope3270}, {"{WEB}", kKeyScopeWeb},
};

template <size_t N>
bool Match_header(const char* p, const char* end, const Header (&headers)[N], int* value) {
  // The closing bracket is part of the compared text, so "{VT}" does not match a "{VTHP}" line,
  // whatever the order of the entries.
  for (const Header& header : headers) {
    if (Starts_with_no_case(p, end, header.text)) {
      *value = header.value;
      return true;
    }
  }
  // `*value` is untouched when nothing matches, so the parser can pass its current section and
  // scope straight in without losing them.
  return false;
}

// The end of the line that starts at `p` (its LF, or the end).
const char* Line_end(const char* p, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  return lf ? lf : end;
}

// The description of the first line when the text starts with a comment;
// returns where the further lines start.
const char* Take_description(const char* text, const char* end, char* description) {
  const char* p = text;
  while (p < end && Is_space(*p)) ++p;
  // Stored first, so a text without an opening comment keeps the default. A comment with no words
  // in it replaces the default by an empty description.
  if (description) std::snprintf(description, kKeymapDescriptionSize, "%s", kDefaultKeymapDescription);
  // Without a comment the start of the text is returned, so that the first line is still parsed as
  // a header or an entry.
  if (p >= end || (*p != '/' && *p != ';')) return text;
  const char* lineEnd = Line_end(p, end);
  // The run of comment marks and blanks stays within the first line: a
  // bare "//" line must not take the next line (a header) as description.
  while (p < lineEnd && (*p == '/' || *p == ';' || Is_space(*p))) ++p;
  const char* last = lineEnd;
  if (last > p && last[-1] == '\r') --last;
  if (description) {
    // Longer descriptions are cut to leave room for the terminating zero.
    const size_t length = std::min(static_cast<size_t>(last > p ? last - p : 0), kKeymapDescriptionSize - 1);
    std::memcpy(description, p, length);
    description[length] = '\0';
  }
  return lineEnd < end ? lineEnd + 1 : end;
}

// --- Writing ----------------------------------------------------------------

const char* const kModifierNames[kKeyArrayCount] = {nullptr, "Shift", "Ctrl", "Alt"};
// Indexed by key array. The names must stay among those in kSections, or a saved file would lose
// that section on the next load.
const char* const kSectionHeaders[kKeyArrayCount] = {"\r\n[DEFAULT]\r\n", "\r\n[SHIFT]\r\n", "\r\n[CONTROL]\r\n",
                                                     "\r\n[ALT]\r\n"};
// Indexed by scope. The common table has no name because its lines are written without a scope
// header, and such lines go to all the tables on reading.
const char* const kScopeNames[kKeyScopeCount] = {nullptr, "{VT}", "{VTHP}", "{5250}", "{3270}", "{WEB}"};

// The key-name lists searched for a value name, the scope's own first.
int Name_search_order(KeyTableScope scope, KeyNameFamily* order) {
  int count = 0;
  switch (scope) {
    case kKeyScopeVt:
      order[count++] = kKeyNamesVt220;
      order[count++] = kKeyNamesVt100;
      break;
    case kKeyScopeHp: order[count++] = kKeyNamesHp; break;
    case kKeyScope5250: order[count++] = kKeyNames5250; break;
    case kKeyScope3270: order[count++] = kKeyNames3270; break;
    case kKeyScopeWeb: order[count++] = kKeyNamesWeb; break;
    default: break;
  }
  // The scope's own families turn up here a second time, which is harmless because the search
  // stops at its first hit.
  for (KeyNameFamily family : {kKeyNamesCommon, kKeyNamesCharacters, kKeyNamesVt220, kKeyNamesVt100, kKeyNamesHp,
                               kKeyNamesWeb, kKeyNames5250, kKeyNames3270})
    order[count++] = family;
  return count;
}

bool Write_text(FILE* file, const char* text) { return std::fputs(text, file) >= 0; }

const KeyTable& Default_table(KeyTableScope scope) {
  // Built once, on the first call. These are the built-in defaults without the character records,
  // so entries from a character file that differ from them are written out as key-map lines.
  static const struct Defaults {
    KeyTable plain;
    KeyTable web;
    Defaults() {
      Init_key_table(&plain);
      Init_web_key_table(&web);
    }
  } defaults;
  return scope == kKeyScopeWeb ? defaults.web : defaults.plain;
}

// A difference found here only leads on to Write_keymap_sections, which still decides entry by
// entry and writes no header when no line is due.
bool Tables_differ(const KeyTable& a, const KeyTable& b) { return std::memcmp(&a, &b, sizeof a) != 0; }

// "<target>.bak", else the text from its last "." as ".bak1", ".bak2"...
bool Free_backup_name(const char* target, char* backup, size_t size) {
  int length = std::snprintf(backup, size, "%s.bak", target);
  // A name that does not fit is refused, not used in its cut form, which would be a different
  // file.
  if (length < 0 || static_cast<size_t>(length) >= size) return false;
  if (!File_exists(backup)) return true;
  // The last dot is the one of the ".bak" just appended, so it is always found: "KeyMap.asc.bak"
  // becomes "KeyMap.asc.bak1" and then "KeyMap.asc.bak2".
  char* dot = std::strrchr(backup, '.');
  const size_t stem = static_cast<size_t>(dot - backup);
  for (unsigned number = 1; number <= kMaxBackupNumber; ++number) {
    length = std::snprintf(backup + stem, size - stem, ".bak%u", number);
    if (length < 0 || static_cast<size_t>(length) >= size - stem) return false;
    if (!File_exists(backup)) return true;
  }
  return false;
}

void Show_save_error() {
  Message_box(Get_main_window(), u"An error occurred while saving the updated keymap file.", u"Keymap Editor",
              MB_OK | MB_ICONSTOP);
}

// --- Loading ----------------------------------------------------------------

// "%s\\<name>" in the configuration folder when the file is there, else in
// the program folder; the path becomes the key-map path.
bool Keymap_candidate(const char* name, char* path) {
  char configured[kKeymapPathSize];
  // The configuration folder is where saves go, so a saved key map takes precedence over the
  // program folder's file of the same name. The program folder's path is not checked here; a
  // missing file shows when it is read.
  if (Config_folder_path(name, configured, sizeof configured) && File_exists(configured)) {
    std::snprintf(path, kKeymapPathSize, "%s", configured);
  } else if (!Make_folder_path(g_pszInstallFolder, name, path, kKeymapPathSize)) {
    return false;
  }
  std::snprintf(g_szKeymapPath, sizeof g_szKeymapPath, "%s", path);
  return true;
}

bool Load_keymap_text(const char* path) {
  size_t length = 0;
  char* text = Read_whole_file(path, &length);
  if (!text) return false;
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kLog, "Loading keymap file %s", path);
  // The return value tells only that the file was read; lines that do not parse are skipped
  // without making the load fail.
  Parse_keymap_text(text, length, g_KeyTables, &g_dwDeviceStickyKeys, g_szKeymapDescription);
  std::free(text);
  return true;
}

bool Try_keymap_candidate(const char* name) {
  char path[kKeymapPathSize];
  return Keymap_candidate(name, path) && Load_keymap_text(path);
}

bool Load_char_data_file(const char* name) {
  char path[kKeymapPathSize];
  if (!Make_folder_path(g_pszInstallFolder, name, path, sizeof path)) return false;
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  BYTE* bytes = nullptr;
  bool read = false;
  // Only the count decides what is allocated, and only once it is known to
  // fit the file.
  if (size >= 4 && std::fseek(file, 0, SEEK_SET) == 0) {
    BYTE head[4];
    if (std::fread(head, 1, 4, file) == 4) {
      const DWORD count = Le32(head);
      // The product is formed in 64 bits so that a huge count cannot wrap to a small size. For a
      // 28-byte file, a count of 2 needs 24 bytes and fits, while 3 needs 36 and is refused.
      const uint64_t needed = static_cast<uint64_t>(count) * kCharDataRecordSize;
      if (needed > static_cast<uint64_t>(size) - 4) {
        if (Log_enabled(LOG_WARNING))
          Log_line(LOG_WARNING, kLog, "%s: %u records do not fit its %ld bytes; not applied", path, count, size);
      } else if ((bytes = static_cast<BYTE*>(std::malloc(4 + static_cast<size_t>(needed)))) != nullptr) {
        std::memcpy(bytes, head, 4);
        read = std::fread(bytes + 4, 1, static_cast<size_t>(needed), file) == needed;
      }
    }
  }
  std::fclose(file);
  // A short read applies nothing. The size passed on covers exactly the counted records, so bytes
  // after them in the file are ignored.
  if (read) Apply_char_data(bytes, 4 + static_cast<size_t>(Le32(bytes)) * kCharDataRecordSize, g_KeyTables);
  std::free(bytes);
  // The file opened: the other names are not tried, whatever it held.
  return true;
}

int Device_key_count() { return Display_services().device_key_count(); }

}  // namespace

// --- Parsing ------------------------------------------------------------------

void Parse_keymap_text(const char* text, size_t length, KeyTable tables[kKeyScopeCount], DWORD* sticky,
                       char* description) {
  const char* end = text + length;
  // Section and scope are separate states, and a header of one kind leaves the other as it is.
  // After "{VT}" and "[SHIFT]", the line "0x70 = 0x0041" sets entry 0x70 of the shift array in the
  // VT table alone.
  int section = kSectionNone;
  int scope = kScopeAll;
  for (const char* line = Take_description(text, end, description); line < end;) {
    const char* lineEnd = Line_end(line, end);
    const char* p = line;
    // `line` moves on before the line is examined, so each `continue` below goes to the next line
    // and the loop cannot stall.
    line = lineEnd < end ? lineEnd + 1 : end;
    while (p < lineEnd && Is_space(*p)) ++p;
    if (p >= lineEnd) continue;
    if (Match_header(p, lineEnd, kSections, &section) || Match_header(p, lineEnd, kScopes, &scope)) continue;
    if (section == kSectionNone) continue;
    if (section == kSectionSticky) {
      Apply_sticky_line(p, lineEnd, sticky);
      continue;
    }
    Assignment assignment;
    if (!Parse_assignment(p, lineEnd, 2, 4, true, &assignment)) continue;
    // A plain value has at most four digits and so stays within 0xFFFF. The writer relies on this:
    // it takes anything above 0xFFFF for an entry with the Unicode flag.
    const DWORD entry = assignment.unicode ? (kKeyEntryUnicode | assignment.value) : assignment.value;
    // No header brings kScopeAll back, so lines meant for all tables must come before the first
    // scope header. Later scoped lines then override them in one table.
    if (scope == kScopeAll) {
      for (int i = 0; i < kKeyScopeCount; ++i) tables[i].keys[section][assignment.key] = entry;
    } else {
      tables[scope].keys[section][assignment.key] = entry;
    }
  }
}

bool Apply_char_data(const BYTE* bytes, size_t size, KeyTable tables[kKeyScopeCount]) {
  if (size < 4) return false;
  const DWORD count = Le32(bytes);
  // The subtraction cannot wrap because sizes below 4 have already been turned away.
  if (static_cast<uint64_t>(count) * kCharDataRecordSize > size - 4) return false;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = bytes + 4 + static_cast<size_t>(i) * kCharDataRecordSize;
    const DWORD shifted = Le32(record);
    const DWORD key = Le32(record + 4);
    const DWORD entry = Le32(record + 8);
    // The key is a full 32-bit value from the file and is used as an index, so it is checked
    // first. Only the offending record is skipped.
    if (key >= static_cast<DWORD>(kVirtualKeyCount)) {
      if (Log_enabled(LOG_WARNING))
        Log_line(LOG_WARNING, kLog, "Character record %u: virtual key 0x%X is outside the key tables; not applied", i,
                 key);
      continue;
    }
    const int array = shifted ? kKeysShift : kKeysPlain;
    for (int scope = 0; scope < kKeyScopeCount; ++scope) tables[scope].keys[array][key] = entry;
  }
  return true;
}

void Parse_unicode_value_text(const char* text, size_t length, WORD table[256]) {
  const char* end = text + length;
  for (const char* line = text; line < end;) {
    const char* lineEnd = Line_end(line, end);
    const char* p = line;
    line = lineEnd < end ? lineEnd + 1 : end;
    while (p < lineEnd && Is_space(*p)) ++p;
    Assignment assignment;
    // Two key digits keep the index within the 256 entries, and four value digits fit a WORD: "80
    // = 20AC" sets table[0x80] to 0x20AC.
    if (Parse_assignment(p, lineEnd, 2, 4, false, &assignment))
      table[assignment.key] = static_cast<WORD>(assignment.value);
  }
}

// --- Loading ------------------------------------------------------------------

void Load_keymap_files() {
  // Everything is reset first, so that nothing from an earlier load shows through where the new
  // files are silent.
  Init_all_key_tables();
  g_dwDeviceStickyKeys = 0;
  std::snprintf(g_szKeymapDescription, sizeof g_szKeymapDescription, "%s", kDefaultKeymapDescription);
  g_szKeymapPath[0] = '\0';
  const int count = Device_key_count();
  char name[64];

  // Names are tried from the most specific: for 52 keys CharData52.bin, 52CharData.bin, then
  // CharData.bin. The first that opens ends the search, even if its contents are not applied.
  bool charData = false;
  if (count > 0) {
    std::snprintf(name, sizeof name, "CharData%d.bin", count);
    charData = Load_char_data_file(name);
    if (!charData) {
      std::snprintf(name, sizeof name, "%dCharData.bin", count);
      charData = Load_char_data_file(name);
    }
  }
  if (!charData) Load_char_data_file("CharData.bin");

  // A layout file that loads ends the search. If it is missing, the user is told and the search
  // goes on with the KeyMap names below.
  if (const WCHAR* layout = Display_services().keyboard_layout_id(); layout && *layout) {
    char layoutName[kKeymapPathSize];
    const std::string narrow = qx::Narrow(layout);
    std::snprintf(layoutName, sizeof layoutName, "%s.kmp", narrow.c_str());
    if (Try_keymap_candidate(layoutName)) return;
    WCHAR message[kKeymapPathSize + 80];
    StringCchPrintfW(message, std::size(message), u"Keymap file %s.kmp not found, the default keymap will be used.",
                     layout);
    Message_box(Get_main_window(), message, u"Keymap Error", MB_OK | MB_ICONEXCLAMATION);
  }
  if (count > 0) {
    std::snprintf(name, sizeof name, "KeyMap%d.asc", count);
    if (Try_keymap_candidate(name)) return;
    std::snprintf(name, sizeof name, "%dKeyMap.asc", count);
    if (Try_keymap_candidate(name)) return;
  }
  if (Try_keymap_candidate("KeyMap.asc")) return;
  // The tables still hold the defaults and any character records at this point, so the keyboard
  // keeps a usable map.
  Message_box(Get_main_window(), u"Keymap file KeyMap.asc not found.\nNo keymap file loaded.", u"Keymap Error",
              MB_OK | MB_ICONEXCLAMATION);
}

void Load_unicode_value_files() {
  // The reset comes first, so a file that is absent or unreadable leaves its table as reset; the
  // two files do not depend on each other.
  Reset_display_tables();
  struct File {
    const char* name;
    WORD* table;
  } files[] = {{"IBMUni.asc", g_awIbmDisplayTable}, {"VTUni.asc", g_awVthpDisplayTable}};
  for (const File& file : files) {
    char path[kKeymapPathSize];
    if (!Make_folder_path(g_pszInstallFolder, file.name, path, sizeof path)) continue;
    size_t length = 0;
    char* text = Read_whole_file(path, &length);
    if (!text) continue;
    Parse_unicode_value_text(text, length, file.table);
    std::free(text);
  }
}

const char* Keymap_path() { return g_szKeymapPath; }
const char* Keymap_description() { return g_szKeymapDescription; }

// --- Writing ------------------------------------------------------------------

void Keymap_value_name(DWORD value, KeyTableScope scope, char* buffer, size_t size) {
  if (value > 0xFFFF) {
    std::snprintf(buffer, size, "Unicode Value 0x%04X", value & 0xFFFF);
    return;
  }
  // The two extra slots are for the families that Name_search_order puts in front of the full
  // list; the VT scope uses both.
  KeyNameFamily order[kKeyNameFamilyCount + 2];
  const int families = Name_search_order(scope, order);
  for (int i = 0; i < families; ++i) {
    if (const KeyNameEntry* entry = Find_key_name_by_code(Key_name_list(order[i]), static_cast<KeyCode>(value))) {
      std::snprintf(buffer, size, "%s", entry->name);
      return;
    }
  }
  char key[24];
  Format_virtual_key_name(static_cast<BYTE>(value & 0xFF), key, sizeof key);
  // With no listed name, the high byte selects the modifier text and the low byte is read as a
  // virtual key. Any other high byte falls back to the bare number.
  switch (value & 0xFF00) {
    case kKeyUnmappedPlain: std::snprintf(buffer, size, "%s", key); return;
    case kKeyUnmappedCtrl: std::snprintf(buffer, size, "Ctrl + %s", key); return;
    case kKeyUnmappedShift: std::snprintf(buffer, size, "Shift + %s", key); return;
    case kKeyUnmappedAlt: std::snprintf(buffer, size, "Alt + %s", key); return;
    default: std::snprintf(buffer, size, "Value 0x%04X", value); return;
  }
}

int Format_keymap_line(FILE* file, BYTE key, DWORD value, const char* modifier, KeyTableScope scope) {
  char keyName[24];
  Format_virtual_key_name(key, keyName, sizeof keyName);
  char valueName[64];
  Keymap_value_name(value, scope, valueName, sizeof valueName);
  char number[16];
  // Four digits are needed for zero as well: "0x0000" parses, whereas Parse_hex refuses "0x0".
  if (value > 0xFFFF) std::snprintf(number, sizeof number, "U+0x%04X", value & 0xFFFF);
  else std::snprintf(number, sizeof number, "0x%04X", value);
  const int written = modifier ? std::fprintf(file, "0x%02X = %s // %s + %s -> %s\r\n", key, number, modifier,
                                              keyName, valueName)
                               : std::fprintf(file, "0x%02X = %s // %s -> %s\r\n", key, number, keyName, valueName);
  return written > 0 ? 1 : 0;
}

int Write_keymap_sections(FILE* file, const KeyTable& table, const KeyTable& defaults, const KeyTable* common,
                          const KeyTable* commonDefaults, KeyTableScope scope) {
  const bool isCommon = common == nullptr;
  bool tableHeader = false;
  for (int array = 0; array < kKeyArrayCount; ++array) {
    bool sectionHeader = false;
    for (int key = 0; key < kVirtualKeyCount; ++key) {
      const DWORD v = table.keys[array][key];
      const DWORD d = defaults.keys[array][key];
      const DWORD c = isCommon ? v : common->keys[array][key];
      const DWORD cd = isCommon ? d : commonDefaults->keys[array][key];
      // For the common table this reduces to `v != d`. For another scope it depends on whether the
      // common section writes this key: if not, the line is needed when `v != d`; if so, when `v
      // != c`. With a default of 0x41 and a common entry changed to 0x42, a scope entry of 0x41 is
      // written, since the common line would otherwise overwrite it, and 0x42 is left out.
      if (!((v != d || c != cd) && (isCommon || v != c || c == cd))) continue;
      // Headers wait for the first line that needs them, so a table or section without differences
      // leaves no trace in the file.
      if (!tableHeader) {
        tableHeader = true;
        if (kScopeNames[scope] && std::fprintf(file, "\r\n%s", kScopeNames[scope]) < 0) return 0;
      }
      if (!sectionHeader) {
        sectionHeader = true;
        if (!Write_text(file, kSectionHeaders[array])) return 0;
      }
      if (!Format_keymap_line(file, static_cast<BYTE>(key), v, kModifierNames[array], scope)) return 0;
    }
  }
  return 1;
}

int Write_keymap_text(FILE* file, const KeyTable tables[kKeyScopeCount], DWORD sticky, const char* description) {
  auto flag = [sticky](DWORD bit) { return (sticky & bit) ? "TRUE" : "FALSE"; };
  if (std::fprintf(file, "// %s\r\n\r\n", description ? description : "") < 0) return 0;
  if (std::fprintf(file,
                   "// Does the keyboard have built-in sticky key support?\r\n[STICKY]\r\nCONTROL = %s\r\nALT = "
                   "%s\r\nSHIFT = %s\r\n",
                   flag(kDeviceStickyCtrl), flag(kDeviceStickyAlt), flag(kDeviceStickyShift)) < 0)
    return 0;
  // Reading ignores FALSE, so leaving the line out when the flag is clear loses nothing.
  if ((sticky & kDeviceStickyFunction) && !Write_text(file, "FUNCTION = TRUE\r\n")) return 0;
  const KeyTable& common = tables[kKeyScopeCommon];
  const KeyTable& commonDefaults = Default_table(kKeyScopeCommon);
  // The common sections must come first: read without a scope header, they set all tables, and the
  // scoped sections after them correct single ones.
  if (!Write_keymap_sections(file, common, commonDefaults, nullptr, nullptr, kKeyScopeCommon)) return 0;
  for (KeyTableScope scope : {kKeyScope5250, kKeyScope3270, kKeyScopeVt, kKeyScopeHp}) {
    // These scopes share the common defaults, so a table equal to the common one needs no lines of
    // its own.
    if (!Tables_differ(tables[scope], common)) continue;
    if (!Write_keymap_sections(file, tables[scope], Default_table(scope), &common, &commonDefaults, scope)) return 0;
  }
  // The web table has defaults of its own and may need lines even when it equals the common table,
  // so it is not skipped by a Tables_differ test.
  return Write_keymap_sections(file, tables[kKeyScopeWeb], Default_table(kKeyScopeWeb), &common, &commonDefaults,
                               kKeyScopeWeb);
}

int Save_keymap_tables(const char* path, const KeyTable tables[kKeyScopeCount], DWORD sticky) {
  char temporary[kKeymapPathSize];
  char target[kKeymapPathSize];
  // Only the file name of `path` is used; its folder is dropped and the file goes to the
  // configuration folder. A null path ends in the error branch below.
  const char* slash = path ? std::strrchr(path, '\\') : nullptr;
  const char* name = slash ? slash + 1 : path;
  // The new text is written beside the target, so that it replaces the
  // target by a rename and a failure anywhere leaves the target as it was.
  if (!name || !*name || !Config_folder_path(kTemporaryName, temporary, sizeof temporary) ||
      !Config_folder_path(name, target, sizeof target)) {
    Show_save_error();
    return 0;
  }
  // Binary mode, because the texts already carry their own CR LF pairs.
  FILE* file = qx::fs::OpenFile(temporary, "wb");
  if (!file) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kLog, "Cannot create %s", temporary);
    Show_save_error();
    return 0;
  }
  const bool written = Write_keymap_text(file, tables, sticky, g_szKeymapDescription) != 0;
  // Buffered text may reach the disk only at the close, so a failed close counts as a failed save.
  // The file must also be closed before it is moved.
  const bool closed = std::fclose(file) == 0;
  const std::u16string wideTemporary = qx::Widen(temporary);
  const std::u16string wideTarget = qx::Widen(target);
  bool saved = written && closed;
  if (saved && File_exists(target)) {
    char backup[kKeymapPathSize];
    // The old file is copied, not renamed, so the target stays in place until the move below. TRUE
    // makes the copy fail if the backup name has been taken since it was checked.
    saved = Free_backup_name(target, backup, sizeof backup) &&
            CopyFileW(wideTarget.c_str(), qx::Widen(backup).c_str(), TRUE);
    if (saved && Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kLog, "Kept %s as %s", target, backup);
  }
  if (saved) saved = MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!saved) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kLog, "Saving the keymap file %s failed", target);
    DeleteFileW(wideTemporary.c_str());
    Show_save_error();
    return 0;
  }
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kLog, "Saved the keymap file %s", target);
  return 1;
}

int Save_keymap_file(const char* path) {
  // Starts with the live flags; the editor gets the address so that it can supply its own along
  // with its tables. A null return means the live tables are saved.
  DWORD sticky = g_dwDeviceStickyKeys;
  const KeyTable* tables = Keymap_editor_working_tables(&sticky);
  return Save_keymap_tables(path, tables ? tables : g_KeyTables, sticky);
}
