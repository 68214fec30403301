// The kind-1 browser host: the browser thread and its loop, the requests
// the main thread posts to it, navigation, temporary pages, zoom, display
// settings, showing and hiding, and the browser's life.
#include "client/web/browser_pie.h"

#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "client/net/monitor_notify.h"
#include "client/runtime/beeps.h"
#include "client/runtime/dialogs.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/web/http_handler.h"
#include "client/web/browser_pie_forms.h"
#include "client/web/browser_thread_support.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connections.h"
#include "client/web/web_items.h"
#include "client/web/web_keys.h"
#include "client/web/web_menu.h"
#include "client/web/web_services.h"
#include "platform/net/winsock.h"
#include "platform/windows.h"

using qx::html::IPIEWebBrowser;

namespace {

constexpr const WCHAR* kNewClassId = u"{698E3FCA-70C3-11D0-81E8-00A0C90AD21A}";
constexpr const WCHAR* kOldClassId = u"{698E3FCA-70C3-11D0-81E8-00A0C90AD20A}";
constexpr DWORD kStartWaitMs = 10000;
constexpr DWORD kFrameWaitMs = 1000;

void Log_assert(const char* text) { LOG_ASSERT_FAILED(LOGMOD_WEB, text); }

bool Is_edit_window(HWND window) { return Pie_class_is(window, u"ATL:EDIT") || Pie_class_is(window, u"ATL:sbedit"); }

// The first edit window below `parent`, depth first in window order.
HWND First_edit_window(HWND parent) {
  if (!parent) return nullptr;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (Is_edit_window(child)) return child;
    if (HWND below = First_edit_window(child)) return below;
  }
  return nullptr;
}

// A thread message left unhandled when the thread ends: what it carries
// (a block, a script's text, a URL) is freed.
void Drop_thread_message(const MSG& message) {
  if (message.hwnd || Drop_block_message(message)) return;
  if (message.message == BTM_NAVIGATE_COMPLETE || message.message == BTM_DOCUMENT_COMPLETE)
    SysFreeString(reinterpret_cast<BSTR>(message.lParam));
}

}  // namespace

// What the browser thread and the browser object share. The thread holds
// it as long as it runs: a browser that stopped waiting hands over what
// the thread still owns, and the thread frees it when it ends.
struct CBrowser_PIE::ThreadState : BrowserThreadShared {
  CBrowser_PIE* browser = nullptr;
  std::atomic<int> running{0};
  std::atomic<HRESULT> start{0};
  HWND sessionWindow = nullptr;
  HWND host = nullptr;
  IPIEWebBrowser* webBrowser = nullptr;
  CBrowserEventSink* sink = nullptr;
  std::vector<IUnknown*> strays;
};

CBrowser_PIE::CBrowser_PIE(int session, int registerHttp, HWND sessionWindow)
    : CBrowser(session, 1, registerHttp), m_hSessionWindow(sessionWindow) {
  if (!m_bInitialized || !sessionWindow) return;
  m_pState = std::make_shared<ThreadState>();
  m_pState->browser = this;
  m_pState->sessionWindow = sessionWindow;
  auto* handOver = new (std::nothrow) std::shared_ptr<ThreadState>(m_pState);
  if (!handOver) return;
  m_hThread = CreateThread(nullptr, 0x40000, BrowserThread, handOver, STACK_SIZE_PARAM_IS_A_RESERVATION,
                           &m_dwThreadId);
  if (!m_hThread) {
    delete handOver;
    return;
  }
  // Sends only: a posted message run here could close the session before
  // this browser is stored for it, which then outlived the close.
  const DWORD begin = GetTickCount();
  while (!m_pState->running && m_pState->start == 0 && GetTickCount() - begin < kStartWaitMs) Browser_serve_sends(1);
  if (!m_pState->running) {
    // The thread may still be making the control: it frees what it made
    // when it finds itself detached.
    {
      auto hold = Browser_lock_serving(m_pState->lock, m_pState->wanted);
      m_pState->detached = true;
    }
    PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
    return;
  }
  m_pBrowserMainPage = new (std::nothrow) CBrowserPage_PIE(this);
}

CBrowser_PIE::~CBrowser_PIE() {
  // A page the thread is parsing is given up: the close need not wait for it.
  if (m_pState) Browser_closing(*m_pState);
  DetachRequests();
  if (m_hThread) {
    if (m_pState->running) {
      PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
      const DWORD begin = GetTickCount();
      while (m_pState->running && m_pState->start == 0 && GetTickCount() - begin < kStartWaitMs) Browser_wait_step(1);
    }
    // A thread still running keeps the host, the control and the sink, and
    // the pages' frame windows go to it as well.
    {
      auto hold = Browser_lock_serving(m_pState->lock, m_pState->wanted);
      m_pState->detached = true;
      if (m_pState->running) {
        for (CBrowserPage* page : PagesWithRetired()) {
          if (IUnknown* window = static_cast<CBrowserPage_PIE*>(page)->TakeFrameWindow())
            m_pState->strays.push_back(window);
        }
      }
    }
    Browser_wait_for_calls(*m_pState);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  // The base frees the pages after this object's own members are gone: the
  // lists, and with them the active field, go while they are still here.
  for (CBrowserPage* page : PagesWithRetired()) static_cast<CBrowserPage_PIE*>(page)->FreeFormList();
  {
    std::lock_guard<std::mutex> hold(m_historyLock);
    for (auto& entry : m_history) entry.reset();
  }
  DeleteSessionWebItems(m_nSession);
  if (m_szTempPath[0]) DeleteFile(m_szTempPath);
}

std::atomic<int>& CBrowser_PIE::ZoomsDue() const { return m_pState->zoomsDue; }

HRESULT CBrowser_PIE::StartResult() const { return m_pState ? m_pState->start.load() : E_FAIL; }

std::unique_lock<std::mutex> CBrowser_PIE::HoldThread() {
  return m_pState ? Browser_lock_serving(m_pState->lock, m_pState->wanted, kBrowserWaitMs)
                  : std::unique_lock<std::mutex>();
}

void CBrowser_PIE::CheckThread() const {
  if (GetThreadId() != GetCurrentThreadId()) Log_assert("GetThreadId() == GetCurrentThreadId()");
}

bool CBrowser_PIE::PostToThread(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_dwThreadId && m_pState && m_pState->running &&
         Browser_post_to_thread(*m_pState, m_dwThreadId, message, wParam, lParam);
}

// ---- the browser thread ----

DWORD WINAPI CBrowser_PIE::BrowserThread(LPVOID parameter) {
  auto* handOver = static_cast<std::shared_ptr<ThreadState>*>(parameter);
  std::shared_ptr<ThreadState> state = *handOver;
  delete handOver;
  MSG peek;
  PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE);
  Browser_thread_serves(state.get());
  state->running = 0;
  state->start = 0;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) {
    state->start = E_FAIL;
    return 0;
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BrowserThreadHold hold(*state);
  CBrowser_PIE* browser = state->detached ? nullptr : state->browser;
  if (!browser) {
    state->start = E_FAIL;
  } else if (!qx::html::AtlAxWinInit()) {
    state->start = E_FAIL;
  } else if (browser->StartControl(*state)) {
    state->running = 1;
    hold.Unlock();
    MSG message;
    while (GetMessage(&message, nullptr, 0, 0) > 0) {
      Browser_thread_took(*state);
      hold.Relock();
      if (state->detached) {
        Drop_thread_message(message);
        break;
      }
      state->browser->RunLoopMessage(message);
      hold.Unlock();
    }
    if (!hold.Owns()) hold.Lock();
    if (!state->detached) state->browser->EndThread();
  }
  // Whatever the thread made, it frees here.
  if (state->sink) {
    state->sink->Detach();
    delete state->sink;
    state->sink = nullptr;
  }
  // Messages behind the end are not handled: what they carry goes.
  // Only the range of the thread's own messages: paints and timers of its
  // windows would come again and again.
  for (MSG left; PeekMessage(&left, nullptr, BTM_NAVIGATE, BTM_DOCUMENT_COMPLETE, PM_REMOVE);)
    Drop_thread_message(left);
  for (IUnknown* stray : state->strays) stray->Release();
  state->strays.clear();
  if (state->webBrowser) state->webBrowser->Release();
  state->webBrowser = nullptr;
  if (state->host && IsWindow(state->host)) DestroyWindow(state->host);
  state->host = nullptr;
  hold.Unlock();
  if (SUCCEEDED(com)) CoUninitialize();
  WSACleanup();
  Browser_thread_serves(nullptr);
  state->running = 0;
  return 0;
}

// Makes the host window and its control, connects the events and takes
// over the control window (under the state lock). False with the start
// result stored.
bool CBrowser_PIE::StartControl(ThreadState& state) {
  RECT client{};
  GetClientRect(m_hSessionWindow, &client);
  HWND host = CreateWindowEx(0, qx::html::kAtlHostWindowClass, kNewClassId, WS_CHILD | WS_VISIBLE, client.left,
                             client.top, client.right - client.left, client.bottom - client.top, m_hSessionWindow,
                             nullptr, nullptr, nullptr);
  if (host) {
    m_bNewControl = 1;
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionEx(&version);
    m_bPlatform = version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 2);
  } else {
    GetClientRect(m_hSessionWindow, &client);
    host = CreateWindowEx(0, qx::html::kAtlHostWindowClass, kOldClassId, WS_CHILD | WS_VISIBLE, client.left,
                          client.top, client.right - client.left, client.bottom - client.top, m_hSessionWindow,
                          nullptr, nullptr, nullptr);
    m_bNewControl = 0;
    m_bPlatform = 0;
  }
  if (!host) {
    state.start = E_FAIL;
    return false;
  }
  state.host = host;
  IUnknown* control = nullptr;
  HRESULT hr = qx::html::AtlAxGetControl(host, &control);
  IPIEWebBrowser* web = nullptr;
  if (SUCCEEDED(hr)) {
    hr = control->QueryInterface(qx::html::IID_IPIEWebBrowser, reinterpret_cast<void**>(&web));
    control->Release();
  }
  if (FAILED(hr) || !web) {
    state.start = FAILED(hr) ? hr : E_FAIL;
    return false;
  }
  state.webBrowser = web;
  IConnectionPointContainer* container = nullptr;
  hr = web->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) {
    state.start = hr;
    return false;
  }
  state.sink = new (std::nothrow) CBrowserEventSink(this, container, qx::html::DIID_PIEWebBrowserEvents);
  container->Release();
  if (!state.sink || !state.sink->IsConnected()) {
    delete state.sink;
    state.sink = nullptr;
    state.start = E_FAIL;
    return false;
  }
  m_hHostWindow = host;
  m_pWebBrowser = web;
  m_pEventSink = state.sink;
  m_hControlWindow = GetWindow(host, GW_CHILD);
  web->put_ContextMenuEnabled(VARIANT_TRUE);
  web->put_FitToWindow(VARIANT_TRUE);
  web->put_ClearTypeEnabled(VARIANT_TRUE);
  SubclassPageWindows(nullptr);
  return true;
}

// The thread's end while the browser still exists (under the state lock).
void CBrowser_PIE::EndThread() {
  DestroyProgressBar();
  for (CBrowserPage* page : PagesWithRetired()) static_cast<CBrowserPage_PIE*>(page)->SetFrameWindow(nullptr);
  if (m_hControlWindow && IsWindow(m_hControlWindow)) RemoveSubclass(m_hControlWindow);
  m_hControlWindow = nullptr;
  m_hHostWindow = nullptr;
  m_pWebBrowser = nullptr;
  m_pEventSink = nullptr;
}

void CBrowser_PIE::RunLoopMessage(MSG& message) {
  if (!message.hwnd && HandleThreadMessage(message)) return;
  if (message.message == WM_KEYDOWN && message.wParam == 0 && message.lParam == 1) {
    TranslateMessage(&message);
    DispatchMessage(&message);
    return;
  }
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      if (GetMessageSource() != MSGSRC_HARDWARE_KEYBOARD) break;
      // A page window that holds the focus itself (a link is focused, which
      // has no window) would move on the Tab too: it goes the client's key
      // road only, as its character, which moves once. The Tabs the client
      // itself sends the page (a back Tab) are the page's, and so is a
      // Shift-Tab, which makes no character.
      if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !m_bTabInProgress &&
          GetKeyState(VK_SHIFT) >= 0 && Pie_is_page_window(message.hwnd)) {
        TranslateMessage(&message);
        return;
      }
      int handled = 0;
      // A key typed into this page is this session's, whichever session the
      // main thread made active since (a switch the thread took late): it
      // goes to the client, whose key road sends it where the person types.
      if (WebConnectionInterceptKey(m_nSession, &message, &handled)) {
        if (!handled && (message.message != WM_KEYDOWN || !m_bSynthesizedKey))
          PostMessage(m_hSessionWindow, message.message, message.wParam, message.lParam);
        return;
      }
      break;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      // Typed characters go to the client's key road first; they come back
      // as BTM_CHAR.
      if (message.wParam != 9) {
        PostMessage(m_hSessionWindow, message.message, message.wParam, static_cast<LPARAM>(0xFFFFFFFF));
      } else if (m_bTabInProgress == 2) {
        // The character of a Back Tab's own Tab: the Back Tab is done.
        m_bTabInProgress = 0;
      } else if (!m_bTabInProgress) {
        if (Pie_window_inside(m_hControlWindow, message.hwnd) && !Pie_class_is(message.hwnd, u"ATL:BUTTON")) {
          PostMessage(m_hSessionWindow, message.message, message.wParam, static_cast<LPARAM>(0xFFFFFFFF));
        } else {
          Log_line(2, LOGMOD_WEB, "Ignoring Tab keypress");
        }
      }
      return;
    default:
      break;
  }
  if (message.message >= BTM_KEYDOWN && message.message <= BTM_SYSCHAR) {
    static constexpr UINT kReal[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
    message.message = kReal[message.message - BTM_KEYDOWN];
    // The client's own key, already through its key road: a character made
    // from it would go round again (a Tab posted back for ever).
    DispatchMessage(&message);
    return;
  }
  TranslateMessage(&message);
  DispatchMessage(&message);
}

bool CBrowser_PIE::HandleThreadMessage(const MSG& message) {
  auto* block = reinterpret_cast<ThreadBlock*>(message.lParam);
  switch (message.message) {
    case BTM_NAVIGATE:
      DoNavigate(static_cast<DWORD>(message.wParam), block);
      Free_thread_block(block);
      return true;
    case BTM_STOP:
      if (m_pWebBrowser) m_pWebBrowser->Stop();
      // The control reports nothing of the load it stopped.
      if (m_bNavigating) PostToThread(BTM_LOAD_STOPPED, 0, 0);
      return true;
    case BTM_LOAD_STOPPED:
      if (m_bNavigating) EndStoppedLoad();
      return true;
    case BTM_REFRESH:
      DoRefresh();
      return true;
    case BTM_RUN_SCRIPT: {
      auto* text = reinterpret_cast<WCHAR*>(message.lParam);
      // The page may have gone with a frame discovery since the post.
      CBrowserPage_PIE* page = FindLivePage(reinterpret_cast<CBrowserPage*>(message.wParam));
      if (page && text) {
        const HRESULT hr = RunScript(page, text);
        if (FAILED(hr) && hr != kScriptSyntaxError) Browser_script_error(m_hControlWindow, hr, text);
      }
      delete[] text;
      return true;
    }
    case BTM_APPLY_DISPLAY_SETTINGS:
      ApplyDisplaySettings();
      return true;
    case BTM_UPDATE_LAYOUT:
      DoUpdateLayout();
      return true;
    case BTM_SHOW:
      if (m_hHostWindow) ShowWindow(m_hHostWindow, message.wParam ? SW_SHOW : SW_HIDE);
      return true;
    case BTM_GO_TO_HISTORY:
      GoToHistory();
      return true;
    case BTM_RETURN_KEY:
      DoReturnKey(reinterpret_cast<HWND>(message.wParam));
      return true;
    case BTM_PAGE_KEY:
      DoPageKey(reinterpret_cast<HWND>(message.wParam), static_cast<DWORD>(message.lParam));
      return true;
    case BTM_BACK_TAB:
      DoBackTab(reinterpret_cast<HWND>(message.wParam));
      return true;
    case BTM_FOCUS_KEY:
      DoFocusKey(static_cast<DWORD>(message.wParam));
      return true;
    case BTM_HIDE_PROGRESS:
      if (!m_bProgressShown) HideProgressBar();
      return true;
    case BTM_ENTER_SCAN:
      if (block && m_bNavigating) {
        m_keptScans.Keep(block);
        return true;
      }
      if (block) EnterScanBlock(block, message.wParam != 0);
      Free_thread_block(block);
      return true;
    case BTM_ENTER_KEPT_SCANS:
      EnterKeptScans();
      return true;
    case BTM_FOCUS_ELEMENT:
    case BTM_FOCUS_SET_ELEMENT:
    case BTM_SET_ELEMENT: {
      DoElementRequest(message.message, block);
      Free_thread_block(block);
      return true;
    }
    case BTM_NAVIGATE_FRAME:
      DoNavigateFrame(block);
      Free_thread_block(block);
      return true;
    case BTM_NAVIGATE_COMPLETE: {
      auto url = reinterpret_cast<BSTR>(message.lParam);
      HandleNavigateComplete(url);
      SysFreeString(url);
      return true;
    }
    case BTM_DOCUMENT_COMPLETE: {
      auto url = reinterpret_cast<BSTR>(message.lParam);
      HandleDocumentComplete(url);
      SysFreeString(url);
      return true;
    }
    default:
      return false;
  }
}

CBrowserPage_PIE* CBrowser_PIE::FindLivePage(CBrowserPage* wanted) {
  for (CBrowserPage* page = m_pBrowserMainPage; page; page = GetNextPage(page))
    if (page == wanted) return static_cast<CBrowserPage_PIE*>(page);
  return nullptr;
}

// ---- navigation ----

int CBrowser_PIE::NavigateWide(const WCHAR* url, DWORD flags, const WCHAR* frame, const BYTE* postData,
                               int postLength) {
  if (!IsInitialized() || !url || !*url || postLength < 0) return 0;
  if (!postData) postLength = 0;
  // The post data travel as counted bytes: a body with NULs or binary
  // bytes reaches the control whole.
  ThreadBlock* block = Build_navigate_block(url, frame, postData, static_cast<uint32_t>(postLength));
  if (!block) return 0;
  if (m_sSettings.m_nPageLoadScannerState != 2) {
    if (GetThreadId() == GetCurrentThreadId()) {
      Web_services().deferred_actions().Push(this, 19, nullptr, true);
    } else {
      PerformIdaAction(this, 19, nullptr);
    }
    SetScannerMode(m_sSettings.m_nPageLoadScannerState);
  }
  if (!PostToThread(BTM_NAVIGATE, flags, reinterpret_cast<LPARAM>(block))) {
    Free_thread_block(block);
    return 0;
  }
  return 1;
}

void CBrowser_PIE::DoNavigate(DWORD flags, ThreadBlock* block) {
  CheckThread();
  NavigateBlockView view;
  if (!block || !Read_navigate_block(block->data, block->size, &view)) {
    Log_assert("navigate block");
    return;
  }
  WebConnectionSetSecurePage(m_nSession, 0, 0);
  EndBusy(1);
  if (!m_pWebBrowser) return;
  const std::u16string url = Browser_converted_url(view.url);
  BSTR bstrUrl = SysAllocString(url.c_str());
  BSTR target = view.target.empty() ? nullptr : SysAllocString(view.target.c_str());
  BSTR post = view.postLength ? SysAllocStringByteLen(reinterpret_cast<const char*>(view.postData), view.postLength)
                              : nullptr;
  const HRESULT hr = view.postLength && !post ? E_OUTOFMEMORY
                                              : m_pWebBrowser->Navigate(bstrUrl, static_cast<LONG>(flags), target, post);
  SysFreeString(bstrUrl);
  SysFreeString(target);
  SysFreeString(post);
  if (FAILED(hr)) {
    Log_assert("SUCCEEDED( hr )");
    Browser_navigation_error(m_hControlWindow, hr, url);
    return;
  }
  BeginBusy();
}

int CBrowser_PIE::NavigateFrame(const char* framePath, const WCHAR* url) {
  if (!IsInitialized() || !url || !*url) return 0;
  const DWORD begin = GetTickCount();
  for (;;) {
    CBrowserPage* found = nullptr;
    bool held = false;
    {
      auto hold = HoldThread();
      held = hold.owns_lock();
      if (held) found = m_pBrowserMainPage->FindFrameByPath(framePath);
    }
    // A thread that stayed busy looks for the frame itself when it takes
    // the request.
    if (found || !held) break;
    if (GetTickCount() - begin >= kFrameWaitMs) return 1;
    // The thread needs only its sends served to build the frame; a posted
    // message run here could close the session and free this browser.
    Browser_serve_sends(50);
  }
  ThreadBlock* block = Build_frame_block(url, framePath);
  if (!block) return 0;
  if (!PostToThread(BTM_NAVIGATE_FRAME, 0, reinterpret_cast<LPARAM>(block))) Free_thread_block(block);
  return 1;
}

void CBrowser_PIE::DoNavigateFrame(ThreadBlock* block) {
  CheckThread();
  std::u16string url;
  std::string frame;
  if (!block || !Read_frame_block(block->data, block->size, &url, &frame)) {
    Log_assert("frame block");
    return;
  }
  WebConnectionSetSecurePage(m_nSession, 0, 0);
  EndBusy(1);
  auto* page = m_pBrowserMainPage ? static_cast<CBrowserPage_PIE*>(m_pBrowserMainPage->FindFrameByPath(frame.c_str()))
                                  : nullptr;
  if (!page) {
    Log_assert("pFrame != NULL");
    return;
  }
  page->NavigatePage(url.c_str());
}

void CBrowser_PIE::DoRefresh() {
  CheckThread();
  {
    // The reload belongs to the entry shown: it adds none.
    std::lock_guard<std::mutex> hold(m_historyLock);
    m_nPendingHistory = m_nHistoryIndex;
  }
  const WCHAR* shown = m_pBrowserMainPage ? m_pBrowserMainPage->GetUrl() : nullptr;
  m_sPendingUrl = shown ? shown : u"";
  if (m_pWebBrowser) m_pWebBrowser->Refresh(1);
}

void CBrowser_PIE::ApplyDisplaySettings() {
  CheckThread();
  if (!m_pWebBrowser) return;
  m_pWebBrowser->put_ShowImages(m_sSettings.m_nControlOption5 ? VARIANT_TRUE : VARIANT_FALSE);
  m_pWebBrowser->put_PlaySounds(m_sSettings.m_nControlOption6 ? VARIANT_TRUE : VARIANT_FALSE);
  if (m_sSettings.m_bHideVScrollBar && !m_sSettings.m_bHideHScrollBar) m_pWebBrowser->put_VerticalScrollBar(0);
}

void CBrowser_PIE::OnConnectionCreated() { PostToThread(BTM_APPLY_DISPLAY_SETTINGS, 0, 0); }

void CBrowser_PIE::Stop() {
  PostToThread(BTM_STOP, 0, 0);
  EndBusy(1);
}

void CBrowser_PIE::Refresh() { PostToThread(BTM_REFRESH, 0, 0); }

// ---- the temporary page ----

int CBrowser_PIE::ShowHtml(const char* html, int keepHistory) {
  if (!IsInitialized()) return 0;
  WebConnectionSetSecurePage(m_nSession, 0, 0);
  EndBusy(1);
  if (!html || !*html) {
    // No text is a text page too: the blank page stays out of the history
    // as the temporary page does.
    if (!keepHistory) m_bTextPage = 1;
    const int shown = NavigateWide(u"about:blank", 0, nullptr, nullptr, 0);
    if (!shown) m_bTextPage = 0;
    return shown;
  }
  if (!m_szTempPath[0]) {
    const std::u16string path = Browser_temporary_page_path("ZQC_BPIE_TMP_%d.htm", m_nSession, 261);
    if (path.empty()) return 0;
    std::memcpy(m_szTempPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  }
  const size_t length = std::strlen(html);
  HANDLE file = CreateFile(m_szTempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = file != INVALID_HANDLE_VALUE && length <= 0x7FFFFFFF &&
            WriteFile(file, html, static_cast<DWORD>(length), &written, nullptr) && written == length;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (ok) {
    // A thread that stayed busy is asked for the page anew rather than
    // again: the new text is shown either way.
    bool showing = false;
    {
      auto hold = HoldThread();
      showing = hold.owns_lock() && Browser_shows_file(m_pBrowserMainPage->GetUrl(), m_szTempPath);
    }
    if (showing) {
      // The page is read again from the store first: it gets the new text.
      const std::u16string url = u"file://" + std::u16string(m_szTempPath);
      auto* urlCopy = new (std::nothrow) WCHAR[url.size() + 1];
      auto* typeCopy = new (std::nothrow) WCHAR[10];
      auto* dataCopy = new (std::nothrow) BYTE[length + 1];
      if (urlCopy && typeCopy && dataCopy) {
        std::memcpy(urlCopy, url.c_str(), (url.size() + 1) * sizeof(WCHAR));
        std::memcpy(typeCopy, u"text/html", 10 * sizeof(WCHAR));
        std::memcpy(dataCopy, html, length);
        if (StoreWebItem(m_nSession, urlCopy, typeCopy, dataCopy, static_cast<DWORD>(length), 1))
          urlCopy = typeCopy = nullptr, dataCopy = nullptr;
      }
      delete[] urlCopy;
      delete[] typeCopy;
      delete[] dataCopy;
      Refresh();
    } else {
      if (!keepHistory) m_bTextPage = 1;
      const std::u16string url = u"file://" + std::u16string(m_szTempPath);
      ok = NavigateWide(url.c_str(), 0, nullptr, nullptr, 0) != 0;
      if (ok) {
        // A thread that stayed busy reads the source from the page's file
        // when the page completes.
        auto hold = HoldThread();
        if (hold.owns_lock()) m_pBrowserMainPage->SetSource(html, -1);
      }
    }
  }
  if (!ok) {
    Log_assert("FALSE");
    DeleteFile(m_szTempPath);
    m_szTempPath[0] = 0;
    return 0;
  }
  return 1;
}

// ---- zoom, layout, showing ----

int CBrowser_PIE::GetZoomLevel(int refresh) {
  if ((refresh || m_nZoomLevel < 0) && m_hControlWindow)
    m_nZoomLevel = Browser_ask_zoom(m_hControlWindow, GetThreadId(), m_nZoomLevel, 0);
  return m_nZoomLevel;
}

void CBrowser_PIE::SetZoomLevel(int level, int) {
  m_bZoomApplied = 1;
  if (level < 0) {
    level = m_nZoomLevel < 0 ? 2 : m_nZoomLevel;
  } else if (level > 4) {
    level = 4;
  }
  // The main thread does not wait for the layout.
  if (m_hControlWindow && m_pState) Browser_set_zoom(m_hControlWindow, GetThreadId(), level, m_pState->zoomsDue);
  m_nZoomLevel = level;
  Monitor_notify_browser_state(m_nSession, 32 + level, nullptr);
  WebConnectionStateChanged();
}

// The host window is the browser thread's: the main thread has it sized
// and shown there, as sizing or showing it from here would wait for the
// thread, and with it for a long layout of the page.
void CBrowser_PIE::UpdateLayout() {
  if (!m_hHostWindow) return;
  if (GetThreadId() != GetCurrentThreadId() && PostToThread(BTM_UPDATE_LAYOUT, 0, 0)) return;
  DoUpdateLayout();
}

void CBrowser_PIE::DoUpdateLayout() {
  if (!m_hHostWindow) return;
  RECT client{};
  GetClientRect(m_hSessionWindow, &client);
  SetWindowPos(m_hHostWindow, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBrowser_PIE::Show(int visible) {
  if (m_hHostWindow && (GetThreadId() == GetCurrentThreadId() || !PostToThread(BTM_SHOW, visible ? 1 : 0, 0)))
    ShowWindow(m_hHostWindow, visible ? SW_SHOW : SW_HIDE);
  // The focus is the main window's thread's to move.
  if (visible && m_hHostWindow) {
    SetFocus(m_hHostWindow);
    SetActiveWindow(m_hHostWindow);
    return;
  }
  SetFocus(m_hSessionWindow);
  SetActiveWindow(m_hSessionWindow);
}

void CBrowser_PIE::OnProgressChange(int progress, int maximum) {
  if (IsProgressShown()) ShowProgress(progress, maximum);
}

// ---- scans and element requests ----

int CBrowser_PIE::PrepareScanTarget(const BYTE*, int, int) {
  m_bScanAimLate = 0;
  HWND target = nullptr;
  {
    // The lists belong to the browser thread: read them while it waits,
    // and move the focus after, when it can serve the focus messages. A
    // thread busy for long (a page's layout) aims the scan itself.
    auto hold = HoldThread();
    // A zoom lays out outside the lock: the focus would wait behind it.
    // A page still loading is aimed at when it is complete.
    if (!hold.owns_lock() || m_pState->zoomsDue > 0 || m_bNavigating) {
      m_bScanAimLate = 1;
      return 1;
    }
    target = ScanTargetNow();
  }
  if (target) SetFocus(target);
  return 1;
}

HWND CBrowser_PIE::ScanTargetNow() {
  const HWND focus = GetFocus();
  std::vector<HWND> edits;
  size_t following = 0;
  bool focusFound = false;
  for (CBrowserPage* page = GetMainPage(); page; page = GetNextPage(page))
    for (PieForm* form = static_cast<CBrowserPage_PIE*>(page)->FirstForm(); form; form = form->next.get())
      for (PieElement* e = form->firstElement.get(); e; e = e->next.get()) {
        if (focus && e->window == focus && !focusFound) {
          if (Pie_is_edit_type(e->type)) return nullptr;
          focusFound = true;
          following = edits.size();
        }
        if (e->window && Pie_is_edit_type(e->type)) edits.push_back(e->window);
      }
  if (edits.empty()) return nullptr;
  return focusFound && following < edits.size() ? edits[following] : edits.front();
}

int CBrowser_PIE::PutScanData(const BYTE* data, int length, int) {
  if (length < 0 || (length > 0 && !data)) return 0;
  // The field is the browser thread's: it is written while that thread is
  // kept between its messages. A thread busy for long (a page's layout) is
  // handed the scan whole, to enter when it is free.
  const bool aim = std::exchange(m_bScanAimLate, 0);
  std::optional<BrowserSendHold> hold;
  if (m_pState && GetThreadId() != GetCurrentThreadId()) {
    if (!aim) hold.emplace(m_pState->lock, m_pState->wanted, kBrowserWaitMs);
    if (aim || !hold->Held() || m_pState->zoomsDue > 0 || m_bNavigating)
      return Post_scan_block(ThreadPoster(), data, length, aim) ? 1 : 0;
  }
  return EnterScanNow(data, length);
}

void CBrowser_PIE::EnterScanBlock(const ThreadBlock* block, bool aim) {
  if (aim) {
    if (HWND target = ScanTargetNow()) SetFocus(target);
  }
  if (!EnterScanNow(block->data, static_cast<int>(block->size)))
    Log_line(LOG_WARNING, LOGMOD_WEB, "Scan of %u characters found no field", block->size);
}

void CBrowser_PIE::EnterKeptScans() {
  // The page is new to the scans: the field its load focused, else the first.
  for (ThreadBlock* block : m_keptScans.Take()) {
    EnterScanBlock(block, true);
    Free_thread_block(block);
  }
}

int CBrowser_PIE::EnterScanNow(const BYTE* data, int length) {
  HWND target = GetFocus();
  if (!(target && target != m_hControlWindow && Pie_window_inside(m_hControlWindow, target) && Is_edit_window(target))) {
    target = First_edit_window(m_hControlWindow);
    if (!target) return 0;
    SetFocus(target);
  }
  std::u16string current;
  if (m_sSettings.m_nDisplayOption) {
    const int size = GetWindowTextLength(target);
    current.resize(static_cast<size_t>(size > 0 ? size : 0) + 1);
    const int got = GetWindowText(target, current.data(), static_cast<int>(current.size()));
    current.resize(static_cast<size_t>(got > 0 ? got : 0));
  }
  std::u16string text;
  if (!Compose_scan_text(m_sSettings.m_nDisplayOption ? current.c_str() : nullptr, data, length, &text)) {
    // Cutting would lose scanned characters unseen: refuse the scan whole.
    Log_line(LOG_WARNING, LOGMOD_WEB, "Scan of %d characters does not fit the field; not entered", length);
    Error_beep();
    return 1;
  }
  SetWindowText(target, text.c_str());
  return 1;
}

int CBrowser_PIE::FocusElement(const char* frame, const char* element) {
  return Post_element_block(ThreadPoster(), BTM_FOCUS_ELEMENT, frame, element, nullptr, false) ? 1 : 0;
}

void CBrowser_PIE::FocusAndSetElement(const char* frame, const char* element, const char* value) {
  Post_element_block(ThreadPoster(), BTM_FOCUS_SET_ELEMENT, frame, element, value, true);
}

void CBrowser_PIE::SetElement(const char* frame, const char* element, const char* value) {
  Post_element_block(ThreadPoster(), BTM_SET_ELEMENT, frame, element, value, true);
}


// ---- the builder ----

CBrowser* Build_pocket_browser(int session, int registerHttp, HWND terminal) {
  return new (std::nothrow) CBrowser_PIE(session, registerHttp, terminal);
}
