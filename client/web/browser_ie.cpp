// The kind-0 browser host: the browser thread and its loop, the requests
// the main thread posts to it, navigation, temporary pages, zoom, showing
// and hiding, and the browser's life.
#include "client/web/browser_ie.h"
#include "client/web/browser_thread_support.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "client/net/monitor_notify.h"
#include "client/runtime/dialogs.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/runtime/standin_notice.h"
#include "client/web/browser_pie.h"
#include "client/web/browser_site.h"
#include "client/web/http_handler.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connections.h"
#include "client/web/web_keys.h"
#include "client/web/web_menu.h"
#include "platform/html/origin.h"
#include "platform/net/winsock.h"
#include "platform/windows.h"

namespace {

constexpr DWORD kStartWaitMs = 10000;
constexpr DWORD kFrameWaitMs = 1000;

bool g_oldBrowserWarned = false;

// The assertion lines cover the frames the log writes them for.
void Log_assert(const char* text) { LOG_ASSERT_FAILED(LOGMOD_WEB, text); }

std::u16string Wide_from_ascii(const char* text) {
  std::u16string out;
  for (; text && *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

bool Equal_no_case(const WCHAR* a, const WCHAR* b) {
  auto lower = [](WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

void Wait_step(DWORD milliseconds) { Browser_wait_step(milliseconds); }

// A thread message left unhandled when the thread ends: what it carries
// (a block, a script's text, a reference to the control) is freed.
void Drop_thread_message(const MSG& message) {
  if (message.hwnd || Drop_block_message(message)) return;
  if (message.message == BTM_RUN_SCRIPT_COMPLETE) {
    delete[] reinterpret_cast<WCHAR*>(message.lParam);
  } else if (message.message == BTM_DOCUMENT_COMPLETE) {
    if (auto* browser = reinterpret_cast<IWebBrowser2*>(message.lParam)) browser->Release();
  }
}

}  // namespace

// What the browser thread and the browser object share. The thread holds
// it as long as it runs, so a browser that gave up waiting can hand over
// what the thread still owns and go.
struct CBrowser_IE::ThreadState : BrowserThreadShared {
  CBrowser_IE* browser = nullptr;
  std::atomic<int> running{0};
  std::atomic<HRESULT> start{0};
  HWND sessionWindow = nullptr;
  DWORD hostWindow = 0;
  DWORD hostParameter = 0;
  const BrowserSettings* settings = nullptr;
  CBrowserSite* site = nullptr;
  IWebBrowser2* webBrowser = nullptr;
  CBrowserEventSink* sink = nullptr;
  // References of page objects and elements the browser let go of after
  // a time-out, released by the thread that owns the control.
  std::vector<IUnknown*> strays;
};

CBrowser_IE::CBrowser_IE(int session, int registerHttp, HWND sessionWindow, DWORD hostWindow, DWORD hostParameter)
    : CBrowser(session, 1, registerHttp),
      m_hSessionWindow(sessionWindow),
      m_dwHostWindow(hostWindow),
      m_dwHostParameter(hostParameter) {
  if (!m_bInitialized || !sessionWindow) return;
  m_pBrowserMainPage = new (std::nothrow) CBrowserPage_IE(this);
  m_hGestureModule = LoadLibraryW(u"aygshell.dll");
  if (m_hGestureModule) {
    m_pfnRecognizeGesture = GetProcAddress(m_hGestureModule, "SHRecognizeGesture");
    if (!m_pfnRecognizeGesture) {
      FreeLibrary(m_hGestureModule);
      m_hGestureModule = nullptr;
    }
  }
  m_pState = std::make_shared<ThreadState>();
  m_pState->browser = this;
  m_pState->sessionWindow = sessionWindow;
  m_pState->hostWindow = hostWindow;
  m_pState->hostParameter = hostParameter;
  m_pState->settings = &m_sSettings;
  m_dwStackSize = Browser_stack_reservation();
  auto* handOver = new (std::nothrow) std::shared_ptr<ThreadState>(m_pState);
  if (!handOver) return;
  m_hThread = CreateThread(nullptr, m_dwStackSize, BrowserThread, handOver, STACK_SIZE_PARAM_IS_A_RESERVATION,
                           &m_dwThreadId);
  if (!m_hThread) {
    delete handOver;
    return;
  }
  // As for the kind-1 browser: sends only, nothing posted.
  const DWORD begin = GetTickCount();
  while (!m_pState->running && m_pState->start == 0 && GetTickCount() - begin < kStartWaitMs) {
    Browser_serve_sends(1);
  }
  if (!m_pState->running) {
    // The thread may still be creating the control: it frees what it made
    // when it finds itself detached.
    {
      auto hold = Browser_lock_serving(m_pState->lock, m_pState->wanted);
      m_pState->detached = true;
    }
    PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
    return;
  }
  HWND first = GetWindow(sessionWindow, GW_CHILD);
  m_hControlWindow = first ? GetWindow(first, GW_HWNDLAST) : nullptr;
  if (!m_hControlWindow) return;
  Log_line(0, LOGMOD_WEB, "Control Window: 0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_hControlWindow)));
  SetProp(m_hControlWindow, kBrowserInstanceProperty, this);
  m_pfnControlProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(m_hControlWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWindowProc)));
}

CBrowser_IE::~CBrowser_IE() {
  // A page the thread is parsing is given up: the close need not wait for it.
  if (m_pState) Browser_closing(*m_pState);
  DetachRequests();
  if (m_hThread) {
    if (m_pState->running) {
      PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
      const DWORD begin = GetTickCount();
      while (m_pState->running && m_pState->start == 0 && GetTickCount() - begin < kStartWaitMs) {
        Wait_step(1);
      }
    }
    // A thread still running keeps its site, control and sink, and frees
    // them when it ends; the page objects' references go to it as well.
    {
      auto hold = Browser_lock_serving(m_pState->lock, m_pState->wanted);
      m_pState->detached = true;
      // The thread has not taken back what it made: it goes on without
      // this browser, which it could still reach through its events, the
      // site's settings and the document window (a layout or a message sent
      // to the page after this close). All three are cut off here.
      if (m_pState->running && m_pState->site) {
        if (m_pState->sink) m_pState->sink->Detach();
        m_pState->site->SetSettings(nullptr);
        if (m_hDocumentWindow && m_pfnDocumentProc && IsWindow(m_hDocumentWindow)) {
          SetWindowLongPtr(m_hDocumentWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnDocumentProc));
          RemoveProp(m_hDocumentWindow, kBrowserInstanceProperty);
        }
        for (CBrowserPage* page : PagesWithRetired()) {
          auto* iePage = static_cast<CBrowserPage_IE*>(page);
          if (iePage->WebBrowser()) m_pState->strays.push_back(iePage->TakeWebBrowser());
        }
        for (IUnknown* element : {static_cast<IUnknown*>(std::exchange(m_pCurrentElement, nullptr)),
                                  static_cast<IUnknown*>(std::exchange(m_pDragElement, nullptr)),
                                  static_cast<IUnknown*>(std::exchange(m_pScrollElement, nullptr))})
          if (element) m_pState->strays.push_back(element);
        SysFreeString(std::exchange(m_bstrCurrentId, nullptr));
        SysFreeString(std::exchange(m_bstrCurrentOuterHtml, nullptr));
      }
      // Under the lock: a message to the control window that the thread
      // takes after it finds this browser gone goes to the control's own
      // procedure.
      if (m_hControlWindow && IsWindow(m_hControlWindow)) {
        if (m_pfnControlProc)
          SetWindowLongPtr(m_hControlWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnControlProc));
        RemoveProp(m_hControlWindow, kBrowserInstanceProperty);
      }
    }
    Browser_wait_for_calls(*m_pState);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  if (m_szTempPath[0]) DeleteFile(m_szTempPath);
  // The thread no longer runs the document window's procedure, or it has
  // been handed everything and never calls back into this browser.
  m_pfnRecognizeGesture = nullptr;
  if (m_hGestureModule) FreeLibrary(m_hGestureModule);
  m_hGestureModule = nullptr;
  delete[] m_pLastPostData;
  m_pLastPostData = nullptr;
}

int CBrowser_IE::IsInitialized() { return m_bInitialized && m_hControlWindow != nullptr; }

std::unique_lock<std::mutex> CBrowser_IE::HoldThread() {
  return m_pState ? Browser_lock_serving(m_pState->lock, m_pState->wanted, kBrowserWaitMs)
                  : std::unique_lock<std::mutex>();
}

std::atomic<int>& CBrowser_IE::ZoomsDue() const { return m_pState->zoomsDue; }

HRESULT CBrowser_IE::StartResult() const { return m_pState ? m_pState->start.load() : 0; }

void CBrowser_IE::CheckThread() const {
  if (GetThreadId() != GetCurrentThreadId()) Log_assert("GetThreadId() == GetCurrentThreadId()");
}

bool CBrowser_IE::PostToThread(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_dwThreadId && m_pState && Browser_post_to_thread(*m_pState, m_dwThreadId, message, wParam, lParam);
}

// ---- the browser thread ----

DWORD WINAPI CBrowser_IE::BrowserThread(LPVOID parameter) {
  auto* handOver = static_cast<std::shared_ptr<ThreadState>*>(parameter);
  std::shared_ptr<ThreadState> state = *handOver;
  delete handOver;
  MSG peek;
  PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from now on
  Browser_thread_serves(state.get());
  state->running = 0;
  state->start = 0;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) {
    state->start = E_FAIL;
    return 0;
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    state->start = hr;
    WSACleanup();
    return 0;
  }
  // The control is made without the lock: the browser may give up waiting
  // meanwhile, which the thread sees below.
  CBrowserSite* site = new (std::nothrow) CBrowserSite(state->settings);
  IWebBrowser2* webBrowser = nullptr;
  IConnectionPointContainer* container = nullptr;
  if (!site) {
    hr = E_OUTOFMEMORY;
  } else {
    site->SetContainerWindow(state->sessionWindow);
    site->SetHostWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(state->hostWindow)), state->hostParameter);
    if (!site->CreateControl(CLSID_WebBrowser)) {
      hr = E_FAIL;
    } else {
      site->ShowControl(true);
      IUnknown* control = site->GetControl();
      hr = control ? control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&webBrowser)) : E_FAIL;
      if (control) control->Release();
      if (SUCCEEDED(hr)) {
        site->SetExtent(0, 0);
        hr = webBrowser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
      }
    }
  }
  BrowserThreadHold hold(*state);
  CBrowser_IE* browser = state->detached ? nullptr : state->browser;
  if (SUCCEEDED(hr) && browser) {
    state->sink = new (std::nothrow) CBrowserEventSink(browser, container, DIID_DWebBrowserEvents2);
    if (!state->sink || !state->sink->IsConnected()) {
      delete state->sink;
      state->sink = nullptr;
      hr = E_FAIL;
    }
  }
  if (container) container->Release();
  state->site = site;
  state->webBrowser = webBrowser;
  if (FAILED(hr) || !browser) {
    if (FAILED(hr)) state->start = hr;
    // Closing the control talks to the session window's thread, which may
    // be waiting for this lock.
    hold.Unlock();
  } else {
    browser->m_pSite = site;
    browser->m_pWebBrowser = webBrowser;
    if (auto* page = static_cast<CBrowserPage_IE*>(browser->m_pBrowserMainPage)) page->SetWebBrowser(webBrowser);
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
    hold.Unlock();
  }
  // Whatever the thread made, it takes back (under the lock, which a
  // closing browser takes to cut it off) and frees here.
  CBrowserEventSink* sink = nullptr;
  std::vector<IUnknown*> strays;
  CBrowserSite* madeSite = nullptr;
  {
    std::lock_guard<std::mutex> taking(state->lock);
    sink = std::exchange(state->sink, nullptr);
    strays.swap(state->strays);
    madeSite = std::exchange(state->site, nullptr);
  }
  if (sink) {
    sink->Detach();
    delete sink;
  }
  // Messages behind the end (or posted before the control was made) are
  // not handled; references they hold would keep the control for ever.
  // Only the range of the thread's own messages: paints and timers of its
  // windows would come again and again.
  for (MSG left; PeekMessage(&left, nullptr, BTM_NAVIGATE, BTM_DOCUMENT_COMPLETE, PM_REMOVE);)
    Drop_thread_message(left);
  for (IUnknown* stray : strays) stray->Release();
  if (state->webBrowser) state->webBrowser->Release();
  state->webBrowser = nullptr;
  if (madeSite) {
    madeSite->SetSettings(nullptr);
    madeSite->CloseControl();
    madeSite->Release();
  }
  CoUninitialize();
  WSACleanup();
  Browser_thread_serves(nullptr);
  state->running = 0;
  return 0;
}

// The thread's end while the browser still exists (under the state lock).
void CBrowser_IE::EndThread() {
  // A simulated key's modifier whose release was still to come.
  if (m_nModifierPressed) keybd_event(std::exchange(m_nModifierPressed, 0), 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  ForgetElementState();
  DestroyProgressBar();
  if (m_hDocumentWindow && IsWindow(m_hDocumentWindow)) {
    if (m_pfnDocumentProc)
      SetWindowLongPtr(m_hDocumentWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnDocumentProc));
    RemoveProp(m_hDocumentWindow, kBrowserInstanceProperty);
  }
  m_hDocumentWindow = nullptr;
  m_pfnDocumentProc = nullptr;
  // The page objects' references go before the control closes, on the
  // thread that owns it.
  for (CBrowserPage* page : PagesWithRetired()) static_cast<CBrowserPage_IE*>(page)->SetWebBrowser(nullptr);
  m_pWebBrowser = nullptr;
  m_pSite = nullptr;
}

void CBrowser_IE::RunLoopMessage(MSG& message) {
  if (message.message == WM_CLOSE && message.hwnd && message.hwnd == m_hControlWindow) {
    ForgetElementState();
    WebConnectionCloseFromBrowser(m_nSession);
  }
  if (!message.hwnd && HandleThreadMessage(message)) return;
  if (message.message == WM_KEYDOWN && message.wParam == 0 && message.lParam == 1) {
    TranslateMessage(&message);
    DispatchMessage(&message);
    m_bCharArmed = 1;
    return;
  }
  if (m_bCharArmed) {
    if (message.message == WM_CHAR) {
      m_bCharArmed = 0;
      PostMessage(m_hSessionWindow, WM_CHAR, message.wParam, static_cast<LPARAM>(0xFFFFFFFF));
      return;
    }
    if (message.message == WM_KEYDOWN || message.message == WM_KEYUP) m_bCharArmed = 0;
  }
  // The browser's own keys come under private numbers: they are known by
  // them, matched against the record and go to the control, never to the
  // interception meant for the user's keys.
  const bool injected = message.message >= BTM_KEYDOWN && message.message <= BTM_SYSCHAR;
  if (injected) {
    static constexpr UINT kReal[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
    message.message = kReal[message.message - BTM_KEYDOWN];
    if (message.message != WM_CHAR && message.message != WM_SYSCHAR) MatchRecordedKey(message);
  } else {
    switch (message.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYDOWN:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_SYSCHAR: {
        int handled = 0;
        // A key typed into this page is this session's, whichever session the
        // main thread made active since (a switch the thread took late): it
        // goes to the client, whose key road sends it where the person types.
        if (WebConnectionInterceptKey(m_nSession, &message, &handled)) {
          if (!handled) PostMessage(m_hSessionWindow, message.message, message.wParam, message.lParam);
          return;
        }
        break;
      }
      default:
        break;
    }
    // Only the character posted with an injected key reaches the page.
    if (m_bInjecting && message.message == WM_CHAR) return;
  }
  if (m_pSite && m_pSite->TranslateControlAccelerator(&message)) return;
  // An injected key-down brings its character along explicitly.
  if (!injected) TranslateMessage(&message);
  DispatchMessage(&message);
}

bool CBrowser_IE::HandleThreadMessage(const MSG& message) {
  auto* block = reinterpret_cast<ThreadBlock*>(message.lParam);
  switch (message.message) {
    case BTM_NAVIGATE:
      DoNavigate(static_cast<DWORD>(message.wParam), block);
      Free_thread_block(block);
      return true;
    case BTM_STOP:
      if (m_pWebBrowser) m_pWebBrowser->Stop();
      // The control reports nothing of the load it stopped.
      if (m_bNavigating || m_bPageLoading) PostToThread(BTM_LOAD_STOPPED, 0, 0);
      return true;
    case BTM_LOAD_STOPPED:
      // Behind what the control reported before the Stop: the load ends as
      // a completed one would, with the page as far as it came.
      if (m_bNavigating || m_bPageLoading) {
        m_bIeNavigating = 0;
        HandleDocumentComplete(DISPID_DOCUMENTCOMPLETE, m_pWebBrowser);
      }
      return true;
    case BTM_REFRESH:
      if (m_pWebBrowser) m_pWebBrowser->Refresh();
      return true;
    case BTM_GO_BACK:
      if (m_pWebBrowser) m_pWebBrowser->GoBack();
      return true;
    case BTM_GO_FORWARD:
      if (m_pWebBrowser) m_pWebBrowser->GoForward();
      return true;
    case BTM_GO_BY_AS_PAGE: {
      auto* origin = reinterpret_cast<WCHAR*>(message.lParam);
      if (m_pWebBrowser && origin) qx::html::PageHistoryMove(m_pWebBrowser, message.wParam ? 1 : -1, origin);
      delete[] origin;
      return true;
    }
    case BTM_RUN_SCRIPT:
    case BTM_RUN_SCRIPT_COMPLETE: {
      auto* text = reinterpret_cast<WCHAR*>(message.lParam);
      const int complete = message.message == BTM_RUN_SCRIPT_COMPLETE;
      // The page may have gone with a frame walk since the script was posted.
      CBrowserPage_IE* page = FindLivePage(reinterpret_cast<CBrowserPage_IE*>(message.wParam));
      if (page && text) {
        const HRESULT hr = page->RunScript(text, complete);
        if (FAILED(hr) && hr != kScriptSyntaxError && hr != E_ACCESSDENIED) {
          Log_line(5, LOGMOD_WEB, "Error 0x%08X reported executing script.  Queueing it for another attempt.",
                   static_cast<unsigned>(hr));
          page->QueueScript(text, 1);
        }
      }
      delete[] text;
      return true;
    }
    case BTM_UPDATE_LAYOUT:
      UpdateLayoutNow(true);
      return true;
    case BTM_HIDE_PROGRESS:
      if (!m_bProgressShown) HideProgressBar();
      return true;
    case BTM_SHOW:
      DoShow(static_cast<int>(message.wParam));
      return true;
    case BTM_ENTER_SCAN:
      if (block && m_bPageLoading) {
        m_keptScans.Keep(block);
        return true;
      }
      if (block && !EnterScanNow(block->data, static_cast<int>(block->size), message.wParam != 0))
        Log_line(LOG_WARNING, LOGMOD_WEB, "Scan of %u characters found no field", block->size);
      Free_thread_block(block);
      return true;
    case BTM_ENTER_KEPT_SCANS:
      // A load that has not ended in that time keeps no later scan either.
      m_bPageLoading = 0;
      EnterKeptScans();
      return true;
    case BTM_FOCUS_ELEMENT:
    case BTM_FOCUS_SET_ELEMENT:
    case BTM_SET_ELEMENT: {
      std::string texts[3];
      const int count = message.message == BTM_FOCUS_ELEMENT ? 2 : 3;
      if (!block || !Read_element_block(block->data, block->size, count, texts)) {
        Log_assert("element block");
      } else {
        DoElementRequest(message.message, texts);
      }
      Free_thread_block(block);
      return true;
    }
    case BTM_NAVIGATE_FRAME:
      DoNavigateFrame(block);
      Free_thread_block(block);
      return true;
    case BTM_PREVIOUS_ELEMENT:
      GotoPreviousElement(nullptr);
      return true;
    case BTM_NEXT_ELEMENT:
      GotoNextElement(nullptr);
      return true;
    case BTM_DOCUMENT_COMPLETE: {
      auto* browser = reinterpret_cast<IWebBrowser2*>(message.lParam);
      HandleDocumentComplete(static_cast<int>(message.wParam), browser);
      if (browser) browser->Release();
      return true;
    }
    case BTM_APPLY_ZOOM:
      ApplyZoom();
      return true;
    case BTM_ENTER_TAKEN:
      if (m_nEntersAhead > 0) --m_nEntersAhead;
      return true;
    case BTM_MODIFIER:
      DoModifier(static_cast<BYTE>(message.wParam), static_cast<BYTE>(LOWORD(message.lParam)),
                 HIWORD(message.lParam) != 0);
      return true;
    default:
      return false;
  }
}

CBrowserPage_IE* CBrowser_IE::FindLivePage(CBrowserPage_IE* wanted) {
  for (CBrowserPage* page = m_pBrowserMainPage; page; page = GetNextPage(page)) {
    if (page == wanted) return wanted;
  }
  return nullptr;
}

// ---- navigation ----

int CBrowser_IE::NavigateWide(const WCHAR* url, DWORD flags, const WCHAR* frame, const BYTE* postData,
                              int postLength) {
  if (!m_hControlWindow || !url) return 0;
  if (postLength < 0) return 0;
  ThreadBlock* block = Build_navigate_block(url, frame, postData, static_cast<uint32_t>(postLength));
  if (!block) return 0;
  if (m_sSettings.m_nPageLoadScannerState != 2) PerformIdaAction(this, 19, nullptr);
  SetScannerMode(m_sSettings.m_nPageLoadScannerState);
  if (!PostToThread(BTM_NAVIGATE, flags, reinterpret_cast<LPARAM>(block))) {
    Free_thread_block(block);
    return 0;
  }
  return 1;
}

// A subnet-relative host rewritten; the URL itself otherwise.
static std::u16string Converted_url(const std::u16string& url) {
  std::vector<WCHAR> buffer(url.size() + 101);
  if (ConvertSubnetUrl(url.c_str(), buffer.data(), buffer.size())) return std::u16string(buffer.data());
  return url;
}

void CBrowser_IE::DoNavigate(DWORD flags, ThreadBlock* block) {
  CheckThread();
  NavigateBlockView view;
  if (!block || !Read_navigate_block(block->data, block->size, &view)) {
    Log_assert("navigate block");
    return;
  }
  WebConnectionSetSecurePage(m_nSession, 0, 0);
  EndBusy(1);
  if (!m_pWebBrowser) return;
  const std::u16string url = Converted_url(view.url);
  BSTR bstrUrl = SysAllocString(url.c_str());
  VARIANT vFlags, vTarget, vPost, vHeaders;
  VariantInit(&vFlags);
  VariantInit(&vTarget);
  VariantInit(&vPost);
  VariantInit(&vHeaders);
  vFlags.vt = VT_I4;
  vFlags.lVal = static_cast<LONG>(flags);
  if (!view.target.empty()) {
    vTarget.vt = VT_BSTR;
    vTarget.bstrVal = SysAllocString(view.target.c_str());
  }
  if (view.postLength) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, view.postLength);
    void* data = nullptr;
    if (array && SUCCEEDED(SafeArrayAccessData(array, &data))) {
      std::memcpy(data, view.postData, view.postLength);
      SafeArrayUnaccessData(array);
      vPost.vt = VT_ARRAY | VT_UI1;
      vPost.parray = array;
    } else if (array) {
      SafeArrayDestroy(array);
    }
  }
  const HRESULT hr = m_pWebBrowser->Navigate(bstrUrl, &vFlags, &vTarget, &vPost, &vHeaders);
  SysFreeString(bstrUrl);
  VariantClear(&vTarget);
  VariantClear(&vPost);
  if (FAILED(hr)) {
    Log_assert("SUCCEEDED( hr )");
    char code[16];
    qx_snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    const std::u16string text = u"Error " + Wide_from_ascii(code) + u" reported during navigation:\n" + url;
    Message_box(m_hDocumentWindow, text.c_str(), u"Navigation Error", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  BeginBusy();
}

int CBrowser_IE::NavigateFrame(const char* framePath, const WCHAR* url) {
  if (!m_hControlWindow || !url || !m_pState) return 0;
  const DWORD begin = GetTickCount();
  for (;;) {
    // The page tree is the browser thread's, read while the thread is held;
    // a thread busy for the whole wait looks for the frame itself as it
    // takes the request, and drops it when the frame is not there.
    const DWORD waited = GetTickCount() - begin;
    auto hold = Browser_lock_serving(m_pState->lock, m_pState->wanted, waited < kFrameWaitMs ? kFrameWaitMs - waited : 0);
    if (!hold.owns_lock() || FrameExists(hold, framePath)) break;
    hold.unlock();
    if (GetTickCount() - begin >= kFrameWaitMs) return 1;
    // As for the kind-1 browser: sends only, nothing posted.
    Browser_serve_sends(50);
  }
  ThreadBlock* block = Build_frame_block(url, framePath);
  if (!block) return 0;
  if (!PostToThread(BTM_NAVIGATE_FRAME, 0, reinterpret_cast<LPARAM>(block))) Free_thread_block(block);
  return 1;
}

bool CBrowser_IE::FrameExists(const std::unique_lock<std::mutex>& hold, const char* framePath) {
  if (!m_pState || hold.mutex() != &m_pState->lock || !hold.owns_lock()) {
    Log_assert("the browser thread held");
    return false;
  }
  return m_pBrowserMainPage && m_pBrowserMainPage->FindFrameByPath(framePath);
}

void CBrowser_IE::DoNavigateFrame(ThreadBlock* block) {
  CheckThread();
  std::u16string url;
  std::string frame;
  if (!block || !Read_frame_block(block->data, block->size, &url, &frame)) {
    Log_assert("frame block");
    return;
  }
  WebConnectionSetSecurePage(m_nSession, 0, 0);
  EndBusy(1);
  auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
  IHTMLDocument2* document = main ? main->FindFrameDocument(frame.c_str()) : nullptr;
  if (!document) return;
  IHTMLWindow2* window = nullptr;
  if (SUCCEEDED(document->get_parentWindow(&window)) && window) {
    BSTR target = SysAllocString(Converted_url(url).c_str());
    window->navigate(target);
    SysFreeString(target);
    window->Release();
  }
  document->Release();
}

void CBrowser_IE::Stop() {
  PostToThread(BTM_STOP, 0, 0);
  EndBusy(1);
}
void CBrowser_IE::Refresh() { PostToThread(BTM_REFRESH, 0, 0); }
int CBrowser_IE::CanGoBack() { return m_bCanGoBack && m_bBackEnabled; }
int CBrowser_IE::CanGoForward() { return m_bCanGoForward && m_bForwardEnabled; }
int CBrowser_IE::GoBack() { return PostToThread(BTM_GO_BACK, 0, 0) ? 1 : 0; }
int CBrowser_IE::GoForward() { return PostToThread(BTM_GO_FORWARD, 0, 0) ? 1 : 0; }
int CBrowser_IE::GoByAsPage(int step, const std::u16string& origin) {
  auto* text = new (std::nothrow) WCHAR[origin.size() + 1];
  if (!text) return 0;
  std::memcpy(text, origin.c_str(), (origin.size() + 1) * sizeof(WCHAR));
  if (PostToThread(BTM_GO_BY_AS_PAGE, step < 0 ? 0 : 1, reinterpret_cast<LPARAM>(text))) return 1;
  delete[] text;
  return 0;
}
void CBrowser_IE::UpdateLayout() { PostToThread(BTM_UPDATE_LAYOUT, 0, 0); }
void CBrowser_IE::Show(int visible) { PostToThread(BTM_SHOW, visible ? 1 : 0, 0); }

// ---- the temporary page ----

int CBrowser_IE::ShowHtml(const char* html, int keepHistory) {
  if (!m_hControlWindow) return 0;
  WebConnectionSetSecurePage(m_nSession, 0, 0);
  EndBusy(1);
  if (!html || !*html) return NavigateWide(u"about:blank", 0, nullptr, nullptr, 0);
  if (!m_szTempPath[0]) {
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPath(MAX_PATH, folder);
    std::u16string path = length && length < MAX_PATH && folder[length - 1] == u'\\' ? std::u16string(folder)
                                                                                   : std::u16string(u"\\Temp\\");
    char name[40];
    qx_snprintf(name, sizeof name, "ZQC_BIE_TMP_%d.htm", m_nSession);
    path += Wide_from_ascii(name);
    if (path.size() >= sizeof m_szTempPath / sizeof m_szTempPath[0]) return 0;
    std::memcpy(m_szTempPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  }
  const size_t length = std::strlen(html);
  HANDLE file = CreateFile(m_szTempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = file != INVALID_HANDLE_VALUE && length <= 0xFFFFFFFFu &&
            WriteFile(file, html, static_cast<DWORD>(length), &written, nullptr) && written == length;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (ok) {
    const WCHAR* shown = m_pBrowserMainPage ? m_pBrowserMainPage->GetUrl() : nullptr;
    const WCHAR* name = m_szTempPath;
    for (const WCHAR* p = m_szTempPath; *p; ++p)
      if (*p == u'\\' || *p == u'/') name = p + 1;
    bool showing = false;
    if (shown && Wide_starts_no_case(shown, "file://")) {
      const WCHAR* last = shown;
      for (const WCHAR* p = shown; *p; ++p)
        if (*p == u'\\' || *p == u'/') last = p + 1;
      showing = Equal_no_case(last, name);
    }
    if (showing) {
      Refresh();
    } else {
      const std::u16string url = u"file://" + std::u16string(m_szTempPath);
      ok = NavigateWide(url.c_str(), keepHistory ? 0 : navNoHistory, nullptr, nullptr, 0) != 0;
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

int CBrowser_IE::GetZoomLevel(int refresh) {
  if ((refresh || m_nZoomLevel < 0) && m_hDocumentWindow)
    m_nZoomLevel = Browser_ask_zoom(m_hDocumentWindow, m_dwThreadId, m_nZoomLevel, 2);
  return m_nZoomLevel;
}

void CBrowser_IE::SetZoomLevel(int level, int) {
  if (level >= 0) m_bZoomApplied = 1;
  const int current = GetZoomLevel(1);
  if (level > 4) level = 4;
  if (level < 0) level = m_nZoomLevel;
  if (level >= 0 && level != current && m_hDocumentWindow) {
    // The main thread does not wait for the layout.
    Browser_set_zoom(m_hDocumentWindow, m_dwThreadId, level, m_pState->zoomsDue);
    // Redrawn, not reloaded: a reload would post a form again.
    InvalidateRect(m_hDocumentWindow, nullptr, FALSE);
  }
  m_nZoomLevel = level;
  if (level >= 0) Monitor_notify_browser_state(m_nSession, 32 + level, nullptr);
  WebConnectionStateChanged();
}

void CBrowser_IE::ApplyZoom() {
  if (!m_hDocumentWindow) return;
  if (!m_bZoomApplied) {
    m_bZoomApplied = 1;
    const int configured = m_sSettings.m_nZoomLevel;
    if (configured >= 0 && !(m_nZoomLevel > 0 && configured == m_nZoomLevel)) {
      Log_line(0, LOGMOD_WEB,
               "CBrowser_IE::BrowserThread(): applying zoom level setting to CBrowser_IE instance: %d", configured);
      SetZoomLevel(configured, 0);
    } else {
      GetZoomLevel(1);
    }
  } else {
    GetZoomLevel(1);
  }
  if (m_sSettings.m_bHideHScrollBar || m_sSettings.m_bHideVScrollBar)
    SendMessage(m_hDocumentWindow, BDW_SET_ZOOM, m_nZoomLevel, 0);
}

void CBrowser_IE::DoShow(int visible) {
  CheckThread();
  if (!m_pSite) return;
  if (!visible) {
    m_pSite->ShowControl(false);
    SetFocus(m_hSessionWindow);
    SetActiveWindow(m_hSessionWindow);
    return;
  }
  m_bReady = 0;
  m_pSite->ShowControl(true);
  m_pSite->UIActivateControl(1);
  m_bReady = 1;
  RestoreSavedElement();
  if (m_hDocumentWindow) {
    HWND focus = GetFocus();
    if (focus != m_hDocumentWindow && !IsChild(m_hDocumentWindow, focus)) SetFocus(m_hDocumentWindow);
  }
}

// ---- the main thread's other calls ----

int CBrowser_IE::Idle() {
  if (m_keptScans.Due()) PostToThread(BTM_ENTER_KEPT_SCANS, 0, 0);
  if (m_bContextMenuPending && !m_bContextMenuShowing) {
    m_bContextMenuShowing = 1;
    WebConnectionShowContextMenu(m_nSession, m_ptContextMenu.x, m_ptContextMenu.y);
    m_bContextMenuPending = 0;
    m_bContextMenuShowing = 0;
    return 1;
  }
  // The screen-update scripts belong to the main thread: the browser thread
  // only marks them due.
  if (m_bScreenUpdatePending.exchange(0)) WebConnectionScreenUpdated(m_nSession);
  if (m_bOldBrowser && !g_oldBrowserWarned) {
    g_oldBrowserWarned = true;
    Message_box(m_hSessionWindow,
                u"This device is using an old version of Internet Explorer, so some features are not supported.  "
                u"Installing a newer version of the Operating System is recommended.",
                u"Warning", MB_OK | MB_ICONEXCLAMATION);
    return 1;
  }
  return CBrowser::Idle();
}

LRESULT CBrowser_IE::SendToDocument(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hDocumentWindow) return 0;
  std::optional<BrowserSendHold> hold;
  if (m_pState && m_dwThreadId != GetCurrentThreadId()) {
    hold.emplace(m_pState->lock, m_pState->wanted, kBrowserWaitMs);
    // A zoom lays out outside the lock: a send would wait behind it.
    if (!hold->Held() || m_pState->zoomsDue > 0) return -1;
  }
  return SendMessage(m_hDocumentWindow, message, wParam, lParam);
}

// A thread busy for long (a page's layout) is handed the scan to aim and
// enter when it is free: the main thread goes on at once.
int CBrowser_IE::PrepareScanTarget(const BYTE* data, int length, int symbology) {
  m_bScanAimed = 1;
  ScanArguments arguments{data, length, symbology};
  const LRESULT sent = SendToDocument(BDW_PREPARE_SCAN, 0, reinterpret_cast<LPARAM>(&arguments));
  m_bScanAimLate = sent < 0;
  return sent < 0 ? 0 : static_cast<int>(sent);
}

int CBrowser_IE::PutScanData(const BYTE* data, int length, int symbology) {
  const bool late = std::exchange(m_bScanAimLate, 0);
  const bool aimed = std::exchange(m_bScanAimed, 0);
  ScanArguments arguments{data, length, symbology};
  const LRESULT sent = late ? -1 : SendToDocument(BDW_PUT_SCAN, aimed ? 0 : 1, reinterpret_cast<LPARAM>(&arguments));
  if (sent >= 0) return static_cast<int>(sent);
  return Post_scan_block(ThreadPoster(), data, length, late || !aimed) ? 1 : 0;
}

int CBrowser_IE::FocusElement(const char* frame, const char* element) {
  return Post_element_block(ThreadPoster(), BTM_FOCUS_ELEMENT, frame, element, nullptr, false) ? 1 : 0;
}

void CBrowser_IE::FocusAndSetElement(const char* frame, const char* element, const char* value) {
  Post_element_block(ThreadPoster(), BTM_FOCUS_SET_ELEMENT, frame, element, value, true);
}

void CBrowser_IE::SetElement(const char* frame, const char* element, const char* value) {
  Post_element_block(ThreadPoster(), BTM_SET_ELEMENT, frame, element, value, true);
}

// ---- windows ----

LRESULT CALLBACK CBrowser_IE::ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BrowserThreadCall call;
  auto* browser = call.Live() ? static_cast<CBrowser_IE*>(GetProp(window, kBrowserInstanceProperty)) : nullptr;
  if (!browser || !browser->m_pfnControlProc)
    return Browser_window_unhooked(window, ControlWindowProc, message, wParam, lParam);
  if ((message == WM_HSCROLL || message == WM_VSCROLL) && browser->m_hDocumentWindow) {
    PostMessage(browser->m_hDocumentWindow, message, wParam, lParam);
    return 0;
  }
  return CallWindowProc(browser->m_pfnControlProc, window, message, wParam, lParam);
}

// ---- the builder ----

CBrowser* Build_browser_of_kind(int kind, int session, int registerHttp, HWND terminal) {
  if (kind == 0) return new (std::nothrow) CBrowser_IE(session, registerHttp, terminal, 0, 0);
  return Build_pocket_browser(session, registerHttp, terminal);
}
