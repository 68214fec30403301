// The pure text and body helpers of the request worker: response header
// values, the P3P policy reference, and inflation of gzip and deflate
// bodies under a size limit. No handles, no state; fuzzed.
#pragma once

#include <string>

#include "platform/windows.h"

// The most a body may hold, received or inflated: an announced
// Content-Length is trusted only up to it, and a body that would grow past
// it ends the request with an error page.
constexpr DWORD kHttpBodyLimit = 32u * 1024u * 1024u;

// The value of the first line of a CR/LF header block that starts with
// `name` (without regard to case) directly followed by ":", after spaces
// and tabs, copied up to the line's end: at most size - 1 characters,
// terminated. 1 when found (with no `out` it only tests), else 0.
int GetHeaderValue(const WCHAR* headers, const WCHAR* name, WCHAR* out, DWORD size);
// The same value whole, for callers that keep it.
bool Header_value(const WCHAR* headers, const WCHAR* name, std::u16string* value);

// The value of the first comma-separated item of a P3P header that begins
// with "policyref" (without regard to case, blanks allowed before "="):
// the text in double quotes, or up to the next comma without trailing
// white space. False when there is none.
bool Find_policy_ref(const WCHAR* p3p, std::u16string* value);

// Inflates `length` bytes with zlib's inflate and the given window bits
// (15 zlib, -15 raw deflate, 47 zlib or gzip) in one streaming pass. 1 and
// `*out` (new[], `*outLength` bytes followed by a zero byte, the caller
// frees it) when the stream ended whole within `limit` bytes; else 0 with
// `*out` null, and `*tooLarge` (when given) set when the limit stopped it.
int Uncompress(const BYTE* data, DWORD length, BYTE** out, DWORD* outLength, int windowBits,
               DWORD limit = kHttpBodyLimit, bool* tooLarge = nullptr);
// Window bits 15, and -15 when that fails.
int UncompressDeflate(const BYTE* data, DWORD length, BYTE** out, DWORD* outLength, DWORD limit = kHttpBodyLimit,
                      bool* tooLarge = nullptr);
