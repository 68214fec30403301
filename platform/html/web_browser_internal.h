// Inside the kind-0 control: the control object and what its document,
// window and element objects reach of it.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/com/connection.h"
#include "platform/html/field_windows.h"
#include "platform/html/web_browser.h"

namespace qx::html {

class WebBrowserControl;
// A window that holds one child filling it: sizes and focuses that
// child, and leaves WM_CLOSE to its host.
LRESULT CALLBACK HolderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The control behind any interface of a kind-0 control; null otherwise.
WebBrowserControl* ControlBehind(IUnknown* unknown);

// The objects handed to hosts outlive neither their control nor their
// page: they hold this anchor, which the control clears when it goes, and
// their document's lifetime.
struct Anchor {
  WebBrowserControl* control = nullptr;
};
using AnchorRef = std::shared_ptr<Anchor>;

// A page object's IDispatch members: the hosts bind early, so there is no
// type information and no names.
#define QX_HTML_NO_TYPE_INFO                                                                                     \
  HRESULT GetTypeInfoCount(UINT* count) override {                                                              \
    if (count) *count = 0;                                                                                      \
    return S_OK;                                                                                                \
  }                                                                                                             \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                                   \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {                            \
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;                                            \
    return DISP_E_UNKNOWNNAME;                                                                                  \
  }                                                                                                             \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {               \
    return DISP_E_MEMBERNOTFOUND;                                                                               \
  }

// New objects with one reference for the caller; null when there is
// nothing to stand for (no document, no element).
IHTMLDocument2* MakeDocumentObject(const AnchorRef& anchor, Context* context);
IHTMLWindow2* MakeWindowObject(const AnchorRef& anchor, Context* context);
IHTMLElement* MakeElementObject(const AnchorRef& anchor, Node* element);
IWebBrowser2* MakeFrameBrowserObject(const AnchorRef& anchor, Context* context);

// A BSTR of the text (null for none), and the text of a BSTR.
BSTR MakeBstr(const std::u16string& text);
std::u16string FromBstr(BSTR text);

// Writes all the bytes to the stream (a document's Save).
HRESULT WriteBytes(IStream* stream, const std::string& bytes);

// The IWebBrowser2 members over one browsing context, shared by the
// control (the top) and the objects of its frames.
HRESULT NavigateContext(WebBrowserControl* control, Context* context, BSTR url, VARIANT* flags, VARIANT* target,
                        VARIANT* postData, VARIANT* headers);

class WebBrowserControl final : public com::Object<IWebBrowser2, IOleObject, IOleInPlaceObject,
                                                   IOleInPlaceActiveObject, IPersistStreamInit, IServiceProvider>,
                                public BrowserEvents {
 public:
  static WebBrowserControl* Create();

  // IUnknown: IConnectionPointContainer is the events' own object.
  HRESULT QueryInterface(REFIID iid, void** object) override;

  QX_HTML_NO_TYPE_INFO

  // IWebBrowser2
  HRESULT GoBack() override;
  HRESULT GoForward() override;
  HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) override;
  HRESULT Refresh() override;
  HRESULT Stop() override;
  HRESULT get_Document(IDispatch** document) override;
  HRESULT get_LocationName(BSTR* name) override;
  HRESULT get_LocationURL(BSTR* url) override;
  HRESULT get_Busy(VARIANT_BOOL* busy) override;
  HRESULT get_ReadyState(LONG* state) override;

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(DWORD saveOption) override;
  HRESULT SetMoniker(DWORD, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT InitFromData(IUnknown*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* site, LONG index, HWND parent, LPCRECT position) override;
  HRESULT EnumVerbs(IUnknown**) override { return E_NOTIMPL; }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  HRESULT GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT SetExtent(DWORD, SIZEL*) override { return S_OK; }
  HRESULT GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT Advise(IUnknown*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumAdvise(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override;
  HRESULT SetColorScheme(void*) override { return E_NOTIMPL; }

  // IOleWindow (of the in-place object and the active object)
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceObject
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  // IOleInPlaceActiveObject
  HRESULT TranslateAccelerator(MSG* message) override;
  HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }

  // IPersistStreamInit
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;

  // IServiceProvider: the control's own IWebBrowser2.
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override;

  // BrowserEvents
  bool BeforeNavigate(Context& context, const NavigationRequest& request) override;
  void DownloadBegin(Context& context) override;
  void DownloadComplete(Context& context) override;
  void NavigateComplete(Context& context, const std::u16string& url) override;
  void Progress(Context& context, unsigned long progress, unsigned long max) override;
  void TitleChange(const std::u16string& title) override;
  void DocumentComplete(Context& context, const std::u16string& url) override;
  void CommandStateChange(bool canGoBack, bool canGoForward) override;
  void ImageLoaded(Context& context, const std::u16string& url) override;
  void ContentChanged(Context&) override { PageChanged(); }
  void FocusedByScript(Node& element) override;
  bool NewWindow(const NavigationRequest& request) override;
  ScriptErrorAnswer ScriptError(Context& context, const ScriptErrorInfo& error) override;
  void WindowClose(Context& context) override;

  // What the page objects reach.
  Browser& Engine() { return *browser_; }
  PageView& View() { return *view_; }
  const AnchorRef& GetAnchor() const { return anchor_; }
  bool ContextAlive(const Context* context);
  // The IWebBrowser2 of a context (the control for the top), referenced.
  IWebBrowser2* BrowserObjectOf(Context* context);
  // The page changed under a host's call: lay out, set the bars, repaint.
  void PageChanged();
  // Zoom level 0 to 4 through the document's command target.
  int ZoomLevel() const { return view_->Zoom(); }
  void SetZoomLevel(int level);
  // The quirks this control was made with.
  WebBrowserQuirks& Quirks() { return quirks_; }
  HWND ControlWindow() const { return control_; }
  // Before placing: the control window is itself the page's window, of
  // this class (the kind-1 control's layout). The name must outlive the
  // control.
  void UsePageWindowClass(const char16_t* className) { pageWindowClass_ = className; }
  // The kind-1 layout: a tap held in a page window is the device's
  // gesture, WM_CONTEXTMENU to that window (screen point), as a right
  // click is; the page window's own answer to it sends the control window
  // WM_NOTIFY with code kTapAndHoldCode, and when that reaches the control
  // window's own procedure, `show` is called with the window and the
  // point. A host that takes either keeps the control's menu away.
  void UseTapAndHold(std::function<void(HWND, POINT)> show) { tapAndHold_ = std::move(show); }
  // The host takes the top page's vertical bar away (whatever the registry
  // says) or gives it back.
  void HideVerticalBar(bool hide);
  // The page's frame and field windows (the kind-1 layout), or null.
  FieldWindows* Fields() { return fields_.get(); }
  HWND DocumentWindow() const { return document_; }

  // The windows' procedures land here.
  LRESULT DocumentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Calls into the engine that may reach the host (and so the last
  // Release) hold one of these: the control stays while it is held, and an
  // engine released under one is freed later, once nothing of it runs.
  class Entered {
   public:
    explicit Entered(WebBrowserControl* control);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    WebBrowserControl* control_;
  };

 private:
  WebBrowserControl();
  ~WebBrowserControl() override;
  void* Find(REFIID iid) override;

  bool CreateWindows(HWND parent, const RECT& position);
  void DestroyWindows();
  void ReadSettings();
  LONG AmbientDownloadFlags();
  bool AskBeforeSubmit(const NavigationRequest& request);
  void Fire(DISPID id, com::DispatchArguments& arguments);
  void FireBeforeNavigate(Context& context, const NavigationRequest& request, VARIANT_BOOL* cancel);
  void FireComplete(DISPID id, Context& context, const std::u16string& url);
  void FireCommand(LONG command, bool enabled);
  void UpdateScrollBars();
  void LayOut();
  void Paint(HWND window);
  // On a text display: the page as cells, handed to it for the document
  // window's place.
  void ShowCells();
  void KeepFocusInSight();
  bool Scroll(int bar, int code, int thumb);
  // The wheel at a screen point scrolls the page under it; true when it
  // moved.
  bool Wheel(POINT screen, int delta);
  Node* FocusedTextField();
  // `key`: the focus a key moved is brought into sight.
  void AfterInput(Node* activeBefore, bool key = false);

  AnchorRef anchor_;
  std::unique_ptr<Browser> browser_;
  std::unique_ptr<PageView> view_;
  com::ConnectionPointContainer* events_ = nullptr;
  IOleClientSite* site_ = nullptr;
  IOleInPlaceSite* inPlaceSite_ = nullptr;
  std::map<Context*, IWebBrowser2*> frameBrowsers_;
  WebBrowserQuirks quirks_;
  HWND container_ = nullptr;
  bool leavingField_ = false;  // the page takes the focus from a field's window
  HWND control_ = nullptr;
  HWND shellView_ = nullptr;
  HWND atlView_ = nullptr;
  HWND document_ = nullptr;
  const char16_t* pageWindowClass_ = nullptr;
  std::function<void(HWND, POINT)> tapAndHold_;
  HWND holdWindow_ = nullptr;  // the page window held down, until the hold or its end
  POINT holdPoint_{};          // where, in that window
  POINT menuPoint_{};          // the screen point of the menu asked for last
  bool verticalBarHidden_ = false;
  // The bars the kind-1 control last showed (-1 none yet): it shows or
  // hides a bar only when the page's need for it changes, so a host that
  // took a bar away keeps it away.
  int shownVertical_ = -1;
  int shownHorizontal_ = -1;
  std::unique_ptr<FieldWindows> fields_;
  // The field a page's script focused (the kind-1 control), whose window
  // takes the focus once it has one.
  NodeRef scriptFocus_;
  void GiveScriptFocus();
  bool uiActive_ = false;
  bool closed_ = false;
  bool downloadCompletePending_ = false;
  // The last navigation was cancelled or went to a new window (so its not
  // starting is no failure).
  bool navigationAnswered_ = false;
  friend HRESULT NavigateContext(WebBrowserControl*, Context*, BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*);
  // Registry settings, read again before each navigation and layout.
  bool horizontalBar_ = true;
  bool verticalBar_ = true;
  int viewportWidth_ = 0;
  int viewportHeight_ = 0;
  int readingZoom_ = 100;
};

}  // namespace qx::html
