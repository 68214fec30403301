// What the moniker tests share: a protocol whose behaviour a test scripts,
// its factory, and a fixture that checks every object is given back.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/inet/inet_test.h"

namespace qx::test {

// A protocol the test scripts: `onStart` runs inside Start (on the
// binding's thread) and may start a thread that reports; Read hands out
// `body`. Every call is logged with the thread it came on.
class ScriptedProtocol final : public qx::com::Object<IInternetProtocol> {
 public:
  struct Call {
    std::string name;
    DWORD thread;
  };
  struct Script {
    HRESULT startResult = S_OK;
    std::string body;
    bool claimTooMuch = false;  // Read says it gave twice the buffer
    std::function<void(ScriptedProtocol&)> onStart;
  };
  explicit ScriptedProtocol(Script script) : script_(std::move(script)) {}

  // The sink and bind information Start got, held until Terminate.
  IInternetProtocolSink* sink = nullptr;
  IInternetBindInfo* bindInfo = nullptr;
  std::vector<Call> Calls();
  std::thread reporter;  // joined at destruction

  HRESULT Start(LPCWSTR url, IInternetProtocolSink* s, IInternetBindInfo* b, DWORD, ULONG_PTR) override;
  HRESULT Continue(PROTOCOLDATA* data) override;
  HRESULT Abort(HRESULT reason, DWORD) override;
  HRESULT Terminate(DWORD) override;
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

 protected:
  ~ScriptedProtocol() override;
  void* Find(REFIID iid) override {
    return iid == IID_IInternetProtocolRoot ? static_cast<IInternetProtocolRoot*>(this) : Object::Find(iid);
  }

 private:
  void Log(const std::string& name);
  Script script_;
  std::mutex lock_;
  std::vector<Call> calls_;
  size_t at_ = 0;
};

// Makes ScriptedProtocols and keeps the last one (with a reference).
class ScriptedFactory final : public qx::com::Object<IClassFactory> {
 public:
  explicit ScriptedFactory(ScriptedProtocol::Script script) : script_(std::move(script)) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL) override { return S_OK; }
  ScriptedProtocol* last = nullptr;
  int made = 0;

 protected:
  ~ScriptedFactory() override;

 private:
  ScriptedProtocol::Script script_;
};

class MonikerTest : public InetTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Registers a factory for the scheme in the internet session.
  ScriptedFactory* Register(const char16_t* scheme, ScriptedProtocol::Script script);
  void Unregister(ScriptedFactory* factory, const char16_t* scheme);
  // A new request with these settings (released at the test's end).
  qx::inet::BindRequest* Request(const qx::inet::BindRequest::Settings& settings = {});

  IInternetSession* session_ = nullptr;
  std::vector<std::pair<ScriptedFactory*, std::u16string>> registered_;
  std::vector<qx::inet::BindRequest*> requests_;
  LONG liveAtStart_ = 0;
};

}  // namespace qx::test
