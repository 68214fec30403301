/*
 * Plays back scripted protocol behaviour and tracks the objects a test creates. A registered
 * factory builds protocols from its script, and each protocol logs its calls under a lock because
 * they may come from several threads. The fixture holds a reference to its factories and requests,
 * and TearDown must release them before it compares the live object count with the one SetUp took.
 */
#include "tests/platform/inet/moniker_test.h"

namespace qx::test {

HRESULT ScriptedProtocol::Start(LPCWSTR, IInternetProtocolSink* s, IInternetBindInfo* b, DWORD, ULONG_PTR) {
  Log("Start");
  // An ordinary failure returns before any reference is taken and skips onStart. The
  // default-handler code is a failure too, but it goes on so that the script can look at the bind
  // information first.
  if (FAILED(script_.startResult) && script_.startResult != INET_E_USE_DEFAULT_PROTOCOLHANDLER)
    return script_.startResult;
  sink = s;
  sink->AddRef();
  bindInfo = b;
  bindInfo->AddRef();
  if (script_.onStart) script_.onStart(*this);
  return script_.startResult;
}

HRESULT ScriptedProtocol::Continue(PROTOCOLDATA* data) {
  Log("Continue " + std::to_string(data ? data->dwState : 0));
  return S_OK;
}

HRESULT ScriptedProtocol::Abort(HRESULT, DWORD) {
  Log("Abort");
  return S_OK;
}

// Only logs: sink and bindInfo stay referenced until the destructor.
HRESULT ScriptedProtocol::Terminate(DWORD) {
  Log("Terminate");
  return S_OK;
}

// With a 10-byte body, reads of 4 give 4, 4 and 2 bytes, and the last already returns S_FALSE. It
// appends to the log directly because Log would lock the same non-recursive mutex again.
HRESULT ScriptedProtocol::Read(void* buffer, ULONG size, ULONG* read) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back({"Read", GetCurrentThreadId()});
  ULONG count = static_cast<ULONG>(std::min<size_t>(size, script_.body.size() - at_));
  memcpy(buffer, script_.body.data() + at_, count);
  at_ += count;
  *read = script_.claimTooMuch ? size * 2 : count;
  return at_ == script_.body.size() ? S_FALSE : S_OK;
}

std::vector<ScriptedProtocol::Call> ScriptedProtocol::Calls() {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

void ScriptedProtocol::Log(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back({name, GetCurrentThreadId()});
}

ScriptedProtocol::~ScriptedProtocol() {
  // The reporter may still be using the sink, so it is joined before the references go.
  if (reporter.joinable()) reporter.join();
  if (sink) sink->Release();
  if (bindInfo) bindInfo->Release();
}

HRESULT ScriptedFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* protocol = new ScriptedProtocol(script_);
  // The caller gets its own reference from QueryInterface, apart from the one kept in last.
  HRESULT hr = protocol->QueryInterface(iid, object);
  if (last) last->Release();
  last = protocol;  // keeps the creator's reference
  ++made;
  return hr;
}

ScriptedFactory::~ScriptedFactory() {
  if (last) last->Release();
}

void MonikerTest::SetUp() {
  InetTest::SetUp();
  // Counted before the test creates anything, so TearDown can expect exactly this number again.
  liveAtStart_ = qx::com::LiveObjects();
  ASSERT_EQ(CoInternetGetSession(0, &session_, 0), S_OK);
}

void MonikerTest::TearDown() {
  for (auto& [factory, scheme] : registered_) {
    session_->UnregisterNameSpace(factory, scheme.c_str());
    factory->Release();
  }
  for (auto* request : requests_) request->Release();
  session_->Release();
  EXPECT_EQ(qx::com::LiveObjects(), liveAtStart_) << "an object was not released";
  InetTest::TearDown();
}

ScriptedFactory* MonikerTest::Register(const char16_t* scheme, ScriptedProtocol::Script script) {
  auto* factory = new ScriptedFactory(std::move(script));
  EXPECT_EQ(session_->RegisterNameSpace(factory, CLSID_NULL, scheme, 0, nullptr, 0), S_OK);
  registered_.push_back({factory, scheme});
  return factory;
}

void MonikerTest::Unregister(ScriptedFactory* factory, const char16_t* scheme) {
  EXPECT_EQ(session_->UnregisterNameSpace(factory, scheme), S_OK);
  for (auto it = registered_.begin(); it != registered_.end(); ++it)
    if (it->first == factory && it->second == scheme) {
      it->first->Release();
      // Erasing the entry keeps TearDown from releasing the factory twice; the return matters
      // because the iterator is now invalid.
      registered_.erase(it);
      return;
    }
}

qx::inet::BindRequest* MonikerTest::Request(const qx::inet::BindRequest::Settings& settings) {
  requests_.push_back(qx::inet::BindRequest::Create(settings));
  return requests_.back();
}

}  // namespace qx::test
