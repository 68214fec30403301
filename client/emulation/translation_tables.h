// Translation tables of the IBM sessions. A 5250 or 3270 session keeps its
// screen as single display bytes and talks EBCDIC with its host, through
// four 256-byte tables rebuilt whenever its server code page changes:
// E2A (EBCDIC byte -> display byte), A2E (display byte -> EBCDIC byte) and
// a flag table for each (1 = a borrowed display byte that stands for an
// EBCDIC character the display page lacks).
//
// The base tables (EBCDIC.BIN) serve when the server page cannot be
// converted. The four built-in EBCDIC pages (37, 500, 1140, 1148) convert
// without converter data.
//
// The 5250 attribute-byte range follows E2A[0x20] of each session's own
// table, so sessions with different server pages keep their own range.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/windows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct CodePageState;

constexpr int kTranslationTableSize = 256;

// Eight host bytes as one word, for the text runs that go eight at a time.
inline uint64_t Eight_bytes(const BYTE* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  return word;
}

// Eight bytes through a table into `to`. Each byte is loaded on its own:
// a load, a table load and a store a byte, where taking them out of a
// word costs a shift and a widening more for most of them.
// Written out, as the build's optimisation does not unroll loops.
inline void Translate_eight(const BYTE* table, const BYTE* from, BYTE* to) {
  to[0] = table[from[0]];
  to[1] = table[from[1]];
  to[2] = table[from[2]];
  to[3] = table[from[3]];
  to[4] = table[from[4]];
  to[5] = table[from[5]];
  to[6] = table[from[6]];
  to[7] = table[from[7]];
}

// Host text two bytes a lookup: every pair of host bytes, as it lies in
// memory, with the pair of display bytes a session's table gives them
// (65,536 pairs, 128 KB). A load, a lookup and a store take two bytes
// where the table takes one; the host streams' text runs go this way.
constexpr size_t kTextPairsSize = 2 * 65536;

// A session's pairs, made from its table when first asked for and again
// whenever the table has changed since (whoever changed it).
class TextPairs {
 public:
  // The pairs of `table`; null when there is no memory for them, and the
  // bytes then go through the table one at a time.
  const BYTE* For(const BYTE* table);
  void Release();

 private:
  BYTE* pairs_ = nullptr;
  BYTE madeFrom_[256] = {};
};

// Two bytes through the pairs.
inline void Translate_two(const BYTE* pairs, const BYTE* from, BYTE* to) {
  uint16_t pair;
  memcpy(&pair, from, sizeof pair);
  memcpy(to, pairs + 2 * size_t{pair}, 2);
}

// Eight bytes through the pairs, or through the table when there are none.
inline void Translate_eight(const BYTE* table, const BYTE* pairs, const BYTE* from, BYTE* to) {
  if (!pairs) return Translate_eight(table, from, to);
  Translate_two(pairs, from, to);
  Translate_two(pairs, from + 2, to + 2);
  Translate_two(pairs, from + 4, to + 4);
  Translate_two(pairs, from + 6, to + 6);
}

// Fewer than sixteen bytes, in steps of eight, four, two and one: the end
// of a run before its order costs no loop.
inline void Translate_few(const BYTE* table, const BYTE* pairs, const BYTE* from, BYTE* to, unsigned count) {
  if (count & 8) {
    Translate_eight(table, pairs, from, to);
    from += 8;
    to += 8;
  }
  if (pairs) {
    if (count & 4) {
      Translate_two(pairs, from, to);
      Translate_two(pairs, from + 2, to + 2);
      from += 4;
      to += 4;
    }
    if (count & 2) {
      Translate_two(pairs, from, to);
      from += 2;
      to += 2;
    }
  } else {
    if (count & 4) {
      to[0] = table[from[0]];
      to[1] = table[from[1]];
      to[2] = table[from[2]];
      to[3] = table[from[3]];
      from += 4;
      to += 4;
    }
    if (count & 2) {
      to[0] = table[from[0]];
      to[1] = table[from[1]];
      from += 2;
      to += 2;
    }
  }
  if (count & 1) to[0] = table[from[0]];
}

// The steps of Translate_text_run, with pairs or without: the choice is
// made once a run, not once a step.
template <bool kPairs>
inline int Translate_text_steps(const BYTE* table, const BYTE* pairs, const BYTE* from, BYTE* to, int count,
                                BYTE limit) {
  const BYTE* const stepPairs = kPairs ? pairs : nullptr;
  int n = 0;
#if defined(__SSE2__)
  // Sixteen bytes a test: a byte is below `limit` where the smaller of it
  // and limit - 1 is the byte itself.
  const __m128i top = _mm_set1_epi8(static_cast<char>(limit - 1));
  for (; n + 16 <= count; n += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n));
    const unsigned below =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, top), bytes)));
    if (below) {
      const unsigned before = static_cast<unsigned>(__builtin_ctz(below));
      Translate_few(table, stepPairs, from + n, to + n, before);
      return n + static_cast<int>(before);
    }
    Translate_eight(table, stepPairs, from + n, to + n);
    Translate_eight(table, stepPairs, from + n + 8, to + n + 8);
  }
#endif
  for (; n + 8 <= count; n += 8) {
    const uint64_t word = Eight_bytes(from + n);
    // The lowest byte the test marks is below the limit: a wrong mark
    // comes only from the borrow of a marked byte below it.
    const uint64_t below = (word - 0x0101010101010101ull * limit) & ~word & 0x8080808080808080ull;
    if (below) {
      const unsigned before = static_cast<unsigned>(__builtin_ctzll(below)) / 8;
      Translate_few(table, stepPairs, from + n, to + n, before);
      return n + static_cast<int>(before);
    }
    Translate_eight(table, stepPairs, from + n, to + n);
  }
  for (; n < count && from[n] >= limit; ++n) to[n] = table[from[n]];
  return n;
}

// Translates the bytes of `from` into `to` up to the first byte below
// `limit` (at most 0x80), at most `count` bytes; returns how many it took,
// so a return short of `count` points at that byte. The text runs of the
// host streams go this way: a step finds where the run ends and the bytes
// before it go through the pairs (`pairs`, may be null) or the table
// without a test a byte.
inline int Translate_text_run(const BYTE* table, const BYTE* pairs, const BYTE* from, BYTE* to, int count,
                              BYTE limit) {
  return pairs ? Translate_text_steps<true>(table, pairs, from, to, count, limit)
               : Translate_text_steps<false>(table, pairs, from, to, count, limit);
}

// A mapping pair of a built-in EBCDIC page.
struct EbcdicPair {
  WORD unicode;
  BYTE ebcdic;
  BYTE precision;  // 0 round trip, 1 one-way from Unicode
};

struct BuiltinEbcdicTable {
  DWORD codePage;
  const EbcdicPair* pairs;  // sorted by Unicode value
  DWORD pairCount;
  DWORD filled;
  WORD toUnicode[256];      // filled on first use
};

// The display table of the IBM sessions (display byte -> Unicode) and its
// VT/HP twin. Both start as the identity; the key-map files override them.
extern WORD g_awIbmDisplayTable[256];
extern WORD g_awVthpDisplayTable[256];
// Back to the identity (tests; a reload of the key-map files).
void Reset_display_tables();

// The character a session's display byte shows: the record's own entry from
// its last build, else the shared IBM display table's.
WORD Ibm_display_char(const CodePageState* record, BYTE displayByte);
WORD Session_ibm_display_char(int session, BYTE displayByte);

// The record or none; fills its byte-to-Unicode table on first use.
BuiltinEbcdicTable* Find_builtin_ebcdic_table(DWORD codePage);
// Unicode to EBCDIC through a built-in table's pairs; '?' (0x6F) when the
// character has none. *found tells whether it had one (may be null).
BYTE Builtin_unicode_to_ebcdic(const BuiltinEbcdicTable* table, WCHAR unit, bool* found);

// Builds the four tables for a record.
void Build_translation_tables(CodePageState* record, BYTE* e2a, const BYTE* baseE2a, BYTE* a2e,
                              const BYTE* baseA2e, BYTE* e2aFlags, BYTE* a2eFlags);
// The same for a session's record; returns the session's server code page,
// which the caller keeps to see a later change (0 for a bad session).
DWORD Build_session_translation_tables(int session, BYTE* e2a, const BYTE* baseE2a, BYTE* a2e,
                                       const BYTE* baseA2e, BYTE* e2aFlags, BYTE* a2eFlags);
