// The kind-0 browser: the WebBrowser control on a thread of its own. The
// main thread reaches it by posting thread messages whose blocks it
// allocates and the browser thread frees, or by sending messages to the
// control's document window.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/web/browser.h"
#include "platform/html/mshtml.h"

class BrowserThreadCall;
class CBrowserSite;
class CBrowser_IE;

// The window property that leads from the control's windows to the browser.
inline constexpr const WCHAR* kBrowserInstanceProperty = u"CBrowser_IE Instance";

// Thread messages of the browser thread.
enum : UINT {
  BTM_NAVIGATE = 0xA470,
  BTM_STOP = 0xA471,
  BTM_REFRESH = 0xA472,
  BTM_GO_BACK = 0xA473,
  BTM_GO_FORWARD = 0xA474,
  BTM_RUN_SCRIPT = 0xA475,
  BTM_UPDATE_LAYOUT = 0xA476,
  BTM_SHOW = 0xA477,
  BTM_RUN_SCRIPT_COMPLETE = 0xA478,
  BTM_FOCUS_ELEMENT = 0xA571,
  BTM_FOCUS_SET_ELEMENT = 0xA572,
  BTM_SET_ELEMENT = 0xA573,
  BTM_NAVIGATE_FRAME = 0xA574,
  BTM_PREVIOUS_ELEMENT = 0xA575,
  BTM_NEXT_ELEMENT = 0xA576,
  // A scan the main thread could not enter while the thread was busy: its
  // bytes in a block, aimed first when wParam is 1.
  BTM_ENTER_SCAN = 0xA577,
  // The scans kept while the page loads have waited their bound: entered
  // now, into the page as it stands.
  BTM_ENTER_KEPT_SCANS = 0xA578,
  BTM_DOCUMENT_COMPLETE = 0xA581,
  BTM_APPLY_ZOOM = 0xA582,
  // A page's own Back (wParam 0) or Forward (1); lParam the asking page's
  // origin (new[]).
  BTM_GO_BY_AS_PAGE = 0xA583,
  BTM_KEYDOWN = 0xA390,
  BTM_KEYUP = 0xA391,
  BTM_CHAR = 0xA392,
  BTM_SYSKEYDOWN = 0xA393,
  BTM_SYSKEYUP = 0xA394,
  BTM_SYSCHAR = 0xA395,
  // A simulated key's Shift or Ctrl (wParam), down or up (lParam's high
  // word) with its scan code (low word), in its place among the key's
  // messages.
  BTM_MODIFIER = 0xA396,
  // Behind a simulated Enter: the page has taken it (and begun what
  // navigation it leads to).
  BTM_ENTER_TAKEN = 0xA397,
};
// Messages sent to the document window.
enum : UINT {
  BDW_KEYS_BEGIN = 0xA380,
  BDW_KEYS_END = 0xA381,
  BDW_GET_ZOOM = 0xA490,
  BDW_SET_ZOOM = 0xA491,
  BDW_PREPARE_SCAN = 0xA492,
  // wParam 1: the scan was not aimed first.
  BDW_PUT_SCAN = 0xA493,
};

// A block handed from one thread to the other: its length first, so that
// the reader checks every field against it.
struct ThreadBlock {
  uint32_t size;
  BYTE data[1];
};
ThreadBlock* Alloc_thread_block(uint32_t size);
void Free_thread_block(ThreadBlock* block);
// A thread message of either browser left unhandled when its thread ends:
// a block or a script's text it carries is freed. False for any other.
bool Drop_block_message(const MSG& message);

// The navigate block: URL and target (UTF-16, NUL-terminated), padding to
// a multiple of 4, the post data length (u32, little-endian), the post
// data, one 0 byte. Null when the memory cannot be had.
ThreadBlock* Build_navigate_block(const WCHAR* url, const WCHAR* target, const BYTE* postData, uint32_t postLength);
struct NavigateBlockView {
  std::u16string url;
  std::u16string target;
  const BYTE* postData = nullptr;
  uint32_t postLength = 0;
};
// False for a block whose fields do not fit in it.
bool Read_navigate_block(const BYTE* data, size_t size, NavigateBlockView* out);
// The frame block: URL (UTF-16, NUL-terminated), frame text (8-bit).
ThreadBlock* Build_frame_block(const WCHAR* url, const char* frame);
bool Read_frame_block(const BYTE* data, size_t size, std::u16string* url, std::string* frame);
// The element block: two or three 8-bit NUL-terminated texts (null: empty).
ThreadBlock* Build_element_block(const char* frame, const char* element, const char* value, bool withValue);
// Builds an element block and hands it to `post` (a browser's PostToThread);
// a block that cannot be posted is freed. False when nothing was posted.
template <class Post>
bool Post_element_block(Post post, UINT message, const char* frame, const char* element, const char* value,
                        bool withValue) {
  ThreadBlock* block = Build_element_block(frame, element, value, withValue);
  if (!block) return false;
  if (post(message, 0, reinterpret_cast<LPARAM>(block))) return true;
  Free_thread_block(block);
  return false;
}
bool Read_element_block(const BYTE* data, size_t size, int count, std::string texts[3]);
// Hands a scan to the browser thread as one block (BTM_ENTER_SCAN), so it
// is entered whole once the thread is free, never typed key by key into
// whatever the page focuses meanwhile. False when nothing was posted.
template <class Post>
bool Post_scan_block(Post post, const BYTE* data, int length, bool aim) {
  if (length <= 0 || !data) return false;
  ThreadBlock* block = Alloc_thread_block(static_cast<uint32_t>(length));
  if (!block) return false;
  std::memcpy(block->data, data, static_cast<size_t>(length));
  if (post(BTM_ENTER_SCAN, aim ? 1 : 0, reinterpret_cast<LPARAM>(block))) return true;
  Free_thread_block(block);
  return false;
}

// The scans a browser thread keeps while its page loads, to enter whole
// once the page is complete, after its load's script has had its say on
// the focus. A page that never completes keeps none for good: once the
// oldest has waited kKeptScanMs, Due() tells the main thread (once) to
// have them entered into the page as it stands.
class KeptScans {
 public:
  KeptScans() = default;
  ~KeptScans();
  KeptScans(const KeptScans&) = delete;
  KeptScans& operator=(const KeptScans&) = delete;
  // Browser thread: takes the block.
  void Keep(ThreadBlock* block);
  // Browser thread: the blocks kept, oldest first, the caller's to enter
  // and free.
  std::vector<ThreadBlock*> Take();
  // Any thread.
  bool Due();

 private:
  std::vector<ThreadBlock*> blocks_;
  std::atomic<DWORD> since_{0};
  std::atomic<bool> waiting_{false};
};

// Whether the text begins with the ASCII prefix, in any case.
bool Wide_starts_no_case(const WCHAR* text, const char* prefix);

// The thread's stack reservation from the registry value StackRes:
// 0x20000 to 0x80000 as it stands, anything else 0x40000.
DWORD Browser_stack_reservation();

// The document's readyState: 2 complete, 1 interactive, 0 anything else.
int Document_readiness(IHTMLDocument2* document);

// One page or frame of the kind-0 browser.
class CBrowserPage_IE : public CBrowserPage {
 public:
  explicit CBrowserPage_IE(CBrowser_IE* browser);
  ~CBrowserPage_IE() override;

  HRESULT CallScript(const WCHAR* script, int whenComplete) override;
  bool UpdatePageSource(const WCHAR* url, IHTMLDocument2* document);
  IHTMLDocument2* GetDocument();
  CBrowserPage_IE* FindPageByBrowser(IWebBrowser2* browser);
  CBrowserPage_IE* FindPageByDocument(IHTMLDocument2* document);
  IHTMLDocument2* FindFrameDocument(const char* path);
  void SetWebBrowser(IWebBrowser2* browser);
  // Hands the page's reference over and forgets it.
  IWebBrowser2* TakeWebBrowser() {
    IWebBrowser2* browser = m_pWebBrowser;
    m_pWebBrowser = nullptr;
    return browser;
  }
  void QueueScript(const WCHAR* text, int complete) { Queue(text, complete); }
  IWebBrowser2* WebBrowser() const { return m_pWebBrowser; }

  // Browser thread: runs the script now or queues it until the page is
  // ready; the queue is retried every 50 ms.
  HRESULT RunScript(const WCHAR* text, int whenComplete);
  void ProcessQueues();
  int QueuedScripts(int complete) const;

 private:
  struct ScriptEntry {
    ScriptEntry* next;
    int attempts;
    WCHAR* text;
  };
  HRESULT ExecuteScript(const WCHAR* text);
  void Queue(const WCHAR* text, int complete);
  void StopTimer();
  void ReportFailure(ScriptEntry* entry, HRESULT hr);

  IWebBrowser2* m_pWebBrowser = nullptr;
  ScriptEntry* m_pInteractiveHead = nullptr;
  ScriptEntry* m_pInteractiveTail = nullptr;
  ScriptEntry* m_pCompleteHead = nullptr;
  ScriptEntry* m_pCompleteTail = nullptr;
  UINT_PTR m_nTimer = 0;
};

class CBrowser_IE : public CBrowser {
 public:
  CBrowser_IE(int session, int registerHttp, HWND sessionWindow, DWORD hostWindow, DWORD hostParameter);
  ~CBrowser_IE() override;

  int GetBrowserKind() override { return 0; }
  int IsInitialized() override;
  HWND GetControlWindow() override { return m_hControlWindow; }
  HWND GetDocumentWindow() override { return m_hDocumentWindow; }
  int NavigateWide(const WCHAR* url, DWORD flags, const WCHAR* frame, const BYTE* postData, int postLength) override;
  int NavigateFrame(const char* framePath, const WCHAR* url) override;
  int ShowHtml(const char* html, int keepHistory) override;
  void Stop() override;
  void Refresh() override;
  int CanGoBack() override;
  int GoBack() override;
  int CanGoForward() override;
  int GoForward() override;
  int GoByAsPage(int step, const std::u16string& origin) override;
  int GetZoomLevel(int refresh) override;
  void SetZoomLevel(int level, int flag) override;
  void UpdateLayout() override;
  void Show(int visible) override;
  int InterceptKey(const MSG* message, int* handled) override;
  int PrepareScanTarget(const BYTE* data, int length, int symbology) override;
  int PutScanData(const BYTE* data, int length, int symbology) override;
  int FocusElement(const char* frame, const char* element) override;
  void FocusAndSetElement(const char* frame, const char* element, const char* value) override;
  void SetElement(const char* frame, const char* element, const char* value) override;
  int Idle() override;
  HRESULT OnBrowserEvent(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) override;

  virtual int IsReady() { return m_bReady; }
  virtual void SetSavedElementIndex(int index) { m_nSavedElementIndex = index; }
  virtual int GetSavedElementIndex() { return m_nSavedElementIndex; }
  virtual int PutTextIntoCurrentElement(const char* text, int length);
  int HandleKey(DWORD key, int firstPass) override;

  // Browser thread (browser_ie_elements.cpp): the focus moves of Tab and
  // Shift-Tab, the check that follows the focus, the session monitor's
  // element requests and the field a scan goes into.
  bool GotoNextElement(IHTMLDocument2* document);
  bool GotoPreviousElement(IHTMLDocument2* document);
  void CheckActiveElement(IHTMLDocument2* document);
  void DoElementRequest(UINT request, const std::string texts[3]);
  void PrepareScanTargetNow();
  // Browser thread: the scan into the field focused now, else (or with
  // `aim`) the one PrepareScanTargetNow chooses; 0 when no field took it.
  int EnterScanNow(const BYTE* data, int length, bool aim);
  // A send to the document window while the browser thread is kept between
  // its messages; -1 when the thread stayed busy for kBrowserWaitMs.
  LRESULT SendToDocument(UINT message, WPARAM wParam, LPARAM lParam);
  // Browser thread (browser_ie_window.cpp): sizes the control and, with
  // `scrollBars`, sets the scroll bars from the page's scroll element.
  void UpdateLayoutNow(bool scrollBars);
  // The (key, lParam) pairs recorded by the last key simulation, key-downs
  // or key-ups; a matched pair reads (0, 0).
  std::vector<std::pair<DWORD, DWORD>> RecordedKeys(bool downs);
  // A context menu waiting for the idle pass, and where (screen).
  bool ContextMenuPending(POINT* at) const {
    if (at) *at = m_ptContextMenu;
    return m_bContextMenuPending != 0;
  }
  // Browser thread, or while it is held: the current input element's id
  // (empty without one).
  std::u16string CurrentElementId() const { return m_bstrCurrentId ? m_bstrCurrentId : u""; }
  bool HasCurrentElement() const { return m_pCurrentElement != nullptr; }
  // Whether the current input element is a password field.
  int IsPasswordElement() const { return m_bPasswordElement; }

  DWORD GetThreadId() const { return m_dwThreadId; }
  int CachedZoomLevel() const { return m_nZoomLevel; }
  // While held, the browser thread handles no message: the page tree and
  // the browser's state stand still for the caller.
  // Not held (owns_lock() false) when the thread stayed busy for
  // kBrowserWaitMs: the caller goes on without what it wanted.
  std::unique_lock<std::mutex> HoldThread();
  HRESULT StartResult() const;
  DWORD StackReservation() const { return m_dwStackSize; }
  const WCHAR* TemporaryPagePath() const { return m_szTempPath; }
  // Browser thread.
  void HandleDocumentComplete(int code, IWebBrowser2* browser);
  void WalkFrames(CBrowserPage_IE* page, IHTMLDocument2* document);
  // Writes the assertion line when called off the browser thread.
  void CheckThread() const;
  // The window procedure the session keys come back through, and the posted
  // main-thread work of the browser thread (screen-update scripts).
  // Browser thread: the page object when it is still in the tree.
  CBrowserPage_IE* FindLivePage(CBrowserPage_IE* page);

 private:
  struct ThreadState;
  static DWORD WINAPI BrowserThread(LPVOID parameter);
  DWORD RunThread();
  bool HandleThreadMessage(const MSG& message);
  void DoNavigate(DWORD flags, ThreadBlock* block);
  void DoNavigateFrame(ThreadBlock* block);
  // Whether the main page has the frame the path names, read while `hold`
  // keeps the browser thread (anything else is the assertion and false).
  bool FrameExists(const std::unique_lock<std::mutex>& hold, const char* framePath);
  void DoShow(int visible);
  void EnterKeptScans();
  // Whether the control's window object is the top page's (not a frame's).
  bool IsTopBrowser(IUnknown* browser) const;
  void ApplyZoom();
  void FindDocumentWindow();
  HRESULT OnNavigationStart(DISPID id, DISPPARAMS* parameters);
  void DownloadStart();
  void ForgetElementState();
  // Elements (browser_ie_elements.cpp).
  struct ElementKey;
  bool GotoElement(IHTMLDocument2* document, bool forward);
  void ReportElementValue(IHTMLElement* element, CBrowserPage_IE* page, bool forced, int flag);
  bool FocusElementNow(IHTMLElement* element);
  void RestoreSavedElement();
  // Keys (browser_ie_keys.cpp): posts the private twin of a key message to
  // the window and records the key-down or key-up.
  void PostRecorded(HWND target, UINT message, DWORD key, DWORD lParam);
  // Clears the recorded pair the key message matches; whether it did.
  bool MatchRecordedKey(const MSG& message);
  // Browser thread: a simulated key's modifier pressed or let go as input
  // of this thread, taken at once, so that the page reads it with the key
  // that follows in the queue.
  void DoModifier(BYTE modifier, BYTE scan, bool down);
  // The document window (browser_ie_window.cpp).
  LRESULT DocumentMessage(BrowserThreadCall& call, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Zooms the main thread sent that the thread has not laid out yet: kept
  // with the thread, which counts one down after a close too.
  std::atomic<int>& ZoomsDue() const;
  LRESULT ScrollBarMessage(UINT message, WPARAM wParam);
  bool DragScroll(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool TapAndHold(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  IHTMLElement2* ScrollElement(IHTMLDocument2* document, LONG info[4]);
  void ReleaseDragElement();
  void RunLoopMessage(MSG& message);
  void EndThread();
  bool PostToThread(UINT message, WPARAM wParam, LPARAM lParam);
  auto ThreadPoster() {
    return [this](UINT message, WPARAM wParam, LPARAM lParam) { return PostToThread(message, wParam, lParam); };
  }
  static LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK DocumentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hSessionWindow = nullptr;
  HWND m_hControlWindow = nullptr;
  HWND m_hDocumentWindow = nullptr;
  DWORD m_dwHostWindow = 0;
  DWORD m_dwHostParameter = 0;
  CBrowserSite* m_pSite = nullptr;
  WNDPROC m_pfnControlProc = nullptr;
  WNDPROC m_pfnDocumentProc = nullptr;
  IWebBrowser2* m_pWebBrowser = nullptr;
  CBrowserEventSink* m_pEventSink = nullptr;
  WCHAR m_szTempPath[261] = {};
  int m_bOldBrowser = 0;
  int m_bCanGoBack = 0;
  int m_bCanGoForward = 0;
  int m_bIeNavigating = 0;
  int m_nZoomLevel = -1;
  int m_bZoomApplied = 0;
  // The last scan could not be aimed: the thread was busy.
  int m_bScanAimLate = 0;
  // The scan being put was aimed first (a held one, put when its page has
  // loaded, was not).
  int m_bScanAimed = 0;
  // Browser thread: the top page's navigation has begun and its document
  // is not complete yet; scans handed to the thread meanwhile are kept.
  int m_bPageLoading = 0;
  KeptScans m_keptScans;
  int m_nSavedElementIndex = -1;
  int m_bReady = 1;
  std::atomic<int> m_bContextMenuPending{0};
  int m_bContextMenuShowing = 0;
  POINT m_ptContextMenu{};
  WCHAR m_szLastUrl[4000] = {};
  DWORD m_dwLastNavigationTime = 0;
  BYTE* m_pLastPostData = nullptr;
  uint32_t m_nLastPostLength = 0;
  int m_bCharArmed = 0;
  // Browser thread: a key simulation's begin found the field its end
  // looks at again.
  int m_bKeysBegun = 0;
  // Browser thread: the simulated modifier it pressed itself (0 none), and
  // set while it takes that input.
  BYTE m_nModifierPressed = 0;
  int m_bTakingModifier = 0;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  DWORD m_dwStackSize = 0;
  std::shared_ptr<ThreadState> m_pState;
  // Screen-update scripts due, run by the main thread's idle pass.
  std::atomic<int> m_bScreenUpdatePending{0};

  // The current input element and what is known of it.
  IHTMLElement* m_pCurrentElement = nullptr;
  BSTR m_bstrCurrentId = nullptr;
  BSTR m_bstrCurrentOuterHtml = nullptr;
  CBrowserPage_IE* m_pCurrentPage = nullptr;
  std::atomic<DWORD> m_dwLastElementCheck{0};
  int m_bPasswordElement = 0;
  char m_szLastReportedValue[1100] = {};

  // Injected keys: written by the main thread while it simulates a key,
  // matched and cleared by the browser thread.
  std::mutex m_keyLock;
  std::atomic<int> m_bInjecting{0};
  int m_nDownCount = 0;
  int m_nUpCount = 0;
  DWORD m_adwDownKeys[10] = {};
  DWORD m_adwUpKeys[10] = {};
  DWORD m_adwDownParams[10] = {};
  DWORD m_adwUpParams[10] = {};

  // Drag scrolling.
  IHTMLElement2* m_pDragElement = nullptr;
  HWND m_hDragWindow = nullptr;
  POINT m_ptDragStart{};
  LONG m_nDragStartLeft = 0;
  LONG m_nDragStartTop = 0;
  // The shell's tap-and-hold recognition, when its library is there.
  HMODULE m_hGestureModule = nullptr;
  FARPROC m_pfnRecognizeGesture = nullptr;
  // The page's scroll element, found on first use.
  IHTMLElement2* m_pScrollElement = nullptr;
};

// The arguments of the scan requests to the document window.
struct ScanArguments {
  const BYTE* data;
  int length;
  int symbology;
};

// The script error results that end a script's retries.
inline constexpr HRESULT kScriptSyntaxError = static_cast<HRESULT>(0x80020101);

// Whether an element's start tag answers a requested start tag: the same
// tag name, and each of the element's attributes id, name, type,
// maxlength, alt, rows, cols (and, `withValue`, value) given in the
// request with an equal value (ASCII case ignored); others are not
// compared. Both tags are 8-bit, NUL-terminated.
bool Element_tag_matches(const char* elementTag, const char* wanted, bool withValue);

// The translation of a key without a character of its own, or of a
// printable key: virtual key (0 none), modifier (0 none, VK_SHIFT or
// VK_CONTROL) and the character sent with it (0 none).
struct BrowserKeyTranslation {
  BYTE vk = 0;
  BYTE modifier = 0;
  DWORD character = 0;
  DWORD lParamBase = 1;
};
BrowserKeyTranslation Translate_browser_key(DWORD key);
// F1 to F10 as Ctrl+digit codes on console pages: the key, converted when
// the mode asks for it and the address (or null) is a console's.
DWORD Convert_console_key(DWORD key, int mode, const WCHAR* address);

// The builder CreateWebConnection uses: kind 0 this browser.
CBrowser* Build_browser_of_kind(int kind, int session, int registerHttp, HWND terminal);
