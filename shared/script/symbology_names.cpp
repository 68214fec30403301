/*
 * Translates scanner symbology identifiers to names and back through one constant table that every
 * lookup scans from the top. The order of rows is part of the behaviour: the first row of an
 * identifier gives the name shown, its last row the other name, so an alias added at the end of a
 * group changes the latter. Identifiers are not sorted (122 follows 164), so a scan cannot stop
 * early at a larger one. The names are string literals and stay valid for the whole run.
 */
#include "shared/script/symbology_names.h"

#include <iterator>

namespace {

// In table order: aliases follow the name shown for their identifier.
constexpr SymbologyName kNames[] = {
    {48, "UPCE0"},
    {49, "UPCE1"},
    {50, "UPCA"},
    {51, "MSI"},
    {52, "EAN8"},
    {53, "EAN13"},
    {54, "CODABAR"},
    {55, "CODE 39"}, {55, "CODE39"},
    {56, "D 2 OF 5"}, {56, "STANDARD2OF5"}, {56, "D2OF5"},
    {57, "I 2 OF 5"}, {57, "I2OF5"},
    {58, "CODE 11"}, {58, "CODE11"},
    {59, "CODE 93"}, {59, "CODE93"},
    {60, "CODE 128"}, {60, "CODE128"},
    {62, "D 2 OF 5 IATA"}, {62, "D2OF5IATA"},
    {63, "GS1-128"}, {63, "EAN/UCC 128"}, {63, "UCC/EAN 128"}, {63, "EAN128"}, {63, "UCC128"},
    {63, "GS1_128"}, {63, "GS1128"},
    {64, "PDF417"},
    {66, "TRIOPTIC 39"}, {66, "TRIOPTIC39"},
    {67, "COUPON CODE"}, {67, "COUPONCODE"}, {67, "COUPON"},
    {68, "BOOKLAND"},
    {69, "MICROPDF"},
    {70, "CODE 32"}, {70, "CODE32"},
    {71, "MACRO PDF"}, {71, "MACROPDF"},
    {72, "MAXICODE"},
    {73, "DATAMATRIX"},
    {74, "QR CODE"}, {74, "QRCODE"},
    {75, "MACRO MICROPDF"}, {75, "MACROMICROPDF"},
    {76, "GS1 DATABAR"}, {76, "RSS 14"}, {76, "RSS14"}, {76, "GS1"}, {76, "GS1DATABAR"},
    {77, "GS1 LIMITED"}, {77, "RSS LIMITED"}, {77, "RSSLIMITED"}, {77, "GS1LIMITED"},
    {78, "GS1 EXPANDED"}, {78, "RSS EXPANDED"}, {78, "RSSEXPANDED"}, {78, "GS1EXPANDED"},
    {82, "SIGNATURE"},
    {84, "WEBCODE"},
    {85, "CUECODE"},
    {86, "COMPOSITE"},
    {88, "TLC 39"}, {88, "TLC39"},
    {97, "POSTNET"},
    {98, "PLANET"},
    {99, "BRITISH POSTAL"}, {99, "BRITISH_POSTAL"},
    {100, "JAPAN POSTAL"}, {100, "JAPAN_POSTAL"},
    {101, "AUSTRALIA POSTAL"}, {101, "AUSTRALIA_POSTAL"},
    {102, "DUTCH POSTAL"}, {102, "DUTCH_POSTAL"},
    {103, "CANADA POSTAL"}, {103, "CANADA_POSTAL"},
    {116, "AZTEC"},
    {161, "AZTEC MESA"}, {161, "AZTECMESA"},
    {162, "CODE 49"}, {162, "CODE49"},
    {163, "OCR"},
    {164, "CODABLOCK"},
    {122, "MATRIX 2 OF 5"}, {122, "MATRIX2OF5"},
    {166, "PLESSEY"},
    {112, "CHINA POSTAL"}, {112, "CHINA_POSTAL"},
    {118, "KOREA POSTAL"}, {118, "KOREA_POSTAL"},
    {169, "TELEPEN"},
    {170, "CODE 16K"}, {170, "CODE16K"},
    {171, "POSICODE"},
    {119, "USPS4CB"},
    {173, "IDTAG"},
    {174, "CHINESE SENSIBLE"}, {174, "CHINESE_SENSIBLE"},
    {241, "UPC"},
    {244, "SUPP"},
    {245, "MSR"},
    {246, "RFID"},
    {247, "COM PORT"}, {247, "COMPORT"},
};

// Changes ASCII letters alone, independent of the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The loop stops at the shorter text's end, and the final comparison then holds only if both
// ended: "CODE 3" does not match "CODE 39".
bool Same_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  return *a == *b;
}

}  // namespace

const char* Symbology_name_from_value(int value) {
  for (const SymbologyName& entry : kNames)
    if (entry.value == value) return entry.name;
  return nullptr;
}

// Runs through the whole table, so a later row replaces an earlier one: 63 gives "GS1128" here and
// "GS1-128" from Symbology_name_from_value.
const char* Symbology_last_name_from_value(int value) {
  const char* last = nullptr;
  for (const SymbologyName& entry : kNames)
    if (entry.value == value) last = entry.name;
  return last;
}

// 0 can stand for "not found" because no row uses it. Spaces count, which is why "code39" finds 55
// through its own row.
int Symbology_value_from_name(const char* name) {
  if (!name) return 0;
  for (const SymbologyName& entry : kNames)
    if (Same_ignoring_case(entry.name, name)) return entry.value;
  return 0;
}

const SymbologyName* Symbology_name_table(int* count) {
  if (count) *count = static_cast<int>(std::size(kNames));
  return kNames;
}
