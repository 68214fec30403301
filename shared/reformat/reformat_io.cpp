/*
 * Moves the reformatter's binary fields between streams or sinks and memory. The integer and
 * string functions rest on the virtual Read and Write, so the same record code serves memory and
 * files. Integers are assembled byte by byte, which keeps the format independent of the machine's
 * byte order. Failures come back as false, -1 or null and leave earlier output in place, so a
 * caller has to stop at the first one. The message box hook is the one state shared across calls.
 */
#include "shared/reformat/reformat_io.h"

#include <cstring>
#include <new>

#include "shared/text/text.h"

namespace {

// Null means the platform's message box is used.
ReformatMessageBoxHook g_messageBoxHook = nullptr;

// The largest limit of any counted string with a limit of its own.
constexpr int kLargestLimit = 5999;

}  // namespace

bool ReformatMemoryStream::Read(void* to, size_t size) {
  // at_ never exceeds size_, so the subtraction cannot wrap, whereas at_ + size could. A failed
  // read moves to the end, so later non-empty reads fail too.
  if (size > size_ - at_) {
    at_ = size_;
    return false;
  }
  if (size) memcpy(to, data_ + at_, size);
  at_ += size;
  return true;
}

bool ReformatFileStream::Read(void* to, size_t size) {
  BYTE* out = static_cast<BYTE*>(to);
  while (size) {
    // The buffer is used up, or nothing has been read yet. Refilling only now lets a request
    // larger than the buffer be served in several pieces.
    if (at_ == filled_) {
      DWORD got = 0;
      if (!ReadFile(file_, buffer_, sizeof buffer_, &got, nullptr)) {
        readError_ = true;
        return false;
      }
      // End of file is a failure too, but readError_ stays clear so the caller can tell the two
      // apart.
      if (got == 0) return false;
      filled_ = got;
      at_ = 0;
    }
    const size_t take = size < filled_ - at_ ? size : filled_ - at_;
    memcpy(out, buffer_ + at_, take);
    at_ += take;
    out += take;
    size -= take;
  }
  return true;
}

bool ReformatStringSink::Write(const void* from, size_t size) {
  bytes.append(static_cast<const char*>(from), size);
  return true;
}

bool ReformatFileSink::Write(const void* from, size_t size) {
  DWORD written = 0;
  // A short write counts as failure even when the call itself succeeds.
  return WriteFile(file_, from, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

bool Read_u8(ReformatStream& in, BYTE* value) { return in.Read(value, 1); }

bool Read_u16(ReformatStream& in, WORD* value) {
  BYTE b[2];
  if (!in.Read(b, 2)) return false;
  *value = static_cast<WORD>(b[0] | (b[1] << 8));
  return true;
}

bool Read_u32(ReformatStream& in, DWORD* value) {
  BYTE b[4];
  if (!in.Read(b, 4)) return false;
  *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
  return true;
}

// The raw value 0xFFFF becomes -1.
bool Read_position(ReformatStream& in, int32_t* value) {
  WORD raw = 0;
  if (!Read_u16(in, &raw)) return false;
  *value = static_cast<int16_t>(raw);
  return true;
}

bool Write_u8(ReformatSink& out, BYTE value) { return out.Write(&value, 1); }

bool Write_u16(ReformatSink& out, WORD value) {
  const BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
  return out.Write(b, 2);
}

bool Write_u32(ReformatSink& out, DWORD value) {
  const BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                     static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  return out.Write(b, 4);
}

// Keeps the low 16 bits: -3 is stored as 0xFFFD and read back as -3. Only -32768 to 32767 survive
// the round trip.
bool Write_position(ReformatSink& out, int32_t value) {
  return Write_u16(out, static_cast<WORD>(value));
}

int Read_counted(ReformatStream& in, int limit, char* out) {
  WORD count = 0;
  if (!Read_u16(in, &count)) return -1;
  // limit + 1 only as the writer's padding zero after a text of odd length.
  if (count > limit + 1) return -1;
  if (!in.Read(out, count)) return -1;
  // For a limit of 255, a count of 256 passes only if the last byte is zero, and the length
  // returned is 255.
  if (count == limit + 1) {
    if (out[limit] != 0) return -1;
    count = static_cast<WORD>(limit);
  }
  out[count] = 0;
  return count;
}

int Read_counted_kept(ReformatStream& in, int limit, int keep, char* out) {
  if (keep >= limit) return Read_counted(in, limit, out);
  // The whole string is read even though only part is kept, so the stream stands at the next field
  // afterwards.
  char* all = new (std::nothrow) char[static_cast<size_t>(limit) + 1];
  if (!all) return -1;
  int length = Read_counted(in, limit, all);
  if (length >= 0) {
    // The text also ends at an embedded zero, so the length returned may be smaller than both the
    // stored count and `keep`.
    length = Utf8_fit_length(all, static_cast<int>(strnlen(all, static_cast<size_t>(length))), keep);
    memcpy(out, all, static_cast<size_t>(length));
    out[length] = 0;
  }
  delete[] all;
  return length;
}

bool Read_counted_utf8(ReformatStream& in, int limit, WCHAR* out, int capacity) {
  char bytes[kLargestLimit + 1];
  // Checked before anything is read, because the stack buffer holds kLargestLimit bytes and a
  // terminator.
  if (limit > kLargestLimit) return false;
  const int length = Read_counted(in, limit, bytes);
  if (length < 0) return false;
  Utf8_to_utf16(out, capacity, bytes, length);
  return true;
}

char* Read_counted_any(ReformatStream& in, int* length) {
  WORD count = 0;
  if (!Read_u16(in, &count)) return nullptr;
  char* text = new (std::nothrow) char[count + 1u];
  if (!text) return nullptr;
  if (!in.Read(text, count)) {
    delete[] text;
    return nullptr;
  }
  text[count] = 0;
  // The stored count, including a padding zero if the writer added one.
  if (length) *length = count;
  return text;
}

bool Write_counted(ReformatSink& out, const char* text, int length) {
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  // A length of 65535 is odd and would be padded to 65536, which the u16 count cannot hold.
  if (length > 0xFFFE) return false;
  const bool pad = length & 1;
  // The count includes the padding: a text of 5 bytes is written as count 6, the 5 bytes and a
  // zero.
  if (!Write_u16(out, static_cast<WORD>(length + (pad ? 1 : 0)))) return false;
  if (length && !out.Write(text, static_cast<size_t>(length))) return false;
  return !pad || Write_u8(out, 0);
}

bool Write_counted_utf16(ReformatSink& out, const WCHAR* text) {
  // Every UTF-16 field of the file holds at most 2000 units, three bytes each.
  char bytes[6001];
  const int length = Utf16_to_utf8(bytes, sizeof bytes, text, -1);
  return Write_counted(out, bytes, length);
}

bool Read_version(ReformatStream& in, HWND owner, WORD low, WORD high, const char* words,
                  WORD* version) {
  if (!Read_u16(in, version)) return false;
  // A version below `low` is refused with the same message as one above `high`; a short read fails
  // without one.
  if (*version >= low && *version <= high) return true;
  WCHAR text[256];
  StringCchPrintfW(text, 256,
                   u"The %hs created with a newer version of Gridmorph.\nYou need an updated "
                   u"version of this application.",
                   words);
  Reformat_message_box(owner, text, u"File Error", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void Set_reformat_message_box_hook(ReformatMessageBoxHook hook) { g_messageBoxHook = hook; }

int Reformat_message_box(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style) {
  if (g_messageBoxHook) return g_messageBoxHook(owner, text, caption, style);
  return MessageBoxW(owner, text, caption, style);
}
