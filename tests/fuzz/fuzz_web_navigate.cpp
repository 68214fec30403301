// Fuzz target of the kind-0 control's Navigate arguments: the bytes pick
// each argument's variant type (absent, empty, null, number, text, truth,
// byte array, references, arrays of the wrong shape) and fill it; the
// control's parse must answer S_OK with a sound request or E_INVALIDARG,
// and never read past what it was given.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/html/web_browser.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::u16string Text() {
    size_t length = Byte();
    std::u16string text;
    for (size_t i = 0; i < length && at < size; ++i) text += static_cast<char16_t>(Byte() | (Byte() << 8));
    return text;
  }
};

// One argument and what it points at, kept alive for the call.
struct Argument {
  VARIANT value{};
  VARIANT inner{};
  BSTR text = nullptr;
  LONG number = 0;
  SAFEARRAY* array = nullptr;
  SAFEARRAY shaped{};
  std::vector<uint8_t> bytes;
  bool absent = false;
  ~Argument() {
    SysFreeString(text);
    if (array) SafeArrayDestroy(array);
  }
  VARIANT* Pointer() { return absent ? nullptr : &value; }
};

void Fill(Argument& a, Reader& in) {
  VariantInit(&a.value);
  VariantInit(&a.inner);
  const uint8_t kind = in.Byte() % 12;
  auto makeArray = [&] {
    size_t count = in.Byte();
    a.array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
    if (a.array && count) {
      for (size_t i = 0; i < count; ++i) static_cast<uint8_t*>(a.array->pvData)[i] = in.Byte();
    }
  };
  switch (kind) {
    case 0: a.absent = true; break;
    case 1: a.value.vt = VT_EMPTY; break;
    case 2: a.value.vt = VT_NULL; break;
    case 3: a.value.vt = VT_I4; a.value.lVal = static_cast<LONG>(in.Byte() << 24 | in.Byte()); break;
    case 4: {
      std::u16string t = in.Text();
      a.text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t.data()), static_cast<UINT>(t.size()));
      a.value.vt = VT_BSTR;
      a.value.bstrVal = a.text;
      break;
    }
    case 5: a.value.vt = VT_BOOL; a.value.boolVal = VARIANT_TRUE; break;
    case 6: makeArray(); a.value.vt = VT_ARRAY | VT_UI1; a.value.parray = a.array; break;
    case 7:
      // A reference to a number.
      a.inner.vt = VT_I4;
      a.inner.lVal = in.Byte();
      a.value.vt = VT_BYREF | VT_VARIANT;
      a.value.pvarVal = &a.inner;
      break;
    case 8: a.value.vt = VT_BYREF | VT_I4; a.value.plVal = in.Byte() & 1 ? &a.number : nullptr; break;
    case 9:
      // A reference to a byte array.
      makeArray();
      a.inner.vt = VT_ARRAY | VT_UI1;
      a.inner.parray = a.array;
      a.value.vt = VT_BYREF | VT_VARIANT;
      a.value.pvarVal = &a.inner;
      break;
    case 10:
      // An array of the wrong shape: two dimensions, or elements wider than a byte.
      a.shaped.cDims = static_cast<USHORT>(in.Byte() & 1 ? 2 : 1);
      a.shaped.cbElements = a.shaped.cDims == 2 ? 1 : 4;
      a.shaped.rgsabound[0].cElements = in.Byte();
      a.value.vt = VT_ARRAY | VT_UI1;
      a.value.parray = &a.shaped;
      break;
    default: a.value.vt = VT_BYREF | VT_ARRAY | VT_UI1; a.value.pparray = in.Byte() & 1 ? &a.array : nullptr; break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  Reader in{data, size};
  std::u16string url = in.Text();
  BSTR bstr = in.Byte() & 1 ? nullptr
                            : SysAllocStringLen(reinterpret_cast<const OLECHAR*>(url.data()), static_cast<UINT>(url.size()));
  Argument arguments[4];
  for (Argument& a : arguments) Fill(a, in);
  qx::html::NavigateArguments parsed;
  HRESULT hr = qx::html::ParseNavigateArguments(bstr, arguments[0].Pointer(), arguments[1].Pointer(),
                                                arguments[2].Pointer(), arguments[3].Pointer(), parsed);
  if (hr != S_OK && hr != E_INVALIDARG) __builtin_trap();
  if (hr == S_OK && (parsed.url.empty() || parsed.postData.size() > qx::html::kMaxNavigatePostBytes)) __builtin_trap();
  SysFreeString(bstr);
  return 0;
}
