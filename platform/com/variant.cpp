/*
 * Implements the values passed through IDispatch::Invoke: length-prefixed strings, tagged
 * variants, byte vectors and argument lists. The type tag decides what a variant owns, so clearing
 * and copying first check it against one list of known types and then free, duplicate or add a
 * reference accordingly. Argument lists are built on those two calls: each added value is copied
 * into the list, and the destructor clears the copies. Strings and vectors come from the C heap
 * and must be freed by the matching calls here, since a string's pointer is not the start of its
 * block.
 */
#include "platform/com/variant.h"

#include <cstdlib>
#include <cstring>

namespace {

// The byte length sits before the text; the allocation keeps room for a
// zero unit after the bytes, even when their count is odd.
constexpr UINT kLargestBstrBytes = 0x7FFFFFF0u;

// The extra byte serves odd lengths. For 3 bytes the block is 4 + 3 + 2 + 1 = 10: the text starts
// at offset 4, and its first whole unit after the data lies at offsets 8 and 9, both zero from
// calloc. The length limit also keeps this sum from overflowing.
BSTR AllocateBstr(const void* bytes, UINT length) {
  if (length > kLargestBstrBytes) return nullptr;
  auto* block = static_cast<BYTE*>(calloc(1, sizeof(DWORD) + length + sizeof(WCHAR) + 1));
  if (!block) return nullptr;
  DWORD size = length;
  memcpy(block, &size, sizeof size);
  if (bytes && length) memcpy(block + sizeof(DWORD), bytes, length);
  return reinterpret_cast<BSTR>(block + sizeof(DWORD));
}

// Reads back the prefix AllocateBstr wrote, so the pointer must be a non-null one from these
// allocators; a plain wide string has no length in front.
DWORD StoredLength(BSTR text) {
  DWORD size;
  memcpy(&size, reinterpret_cast<const BYTE*>(text) - sizeof(DWORD), sizeof size);
  return size;
}

bool KnownScalar(VARTYPE type) {
  switch (type) {
    case VT_EMPTY: case VT_NULL: case VT_I4: case VT_BSTR: case VT_DISPATCH:
    case VT_BOOL: case VT_UNKNOWN: case VT_UI1: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// VT_VARIANT is accepted only by reference, while VT_EMPTY and VT_NULL are accepted only by value.
bool KnownType(VARTYPE type) {
  if (type & VT_BYREF) {
    VARTYPE base = type & ~VT_BYREF;
    if (base == (VT_ARRAY | VT_UI1) || base == VT_VARIANT) return true;
    return KnownScalar(base) && base != VT_EMPTY && base != VT_NULL;
  }
  if (type == (VT_ARRAY | VT_UI1)) return true;
  return KnownScalar(type);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  size_t length = wcslen(text);
  // The length is checked in units before multiplying, so the byte count fits a UINT.
  if (length > kLargestBstrBytes / sizeof(WCHAR)) return nullptr;
  return AllocateBstr(text, static_cast<UINT>(length * sizeof(WCHAR)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kLargestBstrBytes / sizeof(WCHAR)) return nullptr;
  return AllocateBstr(text, length * static_cast<UINT>(sizeof(WCHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return AllocateBstr(bytes, length); }

// Rounds down: a string of 3 bytes has length 1.
UINT SysStringLen(BSTR text) { return text ? StoredLength(text) / sizeof(WCHAR) : 0; }
UINT SysStringByteLen(BSTR text) { return text ? StoredLength(text) : 0; }

void SysFreeString(BSTR text) {
  if (text) free(reinterpret_cast<BYTE*>(text) - sizeof(DWORD));
}

void VariantInit(VARIANTARG* value) {
  if (!value) return;
  memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

// The tag selects what is released, so the variant must have been through VariantInit or hold a
// real value.
HRESULT VariantClear(VARIANTARG* value) {
  if (!value) return E_INVALIDARG;
  if (!KnownType(value->vt)) return DISP_E_BADVARTYPE;
  switch (value->vt) {
    case VT_BSTR: SysFreeString(value->bstrVal); break;
    case VT_UNKNOWN: if (value->punkVal) value->punkVal->Release(); break;
    case VT_DISPATCH: if (value->pdispVal) value->pdispVal->Release(); break;
    case VT_ARRAY | VT_UI1: {
      HRESULT hr = SafeArrayDestroy(value->parray);
      // A locked array cannot be destroyed; the variant then keeps its type and pointer, and can
      // be cleared again after the unlock.
      if (FAILED(hr)) return hr;
      break;
    }
    default: break;
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* to, const VARIANTARG* from) {
  if (!to || !from) return E_INVALIDARG;
  if (!KnownType(from->vt)) return DISP_E_BADVARTYPE;
  if (to == from) return S_OK;
  // A failure up to here leaves `to` unchanged, for example when it holds a locked array. Later
  // failures leave it VT_EMPTY, because the result is stored only at the end.
  HRESULT hr = VariantClear(to);
  if (FAILED(hr)) return hr;
  // For the moment this shares the source's pointers; the switch replaces or references the owned
  // ones. By-reference types reach the default case and keep pointing at the same target.
  VARIANT copy = *from;
  switch (from->vt) {
    case VT_BSTR:
      if (from->bstrVal) {
        // Copies by byte length, so embedded zeros and an odd last byte survive.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(from->bstrVal), SysStringByteLen(from->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
      break;
    case VT_UNKNOWN: if (copy.punkVal) copy.punkVal->AddRef(); break;
    case VT_DISPATCH: if (copy.pdispVal) copy.pdispVal->AddRef(); break;
    case VT_ARRAY | VT_UI1:
      if (from->parray) {
        hr = SafeArrayCopy(from->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
      break;
    default: break;
  }
  *to = copy;
  return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count) {
  if (type != VT_UI1) return nullptr;
  // The upper bound must be a LONG too.
  if (static_cast<int64_t>(lowerBound) + static_cast<int64_t>(count) - 1 > INT32_MAX) return nullptr;
  auto* array = static_cast<SAFEARRAY*>(calloc(1, sizeof(SAFEARRAY)));
  if (!array) return nullptr;
  // An empty vector still gets one byte, so null here means only that allocation failed.
  array->pvData = calloc(1, count ? count : 1);
  if (!array->pvData) {
    free(array);
    return nullptr;
  }
  array->cDims = 1;
  array->cbElements = 1;
  array->rgsabound[0] = {count, lowerBound};
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks) return DISP_E_ARRAYISLOCKED;
  free(array->pvData);
  free(array);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  // Each successful call needs one SafeArrayUnaccessData; until the count is back to zero
  // SafeArrayDestroy refuses the array.
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dimension != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

// The upper bound is inclusive: lower bound 5 with 3 elements gives 7, and lower bound 0 with none
// gives -1.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dimension != 1) return DISP_E_BADINDEX;
  *bound = static_cast<LONG>(static_cast<int64_t>(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

HRESULT SafeArrayCopy(SAFEARRAY* from, SAFEARRAY** to) {
  if (!from || !to) return E_INVALIDARG;
  *to = SafeArrayCreateVector(VT_UI1, from->rgsabound[0].lLbound, from->rgsabound[0].cElements);
  if (!*to) return E_OUTOFMEMORY;
  // Elements are single bytes, so the element count is the byte count. The copy starts unlocked
  // even if the source is locked.
  memcpy((*to)->pvData, from->pvData, from->rgsabound[0].cElements);
  return S_OK;
}

namespace qx::com {

DispatchArguments::~DispatchArguments() {
  for (UINT i = 0; i < count_; ++i) VariantClear(&values_[kMaximum - 1 - i]);
}

// Values fill the array from its end, so the last one added comes first.
bool DispatchArguments::Add(const VARIANT& value) {
  if (count_ == kMaximum) return false;
  // The first value goes to slot 15, the second to slot 14. The count grows only after a
  // successful copy, so a failed Add leaves the list as it was.
  VARIANT& slot = values_[kMaximum - 1 - count_];
  VariantInit(&slot);
  if (FAILED(VariantCopy(&slot, &value))) return false;
  ++count_;
  return true;
}

bool DispatchArguments::AddI4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return Add(v);
}

bool DispatchArguments::AddBool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return Add(v);
}

bool DispatchArguments::AddText(const WCHAR* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text ? text : u"");
  if (!v.bstrVal) return false;
  bool added = Add(v);
  // Add made its own copy, so the temporary string is freed either way.
  SysFreeString(v.bstrVal);
  return added;
}

// Only the pointer is stored: the target must outlive the Invoke and stays the caller's to free.
bool DispatchArguments::AddByRef(VARTYPE type, void* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = static_cast<VARTYPE>(VT_BYREF | type);
  v.byref = target;
  return Add(v);
}

// With two arguments the pointer is to slot 14, the one added last. The result points into this
// object and is not updated by a later Add, so call it after the last one.
DISPPARAMS* DispatchArguments::Parameters() {
  parameters_.rgvarg = count_ ? &values_[kMaximum - count_] : nullptr;
  parameters_.cArgs = count_;
  parameters_.rgdispidNamedArgs = nullptr;
  parameters_.cNamedArgs = 0;
  return &parameters_;
}

}  // namespace qx::com
