/*
 * Turns GUIDs into their braced text and back. The parser checks a fixed layout and fills the
 * result only when the whole text fits, and the exported functions wrap it with their own error
 * codes; class lookup also falls back to ProgIDs.
 */
#include "platform/com/guid.h"

#include "platform/com/com.h"
#include <cstdio>

#include "platform/core/strings.h"

namespace qx::com {
namespace {

// 32 digits, 4 hyphens and 2 braces.
constexpr size_t kGuidTextLength = 38;

int HexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `at`; false on anything else.
bool ReadHex(const WCHAR* text, size_t at, int digits, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int h = HexValue(text[at + i]);
    if (h < 0) return false;
    // Each digit moves the earlier ones up four bits: "1A2" gives 1, 0x1A, 0x1A2. Eight digits
    // just fill the 32 bits.
    v = (v << 4) | static_cast<uint32_t>(h);
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseGuid(const WCHAR* text, size_t length, GUID* guid) {
  if (!text || !guid || length < kGuidTextLength) return false;
  // A longer length is accepted only if the text ends right after the brace.
  if (length > kGuidTextLength && text[kGuidTextLength] != 0) return false;
  if (text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' ||
      text[24] != u'-')
    return false;
  uint32_t d1, d2, d3, b;
  if (!ReadHex(text, 1, 8, &d1) || !ReadHex(text, 10, 4, &d2) || !ReadHex(text, 15, 4, &d3)) return false;
  GUID g{d1, static_cast<WORD>(d2), static_cast<WORD>(d3), {}};
  // Where each byte's two digits start; the step from 22 to 25 passes the hyphen at 24.
  static constexpr size_t kBytesAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytesAt[i], 2, &b)) return false;
    g.Data4[i] = static_cast<BYTE>(b);
  }
  *guid = g;
  return true;
}

}  // namespace qx::com

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) {
  if (!text || size < 39) return 0;
  char narrow[40];
  snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
           guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
           guid.Data4[6], guid.Data4[7]);
  // The text is plain ASCII, so each character widens by a cast; the 39th is the terminator.
  for (int i = 0; i < 39; ++i) text[i] = static_cast<WCHAR>(narrow[i]);
  return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(WCHAR)));
  if (!*text) return E_OUTOFMEMORY;
  StringFromGUID2(clsid, *text, 39);
  return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromCLSID(iid, text); }

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (!text || !iid) return E_INVALIDARG;
  // Looking at 39 characters is enough: a 40-character text counts as 39, and its character after
  // the brace position makes ParseGuid refuse it.
  return qx::com::ParseGuid(text, wcsnlen(text, 39), iid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  if (qx::com::ParseGuid(text, wcsnlen(text, 39), clsid)) return S_OK;
  // Text that opens with a brace is a malformed GUID and is not tried as a ProgID.
  if (text[0] != u'{' && SUCCEEDED(CLSIDFromProgID(text, clsid))) return S_OK;
  *clsid = GUID_NULL;
  return CO_E_CLASSSTRING;
}
