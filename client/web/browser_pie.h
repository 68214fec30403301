// The kind-1 browser: the kind-1 control in an "AtlAxWin80" host window on
// a thread of its own. The main thread reaches it by posting thread
// messages (the blocks of browser_ie.h, which the thread frees) or by
// sending messages to the control window. The control keeps no usable
// history of framed pages, so the browser keeps its own: up to 16 frame
// trees.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "client/web/browser.h"
#include "client/web/browser_ie.h"
#include "platform/html/pie_control.h"
#include "platform/html/pie_page.h"

class BrowserThreadCall;
class CBrowser_PIE;

// The kind-1 thread's own messages (the rest are the kind-0 thread's).
enum : UINT {
  BTM_APPLY_DISPLAY_SETTINGS = 0xA478,
  BTM_GO_TO_HISTORY = 0xA479,
  BTM_NAVIGATE_COMPLETE = 0xA580,
  // Return on a field: its form is submitted on the thread that owns it.
  BTM_RETURN_KEY = 0xA47A,
  // A key past the client's key road for the page's focus (wParam): a
  // console button's click or a navigation key, made where the page's
  // windows live.
  BTM_PAGE_KEY = 0xA47C,
  // Shift-Tab typed on the page's focus (wParam) by the thread itself.
  BTM_BACK_TAB = 0xA47D,
  // A key (wParam) asked for behind a Back Tab, for the focus the thread
  // has when it takes it.
  BTM_FOCUS_KEY = 0xA47E,
};

// The console function a key stands for (F1 to F24, the control digits,
// 1001 page up, 1002 page down); 0 for any other key.
int Console_function_number(DWORD key);
// Whether a button's caption names the console function: "^" or "v" alone
// or before a blank for page up and down, "F" and the number otherwise;
// leading white space is skipped.
bool Console_button_matches(const char16_t* caption, int function);

// The value of the "Content-Type:" line (any case) of a cache entry's
// header text: after blanks and tabs, up to CR or LF, at most 499
// characters. False when there is none. `length` characters are read, and
// no more.
bool Content_type_from_headers(const WCHAR* headers, size_t length, std::u16string* type);

// One page of a shown document in the page history: the web item of its
// URL (held), its URL when the item's differs (or, for the top page, when
// there is no item), its frame name.
struct FrameTreeNode {
  FrameTreeNode() = default;
  ~FrameTreeNode();
  FrameTreeNode(const FrameTreeNode&) = delete;
  FrameTreeNode& operator=(const FrameTreeNode&) = delete;
  // The URL copy, else the web item's URL, else null.
  const WCHAR* Url() const;

  WebItem* item = nullptr;
  std::u16string urlCopy;
  bool hasUrlCopy = false;
  char name[51] = {};
  std::unique_ptr<FrameTreeNode> firstChild;
  std::unique_ptr<FrameTreeNode> next;
};
// Null when there is no memory.
std::unique_ptr<FrameTreeNode> Make_frame_tree_node(int session, const WCHAR* url, const char* name);
// Equal trees: the same URLs and names (with the children and the
// siblings as asked). A node without a URL equals only another without
// one, of the same name, whose children also match.
bool Frame_trees_equal(const FrameTreeNode* a, const FrameTreeNode* b, bool children, bool siblings);

// The collection's count and items, by the layout's positions (one
// reference for the caller; null when the item cannot be read).
LONG Collection_count(IDispatch* collection, bool newLayout);
IDispatch* Collection_item(IDispatch* collection, bool newLayout, UINT index);

// One form field of a page: its form-field interface (held; null for a
// field found by its tag only), its type, its window and its tag in the
// page's source (valid while the source is unchanged).
struct PieElement {
  PieElement() = default;
  ~PieElement();
  PieElement(const PieElement&) = delete;
  PieElement& operator=(const PieElement&) = delete;

  IDispatch* m_pElement = nullptr;
  int type = 0;
  HWND window = nullptr;
  const char* tag = nullptr;
  std::unique_ptr<PieElement> next;
};
struct PieForm {
  std::unique_ptr<PieElement> firstElement;
  std::unique_ptr<PieForm> next;
};

class CBrowserPage_PIE : public CBrowserPage {
 public:
  explicit CBrowserPage_PIE(CBrowser_PIE* browser);
  ~CBrowserPage_PIE() override;

  const WCHAR* GetUrl() override;
  const char* GetSource() override;
  void ClearSource() override;
  bool SetSource(const char* text, int length) override;
  void RefreshSources() override;
  // The source taken as empty, its buffer kept.
  void ForgetSource();
  HRESULT CallScript(const WCHAR* script, int whenComplete) override;
  void ResetPageState() override;
  // Fills the source from the web item, the local file or the URL cache
  // entry; 1 when the page has a source for the URL.
  int UpdatePageSource(const WCHAR* url, int force);
  // The document has completed: queued scripts run, in order.
  void PageLoaded();
  void SetUnloaded();
  bool IsLoaded();
  int QueuedScripts();
  // Browser thread: the main page through the browser, a frame through
  // its window (method 37).
  int NavigatePage(const WCHAR* url);
  void SetFrameWindow(qx::html::IPIEFrameWindow* window);
  // Hands the page's reference over and forgets it.
  qx::html::IPIEFrameWindow* TakeFrameWindow();
  const std::u16string& ContentType() const { return m_szContentType; }
  // Browser thread: rebuilds the page's forms and fields from the document.
  void BuildFormList(qx::html::IPIEDocument* document);
  void FreeFormList();
  // The first field, in form and field order, whose tag equals `tag`.
  PieElement* FindElementByTag(const char* tag);
  PieForm* FirstForm() const { return m_pFirstForm.get(); }

  HWND m_hWnd = nullptr;

 private:
  struct ScriptEntry {
    WCHAR* text;  // new[]
    ScriptEntry* next;
  };
  void GiveFocus();
  void FreeCacheEntry();
  void AddKeyCommand(const char* name, const char* content);

  PieElement* FindWindowAndTag(PieElement* element, const PieElement* previous, const char* formTag, bool byTagOnly);
  void BuildElementsFromTags(PieForm* form, const char* formTag);

  std::unique_ptr<PieForm> m_pFirstForm;
  qx::html::IPIEFrameWindow* m_pFrameWindow = nullptr;
  BYTE* m_pCacheEntry = nullptr;
  DWORD m_nCacheEntrySize = 0;
  std::u16string m_szContentType;
  std::u16string m_szCachedUrl;  // the cache entry's source URL
  // The loaded flag and the queue, appended on any thread and drained on
  // the browser thread.
  std::mutex m_scriptLock;
  int m_bLoaded = 0;
  ScriptEntry* m_pScriptHead = nullptr;
  ScriptEntry* m_pScriptTail = nullptr;
};

class CBrowser_PIE : public CBrowser {
 public:
  static constexpr int kHistorySize = 16;

  CBrowser_PIE(int session, int registerHttp, HWND sessionWindow);
  ~CBrowser_PIE() override;

  int GetBrowserKind() override { return 1; }
  int IsInitialized() override { return m_pBrowserMainPage != nullptr; }
  HWND GetControlWindow() override { return m_hHostWindow; }
  HWND GetDocumentWindow() override { return m_hControlWindow; }
  int NavigateWide(const WCHAR* url, DWORD flags, const WCHAR* frame, const BYTE* postData, int postLength) override;
  int NavigateFrame(const char* framePath, const WCHAR* url) override;
  int ShowHtml(const char* html, int keepHistory) override;
  void OnConnectionCreated() override;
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
  void CharTyped(WCHAR character) override;
  int HandleKey(DWORD key, int firstPass) override;
  int PrepareScanTarget(const BYTE* data, int length, int symbology) override;
  int PutScanData(const BYTE* data, int length, int symbology) override;
  // With the thread kept or on it: the edit a scan is aimed at (null: the
  // focus stays), and the scan entered into the focused edit, else the first.
  HWND ScanTargetNow();
  int EnterScanNow(const BYTE* data, int length);
  // Browser thread: a scan handed over, aimed first with `aim`.
  void EnterScanBlock(const ThreadBlock* block, bool aim);
  void EnterKeptScans();
  int FocusElement(const char* frame, const char* element) override;
  void FocusAndSetElement(const char* frame, const char* element, const char* value) override;
  void SetElement(const char* frame, const char* element, const char* value) override;
  void OnProgressChange(int progress, int maximum) override;
  int Idle() override;
  HRESULT OnBrowserEvent(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) override;

  DWORD GetThreadId() const { return m_dwThreadId; }
  HRESULT StartResult() const;
  bool IsNewControl() const { return m_bNewControl != 0; }
  bool IsPlatformFlag() const { return m_bPlatform != 0; }
  // The new positions: the new control, or the platform flag.
  bool NewLayout() const { return m_bNewControl || m_bPlatform; }
  HWND SessionWindow() const { return m_hSessionWindow; }
  const WCHAR* TemporaryPagePath() const { return m_szTempPath; }
  int HistoryIndex();
  int HistoryCount();
  // The URL of the history entry's root (or of a frame by its name), for
  // tests and the session monitor.
  std::u16string HistoryUrl(int index, const char* frameName);
  int CachedZoomLevel() const { return m_nZoomLevel; }
  bool IsNavigationCancelled() const { return m_bCancelledNavigation != 0; }
  int IsZoomApplied() const { return m_bZoomApplied; }
  // Browser thread: follows the keyboard focus to the field that has it
  // and reports values to the session monitor.
  void TestActiveElement();
  // Browser thread: forgets the active field when its page's list goes.
  void ForgetActiveElement(CBrowserPage_PIE* page);
  PieElement* ActiveElement() const { return m_pActiveElement; }
  HWND FocusTarget() const { return m_hFocusTarget; }
  // While held, the browser thread handles no message.
  // Not held (owns_lock() false) when the thread stayed busy for
  // kBrowserWaitMs: the caller goes on without what it wanted.
  std::unique_lock<std::mutex> HoldThread();

  // Browser thread.
  void CheckThread() const;
  qx::html::IPIEWebBrowser* Control() const { return m_pWebBrowser; }
  HRESULT RunScript(CBrowserPage_PIE* page, const WCHAR* text);
  void HandleNavigateComplete(const WCHAR* url);
  void HandleDocumentComplete(const WCHAR* url);
  // Browser thread: a load the person stopped ends as a completed one
  // would, with the page as far as it came (or the one it was to replace).
  void EndStoppedLoad();
  // Reads the document of method 41; null when it cannot.
  qx::html::IPIEDocument* ReadDocument();
  CBrowserPage_PIE* FindLivePage(CBrowserPage* page);
  bool PostToThread(UINT message, WPARAM wParam, LPARAM lParam);
  auto ThreadPoster() {
    return [this](UINT message, WPARAM wParam, LPARAM lParam) { return PostToThread(message, wParam, lParam); };
  }

 private:
  struct ThreadState;
  static DWORD WINAPI BrowserThread(LPVOID parameter);
  bool StartControl(ThreadState& state);
  void EndThread();
  void RunLoopMessage(MSG& message);
  bool HandleThreadMessage(const MSG& message);
  void DoNavigate(DWORD flags, ThreadBlock* block);
  void DoNavigateFrame(ThreadBlock* block);
  void DoRefresh();
  void DoUpdateLayout();
  void ApplyDisplaySettings();
  void GoToHistory();
  void DiscoverFrames(CBrowserPage_PIE* parent, qx::html::IPIEDocument* document, FrameTreeNode* parentNode);
  // Navigates the first page, in frame order, whose URL differs from its
  // node's; 1 when one was.
  int HistoryNavigate(CBrowserPage* page, const FrameTreeNode* node);
  // Adds the tree after the shown entry unless it equals that entry;
  // `awaitsFrames`: the tree holds the top page only, its frames come when
  // its document completes. True when it was added.
  bool RecordHistory(std::unique_ptr<FrameTreeNode> root, bool awaitsFrames = false);
  // Whether the document at `url` belongs to the entry of a history step
  // or reload under way; forgets a step that another page cut short.
  bool PendingFor(const WCHAR* url);
  // Browser thread: the main page's new document is shown.
  void CommitHistory(const WCHAR* url);
  // Browser thread: the completed document's tree given to the history.
  void CompleteHistory(CBrowserPage_PIE* main, std::unique_ptr<FrameTreeNode> root, bool pending, int commit);
  void DoElementRequest(UINT request, ThreadBlock* block);
  // What the main thread may read of the active field: copies, never the
  // record, whose list the browser thread rebuilds at will.
  struct ReportedElement {
    std::string page;
    std::string tag;
    int type = 0;
    HWND window = nullptr;
    bool password = false;
    std::string value;  // as last read on the browser thread
    bool hasValue = false;
    unsigned generation = 0;
  };
  enum ReportForm { kNewElement, kSameElement, kLeftElement };
  ReportedElement Snapshot(const PieElement* element, const CBrowserPage_PIE* page) const;
  // Browser thread: reads the field's value and reports it.
  void ReportElementValue(const ReportedElement& element, ReportForm form);
  // The report itself; `generation` (for the idle pass) must still be the
  // published one.
  void SendElementReport(const ReportedElement& element, const std::string& value, ReportForm form,
                         bool idlePass);
  bool ReadElementValue(const ReportedElement& element, std::string* value);
  void SubclassPageWindows(HWND window);
  void RemoveSubclass(HWND window);
  static LRESULT CALLBACK PageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT PageMessage(BrowserThreadCall& call, HWND window, WNDPROC previous, UINT message, WPARAM wParam,
                      LPARAM lParam);
  // Zooms the main thread sent that the thread has not laid out yet: kept
  // with the thread, which counts one down after a close too.
  std::atomic<int>& ZoomsDue() const;
  // True when the message ends in the drag (answered 0).
  bool DragScroll(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RemoveScrollBars(HWND window, bool horizontal, bool vertical);
  // Browser thread: the console button of the key clicked; true when one
  // was.
  bool ClickConsoleButton(DWORD key);
  // Browser thread: the console button of the key, else the navigation key
  // sent to `target` and an empty key to the focus it leaves.
  void DoPageKey(HWND target, DWORD key);
  // Browser thread: Shift-Tab typed as a person types it, and taken at
  // once; a key behind one, for the focus the thread has.
  void DoBackTab(HWND target);
  void DoFocusKey(DWORD key);
  // The key's part after the client's key road, on either thread.
  void DeliverKey(HWND target, DWORD key);
  // Browser thread: Return on the focused window.
  void DoReturnKey(HWND focus);
  // Browser thread: the active field's value read again and published for
  // the idle pass.
  void PublishActiveValue();

  HWND m_hSessionWindow = nullptr;
  HWND m_hHostWindow = nullptr;
  HWND m_hControlWindow = nullptr;
  qx::html::IPIEWebBrowser* m_pWebBrowser = nullptr;
  CBrowserEventSink* m_pEventSink = nullptr;
  int m_bNewControl = 0;
  int m_bPlatform = 0;
  WCHAR m_szTempPath[261] = {};
  // The page history: entries, index and the pending entry under one lock
  // (the index moves on the main thread, entries change on the browser
  // thread).
  std::mutex m_historyLock;
  std::unique_ptr<FrameTreeNode> m_history[kHistorySize];
  int m_nHistoryIndex = -1;
  int m_nPendingHistory = -1;  // the entry the next completed document belongs to
  // The page that entry's load (or a reload) goes to; browser thread.
  std::u16string m_sPendingUrl;
  // The shown entry was made when its top page was shown and waits for
  // the frames of its completed document (cleared when the index moves).
  bool m_bEntryAwaitsFrames = false;
  // The entry shown before the history steps under way whose page has not
  // shown yet (-1: none), for a Stop that leaves that page shown.
  int m_nStepFrom = -1;
  // Browser thread: the document completion runs for a stopped load,
  // which must start no frame's load.
  bool m_bLoadStopped = false;
  // What the last shown top page did to the history, for its completion;
  // browser thread.
  enum Commit { kNoCommit, kCommitOutside, kCommitSame, kCommitFill };
  int m_nCommit = kNoCommit;
  std::atomic<int> m_bTextPage{0};
  int m_nZoomLevel = -1;
  int m_bZoomApplied = 0;
  // The last scan could not be aimed: the thread was busy.
  int m_bScanAimLate = 0;
  // Scans handed to the thread while a page loads (m_bNavigating).
  KeptScans m_keptScans;
  std::atomic<int> m_bCancelledNavigation{0};
  // Set while this browser handles a control event: one that arrives
  // meanwhile (from inside it) is dropped. Each browser has its own, as
  // each runs on its own thread.
  std::atomic<int> m_bInEvent{0};
  // Set and read by the browser thread only, while it makes a Tab of its
  // own (2 for a Back Tab, cleared as the injected Tab's character is
  // dropped).
  std::atomic<int> m_bTabInProgress{0};
  // Back Tabs asked of the browser thread and not yet made there.
  std::atomic<int> m_nBackTabsAhead{0};
  std::atomic<BYTE> m_bSynthesizedKey{0};
  std::atomic<DWORD> m_dwReturnTime{0};
  std::atomic<bool> m_bReturnTimeSet{false};
  // Drag scrolling (browser thread): the window, the start point and both
  // bars' range and position at the start.
  HWND m_hDragWindow = nullptr;
  POINT m_ptDragStart{};
  int m_nDragHMin = 0, m_nDragHMax = 0, m_nDragHPos = 0;
  int m_nDragVMin = 0, m_nDragVMax = 0, m_nDragVPos = 0;
  HWND m_hLastFocusedChild = nullptr;
  HWND m_hFocusTarget = nullptr;
  PieElement* m_pActiveElement = nullptr;
  CBrowserPage_PIE* m_pActivePage = nullptr;
  DWORD m_dwLastElementTest = 0;
  std::mutex m_reportLock;  // the two below
  ReportedElement m_reported;
  unsigned m_nReportedGeneration = 0;
  std::string m_szLastReported;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  std::shared_ptr<ThreadState> m_pState;
};

// Window helpers of the kind-1 host: `window` is `outer` or lies inside
// it; the window's class is `name` (case-sensitive); it is a page window
// ("PIEHTML" or "Webview").
bool Pie_window_inside(HWND outer, HWND window);
bool Pie_class_is(HWND window, const char16_t* name);
bool Pie_is_page_window(HWND window);

// The builder CreateWebConnection uses for kind 1.
CBrowser* Build_pocket_browser(int session, int registerHttp, HWND terminal);
