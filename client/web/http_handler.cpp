// Until the protocol handler and its workers are built, the factory hands
// out one shared handler that refuses ida: and qxs: requests (the hosts
// perform those) and leaves every other scheme to the platform's default
// handler. The shared state is only the named mutex and its user count.
#include "client/web/http_handler.h"

#include <mutex>

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_WEBHANDLER, "The WEB protocol handler"); }

class CSharedHandler : public IInternetProtocol {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IInternetProtocolRoot) ||
        IsEqualGUID(iid, IID_IInternetProtocol)) {
      *object = static_cast<IInternetProtocol*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Start(LPCWSTR url, IInternetProtocolSink*, IInternetBindInfo*, DWORD, ULONG_PTR) override {
    Warn_once();
    if (url && (_wcsnicmp(url, u"ida:", 4) == 0 || _wcsnicmp(url, u"qxs:", 4) == 0)) return E_ABORT;
    return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override { return S_OK; }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void*, ULONG, ULONG* read) override {
    if (read) *read = 0;
    return S_FALSE;
  }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }
};

CSharedHandler g_sharedHandler;

std::mutex g_usersLock;
int g_users = 0;
HANDLE g_namedMutex = nullptr;

}  // namespace

HRESULT CHttpHandlerFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CHttpHandlerFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_nReferences)); }
ULONG CHttpHandlerFactory::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_nReferences)); }

HRESULT CHttpHandlerFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer && !IsEqualGUID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return g_sharedHandler.QueryInterface(iid, object);
}

HRESULT CHttpHandlerFactory::LockServer(BOOL) { return S_OK; }

void StartupHttpHandler() {
  std::lock_guard<std::mutex> hold(g_usersLock);
  if (g_users++ == 0) g_namedMutex = CreateMutexW(nullptr, FALSE, u"CHttpHandler Quorvane Telnet Mutex");
}

void ShutdownHttpHandler() {
  std::lock_guard<std::mutex> hold(g_usersLock);
  if (g_users == 0 || --g_users > 0) return;
  if (g_namedMutex) {
    WaitForSingleObject(g_namedMutex, INFINITE);
    ReleaseMutex(g_namedMutex);
    CloseHandle(g_namedMutex);
    g_namedMutex = nullptr;
  }
}

bool Http_handler_mutex_exists() {
  std::lock_guard<std::mutex> hold(g_usersLock);
  return g_namedMutex != nullptr;
}
