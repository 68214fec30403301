/*
 * Reads values out of raw header text and inflates compressed bodies in memory. The two header
 * getters share one line search and differ in how they hand the value over: a bounded copy that
 * may be cut, or a whole string. The policy reference parser works on a header's value, not on the
 * header block. Inflation makes one growing buffer under a caller's limit, and the deflate entry
 * runs it a second time in another format when the first attempt fails.
 */
#include "client/web/http_body.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <cstdint>

#include "shared/log/logging.h"

namespace {

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c; }

bool Blank(WCHAR c) { return c == u' ' || c == u'\t'; }

// The start of the value of `name`'s line and its length, or null.
const WCHAR* Find_value(const WCHAR* headers, const WCHAR* name, size_t* length) {
  if (!headers || !name) return nullptr;
  const size_t nameLength = wcslen(name);
  // The first matching line wins. Runs of CR and LF count as one break, so an empty line does not
  // end the search.
  for (const WCHAR* line = headers; *line;) {
    const WCHAR* end = line;
    while (*end && *end != u'\r' && *end != u'\n') ++end;
    const size_t lineLength = size_t(end - line);
    // The colon must follow the name directly, so "Content" does not match "Content-Type: x".
    bool match = lineLength > nameLength && line[nameLength] == u':';
    for (size_t i = 0; match && i < nameLength; ++i) match = Lower(line[i]) == Lower(name[i]);
    if (match) {
      const WCHAR* value = line + nameLength + 1;
      while (value < end && Blank(*value)) ++value;
      *length = size_t(end - value);
      return value;
    }
    line = end;
    while (*line == u'\r' || *line == u'\n') ++line;
  }
  return nullptr;
}

}  // namespace

// `size` counts characters, terminator included. A longer value is cut and still returns 1: "gzip"
// with size 4 gives "gzi". A null `out` only tests for presence.
int GetHeaderValue(const WCHAR* headers, const WCHAR* name, WCHAR* out, DWORD size) {
  size_t length = 0;
  const WCHAR* value = Find_value(headers, name, &length);
  if (!value) return 0;
  if (out && size > 0) {
    const size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(out, value, copied * sizeof(WCHAR));
    out[copied] = 0;
  }
  return 1;
}

bool Header_value(const WCHAR* headers, const WCHAR* name, std::u16string* value) {
  size_t length = 0;
  const WCHAR* found = Find_value(headers, name, &length);
  if (!found) return false;
  if (value) value->assign(found, length);
  return true;
}

// Finds the item only outside quotes: CP="A, policyref=x", policyref="/p.xml" gives /p.xml. An
// unclosed quote takes the rest of the text. `value` must not be null.
bool Find_policy_ref(const WCHAR* p3p, std::u16string* value) {
  if (!p3p) return false;
  static const char16_t kName[] = u"policyref";
  for (const WCHAR* item = p3p; *item;) {
    while (*item == u' ' || *item == u'\t' || *item == u',') ++item;
    size_t i = 0;
    while (kName[i] && Lower(item[i]) == kName[i]) ++i;
    const WCHAR* p = item + i;
    if (!kName[i]) {
      while (Blank(*p)) ++p;
      if (*p == u'=') {
        ++p;
        while (Blank(*p)) ++p;
        if (*p == u'"') {
          const WCHAR* close = p + 1;
          while (*close && *close != u'"') ++close;
          value->assign(p + 1, size_t(close - p - 1));
          return true;
        }
        const WCHAR* end = p;
        while (*end && *end != u',') ++end;
        while (end > p && (Blank(end[-1]) || end[-1] == u'\r' || end[-1] == u'\n')) --end;
        value->assign(p, size_t(end - p));
        return true;
      }
    }
    // On to the next item, over a quoted text that may hold commas.
    bool quoted = false;
    while (*item && (quoted || *item != u',')) {
      if (*item == u'"') quoted = !quoted;
      ++item;
    }
  }
  return false;
}

// On success the caller owns `*out` and frees it with delete[]; on failure it stays null. Empty
// input fails, since no stream end is ever reached.
int Uncompress(const BYTE* data, DWORD length, BYTE** out, DWORD* outLength, int windowBits, DWORD limit,
               bool* tooLarge) {
  *out = nullptr;
  if (tooLarge) *tooLarge = false;
  *outLength = 0;
  if (!data && length) return 0;
  z_stream stream = {};
  int result = inflateInit2(&stream, windowBits);
  if (result != Z_OK) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "inflateInit2() returned error %d", result);
    return 0;
  }
  // At least 400 bytes, 4 times the input to begin with, grown by doubling
  // in place of starting again; one byte above the limit shows a body that
  // is too large. The last byte is kept for the terminator.
  const uint64_t ceiling = uint64_t(limit) + 2;
  // Computed in 64 bits so that the product cannot wrap. An input of 100 bytes starts at 400; with
  // a limit of 1000 the buffer then grows to 800 and 1002.
  uint64_t capacity = uint64_t(length) * 4 < 400 ? 400 : uint64_t(length) * 4;
  if (capacity > ceiling) capacity = ceiling;
  BYTE* buffer = new (std::nothrow) BYTE[capacity];
  uint64_t used = 0;
  bool ended = false;
  bool failed = buffer == nullptr;
  stream.next_in = const_cast<BYTE*>(data);
  stream.avail_in = length;
  while (!ended && !failed) {
    if (used + 1 >= capacity) {
      if (capacity >= ceiling) {
        Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Uncompress() stopped above %u bytes", unsigned(limit));
        if (tooLarge) *tooLarge = true;
        failed = true;
        break;
      }
      const uint64_t grown = capacity * 2 < ceiling ? capacity * 2 : ceiling;
      BYTE* larger = new (std::nothrow) BYTE[grown];
      if (!larger) {
        failed = true;
        break;
      }
      std::memcpy(larger, buffer, used);
      delete[] buffer;
      buffer = larger;
      capacity = grown;
    }
    // Only the output pointer is set again, as the buffer may have moved; zlib keeps its own place
    // in the input.
    stream.next_out = buffer + used;
    stream.avail_out = uInt(capacity - 1 - used);
    result = inflate(&stream, Z_NO_FLUSH);
    const uint64_t produced = (capacity - 1 - used) - stream.avail_out;
    used += produced;
    if (result == Z_STREAM_END) {
      ended = true;
    } else if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0)) {
      // Z_BUF_ERROR with room left: the input ended before the stream did.
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "inflate() returned error %d", result);
      failed = true;
    } else if (produced == 0 && stream.avail_in == 0 && stream.avail_out != 0) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "inflate() returned error %d", Z_BUF_ERROR);
      failed = true;
    }
  }
  // A stream can end exactly on the spare byte above the limit, which leaves the loop before the
  // check at its top runs.
  if (!failed && used > limit) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Uncompress() stopped above %u bytes", unsigned(limit));
    if (tooLarge) *tooLarge = true;
    failed = true;
  }
  if (!buffer) Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Out of memory!");
  // Reached on failure too, so zlib's state is freed on every path after a successful init.
  result = inflateEnd(&stream);
  if (result != Z_OK) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "inflateEnd() returned error %d", result);
    failed = true;
  }
  if (failed) {
    delete[] buffer;
    return 0;
  }
  buffer[used] = 0;
  *out = buffer;
  *outLength = DWORD(used);
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Uncompress from %d bytes to %d bytes", int(length), int(*outLength));
  return 1;
}

// Tries the zlib wrapper first (15), then raw deflate (-15) from the start of the input. A body
// reported as too large is not tried again.
int UncompressDeflate(const BYTE* data, DWORD length, BYTE** out, DWORD* outLength, DWORD limit, bool* tooLarge) {
  return Uncompress(data, length, out, outLength, 15, limit, tooLarge) ||
         (!(tooLarge && *tooLarge) && Uncompress(data, length, out, outLength, -15, limit, tooLarge));
}
