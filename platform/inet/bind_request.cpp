/*
 * Answers a protocol's questions about one fetch from a fixed copy of the settings, and keeps what
 * the protocol reports of its HTTP exchange. A mutex guards the two recorded lists, because a
 * protocol may call in from a thread of its own. The second half drives a binding without a
 * browser: the recorder starts it, then pumps the thread's messages, since the binding delivers
 * its reports through a window of that thread. Its callbacks therefore append to the report list
 * without a lock.
 */
#include "platform/inet/bind_request.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/codepage.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

namespace qx::inet {
namespace {

// The copy, terminator included, comes from the COM task allocator, so the receiver frees it with
// CoTaskMemFree. Null when memory runs out.
LPWSTR TaskText(const std::u16string& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy) memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

}  // namespace

BindRequest* BindRequest::Create(const Settings& settings) { return new (std::nothrow) BindRequest(settings); }

HRESULT BindRequest::GetBindInfo(DWORD* flags, BINDINFO* info) {
  if (!flags || !info) return E_INVALIDARG;
  // Callers built against an older, shorter record still get its fields.
  if (info->cbSize < offsetof(BINDINFO, dwOptions)) return E_INVALIDARG;
  ULONG size = info->cbSize;
  *flags = settings_.bindFlags;
  // Built at full size in a local, then cut to the caller's size by the copy at the end, so a
  // shorter record is not written past its end. In a longer one, the bytes past this structure
  // stay as they were.
  BINDINFO filled{};
  filled.cbSize = size;
  filled.dwBindVerb = settings_.verb;
  if (settings_.verb == BINDVERB_CUSTOM) filled.szCustomVerb = TaskText(settings_.customVerb);
  if (!settings_.body.empty()) {
    // Each call makes a new block, so the receiver can release its medium and a later call still
    // finds the body in the settings.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, settings_.body.size());
    if (!memory) return E_OUTOFMEMORY;
    memcpy(GlobalLock(memory), settings_.body.data(), settings_.body.size());
    GlobalUnlock(memory);
    if (settings_.medium == BodyMedium::kGlobal) {
      filled.stgmedData.tymed = TYMED_HGLOBAL;
      filled.stgmedData.hGlobal = memory;
    } else {
      IStream* stream = nullptr;
      // TRUE hands the memory to the stream, which frees it on its last release; only a failed
      // creation leaves it to be freed here.
      if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return E_OUTOFMEMORY;
      }
      // The reader seeks to the start itself; leave the stream at its end.
      LARGE_INTEGER end{};
      stream->Seek(end, STREAM_SEEK_END, nullptr);
      filled.stgmedData.tymed = TYMED_ISTREAM;
      filled.stgmedData.pstm = stream;
    }
    // The exact length has to travel separately, because a global block may be larger than the
    // size asked for.
    filled.cbstgmedData = static_cast<DWORD>(settings_.body.size());
  }
  memcpy(info, &filled, std::min<size_t>(size, sizeof filled));
  return S_OK;
}

HRESULT BindRequest::GetBindString(ULONG kind, LPOLESTR* texts, ULONG count, ULONG* fetched) {
  if (!texts || !fetched || count == 0) return E_INVALIDARG;
  *fetched = 0;
  // The default-setting answer leaves the choice to the protocol. At most one string is given,
  // however many slots the caller offers.
  if (kind != BINDSTRING_POST_DATA_MIME || settings_.postDataMime.empty()) return INET_E_USE_DEFAULT_SETTING;
  texts[0] = TaskText(settings_.postDataMime);
  if (!texts[0]) return E_OUTOFMEMORY;
  *fetched = 1;
  return S_OK;
}

HRESULT BindRequest::QueryService(REFGUID service, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (service != IID_IHttpNegotiate) return E_NOINTERFACE;
  return QueryInterface(iid, object);
}

HRESULT BindRequest::BeginningTransaction(LPCWSTR url, LPCWSTR, DWORD, LPWSTR* additional) {
  if (!additional) return E_INVALIDARG;
  {
    // Only the list needs the lock; the settings are const and are read outside it.
    std::lock_guard<std::mutex> hold(lock_);
    transactions_.push_back(url ? url : u"");
  }
  *additional = settings_.extraHeaders.empty() ? nullptr : TaskText(settings_.extraHeaders);
  return S_OK;
}

HRESULT BindRequest::OnResponse(DWORD status, LPCWSTR responseHeaders, LPCWSTR, LPWSTR* additional) {
  if (additional) *additional = nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  responses_.push_back({status, responseHeaders ? responseHeaders : u""});
  return S_OK;
}

// Hands out a copy made under the lock, so the caller can walk it while the protocol adds more.
std::vector<BindRequest::Response> BindRequest::Responses() {
  std::lock_guard<std::mutex> hold(lock_);
  return responses_;
}

std::vector<std::u16string> BindRequest::TransactionUrls() {
  std::lock_guard<std::mutex> hold(lock_);
  return transactions_;
}

HRESULT BindingRecorder::Start(LPCWSTR url, BindRequest* request, DWORD flags, DWORD silenceLimit) {
  return StartBinding(url, request, flags, this, &binding_, silenceLimit);
}

// Tests the condition before anything else, so a condition already met succeeds even with a time
// of 0. It is tested again after each message, leaving later messages in the queue once it holds.
// The deadline is looked at only when the queue has run empty.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polled in real time: under a test's manual clock a platform wait
    // would not time out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The condition is a plain function pointer, which a lambda can become only without captures; that
// is why the recorder and the count are passed as arguments.
bool BindingRecorder::PumpUntil(bool (*done)(const BindingRecorder&, size_t), size_t count, DWORD milliseconds) {
  return PumpMessagesUntil([&] { return done(*this, count); }, milliseconds);
}

bool BindingRecorder::Wait(DWORD milliseconds) {
  return PumpUntil([](const BindingRecorder& r, size_t) { return r.ended_; }, 0, milliseconds);
}

bool BindingRecorder::WaitForReports(size_t count, DWORD milliseconds) {
  return PumpUntil([](const BindingRecorder& r, size_t n) { return r.reports_.size() >= n; }, count,
                   milliseconds);
}

void BindingRecorder::Abort() { AbortBinding(binding_); }

// Aborting first ends the binding, so it makes no calls to a recorder that is gone. This must run
// on the thread that called Start, since an abort from another thread is merely queued. OnResult
// may still arrive during the abort, while the members are alive.
BindingRecorder::~BindingRecorder() {
  if (binding_) {
    AbortBinding(binding_);
    ReleaseBinding(binding_);
  }
}

void BindingRecorder::OnProgress(ULONG status, LPCWSTR text) {
  reports_.push_back({Report::Kind::kProgress, status, 0, 0, 0, text ? text : u"", GetCurrentThreadId()});
}

void BindingRecorder::OnDataNotification(DWORD flags, ULONG progress, ULONG progressMax) {
  reports_.push_back({Report::Kind::kDataNotification, flags, progress, progressMax, 0, u"", GetCurrentThreadId()});
}

void BindingRecorder::OnData(const BYTE* data, ULONG size) {
  body_.append(reinterpret_cast<const char*>(data), size);
  reports_.push_back({Report::Kind::kData, size, 0, 0, 0, u"", GetCurrentThreadId()});
}

// The switch's fields borrow the general ones: flags 1 and state 200 become code and progress, and
// the transcript shows "switch 1 200".
void BindingRecorder::OnSwitch(const PROTOCOLDATA& data) {
  reports_.push_back({Report::Kind::kSwitch, data.grfFlags, data.dwState, data.cbData, 0, u"", GetCurrentThreadId()});
}

void BindingRecorder::OnResult(HRESULT result, DWORD error, LPCWSTR text) {
  reports_.push_back(
      {Report::Kind::kResult, static_cast<ULONG>(result), 0, 0, error, text ? text : u"", GetCurrentThreadId()});
  ended_ = true;
  result_ = result;
}

// Progress text is appended outside the fixed buffer, so its length does not matter; the other
// lines hold numbers only. An aborted binding ends with "result 0x80004004 0".
std::vector<std::string> BindingRecorder::Transcript() const {
  std::vector<std::string> lines;
  char line[96];
  for (const auto& r : reports_) {
    switch (r.kind) {
      case Report::Kind::kProgress:
        snprintf(line, sizeof line, "progress %u", r.code);
        lines.push_back(line + (r.text.empty() ? std::string() : " " + NarrowUtf8(r.text)));
        continue;
      case Report::Kind::kDataNotification:
        snprintf(line, sizeof line, "data %u %u/%u", r.code, r.progress, r.progressMax);
        break;
      case Report::Kind::kData: snprintf(line, sizeof line, "bytes %u", r.code); break;
      case Report::Kind::kSwitch: snprintf(line, sizeof line, "switch %u %u", r.code, r.progress); break;
      case Report::Kind::kResult: snprintf(line, sizeof line, "result 0x%08X %u", r.code, r.error); break;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace qx::inet
