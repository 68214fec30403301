// What the browser hosts of both kinds share around their threads: waits
// on the main thread that keep its messages flowing, the lock taken while
// serving, subnet URLs, the temporary page's path and the error boxes of
// navigation and scripts.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/windows.h"

// One step of a wait on the main thread: its window messages handled
// (without an application, at least those sent from a browser thread),
// then a sleep of the given length (none for 0).
void Browser_wait_step(DWORD milliseconds);
// A pause of a wait on the main thread inside a browser's call: what other
// threads send it is served before and after, and nothing posted (no
// timer), which may close the session and destroy the browser under the
// call.
void Browser_serve_sends(DWORD milliseconds);
// The lock of a browser thread, taken on the main thread: the thread may
// hold it while it sends to the main thread's windows, so those messages
// are served meanwhile, and only those (no posted message, no timer).
// `wanted` tells the thread that the main thread
// waits (see Browser_thread_relock). The wait pauses in real time, never
// on the platform clock, and ends without the lock after `boundMs`.
std::unique_lock<std::mutex> Browser_lock_serving(std::mutex& lock, std::atomic<int>& wanted,
                                                  DWORD boundMs = INFINITE);
// How long the main thread waits for a busy browser thread before it goes
// on without what it wanted from it.
constexpr DWORD kBrowserWaitMs = 3000;
// How many of those bounded waits ran out so far, in the whole run: what
// the main thread waited for a busy thread and went on without.
unsigned Browser_waits_run_out();
// What a browser thread shares with its browser, at the head of both
// kinds' thread states.
struct BrowserThreadShared {
  std::mutex lock;
  std::atomic<int> wanted{0};  // main threads waiting for the lock
  // Set under the lock: the browser has gone.
  std::atomic<bool> detached{false};
  // Browser thread only: it holds the lock itself.
  bool threadHolds = false;
  // Calls into the browser under way while another thread held the lock
  // (see BrowserThreadCall); a close waits for them after it detached.
  std::atomic<int> callsWithoutLock{0};
  // Zooms handed to the thread that it has not laid out yet.
  std::atomic<int> zoomsDue{0};
  // What replaces the page the thread works on: the main thread's requests
  // that do (Browser_replaces_page) posted and taken, and a close begun. A
  // page's parse on the thread gives up while one is pending, so that the
  // request is taken at once, not after the page it makes pointless.
  std::atomic<unsigned> replacesAsked{0};
  std::atomic<unsigned> replacesTaken{0};
  std::atomic<bool> closing{false};
};
// Whether a thread message of the main thread replaces the page: a
// navigation, Stop, Refresh, a history step.
bool Browser_replaces_page(UINT message);
// Posts a message to the browser thread, counted when it replaces the page.
bool Browser_post_to_thread(BrowserThreadShared& shared, DWORD thread, UINT message, WPARAM wParam,
                            LPARAM lParam);
// The browser thread's loop took a message from its queue: the requests
// that replace the page are taken once none is left in it.
void Browser_thread_took(BrowserThreadShared& shared);
// A close begins: the thread's page work gives up (see `closing`).
void Browser_closing(BrowserThreadShared& shared);
// Test control: called on a browser thread each time its page work asks
// whether to give up, before the answer is read; null for none.
void Browser_page_work_hook_for_test(void (*hook)(const BrowserThreadShared& shared));
// The close's side: after marking the browser detached, waits (serving the
// main thread's messages) until no call that began without the lock is
// still in the browser.
void Browser_wait_for_calls(BrowserThreadShared& shared);
// The browser thread kept between its messages while the main thread sends
// to its windows: it serves those sends at once, in its wait for a message
// or for the lock (`wanted` stays counted while held). Not kept (Held()
// false) when the thread stayed busy for `boundMs`; the caller goes on
// without the sends.
class BrowserSendHold {
 public:
  BrowserSendHold(std::mutex& lock, std::atomic<int>& wanted, DWORD boundMs);
  ~BrowserSendHold();
  BrowserSendHold(const BrowserSendHold&) = delete;
  BrowserSendHold& operator=(const BrowserSendHold&) = delete;
  bool Held() const { return hold_.owns_lock(); }

 private:
  std::atomic<int>& wanted_;
  std::unique_lock<std::mutex> hold_;
};
// The browser thread takes its lock again for its next message, after a
// main thread that waits for it: a page that keeps the thread busy never
// keeps the main thread out.
void Browser_thread_relock(std::unique_lock<std::mutex>& hold, const std::atomic<int>& wanted);
// The browser thread's own hold of its lock; Relock as above.
class BrowserThreadHold {
 public:
  explicit BrowserThreadHold(BrowserThreadShared& shared);
  ~BrowserThreadHold();
  BrowserThreadHold(const BrowserThreadHold&) = delete;
  BrowserThreadHold& operator=(const BrowserThreadHold&) = delete;
  void Lock();
  void Relock();
  void Unlock();
  bool Owns() const { return owns_; }

 private:
  BrowserThreadShared& shared_;
  bool owns_ = false;
};
// Called by a browser thread as it begins (its state) and ends (null); its
// page work gives up while a request that replaces the page is pending.
void Browser_thread_serves(BrowserThreadShared* shared);
// A call into a browser from its thread's windows or the control's events.
// The browser stands still for it when the thread holds its lock (one of
// its own messages). A message served between the thread's own (another
// thread sent it) takes the lock for the call when it is free; when the
// main thread holds it (it waits on its send, reads the thread's state, or
// a close detaches the browser), the call is counted instead, and a close
// waits for it before it frees the browser. Live() is false when the
// browser has gone. Off a browser thread nothing is taken and Live() is
// true.
class BrowserThreadCall {
 public:
  BrowserThreadCall();
  ~BrowserThreadCall();
  BrowserThreadCall(const BrowserThreadCall&) = delete;
  BrowserThreadCall& operator=(const BrowserThreadCall&) = delete;
  bool Live() const { return live_; }
  // Lets go of a lock taken here, before a long part (a layout) that
  // reaches nothing of the browser.
  void Let_go();

 private:
  BrowserThreadShared* shared_;
  bool took_ = false;
  bool counted_ = false;
  bool live_ = true;
};
// A message for a window whose browser has gone: the procedure the close
// put back, else the default (`hook` is the browser's own).
LRESULT Browser_window_unhooked(HWND window, WNDPROC hook, UINT message, WPARAM wParam, LPARAM lParam);
// The zoom level the window answers to BDW_GET_ZOOM (`cached` as wParam).
// From another thread than the browser's (`thread`) the cached level is
// taken as it is, the browser thread keeping it current after each page;
// with none cached the thread is asked, for kBrowserWaitMs at most (then
// the cached -1 stays).
int Browser_ask_zoom(HWND window, DWORD thread, int cached, LPARAM lParam);
// The page laid out again at `level` by the window of the browser thread
// (`thread`), which may take that thread seconds. From another thread the
// main thread does not wait: the zoom is counted in `due` until the window
// has laid out (its lParam 1 says so), and what the main thread would send
// the window meanwhile it hands to the thread instead.
void Browser_set_zoom(HWND window, DWORD thread, int level, std::atomic<int>& due);
// A subnet-relative host rewritten; the URL itself otherwise.
std::u16string Browser_converted_url(const std::u16string& url);
// Whether two texts are equal, ASCII letters in any case.
bool Browser_equal_no_case(const WCHAR* a, const WCHAR* b);
// Whether the message is user input a page window notes as activity: the
// mouse (0x200 to 0x20D), keys (0x100 to 0x108, 0x10D to 0x10F) and the
// input method (0x281 to 0x291).
bool Browser_is_input_message(UINT message);
// Whether the page at the URL is a console's: it ends (any case) in
// "/isapi_sapcnsl.dll" or "/webconsole/run". False for null.
bool Browser_console_url(const WCHAR* url);
// The temporary page's path: the platform's temporary folder (else
// "\Temp\") and the name of `nameFormat` with the session number; empty
// when it does not fit in `capacity` characters with its terminator.
std::u16string Browser_temporary_page_path(const char* nameFormat, int session, size_t capacity);
// Whether the URL is a file:// URL whose last path part is the file's name
// (any case): the temporary page is shown.
bool Browser_shows_file(const WCHAR* url, const WCHAR* path);
// "Error 0x%08X reported during navigation:\n<url>" ("Navigation Error"),
// or "... executing script:\n<text>" ("Script Error"), owned by `owner`.
void Browser_navigation_error(HWND owner, HRESULT hr, const std::u16string& url);
void Browser_script_error(HWND owner, HRESULT hr, const std::u16string& script);
