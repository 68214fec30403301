#include "client/emulation/icu_adapter.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <cstring>

#include "client/emulation/codepage.h"

namespace {

LONG volatile g_dataUsers = 0;
bool g_simulateMissingData = false;

// List names under which ICU does not open the page it should: some pages
// are known to ICU under another name, and two names open a different
// encoding than the list means.
struct ConverterAlias {
  const char* listName;
  const char* icuName;  // none: ICU has no correct converter for the page
};

constexpr ConverterAlias kAliases[] = {
    {"cpibm1047", "ibm-1047"},
    {"cpibm1155", "ibm-1155"},
    {"windows-51932", "EUC-JP"},
    // Code page 1361 is Johab; ICU resolves "cp1363" to KS C 5601 and has no
    // Johab converter.
    {"cp1363", nullptr},
    // CCSID 931 pairs the single bytes of 37 with the Japanese double bytes;
    // ICU's "ibm-931" is 939, whose single bytes are Katakana.
    {"ibm-931", nullptr},
};

void Clear_lead_byte_cache(CodePageState* record) {
  record->leadByteOwner = nullptr;
  memset(record->leadBytes, 0, sizeof record->leadBytes);
  record->leadBytesValid = 0;
}

int32_t Clamp_written(int32_t produced, int capacity) {
  if (produced < 0) return 0;
  return produced > capacity ? capacity : produced;
}

}  // namespace

void Load_icu_data() {
  // The system library carries its data: nothing to read or register, the
  // count only tells the first user from the last.
  InterlockedIncrement(&g_dataUsers);
}

void Unload_icu_data() {
  if (g_dataUsers > 0) InterlockedDecrement(&g_dataUsers);
}

LONG Icu_data_user_count() { return g_dataUsers; }

void Init_icu_data(CodePageState* record) {
  Load_icu_data();
  record->converterDataPresent = g_simulateMissingData ? 0 : 1;
  Clear_lead_byte_cache(record);
}

void Icu_simulate_missing_data(bool missing) { g_simulateMissingData = missing; }

const char* Icu_converter_name(const char* listName) {
  if (!listName) return nullptr;
  for (const ConverterAlias& alias : kAliases) {
    if (strcmp(alias.listName, listName) == 0) return alias.icuName;
  }
  return listName;
}

int Icu_open_converter(UConverter** converter, const char* name) {
  *converter = nullptr;
  if (!name) return U_ILLEGAL_ARGUMENT_ERROR;
  UErrorCode error = U_ZERO_ERROR;
  UConverter* opened = ucnv_open(name, &error);
  if (U_FAILURE(error)) return error;
  *converter = opened;
  return error;
}

void Icu_close_converter(CodePageState* record, UConverter* converter) {
  if (!converter) return;
  // A converter opened later may get the same address: the cache must not
  // take it for this one.
  if (record && record->leadByteOwner == converter) Clear_lead_byte_cache(record);
  ucnv_close(converter);
  ucnv_flushCache();
}

int Icu_from_unicode(UConverter* converter, char* out, int* byteCount, const WCHAR* in,
                     int unitCount) {
  int capacity = *byteCount;
  *byteCount = 0;
  if (!converter || !out || capacity < 0) return U_ILLEGAL_ARGUMENT_ERROR;
  UErrorCode error = U_ZERO_ERROR;
  int32_t produced = ucnv_fromUChars(converter, out, capacity, in, unitCount, &error);
  *byteCount = Clamp_written(produced, capacity);
  return error;
}

int Icu_to_unicode(UConverter* converter, WCHAR* out, int* unitCount, const char* in,
                   int byteCount) {
  int capacity = *unitCount;
  *unitCount = 0;
  if (!converter || !out || capacity < 0) return U_ILLEGAL_ARGUMENT_ERROR;
  UErrorCode error = U_ZERO_ERROR;
  int32_t produced = ucnv_toUChars(converter, out, capacity, in, byteCount, &error);
  *unitCount = Clamp_written(produced, capacity);
  return error;
}

int Icu_convert(CodePageState* record, UConverter* target, UConverter* source, char* out,
                int* byteCount, const char* in, int length) {
  int capacity = *byteCount;
  *byteCount = 0;
  if (!target || !source || !out || !in || capacity < 0) return U_ILLEGAL_ARGUMENT_ERROR;
  UErrorCode error = U_ZERO_ERROR;
  char* cursor = out;
  const char* from = in;
  ucnv_convertEx(target, source, &cursor, out + capacity, &from, length < 0 ? nullptr : in + length,
                 nullptr, nullptr, nullptr, nullptr, true, true, &error);
  *byteCount = static_cast<int>(cursor - out);
  return error;
}

UBiDi* Icu_bidi_open(int maxLength, int maxRunCount, int* error) {
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(maxLength, maxRunCount, &status);
  *error = status;
  if (U_FAILURE(status)) {
    if (bidi) ubidi_close(bidi);
    return nullptr;
  }
  return bidi;
}

void Icu_bidi_set_para(UBiDi* bidi, const WCHAR* text, int length, BYTE paragraphLevel,
                       BYTE* embeddingLevels, int* error) {
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setPara(bidi, text, length, paragraphLevel, embeddingLevels, &status);
  *error = status;
}

int Icu_bidi_count_runs(UBiDi* bidi, int* error) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t runs = ubidi_countRuns(bidi, &status);
  *error = status;
  return runs;
}

int Icu_bidi_get_visual_run(UBiDi* bidi, int runIndex, int* logicalStart, int* length) {
  int32_t start = 0;
  int32_t count = 0;
  UBiDiDirection direction = ubidi_getVisualRun(bidi, runIndex, &start, &count);
  *logicalStart = start;
  *length = count;
  return direction == UBIDI_RTL ? 1 : 0;
}

void Icu_bidi_close(UBiDi* bidi) {
  if (bidi) ubidi_close(bidi);
}

int Icu_load_starters(CodePageState* record, UConverter* converter) {
  if (!converter) return 0;
  if (record->leadBytesValid && record->leadByteOwner == converter) return 1;
  UBool starters[256];
  UErrorCode error = U_ZERO_ERROR;
  ucnv_getStarters(converter, starters, &error);
  if (U_FAILURE(error)) {
    Clear_lead_byte_cache(record);
    return 0;
  }
  for (int i = 0; i < 256; ++i) record->leadBytes[i] = starters[i] ? 1 : 0;
  record->leadByteOwner = converter;
  record->leadBytesValid = 1;
  return 1;
}

int Icu_is_lead_byte(CodePageState* record, UConverter* converter, BYTE byte) {
  if (!Icu_load_starters(record, converter)) return 0;
  return record->leadBytes[byte];
}

const WCHAR* Get_icu_notice() {
  return u"International Components for Unicode (ICU)\r\n"
         u"Copyright \u00A9 1991-2022 Unicode, Inc. and others.\r\n"
         u"\r\n"
         u"Permission is hereby granted, free of charge, to any person obtaining a copy of "
         u"this software and associated documentation files (the \"Software\"), to deal in the "
         u"Software without restriction, including without limitation the rights to use, copy, "
         u"modify, merge, publish, distribute, sublicense, and/or sell copies of the Software, "
         u"and to permit persons to whom the Software is furnished to do so, subject to the "
         u"following conditions:\r\n"
         u"\r\n"
         u"The above copyright notice and this permission notice shall be included in all "
         u"copies or substantial portions of the Software.\r\n"
         u"\r\n"
         u"THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR "
         u"IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS "
         u"FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR "
         u"COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN "
         u"AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION "
         u"WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.";
}

int Icu_host_columns(uint32_t code) {
  const UChar32 c = static_cast<UChar32>(code);
  // The soft hyphen is a format character that hosts show.
  if (c == 0xAD) return 1;
  // Hangul medial vowels and final consonants join the syllable before.
  if (c >= 0x1160 && c <= 0x11FF) return 0;
  const int8_t type = u_charType(c);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) return 2;
  // A regional indicator is one column to the host's own library, so a flag
  // (a pair of them) is two, though each has emoji presentation.
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return 1;
  if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return 2;
  return 1;
}
