// The package file reader: section table, entry splitter, macros and the
// path rules shared by every handler.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "packages/tessmark/tessmark.h"
#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/fs/special_folders.h"

namespace tessmark {
namespace {

// The index of a name is its kind: FindPackageSection returns it and SectionName looks it up
// again, so a new name must go where its kind stands in the enumeration. "[HKEY" has no closing
// bracket because the key path follows it, as in "[HKEY_LOCAL_MACHINE\Software]".
const char* const kSections[] = {
    "[OSKERWIND]", "[STRINGS]",       "[SYSTEM_STRINGS]", "[REGFILE]",     "[CPYFILE]",
    "[RUNFILE]",   "[HHP_AUTORUN]",   "[INIFILE]",        "[SHORTCUT]",    "[INI_SHORTCUT]",
    "[CONFIGURATION]", "[RENAME]",    "[COPY]",           "[BACKUP]",      "[DELETE]",
    "[ATTRIB]",    "[BACKUP_PKG]",    "[EXECUTE]",        "[CONDITIONAL]", "[MESSAGE]",
    "[HKEY",       "[CREATEDIR]",     "[REGISTER]",       "[SERVICE]",     "[UNREGISTER]",
    "[PROPERTIES]", "[PERM_PROPERTIES]",
};
// Catches a name added or dropped on one side only; two names in swapped places still compile.
static_assert(std::size(kSections) == kUnknownKind);

struct FolderMacro {
  const char* macro;
  int csidl;  // 0: not asked from the shell
  const char* fallback;
};
// ExpandPackageMacros goes through the rows in this order, and some fallbacks hold $WINDOWS_DIR$,
// so that row must stay last. "$SYSTEM_DIR$\a.dll" first becomes "$WINDOWS_DIR$\a.dll" and then
// "\Windows\a.dll".
const FolderMacro kFolderMacros[] = {
    {"$DESKTOP_DIR$", CSIDL_DESKTOPDIRECTORY, "\\Windows\\Desktop"},
    {"$FAVORITES_DIR$", CSIDL_FAVORITES, "\\Windows\\Favorites"},
    {"$FONTS_DIR$", CSIDL_FONTS, "$WINDOWS_DIR$\\Fonts"},
    {"$MY_DOCUMENTS_DIR$", CSIDL_PERSONAL, "\\My Documents"},
    {"$PROGRAM_FILES_DIR$", CSIDL_PROGRAM_FILES, "\\Program Files"},
    {"$PROGRAMS_DIR$", CSIDL_PROGRAMS, "\\Windows\\Start Menu\\Programs"},
    {"$START_MENU_DIR$", CSIDL_STARTMENU, "\\Windows\\Start Menu"},
    {"$STARTUP_DIR$", CSIDL_STARTUP, "$WINDOWS_DIR$\\Startup"},
    {"$SYSTEM_DIR$", 0, "$WINDOWS_DIR$"},
    {"$WINDOWS_DIR$", 0, "\\Windows"},
};

// Expansion stops growing a text past this; anything over kEntryLimit
// fails at the end anyway.
constexpr size_t kExpansionBound = 64 * 1024;

// The cast is needed because isspace is undefined for the negative values a plain char can have.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Replaces every occurrence of `pattern` once, going on after each
// replacement, so a text that holds its own pattern cannot grow without end.
bool ReplaceAll(std::string& text, const std::string& pattern, const std::string& with) {
  // An empty pattern is found at every position, so with an empty replacement the loop would never
  // end.
  if (pattern.empty()) return true;
  for (size_t at = text.find(pattern); at != std::string::npos;
       at = text.find(pattern, at + with.size())) {
    text.replace(at, pattern.size(), with);
    // On false the text is left partly expanded, so a caller that still needs the original must
    // keep a copy.
    if (text.size() > kExpansionBound) return false;
  }
  return true;
}

std::string ShellFolder(const FolderMacro& macro) {
  if (macro.csidl) {
    char16_t folder[MAX_PATH] = {};
    // FALSE asks the shell not to create a missing folder. When the call fails, the fallback is
    // returned and may itself hold a macro for a later row to expand.
    if (SHGetSpecialFolderPathW(nullptr, folder, macro.csidl, FALSE)) return qx::Narrow(folder);
  }
  return macro.fallback;
}

}  // namespace

bool ReadRegistryString(const std::string& name, std::string& text) {
  RunState& state = State();
  // The registry path is part of the key, so the same name read under another path gets its own
  // cache entry. Failed reads are not cached and go to the registry again.
  auto key = std::make_pair(name, state.registryPath);
  if (auto cached = state.registryCache.find(key); cached != state.registryCache.end()) {
    text = cached->second;
    return true;
  }
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, qx::Widen(state.registryPath.c_str()).c_str(), 0, KEY_READ,
                    &opened) != ERROR_SUCCESS)
    return false;
  const std::u16string valueName =
      qx::Widen(EqualNoCase(name, "CURRENT_DIRECTORY") ? "InstallDir" : name.c_str());
  // One unit more than the registry is told about, so there is room for a terminator even when the
  // stored string has none. A value that does not fit makes the query fail, and the read with it.
  char16_t data[kEntryLimit + 1] = {};
  DWORD type = 0;
  DWORD size = sizeof data - sizeof data[0];
  LONG status = RegQueryValueExW(opened, valueName.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // The size comes back in bytes. "abc" stored without a terminator gives 6, so the zero goes to
  // index 3; stored with one it gives 8 and index 4.
  data[std::min<size_t>(size / sizeof data[0], kEntryLimit)] = 0;
  text = qx::Narrow(data);
  state.registryCache.emplace(key, text);
  return true;
}

namespace {

bool ExpandRegistryMacros(std::string& text) {
  // The search goes on behind each inserted value, so a "$REG:" inside a value is not expanded
  // again. In "$REG:Foo$\x" the name starts at 5, the closing "$" is at 8, and "Foo" is read.
  for (size_t at = text.find("$REG:"); at != std::string::npos; at = text.find("$REG:", at)) {
    size_t end = text.find('$', at + 5);
    // An unclosed macro or an unreadable value fails the whole text instead of leaving the macro
    // in it.
    if (end == std::string::npos) return false;
    std::string value;
    if (!ReadRegistryString(text.substr(at + 5, end - at - 5), value)) return false;
    text.replace(at, end + 1 - at, value);
    at += value.size();
    if (text.size() > kExpansionBound) return false;
  }
  return true;
}

void TrimRight(std::string& text) {
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
}

}  // namespace

int CompareNoCase(const char* a, const char* b, size_t count) {
  // Equality over `count` characters is enough, so a call with the length of a prefix tests for
  // that prefix. The loop stops at a terminator, so neither string is read past its end.
  for (size_t i = 0; i < count; ++i) {
    char x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

bool EqualNoCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && CompareNoCase(a.c_str(), b, a.size()) == 0;
}

size_t LastSeparator(const std::string& path) {
  size_t back = path.rfind('\\'), slash = path.rfind('/');
  // npos is the largest size_t, so std::max alone would return it whenever one of the two
  // separators is missing.
  if (back == std::string::npos) return slash;
  if (slash == std::string::npos) return back;
  return std::max(back, slash);
}

std::string TrimLine(const char* line) {
  while (*line && IsBlank(*line)) ++line;
  std::string text(line);
  TrimRight(text);
  return text;
}

int FindPackageSection(const char* line) {
  const std::string& control = State().controlSection;
  // The control section is tested before the table and wins over an equal name there. Without the
  // empty test, a comparison of 0 characters would match every line.
  if (!control.empty() && CompareNoCase(line, control.c_str(), control.size()) == 0)
    return kControl;
  // Only the start of the line is compared, so text behind the closing bracket does not matter.
  // The bracket keeps "[BACKUP]" from matching "[BACKUP_PKG]".
  for (int kind = 0; kind < kUnknownKind; ++kind)
    if (CompareNoCase(line, kSections[kind], std::strlen(kSections[kind])) == 0) return kind;
  return kNoSection;
}

const char* SectionName(int kind) {
  return kind >= 0 && kind < kUnknownKind ? kSections[kind] : "";
}

// The order decides what can be nested: a registry value may hold user string patterns, which are
// replaced last, but a folder macro inside it stays as it is. On false the text may be partly
// expanded.
bool ExpandPackageMacros(std::string& text) {
  for (const FolderMacro& macro : kFolderMacros)
    if (text.find(macro.macro) != std::string::npos &&
        !ReplaceAll(text, macro.macro, ShellFolder(macro)))
      return false;
  if (!ExpandRegistryMacros(text)) return false;
  for (const auto& [pattern, with] : State().userStrings)
    if (!ReplaceAll(text, pattern, with)) return false;
  return true;
}

// kNone means the line is no entry, and kFailed that it is one whose macros or length do not work
// out. `item` may already be set when kNone comes back, so callers should use the outputs only
// with the other two results.
Split SplitPackageEntry(const char* line, std::string& item, std::string& value) {
  std::string text(line);
  if (size_t comment = text.find("//"); comment != std::string::npos) text.resize(comment);
  size_t equals;
  if (!text.empty() && text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string::npos) return Split::kNone;
    // The search starts behind the closing quote, so a quoted item may hold "=" itself.
    equals = text.find('=', close + 1);
    if (equals == std::string::npos) return Split::kNone;
    item = text.substr(1, close - 1);
  } else {
    equals = text.find('=');
    if (equals == std::string::npos) return Split::kNone;
    item = text.substr(0, equals);
    TrimRight(item);
  }
  size_t start = equals + 1;
  while (start < text.size() && IsBlank(text[start])) ++start;
  // Nothing behind "=" is no entry, but a quoted empty string is one with an empty value.
  if (start == text.size()) return Split::kNone;
  if (text[start] == '"') {
    size_t close = text.find('"', start + 1);
    if (close == std::string::npos) return Split::kNone;
    value = text.substr(start + 1, close - start - 1);
  } else {
    value = text.substr(start);
    TrimRight(value);
  }
  // The drive goes before the macros are expanded: "C:\Temp\a" becomes "\Temp\a", while a drive
  // that a macro brings in is not touched here.
  if (value.size() >= 3 && std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':' &&
      value[2] == '\\')
    value.erase(0, 2);
  std::string writtenItem = item, writtenValue = value;
  if (ExpandPackageMacros(item) && ExpandPackageMacros(value) && item.size() <= kEntryLimit &&
      value.size() <= kEntryLimit)
    return Split::kEntry;
  // The failed entry is logged as written, within the entry buffers.
  item = writtenItem.substr(0, kEntryLimit);
  value = writtenValue.substr(0, kEntryLimit);
  return Split::kFailed;
}

// With `keepOther` this cannot fail, and text of no known form is taken over as the path. Without
// it such text returns false and `path` stays unchanged. With the install folder "\App",
// ".\bin\a.dll" becomes "\App\bin\a.dll".
bool NormalizePackagePath(const std::string& text, bool keepOther, std::string& path) {
  if (text.size() > 2 && text[0] == '.' && text[1] == '\\') {
    path = State().installFolder + "\\" + text.substr(2);
  } else if (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
             text[1] == ':' && text[2] == '\\') {
    path = text.substr(2);
  } else if (text == ".") {
    path = State().installFolder;
  } else if (keepOther) {
    path = text;
  } else {
    return false;
  }
  // An install folder that ends in a backslash would leave a pair at the joint; a pair found here
  // loses one of its two.
  for (size_t at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\", at + 1))
    path.erase(at, 1);
  return true;
}

bool ReadPackageLine(FILE* file, size_t bufferSize, std::string& line, bool* tooLong) {
  // `bufferSize` must be at least 1, since 0 would wrap around to a huge limit.
  const size_t limit = std::min(bufferSize, kLineBuffer) - 1;
  if (tooLong) *tooLong = false;
  for (;;) {
    // Whole lines, however long; only the first `limit` characters and one
    // more (to know it is longer) are kept.
    std::string raw;
    bool any = false, over = false;
    char chunk[kLineBuffer];
    while (fgets(chunk, sizeof chunk, file)) {
      any = true;
      size_t length = std::strlen(chunk);
      const bool ended = length > 0 && chunk[length - 1] == '\n';
      if (ended) --length;
      // Once the line is over the limit, its remaining chunks are read but dropped, so the next
      // call starts at the next line and not in the middle of this one.
      if (!over) {
        raw.append(chunk, length);
        over = raw.size() > limit;
        if (over) raw.resize(limit);
      }
      if (ended) break;
    }
    // A last line without a line end still sets `any`; false means that nothing was left to read.
    if (!any) return false;
    line = TrimLine(raw.c_str());
    // A caller that passes `tooLong` gets the cut line and the flag. For the others a long line is
    // skipped like a blank one, and the loop goes on.
    if (over && tooLong) {
      *tooLong = true;
      return true;
    }
    if (!over && !line.empty()) return true;
  }
}

// Makes the folders in front of the last separator and leaves the last component alone:
// "\A\B\c.txt" makes "\A" and "\A\B". A null path, or one without folders, succeeds with nothing
// done.
int CreatePathFolders(const char* path) {
  std::string text(path ? path : "");
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':')
    text.erase(0, 2);
  // Starting at 1 passes over the leading separator, so the root is not taken for a folder to
  // make.
  for (size_t at = 1; at < text.size(); ++at) {
    if (text[at] != '\\' && text[at] != '/') continue;
    std::string folder = text.substr(0, at);
    DWORD attributes = GetFileAttributesW(qx::Widen(folder.c_str()).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // A file in the place of a folder fails. So does a missing folder of a relative path, since
    // folders are made only for paths that begin at the root.
    if (attributes != INVALID_FILE_ATTRIBUTES || (text[0] != '\\' && text[0] != '/')) return 0;
    if (!CreateDirectoryW(qx::Widen(folder.c_str()).c_str(), nullptr)) return 0;
  }
  return 1;
}

}  // namespace tessmark
