// The hive's text form; README.md describes it.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"

namespace qx::registry {

// Turns a tree of registry keys into line-based UTF-8 text and reads such text back into a tree.
// Writing goes depth first from the roots: a section line with the full path, then that key's
// values, then its subkeys. A value gets a readable form only when that form gives back its exact
// bytes, otherwise hex. Reading handles one line at a time; a section line finds or creates the
// key that the following value lines go into, so their order matters. Both directions share the
// type table and the string encoders, and key look-ups depend on subkeys staying sorted without
// case.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                            "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

namespace {

// Accepted when a section is read; writing uses the root key's own name. The order must match
// kRootNames, since one index picks from both arrays and from the roots.
const char* const kRootShortNames[kRootCount] = {"HKCR", "HKCU", "HKLM", "HKU"};

struct TypeName {
  DWORD type;
  const char* name;
};
// A type that is not listed here is written as its decimal number, and ReadValue accepts that
// number in place of a name.
constexpr TypeName kTypeNames[] = {{REG_SZ, "sz"},
                                   {REG_EXPAND_SZ, "expand_sz"},
                                   {REG_MULTI_SZ, "multi_sz"},
                                   {REG_DWORD, "dword"},
                                   {REG_BINARY, "binary"}};

// The order lower_bound searches by. It must agree with the _wcsicmp equality tests in FindSubkey
// and SubkeyFor, or the search would miss existing keys and insert duplicates.
bool LessNoCase(const std::shared_ptr<Key>& key, const std::u16string& name) {
  return _wcsicmp(key->name.c_str(), name.c_str()) < 0;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

void AppendUtf8(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Text that needs escapes to be written: control characters and
// surrogates that are not part of a pair.
bool NeedsEscapes(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x20 || c == 0x7F || IsLow(c)) return true;
    if (IsHigh(c)) {
      if (i + 1 == text.size() || !IsLow(text[i + 1])) return true;
      // Steps over the low half of a valid pair, so a low surrogate met at the top of the loop is
      // one without its high half.
      ++i;
    }
  }
  return false;
}

void WriteQuoted(std::u16string_view text, std::string& out) {
  char escape[8];
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\\' || c == u'"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Escaping control characters keeps a value on one line: a line feed becomes \x0a instead of
      // ending the line for ReadHive.
      snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      out += escape;
    } else if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
      // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
      // = 0x1F600, written as F0 9F 98 80.
      AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
      ++i;
    } else if (IsHigh(c) || IsLow(c)) {
      // A lone surrogate has no valid UTF-8 form, so its unit is written as four hex digits. The
      // longest escape is six characters plus the terminator, which fits the buffer.
      snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      AppendUtf8(c, out);
    }
  }
  out += '"';
}

// Reads little-endian units: bytes 41 00 become U+0041. An odd last byte is dropped, which is why
// AsString checks the size first.
std::u16string Units(const std::vector<BYTE>& data) {
  std::u16string units(data.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return units;
}

void AppendUnits(std::u16string_view units, std::vector<BYTE>& data) {
  for (char16_t c : units) {
    data.push_back(static_cast<BYTE>(c & 0xFF));
    data.push_back(static_cast<BYTE>(c >> 8));
  }
}

std::vector<BYTE> StringBytes(std::u16string_view text) {
  std::vector<BYTE> data;
  AppendUnits(text, data);
  // The explicit length 1 matters: a view built from the literal alone would stop at the null and
  // append nothing.
  AppendUnits(std::u16string_view(u"\0", 1), data);
  return data;
}

std::vector<BYTE> MultiStringBytes(const std::vector<std::u16string>& strings) {
  std::vector<BYTE> data;
  for (const std::u16string& text : strings) {
    AppendUnits(text, data);
    AppendUnits(std::u16string_view(u"\0", 1), data);
  }
  AppendUnits(std::u16string_view(u"\0", 1), data);
  return data;
}

// The text form of a string value, when its bytes are exactly that.
bool AsString(const std::vector<BYTE>& data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2) return false;
  text = Units(data);
  text.pop_back();
  // Encoding again proves that the dropped unit was a null. Bytes 41 00 00 00 give "A" and match;
  // 41 00 42 00 also give "A" but encode to 41 00 00 00, so they are refused and end up as hex.
  return StringBytes(text) == data;
}

bool AsMultiString(const std::vector<BYTE>& data, std::vector<std::u16string>& strings) {
  std::u16string body;
  if (!AsString(data, body)) return false;
  strings.clear();
  // An empty body is the two-byte list with no strings. Four zero bytes leave one null in the body
  // instead, and become a list holding one empty string.
  if (!body.empty()) {
    if (body.back() != 0) return false;
    body.pop_back();
    for (size_t start = 0;;) {
      size_t end = body.find(u'\0', start);
      // For the last string `end` is npos, and substr cuts the oversized count to what is left.
      // The body "a", null, "b" yields "a" and "b".
      strings.push_back(body.substr(start, end - start));
      if (end == std::u16string::npos) break;
      start = end + 1;
    }
  }
  return MultiStringBytes(strings) == data;
}

void WriteValue(const Value& value, std::string& out) {
  if (value.name.empty())
    out += '@';
  else
    WriteQuoted(value.name, out);
  out += ' ';
  auto named = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                            [&](const TypeName& entry) { return entry.type == value.type; });
  out += named != std::end(kTypeNames) ? named->name : std::to_string(value.type);
  std::u16string text;
  std::vector<std::u16string> strings;
  // Text that is unterminated or has an odd byte count fails this test and falls through to the
  // hex form, keeping its type name.
  if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && AsString(value.data, text)) {
    out += ' ';
    WriteQuoted(text, out);
  } else if (value.type == REG_MULTI_SZ && AsMultiString(value.data, strings)) {
    for (const std::u16string& item : strings) {
      out += ' ';
      WriteQuoted(item, out);
    }
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    char number[16];
    // The bytes are stored low first and printed as one number: 2a 00 00 00 becomes 0x0000002a. A
    // DWORD value of another size goes to hex.
    snprintf(number, sizeof number, " 0x%08x",
             static_cast<unsigned>(value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                   (static_cast<DWORD>(value.data[3]) << 24)));
    out += number;
  } else {
    // The word is written even for empty data, because ReadValue needs it to tell an empty value
    // from a malformed line.
    out += " hex";
    char byte[4];
    for (BYTE b : value.data) {
      snprintf(byte, sizeof byte, " %02x", b);
      out += byte;
    }
  }
  out += '\n';
}

void WriteKey(const std::u16string& path, const Key& key, bool isRoot, std::string& out) {
  // A root without values gets no section, since it exists anyway. Other keys are written even
  // when empty, or they would be lost on reading.
  if (!isRoot || !key.values.empty()) {
    out += "\n[";
    // Inside quotes the path's backslashes are doubled; unquoted they stand single. ReadSection
    // tells the two forms apart by the first character.
    if (NeedsEscapes(path))
      WriteQuoted(path, out);
    else
      out += NarrowUtf8(path);
    out += "]\n";
    for (const Value& value : key.values) WriteValue(value, out);
  }
  for (const auto& subkey : key.subkeys) WriteKey(path + u"\\" + subkey->name, *subkey, false, out);
}

bool EqualNoCase(std::string_view a, const char* b) {
  // The view has no terminator of its own, so the lengths are compared first and the comparison is
  // bounded by them.
  return a.size() == strlen(b) && _strnicmp(a.data(), b, a.size()) == 0;
}

// Reading, one line at a time.
class Cursor {
 public:
  // Keeps only a view, so the text must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipSpaces();
    return pos_ == text_.size();
  }
  // At least one space or tab.
  bool Spaces() {
    size_t start = pos_;
    SkipSpaces();
    return pos_ > start;
  }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::string_view Word() {
    size_t start = pos_;
    // The cast keeps bytes of 0x80 and above from reaching isalnum as negative values, which is
    // undefined.
    while (pos_ < text_.size() && (isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                   text_[pos_] == '_'))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool Quoted(std::u16string& out) {
    out.clear();
    if (!Take('"')) return false;
    std::string run;
    auto flush = [&] {
      out += WidenUtf8(run);
      run.clear();
    };
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') {
        flush();
        return true;
      }
      if (c != '\\') {
        run += c;
        continue;
      }
      // Plain bytes are collected and converted together, so a multi-byte UTF-8 sequence is not
      // split. They must be flushed before the escape adds its unit, or the order of the text
      // would change.
      flush();
      if (Take('\\')) {
        out += u'\\';
      } else if (Take('"')) {
        out += u'"';
      } else {
        int digits = Take('x') ? 2 : Take('u') ? 4 : 0;
        unsigned unit = 0;
        if (!digits || !Hex(digits, unit)) return false;
        out += static_cast<char16_t>(unit);
      }
    }
    return false;
  }
  bool Hex(int digits, unsigned& value) {
    if (pos_ + digits > text_.size()) return false;
    auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + digits, value, 16);
    // from_chars stops quietly at the first bad character, so the end is checked too: "4g" would
    // otherwise pass as 4.
    if (error != std::errc() || end != text_.data() + pos_ + digits) return false;
    pos_ += digits;
    return true;
  }
  bool HexBytes(std::vector<BYTE>& data) {
    data.clear();
    while (!AtEnd()) {
      unsigned byte = 0;
      if (!Hex(2, byte)) return false;
      data.push_back(static_cast<BYTE>(byte));
    }
    return true;
  }
  // The word `word` (without case) followed by a space or the end.
  bool TakeWord(const char* word) {
    size_t start = pos_;
    if (EqualNoCase(Word(), word) && (pos_ == text_.size() || text_[pos_] == ' ' ||
                                      text_[pos_] == '\t'))
      return true;
    // Puts the position back so that the caller can try the same text as another form.
    pos_ = start;
    return false;
  }

 private:
  void SkipSpaces() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

bool ValidName(const std::u16string& name, size_t max) {
  // Names are compared through c_str, which stops at a null; a name with one inside would be taken
  // for its shorter beginning.
  return name.size() <= max && name.find(u'\0') == std::u16string::npos;
}

std::shared_ptr<Key> ReadSection(std::string_view line, Roots& roots) {
  if (line.size() < 2 || line.back() != ']') return nullptr;
  std::string_view inner = line.substr(1, line.size() - 2);
  std::u16string path;
  if (!inner.empty() && inner.front() == '"') {
    Cursor cursor(inner);
    if (!cursor.Quoted(path) || !cursor.AtEnd()) return nullptr;
  } else {
    path = WidenUtf8(std::string(inner));
  }
  std::vector<std::u16string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find(u'\\', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return nullptr;
  std::string root = NarrowUtf8(parts[0]);
  std::shared_ptr<Key> key;
  for (size_t i = 0; i < kRootCount; ++i) {
    if (EqualNoCase(root, kRootNames[i]) || EqualNoCase(root, kRootShortNames[i])) key = roots[i];
  }
  for (size_t i = 1; key && i < parts.size(); ++i) {
    bool created = false;
    // A bad part ends the walk with null, but the keys made for the parts before it stay in the
    // tree.
    key = ValidName(parts[i], kMaxKeyName) ? key->SubkeyFor(parts[i], created) : nullptr;
  }
  return key;
}

bool ReadValue(std::string_view line, Key& key) {
  Cursor cursor(line);
  Value value;
  // `@` leaves the name empty, which is the default value; a quoted empty name means the same.
  if (!cursor.Take('@') && !cursor.Quoted(value.name)) return false;
  if (!ValidName(value.name, SIZE_MAX) || !cursor.Spaces()) return false;
  std::string_view typeWord = cursor.Word();
  auto named = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                            [&](const TypeName& entry) { return EqualNoCase(typeWord, entry.name); });
  if (named != std::end(kTypeNames)) {
    value.type = named->type;
  } else {
    auto [end, error] =
        std::from_chars(typeWord.data(), typeWord.data() + typeWord.size(), value.type);
    if (typeWord.empty() || error != std::errc() || end != typeWord.data() + typeWord.size())
      return false;
  }
  bool hasPayload = cursor.Spaces() && !cursor.AtEnd();
  // Tested before the types, because each of them may carry raw bytes. For types other than
  // strings, lists and DWORD it is the only form accepted.
  if (hasPayload && cursor.TakeWord("hex")) {
    if (!cursor.HexBytes(value.data)) return false;
  } else if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
    std::u16string text;
    if (!cursor.Quoted(text) || !cursor.AtEnd()) return false;
    value.data = StringBytes(text);
  } else if (value.type == REG_MULTI_SZ) {
    std::vector<std::u16string> strings;
    // A list without items is valid and becomes a single null unit.
    while (!cursor.AtEnd()) {
      if (!cursor.Quoted(strings.emplace_back())) return false;
    }
    value.data = MultiStringBytes(strings);
  } else if (value.type == REG_DWORD && hasPayload) {
    std::string_view number = cursor.Word();
    int base = 10;
    // Both 0x2a and 42 are accepted. A bare "0x" stays decimal and fails at the x.
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
      number.remove_prefix(2);
      base = 16;
    }
    DWORD dword = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), dword, base);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        !cursor.AtEnd())
      return false;
    value.data = {static_cast<BYTE>(dword), static_cast<BYTE>(dword >> 8),
                  static_cast<BYTE>(dword >> 16), static_cast<BYTE>(dword >> 24)};
  } else {
    return false;
  }
  // A repeated name replaces the earlier value in its place, so the last line wins and the order
  // of first appearance is kept.
  if (Value* existing = key.FindValue(value.name))
    *existing = std::move(value);
  else
    key.values.push_back(std::move(value));
  return true;
}

}  // namespace

std::shared_ptr<Key> Key::FindSubkey(const std::u16string& name) const {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), name, LessNoCase);
  return it != subkeys.end() && _wcsicmp((*it)->name.c_str(), name.c_str()) == 0 ? *it : nullptr;
}

std::shared_ptr<Key> Key::SubkeyFor(const std::u16string& name, bool& created) {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), name, LessNoCase);
  created = it == subkeys.end() || _wcsicmp((*it)->name.c_str(), name.c_str()) != 0;
  if (created) {
    auto key = std::make_shared<Key>();
    key->name = name;
    // Inserting at the lower bound keeps the subkeys sorted. An existing key keeps the spelling it
    // was created with.
    it = subkeys.insert(it, std::move(key));
  }
  return *it;
}

// A linear search, as values are kept in the order set, not sorted. The pointer is valid only
// until the vector changes.
Value* Key::FindValue(const std::u16string& name) {
  for (Value& value : values) {
    if (_wcsicmp(value.name.c_str(), name.c_str()) == 0) return &value;
  }
  return nullptr;
}

Roots EmptyRoots() {
  Roots roots;
  for (size_t i = 0; i < kRootCount; ++i) {
    roots[i] = std::make_shared<Key>();
    roots[i]->name = WidenUtf8(kRootNames[i]);
  }
  return roots;
}

std::string WriteHive(const Roots& roots) {
  std::string out = "# Sablirox device registry (format: platform/registry/README.md)\n";
  for (const auto& root : roots) WriteKey(root->name, *root, true, out);
  return out;
}

bool ReadHive(const std::string& text, Roots& roots) {
  bool clean = true;
  std::shared_ptr<Key> section;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Dropping the carriage return lets text with CRLF line ends parse as well.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // Content is merged into the given roots, not cleared first. A bad section leaves this null,
      // so the values under it are skipped instead of landing in the previous key.
      section = ReadSection(line, roots);
      clean = clean && section;
    } else if (!section || !ReadValue(line, *section)) {
      clean = false;
    }
  }
  return clean;
}

}  // namespace qx::registry
