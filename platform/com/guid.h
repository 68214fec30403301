// GUIDs: the 16-byte identifiers of classes and interfaces, their text
// form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and comparisons.
#pragma once

#include "platform/core/wintypes.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPOLESTR = WCHAR*;
using LPCOLESTR = const WCHAR*;
using OLECHAR = WCHAR;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline BOOL IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// Writes the braced text (38 characters and a terminator) into `text`;
// answers the characters written with the terminator, 0 when `size` is short.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
// The braced text in memory of CoTaskMemAlloc, which the caller frees.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Braced text only (E_INVALIDARG otherwise).
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// Braced text, else a ProgID of the class registry (CO_E_CLASSSTRING when
// neither).
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

namespace qx::com {
// Parses exactly the braced form, hex digits in either case; nothing
// after the closing brace. Reads at most `length` characters.
bool ParseGuid(const WCHAR* text, size_t length, GUID* guid);
}  // namespace qx::com
