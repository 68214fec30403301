// The kind-1 browser's form fields: each field of a page is a real child
// window, and the control does not say which window belongs to which
// field, so the fields are matched by their type, their window and their
// tag in the page source. These helpers read tags as they stand in the
// source (or as a monitor sends them) and never read past their end.
#pragma once

#include <string>

#include "platform/windows.h"

// A field's type. The gaps are deliberate: the code tests ranges
// (1 to 11 button windows, 7 to 10 check state, 13 to 16 edit windows).
enum : int {
  kPieOther = 0,
  kPieSubmit = 3,
  kPieReset = 4,
  kPieButton = 5,
  kPieCheckBox = 8,
  kPieRadio = 9,
  kPieSelect = 12,
  kPieTextInput = 14,
  kPieTextArea = 15,
  kPieHidden = 17,
};

inline bool Pie_is_button_type(int type) { return type >= 1 && type <= 11; }
inline bool Pie_is_check_type(int type) { return type >= 7 && type <= 10; }
inline bool Pie_is_edit_type(int type) { return type >= 13 && type <= 16; }

// The type of a form-field tag ("<input ...", "<button ...", "<select ...",
// "<textarea ...", "<isindex ..."); 0 for any other tag, null or empty text.
int Classify_form_tag(const char* tag);
// Whether the tag's "value" and "name" attributes agree with the given ones:
// true to start with, and each such attribute, in order, decides anew (so
// the last one counts).
bool Tag_agrees_with(const char* tag, const char* value, const char* name);
// Whether two tags name the same field: they classify alike and the first
// agrees with the last "value" and "name" of the second.
bool Form_tags_equal(const char* recordTag, const char* tag);

// The longest text a scan may leave in a field.
constexpr int kPieScanFieldMax = 4999;
// The field text after a scan: `current` (null when the scan replaces the
// text) followed by the scan's 8-bit text converted. False, with `out`
// untouched, when the result would be longer than kPieScanFieldMax: a scan
// is never cut.
bool Compose_scan_text(const char16_t* current, const BYTE* data, int length, std::u16string* out);
