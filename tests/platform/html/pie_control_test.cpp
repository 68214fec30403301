// The kind-1 control in its host window, against the test web server: the
// host window and its creation fallback, the event tables of both layouts,
// each method position with good and bad arguments, post data with NULs,
// and the script object.
#include "platform/html/pie_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <cstring>

#include "platform/core/codepage.h"
#include "platform/html/forms.h"
#include "platform/html/pie_page.h"
#include "platform/html/web_browser.h"
#include "platform/ui/menu.h"
#include "platform/windows.h"
#include "tests/platform/html/html_test.h"
#include "tests/support/pump_until.h"

namespace qx::html {

// The script object's statement method, by its position (outside the
// unnamed namespace, so that the call goes through the object's table).
struct ScriptControlByPosition : IDispatch {
  virtual HRESULT Slot7() = 0;
  virtual HRESULT Slot8() = 0;
  virtual HRESULT Slot9() = 0;
  virtual HRESULT Slot10() = 0;
  virtual HRESULT Slot11() = 0;
  virtual HRESULT Slot12() = 0;
  virtual HRESULT Slot13() = 0;
  virtual HRESULT Slot14() = 0;
  virtual HRESULT Slot15() = 0;
  virtual HRESULT Slot16() = 0;
  virtual HRESULT Slot17() = 0;
  virtual HRESULT Slot18() = 0;
  virtual HRESULT Slot19() = 0;
  virtual HRESULT Slot20() = 0;
  virtual HRESULT Slot21() = 0;
  virtual HRESULT Slot22() = 0;
  virtual HRESULT Slot23() = 0;
  virtual HRESULT Slot24() = 0;
  virtual HRESULT Slot25() = 0;
  virtual HRESULT Slot26() = 0;
  virtual HRESULT Slot27() = 0;
  virtual HRESULT ExecuteStatement(BSTR statement) = 0;
};

// Calls through that view of the object, as a program declaring the
// interface itself does; the object's own type is another, which is the
// point, so the sanitizer's type check is off here alone.
__attribute__((no_sanitize("vptr"))) HRESULT Execute_by_position(void* object, BSTR statement) {
  return static_cast<ScriptControlByPosition*>(object)->ExecuteStatement(statement);
}
__attribute__((no_sanitize("vptr"))) HRESULT Slot7_by_position(void* object) {
  return static_cast<ScriptControlByPosition*>(object)->Slot7();
}

namespace {

// Records each event: its number and its arguments' types, last first.
struct PieEventRecord {
  DISPID id;
  std::vector<VARTYPE> types;
  std::vector<std::u16string> texts;  // the VT_BSTR arguments, last first
};

class PieSink final : public qx::com::Object<IDispatch> {
 public:
  std::vector<PieEventRecord> events;
  bool cancel = false;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    PieEventRecord record{id, {}, {}};
    for (UINT i = 0; p && i < p->cArgs; ++i) {
      record.types.push_back(p->rgvarg[i].vt);
      if (p->rgvarg[i].vt == VT_BSTR) {
        BSTR b = p->rgvarg[i].bstrVal;
        record.texts.push_back(b ? std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : u"");
      }
      if (cancel && p->rgvarg[i].vt == (VT_BYREF | VT_BOOL)) *p->rgvarg[i].pboolVal = VARIANT_TRUE;
    }
    events.push_back(std::move(record));
    return S_OK;
  }
  std::vector<DISPID> Ids() const {
    std::vector<DISPID> ids;
    for (const auto& e : events) ids.push_back(e.id);
    return ids;
  }

 protected:
  void* Find(REFIID iid) override {
    return iid == DIID_PIEWebBrowserEvents ? static_cast<IDispatch*>(this) : Object::Find(iid);
  }
};

LRESULT CALLBACK SessionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

BSTR B(const std::u16string& text) { return SysAllocString(reinterpret_cast<const OLECHAR*>(text.c_str())); }

std::u16string ClassOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  return reinterpret_cast<const char16_t*>(name);
}

constexpr const char16_t* kNewId = u"{698E3FCA-70C3-11D0-81E8-00A0C90AD21A}";
constexpr const char16_t* kOldId = u"{698E3FCA-70C3-11D0-81E8-00A0C90AD20A}";

class PieControlTest : public ServedPagesTest {
 protected:
  void SetUp() override {
    ServedPagesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &SessionProc;
    windowClass.lpszClassName = u"QxTestSession";
    RegisterClassW(&windowClass);
    session_ = CreateWindowExW(0, u"QxTestSession", u"session", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(session_, nullptr);
    ASSERT_TRUE(AtlAxWinInit());
    sink_ = new PieSink;
  }
  void DropBrowser() override {
    Unhost();
    if (sink_) sink_->Release();
    sink_ = nullptr;
    if (session_) DestroyWindow(session_);
    session_ = nullptr;
    SetPieControlQuirks({});
    qx::window::PumpUntilIdle();
    CoUninitialize();
  }
  // The client's start: the new class id, else the old one.
  bool Host(bool fallBack = true) {
    host_ = CreateWindowExW(0, kAtlHostWindowClass, kNewId, WS_CHILD | WS_VISIBLE, 0, 0, 240, 300, session_, nullptr,
                            nullptr, nullptr);
    if (!host_ && fallBack)
      host_ = CreateWindowExW(0, kAtlHostWindowClass, kOldId, WS_CHILD | WS_VISIBLE, 0, 0, 240, 300, session_,
                              nullptr, nullptr, nullptr);
    if (!host_) return false;
    IUnknown* control = nullptr;
    if (AtlAxGetControl(host_, &control) != S_OK) return false;
    control->QueryInterface(IID_IPIEWebBrowser, reinterpret_cast<void**>(&web_));
    control->Release();
    if (!web_) return false;
    IConnectionPointContainer* points = nullptr;
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(web_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) &&
        SUCCEEDED(points->FindConnectionPoint(DIID_PIEWebBrowserEvents, &point)))
      point->Advise(sink_, &cookie_);
    if (point) point->Release();
    if (points) points->Release();
    return cookie_ != 0;
  }
  void Unhost() {
    if (web_) web_->Release();
    web_ = nullptr;
    cookie_ = 0;
    if (host_ && IsWindow(host_)) DestroyWindow(host_);
    host_ = nullptr;
  }
  std::u16string Url(const char* path) { return WidenUtf8(server_.Url(path)); }
  bool Settle() {
    Browser* engine = EngineOf();
    bool done = engine && RunUntilComplete(*engine);
    qx::window::PumpUntilIdle();
    return done;
  }
  Browser* EngineOf() { return BrowserOfHost(host_); }
  bool Go(const char* path, BSTR post = nullptr) {
    BSTR url = B(Url(path));
    HRESULT hr = web_->Navigate(url, 0, nullptr, post);
    SysFreeString(url);
    return SUCCEEDED(hr) && Settle();
  }

  HWND session_ = nullptr;
  HWND host_ = nullptr;
  PieSink* sink_ = nullptr;
  IPIEWebBrowser* web_ = nullptr;
  DWORD cookie_ = 0;
};

TEST_F(PieControlTest, EitherClassIdMakesAControlAndTheFirstCanFallBack) {
  struct Case {
    bool refuseNew;
    bool newLayout;
    const char16_t* pageClass;
  };
  for (const Case c : {Case{false, true, kPieNewPageClass}, Case{true, false, kPieOldPageClass}}) {
    SCOPED_TRACE(c.refuseNew);
    SetPieControlQuirks(PieControlQuirks{c.refuseNew, false});
    ASSERT_TRUE(Host());
    PieControlState state;
    ASSERT_TRUE(PieStateOf(web_, state));
    EXPECT_EQ(state.newLayout, c.newLayout);
    WCHAR text[64] = {};
    GetWindowTextW(host_, text, 64);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), c.newLayout ? kNewId : kOldId);
    // The control window is the host's first child, the page's window.
    HWND control = GetWindow(host_, GW_CHILD);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), c.pageClass);
    ASSERT_TRUE(Go("/form.html"));
    BSTR title = nullptr;
    EXPECT_EQ(web_->get_Title(&title), S_OK);
    EXPECT_FALSE(title == nullptr || SysStringLen(title) == 0);
    SysFreeString(title);
    Unhost();
  }
  // Without the fallback, a refused new layout makes no window at all; a
  // class id nobody knows makes none either, and a host without one holds
  // no control.
  SetPieControlQuirks(PieControlQuirks{true, false});
  EXPECT_FALSE(Host(false));
  EXPECT_EQ(CreateWindowExW(0, kAtlHostWindowClass, u"{00000000-0000-0000-0000-000000000001}", WS_CHILD, 0, 0, 10,
                            10, session_, nullptr, nullptr, nullptr),
            nullptr);
  HWND empty = CreateWindowExW(0, kAtlHostWindowClass, u"", WS_CHILD, 0, 0, 10, 10, session_, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(empty, nullptr);
  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(AtlAxGetControl(empty, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(AtlAxGetControl(session_, &none), E_FAIL);
  EXPECT_EQ(AtlAxGetControl(empty, nullptr), E_POINTER);
  DestroyWindow(empty);
}

// The shapes each layout's events carry, as DISPPARAMS holds them.
struct PieShape {
  DISPID id;
  std::vector<VARTYPE> types;
};
constexpr VARTYPE kCancel = VT_BYREF | VT_BOOL;
const std::vector<PieShape> kNewShapes = {
    {250, {kCancel, VT_BSTR, VT_BSTR, VT_BSTR, VT_I4, VT_BSTR, VT_DISPATCH}},
    {252, {VT_DISPATCH, VT_BSTR}},
    {259, {VT_BSTR, VT_BOOL}},
    {108, {VT_I4, VT_I4}},
    {113, {VT_BSTR}},
    {104, {}},
    {200, {kCancel, VT_BSTR, VT_BSTR, VT_I4, VT_BSTR}},
};
const std::vector<PieShape> kOldShapes = {
    {100, {kCancel, VT_BSTR, VT_BSTR, VT_BSTR, VT_I4, VT_BSTR, VT_DISPATCH}},
    {105, {VT_DISPATCH, VT_BSTR}},
    {102, {VT_BSTR, VT_BOOL}},
    {114, {VT_I4, VT_I4}},
    {117, {VT_BSTR}},
    {200, {kCancel, VT_BSTR, VT_BSTR, VT_I4, VT_BSTR}},
};

// A host resized (the terminal shrinks beside the status icons' band, an
// on-screen keyboard) resizes its page window, and the focus given to the
// host goes to the page, whatever the client put into the host after it:
// the client's progress bar, laid over the page, came first among the
// host's children and took the page's size, the page keeping its old one
// and its scroll bar's foot hidden below the screen.
TEST_F(PieControlTest, AResizedHostResizesItsPageThoughAnotherChildCameLater) {
  ASSERT_TRUE(Host());
  HWND page = GetWindow(host_, GW_CHILD);
  ASSERT_NE(page, nullptr);
  HWND bar = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, host_, nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(GetWindow(host_, GW_CHILD), bar) << "over the page, as the client's bar";
  SetWindowPos(host_, nullptr, 0, 0, 240, 284, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT shown{};
  GetWindowRect(page, &shown);
  EXPECT_EQ(shown.bottom - shown.top, 284);
  EXPECT_EQ(shown.right - shown.left, 240);
  GetWindowRect(bar, &shown);
  EXPECT_EQ(shown.bottom - shown.top, 0) << "the later child keeps its own size";
  SetFocus(host_);
  EXPECT_EQ(GetFocus(), page);
  Unhost();
}

TEST_F(PieControlTest, EventTablesOfBothLayouts) {
  struct Case {
    bool newLayout;
    const std::vector<PieShape>* shapes;
    std::vector<DISPID> top;  // the top page's, in order
  };
  const Case cases[] = {{true, &kNewShapes, {250, 252, 113, 259}},
                        {false, &kOldShapes, {100, 105, 117, 102}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newLayout);
    SetPieControlQuirks(PieControlQuirks{!c.newLayout, false});
    ASSERT_TRUE(Host());
    ASSERT_TRUE(Go("/top.html"));
    for (const auto& e : sink_->events) {
      bool known = false;
      for (const auto& shape : *c.shapes)
        if (shape.id == e.id) {
          known = true;
          EXPECT_EQ(e.types, shape.types) << "event " << e.id;
        }
      EXPECT_TRUE(known) << "unexpected event " << e.id;
    }
    // In order; the frames' own navigations come as 200, and only the top
    // page completes (once).
    std::vector<DISPID> top;
    size_t frames = 0, completes = 0;
    for (DISPID id : sink_->Ids()) {
      if (id == 200) ++frames;
      if (id == (c.newLayout ? 259 : 102)) ++completes;
      if (std::find(c.top.begin(), c.top.end(), id) != c.top.end() && (top.empty() || top.back() != id))
        top.push_back(id);
    }
    EXPECT_EQ(top, c.top);
    EXPECT_GE(frames, 1u);
    EXPECT_EQ(completes, 1u);
    // The URL is where the host reads it: before navigate's argument 5,
    // document complete's argument 0.
    const auto& before = sink_->events.front();
    EXPECT_EQ(before.texts.size(), 4u);
    EXPECT_EQ(before.texts.back(), Url("/top.html"));
    for (const auto& e : sink_->events)
      if (e.id == (c.newLayout ? 259 : 102)) {
        EXPECT_EQ(e.texts.front(), Url("/top.html"));
      }
    Unhost();
    sink_->events.clear();
  }
}

// A javascript: URL the host runs in the top page loads nothing: a frame
// navigating alone afterwards still completes the top document again, so
// the host reads the page anew.
TEST_F(PieControlTest, AFrameNavigatingAloneAfterAJavaScriptUrlCompletesTheTopAgain) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/top.html"));
  BSTR script = B(u"javascript:void (window.ran = 1)");
  EXPECT_EQ(web_->Navigate(script, 0, nullptr, nullptr), S_OK);
  SysFreeString(script);
  sink_->events.clear();
  NavigationRequest request;
  request.url = Url("/other.html");
  request.target = u"left";
  ASSERT_TRUE(EngineOf()->Navigate(request));
  ASSERT_TRUE(Settle());
  size_t completes = 0;
  for (const auto& e : sink_->events)
    if (e.id == 259) {
      ++completes;
      EXPECT_EQ(e.texts.front(), Url("/top.html"));
    }
  EXPECT_EQ(completes, 1u);
}

TEST_F(PieControlTest, FirstFormsAndCancel) {
  SetPieControlQuirks(PieControlQuirks{true, true});
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/form.html"));
  std::vector<DISPID> ids = sink_->Ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 140), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 141), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 100), ids.end());
  for (const auto& e : sink_->events)
    if (e.id == 140) {
      EXPECT_EQ(e.types.size(), 6u);  // the URL is argument 5
    }
  // A cancelled navigation never reaches the server.
  sink_->cancel = true;
  const size_t before = server_.Requests().size();
  BSTR url = B(Url("/submit.html"));
  web_->Navigate(url, 0, nullptr, nullptr);
  SysFreeString(url);
  qx::window::PumpUntilIdle();
  EXPECT_EQ(server_.Requests().size(), before);
}

TEST_F(PieControlTest, BinaryPostDataReachesTheServerIntact) {
  ASSERT_TRUE(Host());
  const char body[] = {'a', '=', '\0', 'b', '\x01', '\0', 'c'};
  BSTR post = SysAllocStringByteLen(body, sizeof body);
  ASSERT_TRUE(Go("/echo", post));
  SysFreeString(post);
  bool found = false;
  for (const auto& r : server_.Requests())
    if (r.raw.find("/echo") != std::string::npos)
      found = found || r.raw.find(std::string(body, sizeof body)) != std::string::npos;
  EXPECT_TRUE(found) << "the body with its NULs did not arrive";
}

TEST_F(PieControlTest, EachMethodPositionWithGoodAndBadArguments) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/form.html"));
  // 7: no URL, an empty one, post data beyond the limit (refused before a
  // byte is read: the count alone is checked).
  BSTR empty = B(u"");
  EXPECT_EQ(web_->Navigate(nullptr, 0, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(web_->Navigate(empty, 0, nullptr, nullptr), E_INVALIDARG);
  BSTR huge = SysAllocStringByteLen(nullptr, kMaxNavigatePostBytes + 1);
  if (huge) {
    BSTR url = B(Url("/echo"));
    EXPECT_EQ(web_->Navigate(url, 0, nullptr, huge), E_INVALIDARG);
    SysFreeString(url);
    SysFreeString(huge);
  }
  SysFreeString(empty);
  // 11, 39, 41, 42: null out-pointers.
  EXPECT_EQ(web_->get_Title(nullptr), E_POINTER);
  EXPECT_EQ(web_->get_ZoomLevel(nullptr), E_POINTER);
  EXPECT_EQ(web_->get_Document(nullptr), E_POINTER);
  EXPECT_EQ(web_->get_Script(nullptr), E_POINTER);
  // 39, 40: zoom 0 to 4.
  for (LONG level : {0, 4, 2}) {
    EXPECT_EQ(web_->put_ZoomLevel(level), S_OK);
    LONG read = -1;
    EXPECT_EQ(web_->get_ZoomLevel(&read), S_OK);
    EXPECT_EQ(read, level);
  }
  EXPECT_EQ(web_->put_ZoomLevel(5), E_INVALIDARG);
  EXPECT_EQ(web_->put_ZoomLevel(-1), E_INVALIDARG);
  // 32, 36, 38, 46, 48: VARIANT_TRUE or VARIANT_FALSE only.
  using Setter = HRESULT (IPIEWebBrowser::*)(VARIANT_BOOL);
  const Setter setters[] = {&IPIEWebBrowser::put_ContextMenuEnabled, &IPIEWebBrowser::put_ShowImages,
                            &IPIEWebBrowser::put_PlaySounds, &IPIEWebBrowser::put_ClearTypeEnabled,
                            &IPIEWebBrowser::put_FitToWindow};
  for (Setter set : setters) {
    EXPECT_EQ((web_->*set)(VARIANT_TRUE), S_OK);
    EXPECT_EQ((web_->*set)(1), E_INVALIDARG);
  }
  EXPECT_EQ(web_->put_ShowImages(VARIANT_FALSE), S_OK);
  PieControlState state;
  ASSERT_TRUE(PieStateOf(web_, state));
  EXPECT_TRUE(state.contextMenu && state.clearType && state.fitToWindow && state.sounds);
  EXPECT_FALSE(state.images);
  // 16: the page's vertical bar goes and comes back.
  HWND control = GetWindow(host_, GW_CHILD);
  EXPECT_EQ(web_->put_VerticalScrollBar(0), S_OK);
  ASSERT_TRUE(PieStateOf(web_, state));
  EXPECT_FALSE(state.verticalBar);
  EXPECT_EQ(web_->put_VerticalScrollBar(1), S_OK);
  EXPECT_NE(control, nullptr);
  // Positions nobody uses answer E_NOTIMPL.
  EXPECT_EQ(web_->Unused10(), E_NOTIMPL);
  EXPECT_EQ(web_->Unused47(), E_NOTIMPL);
  // 8 and 9.
  EXPECT_EQ(web_->Refresh(1), S_OK);
  EXPECT_TRUE(Settle());
  EXPECT_EQ(web_->Stop(), S_OK);
  // 41: the page's document.
  IDispatch* document = nullptr;
  EXPECT_EQ(web_->get_Document(&document), S_OK);
  EXPECT_NE(document, nullptr);
  if (document) document->Release();
}

TEST_F(PieControlTest, ScriptObjectRunsAStatementThroughMethod28) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/form.html"));
  IDispatch* script = nullptr;
  ASSERT_EQ(web_->get_Script(&script), S_OK);
  constexpr IID kScriptControl = {0x0E59F1D3, 0x1FBE, 0x11D0, {0x8F, 0xF2, 0x00, 0xA0, 0xD1, 0x00, 0x38, 0xBC}};
  void* control = nullptr;
  ASSERT_EQ(script->QueryInterface(kScriptControl, &control), S_OK);
  script->Release();
  BSTR statement = B(u"document.title = 'Set by the host'");
  EXPECT_EQ(Execute_by_position(control, statement), S_OK);
  SysFreeString(statement);
  BSTR broken = B(u"document.title = (");
  EXPECT_EQ(Execute_by_position(control, broken), static_cast<HRESULT>(0x80020101));
  SysFreeString(broken);
  EXPECT_EQ(Execute_by_position(control, nullptr), E_INVALIDARG);
  EXPECT_EQ(Slot7_by_position(control), E_NOTIMPL);
  static_cast<IUnknown*>(control)->Release();
  BSTR title = nullptr;
  EXPECT_EQ(web_->get_Title(&title), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(title), SysStringLen(title)), u"Set by the host");
  SysFreeString(title);
}

// One child window as a host's window walk sees it.
struct ChildWindow {
  std::u16string cls;
  DWORD style;  // the button style (style & 0xF), ES_MULTILINE or ES_PASSWORD
  std::u16string text;
  int check;  // BM_GETCHECK of a button, CB_GETCURSEL of a combo box, else -1
  bool operator==(const ChildWindow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChildWindow& c) {
  return out << "{" << std::string(c.cls.begin(), c.cls.end()) << " " << c.style << " "
             << std::string(c.text.begin(), c.text.end()) << " " << c.check << "}";
}

std::vector<ChildWindow> Children(HWND parent) {
  std::vector<ChildWindow> out;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    ChildWindow c{ClassOf(w), 0, u"", -1};
    const DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
    WCHAR text[128] = {};
    GetWindowTextW(w, text, 128);
    c.text = reinterpret_cast<const char16_t*>(text);
    if (c.cls == u"ATL:BUTTON") {
      c.style = style & 0xF;
      c.check = static_cast<int>(SendMessageW(w, BM_GETCHECK, 0, 0));
    } else if (c.cls == u"ATL:COMBOBOX") {
      c.check = static_cast<int>(SendMessageW(w, CB_GETCURSEL, 0, 0));
    } else if (c.cls == u"ATL:EDIT" || c.cls == u"ATL:sbedit") {
      c.style = style & (ES_MULTILINE | ES_PASSWORD);
      if (c.cls == u"ATL:sbedit") c.text.clear();  // its line ends are the edit's own
    }
    out.push_back(c);
  }
  return out;
}

// Paints until the page window has its field windows (they follow the
// page at its paint or the sync timer, which the test clock does not
// run), at most a few seconds.
bool WaitForChildren(HWND parent) {
  for (int i = 0; i < 500 && !GetWindow(parent, GW_CHILD); ++i) {
    InvalidateRect(parent, nullptr, FALSE);
    UpdateWindow(parent);
    qx::window::PumpUntilIdle();
    if (!GetWindow(parent, GW_CHILD)) Sleep(10);
  }
  return GetWindow(parent, GW_CHILD) != nullptr;
}

HWND ChildOfClass(HWND parent, const char16_t* cls, int skip = 0) {
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (ClassOf(w) == cls && skip-- == 0) return w;
  return nullptr;
}

TEST_F(PieControlTest, FieldsAreRealChildWindowsInFormOrderInBothLayouts) {
  const std::vector<ChildWindow> expected = {
      {u"ATL:EDIT", 0, u"Ann", -1},
      {u"ATL:BUTTON", BS_AUTOCHECKBOX, u"", BST_CHECKED},
      {u"ATL:BUTTON", BS_AUTORADIOBUTTON, u"", BST_CHECKED},
      {u"ATL:BUTTON", BS_AUTORADIOBUTTON, u"", BST_UNCHECKED},
      {u"ATL:COMBOBOX", 0, u"Green", 1},
      {u"ATL:sbedit", ES_MULTILINE, u"", -1},
      {u"ATL:BUTTON", BS_PUSHBUTTON, u"Send", BST_UNCHECKED},
      {u"ATL:EDIT", ES_PASSWORD, u"abc", -1},
  };
  for (bool refuseNew : {false, true}) {
    SCOPED_TRACE(refuseNew);
    SetPieControlQuirks(PieControlQuirks{refuseNew, false});
    ASSERT_TRUE(Host());
    ASSERT_TRUE(Go("/fields.html"));
    HWND control = GetWindow(host_, GW_CHILD);
    ASSERT_TRUE(WaitForChildren(control));
    EXPECT_EQ(Children(control), expected);
    Unhost();
  }
}

TEST_F(PieControlTest, FieldWindowsAndTheModelKeepInStep) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/fields.html"));
  HWND control = GetWindow(host_, GW_CHILD);
  ASSERT_TRUE(WaitForChildren(control));
  Document& document = *EngineOf()->Top().document;
  // Typing in the edit reaches the field, and its input listeners hear it.
  ASSERT_EQ(EngineOf()->ExecScript(EngineOf()->Top(), u"var typed = []; document.getElementById('name')"
                                                     u".addEventListener('input', function () { typed.push(this.value); });"),
            S_OK);
  HWND name = ChildOfClass(control, u"ATL:EDIT");
  ASSERT_NE(name, nullptr);
  SetFocus(name);
  SendMessageW(name, WM_KEYDOWN, VK_END, 0);
  for (char16_t c : std::u16string(u"ie")) SendMessageW(name, WM_CHAR, c, 0);
  EXPECT_EQ(GetValue(GetElementById(document, u"name")), u"Annie");
  std::u16string typed;
  EngineOf()->Scripts().Run(document, u"typed.join(',')", false, &typed);
  EXPECT_EQ(typed, u"Anni,Annie");
  // A click on the other radio button and on the check box goes through
  // the model.
  SendMessageW(ChildOfClass(control, u"ATL:BUTTON", 2), BM_CLICK, 0, 0);
  qx::window::PumpUntilIdle();
  EXPECT_TRUE(GetChecked(GetElementById(document, u"rb")));
  EXPECT_FALSE(GetChecked(GetElementById(document, u"ra")));
  EXPECT_EQ(SendMessageW(ChildOfClass(control, u"ATL:BUTTON", 1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // A choice in the combo box.
  HWND combo = ChildOfClass(control, u"ATL:COMBOBOX");
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  SendMessageW(control, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(GetSelectedIndex(GetElementById(document, u"sel")), 0);
  // A script's change reaches the window; a field the script hides takes
  // its window with it.
  IDispatch* script = nullptr;
  ASSERT_EQ(web_->get_Script(&script), S_OK);
  void* run = nullptr;
  constexpr IID kScriptControl = {0x0E59F1D3, 0x1FBE, 0x11D0, {0x8F, 0xF2, 0x00, 0xA0, 0xD1, 0x00, 0x38, 0xBC}};
  ASSERT_EQ(script->QueryInterface(kScriptControl, &run), S_OK);
  script->Release();
  BSTR statement = B(u"document.getElementById('pw').value = 'xyz'; document.getElementById('p3').style.display = 'none'");
  EXPECT_EQ(Execute_by_position(run, statement), S_OK);
  SysFreeString(statement);
  static_cast<IUnknown*>(run)->Release();
  EXPECT_EQ(ChildOfClass(control, u"ATL:COMBOBOX"), nullptr);
  EXPECT_FALSE(IsWindow(combo));
  HWND pw = ChildOfClass(control, u"ATL:EDIT", 1);
  WCHAR text[16] = {};
  GetWindowTextW(pw, text, 16);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"xyz");
  // The submit button sends what was typed.
  SendMessageW(ChildOfClass(control, u"ATL:BUTTON", 3), BM_CLICK, 0, 0);
  ASSERT_TRUE(Settle());
  bool sent = false;
  for (const auto& r : server_.Requests()) sent = sent || r.raw.find("name=Annie") != std::string::npos;
  EXPECT_TRUE(sent);
  // The new page has no fields, and no window of the old page is left.
  EXPECT_EQ(GetWindow(control, GW_CHILD), nullptr);
}

// Tab and Shift+Tab in a check box or radio button's window move the focus
// on and back through the page's fields, each taking the keys in its own
// window (no character of a button's Tab comes back from the host).
TEST_F(PieControlTest, TabAndShiftTabMoveOnFromButtonsInBothDirections) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/fields.html"));
  HWND control = GetWindow(host_, GW_CHILD);
  ASSERT_TRUE(WaitForChildren(control));
  Browser& engine = *EngineOf();
  Document& document = *engine.Top().document;
  HWND box = ChildOfClass(control, u"ATL:BUTTON");
  HWND radio = ChildOfClass(control, u"ATL:BUTTON", 1);
  HWND name = ChildOfClass(control, u"ATL:EDIT");
  ASSERT_TRUE(box && radio && name);
  SetFocus(box);
  qx::window::PumpUntilIdle();
  auto tab = [&](bool shift) {
    if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
    qx::window::PumpUntilIdle();
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    qx::window::PumpUntilIdle();
  };
  struct Step {
    bool shift;
    const char16_t* element;
    HWND window;
  };
  // (A plain Tab in an edit goes the host's key road: not here.)
  for (const Step& step : {Step{false, u"ra", radio}, Step{true, u"ok", box}, Step{true, u"name", name}}) {
    SCOPED_TRACE(NarrowUtf8(step.element));
    tab(step.shift);
    EXPECT_EQ(engine.ActiveElement(), GetElementById(document, step.element));
    EXPECT_EQ(GetFocus(), step.window);
  }
}

// A person presses in a field while the page gives the focus to the
// field's parent and back (as the browser does when a page completes),
// lets go, Shift+Tabs to the link above and clicks the page's scroll bar
// below its thumb: the page moves down.
TEST_F(PieControlTest, TheBarsTrackMovesThePageAfterAPressInAFieldThatLostTheFocus) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/field_above.html"));
  HWND control = GetWindow(host_, GW_CHILD);
  ASSERT_TRUE(WaitForChildren(control));
  HWND name = ChildOfClass(control, u"ATL:EDIT");
  ASSERT_NE(name, nullptr);
  RECT box{}, page{};
  GetWindowRect(name, &box);
  const POINT in{box.left + 4, (box.top + box.bottom) / 2};
  qx::window::InjectPointer(WM_LBUTTONDOWN, in);
  qx::window::PumpUntilIdle();
  ASSERT_EQ(GetFocus(), name);
  SetFocus(control);
  SetFocus(name);
  qx::window::InjectPointer(WM_LBUTTONUP, in);
  qx::window::PumpUntilIdle();
  keybd_event(VK_SHIFT, 0, 0, 0);
  qx::window::PumpUntilIdle();
  SendMessageW(name, WM_KEYDOWN, VK_TAB, 1);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  qx::window::PumpUntilIdle();
  ASSERT_EQ(GetFocus(), control) << "the link has the page's window";
  ASSERT_EQ(GetScrollPos(control, SB_VERT), 0);
  GetWindowRect(control, &page);
  const POINT track{page.right - 4, page.bottom - 60};
  qx::window::InjectPointer(WM_LBUTTONDOWN, track);
  qx::window::InjectPointer(WM_LBUTTONUP, track);
  qx::window::PumpUntilIdle();
  EXPECT_GT(GetScrollPos(control, SB_VERT), 0);
}

// A program sets check boxes, radio buttons and lists by message, which
// sends no notice (the client's element requests do): the fields still
// follow, the windows keep it when the page paints again, and the form
// sends it.
TEST_F(PieControlTest, ChoicesSetByMessageReachTheFieldsAndTheSubmission) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/fields.html"));
  HWND control = GetWindow(host_, GW_CHILD);
  ASSERT_TRUE(WaitForChildren(control));
  Document& document = *EngineOf()->Top().document;
  HWND box = ChildOfClass(control, u"ATL:BUTTON");
  HWND first = ChildOfClass(control, u"ATL:BUTTON", 1);
  HWND second = ChildOfClass(control, u"ATL:BUTTON", 2);
  HWND combo = ChildOfClass(control, u"ATL:COMBOBOX");
  ASSERT_TRUE(box && first && second && combo);
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(second, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_FALSE(GetChecked(GetElementById(document, u"ok")));
  EXPECT_TRUE(GetChecked(GetElementById(document, u"rb")));
  EXPECT_FALSE(GetChecked(GetElementById(document, u"ra")));
  EXPECT_EQ(GetSelectedIndex(GetElementById(document, u"sel")), 0);
  InvalidateRect(control, nullptr, FALSE);
  UpdateWindow(control);
  qx::window::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the group follows";
  EXPECT_EQ(SendMessageW(second, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  SendMessageW(ChildOfClass(control, u"ATL:BUTTON", 3), BM_CLICK, 0, 0);
  ASSERT_TRUE(Settle());
  std::string query;
  for (const auto& r : server_.Requests())
    if (r.raw.find("/echo?") != std::string::npos) query = r.raw.substr(0, r.raw.find(' ', r.raw.find(' ') + 1));
  EXPECT_NE(query.find("r=b&sel=Red"), std::string::npos) << query;
  EXPECT_EQ(query.find("ok="), std::string::npos) << query;
}

TEST_F(PieControlTest, FramesHaveTheirOwnPageWindows) {
  for (bool refuseNew : {false, true}) {
    SCOPED_TRACE(refuseNew);
    SetPieControlQuirks(PieControlQuirks{refuseNew, false});
    ASSERT_TRUE(Host());
    ASSERT_TRUE(Go("/top.html"));
    HWND control = GetWindow(host_, GW_CHILD);
    const std::u16string pageClass = refuseNew ? kPieOldPageClass : kPieNewPageClass;
    std::vector<HWND> frames;
    for (HWND w = GetWindow(control, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (ClassOf(w) == pageClass) frames.push_back(w);
    ASSERT_EQ(frames.size(), 2u);
    RECT left{}, right{};
    GetWindowRect(frames[0], &left);
    GetWindowRect(frames[1], &right);
    EXPECT_LE(left.right, right.left + 1);
    EXPECT_GT(left.right - left.left, 50);
    Unhost();
  }
}

}  // namespace

namespace {

std::u16string TextOfBstr(BSTR text) {
  std::u16string out = text ? std::u16string(reinterpret_cast<char16_t*>(text), SysStringLen(text)) : u"";
  SysFreeString(text);
  return out;
}

VARIANT UintIndex(UINT index) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UINT;
  v.uintVal = index;
  return v;
}

// The page interfaces by position, walked the way the hosts walk them, in
// the layout `kNew` names.
template <bool kNew>
struct PageWalk {
  using Collection = std::conditional_t<kNew, IPIECollection, IPIECollectionOld>;
  using Form = std::conditional_t<kNew, IPIEForm, IPIEFormOld>;
  using Field = std::conditional_t<kNew, IPIEFormField, IPIEFormFieldOld>;
  using Button = std::conditional_t<kNew, IPIEButton, IPIEButtonOld>;
  using Check = std::conditional_t<kNew, IPIECheck, IPIECheckOld>;

  static IDispatch* Item(IDispatch* collection, UINT index) {
    IDispatch* item = nullptr;
    static_cast<Collection*>(collection)->item(UintIndex(index), &item);
    return item;
  }
  static LONG Count(IDispatch* collection) {
    LONG count = -1;
    EXPECT_EQ(static_cast<Collection*>(collection)->get_length(&count), S_OK);
    return count;
  }
  // "name:kind" of each field of the first form; the kind by the interface
  // it answers, as the hosts classify.
  static std::vector<std::string> Fields(IPIEDocument* document, std::u16string* formName) {
    std::vector<std::string> out;
    IDispatch* forms = nullptr;
    EXPECT_EQ(document->get_forms(&forms), S_OK);
    if (!forms) return out;
    // Index checks: a wrong type, and one past the end.
    IDispatch* none = nullptr;
    VARIANT wrong;
    VariantInit(&wrong);
    wrong.vt = VT_I4;
    wrong.lVal = 0;
    EXPECT_EQ(static_cast<Collection*>(forms)->item(wrong, &none), E_INVALIDARG);
    EXPECT_EQ(static_cast<Collection*>(forms)->item(UintIndex(static_cast<UINT>(Count(forms))), &none), E_INVALIDARG);
    EXPECT_EQ(static_cast<Collection*>(forms)->item(UintIndex(0xFFFFFFFFu), &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    IDispatch* first = Item(forms, 0);
    forms->Release();
    Form* form = nullptr;
    if (!first || FAILED(first->QueryInterface(IID_IPIEForm, reinterpret_cast<void**>(&form)))) {
      ADD_FAILURE() << "no form";
      if (first) first->Release();
      return out;
    }
    first->Release();
    BSTR name = nullptr;
    EXPECT_EQ(form->get_name(&name), S_OK);
    *formName = TextOfBstr(name);
    IDispatch* elements = nullptr;
    EXPECT_EQ(form->get_elements(&elements), S_OK);
    form->Release();
    for (LONG i = 0; elements && i < Count(elements); ++i) {
      IDispatch* element = Item(elements, static_cast<UINT>(i));
      Field* field = nullptr;
      if (!element || FAILED(element->QueryInterface(IID_IPIEFormField, reinterpret_cast<void**>(&field)))) {
        if (element) element->Release();
        continue;
      }
      BSTR fieldName = nullptr;
      field->get_name(&fieldName);
      std::string entry = NarrowUtf8(TextOfBstr(fieldName)) + ":";
      IUnknown* probe = nullptr;
      Button* button = nullptr;
      Check* check = nullptr;
      if (SUCCEEDED(element->QueryInterface(IID_IPIEButton, reinterpret_cast<void**>(&button)))) {
        BSTR type = nullptr;
        VARIANT_BOOL disabled = VARIANT_TRUE;
        button->get_type(&type);
        button->get_disabled(&disabled);
        entry += "button " + NarrowUtf8(TextOfBstr(type)) + (disabled == VARIANT_TRUE ? " disabled" : "");
        button->Release();
      } else if (SUCCEEDED(element->QueryInterface(IID_IPIECheck, reinterpret_cast<void**>(&check)))) {
        BSTR type = nullptr;
        check->get_type(&type);
        entry += NarrowUtf8(TextOfBstr(type));
        check->Release();
      } else if (SUCCEEDED(element->QueryInterface(IID_IPIESelect, reinterpret_cast<void**>(&probe)))) {
        entry += "select";
      } else if (SUCCEEDED(element->QueryInterface(IID_IPIETextArea, reinterpret_cast<void**>(&probe)))) {
        entry += "textarea";
      } else if (SUCCEEDED(element->QueryInterface(IID_IPIETextInput, reinterpret_cast<void**>(&probe)))) {
        BSTR value = nullptr;
        field->get_value(&value);
        entry += "text=" + NarrowUtf8(TextOfBstr(value));
      } else if (SUCCEEDED(element->QueryInterface(IID_IPIEHidden, reinterpret_cast<void**>(&probe)))) {
        entry += "hidden";
      } else {
        entry += "other";
      }
      if (probe) probe->Release();
      out.push_back(entry);
      field->Release();
      element->Release();
    }
    if (elements) elements->Release();
    return out;
  }
  // The URL of each frame's document, through the frame windows.
  static std::vector<std::u16string> FrameUrls(IPIEDocument* document) {
    std::vector<std::u16string> out;
    IDispatch* frames = nullptr;
    EXPECT_EQ(document->get_frames(&frames), S_OK);
    for (LONG i = 0; frames && i < Count(frames); ++i) {
      IDispatch* item = Item(frames, static_cast<UINT>(i));
      IPIEFrameWindow* window = nullptr;
      if (item && SUCCEEDED(item->QueryInterface(IID_IPIEFrameWindow, reinterpret_cast<void**>(&window)))) {
        IDispatch* inner = nullptr;
        IPIEDocument* frameDocument = nullptr;
        if (SUCCEEDED(window->get_document(&inner)) && inner &&
            SUCCEEDED(inner->QueryInterface(IID_IPIEDocument, reinterpret_cast<void**>(&frameDocument)))) {
          BSTR url = nullptr;
          frameDocument->get_URL(&url);
          out.push_back(TextOfBstr(url));
          frameDocument->Release();
        }
        if (inner) inner->Release();
        EXPECT_EQ(window->navigate(nullptr), E_INVALIDARG);
        window->Release();
      }
      if (item) item->Release();
    }
    if (frames) frames->Release();
    return out;
  }
};

}  // namespace

TEST_F(PieControlTest, PageInterfacesByPositionInBothLayouts) {
  const std::vector<std::string> expected = {
      "who:text=Ann Lee", "pw:text=s&cret", "h:hidden", "c1:checkbox", "c2:checkbox", "r:radio", "r:radio",
      "go:button submit", "rs:button reset", "bt:button button", "map:other", "up:other", "off:text=z", ":text=nameless",
      "t:textarea", "s:select", "m:select", "bb:button submit", "outside:text=o"};
  for (const bool refuseNew : {false, true}) {
    SCOPED_TRACE(refuseNew);
    SetPieControlQuirks(PieControlQuirks{refuseNew, false});
    ASSERT_TRUE(Host());
    ASSERT_TRUE(Go("/form.html"));
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(web_->get_Document(&dispatch), S_OK);
    IPIEDocument* document = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IPIEDocument, reinterpret_cast<void**>(&document)), S_OK);
    dispatch->Release();
    BSTR url = nullptr;
    EXPECT_EQ(document->get_URL(&url), S_OK);
    EXPECT_EQ(TextOfBstr(url), Url("/form.html"));
    EXPECT_EQ(document->Unused18(), E_NOTIMPL);
    std::u16string formName;
    const auto fields = refuseNew ? PageWalk<false>::Fields(document, &formName)
                                  : PageWalk<true>::Fields(document, &formName);
    EXPECT_EQ(formName, u"order");
    EXPECT_EQ(fields, expected);
    document->Release();
    ASSERT_TRUE(Go("/top.html"));
    ASSERT_EQ(web_->get_Document(&dispatch), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(IID_IPIEDocument, reinterpret_cast<void**>(&document)), S_OK);
    dispatch->Release();
    const auto frames = refuseNew ? PageWalk<false>::FrameUrls(document) : PageWalk<true>::FrameUrls(document);
    EXPECT_EQ(frames, (std::vector<std::u16string>{Url("/left.html"), Url("/right.html")}));
    document->Release();
    Unhost();
  }
}

}  // namespace qx::html

namespace qx::html {
namespace {

// The control window's notifications, as a host subclassing it sees them.
struct HoldRecord {
  std::vector<HWND> from;
  bool swallow = false;
  WNDPROC previous = nullptr;
};
HoldRecord g_hold;

LRESULT CALLBACK HostSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == kTapAndHoldCode) {
    g_hold.from.push_back(reinterpret_cast<const NMHDR*>(lParam)->hwndFrom);
    if (g_hold.swallow) return 0;
  }
  return CallWindowProcW(g_hold.previous, window, message, wParam, lParam);
}

}  // namespace

TEST_F(PieControlTest, ATapAndHoldNotifiesTheControlWindowAndItsMenuShowsUnlessTaken) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(Go("/top.html"));
  HWND control = GetWindow(host_, GW_CHILD);
  g_hold = HoldRecord{};
  g_hold.previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostSubclass)));
  qx::ui::TakeTrackedMenus();
  auto hold = [&](HWND window) {
    const size_t before = g_hold.from.size();
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    const bool notified = qx::test::Pump_until([&] { return g_hold.from.size() > before; });
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    qx::window::PumpUntilIdle();
    return notified;
  };
  struct Case {
    bool menuOn;
    bool swallow;
    bool inFrame;
    int menus;  // shown by the control
  } cases[] = {{true, false, false, 1}, {true, true, false, 0}, {false, false, false, 0}, {true, false, true, 1}};
  HWND frame = ChildOfClass(control, kPieNewPageClass);
  ASSERT_NE(frame, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.menuOn << c.swallow << c.inFrame);
    ASSERT_EQ(web_->put_ContextMenuEnabled(c.menuOn ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    g_hold.swallow = c.swallow;
    PieControlState before;
    ASSERT_TRUE(PieStateOf(web_, before));
    HWND held = c.inFrame ? frame : control;
    ASSERT_TRUE(hold(held));
    EXPECT_EQ(g_hold.from.back(), held);
    PieControlState after;
    ASSERT_TRUE(PieStateOf(web_, after));
    EXPECT_EQ(after.contextMenus - before.contextMenus, c.menus);
    const auto menus = qx::ui::TakeTrackedMenus();
    ASSERT_EQ(menus.size(), static_cast<size_t>(c.menus));
    if (c.menus) {
      EXPECT_EQ(menus[0].items, (std::vector<std::u16string>{u"Back", u"Forward", u"Refresh"}));
    }
  }
  // A stylus that moves away is no hold; lifted, it is none either.
  const size_t count = g_hold.from.size();
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  PostMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 40));
  PostMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  PostMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
  // A later hold is still seen, and it is the first notification since.
  ASSERT_TRUE(hold(control));
  EXPECT_EQ(g_hold.from.size(), count + 1);
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hold.previous));
}

TEST_F(PieControlTest, BackAndForwardMoveOnlyTheTopPage) {
  ASSERT_TRUE(Host());
  ASSERT_TRUE(web_->put_ContextMenuEnabled(VARIANT_TRUE) == S_OK);
  ASSERT_TRUE(Go("/form.html"));
  ASSERT_TRUE(Go("/top.html"));
  // The left frame's link loads another page into the right frame.
  Browser* engine = EngineOf();
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->ExecScript(engine->Top(), u"frames[0].document.getElementById('toRight').click()", u"javascript"),
            S_OK);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(engine->Top().frames.size(), 2u);
  EXPECT_NE(engine->Top().frames[1]->url.find(u"other.html"), std::u16string::npos);
  // The control's Back goes to the page before the frames, not to the
  // right frame's first page.
  HWND control = GetWindow(host_, GW_CHILD);
  qx::ui::TakeTrackedMenus();
  qx::ui::QueueMenuChoice(1);
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_TRUE(qx::test::Pump_until([&] { return !qx::ui::TakeTrackedMenus().empty(); }));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(engine->Top().url, Url("/form.html"));
  // Forward: the framed page as it starts, its frames' own pages.
  qx::ui::QueueMenuChoice(2);
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_TRUE(qx::test::Pump_until([&] { return !qx::ui::TakeTrackedMenus().empty(); }));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(engine->Top().url, Url("/top.html"));
  ASSERT_EQ(engine->Top().frames.size(), 2u);
  EXPECT_EQ(engine->Top().frames[1]->url, Url("/right.html"));
}

}  // namespace qx::html

namespace qx::html {

// The control on a thread of its own in a window of this thread, as the
// client's browser thread holds it: keys a person types reach that thread
// from the hardware keyboard (message source 2), keys posted to it do not.
TEST_F(PieControlTest, TypedKeysKeepTheirHardwareSourceOnTheControlsThread) {
  std::atomic<HWND> control{nullptr};
  std::mutex lock;
  std::vector<std::pair<WPARAM, UINT>> sources;  // key, message source
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND session = session_;
  std::atomic<DWORD> ownerId{0};
  std::atomic<bool> finished{false};
  std::thread owner([&] {
    ownerId = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND host = CreateWindowExW(0, kAtlHostWindowClass, kNewId, WS_CHILD | WS_VISIBLE, 0, 0, 240, 300, session,
                                nullptr, nullptr, nullptr);
    if (host) {
      control = GetWindow(host, GW_CHILD);
      SetFocus(control);
    }
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_KEYDOWN) {
        std::lock_guard<std::mutex> hold(lock);
        sources.emplace_back(message.wParam, GetMessageSource());
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (host) DestroyWindow(host);
    CoUninitialize();
    finished = true;
  });
  while (MsgWaitForMultipleObjectsEx(1, &ready, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0)
    qx::window::PumpUntilIdle();
  CloseHandle(ready);
  ASSERT_NE(control.load(), nullptr);
  EXPECT_EQ(GetFocus(), control.load());
  keybd_event('A', 0, 0, 0);
  keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
  PostMessageW(control, WM_KEYDOWN, 'B', 1);
  EXPECT_TRUE(qx::test::Pump_until([&] {
    std::lock_guard<std::mutex> hold(lock);
    return sources.size() == 2;
  }));
  {
    std::lock_guard<std::mutex> hold(lock);
    // Posted messages come before input, as the queue takes them.
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::pair<WPARAM, UINT>>{{'A', MSGSRC_HARDWARE_KEYBOARD},
                                                             {'B', MSGSRC_SOFTWARE_POST}}));
  }
  PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
  // The host's end tells this thread's session window: served meanwhile.
  EXPECT_TRUE(qx::test::Pump_until([&] { return finished.load(); }));
  owner.join();
}

}  // namespace qx::html
