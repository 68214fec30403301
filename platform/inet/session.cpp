// The internet session with its temporary protocol registrations, the
// bind information helpers and the user agent.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/inet/urlmon.h"
#include "platform/window/window.h"

namespace qx::inet {
namespace {

// Keeps a process-wide list of URL scheme handlers, each a class factory held by one reference,
// and gives out the session object through which handlers are added and removed. Registration puts
// an entry at the front, lookup searches from the front, and a caller gets its own reference to
// the factory found. One mutex guards the list, and the list's references are dropped only after
// it is let go. The remaining functions stand apart from the list: they free bind information and
// storage media, and format a user agent from the screen size.
struct NameSpace {
  std::u16string scheme;
  CLSID clsid;
  IClassFactory* factory;
};

std::mutex& NameSpaceLock() {
  static std::mutex lock;
  return lock;
}
// Newest first.
std::vector<NameSpace>& NameSpaces() {
  static std::vector<NameSpace> spaces;
  return spaces;
}

// The size test comes first, so `text` may point into a longer URL and needs no terminator after
// `length` characters.
bool SameScheme(const std::u16string& scheme, const WCHAR* text, size_t length) {
  return scheme.size() == length && _wcsnicmp(scheme.c_str(), text, length) == 0;
}

// The one session of the process: it lives as long as the process, so its
// references are not counted.
class Session final : public IInternetSession {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = (iid == IID_IUnknown || iid == IID_IInternetSession) ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT RegisterNameSpace(IClassFactory* factory, REFCLSID clsid, LPCWSTR scheme, ULONG, const LPCWSTR*,
                            DWORD) override {
    if (!factory || !scheme || !*scheme) return E_INVALIDARG;
    factory->AddRef();
    std::lock_guard<std::mutex> hold(NameSpaceLock());
    auto& spaces = NameSpaces();
    // Inserting at the front lets a later registration hide an earlier one for the same scheme
    // until it is removed. Registering the same pair twice makes two entries with a reference
    // each, and each unregister call takes off one.
    spaces.insert(spaces.begin(), NameSpace{scheme, clsid, factory});
    return S_OK;
  }

  HRESULT UnregisterNameSpace(IClassFactory* factory, LPCWSTR scheme) override {
    if (!factory || !scheme) return E_INVALIDARG;
    IClassFactory* removed = nullptr;
    {
      std::lock_guard<std::mutex> hold(NameSpaceLock());
      auto& spaces = NameSpaces();
      size_t length = wcslen(scheme);
      for (auto it = spaces.begin(); it != spaces.end(); ++it)
        if (it->factory == factory && SameScheme(it->scheme, scheme, length)) {
          removed = it->factory;
          spaces.erase(it);
          break;
        }
    }
    if (!removed) return E_INVALIDARG;
    // Released outside the lock: this may be the last reference, and a destructor that called back
    // into the list would block on the non-recursive mutex.
    removed->Release();
    return S_OK;
  }

  HRESULT RegisterMimeFilter(IClassFactory*, REFCLSID, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT UnregisterMimeFilter(IClassFactory*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT CreateBinding(LPBC, LPCWSTR, IUnknown*, IUnknown**, IInternetProtocol**, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT SetSessionOption(DWORD, LPVOID, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT GetSessionOption(DWORD, LPVOID, DWORD*, DWORD) override { return E_NOTIMPL; }
};

}  // namespace

namespace {
std::atomic<void (*)(IClassFactory*)> g_lookupHook{nullptr};
}  // namespace

IClassFactory* FindNameSpaceHandler(const WCHAR* scheme, size_t length) {
  IClassFactory* found = nullptr;
  {
    std::lock_guard<std::mutex> hold(NameSpaceLock());
    for (auto& space : NameSpaces())
      if (SameScheme(space.scheme, scheme, length)) {
        found = space.factory;
        // Taken under the lock, or another thread could unregister the factory and drop its last
        // reference before the caller owns one.
        found->AddRef();
        break;
      }
  }
  // Runs after the lock is let go, so a hook may itself register or unregister handlers.
  if (auto* hook = g_lookupHook.load(); hook && found) hook(found);
  return found;
}

void SetNameSpaceLookupHookForTest(void (*hook)(IClassFactory* found)) { g_lookupHook = hook; }

void ForgetNameSpacesForTest() {
  std::vector<NameSpace> dropped;
  {
    std::lock_guard<std::mutex> hold(NameSpaceLock());
    dropped.swap(NameSpaces());
  }
  for (auto& space : dropped) space.factory->Release();
}

}  // namespace qx::inet

HRESULT CoInternetGetSession(DWORD mode, IInternetSession** session, DWORD reserved) {
  if (!session) return E_INVALIDARG;
  *session = nullptr;
  if (mode != 0 || reserved != 0) return E_INVALIDARG;
  static qx::inet::Session theSession;
  *session = &theSession;
  return S_OK;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      // With pUnkForRelease set, that object owns the memory and its Release below takes the place
      // of the free. A stream is released in both cases.
      if (!medium->pUnkForRelease) GlobalFree(medium->hGlobal);
      break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_FILE:
      if (!medium->pUnkForRelease) CoTaskMemFree(medium->lpszFileName);
      break;
    default:
      break;
  }
  if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

void ReleaseBindInfo(BINDINFO* info) {
  if (!info) return;
  // Saved across the reset so that the caller's structure keeps its declared size and can be
  // filled again.
  ULONG size = info->cbSize;
  CoTaskMemFree(info->szExtraInfo);
  CoTaskMemFree(info->szCustomVerb);
  ReleaseStgMedium(&info->stgmedData);
  if (info->pUnk) info->pUnk->Release();
  *info = BINDINFO{};
  info->cbSize = size;
}

HRESULT ObtainUserAgentString(DWORD option, LPSTR buffer, DWORD* size) {
  if (!size || option != 0) return E_INVALIDARG;
  char text[128];
  int length = snprintf(text, sizeof text, "Mozilla/4.0 (compatible; MSIE 6.0; Windows CE; PPC; %dx%d)",
                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // Counts the terminator: a 240x320 screen gives 60 characters, so 61 is needed. The same count
  // goes back in `size` on success and on failure.
  DWORD needed = static_cast<DWORD>(length) + 1;
  if (!buffer || *size < needed) {
    *size = needed;
    return E_OUTOFMEMORY;
  }
  memcpy(buffer, text, needed);
  *size = needed;
  return S_OK;
}
