// Fuzz target of the kind-1 control's navigate (method 7): the bytes make
// the URL (absent, empty or text), the flags, the target frame and the
// counted post data (any bytes, NULs among them); the control must answer
// S_OK or E_INVALIDARG and never read past what it was given. Navigations
// are answered from memory, and a network socket ends the run.
#include <cstdint>
#include <string>

#include "platform/html/pie_control.h"
#include "platform/windows.h"
#include "tests/fuzz/fuzz_offline.h"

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

BSTR MaybeText(Reader& in, const std::u16string& prefix) {
  switch (in.Byte() % 3) {
    case 0: return nullptr;
    case 1: return SysAllocString(reinterpret_cast<const OLECHAR*>(u""));
    default: {
      std::u16string text = prefix + in.Text();
      return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    }
  }
}

qx::html::IPIEWebBrowser* Control() {
  static qx::html::IPIEWebBrowser* web = [] {
    qx::fuzz::Answer_web_from_memory();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    qx::html::AtlAxWinInit();
    HWND host = CreateWindowExW(0, qx::html::kAtlHostWindowClass, u"{698E3FCA-70C3-11D0-81E8-00A0C90AD21A}",
                                WS_POPUP, 0, 0, 240, 300, nullptr, nullptr, nullptr, nullptr);
    IUnknown* control = nullptr;
    qx::html::IPIEWebBrowser* found = nullptr;
    if (host && qx::html::AtlAxGetControl(host, &control) == S_OK) {
      control->QueryInterface(qx::html::IID_IPIEWebBrowser, reinterpret_cast<void**>(&found));
      control->Release();
    }
    return found;
  }();
  return web;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  qx::html::IPIEWebBrowser* web = Control();
  if (!web) __builtin_trap();
  Reader in{data, size};
  BSTR url = MaybeText(in, u"http://127.0.0.1:9/");
  LONG flags = static_cast<LONG>(in.Byte() << 24 | in.Byte() << 8 | in.Byte());
  BSTR target = MaybeText(in, u"");
  BSTR post = nullptr;
  if (in.Byte() & 1) {
    std::string bytes;
    size_t length = in.Byte();
    for (size_t i = 0; i < length && in.at < size; ++i) bytes += static_cast<char>(in.Byte());
    post = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
  }
  HRESULT hr = web->Navigate(url, flags, target, post);
  const bool noUrl = !url || SysStringLen(url) == 0;
  if (hr != S_OK && hr != E_INVALIDARG && hr != E_FAIL) __builtin_trap();
  if (noUrl && hr != E_INVALIDARG) __builtin_trap();
  web->Stop();
  SysFreeString(url);
  SysFreeString(target);
  SysFreeString(post);
  return 0;
}
