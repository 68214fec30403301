// The kind-0 browser host: its thread blocks, the container site, the
// browser on the platform's control (pages, frames, scripts, zoom, the
// key-down marker) and its navigation events.
#include "client/web/browser_ie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/web/browser_site.h"
#include "client/web/ida_actions.h"
#include "platform/html/web_browser.h"
#include "platform/time/time.h"
#include "platform/windows.h"
#include "tests/client/web/web_fixture.h"
#include "tests/support/pump_until.h"

namespace {

using qx::test::Pump_until;

// Checks the browser host from its parts upward, mostly without a live page: packing and unpacking
// of thread blocks, the COM site that answers the control, and the event handler fed with
// hand-built arguments. The last tests call plain functions for keys and start tags through tables
// of cases. Event tests share the global g_DeferredActions and the process clock, so their fixture
// clears the first and restores the second around each test. Blocks are owned by whoever built or
// took them and go back through Free_thread_block.
constexpr const char16_t* kMainKey = u"SOFTWARE\\Microsoft\\Internet Explorer\\Main";

// Copies the content out of the block, so a test can cut or alter the bytes, or free the block,
// without touching the original.
std::vector<BYTE> Bytes(const ThreadBlock* block) { return {block->data, block->data + block->size}; }

// ---- the blocks ----

TEST(BrowserIeBlocks, NavigateBlockCarriesUrlTargetAndPostData) {
  // The third case has NUL bytes inside its post data, so it passes only if the stored length, not
  // a terminator, decides where the data ends. A null target and an empty one both read back as
  // empty.
  struct Case {
    const char16_t* url;
    const char16_t* target;
    std::string post;
  } cases[] = {{u"http://h/a", nullptr, ""}, {u"http://h/form", u"S0", "a=1&b=2"}, {u"u", u"", std::string("\0x\0", 3)}};
  for (const auto& c : cases) {
    ThreadBlock* block = Build_navigate_block(c.url, c.target, reinterpret_cast<const BYTE*>(c.post.data()),
                                              static_cast<uint32_t>(c.post.size()));
    ASSERT_NE(block, nullptr);
    NavigateBlockView view;
    ASSERT_TRUE(Read_navigate_block(block->data, block->size, &view));
    EXPECT_EQ(view.url, c.url);
    EXPECT_EQ(view.target, c.target ? c.target : u"");
    // Empty post data may come back as a null pointer, which std::string must not be given, so an
    // empty literal takes its place.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.postData ? view.postData : reinterpret_cast<const BYTE*>("")),
                          view.postLength),
              c.post);
    // The length field sits at a multiple of 4 from the block's start.
    const size_t texts = (std::u16string(c.url).size() + 1 + std::u16string(c.target ? c.target : u"").size() + 1) * 2;
    // Rounds the two terminated UTF-16 texts up to 4 bytes. For the second case, 13+1 and 2+1
    // characters make 34 bytes, so the length field is at 36.
    const size_t at = (texts + 3) & ~size_t{3};
    // Only the low byte of the length is compared, which is enough because the posts here are at
    // most 7 bytes long.
    EXPECT_EQ(block->data[at], static_cast<BYTE>(c.post.size()));
    // After the 4-byte length come the data and one extra byte: the second case is 36 + 4 + 7 + 1
    // = 48 bytes, the first, with no data, 24 + 4 + 0 + 1 = 29.
    EXPECT_EQ(block->size, at + 4 + c.post.size() + 1);
    // Every shorter block is refused.
    std::vector<BYTE> bytes = Bytes(block);
    // Cuts at every length from 0 to one byte short, so each field is missing or split once, the
    // final extra byte included.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<BYTE> part(bytes.begin(), bytes.begin() + cut);
      EXPECT_FALSE(Read_navigate_block(part.data(), part.size(), &view)) << cut;
    }
    Free_thread_block(block);
  }
}

TEST(BrowserIeBlocks, APostLengthBeyondTheBlockIsRefused) {
  ThreadBlock* block = Build_navigate_block(u"x", nullptr, reinterpret_cast<const BYTE*>("ab"), 2);
  std::vector<BYTE> bytes = Bytes(block);
  Free_thread_block(block);
  const size_t at = 8;  // "x\0\0\0" then padding to 8
  // The length was 2; setting its lowest and highest bytes makes it 0x7F0000FF. That is still
  // positive as a signed number, so a test for negative lengths alone would let it through.
  bytes[at] = 0xFF;
  bytes[at + 3] = 0x7F;
  NavigateBlockView view;
  EXPECT_FALSE(Read_navigate_block(bytes.data(), bytes.size(), &view));
}

TEST(BrowserIeBlocks, FrameAndElementBlocks) {
  // A frame block mixes a UTF-16 address with a narrow frame name. Dropping the last byte must
  // make the whole block unreadable, not shorten the name.
  ThreadBlock* frame = Build_frame_block(u"http://h/f", "S0S1");
  std::u16string url;
  std::string name;
  ASSERT_TRUE(Read_frame_block(frame->data, frame->size, &url, &name));
  EXPECT_EQ(url, u"http://h/f");
  EXPECT_EQ(name, "S0S1");
  EXPECT_FALSE(Read_frame_block(frame->data, frame->size - 1, &url, &name));
  Free_thread_block(frame);

  // A null text is packed as an empty one, so the reader still finds three texts and the later
  // ones keep their positions.
  ThreadBlock* element = Build_element_block(nullptr, "user", "Ann", true);
  std::string texts[3];
  ASSERT_TRUE(Read_element_block(element->data, element->size, 3, texts));
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "user");
  EXPECT_EQ(texts[2], "Ann");
  EXPECT_FALSE(Read_element_block(element->data, element->size - 1, 3, texts));
  Free_thread_block(element);
  // With the last argument false the third text is left out: "S0" and "user" with their
  // terminators take 3 + 5 = 8 bytes, and "ignored" adds nothing.
  ThreadBlock* two = Build_element_block("S0", "user", "ignored", false);
  EXPECT_EQ(two->size, 8u);
  Free_thread_block(two);
}

// The scans a page's thread keeps while its page loads come back whole and
// oldest first; one kept for a page that never completes is due once its
// bound has passed, and told once, so it is entered rather than kept for
// good.
TEST(BrowserIeBlocks, KeptScansComeBackInOrderAndAreDueOnceTheOldestWaitedItsBound) {
  qx::time::UseManualClock(1709294400000, 1000);
  // The terminator is not copied, so the block holds exactly the letters and the checks below
  // build their strings from data and size.
  auto block = [](const char* text) {
    ThreadBlock* made = Alloc_thread_block(static_cast<uint32_t>(std::strlen(text)));
    std::memcpy(made->data, text, made->size);
    return made;
  };
  {
    // The list lives in its own scope so that it is destroyed, with the scan still in it, before
    // the real clock returns.
    KeptScans kept;
    EXPECT_FALSE(kept.Due()) << "nothing kept";
    kept.Keep(block("first"));
    // The second scan arrives 1 ms before the first reaches its bound. One more millisecond makes
    // the list due although the second has waited only that long, so the oldest scan alone sets
    // the time.
    qx::time::AdvanceManualClock(kKeptScanMs - 1);
    kept.Keep(block("second"));
    EXPECT_FALSE(kept.Due()) << "the oldest within its bound";
    qx::time::AdvanceManualClock(1);
    EXPECT_TRUE(kept.Due()) << "the oldest waited its bound";
    EXPECT_FALSE(kept.Due()) << "told once";
    // Take empties the list and hands the blocks over, so the caller frees them; a second Take
    // finds nothing.
    std::vector<ThreadBlock*> taken = kept.Take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(std::string(taken[0]->data, taken[0]->data + taken[0]->size), "first");
    EXPECT_EQ(std::string(taken[1]->data, taken[1]->data + taken[1]->size), "second");
    for (ThreadBlock* each : taken) Free_thread_block(each);
    EXPECT_TRUE(kept.Take().empty());
    // Kept again later: the bound runs from that scan, and one taken before
    // its bound is never due.
    kept.Keep(block("third"));
    qx::time::AdvanceManualClock(kKeptScanMs - 1);
    EXPECT_FALSE(kept.Due());
    for (ThreadBlock* each : kept.Take()) Free_thread_block(each);
    qx::time::AdvanceManualClock(1);
    EXPECT_FALSE(kept.Due()) << "taken in time";
    kept.Keep(block("left"));  // freed with the list
  }
  qx::time::UseRealClock();
}

// ---- the stack size ----

class BrowserIeTest : public qx::test::WebTest {};

// Both ends of the range count as valid: 0x20000 and 0x80000 are taken as they are, while one less
// or one more falls back to 0x40000, the same answer as when no value is set. The setting is read
// anew on each call, so the loop can overwrite it.
TEST_F(BrowserIeTest, StackReservationTakesOnlyValuesInItsRange) {
  EXPECT_EQ(Browser_stack_reservation(), 0x40000u);
  const std::pair<DWORD, DWORD> cases[] = {
      {0x1FFFF, 0x40000}, {0x20000, 0x20000}, {0x80000, 0x80000}, {0x80001, 0x40000}};
  for (auto [value, expected] : cases) {
    SetValue(HKEY_CURRENT_USER, kMainKey, u"StackRes", value);
    EXPECT_EQ(Browser_stack_reservation(), expected) << std::hex << value;
  }
}

// ---- the site ----

class SiteTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    window_ = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // The site keeps to the settings by address: tests change settings_ after this and expect new
    // answers. The fixture must therefore outlive the site.
    site_ = new CBrowserSite(&settings_);
    site_->SetContainerWindow(window_);
  }
  void TearDown() override {
    // The site is reference counted, so the fixture gives up its reference instead of deleting it,
    // and does so while the container window still exists.
    site_->Release();
    DestroyWindow(window_);
    WebTest::TearDown();
  }
  BrowserSettings settings_;
  HWND window_ = nullptr;
  CBrowserSite* site_ = nullptr;
};

TEST_F(SiteTest, AnswersItsSixInterfacesAndNothingElse) {
  const IID* answered[] = {&IID_IUnknown,           &IID_IOleClientSite, &IID_IOleInPlaceSite, &IID_IOleWindow,
                           &IID_IOleInPlaceFrame,   &IID_IOleInPlaceUIWindow, &IID_IOleControlSite,
                           &IID_IOleCommandTarget, &IID_IDispatch};
  for (const IID* iid : answered) {
    void* out = nullptr;
    ASSERT_EQ(site_->QueryInterface(*iid, &out), S_OK);
    // Each successful query adds a reference, which is given back at once; otherwise the Release
    // in TearDown would not be the last one.
    static_cast<IUnknown*>(out)->Release();
  }
  // Starts as a non-null value so the check shows that a refused query writes null, as COM
  // requires, and does not merely leave the pointer alone.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(site_->QueryInterface(IID_IWebBrowser2, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(site_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  IOleWindow* oleWindow = nullptr;
  ASSERT_EQ(site_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow)), S_OK);
  HWND got = nullptr;
  EXPECT_EQ(oleWindow->GetWindow(&got), S_OK);
  EXPECT_EQ(got, window_);
  oleWindow->Release();
}

TEST_F(SiteTest, ExecAnswersOnlyTheScriptErrorQuestion) {
  // The group is judged before the command: a null or foreign group is unknown even with the right
  // command, and the right group with another command is unsupported. Only the matching pair
  // succeeds, and its VARIANT_TRUE tells the control to go on running scripts.
  struct Case {
    const GUID* group;
    DWORD command;
    HRESULT expected;
  } cases[] = {{nullptr, OLECMDID_SHOWSCRIPTERROR, OLECMDERR_E_UNKNOWNGROUP},
               {&IID_IDispatch, OLECMDID_SHOWSCRIPTERROR, OLECMDERR_E_UNKNOWNGROUP},
               {&CGID_DocHostCommandHandler, OLECMDID_ZOOM, OLECMDERR_E_NOTSUPPORTED},
               {&CGID_DocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, S_OK}};
  for (const auto& c : cases) {
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(site_->Exec(c.group, c.command, 0, nullptr, &out), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(out.vt, VT_BOOL);
      EXPECT_EQ(out.boolVal, VARIANT_TRUE);
    }
  }
}

TEST_F(SiteTest, AmbientDownloadFlagsFollowTheSettings) {
  // Each option adds its own bits: option 5 gives 0x30, option 6 gives 0x40, and both together
  // 0x70.
  struct Case {
    int option5, option6;
    LONG flags;
  } cases[] = {{0, 0, 0}, {1, 0, 0x30}, {0, 1, 0x40}, {1, 1, 0x70}};
  for (const auto& c : cases) {
    settings_.m_nControlOption5 = c.option5;
    settings_.m_nControlOption6 = c.option6;
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(site_->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &result, nullptr,
                            nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, c.flags);
  }
  // Without settings the answer is the same as with both options on.
  EXPECT_EQ(CBrowserSite::DownloadFlags(nullptr), 0x70);
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(site_->Invoke(-5501, IID_NULL, 0, 0, nullptr, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"x");
  EXPECT_EQ(site_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // A name that is not known must also set its id to -1, DISPID_UNKNOWN, so the initial 0 cannot
  // pass for a real member.
  EXPECT_EQ(id, -1);
}

TEST_F(SiteTest, WindowContextIsTheContainersClientArea) {
  IOleInPlaceFrame* frame = nullptr;
  // Primed with a non-null value: the site must write null itself to say there is no separate
  // document window.
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  RECT position{}, clip{};
  OLEINPLACEFRAMEINFO info{};
  ASSERT_EQ(site_->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  ASSERT_NE(frame, nullptr);
  // The frame comes back with a reference of its own, which the caller has to release.
  frame->Release();
  EXPECT_EQ(document, nullptr);
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(position.right, client.right);
  EXPECT_EQ(clip.bottom, client.bottom);
  // The structure was zeroed above, so the size seen here was filled in by the site.
  EXPECT_EQ(info.cb, 20u);
  EXPECT_EQ(info.hwndFrame, window_);
  EXPECT_EQ(site_->SetStatusText(nullptr), E_POINTER);
  IDispatch* extended = nullptr;
  EXPECT_EQ(site_->GetExtendedControl(nullptr), E_INVALIDARG);
  EXPECT_EQ(site_->GetExtendedControl(&extended), S_OK);
  extended->Release();
}

// ---- navigation events, on a browser without a control ----

struct EventArguments {
  // BeforeNavigate2's seven arguments, last first as the control passes them.
  VARIANT args[7];
  // The values themselves live here and args only points at them, so this object must stay alive
  // until the event call has returned.
  VARIANT url, post;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  DISPPARAMS params{};
  SAFEARRAY* array = nullptr;

  EventArguments(const char16_t* address, const std::string& data) {
    for (auto& a : args) VariantInit(&a);
    VariantInit(&url);
    VariantInit(&post);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocString(address);
    // With no data post stays VT_EMPTY, which is how a plain navigation looks to the handler.
    if (!data.empty()) {
      array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
      void* bytes = nullptr;
      SafeArrayAccessData(array, &bytes);
      std::memcpy(bytes, data.data(), data.size());
      SafeArrayUnaccessData(array);
      post.vt = VT_ARRAY | VT_UI1;
      // From here the variant owns the array, and clearing post destroys it; array must not be
      // destroyed separately.
      post.parray = array;
    }
    // Arguments are stored in reverse, so the second of seven, the URL, is at 5, the post data at
    // 2 and the cancel flag, the last, at 0. The places not set stay empty.
    args[5].vt = VT_BYREF | VT_VARIANT;
    args[5].pvarVal = &url;
    args[2].vt = VT_BYREF | VT_VARIANT;
    args[2].pvarVal = &post;
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    params.rgvarg = args;
    params.cArgs = 7;
  }
  // Only the two owning variants are cleared. The entries in args are references, and one test
  // changes their types, so clearing them could free something they do not own.
  ~EventArguments() {
    VariantClear(&url);
    VariantClear(&post);
  }
};

class BrowserEventsTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // The clock is fixed before the browser is built, so times it takes from then on move only
    // when a test advances them.
    qx::time::UseManualClock(0, 1000);
    browser_ = new CBrowser_IE(0, 0, nullptr, 0, 0);
    // Cleared after construction, so the counts in the tests begin at zero whatever came before.
    g_DeferredActions.Clear();
  }
  void TearDown() override {
    delete browser_;
    g_DeferredActions.Clear();
    qx::time::UseRealClock();
    WebTest::TearDown();
  }
  // Sends one BeforeNavigate2 through the real handler and reports whether it set the cancel flag.
  // Calls within a test act on the same browser, so an earlier address can affect a later answer.
  bool Cancelled(const char16_t* url, const std::string& post = "") {
    EventArguments event(url, post);
    browser_->OnBrowserEvent(DISPID_BEFORENAVIGATE2, IID_NULL, 0, 0, &event.params, nullptr, nullptr, nullptr);
    return event.cancel == VARIANT_TRUE;
  }
  CBrowser_IE* browser_ = nullptr;
};

TEST_F(BrowserEventsTest, IdaLinksBecomeDeferredActionsAndNeverNavigate) {
  // In state 2 an ordinary navigation queues nothing, unlike state 0 in the next test, so the
  // count shows the link's action alone.
  browser_->m_sSettings.m_nPageLoadScannerState = 2;
  EXPECT_TRUE(Cancelled(u"ida:IDA_BACK"));
  EXPECT_EQ(g_DeferredActions.Count(), 1);
  // Boot and suspend only by the scheme: an address ending in the name goes.
  EXPECT_FALSE(Cancelled(u"http://host/IDA_REBOOT"));
  EXPECT_EQ(g_DeferredActions.Count(), 1);
}

TEST_F(BrowserEventsTest, TheScannerIsTurnedOffOnTheMainThreadInOrder) {
  // In state 0 the navigation goes ahead and leaves one deferred action behind, so the change is
  // queued here and not made within the event.
  browser_->m_sSettings.m_nPageLoadScannerState = 0;
  EXPECT_FALSE(Cancelled(u"http://host/next"));
  EXPECT_EQ(g_DeferredActions.Count(), 1);
}

TEST_F(BrowserEventsTest, TheSamePostWithin300MsGoesOnce) {
  browser_->m_sSettings.m_nPageLoadScannerState = 2;
  EXPECT_FALSE(Cancelled(u"http://host/form", "a=1"));
  // At 299 ms the same data is refused, yet other data for the same address goes at once. That one
  // then becomes the one to compare with, and exactly 300 ms later it may go again: the bound
  // itself is outside the window.
  qx::time::AdvanceManualClock(299);
  EXPECT_TRUE(Cancelled(u"http://host/form", "a=1"));
  EXPECT_FALSE(Cancelled(u"http://host/form", "a=2"));
  qx::time::AdvanceManualClock(300);
  EXPECT_FALSE(Cancelled(u"http://host/form", "a=2"));
  // Without post data or a query nothing is compared.
  EXPECT_FALSE(Cancelled(u"http://host/page"));
  // No time passes between these calls. The plain address goes twice, while the one with a query
  // is refused on its second try.
  EXPECT_FALSE(Cancelled(u"http://host/page"));
  EXPECT_FALSE(Cancelled(u"http://host/q?x=1"));
  EXPECT_TRUE(Cancelled(u"http://host/q?x=1"));
}

TEST_F(BrowserEventsTest, ANavigationSoonAfterEnterWhileOneIsUnderWayIsDropped) {
  browser_->m_sSettings.m_nPageLoadScannerState = 2;
  browser_->m_bNavigating = 1;
  browser_->m_dwLastEnterTime = GetTickCount();
  // Here the bound is inside the window: 300 ms after Enter the navigation is still dropped, and
  // at 301 it goes. The address has neither query nor post data, so the rule on repeated requests
  // cannot be what stops it.
  qx::time::AdvanceManualClock(300);
  EXPECT_TRUE(Cancelled(u"http://host/a"));
  qx::time::AdvanceManualClock(1);
  EXPECT_FALSE(Cancelled(u"http://host/a"));
}

TEST_F(BrowserEventsTest, MalformedArgumentsAreLeftAlone) {
  // Too few arguments, a URL that is no reference, a cancel that is none.
  EventArguments event(u"ida:IDA_BACK", "");
  // With five arguments the URL's place, index 5, lies outside the given count and must not be
  // read, even though the memory behind it is filled.
  event.params.cArgs = 5;
  browser_->OnBrowserEvent(DISPID_BEFORENAVIGATE2, IID_NULL, 0, 0, &event.params, nullptr, nullptr, nullptr);
  event.params.cArgs = 7;
  // The union still holds a pointer to a variant, so a handler that took it for a string because
  // of this type would read the wrong memory.
  event.args[5].vt = VT_BSTR;
  browser_->OnBrowserEvent(DISPID_BEFORENAVIGATE2, IID_NULL, 0, 0, &event.params, nullptr, nullptr, nullptr);
  event.args[5].vt = VT_BYREF | VT_VARIANT;
  // Without VT_BYREF there is nowhere to write the answer. The link must then not be queued
  // either, since the count below stays at zero.
  event.args[0].vt = VT_BOOL;
  browser_->OnBrowserEvent(DISPID_BEFORENAVIGATE2, IID_NULL, 0, 0, &event.params, nullptr, nullptr, nullptr);
  EXPECT_EQ(event.cancel, VARIANT_FALSE);
  EXPECT_EQ(g_DeferredActions.Count(), 0);
  // Other events with no arguments, or arguments of the wrong types.
  DISPPARAMS none{};
  for (DISPID id : {104, 105, 106, 108, 113, 251, 252, 259, 999})
    browser_->OnBrowserEvent(id, IID_NULL, 0, 0, &none, nullptr, nullptr, nullptr);
  browser_->OnBrowserEvent(105, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(BrowserEventsTest, CommandStatesProgressTitleAndNewWindows) {
  VARIANT args[2];
  DISPPARAMS params{args, nullptr, 2, 0};
  // Reverse order again: the command is in args[1] and its enabled state in args[0].
  args[1].vt = VT_I4;
  args[1].lVal = CSC_NAVIGATEBACK;
  args[0].vt = VT_BOOL;
  args[0].boolVal = VARIANT_TRUE;
  browser_->OnBrowserEvent(DISPID_COMMANDSTATECHANGE, IID_NULL, 0, 0, &params, nullptr, nullptr, nullptr);
  EXPECT_TRUE(browser_->CanGoBack());
  EXPECT_FALSE(browser_->CanGoForward());
  // args[0] still says enabled, so only the command changes; back and forward are kept as separate
  // states.
  args[1].lVal = CSC_NAVIGATEFORWARD;
  browser_->OnBrowserEvent(DISPID_COMMANDSTATECHANGE, IID_NULL, 0, 0, &params, nullptr, nullptr, nullptr);
  EXPECT_TRUE(browser_->CanGoForward());

  VARIANT_BOOL cancel = VARIANT_FALSE;
  args[1].vt = VT_BYREF | VT_DISPATCH;
  // There is no place to put a new browser object, so the handler has to refuse the window through
  // the cancel flag without writing here.
  args[1].ppdispVal = nullptr;
  args[0].vt = VT_BYREF | VT_BOOL;
  args[0].pboolVal = &cancel;
  browser_->OnBrowserEvent(DISPID_NEWWINDOW2, IID_NULL, 0, 0, &params, nullptr, nullptr, nullptr);
  EXPECT_EQ(cancel, VARIANT_TRUE);

  VARIANT title;
  title.vt = VT_BSTR;
  title.bstrVal = SysAllocString(u"Orders");
  DISPPARAMS one{&title, nullptr, 1, 0};
  browser_->OnBrowserEvent(DISPID_TITLECHANGE, IID_NULL, 0, 0, &one, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::u16string(browser_->GetTitle()), u"Orders");
  VariantClear(&title);

  VARIANT ambient;
  VariantInit(&ambient);
  browser_->m_sSettings.m_nControlOption5 = 1;
  browser_->m_sSettings.m_nControlOption6 = 0;
  DISPPARAMS none{};
  // The same ambient question the site answers also works through the event handler, with the same
  // result for option 5 alone: 0x30.
  browser_->OnBrowserEvent(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, 0, &none, &ambient, nullptr, nullptr);
  EXPECT_EQ(ambient.lVal, 0x30);
}

// ---- keys and element requests, without a control ----

TEST(BrowserKeyTranslation, KeysBecomeVirtualKeysModifiersAndCharacters) {
  // Character codes stand for themselves; codes with a zero low byte name special keys, such as
  // 0x3B00 for F1. With 0xCB or 0xCC in the high byte, the low byte is already the virtual key,
  // held with Shift or Ctrl: 0xCB0D is Shift-Return. Adding 0x10000 asks for the character alone,
  // so 0x10041 gives 0x41 and no key.
  const struct {
    DWORD key;
    BYTE vk;
    // Letters need no Shift here, not even 'Z', because their case travels in the character;
    // shifted signs such as '?' do name it.
    BYTE modifier;
    // Zero when the key yields no text, as for arrows; Return gives 13, and with Ctrl 10.
    DWORD character;
    // The low bits are the repeat count of a key message, here 1; 0x01000000 is its extended-key
    // flag, set for the codes that are not plain characters, even those without an entry.
    DWORD lParamBase;
  } cases[] = {
      {'a', 'A', 0, 'a', 1},
      {'Z', 'Z', 0, 'Z', 1},
      {'7', '7', 0, '7', 1},
      {'?', 191, VK_SHIFT, '?', 1},
      {'/', 191, 0, '/', 1},
      {'!', '1', VK_SHIFT, '!', 1},
      {')', '0', VK_SHIFT, ')', 1},
      {'"', 222, VK_SHIFT, '"', 1},
      {'~', 192, VK_SHIFT, '~', 1},
      {' ', ' ', 0, ' ', 1},
      {0xE9, 0, 0, 0xE9, 1},  // a character above 126 has no key
      {0x10041, 0, 0, 0x41, 1},
      {8, VK_BACK, 0, 0, 0x01000001},
      {10, VK_RETURN, VK_CONTROL, 10, 0x01000001},
      {13, VK_RETURN, 0, 13, 0x01000001},
      {127, VK_BACK, VK_CONTROL, 0, 0x01000001},
      {0x3B00, VK_F1, 0, 0, 0x01000001},
      {0x4400, VK_F10, 0, 0, 0x01000001},
      {0x8600, VK_F12, 0, 0, 0x01000001},
      {0x6100, VK_F24, 0, 0, 0x01000001},
      {0x4800, VK_UP, 0, 0, 0x01000001},
      {0x9300, VK_DELETE, VK_CONTROL, 0, 0x01000001},
      {0xCB0D, VK_RETURN, VK_SHIFT, 13, 0x01000001},
      {0xCB21, VK_PRIOR, VK_SHIFT, 0, 0x01000001},
      {0xCB28, VK_DOWN, VK_SHIFT, 0, 0x01000001},
      {0xCC09, VK_TAB, VK_CONTROL, 0, 0x01000001},
      {0xCC33, '3', VK_CONTROL, 0, 0x01000001},
      {0x3A00, 0, 0, 0, 0x01000001},  // no entry: dropped
      {0x3B01, 0, 0, 0, 0x01000001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const BrowserKeyTranslation t = Translate_browser_key(c.key);
    EXPECT_EQ(t.vk, c.vk);
    EXPECT_EQ(t.modifier, c.modifier);
    EXPECT_EQ(t.character, c.character);
    EXPECT_EQ(t.lParamBase, c.lParamBase);
  }
}

TEST(BrowserKeyTranslation, FunctionKeysBecomeCtrlDigitsForConsoles) {
  // The digit follows the key's place: 0x3D00 is two after 0x3B00, so it becomes '3' (0x33) with
  // Ctrl, 0xCC33, which Translate_browser_key turns into that key pair. The tenth becomes '0'.
  // Mode 0 converts nothing, mode 1 needs a console's address and so leaves a null one alone, and
  // mode 2 takes any address; 0x5400 is unchanged even there.
  const struct {
    DWORD key;
    int mode;
    const char16_t* address;
    DWORD expected;
  } cases[] = {
      {0x3D00, 1, u"http://h/sap/bc/gui/sap/its/webconsole/run", 0xCC33},
      {0x3B00, 1, u"http://h/scripts/ISAPI_SAPCNSL.DLL", 0xCC31},
      {0x4400, 2, u"http://h/anything.htm", 0xCC30},
      {0x3D00, 1, u"http://h/anything.htm", 0x3D00},
      {0x3D00, 0, u"http://h/webconsole/run", 0x3D00},
      {0x5400, 2, u"http://h/webconsole/run", 0x5400},
      {0x3D00, 1, nullptr, 0x3D00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Convert_console_key(c.key, c.mode, c.address), c.expected);
  }
}

TEST(BrowserElementRequests, StartTagsAreComparedByTheirIdentifyingAttributes) {
  // The comparison is one-sided: a name or id on the element must be matched by the wanted tag,
  // but the wanted tag may carry more, such as onclick. Attribute order and quotes do not matter,
  // and "b" equals "B". Different tag names or an empty tag on either side never match.
  const struct {
    const char* element;
    const char* wanted;
    // When false, the value attribute is left out of the comparison, so a field whose content has
    // changed from "old" to "new" is still found.
    bool withValue;
    bool matches;
  } cases[] = {
      {"<INPUT id=a name=b>", "<input id=\"a\" name=\"B\">", true, true},
      {"<INPUT id=a name=b>", "<input id=\"a\">", true, false},  // the name must be given
      {"<INPUT id=a>", "<input id=\"a\" name=\"x\" onclick=\"go()\">", true, true},
      {"<INPUT value=old id=a>", "<input id=a value=new>", true, false},
      {"<INPUT value=old id=a>", "<input id=a value=new>", false, true},
      {"<TEXTAREA rows=3 cols=20 name=t>", "<textarea name=t rows=3 cols=20>", true, true},
      {"<TEXTAREA rows=3 cols=20 name=t>", "<textarea name=t rows=4 cols=20>", true, false},
      {"<SELECT name=s>", "<input name=s>", true, false},
      {"<INPUT id=a>", "", true, false},
      {"", "<input id=a>", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " / " + c.wanted);
    EXPECT_EQ(Element_tag_matches(c.element, c.wanted, c.withValue), c.matches);
  }
}

}  // namespace
