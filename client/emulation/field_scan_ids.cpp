/*
 * Decides which field of the active 5250 screen a scan goes to and how much of the scan is cut
 * off. Refresh_5250_field_ids empties the slots and walks the screen's fields; the plane reader
 * finds the texts in parentheses, and the text parser takes out the markers and stores the
 * remainder in g_slots. That remainder stays a string which Parse takes apart on use, so script
 * edits are plain string edits with no second form to keep in step. Script calls reach a slot
 * through Script_slot. A refresh of the active session drops what scripts have set.
 */
#include "client/emulation/field_scan_ids.h"

#include <cstring>
#include <vector>

#include "client/emulation/emulation_services.h"
#include "client/emulation/scan5250_settings.h"
#include "client/net/com_data.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/test_mode_state.h"
#include "shared/script/symbology_names.h"

namespace {

// The state of one field. hasSettings speaks for the text alone; append and the prefix stand apart
// from it, so a field whose text held nothing but markers can have them while no scan matches it.
struct FieldScanSlot {
  bool hasSettings = false;
  bool textOwned = false;  // set by a script
  std::string text;
  bool append = false;
  bool hasPrefix = false;
  bool prefixOwned = false;
  std::string prefix;
};

FieldScanSlot g_slots[kFieldScanSlots];
// True while at least one slot has settings. It is set together with a slot and worked out again
// when a script empties one, so the scan entry can ask without walking the slots.
bool g_anySettings = false;
// Bytes of the pool that texts read from the screen take (each with its
// terminator); a text that does not fit is not kept.
int g_poolUsed = 0;

constexpr char kAnyLetter = 'A';
// Both results are negative because real types start at 0, the type of letter B.
constexpr int kAnyType = -1;
constexpr int kNoType = -2;
constexpr int kRfidTagType = 102;

// One settings text taken apart.
struct StripRule {
  bool fromEnd;
  int count;
  char letter;
};
struct ParsedSettings {
  std::vector<std::string> dataIds;
  std::string letters;  // symbology letters, in order
  std::vector<StripRule> strips;
  // Matters when both dataIds and letters are filled. With one of them empty,
  // Match_5250_field_scan_ids tests the other alone.
  bool orMode = false;
};

bool Is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of a strip rule at text[at] ("\+" or "\-", one or two digits,
// a letter), 0 when none starts there.
size_t Strip_rule_at(const std::string& text, size_t at, StripRule* rule) {
  // The shortest rule has four characters: backslash, sign, digit and letter. With fewer left
  // there is none.
  if (at + 3 >= text.size() || text[at] != '\\' || (text[at + 1] != '+' && text[at + 1] != '-'))
    return 0;
  size_t i = at + 2;
  int count = 0;
  int digits = 0;
  // No more than two digits go into the count, so a third one serves as the symbology letter:
  // \+123 gives count 12 and letter 3. In \+12 both digits are used up, no letter is left and the
  // result is 0.
  while (i < text.size() && digits < 2 && Is_digit(text[i])) {
    count = count * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= text.size() || Barcode_type_of_letter(text[i]) == kNoType) return 0;
  if (rule) *rule = {text[at + 1] == '-', count, text[i]};
  return i + 1 - at;
}

// X|Y\B gives the Data IDs X and Y, the letter B and orMode false, since the character before the
// backslash is Y. X|\B gives X, B and orMode true.
ParsedSettings Parse(const std::string& text) {
  ParsedSettings parsed;
  const size_t firstSlash = text.find('\\');
  const std::string dataPart = text.substr(0, firstSlash);
  if (!text.empty() && text[0] != '\\' && text[0] != '|') {
    size_t start = 0;
    while (start <= dataPart.size()) {
      size_t bar = dataPart.find('|', start);
      if (bar == std::string::npos) bar = dataPart.size();
      // Empty pieces are left out, so A||B gives A and B. An empty Data ID would compare equal to
      // the front of every scan.
      if (bar > start) parsed.dataIds.push_back(dataPart.substr(start, bar - start));
      start = bar + 1;
    }
  }
  if (firstSlash == std::string::npos) return parsed;
  parsed.orMode = firstSlash == 0 || text[firstSlash - 1] == '|';
  for (size_t i = firstSlash; i < text.size();) {
    StripRule rule;
    if (size_t used = Strip_rule_at(text, i, &rule)) {
      parsed.strips.push_back(rule);
      i += used;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size() && Barcode_type_of_letter(text[i + 1]) != kNoType) {
      parsed.letters += text[i + 1];
      i += 2;
      continue;
    }
    // An escape of neither kind is passed over one character at a time, so the letters and rules
    // after it are still read.
    ++i;
  }
  return parsed;
}

bool Letter_takes(char letter, int barcodeType) {
  return letter == kAnyLetter || Barcode_type_of_letter(letter) == barcodeType;
}

// Counts the text and its terminator, or refuses and counts nothing. With 495 of the 500 bytes
// used, a text of 4 takes the last 5 and a text of 5 is refused. Bytes come back when
// Refresh_5250_field_ids sets the count to 0.
bool Keep_in_pool(const std::string& text) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (g_poolUsed + needed > kFieldScanPoolSize) return false;
  g_poolUsed += needed;
  return true;
}

// Leaves append and the prefix as they are, so a script that removes a field's text does not touch
// them. Clear_5250_field_ids resets append itself.
void Clear_slot(FieldScanSlot& slot) {
  slot.hasSettings = false;
  slot.textOwned = false;
  slot.text.clear();
}

void Note_cleared_slot() {
  for (const FieldScanSlot& slot : g_slots)
    if (slot.hasSettings) return;
  g_anySettings = false;
}

// An empty text clears the slot, so hasSettings implies a text that is not empty. Texts set here
// are not counted in the pool, which is for those read from the screen.
void Set_slot_text(FieldScanSlot& slot, std::string text) {
  if (text.empty()) {
    Clear_slot(slot);
    Note_cleared_slot();
    return;
  }
  slot.text = std::move(text);
  slot.hasSettings = true;
  slot.textOwned = true;
  g_anySettings = true;
}

// The slot a script may use: the session's screen exists, the settings are
// in use and the index is one of its fields.
FieldScanSlot* Script_slot(int session, int index) {
  if (Scan_settings_off_5250()) return nullptr;
  const Screen5250* screen = Get_5250_screen(session);
  if (!screen || index < 0 || index >= screen->field_count || index >= kFieldScanSlots) return nullptr;
  return &g_slots[index];
}

// Cuts a long text to size - 1 bytes and returns the length copied, not the full one: ABCDE into a
// buffer of 4 gives ABC and 3.
int Copy_out(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const int length = static_cast<int>(text.size()) < size - 1 ? static_cast<int>(text.size()) : size - 1;
  memcpy(buffer, text.data(), static_cast<size_t>(length));
  buffer[length] = '\0';
  return length;
}

bool Is_blank_or_empty(BYTE byte) { return byte == 0 || byte == ' '; }

}  // namespace

// The inverse of Barcode_type_of_letter, and the two must change together: 0 gives B, 24 Z, 25 a,
// 50 z, 51 the digit 0 and 58 the digit 7. The letter A is not produced, as it stands for any
// type.
char Symbology_letter_of_type(int barcodeType) {
  if (barcodeType >= 0 && barcodeType <= 24) return static_cast<char>('B' + barcodeType);
  if (barcodeType >= 25 && barcodeType <= 50) return static_cast<char>('a' + barcodeType - 25);
  // 56-58 are written as they are read.
  if (barcodeType >= 51 && barcodeType <= 58) return static_cast<char>('0' + barcodeType - 51);
  if (barcodeType == kRfidTagType) return '8';
  return 0;
}

int Barcode_type_of_letter(char letter) {
  if (letter == kAnyLetter) return kAnyType;
  if (letter >= 'B' && letter <= 'Z') return letter - 'B';
  if (letter >= 'a' && letter <= 'z') return 25 + letter - 'a';
  if (letter >= '0' && letter <= '7') return 51 + letter - '0';
  if (letter == '8') return kRfidTagType;
  return kNoType;
}

void Clear_5250_field_ids() {
  for (FieldScanSlot& slot : g_slots) {
    Clear_slot(slot);
    slot.append = false;
  }
  g_anySettings = false;
}

void Clear_5250_field_scan_prefixes() {
  for (FieldScanSlot& slot : g_slots) {
    slot.hasPrefix = false;
    slot.prefixOwned = false;
    slot.prefix.clear();
  }
}

// Example: \*AB\&X|Y\B stores the prefix AB, sets append and keeps X|Y\B as the settings. The pool
// pays 3 bytes for the prefix and 6 for the rest.
void Parse_5250_field_scan_text(int index, const char* text, int length) {
  if (index < 0 || index >= kFieldScanSlots || !text || length <= 0) return;
  FieldScanSlot& slot = g_slots[index];
  const std::string source(text, static_cast<size_t>(length));
  std::string rest;
  for (size_t i = 0; i < source.size();) {
    const char marker = source[i] == '\\' && i + 1 < source.size() ? source[i + 1] : 0;
    if (marker == '&') {
      slot.append = true;
      i += 2;
    } else if (marker == '@') {
      Set_com_data_field(index, 1);
      i += 2;
    } else if (marker == '*') {
      // The prefix stops before the next backslash, which is not consumed: the loop goes on there
      // and reads it as the start of the next marker or symbology.
      size_t end = source.find('\\', i + 2);
      if (end == std::string::npos) end = source.size();
      std::string prefix = source.substr(i + 2, end - (i + 2));
      if (Keep_in_pool(prefix)) {
        slot.prefix = std::move(prefix);
        slot.hasPrefix = true;
        slot.prefixOwned = false;
      }
      i = end;
    } else {
      rest += source[i++];
    }
  }
  // The markers have taken effect by now. A text of markers alone, or a rest the pool cannot hold,
  // leaves the slot's settings text as it was.
  if (rest.empty() || !Keep_in_pool(rest)) return;
  slot.text = std::move(rest);
  slot.hasSettings = true;
  slot.textOwned = false;
  g_anySettings = true;
}

// The attribute stands one position before the field's first, so the closing bracket is expected
// two before it: with 80 columns, row 2 and column 10, first is 170 and the bracket must be at
// 168. When both sides hold settings, the text after the field is parsed last and replaces the
// earlier one.
void Read_5250_field_scan_settings(const BYTE* plane, int columns, int rows, int row, int column,
                                   int length, int index) {
  if (!plane || columns <= 0 || rows <= 0) return;
  const int size = rows * columns;
  const int first = row * columns + column;
  if (first < 0 || first >= size || length <= 0) return;
  // Before the field: "(" ... ")" ending just before its attribute.
  const int close = first - 2;
  if (close > 0 && plane[close] == ')') {
    const int room = kFieldScanPoolSize - g_poolUsed;
    // close - at is the length of the text plus one for its terminator, so the search ends where
    // the pool could no longer hold the text.
    for (int at = close - 1; at >= 0 && close - at <= room; --at) {
      if (plane[at] == '(') {
        Parse_5250_field_scan_text(index, reinterpret_cast<const char*>(plane + at + 1), close - at - 1);
        break;
      }
      // A blank or null ends the search, which keeps it from running back through unrelated screen
      // text to some earlier bracket.
      if (Is_blank_or_empty(plane[at])) break;
    }
  }
  // After the field's ending attribute: "(" ... ")".
  const int open = first + length + 1;
  if (open < size && plane[open] == '(') {
    const int room = kFieldScanPoolSize - g_poolUsed;
    for (int at = open + 1; at < size && at - open <= room; ++at) {
      if (plane[at] == ')') {
        Parse_5250_field_scan_text(index, reinterpret_cast<const char*>(plane + open + 1), at - open - 1);
        break;
      }
    }
  }
}

void Refresh_5250_field_ids(int session) {
  if (session != g_nActiveSession) return;
  // Clearing comes before the checks below, so a session without a screen, or with the settings
  // switched off, is not left with the slots of the screen before.
  Clear_5250_field_ids();
  Clear_5250_field_scan_prefixes();
  g_poolUsed = 0;
  // A new screen has no Com Data Field until its fields name one.
  Set_com_data_field(-1, 0);
  const Screen5250* screen = Get_5250_screen(session);
  if (!screen || Test_mode_linked() || Scan_settings_off_5250()) return;
  const int columns = Get_5250_columns(screen);
  const int rows = Get_5250_rows(screen);
  // Fields are read in index order and share one pool, so when it runs short the earlier fields
  // have had first claim on it.
  const int count = screen->field_count < kFieldScanSlots ? screen->field_count : kFieldScanSlots;
  for (int i = 0; i < count; ++i) {
    const Field5250& field = screen->fields[i];
    Read_5250_field_scan_settings(screen->plane, columns, rows, field.row, field.column, field.length, i);
  }
}

bool Any_5250_field_scan_settings() { return g_anySettings; }

// Data IDs are tried in text order and the first that fits wins, not the longest: with A|AB the
// scan ABC loses just the A. The scan is changed only on a result of 1, so
// Find_5250_field_for_scan can offer the same string to one field after another.
int Match_5250_field_scan_ids(int index, std::string* scan, int barcodeType) {
  if (index < 0 || index >= kFieldScanSlots || !scan || !g_slots[index].hasSettings) return 0;
  const ParsedSettings parsed = Parse(g_slots[index].text);
  const std::string* matched = nullptr;
  for (const std::string& id : parsed.dataIds) {
    if (scan->compare(0, id.size(), id) == 0) {
      matched = &id;
      break;
    }
  }
  bool symbology = false;
  for (char letter : parsed.letters) symbology = symbology || Letter_takes(letter, barcodeType);
  const bool byData = !parsed.dataIds.empty();
  const bool bySymbology = !parsed.letters.empty();
  bool takes;
  // A text with nothing but strip rules has neither Data IDs nor letters and takes no scan.
  if (byData && bySymbology) takes = parsed.orMode ? (matched || symbology) : (matched && symbology);
  else if (byData) takes = matched != nullptr;
  else takes = bySymbology && symbology;
  if (!takes) return 0;
  // In or mode the symbology alone may have taken the scan. A Data ID that fits as well is still
  // removed.
  if (matched) scan->erase(0, matched->size());
  return 1;
}

int Find_5250_field_for_scan(const Screen5250* screen, std::string* scan, int barcodeType, int* index) {
  if (!screen || !scan) return 0;
  const int count = screen->field_count < kFieldScanSlots ? screen->field_count : kFieldScanSlots;
  // Outside an input field current is -1, so the loop below skips no index; otherwise it leaves
  // out the field already tried.
  const int current = screen->in_input_field ? screen->current_field_index : -1;
  if (current >= 0 && current < count && Match_5250_field_scan_ids(current, scan, barcodeType)) {
    if (index) *index = current;
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (i == current || !Match_5250_field_scan_ids(i, scan, barcodeType)) continue;
    if (index) *index = i;
    return 1;
  }
  return 0;
}

bool Field_5250_appends_scan(int index) { return index >= 0 && index < kFieldScanSlots && g_slots[index].append; }

std::string Field_5250_scan_prefix(int index) {
  if (index < 0 || index >= kFieldScanSlots || !g_slots[index].hasPrefix) return std::string();
  return g_slots[index].prefix;
}

void Field_5250_strip_counts(int index, int barcodeType, int* fromStart, int* fromEnd) {
  *fromStart = *fromEnd = 0;
  if (index < 0 || index >= kFieldScanSlots || !g_slots[index].hasSettings) return;
  // Counts of the rules that fit add up: \+2A\+1B gives 3 from the start for type 0 and 2 for
  // other types.
  for (const StripRule& rule : Parse(g_slots[index].text).strips) {
    if (!Letter_takes(rule.letter, barcodeType)) continue;
    (rule.fromEnd ? *fromEnd : *fromStart) += rule.count;
  }
}

// ---- Accessors for scripts

int Get_5250_field_data_id_count(int session, int index) {
  const FieldScanSlot* slot = Script_slot(session, index);
  if (!slot) return -1;
  return slot->hasSettings ? static_cast<int>(Parse(slot->text).dataIds.size()) : 0;
}

int Get_5250_field_data_id(int session, int index, int n, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const FieldScanSlot* slot = Script_slot(session, index);
  if (!slot || !slot->hasSettings) return 0;
  const ParsedSettings parsed = Parse(slot->text);
  if (n < 0 || n >= static_cast<int>(parsed.dataIds.size())) return 0;
  return Copy_out(parsed.dataIds[static_cast<size_t>(n)], buffer, size);
}

int Get_5250_field_symbology_count(int session, int index) {
  const FieldScanSlot* slot = Script_slot(session, index);
  if (!slot) return -1;
  return slot->hasSettings ? static_cast<int>(Parse(slot->text).letters.size()) : 0;
}

int Get_5250_field_symbology_id(int session, int index, int n, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const FieldScanSlot* slot = Script_slot(session, index);
  if (!slot) return 0;
  // Without settings the answer is ANY whatever n is, although Get_5250_field_symbology_count
  // gives 0 for the same slot.
  if (!slot->hasSettings) return Copy_out("ANY", buffer, size);
  const std::string letters = Parse(slot->text).letters;
  if (n < 0 || n >= static_cast<int>(letters.size())) return 0;
  const int type = Barcode_type_of_letter(letters[static_cast<size_t>(n)]);
  if (type == kAnyType) return Copy_out("ANY", buffer, size);
  const char* name = Symbology_name_from_value(Emulation_services().symbology_code_from_type(type));
  return name ? Copy_out(name, buffer, size) : 0;
}

int Get_5250_field_id_and_or(int session, int index) {
  const FieldScanSlot* slot = Script_slot(session, index);
  if (!slot || !slot->hasSettings) return 1;
  return Parse(slot->text).orMode ? 0 : 1;
}

int Set_5250_field_data_id(int session, int index, const char* text) {
  FieldScanSlot* slot = Script_slot(session, index);
  if (!slot || !text) return 0;
  const std::string id(text);
  const std::string old = slot->hasSettings ? slot->text : std::string();
  const bool hasSymbologyPart = old.find('\\') != std::string::npos;
  if (id.empty()) {
    if (!hasSymbologyPart) Set_slot_text(*slot, std::string());
    return 1;
  }
  for (const std::string& existing : Parse(old).dataIds)
    if (existing == id) return 1;
  // A new ID goes in front and is therefore tried first: Q added to X\B gives Q|X\B. Where the old
  // text has no Data IDs no bar is put between, so \B becomes Q\B, which asks for both.
  const bool joined = !old.empty() && old[0] != '|' && old[0] != '\\';
  Set_slot_text(*slot, id + (joined ? "|" : "") + old);
  return 1;
}

int Set_5250_field_symbology_id(int session, int index, const char* name, int andOr) {
  FieldScanSlot* slot = Script_slot(session, index);
  if (!slot || !name) return 0;
  std::string text = slot->hasSettings ? slot->text : std::string();
  const size_t firstSlash = text.find('\\');
  // ANY drops everything from the first backslash on, strip rules included, with a bar right
  // before it: X|\C becomes X. \C becomes an empty text, which clears the slot.
  if (strcmp(name, "ANY") == 0) {
    if (firstSlash == std::string::npos) return 1;
    size_t cut = firstSlash;
    if (cut > 0 && text[cut - 1] == '|') --cut;
    Set_slot_text(*slot, text.substr(0, cut));
    return 1;
  }
  const int value = Symbology_value_from_name(name);
  const char letter = value ? Symbology_letter_of_type(Emulation_services().symbology_type_from_code(value)) : 0;
  if (!letter) return 0;
  if (Parse(text).letters.find(letter) != std::string::npos) return 1;
  // andOr counts when the first backslash part is added: letter C added to X gives X|\C for 0 and
  // X\C otherwise. Later additions keep the mode the text already has.
  if (firstSlash == std::string::npos && andOr == 0 && !text.empty() && text.back() != '|') text += '|';
  text += '\\';
  text += letter;
  Set_slot_text(*slot, text);
  return 1;
}

int Get_5250_field_append_scan(int session, int index) {
  const FieldScanSlot* slot = Script_slot(session, index);
  return slot ? (slot->append ? 1 : 0) : -1;
}

int Set_5250_field_append_scan(int session, int index, int value) {
  FieldScanSlot* slot = Script_slot(session, index);
  if (!slot) return 0;
  slot->append = value != 0;
  return 1;
}

int Get_5250_com_data_field(int session) {
  if (Scan_settings_off_5250() || !Get_5250_screen(session)) return -1;
  return Com_data_field();
}

int Set_5250_com_data_field(int session, int index, int on) {
  if (!Script_slot(session, index)) return 0;
  if (on) Set_com_data_field(index, 1);
  else if (Com_data_field() == index) Set_com_data_field(-1, 0);
  return 1;
}

int Get_5250_field_scan_prefix(int session, int index, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const FieldScanSlot* slot = Script_slot(session, index);
  return slot && slot->hasPrefix ? Copy_out(slot->prefix, buffer, size) : 0;
}

int Set_5250_field_scan_prefix(int session, int index, const char* text) {
  FieldScanSlot* slot = Script_slot(session, index);
  if (!slot || !text) return 0;
  slot->prefix = text;
  // An empty text removes the prefix, so hasPrefix implies a prefix that is not empty.
  slot->hasPrefix = !slot->prefix.empty();
  slot->prefixOwned = slot->hasPrefix;
  return 1;
}
