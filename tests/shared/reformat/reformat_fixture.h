// REFORMAT.BIN written byte by byte from the file's own tables, apart from
// the shared writer: each function gives one whole record, start tag to end
// tag, little-endian, so that a test can put together any file, current
// and older record versions, broken ones included.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qx::test::reformat {

// Gives one byte, a zero byte included, since the string is built by length and not from a C
// string. Bits above the low eight are dropped.
inline std::string U8(unsigned value) { return std::string(1, static_cast<char>(value & 0xFF)); }
// The low byte goes first: 0x1234 becomes 34 12. Bits above the low sixteen are lost without a
// sign, so counts and positions passed here must stay below 65536.
inline std::string U16(unsigned value) { return U8(value) + U8(value >> 8); }
inline std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }

// A counted string as writers make it: the count made even by one zero
// byte after a text of odd length.
inline std::string Counted(const std::string& text) {
  // The count includes the padding byte: "abc" gives 04 00, the three letters and a 00, while "ab"
  // gives 02 00 and the two letters. An empty text is just 00 00. A text may have at most 65534
  // bytes, or the count no longer fits its word.
  return text.size() % 2 ? U16(static_cast<unsigned>(text.size() + 1)) + text + U8(0)
                         : U16(static_cast<unsigned>(text.size())) + text;
}
// A counted string with the count exactly as given, without padding.
inline std::string Raw_counted(const std::string& text) {
  // For "abc" the count stays 3 and the next item starts at an odd offset, which Counted avoids.
  // This is the way to build odd-length strings for a test.
  return U16(static_cast<unsigned>(text.size())) + text;
}

// A braced list of strings picks this overload. The parts follow each other with nothing between
// them, so each must carry its own tags and counts.
inline std::string Join(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}
inline std::string Join(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

// A record: its tag, the body, the tag + 1.
inline std::string Record(unsigned tag, const std::string& body) { return U16(tag) + body + U16(tag + 1); }

// --- Top level ------------------------------------------------------------------
inline std::string Screen() { return U16(0xFFF0); }
// Like Screen and End, this is a bare two-byte tag without a body or a closing tag + 1, so it must
// not go through Record.
inline std::string Global() { return U16(0xFF91); }
inline std::string End() { return U16(0x0000); }
inline std::string Header(const std::string& name, const std::string& comment, unsigned version = 1) {
  // Both strings are always written, and an empty comment still takes its two count bytes. The
  // record closes with 0xFF82.
  return Record(0xFF81, U16(version) + Counted(name) + Counted(comment));
}
// A list section: version, count, the items (each a whole record).
inline std::string List(unsigned tag, const std::vector<std::string>& items, unsigned version = 1) {
  // The count comes from the vector, so it always agrees with the items. A file with a wrong count
  // has to be put together with Record directly.
  return Record(tag, U16(version) + U16(static_cast<unsigned>(items.size())) + Join(items));
}
inline std::string Verification(const std::vector<std::string>& tests) { return List(0xFFD1, tests); }
inline std::string Support(const std::vector<std::string>& actions) { return List(0xFFB1, actions); }
inline std::string Closing(const std::vector<std::string>& actions) { return List(0xFF61, actions); }
inline std::string Speech_results(const std::vector<std::string>& entries) { return List(0xFFA3, entries); }

// Modifications: version 1-3; font size from 2, background from 3.
inline std::string Modifications(unsigned rows, unsigned columns, const std::vector<std::string>& items,
                                 unsigned fontSize = 0, unsigned background = 0, unsigned version = 3) {
  // Fields must be appended in file order, as nothing in the body marks where one starts. With
  // version 3 and no items the body is five words and one byte, 11 bytes, and the whole record is
  // 15.
  std::string body = U16(version) + U16(rows) + U16(columns);
  // An older version leaves out the argument even when the caller gives one; the same holds for
  // the background below.
  if (version >= 2) body += U16(fontSize);
  body += U16(static_cast<unsigned>(items.size())) + Join(items);
  // The background is a single byte after the items, so it shifts the end tag by one byte instead
  // of a whole word.
  if (version >= 3) body += U8(background);
  return Record(0xFFE1, body);
}

// --- Screen items -------------------------------------------------------------------
// Text: version 1-3; the variable flag from 3, the size mode from 2.
inline std::string Text(unsigned row, unsigned column, const std::string& text, uint32_t attribute,
                        unsigned sizeMode = 0, bool variable = false, unsigned version = 0) {
  // Version 0 means the lowest version that can hold the item: 3 for a variable, otherwise 2. An
  // explicit version is kept, so version 2 with a variable loses the flag.
  if (!version) version = variable ? 3 : 2;
  std::string body = U16(version) + U16(row) + U16(column) + Counted(text);
  // The flag sits between the text and the attribute, not at the end, although it came with a
  // later version than the size mode.
  if (version >= 3) body += U16(variable ? 1 : 0);
  body += U32(attribute);
  if (version >= 2) body += U16(sizeMode);
  return Record(0xFFE3, body);
}
// Copy region: version 1-3; restyle mode and attribute from 2, size mode
// from 3.
inline std::string Copy_region(unsigned sourceRow, unsigned sourceColumn, unsigned targetRow,
                               unsigned targetColumn, unsigned height, unsigned width,
                               uint32_t restyleMode = 0, uint32_t restyleAttribute = 0,
                               unsigned sizeMode = 0, unsigned version = 3) {
  std::string body = U16(version) + U16(sourceRow) + U16(sourceColumn) + U16(targetRow) +
                     U16(targetColumn) + U16(height) + U16(width);
  // Both values are 32 bits wide. The body is 14 bytes in version 1, 22 in version 2 and 24 in
  // version 3.
  if (version >= 2) body += U32(restyleMode) + U32(restyleAttribute);
  if (version >= 3) body += U16(sizeMode);
  return Record(0xFFE5, body);
}
inline std::string Field_value(unsigned row, unsigned column, unsigned length, const std::string& value) {
  return Record(0xFFE7, U16(1) + U16(row) + U16(column) + U16(length) + Counted(value));
}

// --- Verification tests ----------------------------------------------------------------
// Characters, attribute flag words, then the scripting flag (2 with the
// pairs when any is given).
inline std::string Text_matches(unsigned row, unsigned column, const std::u16string& chars,
                                const std::vector<unsigned>& flags = {},
                                const std::vector<std::pair<unsigned, unsigned>>& scripting = {}) {
  // The count is in UTF-16 units and governs the arrays after it, which are written one after the
  // other and not interleaved by character.
  std::string body = U16(1) + U16(row) + U16(column) + U16(static_cast<unsigned>(chars.size()));
  for (char16_t c : chars) body += U16(c);
  // One flag word per character whatever the caller gave: two characters with flags {5} write 5
  // and 0, and flags beyond the last character are ignored.
  for (size_t i = 0; i < chars.size(); ++i) body += U16(i < flags.size() ? flags[i] : 0);
  body += U16(scripting.empty() ? 0 : 2);
  // Pairs are written only when the caller gave some, then one for each character, with zeros for
  // those not given. Two characters take 8 bytes here.
  for (size_t i = 0; !scripting.empty() && i < chars.size(); ++i)
    body += U16(i < scripting.size() ? scripting[i].first : 0) + U16(i < scripting.size() ? scripting[i].second : 0);
  return Record(0xFFD3, body);
}
// The 12-byte host field entry.
inline std::string Field(unsigned row, unsigned column, unsigned length, unsigned attributes = 0,
                         uint32_t kind = 1) {
  // The second word is the entry size: 1 + 1 + 2 + 2 + 2 + 4 = 12 bytes follow it. Row and column
  // are single bytes here, unlike in the other tests, so values above 255 wrap.
  return Record(0xFFD5, U16(1) + U16(12) + U8(row) + U8(column) + U16(length) + U16(attributes) +
                            U16(0) + U32(kind));
}
inline std::string Cursor(unsigned row, unsigned column, unsigned height, unsigned width) {
  return Record(0xFFD7, U16(1) + U16(row) + U16(column) + U16(height) + U16(width));
}
inline std::string Host_profile(const std::string& name) { return Record(0xFFD9, U16(1) + Counted(name)); }
inline std::string Text_different(unsigned row, unsigned column, unsigned length, const std::string& utf8) {
  // The length is a field of its own and is not derived from the text, so a test can make the two
  // differ.
  return Record(0xFFDB, U16(1) + U16(row) + U16(column) + U16(length) + Counted(utf8));
}
inline std::string Text_no_change(unsigned row, unsigned column, unsigned length) {
  return Record(0xFFDD, U16(1) + U16(row) + U16(column) + U16(length));
}
inline std::string Persistent_variable(const std::string& name, const std::string& value) {
  return Record(0xFF71, U16(1) + Counted(name) + Counted(value));
}
inline std::string No_new_data() { return Record(0xFF79, U16(1)); }

// --- Actions -----------------------------------------------------------------------------
inline std::string Tts_text(const std::string& text, const std::string& settings = "",
                            const std::string& temporary = "", unsigned version = 3) {
  std::string body = U16(version) + Counted(text);
  if (version >= 2) body += Counted(settings);
  if (version >= 3) body += Counted(temporary);
  return Record(0xFFB3, body);
}
inline std::string Tts_copy(unsigned row, unsigned column, unsigned length, const std::string& settings = "",
                            const std::string& temporary = "", unsigned version = 2) {
  std::string body = U16(version) + U16(row) + U16(column) + U16(length);
  // Both strings arrive together in version 2, whereas Tts_text gains them one at a time in
  // versions 2 and 3.
  if (version >= 2) body += Counted(settings) + Counted(temporary);
  return Record(0xFFB5, body);
}
// The defaults describe an action without verification. The fields from question to timeout reach
// the record only when verify is not zero.
struct SpeechToText {
  std::string grammar;
  unsigned keyEmulation = 1, key = 0, delay = 0;
  std::string settings, scriptName, scriptArguments, scriptParameters;
  unsigned verify = 0;
  std::string question, verifyGrammar, expected, confirmation, failure;
  unsigned timeout = 0;
  unsigned version = 0;  // 0: as writers choose (4 with a script, else 3)
};
inline std::string Speech_to_text(const SpeechToText& a) {
  // A version set by the caller wins, even below 4 with a script name given; the script strings
  // are then left out.
  const unsigned version = a.version ? a.version : a.scriptName.empty() ? 3 : 4;
  std::string body = U16(version) + Counted(a.grammar) + U16(a.keyEmulation) + U16(a.key) + U16(a.delay);
  if (version >= 3) body += Counted(a.settings);
  if (version >= 4) body += Counted(a.scriptName) + Counted(a.scriptArguments) + Counted(a.scriptParameters);
  // This block is older than the settings and script strings but stands after them, so the order
  // in the body is not the order of the versions.
  if (version >= 2) {
    // The flag word is written even when it is 0, and the strings and the timeout then drop out. A
    // default action is 14 bytes of body and 18 with its tags.
    body += U16(a.verify);
    if (a.verify)
      body += Counted(a.question) + Counted(a.verifyGrammar) + Counted(a.expected) +
              Counted(a.confirmation) + Counted(a.failure) + U16(a.timeout);
  }
  return Record(0xFFB7, body);
}
// The script text "name[<TAB>arguments[<TAB>parameters]]" as given.
inline std::string Script(const std::string& text, unsigned testRunning, unsigned stopOnChange,
                          unsigned wait = 0) {
  // A wait other than zero selects version 2, so a version 2 record with a wait of 0 cannot be
  // made here.
  std::string body = U16(wait ? 2 : 1) + Counted(text) + U16(testRunning) + U16(stopOnChange);
  if (wait) body += U16(wait);
  return Record(0xFFB9, body);
}
inline std::string Closing_tts(const std::string& text, const std::string& settings = "",
                               const std::string& temporary = "") {
  // Version 1 already holds all three strings here, while Tts_text needs version 3 for them.
  return Record(0xFF63, U16(1) + Counted(text) + Counted(settings) + Counted(temporary));
}
inline std::string Closing_script(const std::string& text, unsigned testRunning, uint32_t waitMs) {
  // The wait takes four bytes, where Script writes its wait as one word.
  return Record(0xFF65, U16(1) + Counted(text) + U16(testRunning) + U32(waitMs));
}
inline std::string Speech_result(const std::string& result, const std::string& action) {
  return Record(0xFFA3, U16(1) + Counted(result) + Counted(action));
}

}  // namespace qx::test::reformat
