// The web connection table and the call-through interface. The table is
// written only on the main thread; the browser threads only read entries
// and post messages.
#include "client/runtime/active_state.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/idle_state.h"
#include "client/runtime/startup_state.h"
#include "client/web/web_connections.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/diagnostics_state.h"
#include "client/display/screen_view.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_server.h"
#include "client/net/network_log.h"
#include "client/peripherals/usage_counters.h"
#include "client/runtime/activity.h"
#include "client/runtime/beeps.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/session.h"
#include "client/web/browser.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connect.h"
#include "client/web/web_connection.h"
#include "client/web/web_items.h"
#include "client/web/web_script_links.h"
#include "client/web/web_services.h"
#include "client/web/web_session_close.h"

namespace {

constexpr int kSessions = 4;
// Indexed by session number, 0 to 3; null means the session has no browser. Overwriting an entry
// does not delete the browser it held, so that one must be closed first.
CBrowser* g_apBrowsers[kSessions] = {};

// Turns an out-of-range session, such as -1 or 4, into null, so callers treat it like a session
// without a browser.
CBrowser* Entry(int session) { return session >= 0 && session < kSessions ? g_apBrowsers[session] : nullptr; }
CBrowser* Active() { return Entry(g_nActiveSession); }

// Each page of the tree below `page`, depth first, until `visit` answers
// true.
template <typename Visit>
CBrowserPage* Find_page(CBrowser* browser, CBrowserPage* page, bool allFrames, Visit visit) {
  // Without allFrames only the starting page is visited, as the step to the next page yields null
  // at once.
  for (CBrowserPage* at = page; at; at = allFrames ? browser->GetNextPage(at) : nullptr) {
    if (visit(at)) return at;
  }
  return nullptr;
}

// Where the text occurs in the source (case-folded when asked), or null.
const char* Find_in_source(const char* source, int length, const char* text, bool ignoreCase) {
  if (!source || !text) return nullptr;
  const size_t wanted = std::strlen(text);
  // An empty text counts as not found. The loop below compares only where the whole text still
  // fits: in 10 characters, a text of 3 is tried at 0 to 7.
  if (wanted == 0 || wanted > static_cast<size_t>(length)) return nullptr;
  for (size_t at = 0; at + wanted <= static_cast<size_t>(length); ++at) {
    const int differs = ignoreCase ? _strnicmp(source + at, text, wanted) : std::strncmp(source + at, text, wanted);
    if (differs == 0) return source + at;
  }
  return nullptr;
}

void Copy_text(char* buffer, int size, const char* from, int length) {
  if (!buffer || size <= 0) return;
  // One place is kept for the terminator, and a negative length copies nothing: 10 characters into
  // a buffer of 4 give 3 and the terminator.
  const int copied = std::max(0, std::min(length, size - 1));
  if (copied) std::memcpy(buffer, from, copied);
  buffer[copied] = 0;
}

}  // namespace

CBrowser* Web_browser(int session) { return Entry(session); }

// Compares addresses without touching the object, so a caller may ask about a browser that has
// since been deleted.
bool Is_browser_in_table(const CBrowser* browser) {
  if (!browser) return false;
  return std::find(std::begin(g_apBrowsers), std::end(g_apBrowsers), browser) != std::end(g_apBrowsers);
}

// Stored and cleared by the life functions (web_connect.cpp,
// web_session_close.cpp).
void Store_web_browser(int session, CBrowser* browser) {
  if (session >= 0 && session < kSessions) g_apBrowsers[session] = browser;
}

int InitWebConnections() {
  // Only forgets the entries; a browser still stored here would not be closed, so this belongs
  // before the first CreateWebConnection.
  std::fill(std::begin(g_apBrowsers), std::end(g_apBrowsers), nullptr);
  Create_web_script_mutex();
  return 1;
}

void CloseAllWebConnections() {
  // Queued actions are pushed with a browser pointer (see WebConnectionIdaLink), so they are
  // dropped before the browsers are closed.
  Web_services().deferred_actions().Clear();
  Close_web_script_queue();
  for (int session = 0; session < kSessions; ++session) CloseWebConnection(session, 1);
  const DWORD start = GetTickCount();
  // Waits about five seconds at most for the HTTP handler mutex to go, handling messages meanwhile
  // so that this thread's windows still answer. The unsigned difference stays right when the tick
  // count wraps.
  while (Http_handler_mutex_exists() && GetTickCount() - start < 5000) {
    Process_pending_messages();
    Sleep(1);
  }
  Restore_system_browser_settings();
}

void WebConnectionActivate(int session) {
  // The overlay is shared by all sessions, so it goes even when the new session has no browser;
  // WebConnectionIdle lays its own messages again as needed.
  WebConnectionCloseMessage();
  for (int other = 0; other < kSessions; ++other) {
    if (other != session && g_apBrowsers[other]) g_apBrowsers[other]->Show(0);
  }
  CBrowser* browser = Entry(session);
  if (!browser) return;
  if (g_pSettings->WebOption17) browser->RegisterHttpAgain();
  browser->Show(Diagnostics_mode_on() ? 0 : 1);
  if (HWND document = browser->GetDocumentWindow()) {
    InvalidateRect(document, nullptr, TRUE);
    // A browser thread's window is painted by that thread when it next takes
    // its messages: painting it from here would wait for it, and with it for
    // a long layout of its page.
    if (GetWindowThreadProcessId(document, nullptr) == GetCurrentThreadId()) UpdateWindow(document);
    if (CScreenView* view = Web_services().view()) {
      view->StatusIcons().Update(nullptr, 1);
      view->RepaintButtons();
    }
  }
}

// Runs one idle pass and answers non-zero when there is more to do. The active browser's state and
// overlay come first, then the idle work of the browsers in the table, and the next deferred
// action only when none of them asks for more. While the out-of-range notice applies to the active
// browser, the pass returns before the last two, so deferred actions wait for the network.
int WebConnectionIdle() {
  Start_next_script_request();
  if (CBrowser* browser = Active()) {
    const int session = g_nActiveSession;
    if (browser->IsStateChanged()) {
      Note_activity(3);
      // Cleared before the refresh, so a change reported while it runs is seen on the next pass.
      browser->ClearStateChanged();
      Web_services().refresh_active_session(session);
    }
    if (g_pSettings->WebConnectSetting && !g_dwNetworkAvailable) {
      // The flag says the notice was laid, the overlay test that a box is still up; if it was
      // closed meanwhile, the notice is laid again.
      if (WebConnectionMessageShown() && browser->IsOutOfRangeShown()) return 0;
      WCHAR text[121] = u"Network Out of Range";
      if (const char* configured = g_pSettings->UnableToConnectText; configured && configured[0]) {
        const int length = static_cast<int>(strnlen(configured, 120));
        const int converted = MultiByteToWideChar(CP_ACP, 0, configured, length, text, 120);
        // A conversion with an explicit length writes no terminator. At most 120 bytes are
        // converted, so the index stays within the 121 elements; a failed conversion leaves an
        // empty text, for which WebConnectionShowMessage shows nothing.
        text[converted > 0 ? converted : 0] = 0;
      }
      WebConnectionShowMessage(session, text, 0);
      browser->SetOutOfRangeShown(1);
      return 0;
    }
    // Closing this notice also makes room for the lock message: in control mode the test below
    // then finds no overlay and lays it again in the same pass.
    if (browser->IsOutOfRangeShown()) {
      browser->SetOutOfRangeShown(0);
      WebConnectionCloseMessage();
    }
    WebConnectionSignalEvent(session, 0);
    if (!Monitor_control_mode()) {
      if (browser->IsLockedShown()) {
        browser->SetLockedShown(0);
        WebConnectionCloseMessage();
      }
    } else if (!(WebConnectionMessageShown() && browser->IsLockedShown())) {
      WebConnectionShowMessage(session, u"-- Session Locked --", 0);
      browser->SetLockedShown(1);
    }
  }
  int more = 0;
  for (CBrowser* browser : g_apBrowsers) {
    // There is no early exit: each browser gets its idle call, even once another has asked for
    // more.
    if (browser && browser->Idle()) more = 1;
  }
  if (more) return 1;
  return Web_services().deferred_actions().PerformNext() ? 1 : 0;
}

// ---- Call-through ----

void WebConnectionUpdateLayout(int session) {
  if (CBrowser* browser = Entry(session)) browser->UpdateLayout();
}

const WCHAR* WebConnectionGetTitle(int session) {
  CBrowser* browser = Entry(session);
  return browser ? browser->GetTitle() : nullptr;
}

HWND WebConnectionGetControlWindow(int session) {
  CBrowser* browser = Entry(session);
  return browser ? browser->GetControlWindow() : nullptr;
}

HWND WebConnectionGetDocumentWindow(int session) {
  CBrowser* browser = Entry(session);
  return browser ? browser->GetDocumentWindow() : nullptr;
}

bool WebConnectionPassWheel(int session, WPARAM wParam, LPARAM lParam) {
  HWND document = WebConnectionGetDocumentWindow(session);
  if (!document) return false;
  // Posted: the page's window belongs to its browser thread, which may be
  // laying the page out for seconds.
  PostMessageW(document, WM_MOUSEWHEEL, wParam, lParam);
  return true;
}

bool WebConnectionPaintDocumentThenPost(int session, HWND window, UINT message) {
  HWND document = WebConnectionGetDocumentWindow(session);
  if (!document) return false;
  // SendNotifyMessageW hands the work to the browser thread without waiting for it. When the page
  // belongs to this thread, or that call fails, the page is painted here and the message posted
  // with wParam 1.
  if (GetWindowThreadProcessId(document, nullptr) == GetCurrentThreadId() ||
      !SendNotifyMessageW(document, BDW_PAINT_THEN_POST, reinterpret_cast<WPARAM>(window), message)) {
    UpdateWindow(document);
    PostMessageW(window, message, 1, 0);
  }
  return true;
}

int WebConnectionNavigate(int session, const char* url, const char* frame, int rememberAsHome) {
  CBrowser* browser = Entry(session);
  if (!browser) return 0;
  // Stored before navigating, so the address becomes the home page even when the navigation fails.
  if (rememberAsHome) browser->SetHomeUrl(url);
  return browser->Navigate(url, 0, frame, nullptr, 0);
}

int WebConnectionNavigateWide(int session, const WCHAR* url, const WCHAR* frame) {
  CBrowser* browser = Entry(session);
  return browser ? browser->NavigateWide(url, 0, frame, nullptr, 0) : 0;
}

int WebConnectionNavigatePostData(int session, const char* frame, const char* url, const BYTE* postData,
                                  int postLength) {
  CBrowser* browser = Entry(session);
  if (!browser) return 0;
  if (postData && postLength) return browser->Navigate(url, 0, nullptr, postData, postLength);
  return browser->NavigateFrameNarrow(frame, url);
}

int WebConnectionShowHtml(int session, const char* html, int keepHistory) {
  CBrowser* browser = Entry(session);
  return browser ? browser->ShowHtml(html, keepHistory) : 0;
}

void WebConnectionCharTyped(int session, WCHAR character) {
  if (CBrowser* browser = Entry(session)) browser->CharTyped(character);
}

void WebConnectionStop(int session) {
  if (CBrowser* browser = Entry(session)) browser->Stop();
}

void WebConnectionRefresh(int session) {
  if (CBrowser* browser = Entry(session)) browser->Refresh();
}

int WebConnectionGoBack(int session) {
  CBrowser* browser = Entry(session);
  if (!browser) return 0;
  // The beep sounds only when a browser exists but cannot go back; a missing browser is silent.
  // Both answer 0.
  if (browser->CanGoBack()) return browser->GoBack();
  Error_beep();
  return 0;
}

int WebConnectionGoForward(int session) {
  CBrowser* browser = Entry(session);
  if (!browser) return 0;
  if (browser->CanGoForward()) return browser->GoForward();
  Error_beep();
  return 0;
}

int WebConnectionGoHome(int session) {
  CBrowser* browser = Entry(session);
  if (!browser) return 0;
  if (browser->CanGoHome()) return browser->GoHome();
  Error_beep();
  return 0;
}

void WebConnectionExtraCommand(int session) {
  CBrowser* browser = Entry(session);
  if (browser && browser->CanExtraCommand()) browser->ExtraCommand();
}

void WebConnectionSetZoomLevel(int session, int level, int flag) {
  if (CBrowser* browser = Entry(session)) browser->SetZoomLevel(level, flag);
}

void WebConnectionSetScrollBars(int session, int showHorizontal, int showVertical) {
  CBrowser* browser = Entry(session);
  if (!browser) return;
  if (Os_major_version_above_6()) return;
  BrowserSettings& settings = browser->m_sSettings;
  // The settings hold the opposite sense and are reduced to 0 or 1, so a show value of 5 compares
  // equal to a stored hide value of 0.
  const int hideH = showHorizontal ? 0 : 1;
  const int hideV = showVertical ? 0 : 1;
  // Without a change there is no refresh, so applying the same view settings again leaves the page
  // alone.
  if (settings.m_bHideHScrollBar == hideH && settings.m_bHideVScrollBar == hideV) return;
  settings.m_bHideHScrollBar = hideH;
  settings.m_bHideVScrollBar = hideV;
  Apply_scroll_bar_settings(settings);
  browser->Refresh();
}

void WebConnectionSetDragScrolling(int session, int dragOption, int followOption) {
  CBrowser* browser = Entry(session);
  if (!browser) return;
  browser->m_sSettings.m_nDragScrolling = dragOption;
  browser->m_sSettings.m_bDragFollowsStylus = followOption;
}

void WebConnectionApplyViewSettings(int session) {
  if (!g_pSettings) return;
  WebConnectionSetScrollBars(session, g_pSettings->view_horizontal_scroll_bar, g_pSettings->view_vertical_scroll_bar);
  WebConnectionSetDragScrolling(session, g_pSettings->view_drag_scrolling, g_pSettings->view_reverse_drag);
}

void WebConnectionPrintComplete(int session, int success) {
  if (CBrowser* browser = Entry(session)) browser->PrintComplete(success);
}

int WebConnectionFocusElement(int session, const char* frame, const char* element) {
  CBrowser* browser = Entry(session);
  return browser ? browser->FocusElement(frame, element) : 0;
}

void WebConnectionFocusAndSetElement(int session, const char* frame, const char* element, const char* value) {
  if (CBrowser* browser = Entry(session)) browser->FocusAndSetElement(frame, element, value);
}

void WebConnectionSetElement(int session, const char* frame, const char* element, const char* value) {
  if (CBrowser* browser = Entry(session)) browser->SetElement(frame, element, value);
}

int WebConnectionIdaLink(int session, const WCHAR* link) {
  WCHAR* argument = nullptr;
  const int code = ParseIdaLink(link, &argument, 0);
  // For codes below 2 nothing is carried out and the argument is released here. For the others it
  // is passed on to the queue or to PerformIdaAction and not used here again.
  if (code < 2) {
    Free_ida_argument(argument);
    return 0;
  }
  if (CBrowser* browser = Entry(session)) {
    // Queued rather than run now: WebConnectionIdle performs it later, once no browser asks for
    // more idle time. The final 1 says that the link was accepted, not that its action succeeded.
    Web_services().deferred_actions().Push(browser, code, argument);
    browser->OnScannerAction(code);
  } else {
    PerformIdaAction(nullptr, code, argument);
  }
  return 1;
}

void WebConnectionReportPages(int session, int resend) {
  CBrowser* browser = Entry(session);
  if (!browser) return;
  if (resend) ClearWebItemMonitorMarks(session);
  // Asked on the main thread too (the monitor's resend), while the browser
  // thread changes the frames and their addresses: they are copied under
  // the pages' lock and reported after it.
  struct Shown {
    std::string frame;
    std::u16string url;
    // Keeps a page without an address apart from one with an empty address, since url holds an
    // empty string for both.
    bool hasUrl;
  };
  std::vector<Shown> shown;
  if (CBrowserPage* main = browser->GetMainPage()) {
    auto hold = main->HoldPages();
    for (CBrowserPage* page = main; page; page = browser->GetNextPage(page)) {
      const WCHAR* url = page->GetUrl();
      shown.push_back(Shown{page->m_szFrameName, url ? url : u"", url != nullptr});
    }
  }
  for (const Shown& page : shown) {
    const WCHAR* url = page.hasUrl ? page.url.c_str() : nullptr;
    // An item that was found is released after sending. The page itself is reported below whether
    // or not it has an item.
    if (WebItem* item = FindWebItem(session, url)) {
      SendWebItemToMonitor(item);
      ReleaseWebItem(item);
    }
    Monitor_send_web_file(session, page.frame.c_str(), url, nullptr, 0);
  }
}

// ---- Page queries for scripts ----

bool WebConnectionRunPageScript(int, const WCHAR* script) {
  CBrowser* browser = Active();
  CBrowserPage* page = browser ? browser->GetMainPage() : nullptr;
  if (!page || !script) return false;
  // The whole text: a script is never cut.
  return page->CallScript(script, 1) >= 0;
}

bool WebConnectionSearchSource(int, const char* text, int ignoreCase, int allFrames) {
  CBrowser* browser = Active();
  CBrowserPage* main = browser ? browser->GetMainPage() : nullptr;
  if (!main) return false;
  // The browser thread changes the sources and frames as a page completes:
  // they are read under the pages' lock, as they stand.
  auto hold = main->HoldPages();
  // The qualified GetSource call picks CBrowserPage's own version, even if a derived page
  // overrides it. Pages without a source are passed over, as Find_in_source answers null for them.
  return Find_page(browser, main, allFrames != 0, [&](CBrowserPage* page) {
           return Find_in_source(page->CBrowserPage::GetSource(), page->GetSourceLength(), text, ignoreCase != 0) !=
                  nullptr;
         }) != nullptr;
}

bool WebConnectionGetSource(int, const char* text, int ignoreCase, int allFrames, char* buffer, int size) {
  // Emptied first, so that a false answer leaves an empty text rather than old contents.
  if (buffer && size > 0) buffer[0] = 0;
  CBrowser* browser = Active();
  CBrowserPage* main = browser ? browser->GetMainPage() : nullptr;
  if (!main) return false;
  // Read under the pages' lock, as for the search.
  auto hold = main->HoldPages();
  // A main page without a source ends the call, even when a frame has one.
  if (!main->CBrowserPage::GetSource()) return false;
  if (!text || !text[0]) {
    Copy_text(buffer, size, main->CBrowserPage::GetSource(), main->GetSourceLength());
    return true;
  }
  const char* found = nullptr;
  CBrowserPage* page = Find_page(browser, main, allFrames != 0, [&](CBrowserPage* at) {
    found = Find_in_source(at->CBrowserPage::GetSource(), at->GetSourceLength(), text, ignoreCase != 0);
    return found != nullptr;
  });
  if (!page) return false;
  // The answer starts just behind the match: in a source of 100 characters, a text of 4 found at
  // 30 puts this at 34 and leaves 66, of which a buffer of 21 takes 20.
  const char* after = found + std::strlen(text);
  Copy_text(buffer, size, after,
            static_cast<int>(page->CBrowserPage::GetSource() + page->GetSourceLength() - after));
  return true;
}

void WebConnectionGetCurrentElement(int, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (CBrowser* browser = Active()) browser->GetCurrentElementText(buffer, size);
}

// ---- Services for the hosts ----

void WebConnectionRefreshIndicators(int flag) {
  PostMessageW(Get_terminal_window(), kMsgStatusIndicators, static_cast<WPARAM>(flag), 0);
}

void WebConnectionStateChanged() {
  // Only raises the flag; WebConnectionIdle clears it and refreshes the session on a later pass.
  if (CBrowser* browser = Active()) browser->SetStateChanged();
}

void WebConnectionCountNavigation(int session) {
  Note_activity(3);
  Count_transaction(session);
}

void WebConnectionSetSecurePage(int session, int secure, int flag) {
  if (CScreenView* view = g_pActiveView) view->StatusIcons().SetSecurePageState(session, secure, flag);
}

void WebConnectionCloseFromBrowser(int session) {
  // Posted, so the caller returns without waiting for the command, and the browser is not closed
  // from inside its own call.
  PostMessageW(Get_main_window(), WM_COMMAND, kCmdBrowserClosed, static_cast<LPARAM>(session));
}

bool IsWindowInClientDialog(HWND window) {
  // Climbs from the window, itself included, to the nearest dialog; #32770 is the system's class
  // name for dialogs. When none is found, this ends as null and the answer is false.
  HWND dialog = window;
  for (; dialog; dialog = GetParent(dialog)) {
    WCHAR name[32] = {};
    if (GetClassNameW(dialog, name, 32) > 0 && (wcscmp(name, u"#32770") == 0 || wcscmp(name, u"Dialog") == 0)) break;
  }
  HWND main = Get_main_window();
  // GetParent gives the owner of an owned popup, so a dialog that belongs to the main window,
  // directly or through other dialogs, is recognised.
  for (HWND at = dialog; at; at = GetParent(at)) {
    if (at == main) return true;
  }
  return false;
}

bool WebConnectionNetworkLogging() { return Network_logging_enabled() != 0; }

void WebConnectionScreenUpdated(int session) { Web_services().start_screen_update_scripts(session); }
