// The mapping pairs of the four built-in EBCDIC code pages.
#pragma once

#include "client/emulation/translation_tables.h"

namespace builtin_ebcdic {
extern const EbcdicPair* const kPairs37;
extern const EbcdicPair* const kPairs500;
extern const EbcdicPair* const kPairs1140;
extern const EbcdicPair* const kPairs1148;
extern const DWORD kPairCount37;
extern const DWORD kPairCount500;
extern const DWORD kPairCount1140;
extern const DWORD kPairCount1148;
}  // namespace builtin_ebcdic
