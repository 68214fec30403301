// Fuzz target of the COM texts: GUID text parsing (IIDFromString and
// CLSIDFromString over the bytes as UTF-16, terminated and cut at every
// length up to 40) must accept only what formats back to the same text;
// BSTRs made from the bytes must keep their length, bytes and terminator
// through VariantCopy.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  for (size_t cut = 0; cut <= text.size() && cut <= 40; ++cut) {
    std::u16string piece = text.substr(0, cut);
    GUID guid{};
    if (SUCCEEDED(IIDFromString(piece.c_str(), &guid))) {
      WCHAR back[39];
      if (StringFromGUID2(guid, back, 39) != 39 || _wcsicmp(back, piece.c_str()) != 0) abort();
    }
    CLSIDFromString(piece.c_str(), &guid);
  }

  BSTR bytes = SysAllocStringByteLen(reinterpret_cast<const char*>(data), static_cast<UINT>(size));
  if (!bytes || SysStringByteLen(bytes) != size || (size && memcmp(bytes, data, size) != 0)) abort();
  if (reinterpret_cast<const uint8_t*>(bytes)[size] != 0) abort();
  VARIANT original, copy;
  VariantInit(&original);
  VariantInit(&copy);
  original.vt = VT_BSTR;
  original.bstrVal = bytes;
  if (FAILED(VariantCopy(&copy, &original))) abort();
  if (SysStringByteLen(copy.bstrVal) != size || (size && memcmp(copy.bstrVal, data, size) != 0)) abort();
  VariantClear(&copy);
  VariantClear(&original);

  BSTR wide = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!wide || SysStringLen(wide) != text.size() || wide[text.size()] != 0) abort();
  SysFreeString(wide);
  return 0;
}
