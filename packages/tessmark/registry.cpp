// The registry, component and service handlers: HKEY section values in
// their .reg-like notation, the registry record file, multi-string merges,
// deletions of keys and values, COM component registration and device
// services.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "packages/tessmark/tessmark.h"
#include "platform/com/com.h"
#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/loader/loader.h"
#include "platform/registry/registry.h"

namespace tessmark {
namespace {

struct Root {
  const char* name;
  HKEY key;
  // Whether a section header may name this root. HKEY_USERS can be reached by DeleteRegistryItem
  // but not by WriteRegistryEntry.
  bool inSections;
};
const Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, true},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT, true},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER, true},
    {"HKEY_USERS", HKEY_USERS, false},
};

// Longer data is broken into continuation lines. A piece can be one character wider than this when
// its separator stands right behind the last column.
constexpr size_t kRecordColumns = 48;
constexpr int kNumberedKeyLimit = 100000;  // "$#$" numbers tried before giving up
constexpr char kNumbered[] = "$#$";

std::u16string Wide(const std::string& text) { return qx::Widen(text.c_str()); }

// The root a path begins with (followed by a separator or its end) and the
// length of its name; null when none.
const Root* FindRoot(const std::string& path, bool forSections, size_t& length) {
  for (const Root& root : kRoots) {
    const size_t size = std::strlen(root.name);
    // The character behind the name must end it, so "HKEY_USERS2" is not taken for HKEY_USERS.
    if (path.size() >= size && CompareNoCase(path.c_str(), root.name, size) == 0 &&
        (path.size() == size || path[size] == '\\' || path[size] == '/')) {
      if (forSections && !root.inSections) return nullptr;
      length = size;
      return &root;
    }
  }
  return nullptr;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t size = std::strlen(prefix);
  return text.size() >= size && CompareNoCase(text.c_str(), prefix, size) == 0;
}

// Decides which half of Value is filled: kMultiSz and kMultiHex give `strings`, the other kinds
// give `bytes`.
enum class Kind { kString, kDword, kMultiSz, kExpandHex, kMultiHex, kBinary };

Kind KindOf(const std::string& data) {
  // Without a colon there is no type, so the word "dword" alone is an ordinary string.
  if (data.find(':') == std::string::npos) return Kind::kString;
  if (StartsWithNoCase(data, "dword")) return Kind::kDword;
  if (StartsWithNoCase(data, "multi_sz")) return Kind::kMultiSz;
  // Both numbered forms must be tested before the bare "hex", which is a prefix of them and would
  // turn them into binary data.
  if (StartsWithNoCase(data, "hex(2)")) return Kind::kExpandHex;
  if (StartsWithNoCase(data, "hex(7)")) return Kind::kMultiHex;
  if (StartsWithNoCase(data, "hex")) return Kind::kBinary;
  return Kind::kString;
}

// The -1 for other characters is what ends the digit loops in ParseHexBytes and ParseDword.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Comma-separated bytes of one or two hexadecimal digits; a lone digit is
// that value, as .reg files mean it.
bool ParseHexBytes(const std::string& text, std::vector<BYTE>& bytes) {
  bytes.clear();
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  // Blank text is a valid value of no bytes. After a comma, however, another byte must follow: "1,
  // ff" gives 01 and FF, while "01," is refused.
  if (at == text.size()) return true;
  for (;;) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    int value = 0, digits = 0;
    for (int digit; at < text.size() && (digit = HexDigit(text[at])) >= 0; ++at, ++digits)
      value = value * 16 + digit;
    // The whole run of digits has been read by now, so "abc" is refused instead of being split
    // into two bytes.
    if (digits < 1 || digits > 2) return false;
    bytes.push_back(static_cast<BYTE>(value));
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) return true;
    if (text[at++] != ',') return false;
  }
}

// The number is hexadecimal without a prefix, so "10" is 16. Blanks around it are allowed, and
// `value` is set only on success.
bool ParseDword(const std::string& text, DWORD& value) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  uint64_t number = 0;
  int digits = 0;
  for (int digit; at < text.size() && (digit = HexDigit(text[at])) >= 0; ++at, ++digits) {
    number = number * 16 + static_cast<uint64_t>(digit);
    // Testing after each digit keeps the 64-bit number from overflowing on long input. "1FFFFFFFF"
    // is refused at its ninth digit, while leading zeros do no harm.
    if (number > 0xFFFFFFFFu) return false;
  }
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (!digits || at != text.size()) return false;
  value = static_cast<DWORD>(number);
  return true;
}

// The double-quoted strings of a multi_sz list; false when an element does
// not begin with a quote or has no closing one.
bool ParseQuotedList(const std::string& text, std::vector<std::string>& strings) {
  strings.clear();
  size_t at = 0;
  // Text that is empty or blank gives an empty list, and a comma behind the last string is
  // accepted. There is no escape for a quote, so the next one always closes the string.
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) break;
    if (text[at] != '"') return false;
    const size_t close = text.find('"', at + 1);
    if (close == std::string::npos) return false;
    strings.push_back(text.substr(at + 1, close - at - 1));
    at = close + 1;
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Two strings with no comma between them are refused; otherwise the comma is passed here.
    if (at < text.size() && text[at++] != ',') return false;
  }
  return true;
}

// What a value entry writes, made from its data before any key is touched.
struct Value {
  Kind kind = Kind::kString;
  DWORD type = REG_SZ;
  std::vector<BYTE> bytes;              // of a single write
  // For REG_MULTI_SZ only this list is filled and `bytes` stays empty, so code that needs the
  // bytes must build them with MultiStringBytes.
  std::vector<std::u16string> strings;  // merged one by one
};

// On false `value` may be partly filled and must not be written.
bool ParseValue(const std::string& data, Value& value) {
  value.kind = KindOf(data);
  // The type ends at the first colon, so a typed body may hold more of them. A plain string keeps
  // its whole text, colon included.
  const std::string body = value.kind == Kind::kString ? data : data.substr(data.find(':') + 1);
  std::vector<BYTE> raw;
  switch (value.kind) {
    case Kind::kDword: {
      DWORD number = 0;
      if (!ParseDword(body, number)) return false;
      value.type = REG_DWORD;
      // The lowest byte goes first, as the registry stores a DWORD: 1234 in hexadecimal becomes 34
      // 12 00 00.
      value.bytes = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                     static_cast<BYTE>(number >> 24)};
      return true;
    }
    case Kind::kBinary:
      value.type = REG_BINARY;
      return ParseHexBytes(body, value.bytes);
    case Kind::kExpandHex:
      // Each byte is one UTF-16 unit.
      if (!ParseHexBytes(body, raw)) return false;
      value.type = REG_EXPAND_SZ;
      // No terminator is added, so the data must bring its own zero: "hex(2):41,00" becomes 41 00
      // 00 00.
      for (BYTE byte : raw) value.bytes.insert(value.bytes.end(), {byte, 0});
      return true;
    case Kind::kMultiHex: {
      if (!ParseHexBytes(body, raw)) return false;
      value.type = REG_MULTI_SZ;
      std::u16string current;
      // A zero ends a string: 41,42,00,43,00,00 gives "AB" and "C". Empty strings are left out
      // because an empty one marks the end of a stored multi-string.
      for (BYTE byte : raw) {
        if (byte) {
          current.push_back(byte);
        } else {
          if (!current.empty()) value.strings.push_back(current);
          current.clear();
        }
      }
      // Keeps a last string whose closing zero is missing.
      if (!current.empty()) value.strings.push_back(current);
      return true;
    }
    case Kind::kMultiSz: {
      std::vector<std::string> list;
      if (!ParseQuotedList(body, list)) return false;
      value.type = REG_MULTI_SZ;
      // Empty strings are left out here too, since SplitMultiString would stop at one and lose
      // those behind it.
      for (const std::string& text : list)
        if (!text.empty()) value.strings.push_back(Wide(text));
      return true;
    }
    case Kind::kString: {
      value.type = REG_SZ;
      const std::u16string text = Wide(body);
      for (char16_t unit : text) value.bytes.insert(value.bytes.end(), {static_cast<BYTE>(unit), static_cast<BYTE>(unit >> 8)});
      // The terminator is part of the stored size, so "A" is written as the four bytes 41 00 00
      // 00.
      value.bytes.insert(value.bytes.end(), {0, 0});
      return true;
    }
  }
  return false;
}

// The bytes a multi-string of the value's strings holds alone.
std::vector<BYTE> MultiStringBytes(const std::vector<std::u16string>& strings) {
  std::vector<BYTE> bytes;
  for (const std::u16string& text : strings) {
    for (char16_t unit : text) bytes.insert(bytes.end(), {static_cast<BYTE>(unit), static_cast<BYTE>(unit >> 8)});
    bytes.insert(bytes.end(), {0, 0});
  }
  // The closing empty string: {"A"} becomes 41 00 00 00 00 00, and an empty list is just two zero
  // bytes.
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Whether an existing numbered key already holds the value: DWORDs as
// numbers, everything else as the same type and bytes.
bool HoldsValue(HKEY key, const std::u16string& name, const Value& value) {
  const std::vector<BYTE> wanted = value.type == REG_MULTI_SZ ? MultiStringBytes(value.strings) : value.bytes;
  DWORD type = 0, size = 0;
  // The first query has no buffer and asks only for type and size, so a value that cannot be equal
  // is refused before its data is read.
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != value.type ||
      size != wanted.size())
    return false;
  std::vector<BYTE> have(size);
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, have.data(), &size) != ERROR_SUCCESS) return false;
  // The second read reports its own size, so the comparison covers only what that read returned.
  have.resize(size);
  return have == wanted;
}

// The strings of a multi-string value's bytes.
std::vector<std::u16string> SplitMultiString(const std::vector<BYTE>& bytes) {
  std::vector<std::u16string> strings;
  std::u16string current;
  // Takes two bytes at a time, the low one first; an odd byte at the end is ignored.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
    if (unit) {
      current.push_back(unit);
      continue;
    }
    if (current.empty()) break;  // the closing empty string
    strings.push_back(current);
    current.clear();
  }
  // Data that stops without a terminator still gives its last string.
  if (!current.empty()) strings.push_back(current);
  return strings;
}

// Text without a backslash comes back whole, and text that ends in one gives an empty name.
std::u16string AfterLastBackslash(const std::u16string& text) {
  const size_t cut = text.rfind(u'\\');
  return cut == std::u16string::npos ? text : text.substr(cut + 1);
}

// Only the letters a to z are folded; all other characters must be equal.
bool SameTextNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

void Log(const std::string& line) { WritePackageLog(line + "\r\n"); }

// "retVal %d, type %d, size %d" of a registry read.
std::string QueryReport(LONG status, DWORD type, DWORD size) {
  return "RegQueryValueEx returned retVal " + std::to_string(status) + ", type " +
         std::to_string(static_cast<int>(type)) + ", size " + std::to_string(static_cast<int>(size));
}

// Fills the digits from the right and always gives eight of them, so 5 becomes "00000005".
std::string Hex8(DWORD value) {
  char text[9];
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  text[8] = 0;
  return text;
}
std::string Narrow(const std::u16string& text) { return qx::Narrow(text.c_str()); }

// Writes the record file's lines for an entry that succeeded; false when
// they could not be written.
bool WriteRecord(FILE* record, const std::string& header, const std::string& name, const std::string& data,
                 bool isString) {
  RunState& state = State();
  // After one failed write nothing more goes into this record until CloseRegistryRecord resets the
  // flag, so a record with a gap does not grow further.
  if (state.recordFailed) return false;
  const std::string lines = RegistryRecordLines(name, data, isString);
  if (lines.empty()) {
    // Kept out rather than recorded in a form the replay would misread.
    WritePackageLog("The value " + name + " cannot be kept in the registry record.\r\n");
    return true;
  }
  std::string text;
  // The header is written only when it differs from the last one, so entries of one key in a row
  // share it. A numbered key comes here with its real number, which makes each such key a section
  // of its own.
  if (!state.recordStarted || header != state.recordHeader) {
    // A blank line goes between two sections, but not in front of the first.
    if (state.recordStarted) text += "\r\n";
    text += header + "\r\n";
    state.recordHeader = header;
    state.recordStarted = true;
  }
  text += lines;
  return WriteRecordText(record, state.recordPath, state.recordFailed, "registry record", text);
}

// The service's device name from HKEY_LOCAL_MACHINE\Services\<name>;
// empty when neither value is there.
std::string ServiceDeviceName(const std::string& service) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide("Services\\" + service).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  // Ten characters and a terminator; the size given to the query leaves out the last unit, so the
  // array stays terminated.
  WCHAR prefix[11] = {};
  DWORD type = 0, size = sizeof prefix - sizeof(WCHAR);
  const LONG prefixRead = RegQueryValueExW(key, u"Prefix", nullptr, &type, reinterpret_cast<BYTE*>(prefix), &size);
  // A prefix is at most 10 characters; a longer one is cut there.
  const bool hasPrefix = (prefixRead == ERROR_SUCCESS || prefixRead == ERROR_MORE_DATA) && type == REG_SZ;
  // When the value is too long, the short buffer cannot be relied on to hold its beginning. The
  // query has put the needed size into `size`, so the value is read whole and its first ten
  // characters are copied.
  if (prefixRead == ERROR_MORE_DATA) {
    std::vector<WCHAR> whole(size / sizeof(WCHAR) + 1);
    DWORD wholeSize = static_cast<DWORD>((whole.size() - 1) * sizeof(WCHAR));
    if (RegQueryValueExW(key, u"Prefix", nullptr, &type, reinterpret_cast<BYTE*>(whole.data()), &wholeSize) ==
        ERROR_SUCCESS)
      std::copy(whole.begin(), whole.begin() + std::min<size_t>(10, whole.size() - 1), prefix);
  }
  prefix[10] = 0;
  // Stays 0 when there is no Index value. Prefix "COM" with Index 1 gives "COM1:", and without an
  // Index it gives "COM0:".
  DWORD index = 0;
  // `size` is both input and output and still holds the length of the prefix, so it must be set
  // again before this query.
  size = sizeof index;
  const bool hasIndex = RegQueryValueExW(key, u"Index", nullptr, &type, reinterpret_cast<BYTE*>(&index), &size) ==
                            ERROR_SUCCESS &&
                        type == REG_DWORD;
  RegCloseKey(key);
  if (!hasPrefix && !hasIndex) return {};
  return (hasPrefix ? Narrow(prefix) : std::string()) + std::to_string(index) + ":";
}

using GetServiceHandleFunction = HANDLE (*)(LPWSTR, LPWSTR, DWORD*);
using ActivateServiceFunction = HANDLE (*)(LPCWSTR, DWORD);
using DeregisterServiceFunction = BOOL (*)(HANDLE);

// The service functions of the core library; false when any is missing.
struct ServiceFunctions {
  HMODULE library = nullptr;
  GetServiceHandleFunction getHandle = nullptr;
  ActivateServiceFunction activate = nullptr;
  DeregisterServiceFunction deregister = nullptr;
  // Frees the library on every way out of the caller. The function pointers lead into it and must
  // not be used once this object is gone.
  ~ServiceFunctions() {
    if (library) FreeLibrary(library);
  }
  // Meant for one call per object, since a second would overwrite the handle the destructor has to
  // free. After false, some of the pointers can be null and none should be called.
  bool Bind() {
    library = LoadLibraryW(u"Coredll.dll");
    if (!library) return false;
    getHandle = reinterpret_cast<GetServiceHandleFunction>(GetProcAddress(library, "GetServiceHandle"));
    activate = reinterpret_cast<ActivateServiceFunction>(GetProcAddress(library, "ActivateService"));
    deregister = reinterpret_cast<DeregisterServiceFunction>(GetProcAddress(library, "DeregisterService"));
    return getHandle && activate && deregister;
  }
};

const char kSharedDlls[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// Adds `change` to the shared-DLL count of `path`; a count that would fall
// to 0 (or cannot be read while lowering) removes the value.
void ChangeSharedCount(const std::string& path, int change) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(kSharedDlls).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  const std::u16string name = Wide(path);
  DWORD count = 0, type = 0, size = sizeof count;
  // A value of another type or size counts as unreadable, so foreign data is never used as a
  // number.
  const bool read = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof count;
  const bool exists = GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (change > 0) {
    // Raising the count for a file that is not there changes nothing. Otherwise 3 becomes 4, and
    // an unreadable count starts again at 1.
    if (exists) {
      count = read ? count + 1 : 1;
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    }
  } else if (read && count > 1 && exists) {
    // Only a count above 1 is lowered in place, so 2 becomes 1 and the value stays.
    --count;
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
  } else {
    // Also reached when the file itself is gone, whatever the count says.
    RegDeleteValueW(key, name.c_str());
  }
  RegCloseKey(key);
}

using ServerFunction = HRESULT (*)();

// The package reader takes lines of at most 259 characters with their line
// end; a longer record line would come back in pieces.
constexpr size_t kRecordLineLimit = kLineBuffer - 2;

// Measures each line without its line end and also checks a last line that has none.
bool FitsReader(const std::string& lines) {
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find("\r\n", at);
    const size_t stop = end == std::string::npos ? lines.size() : end;
    if (stop - at > kRecordLineLimit) return false;
    at = stop + 2;
  }
  return true;
}

// A string the reader gives back whole without quotes: it must not look
// like a quoted or typed value, lose blanks or a drive at its ends, hold a
// comment or end in a continuation.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsPlainText(const std::string& text) {
  // The tests mirror how the reader takes a value: "dword:5" written without quotes would come
  // back as a number, and outer blanks would be trimmed.
  if (text.empty() || text[0] == '"' || IsSpace(text[0]) || IsSpace(text.back()) || text.back() == '\\' ||
      KindOf(text) != Kind::kString || text.find("//") != std::string::npos)
    return false;
  // SplitPackageEntry drops the drive of such a path, so "C:\a" would come back as "\a".
  return !(text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           text[2] == '\\');
}

// A string that its quotes cannot carry (it holds one, or its line is too
// long): unquoted, in continuation lines that each fit the reader and
// never begin with a blank, which the reader would drop. Empty when the
// text cannot be written so.
std::string PlainStringLines(const std::string& head, const std::string& text) {
  if (!IsPlainText(text)) return {};
  std::string lines, prefix = head, rest = text;
  while (prefix.size() + rest.size() > kRecordLineLimit) {
    // A line needs room for at least one character and the continuation backslash. A value name
    // that fills the line leaves none, and the text cannot be written.
    if (prefix.size() + 2 > kRecordLineLimit) return {};
    // The 1 is for the backslash at the end of the line. `rest` is longer than `take` here, so
    // rest[take], the first character of the next line, exists and can be tested for a blank.
    size_t take = kRecordLineLimit - prefix.size() - 1;
    while (take > 0 && IsSpace(rest[take])) --take;
    // Only blanks were found on the way back, so there is no place to cut.
    if (take == 0) return {};
    lines += prefix + rest.substr(0, take) + "\\\r\n";
    rest.erase(0, take);
    // The blanks indent the continuation lines; the reader drops them, so they do not become part
    // of the text.
    prefix = "     ";
  }
  return lines + prefix + rest + "\r\n";
}

}  // namespace

// An empty result means the entry cannot be kept. WriteRecord logs that and goes on, since the
// registry itself has already been written.
std::string RegistryRecordLines(const std::string& name, const std::string& data, bool isString) {
  // Line ends and the text mode's end-of-file byte would end the entry.
  const char kLineBreaking[] = {'\r', '\n', '\x1a'};
  for (char c : kLineBreaking)
    if (name.find(c) != std::string::npos || data.find(c) != std::string::npos) return {};
  const std::string head = "\"" + name + "\"=";
  if (isString) {
    const std::string quoted = head + "\"" + data + "\"\r\n";
    // Quotes are the first choice, as they keep outer blanks and a drive. The unquoted form is
    // only for text that holds a quote or makes the line too long.
    if (data.find('"') == std::string::npos && FitsReader(quoted)) return quoted;
    return PlainStringLines(head, data);
  }
  std::string text = head;
  if (data.size() <= kRecordColumns) {
    text += data + "\r\n";
  } else {
    std::string rest = data;
    // The type and its colon stay on the first line and the data starts on the next, so
    // "hex:01,02" with enough more bytes begins with "hex:" and a backslash.
    if (const size_t colon = data.find(':'); colon != std::string::npos) {
      text += data.substr(0, colon) + ":\\\r\n";
      rest = data.substr(colon + 1);
    }
    while (rest.size() > kRecordColumns) {
      // One character wider than a line, so a separator right behind the last column still counts.
      // In "00,01,02" and so on, the commas stand at 2, 5, up to 47, so each full line takes 48
      // characters, or 16 bytes.
      const std::string window = rest.substr(0, kRecordColumns + 1);
      const size_t cut = window.find_last_of(", \t");
      // The cut goes behind the separator, which keeps a byte or number whole. Without a separator
      // the data is cut at the column width, and either way `take` is at least 1, so the loop
      // ends.
      const size_t take = cut == std::string::npos ? kRecordColumns : cut + 1;
      text += "     " + rest.substr(0, take) + "\\\r\n";
      rest.erase(0, take);
    }
    if (!rest.empty()) text += "     " + rest + "\r\n";
  }
  // A long name can push even the first line over the limit, so the finished text is checked as a
  // whole.
  return FitsReader(text) ? text : std::string();
}

// Returns 1 when the value was written, 2 when a numbered key already holds it, and 0 on failure.
// `record` may be null, and nothing is recorded for 2.
int WriteRegistryEntry(const std::string& header, const std::string& name, const std::string& data, FILE* record) {
  // The last bracket closes the header, so a key name may hold "]" itself.
  const size_t close = header.rfind(']');
  if (header.empty() || header[0] != '[' || close == std::string::npos) return 0;
  const std::string path = header.substr(1, close - 1);
  size_t rootLength = 0;
  const Root* root = FindRoot(path, true, rootLength);
  if (!root) return 0;
  std::vector<std::string> keys;
  // `at` stands on a separator at the start of each round, which FindRoot makes sure of for the
  // first one. Empty components are dropped: "HKEY_LOCAL_MACHINE\Software\\App" gives "Software"
  // and "App".
  for (size_t at = rootLength; at < path.size();) {
    const size_t next = std::min(path.find_first_of("\\/", at + 1), path.size());
    std::string component = path.substr(at + 1, next - at - 1);
    if (!component.empty()) keys.push_back(component);
    at = next;
  }
  // A header that names only a root is refused, so no value is written into the root itself.
  if (keys.empty()) return 0;
  // "$#$" numbers the last key and only ends it.
  const size_t numbered = keys.back().find(kNumbered);
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t mark = keys[i].find(kNumbered);
    // "Item$#$" passes, while "Item$#$x" or a mark in an earlier key is refused.
    if (mark != std::string::npos && (i + 1 < keys.size() || mark + 3 != keys[i].size())) return 0;
  }
  Value value;
  // Parsing comes before the first key is created, so malformed data leaves no empty keys behind.
  if (!ParseValue(data, value)) return 0;

  HKEY parent = root->key;
  // `parent` begins as a predefined root, which was not opened here and must not be closed. Later
  // parents are handles this function owns.
  auto closeParent = [&] {
    if (parent != root->key) RegCloseKey(parent);
  };
  // Creates or opens the keys one level at a time, except the last. The old parent is closed
  // before the result is tested, so a failure here leaves no handle to close.
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    HKEY next = nullptr;
    const LONG made = RegCreateKeyExW(parent, Wide(keys[i]).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &next,
                                      nullptr);
    closeParent();
    if (made != ERROR_SUCCESS) return 0;
    parent = next;
  }
  const std::u16string valueName = Wide(name);
  HKEY key = nullptr;
  // A copy, because a numbered key puts its number into it while `header` stays as written.
  std::string recordHeader = header;
  if (numbered != std::string::npos) {
    const std::string stem = keys.back().substr(0, numbered);
    // Tries 1, 2 and so on. A key that holds the same value ends the search with 2, one that does
    // not is passed over, and the first that cannot be opened is created. If "Item1" holds other
    // data and "Item2" is missing, "Item2" is made.
    for (int number = 1;; ++number) {
      if (number > kNumberedKeyLimit) {
        closeParent();
        return 0;
      }
      const std::u16string candidate = Wide(stem + std::to_string(number));
      if (RegOpenKeyExW(parent, candidate.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // This keeps a repeated run from adding another numbered key for a value that is already
        // there.
        if (HoldsValue(key, valueName, value)) {
          RegCloseKey(key);
          closeParent();
          return 2;
        }
        RegCloseKey(key);
        key = nullptr;
        continue;
      }
      if (RegCreateKeyExW(parent, candidate.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
          ERROR_SUCCESS) {
        closeParent();
        return 0;
      }
      // The record must name the real key, since a replay with "$#$" would pick a number again.
      // Marks in earlier keys were refused above, so the last one in the path is the one to
      // replace.
      const size_t mark = recordHeader.rfind(kNumbered);
      recordHeader.replace(mark, 3, std::to_string(number));
      break;
    }
  } else if (RegCreateKeyExW(parent, Wide(keys.back()).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr) != ERROR_SUCCESS) {
    closeParent();
    return 0;
  }
  // The last key has its own handle by now, so the parent is no longer needed on any of the ways
  // out below.
  closeParent();

  bool written = true;
  if (value.type == REG_MULTI_SZ) {
    // The strings are merged into what the value already holds. Each goes to the front, so "A" and
    // then "B" end up as "B", "A". One failure does not stop the others but makes the entry fail.
    for (const std::u16string& text : value.strings)
      if (!MergeMultiStringEntry(key, valueName, text, true)) written = false;
  } else {
    written = RegSetValueExW(key, valueName.c_str(), 0, value.type, value.bytes.data(),
                             static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS;
  }
  // Recorded only after the registry took the value. If the record fails, the result is 0 although
  // the value has been written and stays.
  if (written && record && !WriteRecord(record, recordHeader, name, data, value.kind == Kind::kString))
    written = false;
  RegCloseKey(key);
  return written ? 1 : 0;
}

void CloseRegistryRecord() {
  RunState& state = State();
  // Must run before the fields below are cleared, because it takes the path and the failure flag
  // from them.
  PutRecordInPlace(state.registryRecord, state.recordPath, state.recordFailed, "registry record");
  state.recordPath.clear();
  state.recordFailed = false;
  state.recordHeader.clear();
  state.recordStarted = false;
}

int OpenRegistryRecord(const std::string& item, const std::string& value) {
  RunState& state = State();
  // Finishes a record that is still open, so its file and path are dealt with before the state is
  // used for the new one.
  CloseRegistryRecord();
  std::string path;
  // The result needs no test, because with `keepOther` true the function does not fail.
  NormalizePackagePath(value, true, path);
  if (!CreatePathFolders(path.c_str())) return 0;
  const bool append = EqualNoCase(item, "Append");
  // Appending starts from a copy of the record there.
  const std::u16string fresh = Wide(path + ".new");
  if (append && GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES &&
      !CopyFileW(Wide(path).c_str(), fresh.c_str(), FALSE))
    return 0;
  state.registryRecord = qx::fs::OpenFile(fresh.c_str(), append ? "ab" : "wb");
  // Set only when the file is open, so a failed open leaves the path empty.
  if (state.registryRecord) state.recordPath = path;
  return state.registryRecord != nullptr;
}

// Returns 1 also when there is nothing to remove, and 0 when the value has another type or cannot
// be read or written. With `namesOnly` only the part behind the last backslash counts, so
// "\Windows\a.dll" matches "\Old\A.DLL".
int RemoveMultiStringEntry(HKEY key, const std::u16string& name, const std::u16string& text, bool namesOnly) {
  Log("Removing \"" + Narrow(text) + "\" from registry value \"" + Narrow(name) + "\"");
  DWORD type = 0, size = 0;
  LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS || size == 0) {
    Log(QueryReport(status, type, size) + " - doing nothing");
    return 1;
  }
  if (type != REG_MULTI_SZ) {
    Log("ERROR: Existing registry value \"" + Narrow(name) + "\" type is " + std::to_string(type) +
        " - expected REG_MULTI_SZ");
    return 0;
  }
  // The first query gave the size for this buffer; the second reports how much it read, and the
  // bytes are cut to that.
  std::vector<BYTE> bytes(size);
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) {
    Log("ERROR: Failed to read registry values");
    return 0;
  }
  bytes.resize(size);
  std::vector<std::u16string> strings = SplitMultiString(bytes);
  std::u16string search = text;
  if (namesOnly && search.find(u'\\') != std::u16string::npos) {
    const std::u16string shorter = AfterLastBackslash(search);
    Log("Skipping over \\ found in \"" + Narrow(search) + "\" - pSearchText now \"" + Narrow(shorter) + "\"");
    search = shorter;
  }
  auto found = strings.end();
  for (auto entry = strings.begin(); entry != strings.end(); ++entry) {
    // A copy is shortened for the comparison, so the strings written back keep their full text.
    std::u16string compared = *entry;
    if (namesOnly && compared.find(u'\\') != std::u16string::npos) {
      const std::u16string shorter = AfterLastBackslash(compared);
      Log("Skipping over \\ found in \"" + Narrow(compared) + "\" - pSearchEntry now \"" + Narrow(shorter) + "\"");
      compared = shorter;
    }
    if (SameTextNoCase(compared, search)) {
      found = entry;
      break;
    }
  }
  if (found == strings.end()) return 1;
  // Only the first match goes; a second equal string would stay.
  strings.erase(found);
  // When the last string is gone the value is deleted instead of being kept as an empty list.
  if (strings.empty()) {
    status = RegDeleteValueW(key, name.c_str());
    if (status != ERROR_SUCCESS) {
      Log("ERROR: Failed to delete registry value - retVal " + std::to_string(status));
      return 0;
    }
  } else {
    const std::vector<BYTE> rest = MultiStringBytes(strings);
    status = RegSetValueExW(key, name.c_str(), 0, REG_MULTI_SZ, rest.data(), static_cast<DWORD>(rest.size()));
    if (status != ERROR_SUCCESS) {
      Log("ERROR: Failed to update registry value - retVal " + std::to_string(status));
      return 0;
    }
  }
  Log("\"" + Narrow(text) + "\" successfully removed from registry value \"" + Narrow(name) + "\"");
  return 1;
}

int MergeMultiStringEntry(HKEY key, const std::u16string& name, const std::u16string& text, bool namesOnly) {
  // Removing first means an entry already there moves to the front instead of appearing twice. The
  // result is not looked at: a value of another type makes the removal fail and is then
  // overwritten below.
  RemoveMultiStringEntry(key, name, text, namesOnly);
  Log("Merging \"" + Narrow(text) + "\" into registry value \"" + Narrow(name) + "\"");
  DWORD type = 0, size = 0;
  const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> existing;
  // Only a multi-string with data is kept. In all other cases, a missing value among them,
  // `existing` stays empty and the text is written alone.
  if (status == ERROR_SUCCESS && size > 0 && type == REG_MULTI_SZ) {
    existing.resize(size);
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, existing.data(), &size) != ERROR_SUCCESS) {
      Log("ERROR: Failed to read registry values");
      return 0;
    }
    existing.resize(size);
  }
  if (existing.empty()) {
    Log(QueryReport(status, type, size) + " - new value will be (over)written.");
    const std::vector<BYTE> alone = MultiStringBytes({text});
    const LONG written = RegSetValueExW(key, name.c_str(), 0, REG_MULTI_SZ, alone.data(), static_cast<DWORD>(alone.size()));
    if (written != ERROR_SUCCESS) {
      Log("ERROR: Failed to create new registry value - retVal " + std::to_string(written));
      return 0;
    }
    Log("\"" + Narrow(text) + "\" successfully written to registry value \"" + Narrow(name) + "\"");
    return 1;
  }
  std::vector<std::u16string> strings = SplitMultiString(existing);
  // Merging "C" into "A", "B" gives "C", "A", "B". Merging "B" gives "B", "A", because the old "B"
  // was removed above.
  strings.insert(strings.begin(), text);
  const std::vector<BYTE> merged = MultiStringBytes(strings);
  if (RegSetValueExW(key, name.c_str(), 0, REG_MULTI_SZ, merged.data(), static_cast<DWORD>(merged.size())) !=
      ERROR_SUCCESS) {
    Log("ERROR: Failed to append registry value");
    return 0;
  }
  Log("\"" + Narrow(text) + "\" successfully appended to registry value \"" + Narrow(name) + "\"");
  return 1;
}

// The item "value" deletes one value and returns 1 even when it was not there; any other item
// deletes the key and returns whether that worked. All four roots are accepted here.
int DeleteRegistryItem(const std::string& item, const std::string& path) {
  size_t rootLength = 0;
  const Root* root = FindRoot(path, false, rootLength);
  if (!root) return 0;
  // The 1 skips the separator, which FindRoot has checked to stand behind the root's name.
  const std::string keyPath = path.size() > rootLength ? path.substr(rootLength + 1) : std::string();
  if (EqualNoCase(item, "value")) {
    // The part behind the last separator is the value name: "Software\App\Ver" gives the key
    // "Software\App" and the value "Ver". Without a separator the key part is empty and the value
    // is looked for in the root.
    const size_t separator = LastSeparator(keyPath);
    const std::string folder = separator == std::string::npos ? std::string() : keyPath.substr(0, separator);
    const std::string value = separator == std::string::npos ? keyPath : keyPath.substr(separator + 1);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root->key, Wide(folder).c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, Wide(value).c_str());
      RegCloseKey(key);
    }
    return 1;
  }
  // The root itself is never deleted.
  if (keyPath.empty()) return 0;
  return RegDeleteKeyW(root->key, Wide(keyPath).c_str()) == ERROR_SUCCESS;
}

int RegisterPackageDll(const std::string& item, const std::string& path) {
  // Items other than "COM" need no registration and count as done.
  if (!EqualNoCase(item, "COM")) return 1;
  std::string library;
  if (!NormalizePackagePath(path, true, library) || library.empty()) return 0;
  HMODULE module = LoadLibraryW(Wide(library).c_str());
  if (!module) return 0;
  // The library's registration code may use COM, so COM is started on this thread before it is
  // called.
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto server = reinterpret_cast<ServerFunction>(GetProcAddress(module, "DllRegisterServer"));
  // A library without the entry point counts as failed, as does a negative HRESULT. S_FALSE is not
  // negative and passes.
  const bool registered = server && server() >= 0;
  // Raised only after a successful registration, so a failed one leaves the shared count as it
  // was.
  if (registered) ChangeSharedCount(library, +1);
  // Each successful CoInitializeEx needs its own CoUninitialize, also when COM was already running
  // on the thread. A failed one must not be balanced.
  if (SUCCEEDED(entered)) CoUninitialize();
  FreeLibrary(module);
  return registered;
}

// Returns 1 in every case, so a library that is missing or will not load does not make the entry
// fail.
int UnregisterPackageDll(const std::string& item, const std::string& path) {
  if (!EqualNoCase(item, "COM")) return 1;
  std::string library;
  if (!NormalizePackagePath(path, true, library) || library.empty()) return 1;
  HMODULE module = LoadLibraryW(Wide(library).c_str());
  if (!module) return 1;
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (auto server = reinterpret_cast<ServerFunction>(GetProcAddress(module, "DllUnregisterServer"))) server();
  // Lowered even when the library has no DllUnregisterServer or its call fails, as the result of
  // that call is not looked at.
  ChangeSharedCount(library, -1);
  if (SUCCEEDED(entered)) CoUninitialize();
  FreeLibrary(module);
  return 1;
}

int ControlPackageService(const std::string& item, const std::string& service) {
  // Compared exactly, so "Start" is refused, unlike the item "COM" above, which may be in either
  // case.
  const bool start = item == "start";
  if (!start && item != "stop") return 0;
  // Needed for stopping as well as starting, because a running service is looked up by its device
  // name and not by its registry name.
  const std::string deviceName = ServiceDeviceName(service);
  if (deviceName.empty()) {
    WritePackageLog("The settings for service " + service + " are not available.\r\n");
    return 0;
  }
  ServiceFunctions functions;
  const bool bound = functions.Bind();
  std::u16string wideDevice = Wide(deviceName);
  // When the functions could not be bound this is INVALID_HANDLE_VALUE, so none of them is called.
  // A stop then ends as if nothing were running, and a start goes on to the error line.
  HANDLE running = bound ? functions.getHandle(wideDevice.data(), nullptr, nullptr) : INVALID_HANDLE_VALUE;
  if (!start) {
    // A service that is not running needs no stopping, so this is a success and nothing is logged.
    if (running == INVALID_HANDLE_VALUE || !running) return 1;
    if (functions.deregister(running)) {
      WritePackageLog("The service " + service + " was successfully unloaded.\r\n");
      return 1;
    }
    WritePackageLog("The service " + service + " could not be unloaded.\r\n");
    return 0;
  }
  if (running != INVALID_HANDLE_VALUE && running) {
    WritePackageLog("The service " + service + " is already running\r\n");
    return 1;
  }
  // Clears an older error, so the code logged below belongs to the start. When binding failed, its
  // own error is left for the log.
  if (bound) SetLastError(0);
  // Starting takes the registry name of the service, not the device name used for the lookup
  // above.
  if (bound && functions.activate(Wide(service).c_str(), 0)) {
    WritePackageLog("The service " + service + " was started successfully.\r\n");
    return 1;
  }
  // Its own line, like every other line of the log.
  WritePackageLog("Error 0x" + Hex8(GetLastError()) + ": The service " + service + ", could not be loaded.\r\n");
  return 0;
}

}  // namespace tessmark
