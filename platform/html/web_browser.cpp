// The kind-0 browser control: the COM object, its events, its windows and
// the registry settings it follows.
#include "platform/html/web_browser.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/html/forms.h"
#include "platform/html/page_input.h"
#include "platform/html/pie_control.h"
#include "platform/html/web_browser_internal.h"
#include "platform/inet/urlmon.h"
#include "platform/windows.h"

namespace qx::html {

namespace {

// Private: the control behind any of its interfaces (test control).
constexpr IID kIidControl = {0xAD8B23AE, 0x6718, 0x441E, {0xBE, 0xAC, 0x7B, 0x18, 0x18, 0x79, 0x09, 0xB4}};

// Class of the outermost window, which hosts see as the control. The holder classes here share
// HolderWindowProc, and CreateWindows nests them with the document window innermost.
constexpr const char16_t* kControlClass = u"QxHtmlControl";
constexpr const char16_t* kViewClass = u"Shell DocObject View";
// Used only when the atlHostedView quirk is on: one more holder between the shell view and the
// document window.
constexpr const char16_t* kAtlViewClass = u"ATL:QxHtmlView";
constexpr const char16_t* kMainKey = u"Software\\Microsoft\\Internet Explorer\\Main";
// Ends in a backslash because AskBeforeSubmit appends the zone's digit straight to it.
constexpr const char16_t* kZonesKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\";
// The text and caption of the question a submission asks where the page's
// zone says forms need one.
constexpr const char16_t* kSubmitQuestion =
    u"You are about to send information you entered on this page. Do you want to continue?";
constexpr const char16_t* kSubmitCaption = u"Form Submission";
// Line steps of the bars' arrows, in pixels.
constexpr int kScrollLine = 8;
// A wheel's notch: three steps of the caret keys.
constexpr int kWheelNotch = 48;
// The kind-1 layout's field windows follow the page on this timer.
constexpr UINT_PTR kFieldSyncTimer = 0x4649;
// On a text display the page follows the terminal's size on this timer.
constexpr UINT_PTR kCellGridTimer = 0x4347;
constexpr UINT kCellGridMs = 250;
// A tap held this long, within a few pixels, is a tap-and-hold.
constexpr UINT_PTR kHoldTimer = 0x484C;
constexpr UINT kHoldMs = 600;
// Measured on each axis by itself: a move of 5 pixels still holds, one of 6 ends the hold.
constexpr int kHoldSlop = 5;

// Guards g_quirks, which is copied in and out whole, so no caller keeps a reference into it.
std::mutex g_quirksLock;
WebBrowserQuirks g_quirks;

// Engines of controls released while something of theirs still runs; freed
// by a thread timer once nothing does (or when the thread ends).
struct DeadEngine {
  // The view was made over the browser beside it, so the collector lets the view go first.
  std::unique_ptr<PageView> view;
  std::unique_ptr<Browser> browser;
};
// How many Entered guards are alive on this thread, over all controls. While it is above zero some
// frame on the stack may still return into an engine.
thread_local int t_inside = 0;
thread_local std::vector<DeadEngine> t_deadEngines;
// The one timer for the whole list; zero means none is set, and the next control to leave an
// engine behind starts it.
thread_local UINT_PTR t_collectTimer = 0;

// Frees all the waiting engines or none. When a guard is alive or one engine is busy it just
// returns, and since a thread timer repeats until it is killed, the next tick tries again.
void CALLBACK CollectDeadEngines(HWND, UINT, UINT_PTR, DWORD) {
  if (t_inside > 0) return;
  for (auto& dead : t_deadEngines)
    if (dead.browser->Scripts().Busy()) return;
  // The list is taken out and the timer cleared before anything is destroyed. Should tearing an
  // engine down release another control, that control's destructor then finds an empty list and no
  // timer, and starts a fresh round instead of changing the vector being walked.
  std::vector<DeadEngine> dead = std::move(t_deadEngines);
  t_deadEngines.clear();
  KillTimer(nullptr, t_collectTimer);
  t_collectTimer = 0;
  for (auto& engine : dead) {
    engine.view.reset();
    engine.browser->Stop();
    engine.browser.reset();
  }
}

// Gives `missing` unless the value opens, reads, is a REG_DWORD and fills all four bytes. A
// setting stored as text therefore counts as not set.
DWORD ReadDword(HKEY root, const std::u16string& key, const char16_t* name, DWORD missing) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return missing;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG result = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(opened);
  return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : missing;
}

// The security zone of a URL: 0 this machine, 1 the local network (a host
// without dots, or a private or loopback address), 3 the Internet.
int ZoneOf(const std::u16string& url) {
  std::u16string lower = LowerAscii(url);
  size_t scheme = lower.find(u"://");
  // A URL without "://", such as about:blank, counts as this machine, as does a scheme that starts
  // with "file".
  if (scheme == std::u16string::npos || lower.compare(0, scheme, u"file") == 0) return 0;
  size_t start = scheme + 3;
  size_t end = lower.find_first_of(u"/?#", start);
  std::u16string host = lower.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
  // The last @ ends the user part, so a name written before it cannot pass for the host.
  if (size_t at = host.rfind(u'@'); at != std::u16string::npos) host = host.substr(at + 1);
  // A bracketed IPv6 literal has colons of its own, so nothing is cut from a host with a closing
  // bracket.
  if (size_t colon = host.rfind(u':'); colon != std::u16string::npos && host.find(u']') == std::u16string::npos)
    host = host.substr(0, colon);
  if (host.find(u'.') == std::u16string::npos) return 1;
  auto starts = [&](const char16_t* prefix) { return host.rfind(prefix, 0) == 0; };
  if (starts(u"127.") || starts(u"10.") || starts(u"192.168.")) return 1;
  if (starts(u"172.")) {
    int second = 0;
    for (size_t i = 4; i < host.size() && host[i] >= u'0' && host[i] <= u'9' && second < 1000; ++i)
      second = second * 10 + (host[i] - u'0');
    if (second >= 16 && second <= 31) return 1;
  }
  return 3;
}

// Follows VT_BYREF|VT_VARIANT references (a few deep) to the value.
const VARIANT* Deref(const VARIANT* value) {
  // Takes at most four steps, so a variant that refers to itself cannot loop for ever. One that is
  // still a reference after that gives null, as does a null pointer on the way, and the callers
  // refuse the argument.
  for (int depth = 0; value && value->vt == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth) value = value->pvarVal;
  if (value && value->vt == (VT_BYREF | VT_VARIANT)) return nullptr;
  return value;
}

bool IsAbsent(const VARIANT* value) { return !value || value->vt == VT_EMPTY || value->vt == VT_NULL; }

// A text argument: absent, VT_BSTR or a reference to one.
bool TextArgument(VARIANT* raw, std::u16string& out) {
  // An argument left out is fine and leaves `out` as the caller made it; a reference that leads
  // nowhere is an error. The two cases are kept apart by testing the raw pointer before Deref.
  if (!raw) return true;
  const VARIANT* value = Deref(raw);
  if (!value) return false;
  if (IsAbsent(value)) return true;
  BSTR text = nullptr;
  if (value->vt == VT_BSTR) text = value->bstrVal;
  else if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal) text = *value->pbstrVal;
  else return false;
  // Checked before the copy, so an oversized string is refused without being duplicated. A null
  // BSTR passes and becomes empty text.
  if (text && SysStringLen(text) > kMaxNavigateUrlLength) return false;
  out = FromBstr(text);
  return true;
}

}  // namespace

// The next window of the chain under a holder, as the control named it
// when it made that window: a host puts other children in too (the
// client's progress bar over the page), and one may come first among them.
static const char16_t kChainProperty[] = u"QxHtmlChainChild";
// The name is believed only while the window exists and still has this parent. Otherwise the
// topmost child stands in for it.
static HWND ChainChild(HWND holder) {
  HWND named = static_cast<HWND>(GetPropW(holder, kChainProperty));
  return named && IsWindow(named) && GetParent(named) == holder ? named : GetWindow(holder, GW_CHILD);
}
// Records the window on its parent and hands it back, so it can wrap a CreateWindowExW call. A
// failed creation passes through as null and leaves the parent's property alone.
static HWND Chained(HWND child) {
  if (child) SetPropW(GetParent(child), kChainProperty, child);
  return child;
}

// Serves every holder of the chain. Each level passes size and focus one window down, so a single
// move of the control's window travels through the holders to the document window, which lays the
// page out.
LRESULT CALLBACK HolderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // The child chain fills its holder.
      if (HWND child = ChainChild(window)) {
        // MoveWindow sends the child its own WM_SIZE, which is how the next level learns the new
        // size.
        RECT client;
        GetClientRect(window, &client);
        MoveWindow(child, 0, 0, client.right, client.bottom, TRUE);
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND child = ChainChild(window)) SetFocus(child);
      return 0;
    case WM_CLOSE:
      // The host decides what a page's window.close() means.
      return 0;
    // Says the background is done, since the child covers the holder; erasing it would only
    // flicker behind the page.
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

namespace {

LRESULT CALLBACK DocumentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before CreateWindows stores the control and after DestroyWindows clears it. Messages sent
  // while the window is being created or destroyed thus get the default handling.
  auto* control = reinterpret_cast<WebBrowserControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!control) return DefWindowProcW(window, message, wParam, lParam);
  // Keeps the control alive for the length of the message: a host may release it from an event
  // fired inside.
  WebBrowserControl::Entered entered(control);
  return control->DocumentMessage(window, message, wParam, lParam);
}

// Registered on each use: a class already there is kept as it is.
void RegisterWindowClasses() {
  {
    WNDCLASSW holder{};
    holder.lpfnWndProc = &HolderWindowProc;
    // The holder classes differ only in name, so one record is reused for them.
    for (const char16_t* name : {kControlClass, kViewClass, kAtlViewClass}) {
      holder.lpszClassName = name;
      RegisterClassW(&holder);
    }
    WNDCLASSW document{};
    document.lpfnWndProc = &DocumentProc;
    document.lpszClassName = kDocumentWindowClass;
    document.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&document);
  }
}

// Makes controls for COM. Its quirks let a creation fail or stall on purpose, so a host's handling
// of both can be tried.
class Factory final : public com::Object<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // One copy is taken for the whole call, so a change made from another thread during the sleep
    // does not split its decisions.
    const WebBrowserQuirks quirks = GetWebBrowserQuirks();
    if (quirks.failCreation) return E_FAIL;
    if (quirks.stallCreationMs) Sleep(quirks.stallCreationMs);
    WebBrowserControl* control = WebBrowserControl::Create();
    if (!control) return E_OUTOFMEMORY;
    // The query takes the caller's reference and the release drops the one from creation. If the
    // interface is not supported, that release destroys the control and the caller gets just the
    // error.
    HRESULT hr = control->QueryInterface(iid, object);
    control->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Runs as this code is loaded, so the class is registered before a host asks for it; the variable
// exists for its initializer alone.
const bool g_registered = [] {
  auto* factory = new (std::nothrow) Factory;
  if (!factory) return false;
  com::RegisterComClass(CLSID_WebBrowser, nullptr, factory);
  factory->Release();
  return true;
}();

// Finds the control behind any of its interfaces through a private interface id, so foreign
// objects give null. The reference from the query is dropped at once: the result is borrowed and
// lasts only as long as the caller's own hold on the object.
WebBrowserControl* ControlOf(IUnknown* unknown) {
  if (!unknown) return nullptr;
  void* found = nullptr;
  if (FAILED(unknown->QueryInterface(kIidControl, &found)) || !found) return nullptr;
  auto* control = static_cast<WebBrowserControl*>(found);
  control->Release();
  return control;
}

}  // namespace

void SetWebBrowserQuirks(const WebBrowserQuirks& quirks) {
  std::lock_guard<std::mutex> hold(g_quirksLock);
  g_quirks = quirks;
}

// Returns a copy, which a control takes at construction; later changes reach new controls only.
WebBrowserQuirks GetWebBrowserQuirks() {
  std::lock_guard<std::mutex> hold(g_quirksLock);
  return g_quirks;
}

WebBrowserControl* ControlBehind(IUnknown* unknown) { return ControlOf(unknown); }

// A page's own history move, as a host asks for it (origin.h): set when the
// engine loads.
const bool g_historyMoveSet = [] {
  // Answers false for an object that is not one of these controls, and otherwise passes on whether
  // the engine moved.
  SetPageHistoryMove([](IUnknown* control, int step, const std::u16string& origin) {
    WebBrowserControl* found = ControlOf(control);
    return found && found->Engine().GoBy(step, origin);
  });
  return true;
}();

// Like the lookups after it, this gives a borrowed pointer owned by the control, or null for an
// object that is not one.
Browser* BrowserOfControl(IUnknown* control) {
  WebBrowserControl* found = ControlOf(control);
  return found ? &found->Engine() : nullptr;
}
PageView* ViewOfControl(IUnknown* control) {
  WebBrowserControl* found = ControlOf(control);
  return found ? &found->View() : nullptr;
}
HWND ControlWindowOf(IUnknown* control) {
  WebBrowserControl* found = ControlOf(control);
  return found ? found->ControlWindow() : nullptr;
}
HWND DocumentWindowOf(IUnknown* control) {
  WebBrowserControl* found = ControlOf(control);
  return found ? found->DocumentWindow() : nullptr;
}

// The length is passed explicitly, so embedded nulls survive and empty text becomes an empty BSTR,
// not a null one. The caller owns the result.
BSTR MakeBstr(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

// Takes the stored length and does not stop at a null character, which is why
// ParseNavigateArguments looks for nulls in the URL itself.
std::u16string FromBstr(BSTR text) {
  if (!text) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

HRESULT ParseNavigateArguments(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers,
                               NavigateArguments& out) {
  // Starts from a clean record, so arguments left out keep their defaults. On an error `out` may
  // be partly filled and is not to be used.
  out = NavigateArguments{};
  if (!url || SysStringLen(url) == 0 || SysStringLen(url) > kMaxNavigateUrlLength) return E_INVALIDARG;
  out.url = FromBstr(url);
  if (out.url.find(u'\0') != std::u16string::npos) return E_INVALIDARG;
  if (flags) {
    const VARIANT* value = Deref(flags);
    if (!value) return E_INVALIDARG;
    // Only a 32-bit integer, direct or by reference, is taken as flags. Other number types are
    // refused, not converted.
    if (value->vt == VT_I4) out.flags = value->lVal;
    else if (value->vt == (VT_BYREF | VT_I4) && value->plVal) out.flags = *value->plVal;
    else if (!IsAbsent(value)) return E_INVALIDARG;
  }
  if (!TextArgument(target, out.target) || !TextArgument(headers, out.headers)) return E_INVALIDARG;
  if (postData) {
    const VARIANT* value = Deref(postData);
    if (!value) return E_INVALIDARG;
    SAFEARRAY* array = nullptr;
    if (value->vt == (VT_ARRAY | VT_UI1)) array = value->parray;
    else if (value->vt == (VT_BYREF | VT_ARRAY | VT_UI1) && value->pparray) array = *value->pparray;
    else if (!IsAbsent(value)) return E_INVALIDARG;
    if (array) {
      // The bytes are copied straight from pvData, which is right only for a one-dimensional array
      // of one-byte elements.
      if (array->cDims != 1 || array->cbElements != 1) return E_INVALIDARG;
      // The count comes from the array's bounds and is held to the limit before it sizes the copy.
      // An array of zero elements is accepted and still sets hasPostData, so it makes a POST with
      // an empty body.
      ULONG count = array->rgsabound[0].cElements;
      if (count > kMaxNavigatePostBytes || (count > 0 && !array->pvData)) return E_INVALIDARG;
      out.postData.assign(static_cast<const char*>(array->pvData), count);
      out.hasPostData = true;
    } else if (value->vt != VT_EMPTY && value->vt != VT_NULL) {
      // Reached when the variant is typed as a byte array but its array pointer is null; an empty
      // variant means no post data and is let through.
      return E_INVALIDARG;
    }
  }
  return S_OK;
}

// Shared by the control and any caller that navigates one of its contexts. It checks the
// arguments, then that the context still exists, and only then builds the request.
HRESULT NavigateContext(WebBrowserControl* control, Context* context, BSTR url, VARIANT* flags, VARIANT* target,
                        VARIANT* postData, VARIANT* headers) {
  NavigateArguments arguments;
  HRESULT hr = ParseNavigateArguments(url, flags, target, postData, headers, arguments);
  if (FAILED(hr)) return hr;
  // A caller can hold a context longer than its frame lives, so the pointer is looked up in the
  // tree before the engine is given it.
  if (!control || !control->ContextAlive(context)) return E_ACCESSDENIED;
  NavigationRequest request;
  request.url = arguments.url;
  // Without a target the browser navigates itself, whatever the page's
  // base element names.
  request.target = arguments.target.empty() ? u"_self" : arguments.target;
  request.headers = arguments.headers;
  if (arguments.hasPostData) {
    request.verb = u"POST";
    request.postData = arguments.postData;
  }
  if (arguments.flags & navNoReadFromCache) request.bindFlags |= BINDF_GETNEWESTVERSION;
  request.replaceHistoryEntry = (arguments.flags & navNoHistory) != 0;
  // Taken before the engine starts, as the events it fires may drop the host's last reference and
  // navigationAnswered_ is read after they return.
  WebBrowserControl::Entered entered(control);
  // A navigation the host cancelled, or one that asked for a new window,
  // is still a call that worked; one that could not start is not.
  control->navigationAnswered_ = false;
  if (control->Engine().Navigate(std::move(request), context) || control->navigationAnswered_) return S_OK;
  return E_FAIL;
}

// ---------------------------------------------------------------------------
// The control

WebBrowserControl::Entered::Entered(WebBrowserControl* control) : control_(control) {
  // The count tells destructors on this thread that calls are under way; the reference keeps this
  // control from being destroyed under them.
  ++t_inside;
  control_->AddRef();
}

WebBrowserControl::Entered::~Entered() {
  // The release comes before the count goes down. If it drops the last reference, the destructor
  // still sees t_inside above zero and parks the engine for later; the other order would let it
  // free the engine beneath calls that have yet to return.
  control_->Release();
  --t_inside;
}

// Returns a control with one reference, the caller's, or null. Without its connection points the
// control could report nothing, so it is released again.
WebBrowserControl* WebBrowserControl::Create() {
  auto* control = new (std::nothrow) WebBrowserControl;
  if (!control) return nullptr;
  if (!control->events_) {
    control->Release();
    return nullptr;
  }
  return control;
}

namespace {
std::atomic<int> g_liveControls{0};
// Only ever goes up, unlike the live count, so the difference between them is the number of
// controls destroyed.
std::atomic<int> g_controlsMade{0};
}  // namespace

int LiveWebBrowserControls() { return g_liveControls.load(); }
int WebBrowserControlsMade() { return g_controlsMade.load(); }

WebBrowserControl::WebBrowserControl()
    : anchor_(std::make_shared<Anchor>()), quirks_(GetWebBrowserQuirks()) {
  // Counted here and taken back in the destructor, so a control that Create gives up on is counted
  // as made and then as gone.
  ++g_liveControls;
  ++g_controlsMade;
  // The anchor is shared with the document and frame objects handed to hosts, which can outlive
  // the control. The destructor nulls the pointer in it.
  anchor_->control = this;
  // The browser reports its events to this object. It has to exist before the view, which is made
  // over it.
  browser_ = std::make_unique<Browser>(this);
  browser_->downloadImages = true;
  view_ = std::make_unique<PageView>(*browser_);
  events_ = com::ConnectionPointContainer::Create({DIID_DWebBrowserEvents2});
  ReadSettings();
}

WebBrowserControl::~WebBrowserControl() {
  --g_liveControls;
  // Cut first, so that objects holding the anchor no longer find a control that is being taken
  // apart.
  anchor_->control = nullptr;
  for (auto& [context, object] : frameBrowsers_) object->Release();
  frameBrowsers_.clear();
  // Done while the browser and view still exist, since the field windows were made with references
  // to both.
  DestroyWindows();
  com::ReleaseAndClear(inPlaceSite_);
  com::ReleaseAndClear(site_);
  com::ReleaseAndClear(events_);
  // The engine may live on in t_deadEngines, so its tie to this object as the receiver of events
  // is cut before it is handed over.
  browser_->ForgetEvents();
  if (t_inside > 0 || browser_->Scripts().Busy()) {
    // Released from inside one of its own events or scripts: the engine
    // still has calls under way above us, so it goes later.
    t_deadEngines.push_back({std::move(view_), std::move(browser_)});
    // A timer without a window is served by this thread's message loop, which runs again once the
    // calls above have unwound or while one of them pumps messages; CollectDeadEngines checks for
    // the second case.
    if (!t_collectTimer) t_collectTimer = SetTimer(nullptr, 0, 1, &CollectDeadEngines);
    return;
  }
  view_.reset();
  browser_->Stop();
  browser_.reset();
}

void* WebBrowserControl::Find(REFIID iid) {
  // The pointer must be exactly a WebBrowserControl, because ControlOf casts the void pointer
  // straight back to that type.
  if (iid == kIidControl) return static_cast<void*>(this);
  // These interfaces are bases of others the control implements, so each needs one chosen path.
  // Keeping to it gives the same pointer on every query.
  if (iid == IID_IDispatch) return static_cast<IWebBrowser2*>(this);
  if (iid == IID_IOleWindow) return static_cast<IOleInPlaceObject*>(this);
  if (iid == IID_IPersist) return static_cast<IPersistStreamInit*>(this);
  return Object::Find(iid);
}

HRESULT WebBrowserControl::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IConnectionPointContainer) {
    *object = nullptr;
    // The container is an object of its own, and the reference is taken there.
    return events_ ? events_->QueryInterface(iid, object) : E_NOINTERFACE;
  }
  return Object::QueryInterface(iid, object);
}

// Walks the live tree from the top context and compares addresses without reading through the
// argument, so a pointer to a context already freed can be asked about. Null is not alive.
bool WebBrowserControl::ContextAlive(const Context* context) {
  if (!context || !browser_) return false;
  std::vector<Context*> stack{&browser_->Top()};
  while (!stack.empty()) {
    Context* c = stack.back();
    stack.pop_back();
    if (c == context) return true;
    for (auto& f : c->frames) stack.push_back(f.get());
  }
  return false;
}

// Gives a referenced object, which the caller must release: the control itself for the top context
// or null, else an object per frame that is kept, so a host sees the same one each time.
IWebBrowser2* WebBrowserControl::BrowserObjectOf(Context* context) {
  if (!context || context == &browser_->Top()) {
    AddRef();
    return this;
  }
  // Objects of frames that went are let go.
  for (auto it = frameBrowsers_.begin(); it != frameBrowsers_.end();) {
    if (!ContextAlive(it->first)) {
      it->second->Release();
      // erase returns the next position; stepping on from the erased entry would use an invalid
      // iterator.
      it = frameBrowsers_.erase(it);
    } else {
      ++it;
    }
  }
  auto found = frameBrowsers_.find(context);
  if (found == frameBrowsers_.end()) {
    // A failed creation is not stored, so the next call tries again.
    IWebBrowser2* made = MakeFrameBrowserObject(anchor_, context);
    if (!made) return nullptr;
    found = frameBrowsers_.emplace(context, made).first;
  }
  // The map keeps the reference from creation and the caller gets one more.
  found->second->AddRef();
  return found->second;
}

// --- IWebBrowser2

HRESULT WebBrowserControl::GoBack() {
  // The engine fires events to the host on the way, and the host may release the control in one of
  // them.
  Entered entered(this);
  return browser_->GoBack() ? S_OK : E_FAIL;
}
HRESULT WebBrowserControl::GoForward() {
  Entered entered(this);
  return browser_->GoForward() ? S_OK : E_FAIL;
}
HRESULT WebBrowserControl::Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) {
  // The registry is read again on each navigation, so changed settings apply without a new
  // control.
  ReadSettings();
  return NavigateContext(this, &browser_->Top(), url, flags, target, postData, headers);
}
HRESULT WebBrowserControl::Refresh() {
  Entered entered(this);
  ReadSettings();
  browser_->Refresh();
  PageChanged();
  return S_OK;
}
HRESULT WebBrowserControl::Stop() {
  Entered entered(this);
  browser_->Stop();
  return S_OK;
}
HRESULT WebBrowserControl::get_Document(IDispatch** document) {
  // With no object to give, the pointer is null and the answer S_FALSE, which SUCCEEDED accepts:
  // callers must test the pointer too.
  if (!document) return E_POINTER;
  *document = MakeDocumentObject(anchor_, &browser_->Top());
  return *document ? S_OK : S_FALSE;
}
// A page without a document has an empty name, not an error. The caller frees the string.
HRESULT WebBrowserControl::get_LocationName(BSTR* name) {
  if (!name) return E_POINTER;
  Document* document = browser_->Top().document.get();
  *name = MakeBstr(document ? Title(*document) : std::u16string());
  return S_OK;
}
HRESULT WebBrowserControl::get_LocationURL(BSTR* url) {
  if (!url) return E_POINTER;
  *url = MakeBstr(browser_->Top().url);
  return S_OK;
}
HRESULT WebBrowserControl::get_Busy(VARIANT_BOOL* busy) {
  if (!busy) return E_POINTER;
  *busy = browser_->IsComplete() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}
HRESULT WebBrowserControl::get_ReadyState(LONG* state) {
  if (!state) return E_POINTER;
  // The browser's own completeness comes before the document's state: a document that is Complete
  // still reports LOADING while the browser has more to do. INTERACTIVE is left for a finished
  // browser whose document is past Loading but not Complete.
  Document* document = browser_->Top().document.get();
  if (!document) *state = READYSTATE_UNINITIALIZED;
  else if (!browser_->IsComplete() || document->readyState == ReadyState::Loading) *state = READYSTATE_LOADING;
  else *state = document->readyState == ReadyState::Complete ? READYSTATE_COMPLETE : READYSTATE_INTERACTIVE;
  return S_OK;
}

// --- IOleObject

HRESULT WebBrowserControl::SetClientSite(IOleClientSite* site) {
  // The new site is referenced before the old one is released, so setting the same site again
  // cannot destroy it in between. Null just lets the site go.
  if (site) site->AddRef();
  com::ReleaseAndClear(site_);
  site_ = site;
  return S_OK;
}

HRESULT WebBrowserControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_;
  if (site_) site_->AddRef();
  return site_ ? S_OK : E_FAIL;
}

// Stops the loading first, then deactivates, which destroys the windows. The object itself stays
// usable: a later DoVerb clears closed_ and makes new windows.
HRESULT WebBrowserControl::Close(DWORD) {
  Entered entered(this);
  closed_ = true;
  browser_->Stop();
  UIDeactivate();
  InPlaceDeactivate();
  return S_OK;
}

HRESULT WebBrowserControl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = 0;
  return S_OK;
}

// Hides the control, or makes its windows at the first showing verb and then places and shows
// them. Later verbs reuse the windows. Activation follows the usual order: the site is asked,
// told, asked for its window and rectangle, and only then are the windows created.
HRESULT WebBrowserControl::DoVerb(LONG verb, MSG*, IOleClientSite* site, LONG, HWND parent, LPCRECT position) {
  Entered entered(this);
  if (verb == OLEIVERB_HIDE) {
    if (control_) ShowWindow(control_, SW_HIDE);
    return S_OK;
  }
  if (verb != OLEIVERB_SHOW && verb != OLEIVERB_UIACTIVATE && verb != OLEIVERB_INPLACEACTIVATE &&
      verb != OLEIVERB_PRIMARY && verb != OLEIVERB_OPEN)
    return E_NOTIMPL;
  // Some hosts name their site only here, so it replaces the one set before when it differs.
  if (site && site != site_) SetClientSite(site);
  closed_ = false;
  if (!control_) {
    // The site's window context places the control.
    if (!inPlaceSite_ && site_) site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite_));
    RECT where{0, 0, 0, 0};
    HWND container = parent;
    if (inPlaceSite_) {
      if (inPlaceSite_->CanInPlaceActivate() != S_OK) return E_FAIL;
      inPlaceSite_->OnInPlaceActivate();
      IOleInPlaceFrame* frame = nullptr;
      IOleInPlaceUIWindow* ui = nullptr;
      RECT clip{};
      OLEINPLACEFRAMEINFO info{sizeof(OLEINPLACEFRAMEINFO), FALSE, nullptr, nullptr, 0};
      if (SUCCEEDED(inPlaceSite_->GetWindowContext(&frame, &ui, &where, &clip, &info))) {
        // Only the rectangle is wanted from the context; the frame and its UI window come
        // referenced and are let go at once.
        com::ReleaseAndClear(frame);
        com::ReleaseAndClear(ui);
      }
      // The parent given with the verb wins, and the site's window serves when there is none.
      if (!container) inPlaceSite_->GetWindow(&container);
    }
    // Likewise the caller's rectangle overrides the one from the site.
    if (position) where = *position;
    if (!container || !IsWindow(container)) return E_INVALIDARG;
    if (!CreateWindows(container, where)) return E_OUTOFMEMORY;
  }
  if (position) MoveWindow(control_, position->left, position->top, position->right - position->left,
                           position->bottom - position->top, TRUE);
  ShowWindow(control_, SW_SHOW);
  // Only these two verbs take the keyboard; the others show the page and leave the focus where it
  // is.
  if (verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) {
    // The flag keeps the site from being told twice. UIDeactivate makes the matching call and
    // clears it.
    if (!uiActive_ && inPlaceSite_) inPlaceSite_->OnUIActivate();
    uiActive_ = true;
    // Focus already in the page or in one of its field windows stays there, so activating again
    // does not pull a person out of a field.
    if (document_ && !IsChild(document_, GetFocus()) && GetFocus() != document_) SetFocus(document_);
  }
  PageChanged();
  return S_OK;
}

// --- IOleInPlaceObject, IOleInPlaceActiveObject

HRESULT WebBrowserControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = control_;
  return control_ ? S_OK : E_FAIL;
}

// Can be called repeatedly: the site hears of it only when the UI was active. Close and
// InPlaceDeactivate both rely on that.
HRESULT WebBrowserControl::UIDeactivate() {
  if (uiActive_ && inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
  uiActive_ = false;
  return S_OK;
}

// The keyboard is given up first, then the windows go, and then the site is told. The site's
// in-place interface is released last, and the next DoVerb queries for it again.
HRESULT WebBrowserControl::InPlaceDeactivate() {
  UIDeactivate();
  if (!control_) return S_OK;
  DestroyWindows();
  if (inPlaceSite_) inPlaceSite_->OnInPlaceDeactivate();
  com::ReleaseAndClear(inPlaceSite_);
  return S_OK;
}

HRESULT WebBrowserControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_INVALIDARG;
  if (!control_) return OLE_E_NOT_INPLACEACTIVE;
  Entered entered(this);
  // A rectangle turned inside out becomes an empty one: left 20 and right 10 give width 0, not
  // -10.
  MoveWindow(control_, position->left, position->top, std::max<LONG>(0, position->right - position->left),
             std::max<LONG>(0, position->bottom - position->top), TRUE);
  PageChanged();
  return S_OK;
}

HRESULT WebBrowserControl::TranslateAccelerator(MSG* message) {
  // Every key is the page's own and reaches it through its window.
  return message ? S_FALSE : E_INVALIDARG;
}

// --- IPersistStreamInit

HRESULT WebBrowserControl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_WebBrowser;
  return S_OK;
}

// Reads the stream to its end before anything changes, so a read error or an oversized stream
// leaves the current page in place.
HRESULT WebBrowserControl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ULONG read = 0;
    HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
    if (FAILED(hr)) return hr;
    if (read == 0) break;
    // Tested before the append, so the buffer never grows past the limit.
    if (bytes.size() + read > kMaxNavigatePostBytes) return E_OUTOFMEMORY;
    bytes.append(buffer, read);
  }
  Entered entered(this);
  browser_->LoadText(DecodeBytes(bytes, DetectCharset(bytes, u"")), u"about:blank");
  PageChanged();
  return S_OK;
}

HRESULT WebBrowserControl::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  Document* document = browser_->Top().document.get();
  if (!document) return S_OK;
  // The page as it was received, not as it stands now.
  return WriteBytes(stream, document->sourceBytes);
}

HRESULT WebBrowserControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  Document* document = browser_->Top().document.get();
  // The size of the same bytes that Save writes, or 0 without a document, when Save writes
  // nothing.
  size->QuadPart = document ? document->sourceBytes.size() : 0;
  return S_OK;
}

HRESULT WebBrowserControl::InitNew() {
  Entered entered(this);
  browser_->LoadText(u"", u"about:blank");
  return S_OK;
}

HRESULT WebBrowserControl::QueryService(REFGUID, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The service id is ignored, and only these interfaces are given out this way.
  if (iid != IID_IWebBrowser2 && iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
  return QueryInterface(iid, object);
}

// --- windows

bool WebBrowserControl::CreateWindows(HWND parent, const RECT& position) {
  // Builds one of two layouts. With pageWindowClass_ set, a single window is both control and
  // document, and form fields get windows inside it. Otherwise holders are nested around the
  // document window. The outermost window starts hidden and DoVerb shows it.
  RegisterWindowClasses();
  // Kept as the owner for the submit question when there is no document window.
  container_ = parent;
  const int width = std::max<LONG>(0, position.right - position.left);
  const int height = std::max<LONG>(0, position.bottom - position.top);
  if (pageWindowClass_) {
    WNDCLASSW page{};
    page.lpfnWndProc = &DocumentProc;
    page.lpszClassName = pageWindowClass_;
    page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&page);
    // Both names stand for one window here, so code that moves control_ or paints document_ works
    // for either layout.
    control_ = document_ = Chained(CreateWindowExW(0, pageWindowClass_, u"", WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP,
                                                   position.left, position.top, width, height, parent, nullptr,
                                                   nullptr, nullptr));
    if (!document_) return false;
    // From here on DocumentProc passes messages to this object; those sent during creation got the
    // default handling.
    SetWindowLongPtrW(document_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    browser_->window = document_;
    fields_ = std::make_unique<FieldWindows>(*browser_, *view_, document_, pageWindowClass_);
    // A page's own script changes its fields between calls: the windows
    // follow within a tenth of a second.
    SetTimer(document_, kFieldSyncTimer, 100, nullptr);
    return true;
  }
  control_ = Chained(CreateWindowExW(0, kControlClass, u"", WS_CHILD | WS_CLIPCHILDREN, position.left, position.top,
                                     width, height, parent, nullptr, nullptr, nullptr));
  if (!control_) return false;
  shellView_ = Chained(CreateWindowExW(0, kViewClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                       height, control_, nullptr, nullptr, nullptr));
  // The document window goes into the innermost holder that was made. If a link failed, holder is
  // null and so document_ stays null too.
  HWND holder = shellView_;
  if (shellView_ && quirks_.atlHostedView) {
    atlView_ = Chained(CreateWindowExW(0, kAtlViewClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                       height, shellView_, nullptr, nullptr, nullptr));
    holder = atlView_;
  }
  if (holder) {
    document_ = Chained(CreateWindowExW(0, kDocumentWindowClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                        width, height, holder, nullptr, nullptr, nullptr));
  }
  if (!document_) {
    // Destroying the outer window takes down whatever part of the chain was made.
    DestroyWindows();
    return false;
  }
  SetWindowLongPtrW(document_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The page's message boxes belong to its window.
  browser_->window = document_;
  return true;
}

// Also called with the windows half made, already gone or never made, hence the test before each
// step. The timers stop first, then the field windows go, and the chain last.
void WebBrowserControl::DestroyWindows() {
  if (document_) {
    display::RemoveWindowCells(document_);
    if (IsWindow(document_)) KillTimer(document_, kCellGridTimer);
  }
  if (fields_ && document_ && IsWindow(document_)) KillTimer(document_, kFieldSyncTimer);
  fields_.reset();
  // Cleared before DestroyWindow, whose messages would otherwise reach DocumentMessage with the
  // control half taken down.
  if (document_ && IsWindow(document_)) SetWindowLongPtrW(document_, GWLP_USERDATA, 0);
  // Children go with their parent, so the outermost window is enough. IsWindow covers a host that
  // has already destroyed its container.
  if (control_ && IsWindow(control_)) DestroyWindow(control_);
  if (browser_) browser_->window = nullptr;
  control_ = shellView_ = atlView_ = document_ = nullptr;
}

void WebBrowserControl::ReadSettings() {
  const std::u16string main = kMainKey;
  // A missing value counts as 1, so the bars are allowed unless the registry holds 0.
  horizontalBar_ = ReadDword(HKEY_CURRENT_USER, main, u"SBSizeH", 1) != 0;
  // HideVerticalBar overrides the registry, and its flag survives each new reading.
  verticalBar_ = !verticalBarHidden_ && ReadDword(HKEY_CURRENT_USER, main, u"SBSizeV", 1) != 0;
  // Limited while still unsigned: a value like 0xFFFFFFFF becomes the maximum, where casting it
  // first would give -1. Zero, also the default, means the window's own size is used.
  viewportWidth_ = static_cast<int>(std::min<DWORD>(ReadDword(HKEY_CURRENT_USER, main, u"Viewport Width", 0),
                                                    static_cast<DWORD>(kMaxAttributeExtent)));
  viewportHeight_ = static_cast<int>(std::min<DWORD>(ReadDword(HKEY_CURRENT_USER, main, u"Viewport Height", 0),
                                                     static_cast<DWORD>(kMaxAttributeExtent)));
  DWORD reading = ReadDword(HKEY_CURRENT_USER, main, u"ReadingZoom", 100);
  // Zero is taken as 100 percent before the clamp, which would otherwise turn it into the smallest
  // scale.
  readingZoom_ = static_cast<int>(std::clamp<DWORD>(reading == 0 ? 100 : reading, kMinTextScale, kMaxTextScale));
}

// Asks the host through its site which content to load. Without a site, without an IDispatch on
// it, or with an answer that is not a VT_I4, the defaults stand.
LONG WebBrowserControl::AmbientDownloadFlags() {
  IDispatch* ambient = nullptr;
  if (!site_ || FAILED(site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient))) || !ambient)
    return kDefaultDownloadFlags;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                               nullptr);
  ambient->Release();
  LONG flags = kDefaultDownloadFlags;
  if (SUCCEEDED(hr) && result.vt == VT_I4) flags = result.lVal;
  VariantClear(&result);
  return flags;
}

bool WebBrowserControl::AskBeforeSubmit(const NavigationRequest& request) {
  // Judged by the URL the form is sent to. Zone 0 is never asked about.
  const int zone = ZoneOf(request.url);
  if (zone == 0) return true;
  // The zone is a single digit, so 3 gives the key that ends in "Zones\3".
  std::u16string key = std::u16string(kZonesKey) + static_cast<char16_t>(u'0' + zone);
  // A missing value reads as 0, which means no question.
  if (ReadDword(HKEY_LOCAL_MACHINE, key, u"1601", 0) == 0) return true;
  return MessageBoxW(document_ ? document_ : container_, kSubmitQuestion, kSubmitCaption,
                     MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// --- events

void WebBrowserControl::Fire(DISPID id, com::DispatchArguments& arguments) {
  if (!events_) return;
  // A handler may release the control, so it is held until the event has returned.
  Entered entered(this);
  events_->Fire(DIID_DWebBrowserEvents2, id, arguments);
}

// Packs the request into the variants the event expects, fires it, and leaves the host's answer in
// `cancel`. The strings, the array and the browser object belong to this method and are freed
// after the event.
void WebBrowserControl::FireBeforeNavigate(Context& context, const NavigationRequest& request, VARIANT_BOOL* cancel) {
  // The host may ask which page asked, as it acts on a URL itself.
  AnnouncingNavigation announced(&request.origin);
  // With this quirk the older events are fired, which take no browser object as first argument and
  // have one id for the top page and another for frames.
  const bool older = quirks_.atlHostedView;
  VARIANT url, flags, target, post, postArray, headers;
  for (VARIANT* v : {&url, &flags, &target, &post, &postArray, &headers}) VariantInit(v);
  url.vt = VT_BSTR;
  url.bstrVal = MakeBstr(request.url);
  flags.vt = VT_I4;
  flags.lVal = 0;
  target.vt = VT_BSTR;
  target.bstrVal = MakeBstr(request.target);
  headers.vt = VT_BSTR;
  headers.bstrVal = MakeBstr(request.headers);
  // Post data that is empty or over the limit is left out of the event, but the event is still
  // fired.
  if (!request.postData.empty() && request.postData.size() <= kMaxNavigatePostBytes) {
    if (SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(request.postData.size()))) {
      void* data = nullptr;
      if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        memcpy(data, request.postData.data(), request.postData.size());
        SafeArrayUnaccessData(array);
      }
      postArray.vt = VT_ARRAY | VT_UI1;
      postArray.parray = array;
    }
  }
  // The post data comes as a reference to a reference to the bytes.
  post.vt = VT_BYREF | VT_VARIANT;
  // postArray owns the bytes and post only points at it, which is why the clearing loop at the end
  // lists postArray and not post.
  post.pvarVal = &postArray;
  com::DispatchArguments arguments;
  IWebBrowser2* browser = BrowserObjectOf(&context);
  if (!older) {
    VARIANT dispatch;
    VariantInit(&dispatch);
    dispatch.vt = VT_DISPATCH;
    // Borrowed from the reference taken just above, so the variant is not cleared; the one release
    // comes after the event.
    dispatch.pdispVal = browser;
    arguments.Add(dispatch);
  }
  arguments.AddByRef(VT_VARIANT, &url);
  arguments.AddByRef(VT_VARIANT, &flags);
  arguments.AddByRef(VT_VARIANT, &target);
  arguments.AddByRef(VT_VARIANT, &post);
  arguments.AddByRef(VT_VARIANT, &headers);
  arguments.AddByRef(VT_BOOL, cancel);
  DISPID id = DISPID_BEFORENAVIGATE2;
  if (older) id = &context == &browser_->Top() ? DISPID_BEFORENAVIGATE : DISPID_FRAMEBEFORENAVIGATE;
  Fire(id, arguments);
  if (browser) browser->Release();
  for (VARIANT* v : {&url, &flags, &target, &postArray, &headers}) VariantClear(v);
}

void WebBrowserControl::FireComplete(DISPID id, Context& context, const std::u16string& url) {
  IWebBrowser2* browser = BrowserObjectOf(&context);
  VARIANT dispatch, location;
  VariantInit(&dispatch);
  VariantInit(&location);
  dispatch.vt = VT_DISPATCH;
  // Not cleared below for the same reason: the object's single reference is released at the end.
  dispatch.pdispVal = browser;
  location.vt = VT_BSTR;
  location.bstrVal = MakeBstr(url);
  com::DispatchArguments arguments;
  arguments.Add(dispatch);
  arguments.AddByRef(VT_VARIANT, &location);
  Fire(id, arguments);
  VariantClear(&location);
  if (browser) browser->Release();
}

void WebBrowserControl::FireCommand(LONG command, bool enabled) {
  com::DispatchArguments arguments;
  arguments.AddI4(command);
  arguments.AddBool(enabled);
  Fire(DISPID_COMMANDSTATECHANGE, arguments);
}

// Returns true to stop the navigation. Settings and the host's download flags are refreshed first,
// so they already hold for the page about to load.
bool WebBrowserControl::BeforeNavigate(Context& context, const NavigationRequest& request) {
  Entered entered(this);
  ReadSettings();
  browser_->downloadImages = (AmbientDownloadFlags() & DLCTL_DLIMAGES) != 0;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  FireBeforeNavigate(context, request, &cancel);
  // The question comes second: a host that cancels spares the person from it, and only form
  // submissions raise it. The result is kept for NavigateContext, which then counts a refusal as a
  // call that worked.
  navigationAnswered_ = cancel != VARIANT_FALSE ||
                        ((request.bindFlags & BINDF_FORMS_SUBMIT) && !AskBeforeSubmit(request));
  return navigationAnswered_;
}

void WebBrowserControl::DownloadBegin(Context&) {
  com::DispatchArguments none;
  Fire(DISPID_DOWNLOADBEGIN, none);
}

void WebBrowserControl::DownloadComplete(Context& context) {
  if (&context == &browser_->Top()) {
    // The progress ends before the download is reported complete.
    com::DispatchArguments progress;
    // A progress of -1 marks the end for the host.
    progress.AddI4(-1);
    progress.AddI4(1000000);
    Fire(DISPID_PROGRESSCHANGE, progress);
  }
  if (quirks_.downloadCompleteLast) {
    // Held until the top page's DocumentComplete. It is a flag, not a count, so the downloads of
    // several frames end in one event.
    downloadCompletePending_ = true;
    return;
  }
  com::DispatchArguments none;
  Fire(DISPID_DOWNLOADCOMPLETE, none);
}

void WebBrowserControl::NavigateComplete(Context& context, const std::u16string& url) {
  if (&context == &browser_->Top()) PageChanged();
  FireComplete(DISPID_NAVIGATECOMPLETE2, context, url);
}

void WebBrowserControl::Progress(Context&, unsigned long progress, unsigned long max) {
  com::DispatchArguments arguments;
  // A count above 0x7FFFFFFF would turn negative as a LONG and could pass for the -1 that ends the
  // progress.
  arguments.AddI4(static_cast<LONG>(std::min<unsigned long>(progress, 0x7FFFFFFF)));
  arguments.AddI4(static_cast<LONG>(std::min<unsigned long>(max, 0x7FFFFFFF)));
  Fire(DISPID_PROGRESSCHANGE, arguments);
}

void WebBrowserControl::TitleChange(const std::u16string& title) {
  com::DispatchArguments arguments;
  arguments.AddText(reinterpret_cast<const WCHAR*>(title.c_str()));
  Fire(DISPID_TITLECHANGE, arguments);
}

// The layout is brought up to date before the host hears of it. The order after that is the
// document's event, a download event held back by the quirk, and the command update.
void WebBrowserControl::DocumentComplete(Context& context, const std::u16string& url) {
  Entered entered(this);
  PageChanged();
  FireComplete(DISPID_DOCUMENTCOMPLETE, context, url);
  if (downloadCompletePending_ && &context == &browser_->Top()) {
    // Cleared before the event is fired: a handler that starts another load may set it again, and
    // clearing it afterwards would lose that.
    downloadCompletePending_ = false;
    com::DispatchArguments none;
    Fire(DISPID_DOWNLOADCOMPLETE, none);
  }
  if (&context == &browser_->Top()) FireCommand(CSC_UPDATECOMMANDS, true);
}

void WebBrowserControl::CommandStateChange(bool canGoBack, bool canGoForward) {
  FireCommand(CSC_NAVIGATEFORWARD, canGoForward);
  FireCommand(CSC_NAVIGATEBACK, canGoBack);
}

void WebBrowserControl::ImageLoaded(Context&, const std::u16string&) { PageChanged(); }

bool WebBrowserControl::NewWindow(const NavigationRequest&) {
  // Tells NavigateContext that the request was dealt with, so asking for a new window is not
  // reported as a failure.
  navigationAnswered_ = true;
  IDispatch* offered = nullptr;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  com::DispatchArguments arguments;
  arguments.AddByRef(VT_DISPATCH, &offered);
  arguments.AddByRef(VT_BOOL, &cancel);
  // The host may hand over a browser object here; its reference is dropped below without the
  // object being used.
  Fire(DISPID_NEWWINDOW2, arguments);
  // No second window is opened here, whatever the host answers.
  if (offered) offered->Release();
  return true;
}

// Lets the host decide about a script error through its command target. Only a boolean answer
// counts: true goes on running scripts and false stops them. A failure or another type gives None.
ScriptErrorAnswer WebBrowserControl::ScriptError(Context&, const ScriptErrorInfo&) {
  IOleCommandTarget* target = nullptr;
  if (!site_ || FAILED(site_->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target))) || !target)
    return ScriptErrorAnswer::None;
  VARIANT in, out;
  VariantInit(&in);
  VariantInit(&out);
  // Exec runs the host's code, which may let the control go.
  Entered entered(this);
  HRESULT hr = target->Exec(&CGID_DocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, &in, &out);
  target->Release();
  ScriptErrorAnswer answer = ScriptErrorAnswer::None;
  if (SUCCEEDED(hr) && out.vt == VT_BOOL) answer = out.boolVal ? ScriptErrorAnswer::Continue : ScriptErrorAnswer::Stop;
  VariantClear(&out);
  return answer;
}

void WebBrowserControl::WindowClose(Context&) {
  // Posted, not sent, so the script that called close() finishes before the host sees the message.
  if (control_) PostMessageW(control_, WM_CLOSE, 0, 0);
}

// --- the document window

void WebBrowserControl::SetZoomLevel(int level) {
  // A new zoom changes every measure of the page, so it goes through the full layout and repaint.
  view_->SetZoom(level);
  PageChanged();
}

// Hands the view its size, bars, scales and cell grid, then updates the layout and shows the bars
// that result from it. The settings go in before Update so that one pass covers them all.
void WebBrowserControl::LayOut() {
  if (!document_) return;
  RECT window;
  // The outer rectangle stays the same when a bar appears. The WM_SIZE that showing a bar causes
  // therefore arrives at the same layout, and the two do not chase each other.
  GetWindowRect(document_, &window);
  // The page is laid out for the whole window (or the viewport the
  // registry names); the window's bars take their room from it.
  const int width = viewportWidth_ > 0 ? viewportWidth_ : window.right - window.left;
  // Each axis is decided by itself: a registry width with no height still follows the window's
  // height.
  const int height = viewportHeight_ > 0 ? viewportHeight_ : window.bottom - window.top;
  view_->SetTopBarsPainted(false);
  view_->SetTopBarAxes(horizontalBar_, verticalBar_);
  view_->SetScrollBarSize(GetSystemMetrics(SM_CXVSCROLL));
  view_->SetTextScale(readingZoom_);
  view_->SetSize(width, height);
  // A text display shows the page as cells of its own size.
  const SIZE grid = display::CellGridSize();
  // Tested before SetCellGrid switches the view to cells, so the timer is started on the first
  // layout for a text display and not on each one after it.
  if (grid.cx > 0 && !view_->Cells()) SetTimer(document_, kCellGridTimer, kCellGridMs, nullptr);
  view_->SetCellGrid(grid.cx, grid.cy);
  view_->Update();
  UpdateScrollBars();
}

// Shows the bars the top page's layout calls for and copies its position into them. Without a
// layout both are hidden.
void WebBrowserControl::UpdateScrollBars() {
  PageLayout* top = view_->LayoutOf(browser_->Top());
  const bool vertical = top && top->HasVerticalBar();
  const bool horizontal = top && top->HasHorizontalBar();
  if (!fields_ || shownVertical_ != static_cast<int>(vertical)) ShowScrollBar(document_, SB_VERT, vertical);
  if (!fields_ || shownHorizontal_ != static_cast<int>(horizontal)) ShowScrollBar(document_, SB_HORZ, horizontal);
  shownVertical_ = vertical;
  shownHorizontal_ = horizontal;
  if (vertical) {
    // Windows lets the thumb reach maximum minus page plus one. For a height of 1000 and a client
    // height of 300 the range is 0 to 999 with a page of 300, so the last position is 700, where
    // the page's end meets the window's.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, top->ScrollHeight() - 1),
                    static_cast<UINT>(top->ClientHeight()), top->ScrollTop(), 0};
    SetScrollInfo(document_, SB_VERT, &info, TRUE);
  }
  if (horizontal) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, top->ScrollWidth() - 1),
                    static_cast<UINT>(top->ClientWidth()), top->ScrollLeft(), 0};
    SetScrollInfo(document_, SB_HORZ, &info, TRUE);
  }
}

void WebBrowserControl::HideVerticalBar(bool hide) {
  verticalBarHidden_ = hide;
  // verticalBar_ is worked out in ReadSettings, so the flag takes effect only through it.
  ReadSettings();
  PageChanged();
}

// Called after anything that may alter how the page looks. The layout comes first, then the field
// windows are moved to match it, then a waiting script focus is served, as its window may just
// have been made. Does nothing without a window.
void WebBrowserControl::PageChanged() {
  if (!document_) return;
  LayOut();
  if (fields_) {
    fields_->Sync();
    fields_->InvalidateFrames();
    GiveScriptFocus();
  }
  InvalidateRect(document_, nullptr, FALSE);
}

void WebBrowserControl::FocusedByScript(Node& element) {
  if (!fields_) return;
  // Remembered, not acted on at once, because the field may have no window yet; PageChanged tries
  // again after each Sync.
  scriptFocus_ = NodeRef(&element);
  GiveScriptFocus();
}

// The kind-1 control's fields take keys in their own windows, as a
// person's key or tap leaves them: a script's focus() does the same, so a
// page's load can choose the field that is typed or scanned into. Only
// while the page has the keys, or nothing of the window it is in has.
void WebBrowserControl::GiveScriptFocus() {
  Node* wanted = scriptFocus_.get();
  if (!wanted) return;
  // The page's focus has moved on since the script asked, so the request is dropped.
  if (wanted != browser_->ActiveElement()) {
    scriptFocus_ = NodeRef();
    return;
  }
  HWND field = fields_->WindowOf(wanted);
  if (!field || !IsWindow(field)) return;  // made at the next Sync
  // From here the request is used up, whether or not the focus is given, so it cannot pull the
  // keys away at some later moment.
  scriptFocus_ = NodeRef();
  if (!IsWindowVisible(field)) return;
  const HWND focus = GetFocus();
  const HWND root = GetAncestor(field, GA_ROOT);
  // The field gets the keys only when the focus is already within the same top-level window. When
  // this thread has no focus at all, that window has to be the foreground one.
  if (focus == field || (focus ? GetAncestor(focus, GA_ROOT) : GetForegroundWindow()) != root) return;
  SetFocus(field);
}

void WebBrowserControl::Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  // Painted aside and copied whole, so the page never shows half drawn.
  HDC dc = CreateCompatibleDC(target);
  // A window of no width or height still needs a valid bitmap to select, hence at least 1 by 1.
  HBITMAP bitmap = CreateCompatibleBitmap(target, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  HGDIOBJ old = SelectObject(dc, bitmap);
  view_->Paint(dc);
  BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  if (view_->Cells()) ShowCells();
  EndPaint(window, &paint);
}

void WebBrowserControl::ShowCells() {
  const SIZE grid = display::CellGridSize();
  if (grid.cx <= 0 || grid.cy <= 0) return;
  // The kind-1 layout's text field keeps its caret in its own window.
  Node* active = browser_->ActiveElement();
  if (HWND field = fields_ && active && IsTextField(active) ? fields_->WindowOf(active) : nullptr;
      field && GetFocus() == field) {
    // The window knows the current selection and the node does not, so it is copied over for
    // PaintCells to draw the caret from.
    DWORD from = 0, to = 0;
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    active->selectionStart = from;
    active->selectionEnd = to;
  }
  display::TextScreen screen;
  // Rows come first and columns second, the reverse of the SIZE.
  screen.Resize(grid.cy, grid.cx);
  view_->PaintCells(screen);
  screen.cellWindow = document_;
  display::SetWindowCells(document_, std::move(screen));
}

// Scrolls just far enough to bring the focused element into the window, and does nothing when it
// has no placement or is in view already.
void WebBrowserControl::KeepFocusInSight() {
  Node* active = browser_->ActiveElement();
  PageLayout* layout = active ? KeyScrollTarget(*browser_, *view_) : nullptr;
  RECT box{};
  if (!layout || !layout->Placement(active, box)) return;
  const int top = layout->ScrollTop(), height = layout->ClientHeight();
  // With the top at 100 and a height of 200, a box from 350 to 370 ends below 300, so the page
  // goes to min(350, 170) = 170 and the box sits at the lower edge. A box from 350 to 650 is
  // taller than the window and gives min(350, 450) = 350, so its start is what shows.
  if (box.top < top) layout->SetScroll(layout->ScrollLeft(), box.top);
  else if (box.bottom > top + height) layout->SetScroll(layout->ScrollLeft(), std::min(box.top, box.bottom - height));
}

bool WebBrowserControl::Scroll(int bar, int code, int thumb) {
  PageLayout* top = view_->LayoutOf(browser_->Top());
  if (!top) return false;
  const bool vertical = bar == SB_VERT;
  // One set of codes serves both bars; the axis picks which position, page and extent are used,
  // and the other axis keeps its place.
  int position = vertical ? top->ScrollTop() : top->ScrollLeft();
  const int page = vertical ? top->ClientHeight() : top->ClientWidth();
  const int maximum = vertical ? top->ScrollHeight() : top->ScrollWidth();
  switch (code) {
    case SB_LINEUP: position -= kScrollLine; break;
    case SB_LINEDOWN: position += kScrollLine; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = thumb; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = maximum; break;
    default: return false;
  }
  bool moved = vertical ? top->SetScroll(top->ScrollLeft(), position) : top->SetScroll(position, top->ScrollTop());
  // The page is laid out and painted again only for a real move. False also stands for a page
  // without a layout or an unknown code.
  if (moved) PageChanged();
  return moved;
}

bool WebBrowserControl::Wheel(POINT screen, int delta) {
  // Wheel messages carry screen coordinates, unlike the other mouse messages.
  ScreenToClient(document_, &screen);
  // The layout has to be current before a point is looked up in it.
  view_->Update();
  PageLayout* layout = nullptr;
  // Starts from the innermost frame under the pointer and goes outward to the first one with a
  // layout; the top page is the fallback.
  for (Context* c = view_->ContextAtPoint(screen.x, screen.y); c && !layout; c = c->parent)
    layout = view_->LayoutOf(*c);
  if (!layout) layout = view_->LayoutOf(browser_->Top());
  if (!layout) return false;
  // Turning away from the person is positive and scrolls up: 120 gives -48 and -120 gives 48. A
  // fine wheel's 30 gives -12, while a delta of 2 rounds to 0 and nothing moves.
  const int by = -delta * kWheelNotch / WHEEL_DELTA;
  if (!by || !layout->SetScroll(layout->ScrollLeft(), layout->ScrollTop() + by)) return false;
  PageChanged();
  return true;
}

Node* WebBrowserControl::FocusedTextField() {
  Node* active = browser_->ActiveElement();
  return active && IsTextField(active) ? active : nullptr;
}

// Run after a tap or key that may have changed the page. The caller passes the element that was
// active beforehand, since the change of focus can be seen only by comparing the two.
void WebBrowserControl::AfterInput(Node* activeBefore, bool key) {
  // The page follows the focus: cells have no bars to see where it went,
  // and a key may move it past the window's edge.
  if ((key || view_->Cells()) && browser_->ActiveElement() != activeBefore) KeepFocusInSight();
  PageChanged();
  // The host re-reads the active element when the commands change.
  if (browser_->ActiveElement() != activeBefore) FireCommand(CSC_UPDATECOMMANDS, true);
}

// Handles the messages of the document window and, in the kind-1 layout, of the frames' windows,
// which come through the same procedure. `window` may therefore differ from document_.
LRESULT WebBrowserControl::DocumentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read as signed: a point left of or above the window is negative and would otherwise become a
  // number near 65535.
  int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  // A frame's own window (the kind-1 layout): its points are the view's
  // shifted by the frame's place.
  if (Context* frame = fields_ ? fields_->ContextOfWindow(window) : nullptr) {
    RECT area{};
    // Only mouse messages carry a point in lParam, so x and y are shifted for those alone. The
    // tap-and-hold code reads lParam itself and stays in the window's own coordinates.
    if (view_->AreaOf(*frame, area) && message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
      x += area.left;
      y += area.top;
    }
    if (message == WM_PAINT) {
      fields_->PaintFrame(window);
      return 0;
    }
  }
  switch (message) {
    case WM_PAINT:
      // Brings the field windows up to date with the page before it is drawn around them.
      if (fields_) fields_->Sync();
      Paint(window);
      return 0;
    case WM_COMMAND:
      if (fields_ && fields_->Command(window, wParam, lParam)) {
        InvalidateRect(document_, nullptr, FALSE);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_TIMER:
      if (wParam == kCellGridTimer) {
        const SIZE grid = display::CellGridSize();
        // The display sends no message when its size changes, so the grid is compared on each tick
        // and the page laid out again only when it differs.
        if (grid.cx != view_->CellColumns() || grid.cy != view_->CellRows()) PageChanged();
        return 0;
      }
      if (fields_ && wParam == kFieldSyncTimer) {
        fields_->Sync();
        return 0;
      }
      if (wParam == kHoldTimer) {
        // A window timer repeats, and a hold must fire once.
        KillTimer(window, kHoldTimer);
        if (holdWindow_ == window) {
          // Cleared before the message goes out, so a menu that runs its own message loop does not
          // find the hold still pending.
          holdWindow_ = nullptr;
          POINT point = holdPoint_;
          ClientToScreen(window, &point);
          // Sent to the window as a normal menu request in screen coordinates, so anyone who
          // subclassed it can answer first. If nobody does, it arrives in the case below.
          SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(point.x, point.y));
        }
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_CONTEXTMENU: {
      if (!tapAndHold_) return DefWindowProcW(window, message, wParam, lParam);
      // Nobody took the menu's request: the control asks its host.
      menuPoint_ = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      NMHDR notice{window, static_cast<UINT_PTR>(GetDlgCtrlID(window)), kTapAndHoldCode};
      // Goes to the document window even when a frame's window was held; hwndFrom still names the
      // window it came from.
      SendMessageW(document_, WM_NOTIFY, notice.idFrom, reinterpret_cast<LPARAM>(&notice));
      return 0;
    }
    case WM_NOTIFY: {
      // Nobody above took the tap-and-hold: the control's own menu.
      const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
      if (tapAndHold_ && window == document_ && notice && notice->code == kTapAndHoldCode &&
          IsWindow(notice->hwndFrom)) {
        // A copy, because the handler may replace or clear tapAndHold_ while it is running.
        auto show = tapAndHold_;
        show(notice->hwndFrom, menuPoint_);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_MOUSEMOVE:
      // Moving past the slop makes it a drag, so the pending hold is dropped.
      if (holdWindow_ == window && (std::abs(static_cast<short>(LOWORD(lParam)) - holdPoint_.x) > kHoldSlop ||
                                    std::abs(static_cast<short>(HIWORD(lParam)) - holdPoint_.y) > kHoldSlop)) {
        KillTimer(window, kHoldTimer);
        holdWindow_ = nullptr;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_LBUTTONUP:
      // Let go before the time was up: an ordinary tap, which the button's press has already
      // handled.
      if (holdWindow_ == window) KillTimer(window, kHoldTimer);
      holdWindow_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      LayOut();
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_CLOSE:
      // A page's window.close(): the host decides, the window stays.
      return 0;
    case WM_GETDLGCODE:
      // In a dialog these keys would otherwise move between its controls and never reach the page.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
    case WM_SETFOCUS:
      // Back from a field's window (the kind-1 control): the page's keys
      // go on from that field.
      if (fields_ && !leavingField_)
        if (Node* field = fields_->FieldOf(reinterpret_cast<HWND>(wParam)); field && field != browser_->ActiveElement())
          browser_->FocusElement(field);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (tapAndHold_) {
        // The hold starts along with the tap; the tap itself is not delayed to see which one it
        // will be.
        holdWindow_ = window;
        holdPoint_ = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        SetTimer(window, kHoldTimer, kHoldMs, nullptr);
      }
      // Focus moves before the tap is handled, so a field chosen by the tap is not undone by the
      // focus message.
      if (GetFocus() != window) SetFocus(window);
      Node* before = browser_->ActiveElement();
      view_->Tap(x, y);
      AfterInput(before);
      return 0;
    }
    case WM_KEYDOWN: {
      Node* before = browser_->ActiveElement();
      if (PageKey(*browser_, *view_, static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0))
        AfterInput(before, true);
      // The kind-1 control: the field the key moved to takes the keys in
      // its own window.
      Node* after = browser_->ActiveElement();
      if (fields_ && after != before) {
        // Looked up after AfterInput, whose Sync may have just made the window for this field.
        if (HWND field = fields_->WindowOf(after); field && IsWindow(field)) {
          SetFocus(field);
        } else if (HWND focus = GetFocus(); focus != window && fields_->FieldOf(focus)) {
          // A link has no window: the page takes the keys, or the field
          // left behind would take the focus back with the next key.
          leavingField_ = true;
          // SetFocus sends WM_SETFOCUS before it returns, and that case would make the field left
          // behind active again; leavingField_ holds it off for the length of this call.
          SetFocus(window);
          leavingField_ = false;
        }
      }
      return 0;
    }
    case WM_KEYUP:
      browser_->HandleKeyUp(static_cast<unsigned>(wParam));
      return 0;
    case WM_CHAR: {
      // Codes below 0x20, such as those of Enter, Tab and Backspace, also come as WM_KEYDOWN and
      // are dealt with there. Above 0xFFFF a value does not fit one char16_t.
      if (wParam < 0x20 || wParam > 0xFFFF) return 0;
      Node* field = FocusedTextField();
      // Read before the character goes in, since afterwards the field is no longer empty.
      const bool empty = field && GetValue(field).empty();
      Node* before = browser_->ActiveElement();
      bool typed = browser_->HandleChar(static_cast<char16_t>(wParam));
      // Under this quirk the first character typed into an empty field is entered twice: "a"
      // leaves "aa", and the next key is single again.
      if (typed && empty && quirks_.doubleTypedCharacter) browser_->HandleChar(static_cast<char16_t>(wParam));
      if (typed) AfterInput(before);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Taken here whether it moved or not: the windows around would hand
      // it back to the page's window.
      Wheel(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
            static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The low word is the scroll code and the high word the thumb's position, which Scroll uses
      // for the two thumb codes only.
      Scroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace qx::html
