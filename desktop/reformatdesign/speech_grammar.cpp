/*
 * Locates the speech engine's grammar collection and turns its bytes into the names the
 * speech-to-text sheet offers. Find_grammar_file asks the registry first, then walks folders cut
 * from the program path, and returns the path with a text telling which install it came from.
 * Read_grammar_file loads that path into memory, and Read_grammar_names tries the data collection
 * layout before the STT2 one. The two layout readers work on bytes alone, clean each name through
 * Offered_name and drop repeats through Add_once.
 */
#include "desktop/reformatdesign/speech_grammar.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "desktop/reformatdesign/main_frame.h"
#include "platform/fs/fs.h"
#include "shared/collection/data_collection.h"
#include "shared/text/text.h"

namespace {

// Exclusive, unlike the two limits below: the reader passes kNameLimit - 1, so a name of 999 bytes
// is read and one of 1000 ends the reading.
constexpr uint32_t kNameLimit = 1000;        // below
constexpr uint32_t kLongFieldLimit = 999999;  // at most
constexpr uint32_t kSubEntryLimit = 999;      // at most
constexpr int kNameUnits = 510;
constexpr DWORD kRegistryValueBytes = 520;
// Far above any grammar collection; the whole file is held while read.
constexpr DWORD kGrammarFileLimit = 64u * 1024 * 1024;

// Bounds-checked reads over the file's bytes: every length is compared with
// the bytes left before it is used.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  size_t Left() const { return bytes_.size() - at_; }
  bool Number(uint32_t* value) {
    if (Left() < 4) return false;
    // Unsigned bytes keep values from 0x80 up from being sign-extended, and the top byte is
    // widened before its shift so that it cannot run into an int's sign bit.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
    *value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    at_ += 4;
    return true;
  }
  bool Take(uint32_t length, std::string_view* out) {
    // On failure neither the position nor the output changes. Comparing with the bytes left avoids
    // a sum of position and length that could wrap.
    if (Left() < length) return false;
    *out = bytes_.substr(at_, length);
    at_ += length;
    return true;
  }
  // A length of at most `limit` and that many bytes.
  bool Field(uint32_t limit, std::string_view* out = nullptr) {
    // A refused length has already been consumed, so the position is no longer at a field start
    // after a failure and the caller has to stop reading.
    uint32_t length = 0;
    std::string_view ignored;
    return Number(&length) && length <= limit && Take(length, out ? out : &ignored);
  }

 private:
  // A view, not a copy: the caller's bytes must outlive this object and every view handed out by
  // Take and Field.
  std::string_view bytes_;
  size_t at_ = 0;
};

bool Ends_with_bnf(const std::u16string& name) {
  // Without this test the subtraction below would wrap for short names.
  if (name.size() < 4) return false;
  const std::u16string tail = name.substr(name.size() - 4);
  return tail[0] == u'.' && (tail[1] | 0x20) == u'b' && (tail[2] | 0x20) == u'n' && (tail[3] | 0x20) == u'f';
}

// The offered form of a stored name: UTF-8 to at most 510 units, without a
// final ".bnf".
std::u16string Offered_name(std::string_view utf8) {
  WCHAR buffer[kNameUnits + 1] = {};
  const int units = Utf8_to_utf16(buffer, kNameUnits + 1, utf8.data(), static_cast<int>(utf8.size()));
  std::u16string name(buffer, static_cast<size_t>(units > 0 ? units : 0));
  if (Ends_with_bnf(name)) name.resize(name.size() - 4);
  return name;
}

bool Equal_no_case(const std::u16string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = static_cast<char16_t>(b[i]);
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  // Both must end together: "abc" against "abcd" leaves the loop at 3 with a letter remaining in
  // b, so they differ.
  return i == a.size() && !b[i];
}

// "#BNF+AM" on the source's first line; UTF-16 sources (either order,
// by their byte-order mark) are read unit by unit, others byte by byte.
bool Attribute_mode(std::string_view source) {
  static const char kMark[] = "#BNF+AM";
  std::string line;
  const auto* b = reinterpret_cast<const unsigned char*>(source.data());
  if (source.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    const bool big = b[0] == 0xFE;
    // Starts behind the two mark bytes; an odd last byte is left out because it makes no whole
    // unit.
    for (size_t i = 2; i + 1 < source.size(); i += 2) {
      const unsigned unit = big ? (b[i] << 8 | b[i + 1]) : (b[i] | b[i + 1] << 8);
      if (unit == u'\n') break;
      // Plain narrowing could forge the mark, since U+0123 would turn into 0x23, which is '#'. A
      // '?' occurs nowhere in the mark, so it cannot help a match.
      line += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
  } else {
    line.assign(source.substr(0, source.find('\n')));
  }
  return line.find(kMark) != std::string::npos;
}

// The first entry of a name wins, along with its mode. Names arrive here without their suffix, so
// "Yes.bnf" and "Yes" count as one.
void Add_once(std::vector<GrammarName>* names, GrammarName name) {
  for (const GrammarName& known : *names)
    if (known.name == name.name) return;
  names->push_back(std::move(name));
}

std::u16string Replace_file_name(const std::u16string& path, const char16_t* name) {
  const size_t slash = path.find_last_of(u"\\/");
  return (slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1)) + name;
}

bool File_exists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A string value of at most 520 bytes; anything else is no value.
std::u16string Registry_text(HKEY key, const WCHAR* name) {
  // The query is told 520 bytes, so a longer value fails with an error instead of arriving cut
  // off.
  BYTE data[kRegistryValueBytes + sizeof(WCHAR)] = {};
  DWORD type = 0, size = kRegistryValueBytes;
  if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) return {};
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kRegistryValueBytes) return {};
  std::u16string text;
  // Registry strings need not be stored with a terminator, so both the size and a zero unit end
  // the text.
  for (DWORD k = 0; k + 1 < size; k += 2) {
    const char16_t unit = static_cast<char16_t>(data[k] | data[k + 1] << 8);
    if (!unit) break;
    text += unit;
  }
  return text;
}

// The folder's identity on the host, so that a folder reached twice (links)
// is searched once.
std::string Folder_identity(const std::u16string& folder) {
  std::string host;
  if (!qx::fs::MapPath(folder.c_str(), host)) return {};
  char resolved[PATH_MAX] = {};
  return realpath(host.c_str(), resolved) ? std::string(resolved) : host;
}

std::u16string Search_below(const std::u16string& folder, int depthLeft, std::set<std::string>* seen) {
  // The folder is recorded before its children are visited, so a link back to a folder higher up
  // finds itself in the set and ends there.
  if (!seen->insert(Folder_identity(folder)).second) return {};
  const std::u16string candidate = folder + u"\\grammar.gcf";
  if (File_exists(candidate)) return candidate;
  // Tested after the file check, so a limit of 0 still looks in the starting folder itself.
  if (depthLeft <= 0) return {};
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + u"\\*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return {};
  std::u16string result;
  do {
    const std::u16string name(found.cFileName);
    // In a do-while loop, continue jumps to the condition, so skipped entries still advance
    // through FindNextFileW.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == u"." || name == u"..") continue;
    result = Search_below(folder + u"\\" + name, depthLeft - 1, seen);
  } while (result.empty() && FindNextFileW(find, &found));
  FindClose(find);
  return result;
}

// Cuts the path right after the first occurrence of the word: "C:\Quorvane\Bin\x.exe" with
// "Quorvane" gives "C:\Quorvane". Empty when the word is missing or starts the path.
std::u16string Folder_through(const std::u16string& path, const char16_t* word) {
  const size_t at = path.find(word);
  if (at == std::u16string::npos || at == 0) return {};
  return path.substr(0, at + std::char_traits<char16_t>::length(word));
}

}  // namespace

std::vector<GrammarName> Read_data_collection_grammars(std::string_view bytes) {
  std::vector<GrammarName> names;
  Read_data_collection(bytes, [&](const CollectionEntry& entry) {
    Add_once(&names, GrammarName{Offered_name(entry.name), Attribute_mode(entry.data)});
  });
  return names;
}

std::vector<GrammarName> Read_stt2_grammars(std::string_view bytes) {
  // The text has 24 characters; the array's 4 remaining zero bytes are part of the signature and
  // are compared too.
  static const char kSignature[28] = "Quorvane STT2 Collection";
  std::vector<GrammarName> names;
  Bytes in(bytes);
  std::string_view signature;
  uint32_t version = 0, unused = 0, count = 0;
  if (!in.Take(sizeof kSignature, &signature) || signature != std::string_view(kSignature, sizeof kSignature) ||
      !in.Number(&version) || version != 1 || !in.Number(&unused) || !in.Number(&count))
    return names;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view name;
    uint32_t subEntries = 0;
    // Each sub-entry needs at least two 4-byte lengths, so with 100 bytes left a count above 12
    // cannot be true and is refused before the loop.
    if (!in.Field(kNameLimit - 1, &name) || !in.Field(UINT32_MAX) || !in.Field(kLongFieldLimit) ||
        !in.Number(&subEntries) || subEntries > in.Left() / 8)
      break;
    bool whole = true;
    for (uint32_t k = 0; k < subEntries && whole; ++k)
      whole = in.Field(kSubEntryLimit) && in.Field(kLongFieldLimit);
    // The name is added only after its sub-entries were read whole, so a cut entry leaves no name
    // behind.
    if (!whole) break;
    GrammarName offered{Offered_name(name), false};
    if (!Equal_no_case(offered.name, "__dynamic_empty__")) Add_once(&names, std::move(offered));
  }
  return names;
}

GrammarNames Read_grammar_names(std::string_view bytes) {
  GrammarNames result;
  result.names = Read_data_collection_grammars(bytes);
  // The flag tells that the second reader was used; it is also set for bytes from which neither
  // reader gets a name.
  if (result.names.empty()) {
    result.names = Read_stt2_grammars(bytes);
    result.newerKind = true;
  }
  return result;
}

bool Read_grammar_file(const std::u16string& path, std::string* bytes) {
  bytes->clear();
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  bool ok = size != INVALID_FILE_SIZE && !high && size <= kGrammarFileLimit;
  if (ok) {
    bytes->resize(size);
    DWORD read = 0;
    // An empty file counts as read and gives empty bytes, without a ReadFile call.
    ok = !size || ReadFile(file, bytes->data(), size, &read, nullptr);
    // A short read keeps what was read.
    bytes->resize(ok ? read : 0);
  }
  CloseHandle(file);
  return ok;
}

std::u16string Find_grammar_below(const std::u16string& folder, int depthLimit) {
  std::set<std::string> seen;
  return Search_below(folder, depthLimit, &seen);
}

void Find_grammar_file(const GrammarFileSearch& search, std::u16string* path, std::u16string* information) {
  path->clear();
  information->clear();
  enum class Source { kWindows, kCeBase, kOtherVendor } source = Source::kWindows;
  HKEY key = nullptr;
  // When the key cannot be opened, the folders are not searched either and both outputs stay
  // empty.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\SpeechToText", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  // The registry value names a library; the grammar file is expected in the same folder and counts
  // only if it exists there.
  const auto beside = [&](const WCHAR* value) {
    const std::u16string library = Registry_text(key, value);
    if (library.empty()) return std::u16string();
    const std::u16string candidate = Replace_file_name(library, u"grammar.gcf");
    return File_exists(candidate) ? candidate : std::u16string();
  };
  *path = beside(u"ExtensionDllPath");
  if (!search.winInstall) {
    // A file beside the CE library replaces the one found through ExtensionDllPath; if there is
    // none, the earlier path and its source stay.
    const std::u16string ce = beside(u"ExtensionDllPathCeInstall");
    if (!ce.empty()) {
      *path = ce;
      source = Source::kCeBase;
    }
  }
  RegCloseKey(key);
  if (path->empty() && !search.winInstall) {
    const std::u16string quorvane = Folder_through(search.programPath, u"Quorvane");
    if (!quorvane.empty()) {
      *path = Find_grammar_below(quorvane);
      if (!path->empty()) source = Source::kCeBase;
    }
    // This search runs even after a hit in the folders above, and a file found here then takes
    // precedence.
    const std::u16string other = Folder_through(search.programPath, u"_YRK");
    if (!other.empty()) {
      const std::u16string found = Find_grammar_below(other);
      if (!found.empty() && File_exists(found)) {
        *path = found;
        source = Source::kOtherVendor;
      }
    }
  }
  if (path->empty()) {
    *information = u"No grammar file found.";
    return;
  }
  static const char16_t kCopyAdvice[] =
      u"\r\n\r\nYou may need to copy the grammar file used to another location\r\nbefore deploying the speech "
      u"package.  ";
  *information = u"Grammar file used:\r\n   " + *path + u"  ";
  switch (source) {
    case Source::kCeBase:
      *information += u"\r\n\r\nUsing the Grammar File from the SpeechToText CE - Base install.";
      *information += kCopyAdvice;
      break;
    case Source::kOtherVendor:
      *information += u"\r\n\r\nUsing the Grammar File from the _YRK SpeechToText CE install.";
      *information += kCopyAdvice;
      break;
    case Source::kWindows:
      *information += u"\r\n\r\nUsing the Grammar File from the SpeechToText Windows install.";
      break;
  }
}

void Find_grammar_file(std::u16string* path, std::u16string* information) {
  // Zeroed and one unit longer than the size passed on, so the path is terminated even when it is
  // cut off.
  WCHAR program[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  Find_grammar_file(GrammarFileSearch{program, g_bInstalledForWindows}, path, information);
}
