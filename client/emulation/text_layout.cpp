// Character width and bidirectional reordering of screen lines.
#include <cstring>

#include "client/emulation/ambiguous_width.h"
#include "client/emulation/codepage.h"
#include "client/emulation/icu_adapter.h"
#include "client/emulation/unicode_text.h"
#include "shared/screenview/screen_view_host.h"

namespace {

// These are ICU's default paragraph levels: the first strong character sets the direction, and the
// low bit applies only when the line has none.
constexpr BYTE kDefaultLeftToRight = 0xFE;
constexpr BYTE kDefaultRightToLeft = 0xFF;

bool Always_wide(WCHAR unit) {
  if (unit < 0x1100) return false;
  if (unit <= 0x115F) return true;
  if (unit == 0x2329 || unit == 0x232A) return true;
  // U+303F lies inside this range but is a half-width character, hence the exception.
  if (unit >= 0x2E80 && unit <= 0x4DB5) return unit != 0x303F;
  if (unit >= 0x4E00 && unit <= 0xA6FF) return true;
  if (unit >= 0xAC00 && unit <= 0xD7FF) return true;
  if (unit >= 0xF900 && unit <= 0xFAFF) return true;
  if (unit >= 0xFE10 && unit <= 0xFE19) return true;
  if (unit >= 0xFE30 && unit <= 0xFE6F) return true;
  if (unit >= 0xFF01 && unit <= 0xFF60) return true;
  return unit >= 0xFFE0 && unit <= 0xFFE6;
}

// Binary search over the half-open span [low, high); it relies on the ranges being sorted and not
// overlapping.
bool Ambiguous_width(WCHAR unit) {
  size_t low = 0;
  size_t high = sizeof kAmbiguousWidthRanges / sizeof kAmbiguousWidthRanges[0];
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (unit < kAmbiguousWidthRanges[middle].first) high = middle;
    else if (unit > kAmbiguousWidthRanges[middle].last) low = middle + 1;
    else return true;
  }
  return false;
}

bool Is_high_surrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool Is_low_surrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes one visual run, a right-to-left one backwards with each surrogate
// pair kept in its order; false when the output filled up inside the run.
bool Write_run(WCHAR* out, int* written, int room, const WCHAR* run, int length,
               bool rightToLeft) {
  for (int k = 0; k < length; ++k) {
    // For a right-to-left run of A, high, low: k = 0 reads the low unit at 2, writes units 1 and 2
    // in order and skips k = 1, then k = 2 writes A.
    int i = rightToLeft ? length - 1 - k : k;
    bool pair = rightToLeft ? Is_low_surrogate(run[i]) && i > 0 && Is_high_surrogate(run[i - 1])
                            : Is_high_surrogate(run[i]) && i + 1 < length &&
                                  Is_low_surrogate(run[i + 1]);
    int units = pair ? 2 : 1;
    // Checked per character, so a pair that does not fit is left out whole instead of being split.
    if (room - *written < units) return false;
    int first = pair && rightToLeft ? i - 1 : i;
    out[(*written)++] = run[first];
    if (pair) out[(*written)++] = run[first + 1];
    k += units - 1;
  }
  return true;
}

}  // namespace

// Ambiguous characters count as wide only when the record displays double-byte text; with a null
// record they are narrow.
int Is_wide_character(const CodePageState* record, WCHAR unit) {
  if (Always_wide(unit)) return 1;
  return record && record->displayDoubleByte && Ambiguous_width(unit) ? 1 : 0;
}

int Session_is_wide_character(int session, WCHAR unit) {
  return Is_wide_character(Get_session_code_page_state(session), unit);
}

int Reorder_bidi_line(WCHAR* out, int capacity, const WCHAR* in, int count, int rightToLeft) {
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  // Null input succeeds, as an empty line, unless a positive count promised characters.
  if (!in) return count > 0 ? 0 : 1;
  if (count < 0) count = static_cast<int>(wcslen(in));
  int room = capacity - 1;
  int copied = count < room ? count : room;
  // The logical order goes out first, so a return of 0 after an ICU failure still leaves readable,
  // terminated text in the buffer.
  memcpy(out, in, static_cast<size_t>(copied) * sizeof(WCHAR));
  out[copied] = 0;
  if (count < 2) return 1;

  int error = 0;
  UBiDi* bidi = Icu_bidi_open(count, 0, &error);
  if (!bidi) return 0;
  Icu_bidi_set_para(bidi, in, count, rightToLeft ? kDefaultRightToLeft : kDefaultLeftToRight,
                    nullptr, &error);
  int runs = Icu_failed(error) ? 0 : Icu_bidi_count_runs(bidi, &error);
  if (Icu_failed(error)) {
    Icu_bidi_close(bidi);
    return 0;
  }
  int written = 0;
  bool whole = true;
  for (int run = 0; run < runs && whole; ++run) {
    int start = 0;
    int length = 0;
    bool rightToLeftRun = Icu_bidi_get_visual_run(bidi, run, &start, &length) != 0;
    // Runs arrive in visual order, left to right, while start indexes the logical input.
    whole = Write_run(out, &written, room, in + start, length, rightToLeftRun);
  }
  Icu_bidi_close(bidi);
  // Runs may leave out what the line held (no run covers it): blanks stand in.
  for (; whole && written < count && written < room; ++written) out[written] = u' ';
  // written never exceeds capacity - 1, so the terminator fits; a line cut short still returns 1.
  out[written] = 0;
  return 1;
}

namespace {
int Screen_view_reorder(WCHAR* out, int capacity, const WCHAR* in, int count) {
  return Reorder_bidi_line(out, capacity, in, count, 1);
}
// The initializer exists for its side effect: it installs the callback during static
// initialization, and the comma expression then yields true.
[[maybe_unused]] const bool g_screenViewBidiEntry = (Screen_view_host().reorderBidiLine = &Screen_view_reorder, true);
}  // namespace
