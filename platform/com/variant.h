// BSTR, VARIANT, SAFEARRAY vectors and DISPPARAMS: the values that travel
// through IDispatch::Invoke.
//
// A BSTR points at UTF-16 text that a 32-bit byte length precedes and a
// zero unit follows; it may hold zeros and (made from bytes) an odd byte
// count. Null is the empty BSTR.
#pragma once

#include "platform/com/com.h"

BSTR SysAllocString(const OLECHAR* text);
// `text` may be null: the characters are then zeros.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Binary data: `length` bytes, read from `bytes` unless it is null.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
void SysFreeString(BSTR text);

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BYTE bVal;
    UINT uintVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    LONG* plVal;
    BYTE* pbVal;
    UINT* puintVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    PVOID byref;
  };
};
using LPVARIANT = VARIANT*;
#define V_VT(v) ((v)->vt)

struct DISPPARAMS {
  VARIANTARG* rgvarg;  // the arguments from the last to the first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

void VariantInit(VARIANTARG* value);
// Frees what the value owns (BSTR, interface reference, array) and makes
// it VT_EMPTY; a by-reference value owns nothing. DISP_E_BADVARTYPE for a
// type outside the subset, which is left as it was.
HRESULT VariantClear(VARIANTARG* value);
// Clears `to`, then copies `from` with its own BSTR, reference or array.
HRESULT VariantCopy(VARIANTARG* to, const VARIANTARG* from);

// One-dimensional arrays of bytes (VT_UI1), the only element type here;
// any other gives null.
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
UINT SafeArrayGetDim(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* from, SAFEARRAY** to);

namespace qx::com {

// The arguments of one Invoke, given first to last and stored as
// DISPPARAMS wants them (last to first). Owns its values.
class DispatchArguments {
 public:
  DispatchArguments() = default;
  DispatchArguments(const DispatchArguments&) = delete;
  DispatchArguments& operator=(const DispatchArguments&) = delete;
  ~DispatchArguments();
  // Each adds the next argument (copied); false when it is full (16) or
  // the value cannot be copied.
  bool Add(const VARIANT& value);
  bool AddI4(LONG value);
  bool AddBool(bool value);
  bool AddText(const WCHAR* text);  // VT_BSTR
  bool AddByRef(VARTYPE type, void* target);  // VT_BYREF | type
  DISPPARAMS* Parameters();

 private:
  static constexpr UINT kMaximum = 16;
  VARIANT values_[kMaximum] = {};
  UINT count_ = 0;
  DISPPARAMS parameters_ = {};
};

}  // namespace qx::com
