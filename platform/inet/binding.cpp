/*
 * Runs one protocol for one client and brings its reports to the thread that started the binding.
 * The sink methods only queue a report and post a wake message to a hidden window; that window's
 * procedure drains the queue, reads the protocol's data and calls the client. The starting thread
 * must therefore pump messages. Once started, a binding finishes through End, whether by result,
 * read failure, abort or silence, and End also gives up the window and the reference it held.
 */
#include "platform/inet/binding.h"

#include <deque>
#include <mutex>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/time/time.h"
#include "platform/window/window.h"

namespace qx::inet {

// The scheme is passed with its length because it points into the URL and is not terminated. The
// factory comes with a reference that the caller releases.
IClassFactory* DefaultProtocolFactory(const WCHAR* scheme, size_t length);

namespace {

constexpr UINT kWakeMessage = WM_APP + 0x4C1;
constexpr UINT_PTR kSilenceTimer = 1;
constexpr ULONG kReadChunk = 8192;
// Reads per turn of the message loop, so that a protocol that never stops
// giving data cannot hold the thread.
constexpr int kReadsPerTurn = 32;
constexpr char16_t kWindowClass[] = u"QxBindingWindow";

LRESULT BindingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registered at every start: a test's reset of the window module forgets
// classes.
bool RegisterWindowClass() {
  WNDCLASSW c{};
  c.lpfnWndProc = BindingWindowProc;
  c.lpszClassName = kWindowClass;
  return RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// One queued event. kReadMore and kAbort come from the binding itself: the first continues a long
// read, the second carries an abort over from another thread. Text is copied since the protocol's
// pointer need not outlast its call, and hasText keeps a null text apart from an empty one.
struct Report {
  enum class Kind { kProgress, kData, kSwitch, kResult, kReadMore, kAbort };
  explicit Report(Kind k = Kind::kProgress, ULONG c = 0, ULONG p = 0, ULONG m = 0)
      : kind(k), code(c), progress(p), progressMax(m) {}
  Kind kind;
  ULONG code = 0;  // status, flags or result
  ULONG progress = 0;
  ULONG progressMax = 0;
  DWORD error = 0;
  bool hasText = false;
  std::u16string text;
  PROTOCOLDATA data{};
};

}  // namespace

class Binding final : public com::Object<IInternetProtocolSink, IServiceProvider> {
 public:
  Binding(BindingClient* client, IInternetBindInfo* bindInfo, DWORD silenceLimit)
      : client_(client), bindInfo_(bindInfo), silenceLimit_(silenceLimit), thread_(GetCurrentThreadId()) {
    bindInfo_->AddRef();
  }

  HRESULT Start(LPCWSTR url, DWORD flags);
  void Abort();
  bool Ended() {
    std::lock_guard<std::mutex> hold(lock_);
    return ended_;
  }
  // Runs on the binding's thread, from its window.
  void Drain();
  void CheckSilence();

  HRESULT Switch(PROTOCOLDATA* data) override {
    if (!data) return E_POINTER;
    Report r{Report::Kind::kSwitch};
    // Copies the structure only; the data it points to stays the protocol's and must last until
    // Continue gets it back.
    r.data = *data;
    return Queue(std::move(r));
  }
  HRESULT ReportProgress(ULONG status, LPCWSTR text) override {
    Report r{Report::Kind::kProgress, status};
    if (text) {
      r.hasText = true;
      r.text = text;
    }
    return Queue(std::move(r));
  }
  HRESULT ReportData(DWORD flags, ULONG progress, ULONG progressMax) override {
    Report r{Report::Kind::kData, flags, progress, progressMax};
    return Queue(std::move(r));
  }
  HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR text) override {
    Report r{Report::Kind::kResult, static_cast<ULONG>(result)};
    r.error = error;
    if (text) {
      r.hasText = true;
      r.text = text;
    }
    return Queue(std::move(r));
  }

  // The engine's services, for the protocol (IHttpNegotiate above all).
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Answered directly on the calling thread, not through the queue, so the engine's services may
    // be used from a protocol's own thread.
    IServiceProvider* provider = nullptr;
    if (FAILED(bindInfo_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider))))
      return E_NOINTERFACE;
    HRESULT hr = provider->QueryService(service, iid, object);
    provider->Release();
    return hr;
  }

 private:
  ~Binding() override {
    if (protocol_) protocol_->Release();
    bindInfo_->Release();
  }

  HRESULT Queue(Report report);
  HRESULT StartProtocol(IClassFactory* factory, LPCWSTR url, DWORD flags);
  // Reads what the protocol has; false when the binding ended meanwhile.
  enum class Reading { kWaiting, kComplete, kMore, kEnded };
  Reading ReadSome();
  void End(HRESULT result, DWORD error, const WCHAR* text);
  void Stop(HRESULT reason);
  void Handle(Report& report);

  // Held without a reference: the client must stay alive until the binding has ended.
  BindingClient* client_;
  IInternetBindInfo* bindInfo_;
  IInternetProtocol* protocol_ = nullptr;
  const DWORD silenceLimit_;
  const DWORD thread_;
  HWND window_ = nullptr;

  // Not held during calls to the client or the protocol, since either may report or abort from
  // inside such a call and would take it again.
  std::mutex lock_;  // guards the queue, ended_ and lastReport_
  std::deque<Report> queue_;
  // True from the posting of a wake message until Drain finds the queue empty, so a burst of
  // reports costs one message.
  bool wakePosted_ = false;
  bool ended_ = false;
  DWORD lastReport_ = 0;

  bool dataComplete_ = false;  // Read answered S_FALSE
};

namespace {

LRESULT BindingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* binding = reinterpret_cast<Binding*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (binding && message == kWakeMessage) {
    binding->Drain();
    return 0;
  }
  if (binding && message == WM_TIMER && wParam == kSilenceTimer) {
    binding->CheckSilence();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HRESULT Binding::Start(LPCWSTR url, DWORD flags) {
  if (!url) return INET_E_INVALID_URL;
  size_t scheme = 0;
  while (url[scheme] && url[scheme] != u':') ++scheme;
  if (!url[scheme] || scheme == 0) return INET_E_INVALID_URL;
  if (!RegisterWindowClass()) return E_FAIL;
  window_ = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window_) return E_OUTOFMEMORY;
  // The window holds a reference until the binding ends.
  AddRef();
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  lastReport_ = GetTickCount();
  // Checking at a quarter of the limit bounds the delay: with a limit of 8000 ms the timer runs
  // every 2000, so silence is noticed at roughly 8000 to 10000. A limit below 4 would divide to 0,
  // hence the 1.
  SetTimer(window_, kSilenceTimer, silenceLimit_ / 4 ? silenceLimit_ / 4 : 1, nullptr);

  // Starting from this code sends a scheme without a registered handler down the same path as a
  // handler that declines.
  HRESULT hr = INET_E_UNKNOWN_PROTOCOL;
  if (IClassFactory* registered = FindNameSpaceHandler(url, scheme)) {
    hr = StartProtocol(registered, url, flags);
    registered->Release();
  }
  if (hr == INET_E_UNKNOWN_PROTOCOL || hr == INET_E_USE_DEFAULT_PROTOCOLHANDLER) {
    if (IClassFactory* fallback = DefaultProtocolFactory(url, scheme)) {
      hr = StartProtocol(fallback, url, flags);
      fallback->Release();
    } else {
      hr = INET_E_UNKNOWN_PROTOCOL;
    }
  }
  // E_PENDING counts as started. On any other failure the client hears nothing, as the return
  // value carries the error. Setting ended_ makes later reports fail, and the Release gives back
  // the window's reference.
  if (FAILED(hr) && hr != E_PENDING) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
      queue_.clear();
    }
    if (protocol_) protocol_->Terminate(0);
    com::ReleaseAndClear(protocol_);
    KillTimer(window_, kSilenceTimer);
    DestroyWindow(window_);
    window_ = nullptr;
    Release();
    return hr;
  }
  return S_OK;
}

// Creates and starts a protocol; INET_E_USE_DEFAULT_PROTOCOLHANDLER lets
// the caller try the default one.
HRESULT Binding::StartProtocol(IClassFactory* factory, LPCWSTR url, DWORD flags) {
  IInternetProtocol* protocol = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&protocol));
  if (FAILED(hr) || !protocol) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  protocol_ = protocol;
  hr = protocol->Start(url, this, bindInfo_, flags, 0);
  if (hr == INET_E_USE_DEFAULT_PROTOCOLHANDLER) {
    {
      // Whatever it reported before giving up is not the binding's.
      std::lock_guard<std::mutex> hold(lock_);
      // wakePosted_ is left alone: a wake message already posted is still on its way and will
      // drain what the default protocol queues.
      queue_.clear();
    }
    protocol->Terminate(0);
    com::ReleaseAndClear(protocol_);
  }
  return hr;
}

HRESULT Binding::Queue(Report report) {
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_) return E_UNEXPECTED;
    // Continued reads are queued here as well, so a long transfer counts as activity for the
    // silence check.
    lastReport_ = GetTickCount();
    queue_.push_back(std::move(report));
    post = !wakePosted_;
    wakePosted_ = true;
  }
  if (post) PostMessageW(window_, kWakeMessage, 0, 0);
  return S_OK;
}

void Binding::Drain() {
  AddRef();  // End may give up the window's reference
  for (;;) {
    Report report;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (ended_ || queue_.empty()) {
        // Cleared under the same lock that saw the queue empty. Otherwise a report added in
        // between would find the flag set, post nothing and be left waiting.
        wakePosted_ = false;
        break;
      }
      report = std::move(queue_.front());
      queue_.pop_front();
    }
    Handle(report);
  }
  Release();
}

void Binding::Handle(Report& r) {
  switch (r.kind) {
    case Report::Kind::kProgress:
      client_->OnProgress(r.code, r.hasText ? r.text.c_str() : nullptr);
      break;
    case Report::Kind::kData:
      client_->OnDataNotification(r.code, r.progress, r.progressMax);
      // The client may abort inside its callback, so the state is asked again before the protocol
      // is touched.
      if (!Ended() && ReadSome() == Reading::kMore) Queue(Report{Report::Kind::kReadMore});
      break;
    case Report::Kind::kReadMore:
      if (ReadSome() == Reading::kMore) Queue(Report{Report::Kind::kReadMore});
      break;
    case Report::Kind::kSwitch:
      client_->OnSwitch(r.data);
      // Gives the protocol its data back on the binding's thread, which is what it asked for by
      // calling Switch.
      if (!Ended() && protocol_) protocol_->Continue(&r.data);
      break;
    case Report::Kind::kResult: {
      HRESULT result = static_cast<HRESULT>(r.code);
      // A success may arrive before all data was read, and the client must have the data before
      // the result. A failure goes straight to End. kEnded means the binding is already over, for
      // instance by a read error that was reported as its result.
      if (SUCCEEDED(result) && !dataComplete_) {
        Reading reading = ReadSome();
        if (reading == Reading::kEnded) break;
        if (reading == Reading::kMore) {
          // The rest of the data first, then this result again.
          std::lock_guard<std::mutex> hold(lock_);
          // Pushed in reverse: a queue holding X becomes read more, result, X. No wake is needed,
          // because Drain is still looping.
          queue_.push_front(std::move(r));
          queue_.push_front(Report{Report::Kind::kReadMore});
          break;
        }
      }
      End(result, r.error, r.hasText ? r.text.c_str() : nullptr);
      break;
    }
    case Report::Kind::kAbort:
      Abort();
      break;
  }
}

Binding::Reading Binding::ReadSome() {
  if (dataComplete_) return Reading::kComplete;
  BYTE buffer[kReadChunk];
  // At most 32 reads of 8192 bytes, 262144 in all, before kMore lets Handle deal with reports
  // already waiting.
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    // Asked before each read, as the client may have aborted in OnData and the protocol is then
    // released.
    if (Ended() || !protocol_) return Reading::kEnded;
    ULONG got = 0;
    HRESULT hr = protocol_->Read(buffer, sizeof buffer, &got);
    // A count past the buffer is the protocol's mistake; never hand on more.
    if (got > sizeof buffer) got = sizeof buffer;
    // Delivered before the result code is looked at, since the last bytes can come together with
    // S_FALSE.
    if (got && !Ended()) client_->OnData(buffer, got);
    if (hr == S_FALSE) {
      dataComplete_ = true;
      return Reading::kComplete;
    }
    if (hr == E_PENDING) return Reading::kWaiting;
    if (FAILED(hr)) {
      if (!Ended()) End(hr, 0, nullptr);
      return Reading::kEnded;
    }
    // Success without bytes is taken as nothing available yet; reading on would only spin.
    if (got == 0) return Reading::kWaiting;
  }
  return Reading::kMore;
}

// Marks the end under the lock before calling out, so the client gets one result even if it aborts
// from OnResult, and whatever the protocol reports during Terminate is refused.
void Binding::End(HRESULT result, DWORD error, const WCHAR* text) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_) return;
    ended_ = true;
    queue_.clear();
  }
  client_->OnResult(result, error, text);
  // Dropping the protocol here breaks the cycle with one that keeps its
  // sink after Terminate.
  if (protocol_) protocol_->Terminate(0);
  com::ReleaseAndClear(protocol_);
  KillTimer(window_, kSilenceTimer);
  // Cut off first, so messages sent while the window is destroyed go to the default procedure.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  window_ = nullptr;
  // This may delete the object, so nothing may follow it; Drain and Stop hold a reference of their
  // own around the call.
  Release();  // the window's reference
}

// From another thread this returns before the binding has ended, and the abort waits its turn
// behind earlier reports. After the end it does nothing.
void Binding::Abort() {
  if (GetCurrentThreadId() != thread_) {
    Queue(Report{Report::Kind::kAbort});
    return;
  }
  Stop(E_ABORT);
}

void Binding::CheckSilence() {
  DWORD since;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_) return;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100 gives
    // 0x200, 512 ms.
    since = GetTickCount() - lastReport_;
  }
  if (since >= silenceLimit_) Stop(INET_E_DOWNLOAD_FAILURE);
}

// What the protocol reports while it aborts is dropped by End, which
// runs right after on this thread.
void Binding::Stop(HRESULT reason) {
  if (Ended()) return;
  AddRef();
  if (protocol_) protocol_->Abort(reason, 0);
  End(reason, 0, nullptr);
  Release();
}

// The handle is stored only after Start returned, so it is still null for anything that runs
// during it. The creation reference becomes the caller's, to be returned with ReleaseBinding;
// after a failure it is dropped here.
HRESULT StartBinding(LPCWSTR url, IInternetBindInfo* bindInfo, DWORD flags, BindingClient* client,
                     Binding** binding, DWORD silenceLimit) {
  if (!binding) return E_POINTER;
  *binding = nullptr;
  if (!bindInfo || !client) return E_INVALIDARG;
  auto* made = new (std::nothrow) Binding(client, bindInfo, silenceLimit ? silenceLimit : 1);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->Start(url, flags);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *binding = made;
  return S_OK;
}

void AbortBinding(Binding* binding) {
  if (binding) binding->Abort();
}

bool BindingEnded(Binding* binding) { return !binding || binding->Ended(); }

// Does not stop a running binding: the window's reference keeps it alive and calling its client,
// so a client about to go must abort first.
void ReleaseBinding(Binding* binding) {
  if (binding) binding->Release();
}

}  // namespace qx::inet
