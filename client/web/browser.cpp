// What every browser host shares: the session's page tree, navigation
// flags, title, print buffer, busy cursor, progress bar, held-back scans and
// the protocol registration.
#include "client/web/browser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "client/net/printer_jobs.h"
#include "client/net/printer_output.h"
#include "client/net/window_title.h"
#include "client/runtime/beeps.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/web/browser_thread_support.h"
#include "client/web/handler_threads.h"
#include "client/web/ida_actions.h"
#include "client/web/page_commands.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_items.h"
#include "client/web/web_services.h"

namespace {

constexpr int kTitleSize = 100;
// Both text sizes count the terminating zero, so a title shows at most 99 characters and an
// element text 499.
constexpr int kElementSize = 500;
constexpr int kProgressRange = 10000;

// Converts 8-bit text from the system code page; null for null.
WCHAR* Widen(const char* text) {
  if (!text) return nullptr;
  const int length = static_cast<int>(std::strlen(text));
  // One unit per byte is enough, since no character converts to more units than it has bytes. The
  // caller frees the result with delete[].
  WCHAR* wide = new (std::nothrow) WCHAR[length + 1];
  if (!wide) return nullptr;
  // MultiByteToWideChar fails on a length of 0, so empty text skips it. A failed conversion gives
  // an empty string rather than null.
  const int converted = length ? MultiByteToWideChar(CP_ACP, 0, text, length, wide, length) : 0;
  wide[converted > 0 ? converted : 0] = 0;
  return wide;
}

// Holds the busy mutex for a scope. A null handle makes it do nothing, and a thread that already
// owns the mutex may enter again.
class Busy {
 public:
  explicit Busy(HANDLE mutex) : mutex_(mutex) {
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
  }
  ~Busy() {
    if (mutex_) ReleaseMutex(mutex_);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  HANDLE mutex_;
};

void Set_system_cursor(LPCWSTR id) { SetCursor(LoadCursorW(nullptr, id)); }

}  // namespace

// ---- CBrowserPage ----

CBrowserPage::CBrowserPage(CBrowser* browser) : m_pBrowser(browser) {}

namespace {

// Takes no lock: the list must already be out of other threads' reach, as FreeKeyCommands sees to
// by unhooking it first.
void Free_key_commands(KeyCommand* command) {
  while (command) {
    KeyCommand* next = command->next;
    delete[] command->content;
    delete command;
    command = next;
  }
}

}  // namespace

CBrowserPage::~CBrowserPage() {
  // Out of every tree by now: no other thread reaches the commands.
  Free_key_commands(m_pFirstKeyCommand);
  delete[] m_pszOnAllKeys;
  // Deleting a page takes its child frames and all its later siblings with it, one destructor
  // calling the next. RetirePage therefore cuts the sibling link before it deletes a single page.
  delete m_pFirstChildFrame;
  delete m_pNextNeighborFrame;
  delete[] m_pwszUrl;
  delete[] m_pszSource;
}

// The caller must keep the returned lock for as long as it needs the pages. The mutex is not
// recursive, so nothing that calls this may run while it is held. A page without a browser gets an
// empty lock.
std::unique_lock<std::mutex> CBrowserPage::HoldPages() {
  return m_pBrowser ? std::unique_lock<std::mutex>(m_pBrowser->m_pPages->lock) : std::unique_lock<std::mutex>();
}

void CBrowserPage::FreeKeyCommands() {
  KeyCommand* commands = nullptr;
  char* onAllKeys = nullptr;
  {
    // The pointers are only unhooked under the lock; the freeing follows outside it, so other
    // threads wait briefly and never meet a half-freed list.
    auto hold = HoldPages();
    commands = m_pFirstKeyCommand;
    onAllKeys = m_pszOnAllKeys;
    m_pFirstKeyCommand = nullptr;
    m_pszOnAllKeys = nullptr;
    m_bPrefixedCommands = 0;
  }
  Free_key_commands(commands);
  delete[] onAllKeys;
}

// Lends the page's own buffer, which a later SetUrl may overwrite or free. CopyUrl is the way to
// keep the address or to read it from another thread.
const WCHAR* CBrowserPage::GetUrl() { return m_pwszUrl && m_pwszUrl[0] ? m_pwszUrl : nullptr; }

std::u16string CBrowserPage::CopyUrl() {
  auto hold = HoldPages();
  const WCHAR* url = GetUrl();
  return url ? url : u"";
}

void CBrowserPage::ClearUrl() { SetUrl(nullptr); }

bool CBrowserPage::SetUrl(const WCHAR* url) {
  // A key's command on the main thread resolves its address against this.
  auto hold = HoldPages();
  // Clearing keeps the buffer for the next address.
  if (!url || !url[0]) {
    if (m_pwszUrl) m_pwszUrl[0] = 0;
    return true;
  }
  const int length = static_cast<int>(wcslen(url));
  // The capacity counts the terminator. A 150-character address needs 151 and gets a buffer of
  // 200; a 300-character one gets 301.
  if (length + 1 > m_nUrlCapacity) {
    const int capacity = std::max(length + 1, 200);
    WCHAR* grown = new (std::nothrow) WCHAR[capacity];
    // The old buffer goes before the new one is checked, so a failed allocation leaves the page
    // with no address and a capacity of 0.
    delete[] m_pwszUrl;
    m_pwszUrl = grown;
    m_nUrlCapacity = grown ? capacity : 0;
    if (!grown) return false;
  }
  std::memcpy(m_pwszUrl, url, (length + 1) * sizeof(WCHAR));
  return true;
}

const char* CBrowserPage::GetSource() { return m_nSourceLength ? m_pszSource : nullptr; }

int CBrowserPage::GetSourceLength() { return m_nSourceLength; }

void CBrowserPage::ClearSource() { SetSource(nullptr, 0); }

// Copies the text. A negative length means that it is zero-terminated; null, a leading zero byte
// or length 0 clears the source. False means out of memory, and the page then has neither source
// nor key commands.
bool CBrowserPage::SetSource(const char* text, int length) {
  // An event raised on the main thread reads the source under the pages'
  // lock.
  if (!text || !text[0] || length == 0) {
    // Must come before the lock below, which FreeKeyCommands takes itself.
    FreeKeyCommands();
    char* old = nullptr;
    {
      auto hold = HoldPages();
      // A large page's buffer goes with it rather than stay for good.
      if (m_nSourceCapacity > kKeptSourceCapacity) {
        old = m_pszSource;
        m_pszSource = nullptr;
        m_nSourceCapacity = 0;
      } else if (m_pszSource) {
        m_pszSource[0] = 0;
      }
      m_nSourceLength = 0;
    }
    delete[] old;
    return true;
  }
  if (length < 0) length = static_cast<int>(std::strlen(text));
  char* grown = nullptr;
  int capacity = 0;
  // The buffer is made anew for a page that needs more, and for a smaller
  // page after a large one: a large page's source does not stay behind it.
  if (length + 1 > m_nSourceCapacity || (m_nSourceCapacity > kKeptSourceCapacity && length + 1 < m_nSourceCapacity / 2)) {
    // Small pages share a floor of 4000, so that following ones mostly reuse the buffer: 100
    // characters get 4000, 5000 characters get 5001.
    capacity = std::max(length + 1, 4000);
    grown = new (std::nothrow) char[capacity];
    // The old source is dropped as well, so that the page does not go on answering with the text
    // it was meant to replace.
    if (!grown) {
      FreeKeyCommands();
      char* old = nullptr;
      {
        auto hold = HoldPages();
        old = m_pszSource;
        m_pszSource = nullptr;
        m_nSourceCapacity = m_nSourceLength = 0;
      }
      delete[] old;
      return false;
    }
  } else if (length == m_nSourceLength && std::memcmp(m_pszSource, text, length) == 0) {
    // The same text in a buffer that stays: the page keeps its state and GetInitialFrameInfo is
    // not run again.
    return true;
  }
  char* old = nullptr;
  {
    auto hold = HoldPages();
    // The allocation was made before the lock and the old buffer is freed after it, so only the
    // exchange and the copy hold up readers.
    if (grown) {
      old = m_pszSource;
      m_pszSource = grown;
      m_nSourceCapacity = capacity;
    }
    std::memcpy(m_pszSource, text, length);
    m_pszSource[length] = 0;
    m_nSourceLength = length;
  }
  delete[] old;
  // Runs once the new text is in place and the lock is free again.
  GetInitialFrameInfo(0);
  return true;
}

// Walks a path of S and a zero-based frame number per level, starting at this page. "S1S0" is the
// second child frame, then that frame's first child; a bare S counts as S0. A path that does not
// begin with S means this page, and a frame that does not exist gives null. Text after the last
// step is ignored.
CBrowserPage* CBrowserPage::FindFrameByPath(const char* path) {
  if (!path || path[0] != 'S') return this;
  CBrowserPage* page = this;
  const char* at = path;
  while (*at == 'S') {
    ++at;
    long steps = 0;
    while (*at >= '0' && *at <= '9') {
      steps = steps * 10 + (*at++ - '0');
      // Bounds the number well before it could overflow a long.
      if (steps > 1000000) return nullptr;
    }
    page = page->m_pFirstChildFrame;
    while (page && steps-- > 0) page = page->m_pNextNeighborFrame;
    if (!page) return nullptr;
  }
  return page;
}

void CBrowserPage::ResetPageState() {}

// ---- CBrowserEventSink ----

CBrowserEventSink::CBrowserEventSink(CBrowser* browser, IConnectionPointContainer* container, REFIID events)
    : m_pBrowser(browser), m_iidEvents(events) {
  if (!container) return;
  IConnectionPoint* point = nullptr;
  // A control that does not offer the wanted events interface is tried with the first connection
  // point it lists.
  if (FAILED(container->FindConnectionPoint(events, &point)) || !point) {
    point = nullptr;
    IEnumConnectionPoints* points = nullptr;
    if (SUCCEEDED(container->EnumConnectionPoints(&points)) && points) {
      ULONG fetched = 0;
      if (points->Next(1, &point, &fetched) != S_OK || fetched != 1) point = nullptr;
      points->Release();
    }
  }
  if (!point) return;
  // The point's reference is kept only after a successful Advise, because the destructor takes a
  // stored point as a connection to undo with the cookie.
  if (SUCCEEDED(point->Advise(static_cast<IDispatch*>(this), &m_dwCookie))) {
    m_pConnectionPoint = point;
  } else {
    point->Release();
  }
}

CBrowserEventSink::~CBrowserEventSink() {
  if (!m_pConnectionPoint) return;
  // Unadvise needs the point, so it comes before the release; after it the control no longer calls
  // this sink.
  m_pConnectionPoint->Unadvise(m_dwCookie);
  m_pConnectionPoint->Release();
  m_pConnectionPoint = nullptr;
}

HRESULT CBrowserEventSink::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The connection point asks for its events interface, which the sink
  // answers as a dispatch interface.
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch) || IsEqualGUID(iid, m_iidEvents)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CBrowserEventSink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_nReferences)); }
// Reaching zero deletes nothing: the counts serve COM's protocol, while the sink lives as long as
// its owner keeps it.
ULONG CBrowserEventSink::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_nReferences)); }
HRESULT CBrowserEventSink::GetTypeInfoCount(UINT*) { return S_OK; }
HRESULT CBrowserEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return S_OK; }
HRESULT CBrowserEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return S_OK; }

HRESULT CBrowserEventSink::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                  VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  // An event the control fires outside the thread's own messages (in a
  // zoom's layout) is a call into the browser that a close must not free
  // under it.
  BrowserThreadCall call;
  CBrowser* browser = call.Live() ? m_pBrowser.load() : nullptr;
  // An event without a live browser is dropped, yet answered as handled, so the control sees no
  // error.
  if (!browser) return S_OK;
  return browser->OnBrowserEvent(id, iid, locale, flags, parameters, result, exception, argumentError);
}

// ---- CBrowser ----

namespace {

// Both schemes must register. A failure at https leaves http registered, which RegisterHttpAgain
// undoes by unregistering both.
bool Register_http(IInternetSession* session, CHttpHandlerFactory* factory) {
  return SUCCEEDED(session->RegisterNameSpace(factory, CLSID_HttpHandler, u"http", 0, nullptr, 0)) &&
         SUCCEEDED(session->RegisterNameSpace(factory, CLSID_HttpHandler, u"https", 0, nullptr, 0));
}

void Unregister_http(IInternetSession* session, CHttpHandlerFactory* factory) {
  session->UnregisterNameSpace(factory, u"http");
  session->UnregisterNameSpace(factory, u"https");
}

}  // namespace

// Only a constructor that gets all the way sets m_bInitialized. Each early return leaves an object
// that can be destroyed but refuses to navigate, so callers must ask IsInitialized.
CBrowser::CBrowser(int session, int registerProtocols, int registerHttp)
    : m_nSession(session), m_pActionFactory(CHttpHandlerFactory::Create(this, true)) {
  // There are two http factories so that RegisterHttpAgain can register one while the other is
  // still in place.
  for (CHttpHandlerFactory*& factory : m_apHttpFactories) factory = CHttpHandlerFactory::Create(this, false);
  m_bRegisterHttp = registerHttp;
  m_hBusyMutex = CreateMutexW(nullptr, FALSE, nullptr);
  StartupHttpHandler();
  // The first call fails on a thread that already joined the multithreaded apartment; the second
  // then joins that one. The flag lets the destructor balance a successful call with
  // CoUninitialize.
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) ||
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    m_bComInitialized = true;
  } else {
    return;
  }
  if (!m_hBusyMutex || !m_apHttpFactories[0] || !m_apHttpFactories[1] || !m_pActionFactory) return;
  // Such a browser is ready without an internet session, which also makes RegisterHttpAgain do
  // nothing.
  if (!registerProtocols) {
    m_bInitialized = 1;
    return;
  }
  if (FAILED(CoInternetGetSession(0, &m_pInternetSession, 0)) || !m_pInternetSession) {
    m_pInternetSession = nullptr;
    return;
  }
  // Clearing the pointer keeps the destructor from releasing the session a second time.
  const auto give_up = [this] {
    m_pInternetSession->Release();
    m_pInternetSession = nullptr;
  };
  if (registerHttp && !Register_http(m_pInternetSession, HttpFactory())) {
    give_up();
    return;
  }
  if (FAILED(m_pInternetSession->RegisterNameSpace(m_pActionFactory, CLSID_ActionHandler, u"ida", 0, nullptr, 0)) ||
      FAILED(m_pInternetSession->RegisterNameSpace(m_pActionFactory, CLSID_ActionHandler, u"qxs", 0, nullptr, 0))) {
    give_up();
    return;
  }
  m_bInitialized = 1;
}

void CBrowser::DetachRequests() { Detach_browser_requests(this); }

CBrowser::~CBrowser() {
  // Requests and deferred actions are detached from this browser before the pages and factories
  // they could lead to are freed.
  DetachRequests();
  m_bInitialized = 0;
  Web_services().deferred_actions().RemoveBrowser(this);
  DestroyProgressBar();
  delete m_pBrowserMainPage;
  m_pBrowserMainPage = nullptr;
  std::vector<CBrowserPage*> retired;
  {
    std::lock_guard<std::mutex> hold(m_pPages->lock);
    // Set under the lock, so a thread that takes the lock later finds the browser marked as gone.
    m_pPages->browserGone = true;
    retired.swap(m_retiredPages);
  }
  for (CBrowserPage* page : retired) delete page;
  if (m_pInternetSession) {
    // The registrations are withdrawn while the factories still exist; the browser's own
    // references to them are released just below.
    if (m_bRegisterHttp) Unregister_http(m_pInternetSession, HttpFactory());
    m_pInternetSession->UnregisterNameSpace(m_pActionFactory, u"ida");
    m_pInternetSession->UnregisterNameSpace(m_pActionFactory, u"qxs");
    m_pInternetSession->Release();
    m_pInternetSession = nullptr;
  }
  for (CHttpHandlerFactory* factory : {m_apHttpFactories[0], m_apHttpFactories[1], m_pActionFactory}) {
    if (factory) factory->Release();
  }
  DeleteSessionWebItems(m_nSession);
  ShutdownHttpHandler();
  delete[] m_pszHomeUrl;
  delete[] m_pPrintBuffer;
  while (m_pFirstHeldScan) {
    HeldScan* next = m_pFirstHeldScan->next;
    delete[] m_pFirstHeldScan->data;
    delete m_pFirstHeldScan;
    m_pFirstHeldScan = next;
  }
  if (m_hBusyMutex) {
    // Resets the depth and the cursor, and needs the mutex for that, so it comes before the handle
    // is closed.
    EndBusy(1);
    CloseHandle(m_hBusyMutex);
    m_hBusyMutex = nullptr;
  }
  // Last, after the COM objects held here have been released.
  if (m_bComInitialized) CoUninitialize();
}

// Registers the spare factory first and only then withdraws the current one, so http and https are
// not without a handler in between. The index flips between 0 and 1 only on success.
void CBrowser::RegisterHttpAgain() {
  if (!m_pInternetSession) return;
  CHttpHandlerFactory* next = m_apHttpFactories[1 - m_nHttpFactory];
  if (!Register_http(m_pInternetSession, next)) {
    // Takes back a registration that succeeded for http alone; the current factory stays in
    // charge.
    Unregister_http(m_pInternetSession, next);
    return;
  }
  if (m_bRegisterHttp) Unregister_http(m_pInternetSession, HttpFactory());
  m_bRegisterHttp = 1;
  m_nHttpFactory = 1 - m_nHttpFactory;
}

int CBrowser::GetSessionIndex() { return m_nSession; }
int CBrowser::IsInitialized() { return m_bInitialized; }

int CBrowser::Navigate(const char* url, DWORD flags, const char* frame, const BYTE* postData, int postLength) {
  if (!IsInitialized() || !url) return 0;
  WCHAR* wideUrl = Widen(url);
  WCHAR* wideFrame = Widen(frame);
  // The wide copies live only until this call returns. A null frame stays null.
  const int result = wideUrl ? NavigateWide(wideUrl, flags, wideFrame, postData, postLength) : 0;
  delete[] wideUrl;
  delete[] wideFrame;
  return result;
}

int CBrowser::NavigateFrameNarrow(const char* framePath, const char* url) {
  if (!IsInitialized() || !url) return 0;
  WCHAR* wideUrl = Widen(url);
  const int result = wideUrl ? NavigateFrame(framePath, wideUrl) : 0;
  delete[] wideUrl;
  return result;
}

void CBrowser::OnConnectionCreated() {}
void CBrowser::ReservedOperation1() {}
int CBrowser::CanStop() { return 1; }
int CBrowser::CanGoBack() { return m_bBackEnabled; }
int CBrowser::CanGoForward() { return m_bForwardEnabled; }
void CBrowser::ExtraCommand() {}
int CBrowser::CanExtraCommand() { return 0; }
int CBrowser::GoByAsPage(int, const std::u16string&) { return 0; }
int CBrowser::CanGoHome() { return m_bHomeEnabled && m_pszHomeUrl ? 1 : 0; }

int CBrowser::GoHome() { return m_pszHomeUrl ? Navigate(m_pszHomeUrl, 0, nullptr, nullptr, 0) : 0; }

// Null, empty text or a failed allocation leaves no home address, so CanGoHome answers 0. The
// state change is reported in each case.
void CBrowser::SetHomeUrl(const char* url) {
  delete[] m_pszHomeUrl;
  m_pszHomeUrl = nullptr;
  if (url && url[0]) {
    const size_t length = std::strlen(url);
    m_pszHomeUrl = new (std::nothrow) char[length + 1];
    if (m_pszHomeUrl) std::memcpy(m_pszHomeUrl, url, length + 1);
  }
  WebConnectionStateChanged();
}

WebItem* CBrowser::ReservedOperation2() { return nullptr; }
int CBrowser::IsZoomEnabled() { return m_bZoomEnabled; }
int CBrowser::IsStateChanged() { return m_bStateChanged; }
void CBrowser::SetStateChanged() { m_bStateChanged = 1; }
void CBrowser::ClearStateChanged() { m_bStateChanged = 0; }
int CBrowser::IsOutOfRangeShown() { return m_bOutOfRangeShown; }
void CBrowser::SetOutOfRangeShown(int value) { m_bOutOfRangeShown = value; }
int CBrowser::IsLockedShown() { return m_bLockedShown; }
void CBrowser::SetLockedShown(int value) { m_bLockedShown = value; }
const WCHAR* CBrowser::GetTitle() { return m_szTitle[0] ? m_szTitle : nullptr; }

void CBrowser::ClearTitle() {
  m_szTitle[0] = 0;
  Update_window_title(g_nActiveSession);
}

void CBrowser::SetTitle(const WCHAR* title) {
  lstrcpynW(m_szTitle, title ? title : u"", kTitleSize);
  // Refreshes the title for the active session, which need not be this browser's.
  Update_window_title(g_nActiveSession);
}

int CBrowser::RaisePageEvent(const char* name, int allFrames, int minimumArguments, int maximumArguments,
                             int reportErrors, const char* argument1, const char* argument2, const char* argument3,
                             const char* argument4, const char* argument5) {
  if (!m_pBrowserMainPage) return 0;
  return m_pBrowserMainPage->PerformActionIfMetaExists(name, allFrames, minimumArguments, maximumArguments,
                                                       reportErrors, argument1, argument2, argument3, argument4,
                                                       argument5);
}

void CBrowser::CharTyped(WCHAR) {}

int CBrowser::OfferKeyToPage(DWORD key, int firstPass) {
  if (!m_pBrowserMainPage) return 0;
  // The first pass offers only the low word: 0x1000D goes to the page as 0x000D, and whole on a
  // later pass.
  return m_pBrowserMainPage->HandlePageKey(firstPass ? key & 0xFFFF : key);
}

// The page must already be out of the tree. It is deleted at once, or kept in m_retiredPages while
// the pages are in use.
void CBrowser::RetirePage(CBrowserPage* page) {
  if (!page) return;
  // Otherwise deleting this page would delete its former siblings too.
  page->m_pNextNeighborFrame = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_pPages->lock);
    if (m_pPages->inUse > 0) {
      m_retiredPages.push_back(page);
      return;
    }
  }
  delete page;
  // Pages retired earlier, while the pages were in use, get their chance here.
  FreeRetiredPages();
}

void CBrowser::FreeRetiredPages() {
  std::vector<CBrowserPage*> pages;
  {
    std::lock_guard<std::mutex> hold(m_pPages->lock);
    if (m_pPages->inUse > 0) return;
    // The list is emptied under the lock and the pages are deleted outside it.
    pages.swap(m_retiredPages);
  }
  for (CBrowserPage* page : pages) delete page;
}

// Lists the main page's tree first, then each retired page with its frames. The pointers are lent:
// a later retirement or FreeRetiredPages can end them.
std::vector<CBrowserPage*> CBrowser::PagesWithRetired() {
  std::vector<CBrowserPage*> pages;
  for (CBrowserPage* page = m_pBrowserMainPage; page; page = GetNextPage(page)) pages.push_back(page);
  std::lock_guard<std::mutex> hold(m_pPages->lock);
  for (CBrowserPage* retired : m_retiredPages) {
    // A retired page's frames went with it.
    std::vector<CBrowserPage*> pending{retired};
    while (!pending.empty()) {
      CBrowserPage* at = pending.back();
      pending.pop_back();
      pages.push_back(at);
      for (CBrowserPage* child = at->m_pFirstChildFrame; child; child = child->m_pNextNeighborFrame)
        pending.push_back(child);
    }
  }
  return pages;
}

int CBrowser::HandleKey(DWORD key, int firstPass) { return OfferKeyToPage(key, firstPass); }

void CBrowser::SetScannerMode(int mode) { m_nScannerMode = static_cast<BYTE>(mode); }

// Records the mode that an action stands for, 0, 1 or 3; another action leaves the mode as it was.
void CBrowser::OnScannerAction(int action) {
  if (action == kIdaScannerEnable) SetScannerMode(0);
  if (action == kIdaScannerDisable) SetScannerMode(1);
  if (action == kIdaScannerPauseForward) SetScannerMode(3);
}

void CBrowser::RestoreScannerMode() {
  // The reverse of OnScannerAction. A mode outside its three, such as 2, maps to 0 and queues
  // nothing.
  const int action = m_nScannerMode == 0   ? kIdaScannerEnable
                     : m_nScannerMode == 1 ? kIdaScannerDisable
                     : m_nScannerMode == 3 ? kIdaScannerPauseForward
                                           : 0;
  if (action) Web_services().deferred_actions().Push(this, action, nullptr);
}

void CBrowser::SetCurrentElementText(const char* text, int length) {
  {
    // The block ends the hold before the connection is told of the update, so that call does not
    // run under the mutex.
    Busy hold(m_hBusyMutex);
    if (!text || length == 0) {
      m_szCurrentElement[0] = 0;
    } else {
      // A negative length means up to the zero byte, and a longer text is cut: 600 becomes 499.
      // strnlen then stops at an earlier zero byte.
      if (length < 0 || length > kElementSize - 1) length = kElementSize - 1;
      const int available = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
      std::memcpy(m_szCurrentElement, text, available);
      m_szCurrentElement[available] = 0;
    }
  }
  WebConnectionScreenUpdated(m_nSession);
}

void CBrowser::GetCurrentElementText(char* buffer, int size) {
  if (!buffer || size <= 0) return;
  Busy hold(m_hBusyMutex);
  // Never more than the field holds.
  const int length = static_cast<int>(strnlen(m_szCurrentElement, kElementSize - 1));
  // Leaves room for the terminator: a buffer of 10 takes at most 9 characters.
  const int copied = std::min(length, size - 1);
  std::memcpy(buffer, m_szCurrentElement, copied);
  buffer[copied] = 0;
}

int CBrowser::AppendPrintData(const char* data, int length, int newJob, int keepUnknownEscapes) {
  if (newJob) m_nPrintLength = 0;
  // Nothing to add counts as success, which lets Reprint send the buffer as it stands.
  if (length <= 0 || !data) return 1;
  // Room is reserved for the raw length, before the escapes are replaced. With 100 bytes held and
  // 50 to add, a capacity of 150 is too small and grows to 4150.
  if (m_nPrintLength + length >= m_nPrintCapacity) {
    const int capacity = m_nPrintLength + length + 4000;
    BYTE* grown = new (std::nothrow) BYTE[capacity];
    if (!grown) {
      // The data gathered so far is dropped with the failed part, so no incomplete label can be
      // reprinted.
      delete[] m_pPrintBuffer;
      m_pPrintBuffer = nullptr;
      m_nPrintLength = m_nPrintCapacity = 0;
      Message_box(GetDocumentWindow(), u"Out of memory!", u"Printer Error", MB_OK | MB_ICONSTOP);
      return 0;
    }
    if (m_nPrintLength) std::memcpy(grown, m_pPrintBuffer, m_nPrintLength);
    delete[] m_pPrintBuffer;
    m_pPrintBuffer = grown;
    m_nPrintCapacity = capacity;
  }
  m_nPrintLength += Unescape_text(data, length, reinterpret_cast<char*>(m_pPrintBuffer) + m_nPrintLength,
                                  keepUnknownEscapes);
  return 1;
}

// Sends the whole buffer, including parts appended earlier, unless newJob emptied it first. The
// buffer is kept afterwards for Reprint.
int CBrowser::PrintData(const char* data, int length, int newJob, int keepUnknownEscapes) {
  if (!AppendPrintData(data, length, newJob, keepUnknownEscapes)) return 0;
  if (!Printer_start_job(m_nSession)) {
    // Only a job that could not start is reported to the page here; a failed write shows in the
    // result alone.
    PrintComplete(0);
    return 0;
  }
  const int result = Printer_write(m_nSession, m_pPrintBuffer, m_nPrintLength);
  Printer_end_job(m_nSession);
  return result;
}

void CBrowser::PrintComplete(int success) {
  // The page receives an error code rather than a truth value: "0" stands for success.
  const char* argument = success ? "0" : "1";
  // Each name is raised in all frames, so a page may define whichever it uses.
  for (const char* event : {"Print_Callback", "Print_Complete", "ZebraLabel_Complete", "PLSeriesLabel_Complete"}) {
    RaisePageEvent(event, 1, 0, 1, 1, argument, nullptr, nullptr, nullptr, nullptr);
  }
}

void CBrowser::Reprint() {
  if (m_nPrintLength > 0) {
    PrintData(nullptr, 0, 0, 0);
  } else {
    Error_beep();
  }
}

CBrowserPage* CBrowser::GetMainPage() { return m_pBrowserMainPage; }

// Walks the tree anew from the main page on each call and keeps no position. Null, the last page
// or a page no longer in the tree gives null.
CBrowserPage* CBrowser::GetNextPage(CBrowserPage* page) {
  // Depth first from the main page: a page, its child frames, then its
  // next sibling.
  bool found = false;
  std::vector<CBrowserPage*> pending;
  if (m_pBrowserMainPage) pending.push_back(m_pBrowserMainPage);
  while (!pending.empty()) {
    CBrowserPage* at = pending.back();
    pending.pop_back();
    if (found) return at;
    found = at == page;
    // The sibling is pushed first so that the child, pushed last, is taken first.
    if (at->m_pNextNeighborFrame) pending.push_back(at->m_pNextNeighborFrame);
    if (at->m_pFirstChildFrame) pending.push_back(at->m_pFirstChildFrame);
  }
  return nullptr;
}

void CBrowser::OnProgressChange(int, int) {}
void CBrowser::OnConnectionClosing(int) {}

// Copies the data and appends it, so scans leave in the order they came. False means bad arguments
// or no memory, and nothing is queued.
bool CBrowser::HoldBackScan(int session, const BYTE* data, int length, int symbology) {
  if (length < 0 || (length && !data)) return false;
  HeldScan* scan = new (std::nothrow) HeldScan{session, nullptr, length, symbology, nullptr, GetTickCount()};
  if (!scan) return false;
  // The extra byte holds a terminating zero and gives an empty scan a buffer as well.
  scan->data = new (std::nothrow) BYTE[length + 1];
  if (!scan->data) {
    delete scan;
    return false;
  }
  if (length) std::memcpy(scan->data, data, length);
  scan->data[length] = 0;
  if (m_pLastHeldScan) {
    m_pLastHeldScan->next = scan;
  } else {
    m_pFirstHeldScan = scan;
  }
  m_pLastHeldScan = scan;
  return true;
}

// Passes on at most one scan per call, the oldest first. Answers 1 while a shown progress bar has
// yet to run out its time, otherwise 0.
int CBrowser::Idle() {
  // A page that never completes holds no scan for good: after the bound it
  // goes on, to be kept by the page's thread no longer than the same bound.
  if (m_pFirstHeldScan && (!HoldsScans() || GetTickCount() - m_pFirstHeldScan->heldAt >= kKeptScanMs)) {
    HeldScan* scan = m_pFirstHeldScan;
    // Unlinked before it is handed on, so the queue is already consistent if the handler leads
    // back here.
    m_pFirstHeldScan = scan->next;
    if (!m_pFirstHeldScan) m_pLastHeldScan = nullptr;
    WebConnectionHandleScanData(scan->session, scan->data, scan->length, scan->symbology, 1);
    delete[] scan->data;
    delete scan;
  }
  if (m_bProgressShown) {
    // The bar goes when 5000 ms have passed since the last ShowProgress. The unsigned difference
    // stays right when the tick count wraps.
    if (GetTickCount() - m_dwProgressTime < 5000) return 1;
    HideProgress();
  }
  return 0;
}

// Calls nest: each needs its own EndBusy, and the arrow returns with the last one.
void CBrowser::BeginBusy() {
  if (m_sSettings.m_bShowBusyCursor) {
    Busy hold(m_hBusyMutex);
    ++m_nBusyDepth;
    Set_system_cursor(IDC_WAIT);
  }
  WebConnectionStateChanged();
}

void CBrowser::EndBusy(int reset) {
  if (!m_sSettings.m_bShowBusyCursor) {
    // With the busy cursor turned off BeginBusy counts nothing, so only a reset has anything to
    // restore.
    if (reset) {
      m_nBusyDepth = 0;
      Set_system_cursor(IDC_ARROW);
    }
    WebConnectionStateChanged();
    return;
  }
  {
    Busy hold(m_hBusyMutex);
    // A depth of 1 makes the decrement below end every nested call at once.
    if (reset) m_nBusyDepth = 1;
    const int before = m_nBusyDepth--;
    // From a depth of 3 the count falls to 2, the wait cursor stays and no change is reported.
    // From 1 or 0 it ends at 0 with the arrow.
    if (before >= 2) return;
    m_nBusyDepth = 0;
    Set_system_cursor(IDC_ARROW);
  }
  WebConnectionStateChanged();
}

void CBrowser::RefreshBusyCursor() {
  if (!m_sSettings.m_bShowBusyCursor) return;
  Busy hold(m_hBusyMutex);
  // Puts the wait cursor back while work is still open, without touching the depth.
  if (m_nBusyDepth > 0) Set_system_cursor(IDC_WAIT);
}

void CBrowser::ShowProgress(int done, int total) {
  // A total of 0 hides the bar and also keeps the division below from dividing by zero.
  if (done < 0 || total == 0 || !m_sSettings.m_bShowProgress) {
    HideProgress();
    return;
  }
  HWND control = GetControlWindow();
  if (!control) {
    // The bar is a child of the control's window, so without that window its handle is of no
    // further use.
    DestroyProgressBar();
    m_bProgressShown = 0;
    return;
  }
  RECT client = {};
  GetClientRect(control, &client);
  if (!m_hProgressBar) {
    // Made once with no size; the placement below runs on every call and so follows the control's
    // current width.
    m_hProgressBar = CreateWindowExW(0, PROGRESS_CLASS, u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, control, nullptr,
                                     nullptr, nullptr);
    if (!m_hProgressBar) return;
    SendMessageW(m_hProgressBar, PBM_SETRANGE32, 0, kProgressRange);
    SendMessageW(m_hProgressBar, PBM_SETSTEP, 1, 0);
  }
  m_bProgressShown = 1;
  // Each report restarts the time that Idle measures.
  m_dwProgressTime = GetTickCount();
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // Leaves a scroll bar's width free on both sides: in a client area 240 wide with 17-wide scroll
  // bars, the bar starts at 17 and is 206 wide.
  SetWindowPos(m_hProgressBar, HWND_TOP, client.left + bar, client.top, client.right - 2 * bar,
               GetSystemMetrics(SM_CYVSCROLL), SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // Scaled to the range of 10000: 300 of 1200 gives 2500. The product is 64-bit because an int
  // would overflow once done passes 214748.
  const long long position = static_cast<long long>(done) * kProgressRange / total;
  SendMessageW(m_hProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  // Paints at once, without waiting for the message loop to get to it.
  UpdateWindow(m_hProgressBar);
  Sleep(0);
}

void CBrowser::DestroyProgressBar() {
  if (m_hProgressBar) DestroyWindow(m_hProgressBar);
  // A null handle makes the next ShowProgress create a new bar.
  m_hProgressBar = nullptr;
}

void CBrowser::HideProgress() {
  if (!m_bProgressShown) return;
  // Cleared before the window is hidden, so IsProgressShown and a repeated call already see the
  // bar as gone.
  m_bProgressShown = 0;
  HWND control = GetControlWindow();
  const DWORD owner = control ? GetWindowThreadProcessId(control, nullptr) : 0;
  // Another thread leaves the hiding to the control's own thread by message. If the message cannot
  // be posted, the bar is hidden from here.
  if (owner && owner != GetCurrentThreadId() && PostThreadMessage(owner, BTM_HIDE_PROGRESS, 0, 0)) return;
  HideProgressBar();
}

void CBrowser::HideProgressBar() {
  // The window is only hidden, so the next ShowProgress can use it again.
  if (m_hProgressBar) ShowWindow(m_hProgressBar, SW_HIDE);
  if (HWND control = GetControlWindow()) UpdateWindow(control);
}

int CBrowser::IsProgressShown() { return m_bProgressShown; }
