// The ICU converter adapter: the one place that calls ICU's conversion and
// bidirectional-text functions. The rest of the client sees converters as
// opaque handles and ICU error codes only as done (0 or below) or failed
// (above 0).
//
// The converter data is the ICU data linked into the system library, so it
// is present whenever ICU is; the user count still tells the first and the
// last user apart, so that the records can register and release it in the
// order their lifetimes ask for.
#pragma once

#include <cstdint>

#include "platform/windows.h"

struct UConverter;
struct UBiDi;
struct CodePageState;

// Done or failed, as ICU's error codes say.
inline bool Icu_failed(int error) { return error > 0; }

void Load_icu_data();
void Unload_icu_data();
// Load_icu_data, then the record's data-present flag and an empty,
// ownerless lead-byte cache.
void Init_icu_data(CodePageState* record);
// Number of records that hold the data now.
LONG Icu_data_user_count();

// The ICU name under which a converter name of the code-page list opens:
// the name itself, or its replacement where ICU knows the page under
// another name; none for a page that ICU cannot convert correctly.
const char* Icu_converter_name(const char* listName);

int Icu_open_converter(UConverter** converter, const char* name);
void Icu_close_converter(CodePageState* record, UConverter* converter);
// byteCount/unitCount: capacity in, count written out.
int Icu_from_unicode(UConverter* converter, char* out, int* byteCount, const WCHAR* in,
                     int unitCount);
int Icu_to_unicode(UConverter* converter, WCHAR* out, int* unitCount, const char* in,
                   int byteCount);
// From the source to the target converter through ICU's pivot; a negative
// length means a zero-terminated input.
int Icu_convert(CodePageState* record, UConverter* target, UConverter* source, char* out,
                int* byteCount, const char* in, int length);

UBiDi* Icu_bidi_open(int maxLength, int maxRunCount, int* error);
void Icu_bidi_set_para(UBiDi* bidi, const WCHAR* text, int length, BYTE paragraphLevel,
                       BYTE* embeddingLevels, int* error);
int Icu_bidi_count_runs(UBiDi* bidi, int* error);
// Returns the run's direction: 0 left-to-right, 1 right-to-left.
int Icu_bidi_get_visual_run(UBiDi* bidi, int runIndex, int* logicalStart, int* length);
void Icu_bidi_close(UBiDi* bidi);

// The columns a host counts for a character (what wcwidth gives in a
// UTF-8 locale): 0 for combining marks and format characters, 2 for East
// Asian wide and full-width characters and emoji, 1 for the rest.
int Icu_host_columns(uint32_t code);

// Lead bytes of a double-byte converter, cached in the record for the last
// converter asked. 1 when the cache holds the converter's lead bytes.
int Icu_load_starters(CodePageState* record, UConverter* converter);
int Icu_is_lead_byte(CodePageState* record, UConverter* converter, BYTE byte);

// The ICU licence notice shown among the component information.
const WCHAR* Get_icu_notice();

// Test control: act as if the converter data were missing (no converter
// opens) for records initialised from now on.
void Icu_simulate_missing_data(bool missing);
