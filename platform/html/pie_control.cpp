// The kind-1 browser control: its host window, its browser interface by
// position, its events and its script object. It drives the same engine as
// the kind-0 control (an inner kind-0 control placed in the host window,
// whose control window is made the page window), and renumbers and reshapes
// that control's events as the kind-1 hosts read them.
#include "platform/html/pie_control.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/html/module.h"
#include "platform/html/pie_page.h"
#include "platform/html/web_browser_internal.h"
#include "platform/windows.h"

namespace qx::html {

namespace {

// Private: the control behind its interfaces (test control).
constexpr IID kIidPieControl = {0x3C1F62D0, 0x5B7E, 0x4F0A, {0x9D, 0x21, 0x6E, 0x44, 0x0B, 0x8A, 0x73, 0x5C}};

std::mutex g_quirksLock;
PieControlQuirks g_quirks;

// Returns a copy made under the lock, so a caller works with one consistent set even if
// SetPieControlQuirks runs meanwhile.
PieControlQuirks Quirks() {
  std::lock_guard<std::mutex> lock(g_quirksLock);
  return g_quirks;
}

// VARIANT_TRUE is -1, so a plain 1 is not accepted, and SetFlag answers it with E_INVALIDARG.
bool IsVariantBool(VARIANT_BOOL value) { return value == VARIANT_TRUE || value == VARIANT_FALSE; }

// The value behind a VT_BYREF|VT_VARIANT event argument.
const VARIANT* Value(const VARIANT& argument) {
  // Follows at most four references: a variant that refers to itself, or a longer chain, ends as
  // null instead of looping, and so does a null reference.
  const VARIANT* value = &argument;
  for (int depth = 0; value && value->vt == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth) value = value->pvarVal;
  return value && value->vt != (VT_BYREF | VT_VARIANT) ? value : nullptr;
}

// An argument of another type reads as empty text, so the callers treat a missing target or header
// like an empty one.
std::u16string TextOf(const VARIANT& argument) {
  const VARIANT* value = Value(argument);
  if (value && value->vt == VT_BSTR) return FromBstr(value->bstrVal);
  return {};
}

// The bytes of a VT_ARRAY|VT_UI1 event argument (post data).
std::string BytesOf(const VARIANT& argument) {
  const VARIANT* value = Value(argument);
  // Only a one-dimensional array of one-byte elements is taken, which makes cElements the byte
  // count below.
  if (!value || value->vt != (VT_ARRAY | VT_UI1) || !value->parray || value->parray->cDims != 1 ||
      value->parray->cbElements != 1 || !value->parray->pvData)
    return {};
  return std::string(static_cast<const char*>(value->parray->pvData), value->parray->rgsabound[0].cElements);
}

class PieControl;

// The object a host gets from get_Script. It reaches the control through the anchor, read at each
// call, so a host may keep it longer than the control lives: ExecuteStatement then answers
// E_ACCESSDENIED.
class ScriptObject final : public com::Object<IPIEScriptControl> {
 public:
  explicit ScriptObject(const AnchorRef& anchor) : anchor_(anchor) {}
  QX_HTML_NO_TYPE_INFO
  HRESULT ExecuteStatement(BSTR statement) override {
    if (!statement) return E_INVALIDARG;
    WebBrowserControl* control = anchor_->control;
    if (!control) return E_ACCESSDENIED;
    WebBrowserControl::Entered entered(control);
    // The anchor is read again after the script has run, so that PageChanged is not called on a
    // control that went away during it.
    HRESULT hr = control->Engine().ExecScript(control->Engine().Top(), FromBstr(statement), u"javascript");
    // What the statement changed shows at once, field windows too.
    if (anchor_->control) anchor_->control->PageChanged();
    return hr;
  }

 private:
  AnchorRef anchor_;
};

// What the inner control sees of its container: the site (placed in the
// host window, ambient download flags) and the sink of its events.
class Bridge final : public com::Object<IOleClientSite, IOleInPlaceSite, IDispatch> {
 public:
  // The owner is held without a reference: the PieControl owns the bridge, and a counted pointer
  // back would keep both alive for ever.
  explicit Bridge(PieControl* owner) : owner_(owner) {}
  // The inner control may still hold references to the bridge after the owner has gone. From here
  // on GetWindow fails, the download flags are not found and events are dropped.
  void Forget() { owner_ = nullptr; }

  // IOleClientSite
  HRESULT SaveObject() override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleInPlaceSite
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                           LPOLEINPLACEFRAMEINFO) override;
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }
  // IDispatch: the ambient download flags and the inner control's events.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                 UINT*) override;

 protected:
  // The event sink and the ambient properties share one IDispatch; Invoke tells them apart by the
  // dispatch id.
  void* Find(REFIID iid) override {
    if (iid == DIID_DWebBrowserEvents2) return static_cast<IDispatch*>(this);
    return Object::Find(iid);
  }

 private:
  PieControl* owner_;
};

// Fills a slot of the interface that this control does not support. The slot's position comes from
// the interface's declaration, so the order in which the overrides stand here has no effect on
// hosts that call by position.
#define QX_PIE_UNUSED_OVERRIDE(n) \
  HRESULT Unused##n() override { return E_NOTIMPL; }

// Owns the inner control, the bridge it sees as its site and sink, and the connection points the
// hosts listen on. Calls go down through inner_, and events come back through Bridge::Invoke to
// Relay, which renumbers them and fires them on events_. After Close the object may live on in a
// host's hands, so the methods check inner_ or Engine() and fail instead of reaching a closed
// control.
class PieControl final : public com::Object<IPIEWebBrowser> {
 public:
  // Made in the host window; null when the inner control cannot be.
  static PieControl* Create(HWND host, bool newLayout);

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The connection points are an object of their own, so the request is passed on to it. After
    // Close there is none, and the host gets E_NOINTERFACE.
    if (iid == IID_IConnectionPointContainer) return events_ ? events_->QueryInterface(iid, object) : E_NOINTERFACE;
    return Object::QueryInterface(iid, object);
  }
  QX_HTML_NO_TYPE_INFO

  HRESULT Navigate(BSTR url, LONG flags, BSTR targetFrame, BSTR postData) override;
  HRESULT Refresh(LONG) override { return inner_ ? inner_->Refresh() : E_FAIL; }
  HRESULT Stop() override { return inner_ ? inner_->Stop() : E_FAIL; }
  HRESULT get_Title(BSTR* title) override {
    if (!title) return E_POINTER;
    *title = nullptr;
    return inner_ ? inner_->get_LocationName(title) : E_FAIL;
  }
  HRESULT put_VerticalScrollBar(LONG shown) override {
    // The wish is recorded even when no engine is left to apply it, and the call succeeds either
    // way.
    state_.verticalBar = shown != 0;
    if (WebBrowserControl* engine = Engine()) engine->HideVerticalBar(shown == 0);
    return S_OK;
  }
  // These setters store a flag and no more: the menu flag is read when a tap-and-hold arrives, the
  // image and sound flags when the inner control asks for its download flags.
  HRESULT put_ContextMenuEnabled(VARIANT_BOOL on) override { return SetFlag(state_.contextMenu, on); }
  HRESULT put_ShowImages(VARIANT_BOOL on) override { return SetFlag(state_.images, on); }
  HRESULT put_PlaySounds(VARIANT_BOOL on) override { return SetFlag(state_.sounds, on); }
  HRESULT get_ZoomLevel(LONG* level) override {
    if (!level) return E_POINTER;
    WebBrowserControl* engine = Engine();
    if (!engine) return E_FAIL;
    *level = engine->ZoomLevel();
    return S_OK;
  }
  HRESULT put_ZoomLevel(LONG level) override {
    // The range is checked before the engine, so a level of 5 is E_INVALIDARG even on a closed
    // control.
    if (level < 0 || level > 4) return E_INVALIDARG;
    WebBrowserControl* engine = Engine();
    if (!engine) return E_FAIL;
    engine->SetZoomLevel(static_cast<int>(level));
    return S_OK;
  }
  HRESULT get_Document(IDispatch** document) override {
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!inner_) return E_FAIL;
    IDispatch* engineDocument = nullptr;
    IHTMLDocument2* page = nullptr;
    // The engine's document is not handed out itself but wrapped by MakePieDocument. Both
    // references taken here are released on each path, and a success that brings no document is
    // turned into E_FAIL.
    HRESULT hr = inner_->get_Document(&engineDocument);
    if (SUCCEEDED(hr) && engineDocument)
      hr = engineDocument->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&page));
    if (engineDocument) engineDocument->Release();
    if (FAILED(hr) || !page) return FAILED(hr) ? hr : E_FAIL;
    *document = MakePieDocument(page, state_.newLayout);
    page->Release();
    return *document ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_Script(IDispatch** script) override {
    if (!script) return E_POINTER;
    *script = nullptr;
    WebBrowserControl* engine = Engine();
    if (!engine) return E_FAIL;
    // The object is given the anchor, not the control, and its first reference passes to the
    // caller.
    auto* object = new (std::nothrow) ScriptObject(engine->GetAnchor());
    if (!object) return E_OUTOFMEMORY;
    *script = object;
    return S_OK;
  }
  HRESULT put_ClearTypeEnabled(VARIANT_BOOL on) override { return SetFlag(state_.clearType, on); }
  HRESULT put_FitToWindow(VARIANT_BOOL on) override { return SetFlag(state_.fitToWindow, on); }
  QX_PIE_UNUSED_OVERRIDE(10) QX_PIE_UNUSED_OVERRIDE(12) QX_PIE_UNUSED_OVERRIDE(13) QX_PIE_UNUSED_OVERRIDE(14)
  QX_PIE_UNUSED_OVERRIDE(15) QX_PIE_UNUSED_OVERRIDE(17) QX_PIE_UNUSED_OVERRIDE(18) QX_PIE_UNUSED_OVERRIDE(19)
  QX_PIE_UNUSED_OVERRIDE(20) QX_PIE_UNUSED_OVERRIDE(21) QX_PIE_UNUSED_OVERRIDE(22) QX_PIE_UNUSED_OVERRIDE(23)
  QX_PIE_UNUSED_OVERRIDE(24) QX_PIE_UNUSED_OVERRIDE(25) QX_PIE_UNUSED_OVERRIDE(26) QX_PIE_UNUSED_OVERRIDE(27)
  QX_PIE_UNUSED_OVERRIDE(28) QX_PIE_UNUSED_OVERRIDE(29) QX_PIE_UNUSED_OVERRIDE(30) QX_PIE_UNUSED_OVERRIDE(31)
  QX_PIE_UNUSED_OVERRIDE(33) QX_PIE_UNUSED_OVERRIDE(34) QX_PIE_UNUSED_OVERRIDE(35) QX_PIE_UNUSED_OVERRIDE(37)
  QX_PIE_UNUSED_OVERRIDE(43) QX_PIE_UNUSED_OVERRIDE(44) QX_PIE_UNUSED_OVERRIDE(45) QX_PIE_UNUSED_OVERRIDE(47)

  HWND Host() const { return host_; }
  WebBrowserControl* Inner() { return Engine(); }
  const PieControlState& State() const { return state_; }
  // Worked out afresh when the inner control asks. With images on and sounds off it gives
  // DLCTL_DLIMAGES and DLCTL_VIDEOS; videos have no switch of their own.
  LONG DownloadFlags() const {
    return (state_.images ? DLCTL_DLIMAGES : 0) | (state_.sounds ? DLCTL_BGSOUNDS : 0) | DLCTL_VIDEOS;
  }
  // The inner control's event, as this control's hosts hear it.
  void Relay(DISPID id, DISPPARAMS* parameters);
  // A tap-and-hold nobody took: the control's own menu, when turned on.
  void ShowContextMenu(HWND window, POINT point);
  // The host window goes: the inner control closes, the events stop.
  void Close();

 private:
  PieControl(HWND host, bool newLayout) : host_(host) { state_.newLayout = newLayout; }
  // Close may have run already, from WM_DESTROY. It clears its pointers as it goes, so the second
  // run finds nothing to do.
  ~PieControl() override { Close(); }
  // Gives out the object's own address rather than an interface pointer. PieOf casts it straight
  // back to PieControl, so the two must keep to the same type.
  void* Find(REFIID iid) override {
    if (iid == kIidPieControl) return this;
    return Object::Find(iid);
  }
  HRESULT SetFlag(bool& flag, VARIANT_BOOL on) {
    if (!IsVariantBool(on)) return E_INVALIDARG;
    flag = on == VARIANT_TRUE;
    return S_OK;
  }
  // Tied to inner_, so that the engine is out of reach as soon as the reference that keeps it
  // alive is gone.
  WebBrowserControl* Engine() {
    return inner_ ? innerControl_ : nullptr;
  }
  void Fire(DISPID id, com::DispatchArguments& arguments) {
    if (events_) events_->Fire(DIID_PIEWebBrowserEvents, id, arguments);
  }
  void RelayBeforeNavigate(DISPPARAMS* parameters);

  HWND host_;
  PieControlState state_;
  // A counted reference, null after Close or when the inner control could not be made.
  IWebBrowser2* inner_ = nullptr;
  // The same object as inner_ seen as its class; it holds no reference and must be cleared
  // together with inner_.
  WebBrowserControl* innerControl_ = nullptr;
  Bridge* bridge_ = nullptr;
  // From Advise; 0 means that the bridge is not connected, which Create takes as a failure and
  // Close as nothing to undo.
  DWORD cookie_ = 0;
  com::ConnectionPointContainer* events_ = nullptr;
  // Between the top page's before-navigate and its document complete.
  bool topLoading_ = false;
  // The address of the last top page that reported navigate-complete; it is told again when a
  // frame completes on its own.
  std::u16string topUrl_;
};

HRESULT Bridge::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = owner_ ? owner_->Host() : nullptr;
  return *window ? S_OK : E_FAIL;
}

HRESULT Bridge::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                 RECT* clip, LPOLEINPLACEFRAMEINFO) {
  if (frame) *frame = nullptr;
  if (document) *document = nullptr;
  // Position and clip are both the host's whole client area, and stay empty once the owner has
  // been forgotten.
  RECT client{0, 0, 0, 0};
  if (owner_) GetClientRect(owner_->Host(), &client);
  if (position) *position = client;
  if (clip) *clip = client;
  return S_OK;
}

// Serves two callers: the inner control asking for its ambient flags, and its connection point
// delivering events. Events are answered with S_OK even when Relay passes nothing on.
HRESULT Bridge::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*, UINT*) {
  if (id == DISPID_AMBIENT_DLCONTROL) {
    if (!result || !owner_) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = owner_->DownloadFlags();
    return S_OK;
  }
  if (owner_ && parameters) owner_->Relay(id, parameters);
  return S_OK;
}

// Builds the parts in the order in which they need each other and returns the control with its
// first reference, which the caller must release. A step that fails falls through to the Release
// at the end.
PieControl* PieControl::Create(HWND host, bool newLayout) {
  auto* control = new (std::nothrow) PieControl(host, newLayout);
  if (!control) return nullptr;
  control->events_ = com::ConnectionPointContainer::Create({DIID_PIEWebBrowserEvents});
  control->bridge_ = new (std::nothrow) Bridge(control);
  IUnknown* made = nullptr;
  if (control->events_ && control->bridge_ &&
      SUCCEEDED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                                 reinterpret_cast<void**>(&made))) &&
      made) {
    // The pointer already is an IWebBrowser2, as the interface id asked for; the way through void*
    // changes its type without adjusting the address.
    control->inner_ = static_cast<IWebBrowser2*>(static_cast<void*>(made));
    control->innerControl_ = ControlBehind(control->inner_);
  }
  IOleObject* object = nullptr;
  if (control->innerControl_ &&
      SUCCEEDED(control->inner_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
    // Window class and tap handler are set before DoVerb activates the control, so that they are
    // in force when its window appears.
    control->innerControl_->UsePageWindowClass(newLayout ? kPieNewPageClass : kPieOldPageClass);
    // The handler keeps a bare pointer to this control, without a reference. It relies on the
    // destructor closing the inner control before the memory goes.
    control->innerControl_->UseTapAndHold([control](HWND window, POINT point) { control->ShowContextMenu(window, point); });
    // The hosts keep the history of framed pages themselves.
    control->innerControl_->Engine().KeepTopHistoryOnly(true);
    // The site must be set before the activation below, which learns its parent window and
    // rectangle from the bridge.
    object->SetClientSite(control->bridge_);
    RECT client{};
    GetClientRect(host, &client);
    HRESULT hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, control->bridge_, 0, host, &client);
    object->Release();
    if (SUCCEEDED(hr)) {
      IConnectionPointContainer* points = nullptr;
      IConnectionPoint* point = nullptr;
      // The sink is connected last, so what the inner control fires while it is being activated
      // does not reach the hosts.
      if (SUCCEEDED(control->inner_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) &&
          SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)))
        point->Advise(static_cast<IDispatch*>(control->bridge_), &control->cookie_);
      if (point) point->Release();
      if (points) points->Release();
      if (control->cookie_) return control;
    }
  }
  // Drops the one reference, and the destructor's Close then undoes whatever had been made; it
  // copes with parts that are still null.
  control->Release();
  return nullptr;
}

// Takes the parts down in the reverse of Create. The bridge forgets its owner first, so an event
// fired while the inner control closes is not relayed to a host that is itself going away.
void PieControl::Close() {
  if (bridge_) bridge_->Forget();
  if (inner_) {
    IConnectionPointContainer* points = nullptr;
    IConnectionPoint* point = nullptr;
    if (cookie_ && SUCCEEDED(inner_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) &&
        SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)))
      point->Unadvise(cookie_);
    if (point) point->Release();
    if (points) points->Release();
    cookie_ = 0;
    IOleObject* object = nullptr;
    if (SUCCEEDED(inner_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
      // The inner control is closed while it still has its site, then loses the site, which lets
      // go of its hold on the bridge.
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    com::ReleaseAndClear(inner_);
    innerControl_ = nullptr;
  }
  // Released after the inner control, which used the bridge as its site and its sink until then.
  com::ReleaseAndClear(bridge_);
  com::ReleaseAndClear(events_);
}

// Turns the plain arguments into the variants that the inner Navigate takes. The target and post
// variants own nothing by themselves, so they are not cleared at the end.
HRESULT PieControl::Navigate(BSTR url, LONG flags, BSTR targetFrame, BSTR postData) {
  if (!inner_) return E_FAIL;
  // The post data's byte count is checked before a byte of it is read.
  const UINT postBytes = postData ? SysStringByteLen(postData) : 0;
  // The BSTR carries raw bytes rather than text, so its length is counted in bytes: "a=1&b=2" is
  // 7, where SysStringLen would say 3 and lose the last byte.
  if (postBytes > kMaxNavigatePostBytes) return E_INVALIDARG;
  VARIANT flagArgument, target, post;
  VariantInit(&flagArgument);
  VariantInit(&target);
  VariantInit(&post);
  flagArgument.vt = VT_I4;
  flagArgument.lVal = flags;
  // An empty or null target leaves the variant VT_EMPTY, the same as an argument left out.
  if (targetFrame && SysStringLen(targetFrame) > 0) {
    target.vt = VT_BSTR;
    // Borrowed from the caller for the length of the call.
    target.bstrVal = targetFrame;
  }
  SAFEARRAY* bytes = nullptr;
  if (postBytes > 0) {
    bytes = SafeArrayCreateVector(VT_UI1, 0, postBytes);
    if (!bytes) return E_OUTOFMEMORY;
    std::memcpy(bytes->pvData, postData, postBytes);
    post.vt = VT_ARRAY | VT_UI1;
    post.parray = bytes;
  }
  HRESULT hr = inner_->Navigate(url, &flagArgument, &target, &post, nullptr);
  // The array was made for this call, and this is the one place that frees it.
  if (bytes) SafeArrayDestroy(bytes);
  return hr;
}

void PieControl::ShowContextMenu(HWND window, POINT point) {
  WebBrowserControl* engine = Engine();
  if (!state_.contextMenu || !engine) return;
  // Counted before the menu is made, so the count in the state covers a tap that was let through
  // even when no menu could be created.
  ++state_.contextMenus;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // The ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the user picks
  // nothing.
  enum : UINT { kBack = 1, kForward, kRefresh };
  AppendMenuW(menu, MF_STRING | (engine->Engine().CanGoBack() ? 0 : MF_GRAYED), kBack, u"Back");
  AppendMenuW(menu, MF_STRING | (engine->Engine().CanGoForward() ? 0 : MF_GRAYED), kForward, u"Forward");
  AppendMenuW(menu, MF_STRING, kRefresh, u"Refresh");
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, point.x, point.y, 0, window,
                     nullptr));
  DestroyMenu(menu);
  if (!inner_) return;
  if (chosen == kBack) inner_->GoBack();
  if (chosen == kForward) inner_->GoForward();
  if (chosen == kRefresh) inner_->Refresh();
}

// Rebuilds the inner before-navigate event in one of three shapes, fires it, and carries the
// host's cancel back to the inner control. An event of an unexpected form is dropped, and the
// navigation then goes on unasked.
void PieControl::RelayBeforeNavigate(DISPPARAMS* parameters) {
  // Inner: frame's browser, URL, flags, target, post data, headers, cancel
  // (last first in the array).
  if (parameters->cArgs != 7 || parameters->rgvarg[0].vt != (VT_BYREF | VT_BOOL)) return;
  const VARIANT* browser = &parameters->rgvarg[6];
  // The event names the browser that navigates: the inner control itself for the top page, another
  // object for a frame. Pointers to different interfaces of one object may differ, hence the
  // comparison by identity.
  const bool top = browser->vt == VT_DISPATCH && com::SameObject(browser->pdispVal, inner_);
  const std::u16string url = TextOf(parameters->rgvarg[5]);
  const VARIANT* flagValue = Value(parameters->rgvarg[4]);
  // Flags that are missing or of another type count as 0.
  const LONG flags = flagValue && flagValue->vt == VT_I4 ? flagValue->lVal : 0;
  const std::u16string target = TextOf(parameters->rgvarg[3]);
  const std::string post = BytesOf(parameters->rgvarg[2]);
  const std::u16string headers = TextOf(parameters->rgvarg[1]);
  // Packs the bytes into a BSTR unchanged, as Navigate takes them from a host, so zero bytes and
  // odd lengths survive. Empty post data becomes a null BSTR.
  BSTR postText = post.empty() ? nullptr : SysAllocStringByteLen(post.data(), static_cast<UINT>(post.size()));
  VARIANT_BOOL cancel = VARIANT_FALSE;
  com::DispatchArguments arguments;
  const bool firstForm = Quirks().firstFormEvents;
  DISPID id;
  VARIANT postArgument;
  VariantInit(&postArgument);
  postArgument.vt = VT_BSTR;
  postArgument.bstrVal = postText;
  // A frame's event leaves out the headers and the control. For the top page the first form has
  // the headers but no control, and the later form starts with the control itself; all three end
  // with the cancel flag.
  if (!top) {
    // A frame: its URL, flags, name, post data and the cancel flag.
    id = kPieFrameBeforeNavigate;
    arguments.AddText(reinterpret_cast<const WCHAR*>(url.c_str()));
    arguments.AddI4(flags);
    arguments.AddText(reinterpret_cast<const WCHAR*>(target.c_str()));
    arguments.Add(postArgument);
  } else if (firstForm) {
    id = state_.newLayout ? kPieNewBeforeNavigateFirst : kPieOldBeforeNavigateFirst;
    arguments.AddText(reinterpret_cast<const WCHAR*>(url.c_str()));
    arguments.AddI4(flags);
    arguments.AddText(reinterpret_cast<const WCHAR*>(target.c_str()));
    arguments.Add(postArgument);
    arguments.AddText(reinterpret_cast<const WCHAR*>(headers.c_str()));
  } else {
    id = state_.newLayout ? kPieNewBeforeNavigate : kPieOldBeforeNavigate;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_DISPATCH;
    self.pdispVal = this;
    arguments.Add(self);
    arguments.AddText(reinterpret_cast<const WCHAR*>(url.c_str()));
    arguments.AddI4(flags);
    arguments.AddText(reinterpret_cast<const WCHAR*>(target.c_str()));
    arguments.Add(postArgument);
    arguments.AddText(reinterpret_cast<const WCHAR*>(headers.c_str()));
  }
  // Passed by reference and kept last: the host writes its answer into `cancel` while Fire runs.
  arguments.AddByRef(VT_BOOL, &cancel);
  SysFreeString(postText);
  // A javascript: URL runs in the page and loads none unless it makes
  // one, which its navigate-complete then says.
  if (top && LowerAscii(url.substr(0, 11)) != u"javascript:") topLoading_ = true;
  Fire(id, arguments);
  // Only VARIANT_TRUE cancels, so a host that writes 1 does not stop the navigation. A cancelled
  // top page will bring no document complete, so the loading mark is taken back; left set, it
  // would swallow the later completions of frames.
  if (cancel == VARIANT_TRUE) {
    *parameters->rgvarg[0].pboolVal = VARIANT_TRUE;
    if (top) topLoading_ = false;
  }
}

// Translates an inner event into the number and arguments of this control's layout. Arguments
// arrive last first in rgvarg and are added here first to last; an event with an unexpected count
// of them is dropped.
void PieControl::Relay(DISPID id, DISPPARAMS* parameters) {
  const bool firstForm = Quirks().firstFormEvents;
  const bool newLayout = state_.newLayout;
  com::DispatchArguments arguments;
  switch (id) {
    case DISPID_BEFORENAVIGATE2:
      RelayBeforeNavigate(parameters);
      return;
    case DISPID_NAVIGATECOMPLETE2:
    case DISPID_DOCUMENTCOMPLETE: {
      if (parameters->cArgs != 2 || parameters->rgvarg[1].vt != VT_DISPATCH) return;
      // Told by object identity, as in RelayBeforeNavigate: the top page's events carry the inner
      // control itself.
      const bool top = com::SameObject(parameters->rgvarg[1].pdispVal, inner_);
      const std::u16string url = TextOf(parameters->rgvarg[0]);
      if (id == DISPID_NAVIGATECOMPLETE2) {
        // Only the top page's: the host reads the frames when the document
        // completes.
        if (!top) return;
        topUrl_ = url;
        // Set here as well, for a page that came from a javascript: URL, which RelayBeforeNavigate
        // did not mark as loading.
        topLoading_ = true;
        arguments.AddText(reinterpret_cast<const WCHAR*>(url.c_str()));
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_DISPATCH;
        self.pdispVal = this;
        arguments.Add(self);
        Fire(firstForm ? (newLayout ? kPieNewNavigateCompleteFirst : kPieOldNavigateCompleteFirst)
                       : (newLayout ? kPieNewNavigateComplete : kPieOldNavigateComplete),
             arguments);
        return;
      }
      // A frame completing inside the top page's load is part of it; a
      // frame navigating alone completes the top document again, so the
      // host reads the whole page anew.
      if (!top && topLoading_) return;
      // Traced for a page /a with one frame: the frame's completion is dropped while /a loads,
      // then /a completes and is fired with true and /a. If the frame later goes to /b alone,
      // false and /a are fired, not /b.
      if (top) topLoading_ = false;
      arguments.AddBool(top);
      const std::u16string& reported = top ? url : topUrl_;
      arguments.AddText(reinterpret_cast<const WCHAR*>(reported.c_str()));
      Fire(newLayout ? kPieNewDocumentComplete : kPieOldDocumentComplete, arguments);
      return;
    }
    case DISPID_PROGRESSCHANGE:
      if (parameters->cArgs != 2) return;
      // The inner event has the progress before its maximum, so the progress sits at index 1;
      // adding that one first keeps the order for the host.
      arguments.Add(parameters->rgvarg[1]);
      arguments.Add(parameters->rgvarg[0]);
      Fire(newLayout ? kPieNewProgress : kPieOldProgress, arguments);
      return;
    case DISPID_TITLECHANGE:
      if (parameters->cArgs != 1) return;
      arguments.Add(parameters->rgvarg[0]);
      Fire(newLayout ? kPieNewTitle : kPieOldTitle, arguments);
      return;
    case DISPID_DOWNLOADCOMPLETE:
      // Hosts of the old layout are not told of this event.
      if (newLayout) Fire(kPieNewDownloadComplete, arguments);
      return;
    default:
      return;
  }
}

// Finds the control behind an interface, or null for an object of another class. The reference
// from QueryInterface is given back at once, so the result is good only while the caller or the
// host window holds one of its own.
PieControl* PieOf(IUnknown* unknown) {
  if (!unknown) return nullptr;
  void* found = nullptr;
  if (FAILED(unknown->QueryInterface(kIidPieControl, &found)) || !found) return nullptr;
  auto* control = static_cast<PieControl*>(found);
  control->Release();
  return control;
}

// The host window keeps its control in its user data.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE has stored a control, and for good in an empty host.
  auto* control = reinterpret_cast<PieControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      const WCHAR* text = create ? create->lpszName : nullptr;
      // A GUID in braces has 38 characters, so the count stops at 40 and a long window title is
      // not walked to its end.
      size_t length = 0;
      while (text && length < 40 && text[length]) ++length;
      CLSID clsid{};
      if (!text || !com::ParseGuid(text, length, &clsid)) return 0;  // an empty host
      const bool newLayout = clsid == CLSID_PIEWebBrowser;
      // Returning -1 from WM_CREATE makes the window's creation fail, so a host asking for an
      // unknown class gets no window rather than an empty one.
      if (!newLayout && clsid != CLSID_PIEWebBrowserOld) return -1;
      if (newLayout && Quirks().refuseNewLayout) return -1;
      PieControl* made = PieControl::Create(window, newLayout);
      if (!made) return -1;
      // The window now owns the control's first reference and gives it up in WM_DESTROY.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
      return 0;
    }
    case WM_DESTROY:
      if (control) {
        // Cleared first, so that QxHtmlAtlAxGetControl no longer hands out the control while it
        // closes. Close comes before Release because a host may still hold references, and the
        // inner control must go with the window all the same.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        control->Close();
        control->Release();
      }
      return 0;
    default:
      return HolderWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

}  // namespace qx::html

// The control-host calls as the page engine's library answers them, behind
// the platform's AtlAxWinInit and AtlAxGetControl (module.cpp).
extern "C" BOOL QxHtmlAtlAxWinInit() {
  using namespace qx::html;
  WNDCLASSW host{};
  host.lpfnWndProc = &HostProc;
  host.lpszClassName = kAtlHostWindowClass;
  host.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Registering fails when the class is there already, so a second call falls to the lookup below
  // and still answers TRUE.
  if (RegisterClassW(&host)) return TRUE;
  WNDCLASSW existing{};
  return GetClassInfoW(nullptr, kAtlHostWindowClass, &existing) ? TRUE : FALSE;
}

extern "C" HRESULT QxHtmlAtlAxGetControl(HWND host, IUnknown** control) {
  using namespace qx::html;
  if (!control) return E_POINTER;
  *control = nullptr;
  if (!host || !IsWindow(host)) return E_FAIL;
  WCHAR name[32] = {};
  GetClassNameW(host, name, 32);
  // The class is checked before the user data is read: in a window of another class that value
  // could be anything, and it is cast to a control below.
  if (std::u16string(reinterpret_cast<const char16_t*>(name)) != kAtlHostWindowClass) return E_FAIL;
  auto* made = reinterpret_cast<PieControl*>(GetWindowLongPtrW(host, GWLP_USERDATA));
  // An empty host, or one whose control has gone, has nothing to give.
  if (!made) return E_FAIL;
  // The caller receives a reference of its own and must release it.
  return made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(control));
}

namespace qx::html {

// Takes effect without a restart: the event form is read anew for each relayed event, the refusal
// of the new layout when a host window is created.
void SetPieControlQuirks(const PieControlQuirks& quirks) {
  std::lock_guard<std::mutex> lock(g_quirksLock);
  g_quirks = quirks;
}

// Copies the state as it stands; for an object that is not this control it returns false and
// leaves `state` untouched.
bool PieStateOf(IUnknown* control, PieControlState& state) {
  PieControl* pie = PieOf(control);
  if (!pie) return false;
  state = pie->State();
  return true;
}

}  // namespace qx::html

namespace qx::html {

Browser* BrowserOfHost(HWND host) {
  IUnknown* unknown = nullptr;
  if (QxHtmlAtlAxGetControl(host, &unknown) != S_OK) return nullptr;
  PieControl* pie = PieOf(unknown);
  // Released before `pie` is used: the host window's own reference keeps the control alive. The
  // browser returned is borrowed in the same way and must not be kept beyond the window.
  unknown->Release();
  WebBrowserControl* inner = pie ? pie->Inner() : nullptr;
  return inner ? &inner->Engine() : nullptr;
}

}  // namespace qx::html
