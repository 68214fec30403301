/*
 * Converts between UTF-8 and UTF-16 in bounded buffers, cuts UTF-8 at a byte limit and compares
 * names. Both converters first make the output an empty string, hold back one slot for the final
 * 0, then append whole characters until the input ends, a 0 appears or the next one does not fit.
 * Utf8_decode does the strict checking for the UTF-8 side, while the cut looks only at lead and
 * continuation bytes.
 */
#include "shared/text/text.h"

#include <cstdint>
#include <cstring>

namespace {

bool Is_high_surrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool Is_low_surrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool Is_continuation(BYTE byte) { return (byte & 0xC0) == 0x80; }

int Byte_length(const char* in, int length) {
  if (length >= 0) return length;
  return in ? static_cast<int>(strlen(in)) : 0;
}

int Unit_length(const WCHAR* in, int count) {
  if (count >= 0) return count;
  int n = 0;
  while (in && in[n]) ++n;
  return n;
}

// Trail bytes a lead byte announces; 0 for a byte that starts no sequence.
int Trail_count(BYTE lead) {
  // C0 and C1 could start only overlong forms, and F5 and above would pass U+10FFFF, so none of
  // them counts as a lead byte.
  return lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
         : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
}

template <class T>
bool Begin_output(T* out, int capacity) {
  if (!out || capacity <= 0) return false;
  out[0] = 0;
  return true;
}

template <class T>
int End_output(T* out, int written) {
  out[written] = 0;
  return written;
}

char Fold_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int Utf8_decode(const BYTE* in, int length, uint32_t* code) {
  if (!in || length <= 0) return 0;
  BYTE lead = in[0];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  int trail = Trail_count(lead);
  if (trail == 0) return -1;
  for (int k = 1; k <= trail; ++k) {
    // Tested before the byte is read: E2 82 with length 2 gives 0, while E2 41 gives -1.
    if (k >= length) return 0;  // so far a valid start
    BYTE next = in[k];
    if (!Is_continuation(next)) return -1;
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (k == 1 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) ||
                   (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next > 0x8F))) {
      return -1;
    }
  }
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three trail bytes.
  // E2 82 AC gives 2, then 0x82, then 0x20AC.
  uint32_t value = lead & (0x3F >> trail);
  for (int k = 1; k <= trail; ++k) value = value << 6 | (in[k] & 0x3F);
  *code = value;
  return trail + 1;
}

int Utf8_to_utf16(WCHAR* out, int capacity, const char* in, int length) {
  if (!Begin_output(out, capacity)) return 0;
  if (!in) return 0;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(in);
  int end = Byte_length(in, length);
  int room = capacity - 1;
  int written = 0;
  int i = 0;
  while (i < end && bytes[i] != 0 && written < room) {
    uint32_t code = 0;
    int used = Utf8_decode(bytes + i, end - i, &code);
    // A sequence cut off by the end is treated like an invalid one, and only one byte is passed so
    // that the next is judged afresh: a final E2 82 gives two '?'.
    if (used <= 0) {
      out[written++] = u'?';
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      if (room - written < 2) break;  // never half a pair
      // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose low ten bits 0x200 give
      // DE00.
      code -= 0x10000;
      out[written++] = static_cast<WCHAR>(0xD800 + (code >> 10));
      out[written++] = static_cast<WCHAR>(0xDC00 + (code & 0x3FF));
    } else {
      out[written++] = static_cast<WCHAR>(code);
    }
    i += used;
  }
  return End_output(out, written);
}

int Utf16_to_utf8(char* out, int capacity, const WCHAR* in, int length) {
  if (!Begin_output(out, capacity)) return 0;
  if (!in) return 0;
  int end = Unit_length(in, length);
  int room = capacity - 1;
  int written = 0;
  for (int i = 0; i < end && in[i] != 0; ++i) {
    uint32_t code = in[i];
    char sequence[4];
    int size;
    if (code < 0x80) {
      sequence[0] = static_cast<char>(code);
      size = 1;
    } else if (code < 0x800) {
      sequence[0] = static_cast<char>(0xC0 | code >> 6);
      sequence[1] = static_cast<char>(0x80 | (code & 0x3F));
      size = 2;
    } else if (Is_high_surrogate(in[i]) && i + 1 < end && Is_low_surrogate(in[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      sequence[0] = static_cast<char>(0xF0 | code >> 18);
      sequence[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      sequence[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      sequence[3] = static_cast<char>(0x80 | (code & 0x3F));
      size = 4;
    } else if (Is_high_surrogate(in[i]) || Is_low_surrogate(in[i])) {
      // A surrogate without its partner has no UTF-8 form; this includes a high one in the last
      // counted unit.
      sequence[0] = '?';
      size = 1;
    } else {
      sequence[0] = static_cast<char>(0xE0 | code >> 12);
      sequence[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      sequence[2] = static_cast<char>(0x80 | (code & 0x3F));
      size = 3;
    }
    if (written + size > room) break;  // never half a sequence
    memcpy(out + written, sequence, static_cast<size_t>(size));
    written += size;
    // The low surrogate was used together with the high one, and the loop itself steps over only
    // one unit.
    if (size == 4) ++i;
  }
  return End_output(out, written);
}

int Utf8_fit_length(const char* text, int length, int limit) {
  if (!text || limit <= 0) return 0;
  length = Byte_length(text, length);
  if (length <= limit) return length;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text);
  // The sequence that the cut would split starts at most three bytes back.
  int start = limit;
  while (start > 0 && start > limit - 3 && Is_continuation(bytes[start])) --start;
  int trail = Trail_count(bytes[start]);
  // The limit splits a sequence when its last byte, start + trail, lies at or past it. For 61 E2
  // 82 AC and limit 3, start goes back to 1, and 1 + 2 reaches 3, so the result is 1. If the byte
  // at the limit begins a character, start equals limit and nothing is lost.
  return trail > 0 && start + trail >= limit ? start : limit;
}

// Neither pointer may be null. Bytes compare as unsigned, so those above 0x7F sort after ASCII
// even where char is signed.
int Compare_no_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(Fold_ascii(*a));
    unsigned char y = static_cast<unsigned char>(Fold_ascii(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}
