/*
 * Converts web page inserts between the editor's set and two byte forms, the WEBDATA.BIN image of
 * all hosts and the .wif file of one insert, and prepares text files to become inserts. On the way
 * out, Encode_web_inserts cuts a copy of each item to size and hands records to the shared codec;
 * on the way back, Decode_web_inserts cuts again and lets WebInsertSet::Add drop duplicates. The
 * .wif pair keeps names in fixed UTF-16 fields instead, so both functions must agree on the
 * offsets. For a text file, Insert_text_to_utf8 settles the encoding before Propose_web_insert
 * reads the first line.
 */
#include "desktop/hostprofiles/web_inserts.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "shared/text/text.h"
#include "shared/web/webdata_file.h"

namespace yarrowby {

namespace {

// Indexed by the location's value, so the order must follow the codec's values up to WIL_MAX.
// Encode_wif writes these names into the file, so after a rename Decode_wif would refuse files
// that hold the old name.
const char* const kNames[] = {"WIL_NONE", "WIL_HEAD_TOP", "WIL_HEAD_BOTTOM", "WIL_BODY_TOP", "WIL_BODY_BOTTOM",
                              "WIL_MAX"};

bool High(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool Low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-8 size of one character starting at text[k], and its units.
size_t Utf8_size_at(const std::u16string& text, size_t k, size_t* units) {
  const char16_t unit = text[k];
  *units = 1;
  // Only a high half directly followed by a low half counts as a pair. A high half at the end of
  // the text, or before anything else, falls through and is sized as "?".
  if (High(unit) && k + 1 < text.size() && Low(text[k + 1])) {
    *units = 2;
    return 4;
  }
  if (unit < 0x80) return 1;
  if (unit < 0x800) return 2;
  if (High(unit) || Low(unit)) return 1;  // written as "?"
  return 3;
}

// Cuts `text` to the longest start whose UTF-8 form has at most `bytes`
// bytes; true when anything was cut.
bool Cut_to_utf8(std::u16string& text, size_t bytes) {
  size_t used = 0, k = 0;
  while (k < text.size()) {
    size_t units = 0;
    const size_t size = Utf8_size_at(text, k, &units);
    // A character goes in whole or not at all, so a pair is never split. With a limit of 49 bytes,
    // 25 letters of 2 bytes each stop at used = 48 and leave 24 units.
    if (used + size > bytes) break;
    used += size;
    k += units;
  }
  if (k == text.size()) return false;
  text.resize(k);
  return true;
}

void Put32(std::vector<BYTE>& out, DWORD value) {
  // Lowest byte first, whatever the machine's own order: kWifMagic, 98428 or 0x1807C, becomes 7C
  // 80 01 00. Get32 is the inverse.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(BYTE(value >> shift));
}

// Each byte is widened to DWORD before the shift; as an int, a byte of 0x80 or more shifted by 24
// would reach the sign bit.
DWORD Get32(const BYTE* at) { return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24; }

// A zero-filled UTF-16 field of `units` units, the text cut to leave a NUL.
void Put_wide(std::vector<BYTE>& out, const std::u16string& text, size_t units) {
  for (size_t k = 0; k < units; ++k) {
    // The last unit is 0 for any text: with units = 51, k = 50 fails the first test, so at most 50
    // units of the text are written.
    const char16_t unit = k + 1 < units && k < text.size() ? text[k] : 0;
    out.push_back(BYTE(unit));
    out.push_back(BYTE(unit >> 8));
  }
}

std::u16string Get_wide(const BYTE* at, size_t units) {
  std::u16string text;
  for (size_t k = 0; k < units; ++k) {
    const char16_t unit = char16_t(at[2 * k] | at[2 * k + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  // Put_wide cuts by units and can leave the first half of a pair in the last place; it is dropped
  // here rather than kept as a lone surrogate.
  if (!text.empty() && High(text.back())) text.pop_back();
  return text;
}

// Code page 1252 (the run-time conversion of the desktop) to UTF-16.
std::u16string Widen_ansi(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (unsigned char byte : bytes) text.push_back(qx::Cp1252ToWide(byte));
  return text;
}

// UTF-16 from byte pairs, little-endian; a lone last byte becomes "?".
std::u16string Utf16_from_le(const std::string& bytes, size_t from) {
  std::u16string text;
  size_t k = from;
  for (; k + 1 < bytes.size(); k += 2)
    text.push_back(char16_t(static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1]) << 8));
  if (k < bytes.size()) text.push_back(u'?');
  return text;
}

bool Blank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' || unit == u'\f'; }

// Only the letters A to Z of the text are lowered, so `prefix` must be given in lower case or it
// will not match.
bool Begins_no_case(const std::u16string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (text.size() < length) return false;
  for (size_t k = 0; k < length; ++k) {
    char16_t unit = text[k];
    if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit - u'A' + u'a');
    if (unit != char16_t(prefix[k])) return false;
  }
  return true;
}

}  // namespace

const char* Web_insert_location_name(DWORD location) {
  return location <= WIL_MAX ? kNames[location] : "UNKNOWN";
}

// "UNKNOWN", which Web_insert_location_name gives for a value past WIL_MAX, is not in the table
// and comes back as WIL_NONE. Decode_wif relies on this to refuse such a file.
DWORD Web_insert_location_value(const std::string& name) {
  for (DWORD k = 0; k <= WIL_MAX; ++k)
    if (name == kNames[k]) return k;
  return WIL_NONE;
}

// Compares the same six fields as Web_insert_equal, so two items are equivalent in this order
// exactly when they are equal. A new field has to be added to both functions.
bool Web_insert_less(const WebInsertItem& a, const WebInsertItem& b) {
  return std::tie(a.hostName, a.insertText, a.extraText, a.matchText, a.description, a.location) <
         std::tie(b.hostName, b.insertText, b.extraText, b.matchText, b.description, b.location);
}

bool Web_insert_equal(const WebInsertItem& a, const WebInsertItem& b) {
  return std::tie(a.hostName, a.insertText, a.extraText, a.matchText, a.description, a.location) ==
         std::tie(b.hostName, b.insertText, b.extraText, b.matchText, b.description, b.location);
}

// Looser than Web_insert_equal, which compares names exactly: inserts of "Web" and "WEB" are
// different items in the set but belong to one host for RemoveHost and RenameHost.
bool Same_insert_host(const std::u16string& a, const std::u16string& b) {
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

bool Fit_web_insert(WebInsertItem& item) {
  if (item.hostName.size() > kInsertHostNameUnits) item.hostName.resize(kInsertHostNameUnits);
  if (item.description.size() > kInsertDescriptionUnits) item.description.resize(kInsertDescriptionUnits);
  // The cut by units above may have split a pair. The half left behind must go before the bytes
  // are counted, since Cut_to_utf8 would take it for a one-byte "?".
  if (!item.hostName.empty() && High(item.hostName.back())) item.hostName.pop_back();
  if (!item.description.empty() && High(item.description.back())) item.description.pop_back();
  // One byte of each field is kept back for the NUL that Encode_web_inserts appends, so the host
  // name gets 49 bytes and the description 199.
  Cut_to_utf8(item.hostName, kInsertHostNameBytes - 1);
  return Cut_to_utf8(item.description, kInsertDescriptionBytes - 1);
}

WebInsertItem* WebInsertSet::Add(const WebInsertItem& item) {
  // Looks at every held item instead of searching by order, so a duplicate is found wherever it
  // stands.
  for (const auto& held : items_)
    if (Web_insert_equal(*held, item)) return nullptr;
  auto at = std::upper_bound(items_.begin(), items_.end(), item,
                             [](const WebInsertItem& value, const std::unique_ptr<WebInsertItem>& held) {
                               return Web_insert_less(value, *held);
                             });
  // The vector moves only its pointers when it grows or shifts, so the address returned here holds
  // until the item is removed or the set is cleared.
  return items_.insert(at, std::make_unique<WebInsertItem>(item))->get();
}

bool WebInsertSet::Remove(const WebInsertItem& item) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (Web_insert_equal(**it, item)) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

int WebInsertSet::RemoveHost(const std::u16string& alias) {
  const size_t before = items_.size();
  std::erase_if(items_, [&](const std::unique_ptr<WebInsertItem>& held) { return Same_insert_host(held->hostName, alias); });
  return int(before - items_.size());
}

int WebInsertSet::RenameHost(const std::u16string& from, const std::u16string& to) {
  int renamed = 0;
  for (auto& held : items_) {
    if (!Same_insert_host(held->hostName, from)) continue;
    // Only the name changes; the item keeps its address and its place in the vector.
    held->hostName = to;
    ++renamed;
  }
  return renamed;
}

std::string Insert_utf8(const std::u16string& text) {
  std::string out;
  size_t start = 0;
  for (;;) {
    // The text is converted piece by piece between NUL units, and each NUL is written as one zero
    // byte. A NUL, a text of "a", NUL, "b" thus gives 61 00 62. Without a further NUL, find gives
    // npos and min turns it into the text's end.
    const size_t end = std::min(text.find(u'\0', start), text.size());
    if (end > start) {
      // Three bytes a unit is the worst case, because a pair takes 4 bytes for its 2 units; one
      // more is left for a NUL.
      std::string piece((end - start) * 3 + 1, '\0');
      const int written = Utf16_to_utf8(piece.data(), int(piece.size()), text.data() + start, int(end - start));
      out.append(piece.data(), size_t(written));
    }
    if (end == text.size()) return out;
    out.push_back('\0');
    start = end + 1;
  }
}

std::u16string Insert_utf16(const std::string& text) {
  const size_t length = std::min(text.find('\0'), text.size());
  // UTF-8 never needs more units than it has bytes (4 bytes make 2 units), so the byte length plus
  // one for a NUL is enough room.
  std::u16string out(length + 1, u'\0');
  const int written = Utf8_to_utf16(out.data(), int(out.size()), text.data(), int(length));
  out.resize(size_t(written));
  return out;
}

std::vector<BYTE> Encode_web_inserts(const WebInsertSet& set) {
  std::vector<WebInsertRecord> records;
  for (const auto& held : set.Items()) {
    // Works on a copy, so the cuts made for the file do not shorten the names held in the set.
    WebInsertItem item = *held;
    Fit_web_insert(item);
    if (item.hostName.empty() || item.insertText.empty() || item.location < WIL_HEAD_TOP ||
        item.location > WIL_BODY_BOTTOM)
      continue;
    WebInsertRecord record;
    record.hostName = Insert_utf8(item.hostName);
    record.hostName.push_back('\0');
    record.description = Insert_utf8(item.description);
    record.description.push_back('\0');
    record.insertText = item.insertText;
    record.position = item.location;
    record.urlPattern = item.matchText;
    record.pageText = item.extraText;
    records.push_back(std::move(record));
  }
  WebDataBuffer buffer;
  Write_webdata(buffer, records);
  // The move is spelled out because a member of a local object is not moved by a plain return; it
  // would be copied.
  return std::move(buffer.bytes);
}

int Decode_web_inserts(const BYTE* bytes, size_t size, WebInsertSet& set) {
  WebDataBytes input(bytes, size);
  std::vector<WebInsertRecord> records;
  Read_webdata(input, nullptr, records);
  int read = 0;
  for (const WebInsertRecord& record : records) {
    // Checked on the raw bytes, before Fit_web_insert could cut the text and hide the excess. The
    // records before this one stay in the set.
    if (record.description.size() > kInsertDescriptionBytes) break;
    WebInsertItem item;
    item.hostName = Insert_utf16(record.hostName);
    item.description = Insert_utf16(record.description);
    Fit_web_insert(item);
    item.insertText = record.insertText;
    item.location = record.position;
    item.matchText = record.urlPattern;
    item.extraText = record.pageText;
    set.Add(item);
    // Counts records read, not items added: one that Add turned away as a duplicate is included.
    ++read;
  }
  return read;
}

std::vector<BYTE> Encode_wif(const WebInsertItem& item) {
  const std::string location = Web_insert_location_name(item.location);
  std::vector<BYTE> out;
  Put32(out, kWifMagic);
  // The four lengths leave out the NUL that follows each text. Their order must match the loop
  // below and the indexes of `texts` in Decode_wif.
  Put32(out, DWORD(location.size()));
  Put32(out, DWORD(item.matchText.size()));
  Put32(out, DWORD(item.extraText.size()));
  Put32(out, DWORD(item.insertText.size()));
  Put_wide(out, item.hostName, kInsertHostNameUnits + 1);
  Put_wide(out, item.description, kInsertDescriptionUnits + 1);
  for (const std::string* text : {&location, &item.matchText, &item.extraText, &item.insertText}) {
    out.insert(out.end(), text->begin(), text->end());
    out.push_back(0);
  }
  return out;
}

bool Decode_wif(const BYTE* bytes, size_t size, WebInsertItem* item) {
  // Where the texts begin: 4 bytes of magic and 4 lengths of 4 bytes make 20, the host name's 51
  // units take 102 bytes up to 122, and the description's 201 units take 402 bytes up to 524. A
  // change to either field width moves these offsets.
  constexpr size_t kTexts = 524;
  if (!bytes || size < kTexts || Get32(bytes) != kWifMagic) return false;
  // Each text lies at the place its predecessors' lengths give, runs for
  // its own length and ends with a NUL, all inside the file.
  std::string texts[4];
  size_t at = kTexts;
  for (int k = 0; k < 4; ++k) {
    const size_t length = Get32(bytes + 4 + 4 * k);
    // Compared with the room left instead of as at + length, which a huge length could wrap
    // around. Since length is less than size - at, the NUL lies inside the file and `at` never
    // passes `size`, so the next subtraction cannot go below zero.
    if (length >= size - at || bytes[at + length] != 0) return false;
    texts[k].assign(reinterpret_cast<const char*>(bytes + at), length);
    at += length + 1;
  }
  WebInsertItem read;
  read.location = Web_insert_location_value(texts[0]);
  read.matchText = std::move(texts[1]);
  read.extraText = std::move(texts[2]);
  read.insertText = std::move(texts[3]);
  // *item is written only after this last check, so on a false result the caller's item is
  // unchanged.
  if (read.insertText.empty() || read.location < WIL_HEAD_TOP || read.location > WIL_BODY_BOTTOM) return false;
  read.hostName = Get_wide(bytes + 20, kInsertHostNameUnits);
  read.description = Get_wide(bytes + 122, kInsertDescriptionUnits);
  *item = std::move(read);
  return true;
}

std::string Insert_text_to_utf8(const std::string& bytes) {
  // Past the end this gives 0x100, which equals no byte value, so the tests below need no length
  // checks of their own and a missing byte is not taken for a zero.
  const auto byte = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0x100u; };
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return bytes;
  std::u16string wide;
  if (byte(0) == 0xFE && byte(1) == 0xFF) {
    // Swapping each pair turns big-endian into little-endian, mark included. An odd last byte
    // stays in place and becomes "?" in Utf16_from_le.
    std::string swapped = bytes;
    for (size_t k = 0; k + 1 < swapped.size(); k += 2) std::swap(swapped[k], swapped[k + 1]);
    wide = Utf16_from_le(swapped, 0);  // begins with the mark FEFF
  } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
    wide = Utf16_from_le(bytes, 0);
  } else if (bytes.size() > 2 && byte(0) != 0 && byte(1) == 0) {
    // Without a mark, a first character below U+0100 gives it away: "<s" is 3C 00 73 00. The mark
    // is put in front so that the result starts with EF BB BF as in the other cases.
    wide = u"\uFEFF" + Utf16_from_le(bytes, 0);
  } else {
    wide = u"\uFEFF" + Widen_ansi(bytes);
  }
  return Insert_utf8(wide);
}

void Propose_web_insert(const std::string& utf8, std::u16string* description, DWORD* location) {
  std::u16string text;
  // Only the start is converted, as a long insert matters here for its first line alone. The line
  // stops at 999 units of at most 3 bytes each, which leaves over 1000 bytes for leading white
  // space.
  std::string head = utf8.substr(0, std::min(utf8.size(), size_t(4 * 1000 + 64)));
  // Insert_utf16 stops at the first NUL, so NULs become spaces to keep the rest of the line in
  // view.
  for (char& c : head)
    if (c == '\0') c = ' ';
  text = Insert_utf16(head);
  size_t from = 0;
  while (from < text.size() && Blank(text[from])) ++from;
  size_t end = from;
  while (end < text.size() && end - from < 999 && text[end] != u'\r' && text[end] != u'\n') ++end;
  std::u16string line = text.substr(from, end - from);
  // Decided on the line before it is shortened, and only by how it begins: "<SCRIPT src=x>" gives
  // WIL_HEAD_BOTTOM, "<div><script>" gives WIL_BODY_BOTTOM. A mark left in the text would hide the
  // tag, since Blank does not skip it.
  if (location) *location = Begins_no_case(line, "<script") || Begins_no_case(line, "<meta") ? WIL_HEAD_BOTTOM : WIL_BODY_BOTTOM;
  if (line.size() > kInsertDescriptionUnits) {
    line.resize(kInsertDescriptionUnits);
    if (High(line.back())) line.pop_back();
  }
  if (description) *description = std::move(line);
}

}  // namespace yarrowby
