/*
 * Loads the page engine's library on first use and forwards calls to it. Browser creation, both
 * control-host calls and LoadPageEngine go through Load, which tries once per process and keeps
 * the outcome in shared statics. A static initializer registers a placeholder class factory, so
 * the first browser object brings the engine in; a test's library name must be set before that.
 */
#include "platform/html/module.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "platform/core/module_path.h"
#include "platform/html/pie_control.h"

namespace qx::html {
namespace {

std::string g_library = "libqxhtml.so";
std::string g_reason;

struct Calls {
  BOOL (*atlAxWinInit)() = nullptr;
  HRESULT (*atlAxGetControl)(HWND, IUnknown**) = nullptr;
};

// Kept for the process once loaded: its windows, objects and threads live
// in it.
const Calls* Load() {
  static std::once_flag once;
  static Calls calls;
  static bool loaded = false;
  // A failed attempt is final too: later calls return null without retrying, and threads arriving
  // during the first attempt wait for it.
  std::call_once(once, [] {
    const std::string path = g_library.find('/') == std::string::npos ? PathBesidePlatform(g_library.c_str()) : g_library;
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, instead of at a
    // later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) {
      calls.atlAxWinInit = reinterpret_cast<BOOL (*)()>(dlsym(module, "QxHtmlAtlAxWinInit"));
      calls.atlAxGetControl = reinterpret_cast<HRESULT (*)(HWND, IUnknown**)>(dlsym(module, "QxHtmlAtlAxGetControl"));
    }
    loaded = calls.atlAxWinInit && calls.atlAxGetControl;
    if (!loaded) {
      const char* why = dlerror();
      g_reason = path + " could not be loaded: " + (why ? why : "a call is missing");
      std::fprintf(stderr, "%s\n", g_reason.c_str());
    }
  });
  return loaded ? &calls : nullptr;
}

// The web browser class until the page engine is loaded: its first
// instance loads the engine, whose own factory then takes the class's place.
class LoadingFactory final : public com::Object<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!Load()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return E_FAIL;
    }
    IClassFactory* engine = nullptr;
    HRESULT hr = CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&engine));
    if (FAILED(hr)) return hr;
    // Getting this same factory back means loading did not replace the registration; calling
    // CreateInstance on it would recurse without end, so the class is reported as not registered.
    hr = engine == this ? REGDB_E_CLASSNOTREG : engine->CreateInstance(outer, iid, object);
    engine->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

const bool g_registered = [] {
  auto* factory = new (std::nothrow) LoadingFactory;
  if (!factory) return false;
  com::RegisterComClass(CLSID_WebBrowser, nullptr, factory);
  factory->Release();
  return true;
}();

}  // namespace

bool LoadPageEngine(std::string* reason) {
  const bool loaded = Load() != nullptr;
  // On success the caller's string is left untouched.
  if (!loaded && reason) *reason = g_reason;
  return loaded;
}

void SetPageEngineLibraryForTest(const std::string& name) { g_library = name; }

BOOL AtlAxWinInit() {
  const Calls* calls = Load();
  if (!calls) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return calls->atlAxWinInit();
}

HRESULT AtlAxGetControl(HWND host, IUnknown** control) {
  if (!control) return E_POINTER;
  *control = nullptr;
  const Calls* calls = Load();
  // Failure leaves *control null and, unlike AtlAxWinInit, sets no last error here.
  return calls ? calls->atlAxGetControl(host, control) : E_FAIL;
}

}  // namespace qx::html
