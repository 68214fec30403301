// Unicode conversions and character width: the bounded UTF-8/UTF-16
// converters the whole client uses, the conversions between a session's
// server or display code page and UTF-16, lead-byte tests, the East Asian
// width test, the Thai cell rules, bidirectional line reordering and the
// UTF-8 host mode of VT/HP sessions.
//
// Lengths count units or bytes; a negative input length means up to the
// terminating 0. Every bounded conversion writes a 0 into the last slot of
// a non-empty output and returns what it wrote before that 0.
#pragma once

#include "client/emulation/icu_adapter.h"
#include "platform/windows.h"
#include "shared/text/text.h"  // Utf8_to_utf16, Utf16_to_utf8

struct CodePageState;

int Server_to_unicode(CodePageState* record, WCHAR* out, int capacity, const BYTE* in, int length);
int Session_server_to_unicode(int session, WCHAR* out, int capacity, const BYTE* in, int length);
// useBaseTables selects, for pages without any converter, the base-table
// path (nonzero) or the display conversion (0).
int Unicode_to_server(CodePageState* record, BYTE* out, int capacity, const WCHAR* in, int count,
                      int useBaseTables);
int Session_unicode_to_server(int session, BYTE* out, int capacity, const WCHAR* in, int count,
                              int useBaseTables);
// A typed character (one unit, or a surrogate pair) as the bytes the host
// reads it by: UTF-8 in UTF-8 host mode, else the server page's bytes.
// 0 when the page cannot hold it, so that it is refused rather than sent
// as the page's substitute ("?").
int Typed_character_to_server(CodePageState* record, BYTE* out, int capacity, const WCHAR* in, int count,
                              int useBaseTables);
int Display_to_unicode(CodePageState* record, WCHAR* out, int capacity, const BYTE* in, int length);
int Unicode_to_display(CodePageState* record, BYTE* out, int capacity, const WCHAR* in, int count);
int Session_display_to_unicode(int session, WCHAR* out, int capacity, const BYTE* in, int length);
int Session_unicode_to_display(int session, BYTE* out, int capacity, const WCHAR* in, int count);
int Session_display_to_server(int session, BYTE* out, int capacity, const BYTE* in, int length,
                              int useBaseTables);
int Display_to_utf8(int session, char* out, int capacity, const BYTE* in, int length);
int Utf8_to_display(int session, BYTE* out, int capacity, const char* in, int length);

WCHAR Display_pair_to_unicode(CodePageState* record, BYTE first, BYTE second);
WCHAR Session_display_pair_to_unicode(int session, BYTE first, BYTE second);
WCHAR Server_pair_to_unicode(CodePageState* record, BYTE first, BYTE second);

int Is_display_lead_byte(CodePageState* record, BYTE byte);
int Session_is_display_lead_byte(int session, BYTE byte);
int Server_lead_bytes_known(CodePageState* record);
int Is_server_lead_byte(CodePageState* record, BYTE byte);

// 1 when the character takes two screen cells.
int Is_wide_character(const CodePageState* record, WCHAR unit);
int Session_is_wide_character(int session, WCHAR unit);

// Thai classes of a TIS-620 byte.
enum ThaiCharClass : int {
  THAI_OTHER = 0,
  THAI_CONSONANT = 1,
  THAI_BELOW_VOWEL = 2,
  THAI_TONE_MARK = 4,
  THAI_ABOVE_VOWEL = 8,
  THAI_SPECIAL = 24,
};
int Get_thai_char_class(BYTE byte);
int Is_thai_consonant(WCHAR unit);
// 2 or 3 characters that form one screen cell.
int Is_thai_cell_sequence(const WCHAR* units, int count);
// Byte forms: true only when the session's display or server page is 874.
int Session_is_thai_consonant(int session, BYTE byte);
int Session_is_thai_cell_sequence(int session, const BYTE* bytes, int count);

// Visual order of one line; 1 done, 0 failed. Runs that do not fit the
// output are cut.
int Reorder_bidi_line(WCHAR* out, int capacity, const WCHAR* in, int count, int rightToLeft);

// Icu_host_columns kept for every character of the block of 256 it lies
// in, the block asked of the character data the first time one of its
// characters comes: a character never met costs a look-up too.
int Kept_host_columns(uint32_t code);

// The columns a host counts for a character: 0 for combining marks and
// format characters, 2 for wide characters and emoji, else 1. The
// commonest characters are answered without a look-up.
inline int Host_character_columns(uint32_t code) {
  if (code < 0x300) return 1;
  if ((code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xAC00 && code <= 0xD7A3)) return 2;
  return Kept_host_columns(code);
}

// Put before the "??" of a character the host counts two columns for and
// the display page lacks (UTF-8 host mode with `wideMarks`): the VT parser
// then wraps the two as one character when one column is left. The host's
// own byte of this value, a control that does nothing, is dropped. (A
// double-byte page's own pair has no mark: the parser writes its two
// cells as they come.)
constexpr BYTE kVtWideMark = 0x1F;

// UTF-8 host data of a VT/HP session turned into display-page bytes: the
// caller's buffer when they fit in it, else the record's work area (valid
// until the next call); their count in *outLength. A character the block
// cut off is held for the next block. With `c1Controls` the controls
// U+0080-U+009F become their ESC pairs, so that no display byte 0x80-0x9F
// that comes out was meant as a control. Every character takes the
// columns the host counts for it, whatever the blocks: a combining mark
// none (Thai pages keep their marks, which their cells combine), a wide
// character the page lacks "??". Without UTF-8 host mode the data is
// returned as it is.
BYTE* Utf8_host_data_to_local(CodePageState* record, BYTE* data, int length, int* outLength,
                              int c1Controls, int wideMarks = 0);
BYTE* Session_utf8_host_data_to_local(int session, BYTE* data, int length, int* outLength,
                                      int c1Controls, int wideMarks = 0);
// The same for bytes typed in UTF-8 host mode and shown on the screen as
// the host's echo would show them; a character cut between two keys is
// kept apart from the host's.
BYTE* Session_utf8_typed_to_local(int session, BYTE* data, int length, int* outLength, int c1Controls,
                                   int wideMarks);
