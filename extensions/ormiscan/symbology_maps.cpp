// The reader's symbology ids and the AIM code-identifier prefixes, as the
// client's symbology codes.
#include <cstring>

#include "extensions/ormiscan/ormiscan.h"

namespace ormiscan {

LONG Map_reader_symbology(DWORD readerId) {
  switch (readerId) {
    case 1: return 55;    // CODE_39
    case 2: return 59;    // CODE_93
    case 3: return 162;   // CODE_49
    case 4: return 57;    // CODE_I25
    case 5: return 54;    // CODABAR
    case 6: return 50;    // UPC_A
    case 7:
    case 27: return 60;   // CODE_128
    case 8: return 170;   // CODE16K
    case 9: return 166;   // PLESSEY
    case 10: return 58;   // CODE_11
    case 11: return 51;   // MSI
    case 12: return 64;   // PDF417
    case 13: return 56;   // CODE_D25
    case 14: return 169;  // TELEPEN
    case 15: return 122;  // MATRIX25
    case 16: return 164;  // CODABLOCK
    case 18: return 72;   // MAXICODE
    case 19: return 49;   // UPC_E1
    case 23: return 73;   // DATAMATRIX
    case 24: return 74;   // QRCODE
    case 25: return 76;   // GS1
    case 26: return 116;  // AZTEC
    default: return kUnknownSymbology;
  }
}

namespace {

struct AimPrefix {
  const char* prefix;
  LONG code;
};

// In the order they are tried: the longer prefixes of "]E" and "]L" come
// before the shorter ones they would otherwise lose to.
constexpr AimPrefix kAimPrefixes[] = {
    {"]A", 55},   {"]B", 169}, {"]C", 60},   {"]d", 73},  {"]E0", 241}, {"]E3", 241}, {"]E4", 52},
    {"]e", 76},   {"]F", 54},  {"]G", 59},   {"]H", 58},  {"]I", 57},   {"]K", 170},  {"]L3", 69},
    {"]L4", 69},  {"]L5", 69}, {"]L", 64},   {"]M", 51},  {"]O", 164},  {"]o", 163},  {"]P", 166},
    {"]p", 171},  {"]Q", 74},  {"]S", 56},   {"]T", 162}, {"]U", 72},   {"]z", 116},
};

}  // namespace

LONG Map_aim_identifier(const BYTE* data, DWORD length) {
  if (!data) return kUnknownSymbology;
  for (const AimPrefix& aim : kAimPrefixes) {
    const size_t size = std::strlen(aim.prefix);
    if (length >= size && std::memcmp(data, aim.prefix, size) == 0) return aim.code;
  }
  return kUnknownSymbology;
}

}  // namespace ormiscan
