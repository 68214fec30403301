/*
 * Turns texts on a host screen row, such as "F3=Exit" or "[1. Save]", into spots that can be
 * tapped to send keys. Find_hot_spot looks left from the tapped column, using Parse_hot_spot_at to
 * recognise a label, and stores the type and label in a HotSpotState. Highlight_hot_spot accepts
 * only an armed state; Run_hot_spot then sends the keys, and works only while the spot is
 * highlighted. If it is not run within the double-click time, Hot_spot_idle drops it and may move
 * the cursor to the tap instead. The settings decide which kinds of spot count.
 */
#include "client/display/hot_spots.h"
#include "client/display/display_services.h"

#include <cstdio>

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "client/net/network_log.h"
#include "client/runtime/active_state.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"

HotSpotState g_HotSpotState;

namespace {

constexpr DWORD kSlowIdleMs = 1000;
constexpr WORD kEnterKey = 13;
constexpr WORD kPageUpKey = 0x4900;
constexpr WORD kPageDownKey = 0x5100;
constexpr int kHotSpotTextKind = kKeyKindText;

// The settings, by the terms of the hot spots.
bool Menu_options_on() { return g_pSettings->HotSpotMenuOptions != 0; }
bool Function_keys_on() { return g_pSettings->HotSpotFunctionKeys != 0; }
bool Brackets_on() { return g_pSettings->HotSpotsEnabled != 0; }
bool Off_in_vthp_sessions() { return g_pSettings->VtHotSpotSetting != 0; }

bool Active_vthp_session() {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  return record && record->type == EMULATION_VTHP;
}

bool Is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool Is_letter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool Is_white(WCHAR c) { return c == u' ' || c == u'\t'; }
// A character that ends an option's or a key's label: none, or a blank.
bool Is_end(WCHAR c) { return c == 0 || c == u' '; }

int Row_length(const WCHAR* text) {
  int length = 0;
  while (text[length]) ++length;
  return length;
}

// One or two digits at text[at]: their count (0 for none) and value.
int Read_digits(const WCHAR* text, int at, int limit, int* value) {
  // Stops at the row's terminator too, since 0 is not a digit.
  int count = 0;
  *value = 0;
  while (count < limit && Is_digit(text[at + count])) {
    *value = *value * 10 + (text[at + count] - u'0');
    ++count;
  }
  return count;
}

// The same characters, exactly, at text[at]; never reads past the row's end.
bool Word_at(const WCHAR* text, int at, const char16_t* word) {
  // The row's terminating 0 differs from every character of the word, so the comparison ends there
  // at the latest.
  for (int i = 0; word[i]; ++i)
    if (text[at + i] != word[i]) return false;
  return true;
}

// Whether a "]" stands at or after `from`.
bool Closing_bracket_from(const WCHAR* text, int from, int length) {
  for (int i = from; i < length; ++i)
    if (text[i] == u']') return true;
  return false;
}

// The tap is between a "[" to its left and a "]" to its right.
bool Inside_brackets(const WCHAR* text, int length, int tap) {
  // Looks left for "[" and right for "]". Another bracket of the wrong kind on the way means the
  // tap lies between two pairs. A tap on either bracket itself counts as inside.
  bool opened = false;
  for (int i = tap; i >= 0; --i) {
    if (text[i] == u'[') {
      opened = true;
      break;
    }
    if (text[i] == u']' && i < tap) return false;
  }
  if (!opened) return false;
  for (int i = tap; i < length; ++i) {
    if (text[i] == u']') return true;
    if (text[i] == u'[' && i > tap) return false;
  }
  return false;
}

// An empty text gives 0, for which Hot_spot_function_key has no key.
int Number_of(const WCHAR* text) {
  int value = 0;
  for (int i = 0; text[i] && Is_digit(text[i]) && i < 3; ++i) value = value * 10 + (text[i] - u'0');
  return value;
}

CScreenView* View() { return g_pActiveView; }

}  // namespace

bool Tap_keeps_cursor() { return g_pSettings->HotSpotSetting238 != 0; }

// The key codes lie in two runs, one step of 0x100 per key: 5 gives 0x3F00 and 12 gives 0x5500.
// Numbers 21 to 24 continue the second run but are refused in a VTHP session. A result of 0 means
// no such key.
WORD Hot_spot_function_key(int number) {
  if (number >= 1 && number <= 10) return static_cast<WORD>(0x3B00 + (number - 1) * 0x100);
  if (number >= 11 && number <= 20) return static_cast<WORD>(0x5400 + (number - 11) * 0x100);
  if (number >= 21 && number <= 24 && !Active_vthp_session()) return static_cast<WORD>(0x5E00 + (number - 21) * 0x100);
  return 0;
}

int Hot_spots_enabled() {
  if (Active_vthp_session() && Off_in_vthp_sessions()) return 0;
  return Menu_options_on() || Function_keys_on() || Brackets_on() ? 1 : 0;
}

int Hot_spot_type_enabled(int type) {
  switch (type) {
    case kHotSpotMenuOption:
    case kHotSpotBracketedOption:
      return Menu_options_on() ? 1 : 0;
    case kHotSpotFunctionKey:
    case kHotSpotBracketedFunctionKey:
      return Function_keys_on() ? 1 : 0;
    // These have no setting of their own; Parse_hot_spot_at recognises them only while brackets
    // are on.
    case kHotSpotEnter:
    case kHotSpotPageUp:
    case kHotSpotPageDown:
      return 1;
    default:
      return 0;
  }
}

// Tells which kind of hot spot begins at `position`, or at the cell after it when `position` is a
// space. The range returned covers just the digits or the word, not the whole label, and is left
// unset when nothing is found.
int Parse_hot_spot_at(int* start, int* length, const WCHAR* text, int position) {
  if (!text || position < 0 || position >= Row_length(text)) return kHotSpotNone;
  // A hot spot begins the row or follows a space; a space in the row's
  // first cell counts as well (column 0 of a host screen is often the
  // attribute of what stands in column 1).
  int p = position;
  if (text[p] == u' ') ++p;
  else if (p > 0) return kHotSpotNone;
  const int rowLength = Row_length(text);
  int number = 0;
  if (text[p] == u'F') {
    const int digits = Read_digits(text, p + 1, 2, &number);
    // In "F3=Exit" the range is the "3". The tests run left to right, so the character after "="
    // is read only once "=" is known to be there.
    if (digits == 0 || text[p + 1 + digits] != u'=' || Is_end(text[p + 2 + digits])) return kHotSpotNone;
    if (!Hot_spot_function_key(number)) return kHotSpotNone;
    *start = p + 1;
    *length = digits;
    return kHotSpotFunctionKey;
  }
  if (text[p] == u'[' && Brackets_on()) {
    // The closing bracket must leave room for at least two characters between the pair.
    if (!Closing_bracket_from(text, p + 3, rowLength)) return kHotSpotNone;
    int q = p + 1;
    while (Is_white(text[q])) ++q;
    int digits = 0;
    // Inside brackets a space and a letter follow the number instead of "=", as in "[F3 Exit]".
    if (text[q] == u'F' && (digits = Read_digits(text, q + 1, 2, &number)) > 0 && text[q + 1 + digits] == u' ' &&
        Is_letter(text[q + 2 + digits])) {
      *start = q + 1;
      *length = digits;
      return kHotSpotBracketedFunctionKey;
    }
    // A bracketed option may omit the space after its dot, so "[1.Save]" counts as well as "[1.
    // Save]".
    digits = Read_digits(text, q, rowLength, &number);
    if (digits > 0 && text[q + digits] == u'.' &&
        (Is_letter(text[q + digits + 1]) || (text[q + digits + 1] == u' ' && !Is_end(text[q + digits + 2])))) {
      *start = q;
      *length = digits;
      return kHotSpotBracketedOption;
    }
    struct Word {
      const char16_t* text;
      int type;
    } const kWords[] = {{u"Enter", kHotSpotEnter}, {u"Page U", kHotSpotPageUp}, {u"Page D", kHotSpotPageDown}};
    // "Page U" and "Page D" are matched as beginnings, so "Page Up" and "Page Down" fit. Case
    // matters.
    for (const Word& word : kWords) {
      if (!Word_at(text, q, word.text)) continue;
      *start = q;
      *length = static_cast<int>(std::char_traits<char16_t>::length(word.text));
      return word.type;
    }
    return kHotSpotNone;
  }
  // Without brackets the form is stricter: digits, a dot, one space and then text, as in "12.
  // Print".
  const int digits = Read_digits(text, p, rowLength, &number);
  if (digits == 0 || text[p + digits] != u'.' || text[p + digits + 1] != u' ' || Is_end(text[p + digits + 2]))
    return kHotSpotNone;
  *start = p;
  *length = digits;
  return kHotSpotMenuOption;
}

// Finds the hot spot that covers `column`. In "1. Save  2. Exit" a tap on column 4 gives start 0
// and length 7, with "1" as the stored text. On 0, `range` and `state` are unchanged.
int Find_hot_spot(HotSpotState* state, HotSpotRange* range, const WCHAR* text, int column) {
  if (!state || !range || !text || !Hot_spots_enabled()) return 0;
  const int length = Row_length(text);
  if (column < 0 || column >= length) return 0;
  const bool inside = Brackets_on() && Inside_brackets(text, length, column);
  int start = -1, type = kHotSpotNone, ownStart = 0, ownLength = 0;
  for (int i = column; i >= 0; --i) {
    type = Parse_hot_spot_at(&ownStart, &ownLength, text, i);
    if (type != kHotSpotNone) {
      // The parser also accepts the space before a label; the highlight must begin after it.
      start = text[i] == u' ' ? i + 1 : i;
      break;
    }
    // Two blanks in a row separate items, except inside brackets, where a label may be padded.
    if (i > 0 && text[i - 1] == u' ' && text[i] == u' ' && !inside) return 0;
    if (text[i] == u']' && i < column) return 0;
  }
  if (start < 0) return 0;

  // When the tap is on the label's start or the space before it, the search for the end skips
  // three cells, so the spot does not find itself as its own successor.
  const int from = start < column ? column : start + 3;
  int end = length;
  bool closed = false;
  // Leans on the order of the type values: those from kHotSpotBracketedOption on run through their
  // "]".
  if (type >= kHotSpotBracketedOption) {
    for (int j = from; j < length; ++j) {
      if (text[j] == u']') {
        end = j + 1;
        closed = true;
        break;
      }
    }
  }
  // Otherwise the spot ends before two blanks, before the next hot spot, or at the row's end.
  if (!closed) {
    int s = 0, l = 0;
    for (int j = from; j < length; ++j) {
      if ((text[j] == u' ' && text[j + 1] == u' ') || Parse_hot_spot_at(&s, &l, text, j) != kHotSpotNone) {
        end = j;
        break;
      }
    }
  }
  // Checked last, so a tap on a disabled kind finds nothing instead of reaching a spot further
  // left.
  if (!Hot_spot_type_enabled(type)) return 0;
  range->start = start;
  range->length = end > start ? end - start : 0;
  state->type = type;
  Copy_hot_spot_text({ownStart, ownLength}, state->text, text, kHotSpotTextMax + 1);
  return 1;
}

// `size` counts the terminator. With a positive size the output is always terminated, and a
// missing text or negative start gives an empty string.
void Copy_hot_spot_text(const HotSpotRange& range, WCHAR* out, const WCHAR* text, int size) {
  if (!out || size <= 0) return;
  int count = 0;
  if (text && range.start >= 0) {
    const int length = Row_length(text);
    for (int i = range.start; i < range.start + range.length && i < length && count < size - 1; ++i)
      out[count++] = text[i];
  }
  out[count] = 0;
}

int Highlight_hot_spot(HotSpotState* state) {
  if (!state || state->state != kHotSpotArmed) return 0;
  if (CScreenView* view = View()) {
    view->HideCursor();
    view->SetBlinkEnabled(FALSE);
    view->InvertRect(state->highlight);
  }
  // Hot_spot_idle measures from this moment and ends the highlight once the double-click time has
  // passed.
  state->highlightStart = GetTickCount();
  state->duration = GetDoubleClickTime();
  state->state = kHotSpotHighlighted;
  return 1;
}

// Inverting the same rectangle a second time restores it, so this is done only when it was
// inverted. An armed spot just becomes idle.
void Unhighlight_hot_spot(HotSpotState* state) {
  if (!state) return;
  if (state->state == kHotSpotHighlighted) {
    if (CScreenView* view = View()) {
      view->InvertRect(state->highlight);
      view->SetBlinkEnabled(TRUE);
      view->ShowCursor();
    }
  }
  state->state = kHotSpotIdle;
}

void Cancel_hot_spot(HotSpotState* state) {
  if (!state) return;
  state->type = kHotSpotNone;
  state->text[0] = 0;
  Unhighlight_hot_spot(state);
}

int Run_hot_spot(HotSpotState* state) {
  if (!state || state->type == kHotSpotNone || state->state != kHotSpotHighlighted) return 0;
  switch (state->type) {
    case kHotSpotMenuOption:
    case kHotSpotBracketedOption:
      Display_services().queue_key_string(state->text, kHotSpotTextKind);
      break;
    case kHotSpotFunctionKey:
    case kHotSpotBracketedFunctionKey:
      // The number is looked up again here; if the active session has no such key, nothing is sent
      // but the spot is still used up.
      if (WORD key = Hot_spot_function_key(Number_of(state->text))) Display_services().put_key(key, kKeyKindKey);
      break;
    case kHotSpotEnter:
      Display_services().put_key(kEnterKey, kKeyKindKey);
      break;
    case kHotSpotPageUp:
      Display_services().put_key(kPageUpKey, kKeyKindKey);
      break;
    case kHotSpotPageDown:
      Display_services().put_key(kPageDownKey, kKeyKindKey);
      break;
    default:
      break;
  }
  // Comes after the keys are queued, because cancelling clears the type and text they are taken
  // from.
  Cancel_hot_spot(state);
  return 1;
}

void Hot_spot_idle(HotSpotState* state) {
  if (!state || state->state != kHotSpotHighlighted) return;
  const DWORD began = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // milliseconds.
  if (began - state->highlightStart <= state->duration) return;
  // The highlight is removed before the cursor moves, so the cursor is visible again by then.
  Cancel_hot_spot(state);
  if (!Tap_keeps_cursor())
    if (CScreenView* view = View()) view->MoveCursorToTap();
  const DWORD took = GetTickCount() - began;
  if (Network_logging_enabled() && took > kSlowIdleMs) {
    char line[80];
    snprintf(line, sizeof line, "Screen Input Idle took %u milliseconds to process\r\n", static_cast<unsigned>(took));
    Network_log_write(line, 1);
  }
}
