// The kind-0 control in a test container, against the test web server:
// creation and the in-place calls, the events with the argument counts and
// types hosts read, the document interfaces on fixture elements, zoom,
// Save, the registry settings, the test controls and malformed calls.
#include "platform/html/web_browser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/codepage.h"
#include "platform/html/forms.h"
#include "platform/inet/bind_request.h"
#include "platform/windows.h"
#include "tests/platform/html/control_host.h"
#include "tests/platform/html/html_test.h"

namespace qx::html {
namespace {


using controlhost::EventSink;
using controlhost::TestSite;

// Default handling for each message: the container adds no behaviour of its own to what the tests
// observe in the control.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Asks for the interface named by T::kIid. The caller gets a reference of its own to release, and
// the one passed in is left alone. A null object and a refused interface both give nullptr, so a
// test can chain calls without checking in between and can use the null itself as proof that an
// element lacks an interface.
template <class T>
T* As(IUnknown* unknown) {
  T* out = nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(T::kIid, reinterpret_cast<void**>(&out)))) return nullptr;
  return out;
}

// Takes ownership of the string: it is copied by its stored length and then freed, so the BSTR
// must not be used afterwards. Null gives an empty string. This is what lets a test reuse one BSTR
// variable for a row of getters without leaking.
std::u16string Text(BSTR text) {
  std::u16string out = text ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text)) : u"";
  SysFreeString(text);
  return out;
}

// The caller owns the result and must free it, either with SysFreeString or by clearing the
// VARIANT it was put in. The copy ends at the first null character.
BSTR B(const char16_t* text) { return SysAllocString(reinterpret_cast<const OLECHAR*>(text)); }
BSTR Bstr(const std::u16string& text) { return B(text.c_str()); }

// SetUp makes the apartment, the container window, the site and the sink, but no control. A test
// calls Place itself, so it can first set the registry, the download flags or the quirks that have
// to be there when the control starts. Go and Settle then drive a navigation to its end, after
// which the site's calls, the sink's events and the server's requests can be compared. DropBrowser
// undoes it all and copes with a control the test has already let go.
class WebControl : public ServedPagesTest {
 protected:
  void SetUp() override {
    ServedPagesTest::SetUp();
    // ASSERT in the base's SetUp returns from that function alone, so its outcome has to be looked
    // at here. Without this the fixture would go on to build a container for a test that is not
    // going to run.
    if (IsSkipped() || HasFatalFailure()) return;
    // SUCCEEDED also accepts S_FALSE, the answer when this thread is already initialised. That too
    // counts as a call to balance, and DropBrowser makes the matching CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ContainerProc;
    windowClass.lpszClassName = u"QxTestContainer";
    // The result is not checked: this runs once per test, and a class left registered by an
    // earlier test serves as well. The assertion on the window below is what tells whether the
    // class can be used.
    RegisterClassW(&windowClass);
    container_ = CreateWindowExW(0, u"QxTestContainer", u"container", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(container_, nullptr);
    // The fixture keeps a reference to the site and the sink until DropBrowser, so their recorded
    // calls and events can still be read after the control has closed.
    site_ = new TestSite(container_);
    sink_ = new EventSink;
  }
  // Creates the control at the container's full 240 by 300 size, subscribes the sink and fetches
  // the browser interface, in that order, since the later steps need control_. A failed ASSERT
  // leaves this function but not the test that called it. A second call needs the earlier control
  // to have been released first, because the members are simply overwritten.
  void Place() {
    control_ = controlhost::PlaceControl(container_, site_, RECT{0, 0, 240, 300});
    ASSERT_NE(control_, nullptr);
    cookie_ = controlhost::Advise(control_, sink_);
    ASSERT_NE(cookie_, 0u);
    web_ = As<IWebBrowser2>(control_);
  }
  // Runs in the reverse order of creation: interfaces first, then the control, then the site and
  // sink, and COM last. The members are nulled as they go, so a test that released the control
  // itself passes through unharmed, and one that calls this midway can set up a new site and sink
  // and place another control.
  void DropBrowser() override {
    if (web_) web_->Release();
    web_ = nullptr;
    if (control_) {
      // The sink is cut off before Close. Some handlers capture locals of the test body by
      // reference, and an event fired during closing could reach them after that body has
      // returned.
      controlhost::Unadvise(control_, cookie_);
      if (IOleObject* object = As<IOleObject>(control_)) {
        object->Close(OLECLOSE_NOSAVE);
        // Clearing the site makes the object drop its pointer to the container's side before both
        // are released, so that neither keeps the other alive.
        object->SetClientSite(nullptr);
        object->Release();
      }
      control_->Release();
      control_ = nullptr;
    }
    if (site_) site_->Release();
    if (sink_) sink_->Release();
    site_ = nullptr;
    sink_ = nullptr;
    // Messages still queued are handled while COM is up; after CoUninitialize they could run code
    // that relies on it.
    qx::window::PumpUntilIdle();
    CoUninitialize();
  }
  std::u16string Url(const char* path) { return WidenUtf8(server_.Url(path)); }
  // Takes a path on the test server and waits for the load to end. False means that Navigate was
  // refused or that the load did not complete; in the first case Settle is not run at all, as
  // there is nothing to wait for. The post data stays the caller's.
  bool Go(const char* path, VARIANT* post = nullptr) {
    BSTR url = Bstr(Url(path));
    HRESULT hr = web_->Navigate(url, nullptr, nullptr, post, nullptr);
    SysFreeString(url);
    return SUCCEEDED(hr) && Settle();
  }
  // Needs a live control_. Completion of the load comes first, then the queue is emptied so that
  // messages posted along the way have arrived before the test compares anything. The result
  // speaks for the load alone.
  bool Settle() {
    bool done = RunUntilComplete(*BrowserOfControl(control_));
    qx::window::PumpUntilIdle();
    return done;
  }
  // Looks for the path between two spaces, as it stands in a request line such as "GET /other.html
  // HTTP/1.1". The trailing space makes the match exact: "/echo" does not count a request for
  // "/echo?kept=no". The count covers the server's whole log, so tests that load a page repeatedly
  // compare it with an earlier count.
  size_t RequestsFor(const char* path) {
    size_t n = 0;
    for (const auto& r : server_.Requests())
      if (r.raw.find(std::string(" ") + path + " ") != std::string::npos) ++n;
    return n;
  }
  // The caller releases the document. The comparison is with S_OK and not SUCCEEDED, so a success
  // code that comes without a document is also taken as none, and the dispatch pointer is not
  // touched then.
  IHTMLDocument2* Document() {
    IDispatch* dispatch = nullptr;
    if (web_->get_Document(&dispatch) != S_OK) return nullptr;
    IHTMLDocument2* document = As<IHTMLDocument2>(dispatch);
    dispatch->Release();
    return document;
  }
  // Looks the id up in the document's collection of all elements, leaving the index empty. Nothing
  // found gives nullptr, because As accepts a null pointer. VariantClear frees the BSTR made for
  // the name, and the caller releases the element.
  IHTMLElement* ById(IHTMLDocument2* document, const char16_t* id) {
    IHTMLElementCollection* all = nullptr;
    if (FAILED(document->get_all(&all))) return nullptr;
    VARIANT name, index;
    VariantInit(&name);
    VariantInit(&index);
    name.vt = VT_BSTR;
    name.bstrVal = B(id);
    IDispatch* found = nullptr;
    all->item(name, index, &found);
    VariantClear(&name);
    all->Release();
    IHTMLElement* element = As<IHTMLElement>(found);
    if (found) found->Release();
    return element;
  }

  HWND container_ = nullptr;
  TestSite* site_ = nullptr;
  EventSink* sink_ = nullptr;
  // control_ and web_ hold separate references to the same object. A test that lets the control go
  // by hand must release both and null them, or DropBrowser would release them again.
  IUnknown* control_ = nullptr;
  IWebBrowser2* web_ = nullptr;
  // Belongs to the current control_ and means nothing once that has gone; Unadvise needs the pair.
  DWORD cookie_ = 0;
};

TEST_F(WebControl, CreatedPlacedAndClosedThroughItsSite) {
  Place();
  // Comparing the whole list fixes the order of the site's calls and also that no further call is
  // made.
  EXPECT_EQ(site_->calls, (std::vector<std::string>{"CanInPlaceActivate", "OnInPlaceActivate", "GetWindowContext",
                                                    "OnUIActivate"}));
  // The control window is the container's last child; inside it the view,
  // and the document window as the view's first child.
  HWND control = GetWindow(GetWindow(container_, GW_CHILD), GW_HWNDLAST);
  EXPECT_EQ(control, ControlWindowOf(control_));
  HWND view = GetWindow(control, GW_CHILD);
  WCHAR name[64] = {};
  GetClassNameW(view, name, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"Shell DocObject View");
  EXPECT_EQ(GetWindow(view, GW_CHILD), DocumentWindowOf(control_));
  HWND reported = nullptr;
  IOleInPlaceObject* inPlace = As<IOleInPlaceObject>(control_);
  ASSERT_NE(inPlace, nullptr);
  EXPECT_EQ(inPlace->GetWindow(&reported), S_OK);
  EXPECT_EQ(reported, control);
  RECT moved{10, 20, 110, 220};
  EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
  // Only the size is compared: SetObjectRects takes coordinates within the container, while
  // GetWindowRect answers in screen coordinates. The rectangle {10, 20, 110, 220} gives 110 - 10 =
  // 100 across and 220 - 20 = 200 down.
  RECT placed{};
  GetWindowRect(control, &placed);
  EXPECT_EQ(placed.right - placed.left, 100);
  EXPECT_EQ(placed.bottom - placed.top, 200);
  EXPECT_EQ(inPlace->SetObjectRects(nullptr, nullptr), E_INVALIDARG);
  IOleObject* object = As<IOleObject>(control_);
  EXPECT_EQ(object->DoVerb(OLEIVERB_HIDE, nullptr, site_, 0, container_, nullptr), S_OK);
  EXPECT_FALSE(IsWindowVisible(control));
  // Drops the activation calls recorded so far, so that the list after Close holds the
  // deactivation alone: the user interface first, then the place in the container, the reverse of
  // how they were activated.
  site_->calls.clear();
  EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(site_->calls, (std::vector<std::string>{"OnUIDeactivate", "OnInPlaceDeactivate"}));
  EXPECT_FALSE(IsWindow(control));
  // What the host does after Close is harmless.
  EXPECT_EQ(inPlace->UIDeactivate(), S_OK);
  EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
  inPlace->Release();
  object->Release();
}

// The arguments each event carries, as DISPPARAMS holds them (last first).
struct EventShape {
  DISPID id;
  std::vector<VARTYPE> types;
};
// Hosts receive most arguments as a VARIANT that points to another VARIANT, so the value has to be
// reached through pvarVal.
constexpr VARTYPE kRefVariant = VT_BYREF | VT_VARIANT;
// Since the last argument comes first, BeforeNavigate2 has its cancel flag at index 0, its post
// data at index 2 and the browser object at index 6. The handlers in the tests below use those
// positions directly, so a change to a row here means a change there too.
const EventShape kShapes[] = {
    {DISPID_BEFORENAVIGATE2,
     {VT_BYREF | VT_BOOL, kRefVariant, kRefVariant, kRefVariant, kRefVariant, kRefVariant, VT_DISPATCH}},
    {DISPID_DOWNLOADBEGIN, {}},
    {DISPID_DOWNLOADCOMPLETE, {}},
    {DISPID_PROGRESSCHANGE, {VT_I4, VT_I4}},
    {DISPID_NAVIGATECOMPLETE2, {kRefVariant, VT_DISPATCH}},
    {DISPID_TITLECHANGE, {VT_BSTR}},
    {DISPID_DOCUMENTCOMPLETE, {kRefVariant, VT_DISPATCH}},
    {DISPID_COMMANDSTATECHANGE, {VT_BOOL, VT_I4}},
    {DISPID_NEWWINDOW2, {VT_BYREF | VT_BOOL, VT_BYREF | VT_DISPATCH}},
};

// Checks each recorded event against the table, both the types and the count the caller gave. An
// event with no row fails as unexpected, so a new event needs a row. The older BeforeNavigate has
// none, and the test that provokes it does not come through here.
void ExpectShapes(const EventSink& sink) {
  for (const auto& e : sink.events) {
    bool known = false;
    for (const auto& shape : kShapes)
      if (shape.id == e.id) {
        known = true;
        EXPECT_EQ(e.types, shape.types) << "event " << e.id;
        EXPECT_EQ(e.count, shape.types.size()) << "event " << e.id;
      }
    EXPECT_TRUE(known) << "unexpected event " << e.id;
  }
}

// Tells whether the wanted ids occur in this order, with others allowed in between. For wanted {A,
// B}, the ids A, X, B move the position from 0 to 1, leave it there, then move it to 2, which is a
// match; B, A stop at 1, which is not. Testing the position first keeps the loop from reading past
// the list once everything is found. An empty list matches.
bool Contains(const std::vector<DISPID>& ids, std::initializer_list<DISPID> wanted) {
  size_t at = 0;
  for (DISPID id : ids)
    if (at < wanted.size() && id == wanted.begin()[at]) ++at;
  return at == wanted.size();
}

// The cases share one control and run in order, each starting from the page the last one left:
// submit needs the form page, back needs the entry submit added, and the frame link needs the
// frameset. They cannot be reordered or run alone.
TEST_F(WebControl, EventTableOfEachAction) {
  Place();
  struct Case {
    const char* name;
    // An ASSERT inside one of these lambdas ends the lambda only. The loop then still compares the
    // events and goes on to the next case, so one failure can bring others after it.
    std::function<void()> act;
    std::initializer_list<DISPID> inOrder;  // a subsequence of what fires
  };
  IHTMLDocument2* document = nullptr;
  const Case cases[] = {
      {"navigate", [&] { ASSERT_TRUE(Go("/form.html")); },
       {DISPID_BEFORENAVIGATE2, DISPID_DOWNLOADBEGIN, DISPID_NAVIGATECOMPLETE2, DISPID_TITLECHANGE,
        DISPID_DOWNLOADCOMPLETE, DISPID_DOCUMENTCOMPLETE}},
      {"submit", [&] {
         document = Document();
         IHTMLElement* get = ById(document, u"g");
         IHTMLFormElement* form = As<IHTMLFormElement>(get);
         ASSERT_NE(form, nullptr);
         EXPECT_EQ(form->submit(), S_OK);
         form->Release();
         get->Release();
         document->Release();
         ASSERT_TRUE(Settle());
       },
       {DISPID_BEFORENAVIGATE2, DISPID_DOWNLOADBEGIN, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE,
        DISPID_COMMANDSTATECHANGE}},
      {"back", [&] { ASSERT_EQ(web_->GoBack(), S_OK); ASSERT_TRUE(Settle()); },
       {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}},
      {"frames", [&] {
         ASSERT_TRUE(Go("/top.html"));
         // The frames' pages complete before the top.
         std::vector<std::u16string> completed;
         for (const auto& e : sink_->events)
           if (e.id == DISPID_DOCUMENTCOMPLETE) completed.push_back(e.url);
         // One completion for each of the two frames and one for the top page. Only the last is
         // compared by address, so the frames may finish in either order.
         ASSERT_EQ(completed.size(), 3u);
         EXPECT_EQ(completed.back(), Url("/top.html"));
       },
       {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_BEFORENAVIGATE2, DISPID_DOCUMENTCOMPLETE,
        DISPID_DOCUMENTCOMPLETE}},
      {"link in a frame", [&] {
         // The left frame's link, reached through the frame's window.
         document = Document();
         IHTMLFramesCollection2* frames = nullptr;
         ASSERT_EQ(document->get_frames(&frames), S_OK);
         VARIANT at, window;
         VariantInit(&at);
         at.vt = VT_BSTR;
         at.bstrVal = B(u"left");
         // The returned VARIANT owns the frame's window. The interface taken from it below has a
         // reference of its own, so both the Release and the VariantClear further down are needed.
         ASSERT_EQ(frames->item(&at, &window), S_OK);
         VariantClear(&at);
         IHTMLWindow2* left = As<IHTMLWindow2>(window.pdispVal);
         IHTMLDocument2* leftDocument = nullptr;
         ASSERT_EQ(left->get_document(&leftDocument), S_OK);
         IHTMLElement* link = ById(leftDocument, u"toRight");
         ASSERT_NE(link, nullptr);
         EXPECT_EQ(link->click(), S_OK);
         link->Release();
         leftDocument->Release();
         left->Release();
         VariantClear(&window);
         frames->Release();
         document->Release();
         ASSERT_TRUE(Settle());
       },
       {DISPID_BEFORENAVIGATE2, DISPID_DOWNLOADBEGIN, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves just the events of this case for the comparison, without those of the load before it.
    sink_->events.clear();
    c.act();
    EXPECT_TRUE(Contains(sink_->Ids(), c.inOrder));
    ExpectShapes(*sink_);
  }
  // Counts over the whole test: the form was sent once, with the space in its value encoded as a
  // plus, and going back did not send it again. The second page was fetched once, by the link in
  // the frame.
  EXPECT_EQ(RequestsFor("/get?q=a+b"), 1u);
  EXPECT_EQ(RequestsFor("/other.html"), 1u);
}

TEST_F(WebControl, BeforeNavigateCarriesPostDataAndCancels) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  std::string seenPost;
  // Notes the post data as a host would find it and then sets the cancel flag, through the pointer
  // in argument 0, to stop the navigation.
  sink_->onEvent = [&](DISPID id, DISPPARAMS* p) {
    if (id != DISPID_BEFORENAVIGATE2) return;
    // Follow the references to the bytes, as hosts do.
    const VARIANT* post = &p->rgvarg[2];
    while (post->vt == kRefVariant) post = post->pvarVal;
    // The length comes from the array's bound, not from a terminator: here 5 elements give the 5
    // characters of "a=b&c". If the argument has another type, seenPost stays empty and the
    // comparison below fails.
    if (post->vt == (VT_ARRAY | VT_UI1))
      seenPost.assign(static_cast<const char*>(post->parray->pvData), post->parray->rgsabound[0].cElements);
    *p->rgvarg[0].pboolVal = VARIANT_TRUE;
  };
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 5);
  // Five bytes without the literal's terminating null, to match the five elements the array was
  // created with.
  memcpy(array->pvData, "a=b&c", 5);
  VARIANT post;
  VariantInit(&post);
  post.vt = VT_ARRAY | VT_UI1;
  post.parray = array;
  // Taken after the form page has loaded and settled, so that any difference later is due to the
  // cancelled navigation.
  size_t before = server_.Requests().size();
  // A cancelled navigation still counts as success: the call is not refused, and the page already
  // shown is complete. That is why the server's request count, and not this result, proves the
  // cancelling.
  ASSERT_TRUE(Go("/echo", &post));
  // Destroys the array along with the VARIANT, so there is no separate SafeArrayDestroy.
  VariantClear(&post);
  EXPECT_EQ(seenPost, "a=b&c");
  EXPECT_EQ(server_.Requests().size(), before) << "a cancelled navigation reached the server";
}

TEST_F(WebControl, NoHistoryFlagReplacesTheCurrentEntry) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  ASSERT_TRUE(Go("/submit.html"));
  VARIANT flags;
  VariantInit(&flags);
  flags.vt = VT_I4;
  // Traced through the history: form and submit are entered, then fields takes the place of
  // submit, so going back lands on form. With the flag ignored, fields would be a third entry and
  // going back would land on submit.
  flags.lVal = navNoHistory;
  BSTR url = Bstr(Url("/fields.html"));
  ASSERT_EQ(web_->Navigate(url, &flags, nullptr, nullptr, nullptr), S_OK);
  SysFreeString(url);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(web_->GoBack(), S_OK);
  ASSERT_TRUE(Settle());
  BSTR location = nullptr;
  web_->get_LocationURL(&location);
  EXPECT_EQ(Text(location), Url("/form.html")) << "the page it replaced is not in the history";
}

TEST_F(WebControl, NavigateRefusesMalformedArguments) {
  Place();
  VARIANT wrong, byRefToNothing, bigArray, twoDims;
  VariantInit(&wrong);
  wrong.vt = VT_BOOL;
  VariantInit(&byRefToNothing);
  byRefToNothing.vt = VT_BYREF | VT_I4;
  byRefToNothing.plVal = nullptr;
  // An array that claims more bytes than any post may carry (its data is
  // never read).
  SAFEARRAY huge{1, 0, 1, 0, nullptr, {{kMaxNavigatePostBytes + 1, 0}}};
  VariantInit(&bigArray);
  bigArray.vt = VT_ARRAY | VT_UI1;
  // The two arrays are structures on the stack with no data behind them. Their VARIANTs must not
  // be passed to VariantClear, which would try to free them.
  bigArray.parray = &huge;
  // Says two dimensions while the structure has room for one bound, so the refusal has to come
  // from the dimension count before further bounds are looked at.
  SAFEARRAY flat{2, 0, 1, 0, nullptr, {{0, 0}}};
  VariantInit(&twoDims);
  twoDims.vt = VT_ARRAY | VT_UI1;
  twoDims.parray = &flat;
  BSTR good = B(u"http://127.0.0.1/");
  // An allocated string of length zero, which is a different input from the null pointer of the
  // first case.
  BSTR empty = SysAllocStringLen(nullptr, 0);
  struct Case {
    const char* name;
    BSTR url;
    VARIANT *flags, *target, *post, *headers;
  } cases[] = {
      {"null url", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"empty url", empty, nullptr, nullptr, nullptr, nullptr},
      {"flags not a number", good, &wrong, nullptr, nullptr, nullptr},
      {"flags by reference to nothing", good, &byRefToNothing, nullptr, nullptr, nullptr},
      {"target not text", good, nullptr, &wrong, nullptr, nullptr},
      {"post data not bytes", good, nullptr, nullptr, &wrong, nullptr},
      {"post data too large", good, nullptr, nullptr, &bigArray, nullptr},
      {"post data of two dimensions", good, nullptr, nullptr, &twoDims, nullptr},
      {"headers not text", good, nullptr, nullptr, nullptr, &wrong},
  };
  // Each row is wrong in one argument only, so a failure points at the check for that argument.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(web_->Navigate(c.url, c.flags, c.target, c.post, c.headers), E_INVALIDARG);
  }
  EXPECT_TRUE(sink_->events.empty()) << "a refused call started a navigation";
  // Well formed, but nothing can fetch it: the caller hears of it.
  BSTR unknown = B(u"nosuch://host/page");
  EXPECT_EQ(web_->Navigate(unknown, nullptr, nullptr, nullptr, nullptr), E_FAIL);
  SysFreeString(unknown);
  SysFreeString(good);
  SysFreeString(empty);
}

TEST_F(WebControl, WindowOpenFiresNewWindowAndOpensNothing) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  // Both answers to the event are tried, because a page must not get a new window even when the
  // host does not cancel.
  for (bool cancel : {true, false}) {
    sink_->events.clear();
    sink_->onEvent = [&](DISPID id, DISPPARAMS* p) {
      if (id == DISPID_NEWWINDOW2) *p->rgvarg[0].pboolVal = cancel ? VARIANT_TRUE : VARIANT_FALSE;
    };
    IHTMLDocument2* document = Document();
    IHTMLWindow2* window = nullptr;
    ASSERT_EQ(document->get_parentWindow(&window), S_OK);
    BSTR code = B(u"window.open('/other.html')");
    EXPECT_EQ(window->execScript(code, nullptr, nullptr), S_OK);
    SysFreeString(code);
    window->Release();
    document->Release();
    Settle();
    // An exact comparison: a BeforeNavigate2 after the event would mean that the address was
    // opened after all, perhaps in the same window.
    EXPECT_EQ(sink_->Ids(), (std::vector<DISPID>{DISPID_NEWWINDOW2}));
    ExpectShapes(*sink_);
  }
  EXPECT_EQ(RequestsFor("/other.html"), 0u);
}

TEST_F(WebControl, DownloadFlagsDecideWhetherImagesAreFetched) {
  for (LONG flags : {LONG{0}, LONG{DLCTL_DLIMAGES}}) {
    SCOPED_TRACE(flags);
    // Changed on the site between two navigations of the same control. The second round therefore
    // shows that the flags are asked for again and not kept from when the control was placed.
    site_->downloadFlags = flags;
    if (!control_) Place();
    // The difference counts this round's fetches alone. The round without images goes first, so no
    // earlier fetch can stand in for the one expected in the second.
    size_t before = RequestsFor("/dot.png");
    site_->calls.clear();
    ASSERT_TRUE(Go("/images.html"));
    EXPECT_EQ(site_->calls.front(), "Ambient -5512") << "the site is asked before the navigation";
    EXPECT_EQ(RequestsFor("/dot.png") - before, flags ? 1u : 0u);
  }
}

TEST_F(WebControl, DocumentInterfacesOnFixtureElements) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  IHTMLDocument2* document = Document();
  ASSERT_NE(document, nullptr);
  BSTR text = nullptr;
  EXPECT_EQ(document->get_readyState(&text), S_OK);
  EXPECT_EQ(Text(text), u"complete");
  EXPECT_EQ(document->get_URL(&text), S_OK);
  EXPECT_EQ(Text(text), Url("/form.html"));
  IHTMLElementCollection* forms = nullptr;
  ASSERT_EQ(document->get_forms(&forms), S_OK);
  LONG count = 0;
  forms->get_length(&count);
  EXPECT_EQ(count, 2);
  forms->Release();

  // A text input: its interfaces, value, outer HTML with the value, text range.
  IHTMLElement* who = ById(document, u"who");
  ASSERT_NE(who, nullptr);
  who->get_tagName(&text);
  EXPECT_EQ(Text(text), u"INPUT");
  LONG index = -1;
  who->get_sourceIndex(&index);
  // Index 0 is the first element of the document, so an input within the page has to come later.
  // The value is kept to recognise the element again below.
  EXPECT_GT(index, 0);
  IHTMLInputTextElement* input = As<IHTMLInputTextElement>(who);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(As<IHTMLTextAreaElement>(who), nullptr) << "an input is no text area";
  EXPECT_EQ(As<IHTMLInputFileElement>(who), nullptr);
  BSTR value = B(u"Bo");
  EXPECT_EQ(input->put_value(value), S_OK);
  SysFreeString(value);
  who->get_outerHTML(&text);
  std::u16string outer = Text(text);
  // The markup is built from the current state: the value just set appears in it, written without
  // quotes.
  EXPECT_NE(outer.find(u" value=Bo"), std::u16string::npos) << NarrowUtf8(outer);
  IHTMLTxtRange* range = nullptr;
  ASSERT_EQ(input->createTextRange(&range), S_OK);
  value = B(u"Cy");
  range->put_text(value);
  SysFreeString(value);
  range->get_text(&text);
  EXPECT_EQ(Text(text), u"Cy");
  range->Release();
  input->Release();
  EXPECT_EQ(who->get_innerText(&text), DISP_E_MEMBERNOTFOUND) << "an input has no inner text";

  // Focus through IHTMLElement2 makes it the document's active element.
  IHTMLElement2* who2 = As<IHTMLElement2>(who);
  SHORT tab = -2;
  who2->get_tabIndex(&tab);
  EXPECT_EQ(tab, 0);
  EXPECT_EQ(who2->focus(), S_OK);
  IHTMLElement* active = nullptr;
  ASSERT_EQ(document->get_activeElement(&active), S_OK);
  LONG activeIndex = -1;
  active->get_sourceIndex(&activeIndex);
  // Compares positions in the document and not pointers, since two interface pointers to one
  // element need not be equal.
  EXPECT_EQ(activeIndex, index);
  active->Release();
  who2->Release();
  who->Release();

  // Option buttons, selects, text areas, files and forms.
  IHTMLElement* check = ById(document, u"c2");
  IHTMLOptionButtonElement* option = As<IHTMLOptionButtonElement>(check);
  ASSERT_NE(option, nullptr);
  option->put_indeterminate(VARIANT_TRUE);
  VARIANT_BOOL flag = VARIANT_FALSE;
  option->get_indeterminate(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  option->put_checked(VARIANT_TRUE);
  option->get_checked(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  option->Release();
  check->Release();
  IHTMLElement* list = ById(document, u"s");
  IHTMLSelectElement* select = As<IHTMLSelectElement>(list);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->put_selectedIndex(2), S_OK);
  // The list has three options, so 2 is the last valid index and 3 is one too many. The read that
  // follows shows that the refused call left the selection at 2.
  EXPECT_EQ(select->put_selectedIndex(3), E_INVALIDARG);
  LONG selected = -1;
  select->get_selectedIndex(&selected);
  EXPECT_EQ(selected, 2);
  select->Release();
  list->Release();
  IHTMLElement* area = ById(document, u"t");
  IHTMLTextAreaElement* textArea = As<IHTMLTextAreaElement>(area);
  ASSERT_NE(textArea, nullptr);
  textArea->get_value(&text);
  // The line break is read back as a single newline character.
  EXPECT_EQ(Text(text), u"caf\u00e9\ntwo");
  textArea->Release();
  area->Release();
  IHTMLElement* up = ById(document, u"up");
  IHTMLInputFileElement* file = As<IHTMLInputFileElement>(up);
  EXPECT_NE(file, nullptr);
  if (file) file->Release();
  up->Release();
  IHTMLElement* formElement = ById(document, u"f");
  IHTMLFormElement* form = As<IHTMLFormElement>(formElement);
  ASSERT_NE(form, nullptr);
  form->get_name(&text);
  EXPECT_EQ(Text(text), u"order");
  VARIANT name, none;
  VariantInit(&name);
  VariantInit(&none);
  name.vt = VT_BSTR;
  name.bstrVal = B(u"pw");
  IDispatch* pw = nullptr;
  EXPECT_EQ(form->item(name, none, &pw), S_OK);
  ASSERT_NE(pw, nullptr);
  pw->Release();
  VariantClear(&name);
  form->Release();
  // An element that lacks an interface answers E_NOINTERFACE.
  void* nothing = nullptr;
  // Calls QueryInterface directly because the exact code matters here, and As turns every failure
  // into a null pointer.
  EXPECT_EQ(formElement->QueryInterface(IID_IHTMLInputElement, &nothing), E_NOINTERFACE);
  formElement->Release();

  // The iframe: a frame element with its page's browser and window.
  IHTMLFramesCollection2* frames = nullptr;
  ASSERT_EQ(document->get_frames(&frames), S_OK);
  frames->get_length(&count);
  EXPECT_EQ(count, 1);
  VARIANT at, window;
  VariantInit(&at);
  at.vt = VT_I4;
  at.lVal = 0;
  ASSERT_EQ(frames->item(&at, &window), S_OK);
  // The way from a frame to its browser object that hosts take: the frame's window is asked for
  // the browser as a service.
  IServiceProvider* provider = As<IServiceProvider>(window.pdispVal);
  IWebBrowser2* frameBrowser = nullptr;
  ASSERT_EQ(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&frameBrowser)),
            S_OK);
  frameBrowser->get_LocationURL(&text);
  EXPECT_EQ(Text(text), u"about:blank");
  frameBrowser->Release();
  provider->Release();
  VariantClear(&window);
  // There is one frame, so 0 is the only valid index.
  at.lVal = 5;
  EXPECT_EQ(frames->item(&at, &window), E_INVALIDARG);
  frames->Release();
  document->Release();
}

TEST_F(WebControl, GeometryScrollingAndZoomThroughTheDocument) {
  Place();
  ASSERT_TRUE(Go("/long.html"));
  IHTMLDocument2* document = Document();
  IHTMLElement* body = nullptr;
  ASSERT_EQ(document->get_body(&body), S_OK);
  IHTMLElement2* body2 = As<IHTMLElement2>(body);
  LONG height = 0, top = -1;
  body2->get_scrollHeight(&height);
  // A borrowed pointer with nothing to release. It gives the expected values from inside the
  // control, to compare with what the interfaces report.
  PageLayout* layout = ViewOfControl(control_)->LayoutOf(BrowserOfControl(control_)->Top());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(height, layout->ScrollHeight());
  EXPECT_GT(height, 300);
  EXPECT_EQ(body2->put_scrollTop(50), S_OK);
  body2->get_scrollTop(&top);
  EXPECT_EQ(top, 50);
  // The window's own bar follows the page.
  HWND view = DocumentWindowOf(control_);
  EXPECT_TRUE(GetWindowLongW(view, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(view, SB_VERT, &info);
  EXPECT_EQ(info.nPos, 50);
  // Scroll positions count from 0 and the maximum is included, so a page of height pixels ends at
  // height - 1.
  EXPECT_EQ(info.nMax, height - 1);
  // A tap on the bar's lower arrow scrolls by a line (the window module's
  // own bar sends WM_VSCROLL).
  SendMessageW(view, WM_VSCROLL, SB_LINEDOWN, 0);
  body2->get_scrollTop(&top);
  // One line is 8 pixels: 50 + 8 = 58.
  EXPECT_EQ(top, 58);
  // Goes to the end and then tries one line more. The position has to stay at the page height less
  // the visible height and not run past it.
  SendMessageW(view, WM_VSCROLL, SB_BOTTOM, 0);
  SendMessageW(view, WM_VSCROLL, SB_LINEDOWN, 0);
  LONG bottom = 0;
  body2->get_scrollTop(&bottom);
  EXPECT_EQ(bottom, height - layout->ClientHeight());
  BSTR component = nullptr;
  EXPECT_EQ(body2->componentFromPoint(10, 10, &component), S_OK);
  EXPECT_EQ(Text(component), u"");
  IHTMLElement* hit = nullptr;
  EXPECT_EQ(document->elementFromPoint(10, 10, &hit), S_OK);
  EXPECT_NE(hit, nullptr);
  if (hit) hit->Release();
  body2->Release();
  body->Release();

  // Zoom through the document's command target.
  IOleCommandTarget* target = As<IOleCommandTarget>(document);
  ASSERT_NE(target, nullptr);
  VARIANT in, out;
  VariantInit(&in);
  VariantInit(&out);
  in.vt = VT_I4;
  // Each level is set with an input and no output, then read with an output and no input. Asking
  // the layout as well shows that the level took effect and was not merely stored. The order 0, 4,
  // 2 makes each step a real change.
  for (LONG level : {LONG{0}, LONG{4}, LONG{2}}) {
    in.lVal = level;
    EXPECT_EQ(target->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &in, nullptr), S_OK);
    EXPECT_EQ(target->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &out), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, level);
    EXPECT_EQ(layout->Zoom(), level);
  }
  in.lVal = 7;
  EXPECT_EQ(target->Exec(nullptr, OLECMDID_ZOOM, 0, &in, nullptr), E_INVALIDARG);
  // The input still holds the 7 refused just above, yet the answer concerns the group: the command
  // group is judged before the argument.
  EXPECT_EQ(target->Exec(&CGID_DocHostCommandHandler, OLECMDID_ZOOM, 0, &in, nullptr), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_EQ(target->Exec(nullptr, 99, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
  target->Release();
  document->Release();
}

TEST_F(WebControl, SaveWritesTheBytesAsReceived) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  // Opened as binary so that line ends are not converted; the comparison below is byte for byte.
  std::ifstream in(QX_HTML_TEST_DIR "/pages/form.html", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  IHTMLDocument2* document = Document();
  // A script changes the page; Save still gives what came.
  IHTMLElement* who = ById(document, u"who");
  BSTR changed = B(u"changed");
  who->put_innerText(changed);
  SysFreeString(changed);
  who->Release();
  // The control and its document each offer saving, and both have to give the same bytes.
  for (IUnknown* saver : {static_cast<IUnknown*>(control_), static_cast<IUnknown*>(document)}) {
    IPersistStreamInit* persist = As<IPersistStreamInit>(saver);
    ASSERT_NE(persist, nullptr);
    IStream* stream = nullptr;
    // With TRUE the stream frees its memory block on its last release. The bytes are therefore
    // copied to a string first, and the block is not freed separately.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(persist->Save(stream, FALSE), S_OK);
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    // Uses the stream's own length: the memory block beneath it may have been rounded up to a
    // larger size.
    std::string saved(static_cast<const char*>(GlobalLock(memory)), stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    EXPECT_EQ(saved, file.str());
    stream->Release();
    persist->Release();
  }
  document->Release();
}

// An element object the host holds keeps its element when the page's
// script removes it: it reads and writes as before, and the node is freed
// once the object goes too.
TEST_F(WebControl, AnElementObjectKeepsItsElementAfterAScriptRemovesIt) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  IHTMLDocument2* document = Document();
  IHTMLWindow2* window = nullptr;
  ASSERT_EQ(document->get_parentWindow(&window), S_OK);
  IHTMLElement* who = ById(document, u"who");
  ASSERT_NE(who, nullptr);
  qx::html::Document& page = *BrowserOfControl(control_)->Top().document;
  // Counted while the host already holds the element, so the two comparisons below measure the
  // effect of removing and releasing it.
  const size_t live = page.LiveNodes();
  auto run = [&](const char16_t* text) {
    BSTR code = B(text);
    EXPECT_EQ(window->execScript(code, nullptr, nullptr), S_OK);
    SysFreeString(code);
    // The engine frees removed nodes from a timer of its own.
    qx::inet::PumpMessagesUntil([] { return false; }, 100);
  };
  BSTR html = nullptr;
  ASSERT_EQ(who->get_outerHTML(&html), S_OK);
  const std::u16string before = Text(html);
  // The script clears its own variable at the end. Otherwise the engine would keep a reference,
  // and the node could not go when the host lets go of it.
  run(u"var who = document.getElementById('who'); who.parentNode.removeChild(who); who = null;");
  ASSERT_EQ(who->get_outerHTML(&html), S_OK);
  EXPECT_EQ(Text(html), before);
  IHTMLInputTextElement* text = As<IHTMLInputTextElement>(who);
  ASSERT_NE(text, nullptr);
  BSTR value = B(u"Bo");
  EXPECT_EQ(text->put_value(value), S_OK);
  SysFreeString(value);
  value = nullptr;
  ASSERT_EQ(text->get_value(&value), S_OK);
  EXPECT_EQ(Text(value), u"Bo");
  // The removed node still counts as live, because text and who both refer to it.
  EXPECT_EQ(page.LiveNodes(), live);
  text->Release();
  who->Release();
  // A script with no effect of its own; what is needed is the wait inside run, which gives the
  // engine time to free the node now that both references are gone. The count then falls by
  // exactly one.
  run(u"1");
  EXPECT_EQ(page.LiveNodes(), live - 1);
  window->Release();
  document->Release();
}

TEST_F(WebControl, ScriptsThroughExecScriptAndTheirErrors) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  IHTMLDocument2* document = Document();
  IHTMLWindow2* window = nullptr;
  ASSERT_EQ(document->get_parentWindow(&window), S_OK);
  BSTR code = B(u"document.title = 'Changed'");
  EXPECT_EQ(window->execScript(code, nullptr, nullptr), S_OK);
  SysFreeString(code);
  BSTR title = nullptr;
  document->get_title(&title);
  EXPECT_EQ(Text(title), u"Changed");
  code = B(u"x = ");
  // An incomplete statement fails while the code is parsed, and the caller of execScript gets that
  // as the result.
  EXPECT_EQ(window->execScript(code, nullptr, nullptr), kScriptSyntaxError);
  SysFreeString(code);
  // A page's own error asks the site, which says go on: no message box.
  qx::ui::ResetMessageBoxes();
  site_->calls.clear();
  code = B(u"document.getElementById('bt').onclick = function () { nothing.here(); }");
  // Succeeds because it merely installs the handler. The error comes at the click, and it goes to
  // the site and not to the caller: click still answers S_OK.
  EXPECT_EQ(window->execScript(code, nullptr, nullptr), S_OK);
  SysFreeString(code);
  IHTMLElement* button = ById(document, u"bt");
  EXPECT_EQ(button->click(), S_OK);
  button->Release();
  EXPECT_EQ(std::count(site_->calls.begin(), site_->calls.end(), "Exec 40"), 1);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  // window.close() asks the host through the control window.
  HWND control = ControlWindowOf(control_);
  qx::window::RecordMessages(control, true);
  code = B(u"window.close()");
  EXPECT_EQ(window->execScript(code, nullptr, nullptr), S_OK);
  SysFreeString(code);
  qx::window::PumpUntilIdle();
  bool closed = false;
  // Takes the recorded messages out and looks for WM_CLOSE among them, wherever it stands, since
  // other messages may have been received too.
  for (const auto& m : qx::window::TakeReceivedMessages(control)) closed = closed || m.message == WM_CLOSE;
  EXPECT_TRUE(closed);
  EXPECT_TRUE(IsWindow(control)) << "the host, not the control, ends the session";
  window->Release();
  document->Release();
}

// A page's own script changing the page with no input around it (a timer
// here) has the control lay the page out and paint it again.
TEST_F(WebControl, APageChangedByItsTimerIsPaintedAgain) {
  Place();
  ASSERT_TRUE(Go("/form.html"));
  Context& top = BrowserOfControl(control_)->Top();
  ASSERT_EQ(BrowserOfControl(control_)->ExecScript(
                top, u"setTimeout(function () { var p = document.createElement('p'); p.id = 'late';"
                     u" p.innerHTML = 'added'; document.body.appendChild(p); }, 50)"),
            S_OK);
  // Paints the loaded page completely before recording starts, so that a WM_PAINT seen later comes
  // from the change.
  qx::window::PumpUntilIdle();
  HWND view = DocumentWindowOf(control_);
  qx::window::RecordMessages(view, true);
  ASSERT_TRUE(qx::inet::PumpMessagesUntil([&] { return GetElementById(*top.document, u"late") != nullptr; }, 10000));
  // The element can exist before the page has been laid out and painted again; this lets that work
  // finish.
  qx::window::PumpUntilIdle();
  bool painted = false;
  for (const auto& m : qx::window::TakeReceivedMessages(view)) painted = painted || m.message == WM_PAINT;
  qx::window::RecordMessages(view, false);
  EXPECT_TRUE(painted);
  RECT late;
  ASSERT_NE(ViewOfControl(control_)->LayoutOf(top), nullptr);
  // A placement for the new paragraph shows that the layout was redone with it, and that the paint
  // was not just of the old picture.
  EXPECT_TRUE(ViewOfControl(control_)->LayoutOf(top)->Placement(GetElementById(*top.document, u"late"), late));
}

TEST_F(WebControl, TestControlsOfOtherControlVersions) {
  struct Case {
    const char* name;
    WebBrowserQuirks quirks;
  };
  WebBrowserQuirks denied, notReady, atl, reordered, doubled, failing;
  denied.execScriptDenials = 2;
  notReady.notReadyReads = 2;
  atl.atlHostedView = true;
  reordered.downloadCompleteLast = true;
  doubled.doubleTypedCharacter = true;
  failing.failCreation = true;
  // A control that cannot be created.
  SetWebBrowserQuirks(failing);
  // Starts as null and has to stay so: a failed creation must not hand out an object.
  IUnknown* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            E_FAIL);
  EXPECT_EQ(none, nullptr);
  for (const auto& quirks : {denied, notReady, atl, reordered, doubled}) {
    // The settings are global and apply to the control created next. They are reset right after
    // Place, so the checks below also show that a control keeps the quirks it was created with.
    SetWebBrowserQuirks(quirks);
    Place();
    SetWebBrowserQuirks({});
    sink_->events.clear();
    ASSERT_TRUE(Go("/fields.html"));
    IHTMLDocument2* document = Document();
    IHTMLWindow2* window = nullptr;
    document->get_parentWindow(&window);
    BSTR code = B(u"1");
    BSTR state = nullptr;
    // Two refusals are configured, so the first two calls fail and the third, made for each
    // control, succeeds.
    if (quirks.execScriptDenials) {
      EXPECT_EQ(window->execScript(code, nullptr, nullptr), E_ACCESSDENIED);
      EXPECT_EQ(window->execScript(code, nullptr, nullptr), E_ACCESSDENIED);
    }
    EXPECT_EQ(window->execScript(code, nullptr, nullptr), S_OK);
    SysFreeString(code);
    // The state reads as interactive for the configured number of reads, 2 for that control and 0
    // for the rest, and as complete from then on.
    for (int i = 0; i < quirks.notReadyReads; ++i) {
      document->get_readyState(&state);
      EXPECT_EQ(Text(state), u"interactive");
    }
    document->get_readyState(&state);
    EXPECT_EQ(Text(state), u"complete");
    std::vector<DISPID> ids = sink_->Ids();
    // This control has one window more between the view and the document window, and it fires the
    // older BeforeNavigate in place of BeforeNavigate2. Only the first four characters of the
    // class name are compared.
    if (quirks.atlHostedView) {
      HWND view = GetWindow(ControlWindowOf(control_), GW_CHILD);
      HWND atlWindow = GetWindow(view, GW_CHILD);
      WCHAR name[64] = {};
      GetClassNameW(atlWindow, name, 64);
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)).substr(0, 4), u"ATL:");
      EXPECT_EQ(GetWindow(atlWindow, GW_CHILD), DocumentWindowOf(control_));
      EXPECT_TRUE(Contains(ids, {DISPID_BEFORENAVIGATE}));
      EXPECT_FALSE(Contains(ids, {DISPID_BEFORENAVIGATE2}));
    }
    if (quirks.downloadCompleteLast) EXPECT_TRUE(Contains(ids, {DISPID_DOCUMENTCOMPLETE, DISPID_DOWNLOADCOMPLETE}));
    else EXPECT_TRUE(Contains(ids, {DISPID_DOWNLOADCOMPLETE, DISPID_DOCUMENTCOMPLETE}));
    // Typing into the empty field: one character, or two for the doubling control.
    IHTMLElement* name = ById(document, u"name");
    IHTMLInputElement* input = As<IHTMLInputElement>(name);
    BSTR empty = SysAllocStringLen(nullptr, 0);
    // Emptied first, so that the value read back consists of typed characters alone.
    input->put_value(empty);
    SysFreeString(empty);
    IHTMLElement2* name2 = As<IHTMLElement2>(name);
    name2->focus();
    SendMessageW(DocumentWindowOf(control_), WM_CHAR, 'a', 1);
    BSTR value = nullptr;
    input->get_value(&value);
    EXPECT_EQ(Text(value), quirks.doubleTypedCharacter ? u"aa" : u"a");
    name2->Release();
    input->Release();
    name->Release();
    window->Release();
    document->Release();
    // Also releases the site and sink and leaves the apartment, so the lines after it build those
    // again for the next control. The container window is kept.
    DropBrowser();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    site_ = new TestSite(container_);
    sink_ = new EventSink;
  }
}

TEST_F(WebControl, RegistrySettingsTakeEffect) {
  HKEY main = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Internet Explorer\\Main", 0, nullptr, 0, 0,
                            nullptr, &main, nullptr),
            ERROR_SUCCESS);
  // Writes a DWORD value under the browser's main key. The first three are written before Place,
  // so the control finds them when it starts.
  auto set = [&](const char16_t* name, DWORD value) {
    RegSetValueExW(main, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  };
  set(u"SBSizeV", 0);
  set(u"ReadingZoom", 200);
  set(u"Viewport Width", 200);
  Place();
  ASSERT_TRUE(Go("/long.html"));
  HWND view = DocumentWindowOf(control_);
  EXPECT_FALSE(GetWindowLongW(view, GWL_STYLE) & WS_VSCROLL) << "a bar of size 0 is hidden";
  PageLayout* layout = ViewOfControl(control_)->LayoutOf(BrowserOfControl(control_)->Top());
  EXPECT_EQ(layout->TextScale(), 200);
  EXPECT_EQ(layout->ViewportWidth(), 200);
  set(u"SBSizeV", 13);
  // Needed for the new bar size to be read: the control stays the same, and the refresh makes it
  // look at the setting again. At size 13 the style that was missing at size 0 is back.
  ASSERT_EQ(web_->Refresh(), S_OK);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(GetWindowLongW(view, GWL_STYLE) & WS_VSCROLL);
  RegCloseKey(main);

  // A zone whose "1601" is not 0 asks before a form is sent; No keeps it.
  HKEY zone = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\1", 0, nullptr,
                            0, 0, nullptr, &zone, nullptr),
            ERROR_SUCCESS);
  DWORD ask = 1;
  RegSetValueExW(zone, u"1601", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ask), sizeof ask);
  ASSERT_TRUE(Go("/submit.html"));
  qx::ui::ResetMessageBoxes();
  for (int answer : {IDNO, IDYES}) {
    // Queued before the form is sent, because the box opens during the sending and takes the
    // answer waiting for it.
    qx::ui::QueueMessageBoxAnswer(answer);
    size_t before = RequestsFor("/echo?kept=no");
    IHTMLDocument2* document = Document();
    IHTMLElement* post = ById(document, u"post");
    IHTMLFormElement* form = As<IHTMLFormElement>(post);
    form->submit();
    form->Release();
    post->Release();
    document->Release();
    Settle();
    // Taking the boxes also empties the record, so the next round again expects exactly one.
    auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Form Submission");
    // With No nothing reaches the server and the page stays, which is why the second round finds
    // the same form. With Yes one request is made.
    EXPECT_EQ(RequestsFor("/echo?kept=no") - before, answer == IDYES ? 1u : 0u);
    if (answer == IDNO) continue;
  }
  // Puts the zone back to sending without a question, so that a form sent later does not meet a
  // box with no answer queued.
  ask = 0;
  RegSetValueExW(zone, u"1601", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ask), sizeof ask);
  RegCloseKey(zone);
}

TEST_F(WebControl, ReleasedWhileNavigatingOrInsideItsOwnEvent) {
  // Released with a navigation under way.
  Place();
  BSTR url = Bstr(Url("/long.html"));
  EXPECT_EQ(web_->Navigate(url, nullptr, nullptr, nullptr, nullptr), S_OK);
  // Releases the control without calling Close first, as a careless host might. The members are
  // nulled so that the next Place starts afresh.
  web_->Release();
  web_ = nullptr;
  controlhost::Unadvise(control_, cookie_);
  control_->Release();
  control_ = nullptr;
  qx::window::PumpUntilIdle();
  // The baseline for the last check: the site and sink are alive here as they are there, so
  // anything above this number belongs to the two later controls.
  const LONG liveAfterFirst = qx::com::LiveObjects();
  // Released by the host from inside DocumentComplete.
  Place();
  IUnknown* held = control_;
  controlhost::Unadvise(held, cookie_);
  cookie_ = controlhost::Advise(held, sink_);
  // Drops both references while the control is still inside its own call to the sink, so it has to
  // survive until that call returns. The test of control_ makes a second event harmless.
  sink_->onEvent = [&](DISPID id, DISPPARAMS*) {
    if (id != DISPID_DOCUMENTCOMPLETE || !control_) return;
    web_->Release();
    web_ = nullptr;
    controlhost::Unadvise(control_, cookie_);
    control_->Release();
    control_ = nullptr;
  };
  EXPECT_EQ(web_->Navigate(url, nullptr, nullptr, nullptr, nullptr), S_OK);
  SysFreeString(url);
  // Settle cannot be used, as it looks into a control that is about to vanish. This waits for the
  // handler to null control_, for at least a second at most 200 rounds of 5 milliseconds before
  // giving up.
  for (int i = 0; i < 200 && control_; ++i) {
    qx::window::PumpUntilIdle();
    Sleep(5);
  }
  EXPECT_EQ(control_, nullptr);
  qx::window::PumpUntilIdle();
  // Released by the host while the page's script runs: the script's
  // navigation asks the host, which lets the control go and cancels; the
  // script then goes on in an engine nobody holds.
  sink_->onEvent = nullptr;
  Place();
  ASSERT_TRUE(Go("/form.html"));
  IHTMLDocument2* document = Document();
  IHTMLWindow2* window = nullptr;
  ASSERT_EQ(document->get_parentWindow(&window), S_OK);
  document->Release();
  sink_->onEvent = [&](DISPID id, DISPPARAMS* p) {
    if (id != DISPID_BEFORENAVIGATE2 || !control_) return;
    *p->rgvarg[0].pboolVal = VARIANT_TRUE;
    web_->Release();
    web_ = nullptr;
    controlhost::Unadvise(control_, cookie_);
    control_->Release();
    control_ = nullptr;
  };
  BSTR code = B(u"location.href = '/other.html'; document.title = 'after'; for (var i = 0; i < 1000; ++i) {}");
  // S_OK although the control went away midway: setting location.href fires the event during the
  // script, and the statements after it still run to the end.
  EXPECT_EQ(window->execScript(code, nullptr, nullptr), S_OK);
  SysFreeString(code);
  EXPECT_EQ(control_, nullptr);
  BSTR title = nullptr;
  EXPECT_EQ(window->get_name(&title), E_ACCESSDENIED) << "the window's control is gone";
  // The last reference the test holds into that control; it has to go before the count below can
  // fall to the baseline.
  window->Release();
  // The engine goes once nothing of it runs: its fetches' objects with it.
  for (int i = 0; i < 400 && qx::com::LiveObjects() > liveAfterFirst; ++i) {
    qx::window::PumpUntilIdle();
    Sleep(5);
  }
  EXPECT_EQ(qx::com::LiveObjects(), liveAfterFirst);
}

// The control on a thread of its own, placed in a window of this thread
// (as the client's browser thread does): this thread's GetFocus sees the
// document window, and keys a person types reach the page's field on the
// control's thread.
TEST_F(WebControl, ControlOnItsOwnThreadTakesThisThreadsFocusAndKeys) {
  // These four are shared between the two threads, hence atomic. The control's thread writes them
  // and this one reads them.
  std::atomic<HWND> document{nullptr};
  std::atomic<DWORD> browserThread{0};
  std::atomic<bool> typed{false};
  std::atomic<bool> finished{false};
  // Manual reset and unset at first, so it stays signalled from the moment the other thread sets
  // it, even if this one begins waiting later.
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND container = container_;
  std::thread owner([&] {
    browserThread = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    auto* site = new TestSite(container);
    IUnknown* control = controlhost::PlaceControl(container, site, RECT{0, 0, 240, 300});
    Node* field = nullptr;
    if (control) {
      Browser* browser = BrowserOfControl(control);
      browser->LoadText(u"<input id=name value=Ann>", u"about:blank");
      field = GetElementById(*browser->Top().document, u"name");
      browser->FocusElement(field);
      // Puts the caret behind the three letters of "Ann", so that a typed x gives "Annx", the
      // value the loop below looks for.
      field->selectionStart = field->selectionEnd = 3;
      document = DocumentWindowOf(control);
    }
    // Set even when no control came about; otherwise the other thread would wait without end. It
    // finds the null document window instead.
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      // The field is read on the thread that owns the page, after each message handled there. The
      // test's own thread sees just the flag.
      if (field && GetValue(field) == u"Annx") typed = true;
    }
    if (IOleObject* object = control ? As<IOleObject>(control) : nullptr) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    if (control) control->Release();
    site->Release();
    CoUninitialize();
    // Comes last, after the control has closed and COM is shut down, so that the waiting thread
    // keeps serving messages through the whole of it.
    finished = true;
  });
  // The control's thread tells this one's windows about the focus: this
  // thread serves that while it waits.
  while (MsgWaitForMultipleObjectsEx(1, &ready, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0)
    qx::window::PumpUntilIdle();
  // From here on the values set before the event was signalled can be read: the document window
  // and the thread's id.
  CloseHandle(ready);
  ASSERT_NE(document.load(), nullptr);
  EXPECT_EQ(GetFocus(), document.load());
  // Sends the key itself and not a character, so the whole path is tested: from the focus window
  // to the control's thread, where TranslateMessage makes it a lower-case x, as Shift is not down.
  keybd_event('X', 0, 0, 0);
  keybd_event('X', 0, KEYEVENTF_KEYUP, 0);
  for (int i = 0; i < 2000 && !typed; ++i) {
    qx::window::PumpUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(typed) << "the key did not reach the page";
  // Ends the GetMessageW loop on the control's thread, which then closes the control on the thread
  // that created it.
  PostThreadMessageW(browserThread, WM_QUIT, 0, 0);
  // Its windows go with it, telling this thread's window as they go.
  while (!finished) {
    // The 10 millisecond limit makes the loop look at the flag again even when no message arrives.
    // Joining straight away would stop this thread from answering the other's windows, and the two
    // could wait for each other.
    MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
    qx::window::PumpUntilIdle();
  }
  owner.join();
}

}  // namespace
}  // namespace qx::html
