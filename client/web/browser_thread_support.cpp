// What the browser hosts of both kinds share around their threads.
#include "client/web/browser_thread_support.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/runtime/dialogs.h"
#include "client/runtime/message_box.h"
#include "client/web/browser_ie.h"
#include "client/web/browser_pie.h"
#include "client/web/http_handler.h"
#include "platform/core/codepage.h"
#include "platform/kernel/work_stop.h"

void Browser_wait_step(DWORD milliseconds) {
  if (Process_pending_messages()) {
    MSG message;
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
  }
  if (milliseconds) Sleep(milliseconds);
}

namespace {

std::atomic<unsigned> g_waitsRunOut{0};

// Only what other threads send is served while the lock is awaited: the
// thread may hold it while it sends to the main thread's windows. A posted
// message waits for the main loop: run here, one that closed the session
// destroyed the browser whose call waits for the lock.
void Serve_sends() {
  MSG message;
  PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

void Browser_serve_sends(DWORD milliseconds) {
  Serve_sends();
  if (!milliseconds) return;
  Sleep(milliseconds);
  Serve_sends();
}

namespace {

// With `keepWanted` the count stays up while the lock is held.
std::unique_lock<std::mutex> Lock_serving(std::mutex& lock, std::atomic<int>& wanted, DWORD boundMs,
                                          bool keepWanted) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  ++wanted;
  for (;;) {
    std::unique_lock<std::mutex> hold(lock, std::try_to_lock);
    if (hold.owns_lock() || (boundMs != INFINITE && std::chrono::steady_clock::now() >= end)) {
      if (!(keepWanted && hold.owns_lock())) --wanted;
      if (!hold.owns_lock()) ++g_waitsRunOut;
      return hold;
    }
    Serve_sends();
    // Not a timed wait: it ends when the thread lets the lock go, which
    // does not move the platform clock (a clock that stands still, as a
    // manual one does, would keep a clock sleep here waiting for ever).
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

unsigned Browser_waits_run_out() { return g_waitsRunOut.load(); }

std::unique_lock<std::mutex> Browser_lock_serving(std::mutex& lock, std::atomic<int>& wanted, DWORD boundMs) {
  return Lock_serving(lock, wanted, boundMs, false);
}

BrowserSendHold::BrowserSendHold(std::mutex& lock, std::atomic<int>& wanted, DWORD boundMs)
    : wanted_(wanted), hold_(Lock_serving(lock, wanted, boundMs, true)) {}

BrowserSendHold::~BrowserSendHold() {
  if (!hold_.owns_lock()) return;
  // The thread, waiting for the lock, serves sends until the count falls.
  hold_.unlock();
  --wanted_;
}

void Browser_thread_relock(std::unique_lock<std::mutex>& hold, const std::atomic<int>& wanted) {
  while (wanted.load() > 0) {
    // What the waiting main thread sends meanwhile is served.
    MSG message;
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  hold.lock();
}

BrowserThreadHold::BrowserThreadHold(BrowserThreadShared& shared) : shared_(shared) { Lock(); }

BrowserThreadHold::~BrowserThreadHold() { Unlock(); }

void BrowserThreadHold::Lock() {
  shared_.lock.lock();
  owns_ = shared_.threadHolds = true;
}

void BrowserThreadHold::Relock() {
  std::unique_lock<std::mutex> hold(shared_.lock, std::defer_lock);
  Browser_thread_relock(hold, shared_.wanted);
  hold.release();
  owns_ = shared_.threadHolds = true;
}

void BrowserThreadHold::Unlock() {
  if (!owns_) return;
  owns_ = shared_.threadHolds = false;
  shared_.lock.unlock();
}

namespace {
thread_local BrowserThreadShared* t_serving = nullptr;
}  // namespace

namespace {

std::atomic<void (*)(const BrowserThreadShared&)> g_pageWorkHook{nullptr};

bool Page_replaced(const void* data) {
  const auto& shared = *static_cast<const BrowserThreadShared*>(data);
  if (auto hook = g_pageWorkHook.load()) hook(shared);
  return shared.closing || shared.replacesAsked != shared.replacesTaken;
}

// The messages that replace the page, by ranges of their numbers.
constexpr std::pair<UINT, UINT> kReplacing[] = {
    {BTM_NAVIGATE, BTM_GO_FORWARD}, {BTM_GO_TO_HISTORY, BTM_GO_TO_HISTORY}, {BTM_GO_BY_AS_PAGE, BTM_GO_BY_AS_PAGE}};

}  // namespace

void Browser_thread_serves(BrowserThreadShared* shared) {
  t_serving = shared;
  qx::kernel::SetThreadWorkStop(shared ? &Page_replaced : nullptr, shared);
}

bool Browser_replaces_page(UINT message) {
  for (const auto& [first, last] : kReplacing)
    if (message >= first && message <= last) return true;
  return false;
}

bool Browser_post_to_thread(BrowserThreadShared& shared, DWORD thread, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  // Counted before it can be taken (see Browser_thread_took).
  if (Browser_replaces_page(message)) ++shared.replacesAsked;
  return thread && PostThreadMessage(thread, message, wParam, lParam);
}

void Browser_thread_took(BrowserThreadShared& shared) {
  const unsigned asked = shared.replacesAsked;
  if (asked == shared.replacesTaken) return;
  // Every request asked so far is taken once none is left in the queue
  // (one that a nested loop took, or whose post failed, as well). One
  // counted but not yet posted is taken with them: its page's parse then
  // runs to its end, no longer.
  MSG queued;
  for (const auto& [first, last] : kReplacing)
    if (PeekMessage(&queued, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), first, last, PM_NOREMOVE | PM_QS_POSTMESSAGE)) return;
  shared.replacesTaken = asked;
}

void Browser_closing(BrowserThreadShared& shared) { shared.closing = true; }

void Browser_page_work_hook_for_test(void (*hook)(const BrowserThreadShared&)) { g_pageWorkHook = hook; }

BrowserThreadCall::BrowserThreadCall() : shared_(t_serving) {
  if (!shared_ || shared_->threadHolds) {
    live_ = !shared_ || !shared_->detached;
    return;
  }
  if (shared_->lock.try_lock()) {
    took_ = shared_->threadHolds = true;
  } else {
    // Counted before the look at `detached`, which a close sets before it
    // looks at the count: one of the two sees the other.
    ++shared_->callsWithoutLock;
    counted_ = true;
  }
  live_ = !shared_->detached;
}

BrowserThreadCall::~BrowserThreadCall() { Let_go(); }

void BrowserThreadCall::Let_go() {
  if (took_) {
    took_ = shared_->threadHolds = false;
    shared_->lock.unlock();
  }
  if (counted_) {
    counted_ = false;
    --shared_->callsWithoutLock;
  }
}

void Browser_wait_for_calls(BrowserThreadShared& shared) {
  while (shared.callsWithoutLock.load() > 0) Browser_wait_step(1);
}

LRESULT Browser_window_unhooked(HWND window, WNDPROC hook, UINT message, WPARAM wParam, LPARAM lParam) {
  auto now = reinterpret_cast<WNDPROC>(GetWindowLongPtr(window, GWLP_WNDPROC));
  if (now && now != hook) return CallWindowProc(now, window, message, wParam, lParam);
  return DefWindowProc(window, message, wParam, lParam);
}

int Browser_ask_zoom(HWND window, DWORD thread, int cached, LPARAM lParam) {
  const WPARAM wParam = static_cast<WPARAM>(static_cast<LONG>(cached));
  if (thread == GetCurrentThreadId()) return static_cast<int>(SendMessage(window, BDW_GET_ZOOM, wParam, lParam));
  if (cached >= 0) return cached;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeout(window, BDW_GET_ZOOM, wParam, lParam, SMTO_NORMAL, kBrowserWaitMs, &answer)) {
    ++g_waitsRunOut;
    return cached;
  }
  return static_cast<int>(static_cast<LONG_PTR>(answer));
}

void Browser_set_zoom(HWND window, DWORD thread, int level, std::atomic<int>& due) {
  if (thread == GetCurrentThreadId()) {
    SendMessage(window, BDW_SET_ZOOM, static_cast<WPARAM>(level), 0);
    return;
  }
  ++due;
  if (!SendNotifyMessage(window, BDW_SET_ZOOM, static_cast<WPARAM>(level), 1)) --due;
}

std::u16string Browser_converted_url(const std::u16string& url) {
  std::vector<WCHAR> buffer(url.size() + 101);
  if (ConvertSubnetUrl(url.c_str(), buffer.data(), buffer.size())) return std::u16string(buffer.data());
  return url;
}

bool Browser_equal_no_case(const WCHAR* a, const WCHAR* b) {
  auto lower = [](WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

bool Browser_is_input_message(UINT message) {
  return (message >= 0x200 && message <= 0x20D) || (message >= 0x100 && message <= 0x108) ||
         (message >= 0x10D && message <= 0x10F) || (message >= 0x281 && message <= 0x291);
}

bool Browser_console_url(const WCHAR* url) {
  if (!url) return false;
  size_t length = 0;
  while (url[length]) ++length;
  for (const char16_t* tail : {u"/isapi_sapcnsl.dll", u"/webconsole/run"}) {
    const size_t tailLength = std::char_traits<char16_t>::length(tail);
    if (tailLength <= length && Browser_equal_no_case(url + length - tailLength, tail)) return true;
  }
  return false;
}

std::u16string Browser_temporary_page_path(const char* nameFormat, int session, size_t capacity) {
  WCHAR folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPath(MAX_PATH, folder);
  std::u16string path = length && length < MAX_PATH && (folder[length - 1] == u'\\' || folder[length - 1] == u'/')
                            ? std::u16string(folder)
                            : std::u16string(u"\\Temp\\");
  char name[40];
  qx_snprintf(name, sizeof name, nameFormat, session);
  path += qx::Widen(name);
  return path.size() < capacity ? path : std::u16string();
}

static const WCHAR* Last_part(const WCHAR* text) {
  const WCHAR* last = text;
  for (const WCHAR* p = text; *p; ++p)
    if (*p == u'\\' || *p == u'/') last = p + 1;
  return last;
}

bool Browser_shows_file(const WCHAR* url, const WCHAR* path) {
  if (!url || !path) return false;
  static constexpr char16_t kScheme[] = u"file://";
  for (size_t i = 0; kScheme[i]; ++i) {
    WCHAR c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return Browser_equal_no_case(Last_part(url), Last_part(path));
}

static void Error_box(HWND owner, HRESULT hr, const char16_t* what, const std::u16string& subject,
                      const char16_t* caption) {
  char code[16];
  qx_snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  const std::u16string text = u"Error " + qx::Widen(code) + what + subject;
  Message_box(owner, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

void Browser_navigation_error(HWND owner, HRESULT hr, const std::u16string& url) {
  Error_box(owner, hr, u" reported during navigation:\n", url, u"Navigation Error");
}

void Browser_script_error(HWND owner, HRESULT hr, const std::u16string& script) {
  Error_box(owner, hr, u" reported executing script:\n", script, u"Script Error");
}
