// The abstract browser of one WEB session, its page objects and the event
// sink the hosts connect to their control. The two hosts derive from
// CBrowser; the rest of the client reaches a browser only through the
// call-through functions of web_connections.h.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/web/browser_settings.h"
#include "client/web/http_handler.h"
#include "platform/windows.h"

class CBrowser;
struct WebItem;

// A browser thread's windows are its own, and the thread may be busy for
// long (laying out a page): the main thread asks it rather than waits.
// Posted to the thread: the progress bar hidden there, unless shown again
// since the main thread asked.
inline constexpr UINT BTM_HIDE_PROGRESS = 0xA47B;
// Posted by the browser thread to itself after the control's Stop, behind
// the events the control reported before it: the stopped load ends there.
inline constexpr UINT BTM_LOAD_STOPPED = 0xA47F;
// Sent (as a notice) to a page's document window: it paints what is due,
// then posts lParam (wParam 1) to the window in wParam, which paints over
// the page only after.
inline constexpr UINT BDW_PAINT_THEN_POST = 0xA494;

// An OnKey command of a page.
struct KeyCommand {
  DWORD key;
  char* content;  // heap
  int hexadecimal;
  KeyCommand* next;
};

// A page's command for a key, copied out of the commands that the browser
// thread frees and rebuilds as a page completes; `page` performs it.
struct PageKeyCommand {
  class CBrowserPage* page;
  std::string name;
  std::string content;
  DWORD key;
};

// How long a scan waits at most for a page that does not complete, on the
// main thread and again on the page's thread.
constexpr DWORD kKeptScanMs = 10000;

// A held-back scan, waiting while a page loads.
struct HeldScan {
  int session;
  BYTE* data;  // heap
  int length;
  int symbology;
  HeldScan* next;
  DWORD heldAt;  // tick count when held
};

// One page or frame; the main page is the root of a tree.
class CBrowserPage {
 public:
  explicit CBrowserPage(CBrowser* browser);
  virtual ~CBrowserPage();
  CBrowserPage(const CBrowserPage&) = delete;
  CBrowserPage& operator=(const CBrowserPage&) = delete;

  virtual const WCHAR* GetUrl();
  virtual void ClearUrl();
  virtual bool SetUrl(const WCHAR* url);
  virtual const char* GetSource();
  virtual int GetSourceLength();
  virtual void ClearSource();
  virtual bool SetSource(const char* text, int length);
  // Runs script code in the page; a negative result is an error code.
  virtual HRESULT CallScript(const WCHAR* script, int whenComplete) = 0;
  // The page META commands (page_commands.cpp).
  virtual int PerformActionIfMetaExists(const char* name, int allFrames, int minimumArguments, int maximumArguments,
                                        int reportErrors, const char* argument1, const char* argument2,
                                        const char* argument3, const char* argument4, const char* argument5);
  // Performs an action content (an ida: action, a script request, a script
  // in the page or a URL) with the arguments put into its placeholders;
  // `nameForErrors` (or null) names the command in error boxes.
  virtual int PerformActionContent(const char* name, const char* content, int minimumArguments,
                                   int maximumArguments, const char* nameForErrors, const char* argument1,
                                   const char* argument2, const char* argument3, const char* argument4,
                                   const char* argument5);
  virtual int ProcessActiveTag(const char* tag);
  // Brings the sources of the page and its frames up to date before an
  // event reads them, where the kind does so on its thread.
  virtual void RefreshSources();
  virtual int HandlePageKey(DWORD key);
  // The commands that may take the key, in the order they are tried: the
  // page's own when it has any, else its frames'. The caller holds the
  // pages' lock (HoldPages).
  void FindPageKeys(DWORD key, std::vector<PageKeyCommand>* found);
  // A path of steps "S<n>": each goes to the first child frame and then n
  // siblings further. Without a path (or one not beginning "S") the page
  // itself; null when a step runs off the list.
  virtual CBrowserPage* FindFrameByPath(const char* path);
  virtual void ResetPageState();

  // Parses the META commands of the source again (page_commands.cpp):
  // `refresh` 0 for a new source, 1 to re-read the key and scanner commands.
  void GetInitialFrameInfo(int refresh);
  // The commands read only from a new source; `newPrintJob` starts a new
  // print buffer with the first print command.
  void ParseInitialFrameTag(const char* name, const char* content, int* newPrintJob);
  // Key and scanner commands, of META tags and of active element tags.
  void ParseInitialFrameOrElementTag(const char* name, const char* content, int* symbologyChanged,
                                     int* decoderFound, int quiet, int pass);
  void FreeKeyCommands();
  // The browser's lock of the pages' key commands, frame links and
  // addresses (none for a page without a browser).
  std::unique_lock<std::mutex> HoldPages();
  // The address, copied under the pages' lock: for a thread other than the
  // one that changes it.
  std::u16string CopyUrl();

  CBrowserPage* m_pNextNeighborFrame = nullptr;
  CBrowserPage* m_pFirstChildFrame = nullptr;
  char m_szFrameName[50] = {};
  CBrowser* m_pBrowser = nullptr;
  WCHAR* m_pwszUrl = nullptr;
  int m_nUrlCapacity = 0;
  char* m_pszSource = nullptr;
  int m_nSourceLength = 0;
  int m_nSourceCapacity = 0;
  // A source buffer up to this size stays for the next page; a larger one
  // goes with its page.
  static constexpr int kKeptSourceCapacity = 1024 * 1024;
  KeyCommand* m_pFirstKeyCommand = nullptr;
  char* m_pszOnAllKeys = nullptr;
  int m_bPrefixedCommands = 0;
  // Set while the META tags are parsed: a content performed meanwhile that
  // parses again returns at once.
  int m_bParsingCommands = 0;
  int m_bStylusDisabled = 0;

 private:
  // The commands a parse of the META tags makes, put in place together
  // when it ends.
  struct ParsedKeys {
    KeyCommand* first = nullptr;
    KeyCommand* last = nullptr;
    char* onAllKeys = nullptr;
    int prefixed = 0;
  };
  ParsedKeys* m_pParsedKeys = nullptr;
};

// The event sink handed to the control's connection point; it forwards
// every event to the browser.
class CBrowserEventSink : public IDispatch {
 public:
  CBrowserEventSink(CBrowser* browser, IConnectionPointContainer* container, REFIID events);
  virtual ~CBrowserEventSink();
  CBrowserEventSink(const CBrowserEventSink&) = delete;
  CBrowserEventSink& operator=(const CBrowserEventSink&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;  // never deletes: the owner does
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override;
  bool IsConnected() const { return m_pConnectionPoint != nullptr; }
  // The browser is gone: later events go nowhere (from any thread).
  void Detach() { m_pBrowser = nullptr; }

 private:
  LONG m_nReferences = 1;
  std::atomic<CBrowser*> m_pBrowser;
  IID m_iidEvents;  // the events interface it is connected for
  IConnectionPoint* m_pConnectionPoint = nullptr;
  DWORD m_dwCookie = 0;
};

class CBrowser {
 public:
  // `registerProtocols` registers the client's protocol handler for its
  // schemes; `registerHttp` also for "http" and "https".
  CBrowser(int session, int registerProtocols, int registerHttp);
  virtual ~CBrowser();
  CBrowser(const CBrowser&) = delete;
  CBrowser& operator=(const CBrowser&) = delete;
  // The first step of every browser's destructor, before any of its own
  // parts go: the request workers let go of the browser, so that none
  // calls into it while it is destroyed.
  void DetachRequests();

  virtual int GetBrowserKind() = 0;  // 0 Internet Explorer, 1 Pocket IE
  virtual int GetSessionIndex();
  virtual int IsInitialized();
  virtual HWND GetControlWindow() = 0;
  virtual HWND GetDocumentWindow() = 0;
  virtual int Navigate(const char* url, DWORD flags, const char* frame, const BYTE* postData, int postLength);
  virtual int NavigateWide(const WCHAR* url, DWORD flags, const WCHAR* frame, const BYTE* postData,
                           int postLength) = 0;
  virtual int NavigateFrameNarrow(const char* framePath, const char* url);
  virtual int NavigateFrame(const char* framePath, const WCHAR* url) = 0;
  virtual int ShowHtml(const char* html, int keepHistory) = 0;
  virtual void OnConnectionCreated();
  virtual void ReservedOperation1();
  virtual int CanStop();
  virtual void Stop() = 0;
  virtual void Refresh() = 0;
  virtual int CanGoBack();
  virtual int GoBack() = 0;
  virtual int CanGoForward();
  virtual int GoForward() = 0;
  // A page's own Back (-1) or Forward (1), asked by a page of `origin`:
  // refused, as its history.back() is, when the entry holds a URL that such
  // a page may not load (a device page, for a page from the web).
  virtual int GoByAsPage(int step, const std::u16string& origin);
  virtual void ExtraCommand();
  virtual int CanExtraCommand();
  virtual int CanGoHome();
  virtual int GoHome();
  virtual void SetHomeUrl(const char* url);
  // A page waiting to be served to the next request, or null.
  virtual WebItem* ReservedOperation2();
  virtual int IsZoomEnabled();
  virtual int GetZoomLevel(int refresh) = 0;
  virtual void SetZoomLevel(int level, int flag) = 0;
  virtual int IsStateChanged();
  virtual void SetStateChanged();
  virtual void ClearStateChanged();
  virtual int IsOutOfRangeShown();
  virtual void SetOutOfRangeShown(int value);
  virtual int IsLockedShown();
  virtual void SetLockedShown(int value);
  virtual const WCHAR* GetTitle();
  virtual void ClearTitle();
  virtual void SetTitle(const WCHAR* title);
  virtual int RaisePageEvent(const char* name, int allFrames, int minimumArguments, int maximumArguments,
                             int reportErrors, const char* argument1, const char* argument2, const char* argument3,
                             const char* argument4, const char* argument5);
  virtual void UpdateLayout() = 0;
  virtual void Show(int visible) = 0;
  virtual int InterceptKey(const MSG* message, int* handled) = 0;
  virtual void CharTyped(WCHAR character);
  virtual int HandleKey(DWORD key, int firstPass);
  // The page's key commands. The first pass marks its keys above the
  // 16-bit key code; the commands match the key code itself. They are
  // copied under the pages' lock and performed after it, as a command may
  // wait for the browser thread.
  int OfferKeyToPage(DWORD key, int firstPass);
  virtual void SetScannerMode(int mode);
  virtual void OnScannerAction(int action);
  virtual void RestoreScannerMode();
  virtual int PrepareScanTarget(const BYTE* data, int length, int symbology) = 0;
  virtual int PutScanData(const BYTE* data, int length, int symbology) = 0;
  virtual void SetCurrentElementText(const char* text, int length);
  virtual void GetCurrentElementText(char* buffer, int size);
  virtual int AppendPrintData(const char* data, int length, int newJob, int keepUnknownEscapes);
  virtual int PrintData(const char* data, int length, int newJob, int keepUnknownEscapes);
  virtual void PrintComplete(int success);
  virtual void Reprint();
  virtual CBrowserPage* GetMainPage();
  virtual CBrowserPage* GetNextPage(CBrowserPage* page);
  virtual int FocusElement(const char* frame, const char* element) = 0;
  virtual void FocusAndSetElement(const char* frame, const char* element, const char* value) = 0;
  virtual void SetElement(const char* frame, const char* element, const char* value) = 0;
  virtual void OnProgressChange(int progress, int maximum);
  virtual void OnConnectionClosing(int flag);
  virtual int Idle();
  virtual HRESULT OnBrowserEvent(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                 VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
  virtual void BeginBusy();
  virtual void EndBusy(int reset);
  virtual void RefreshBusyCursor();
  virtual void ShowProgress(int done, int total);
  virtual void HideProgress();
  // The bar hidden and the control painted, whatever the shown flag says:
  // on the thread that made the bar.
  void HideProgressBar();
  // The bar belongs to the thread that made it (the browser thread), and
  // only that thread can destroy it: it goes when that thread ends.
  void DestroyProgressBar();
  virtual int IsProgressShown();

  // The http/https factory registered again for this browser's session
  // (the session switch).
  void RegisterHttpAgain();
  // Hands a scan to the held-back list (its data copied); false when the
  // memory cannot be had.
  bool HoldBackScan(int session, const BYTE* data, int length, int symbology);
  int BusyDepth() const { return m_nBusyDepth; }

  // The lock is held briefly by any thread that changes the pages' key
  // commands, frame links or addresses, and by another thread that reads
  // them: the browser thread rebuilds them as a page completes, and no
  // thread waits here for more than such a change. A key's command being
  // performed counts in `inUse`, and the pages stay meanwhile; the state
  // outlives a browser closed under the command.
  struct PagesState {
    std::mutex lock;
    int inUse = 0;
    bool browserGone = false;
  };
  std::shared_ptr<PagesState> m_pPages = std::make_shared<PagesState>();
  // A page taken out of the tree: freed at once, or, while a key's command
  // is performed, kept until the browser thread's next frame walk (or the
  // browser's end). On the thread that owns the pages.
  void RetirePage(CBrowserPage* page);
  void FreeRetiredPages();
  // The pages of the tree and those retired and not yet freed: what the
  // thread's end takes its own objects from.
  std::vector<CBrowserPage*> PagesWithRetired();
  std::vector<CBrowserPage*> m_retiredPages;  // under m_pPages->lock

  CBrowserPage* m_pBrowserMainPage = nullptr;
  int m_nSession = 0;
  int m_bInitialized = 0;
  WCHAR m_szTitle[100] = {};
  int m_bBackEnabled = 1;
  int m_bForwardEnabled = 1;
  int m_bHomeEnabled = 1;
  int m_bZoomEnabled = 1;
  char* m_pszHomeUrl = nullptr;
  int m_bStateChanged = 0;
  int m_bOutOfRangeShown = 0;
  int m_bLockedShown = 0;
  BYTE m_nScannerMode = 2;
  BYTE* m_pPrintBuffer = nullptr;
  int m_nPrintLength = 0;
  int m_nPrintCapacity = 0;
  int m_nBusyDepth = 0;
  HANDLE m_hBusyMutex = nullptr;
  HWND m_hProgressBar = nullptr;
  int m_bProgressShown = 0;
  DWORD m_dwProgressTime = 0;
  // Each with the browser's reference, released at its close. The http
  // ones take turns: registered again, the other goes in front before the
  // one registered goes, so http is served throughout and the session
  // holds one entry of the browser per scheme.
  CHttpHandlerFactory* m_apHttpFactories[2] = {};
  int m_nHttpFactory = 0;  // the one registered
  CHttpHandlerFactory* HttpFactory() const { return m_apHttpFactories[m_nHttpFactory]; }
  CHttpHandlerFactory* m_pActionFactory = nullptr;
  IInternetSession* m_pInternetSession = nullptr;
  int m_bRegisterHttp = 0;
  volatile int m_bNavigating = 0;
  DWORD m_dwLastEnterTime = 0;
  // Enters typed for the page and not yet taken by its thread: a scan
  // behind one waits, as during a navigation, for the page it may lead to.
  std::atomic<int> m_nEntersAhead{0};
  bool HoldsScans() const { return m_bNavigating || m_nEntersAhead.load() > 0; }
  char m_szCurrentElement[500] = {};
  BrowserSettings m_sSettings;
  HeldScan* m_pFirstHeldScan = nullptr;
  HeldScan* m_pLastHeldScan = nullptr;

 private:
  bool m_bComInitialized = false;
};

// The class ids under which the two factories register.
inline constexpr CLSID CLSID_HttpHandler = {
    0x55C5EBE8, 0x8214, 0x4903, {0xA3, 0x6A, 0xBB, 0x21, 0x8D, 0x98, 0xC2, 0xA1}};
inline constexpr CLSID CLSID_ActionHandler = {
    0xB54CDCD7, 0x9138, 0x460F, {0xA0, 0xB8, 0x70, 0x66, 0xE0, 0x3D, 0xED, 0xC4}};
