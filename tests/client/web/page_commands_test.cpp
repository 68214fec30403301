// The page META commands: key commands, scanner and symbology commands,
// printer choice, events with placeholders, script and URL contents, and
// the text unescaping.
#include "client/web/page_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "client/config/terminal_config.h"
#include "client/peripherals/speech_engines.h"
#include "client/web/ida_actions.h"
#include "client/web/ida_links.h"
#include "client/web/web_connect.h"
#include "client/web/web_connections.h"
#include "client/web/web_session_close.h"
#include "client/web/web_script_links.h"
#include "shared/script/symbology_names.h"
#include "platform/core/codepage.h"
#include "tests/client/web/page_fixture.h"

namespace qx::test {
namespace {

using Metas = std::vector<std::pair<std::string, std::string>>;

// Drives one loaded page from outside, by a key, a raised event or a content given directly, and
// then reads what came of it. Queued actions need Perform_queue before they show; navigations and
// message boxes come from the fixture's readers, which empty their records as they go.
class PageCommandsTest : public PageTest {
 protected:
  // Performs the queued actions; the browser's calls they made.
  std::vector<std::string> Perform_queue() {
    // Dropping the earlier calls first leaves in the result just what the queued actions did, not
    // what loading the page or offering the key had already asked of the browser.
    browser_->calls.clear();
    while (g_DeferredActions.PerformNext()) {
    }
    return browser_->calls;
  }
  // Returns what the browser reports: 0 when no content was performed, nonzero otherwise. The
  // arguments fill the content's placeholders from left to right, and one left at null counts as
  // not given.
  int Raise(const char* event, int minimum, int maximum, int report, const char* a1 = nullptr,
            const char* a2 = nullptr, const char* a3 = nullptr, const char* a4 = nullptr, const char* a5 = nullptr) {
    return browser_->RaisePageEvent(event, 0, minimum, maximum, report, a1, a2, a3, a4, a5);
  }
};

TEST_F(PageCommandsTest, AKeyCommandMatchesTheClientKeyCodeUnlessPrefixed) {
  // An IDA content is queued when the key is handled, not performed on the spot, so the refresh
  // shows in the browser's calls after the queue has been run.
  Load(Page({{"OnKey13", "ida:IDA_REFRESH"}}));
  EXPECT_TRUE(page()->HandlePageKey(13));
  EXPECT_EQ(Perform_queue(), (std::vector<std::string>{"Refresh"}));
  EXPECT_FALSE(page()->HandlePageKey(0x3B00)) << "no command and no OnAllKeys";

  // The prefixed form matches virtual-key codes: Enter is 0x0D either way,
  // F1 (0x3B00) is 0x70, a lower-case letter its upper-case code, and a key
  // outside the map is not taken at all.
  Load(Page({{"Pagivox_OnKey0x0D", "enter.htm"}, {"Pagivox_OnKey0x70", "f1.htm"}, {"Pagivox_OnKey65", "a%s.htm"},
             {"OnAllKeys", "all%s.htm"}}));
  // Traced through the loaded page: 13 finds the command written in hex, 0x3B00 becomes 0x70, and
  // 'a' (97) becomes 65, which matches the command written in decimal and also fills its %s as
  // "65".
  EXPECT_TRUE(page()->HandlePageKey(13));
  EXPECT_TRUE(page()->HandlePageKey(0x3B00));
  EXPECT_TRUE(page()->HandlePageKey('a'));
  EXPECT_TRUE(page()->HandlePageKey(0x5400)) << "0x5400 is 0x7A, found by OnAllKeys";
  // A key the map does not hold is refused before the catch-all is asked; otherwise OnAllKeys,
  // which this page has, would have taken it.
  EXPECT_FALSE(page()->HandlePageKey(0x9900));
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/enter.htm", "http://host/app/f1.htm",
                                                      "http://host/app/a65.htm", "http://host/app/all122.htm"}));
  EXPECT_EQ(Prefixed_key_code(0x8600), 0x7Bu);
  EXPECT_EQ(Prefixed_key_code(0x6100), 0x87u);
}

TEST_F(PageCommandsTest, KeyCommandsAreReadAgainFromEachParseAndAskChildFrames) {
  Load(Page({{"OnKey0x41", "x.htm"}}));
  EXPECT_TRUE(page()->HandlePageKey(0x41));
  Load(Page({}));
  EXPECT_FALSE(page()->HandlePageKey(0x41)) << "a new parse starts without commands";
  // The main page has just been loaded without commands, so the key can be taken by nothing but
  // the child linked in here.
  auto* child = new TestPage(browser_);
  page()->m_pFirstChildFrame = child;
  child->SetUrl(u"http://host/frame/f.htm");
  const std::string html = Page({{"OnKey9", "tab.htm"}});
  child->SetSource(html.c_str(), static_cast<int>(html.size()));
  // Called for its side effect: it empties the recorded calls, so the check below sees the key's
  // navigation alone.
  Navigations();
  EXPECT_TRUE(page()->HandlePageKey(9));
  // The relative address is resolved against the frame that holds the command, giving
  // /frame/tab.htm; the main page's folder would have given /app/tab.htm.
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/frame/tab.htm"}));
}

// A frame whose script a key's command runs, and which does something
// from inside that call: what the browser thread may do meanwhile.
class ActingPage : public TestPage {
 public:
  using TestPage::TestPage;
  // The flag lives in the test, not in the page, so it can still be read once the page is gone.
  // That is how the test tells a retired page from a freed one.
  ~ActingPage() override {
    if (destroyed) *destroyed = true;
  }
  HRESULT CallScript(const WCHAR* script, int whenComplete) override {
    if (tried) tried->push_back(this);
    // The result is copied before the act runs, because the act may destroy this page. After it
    // returns, no member may be touched, which is also why the page notes itself in the tried list
    // first.
    const HRESULT result = scriptResult;
    if (act) (*act)();  // the test's, as it may take this page away
    return result;
  }
  // These three point at locals of the test and own nothing. Null switches each one off, and
  // whatever they point at has to outlive the page, since the destructor still writes through one
  // of them.
  std::function<void()>* act = nullptr;
  bool* destroyed = nullptr;
  std::vector<ActingPage*>* tried = nullptr;
};

// The frames a key's command, or an event, is tried in may be taken out of
// the tree by the browser thread while the content is performed (the
// contents are looked up under the pages' lock and performed without it):
// they stay until the content is done, and the next frame's is still tried
// in a live page. A content that closed the session ends it there.
TEST_F(PageCommandsTest, FramesTakenOutWhileAKeysCommandIsPerformedStayUntilItIsDone) {
  struct Case {
    const char* name;
    bool event;   // an event raised, else a key offered
    bool closes;  // the first frame's content closes the session
  } cases[] = {{"key, frames retired", false, false},
               {"key, session closed", false, true},
               {"event, frames retired", true, false},
               {"event, session closed", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that closes the session leaves browser_ null, so the one after it builds a new
    // connection on the same record. Without this the third case would load its page through a
    // null browser.
    if (!browser_) {
      ASSERT_TRUE(CreateWebConnection(0, record_.get()));
      browser_ = static_cast<TestBrowser*>(Web_browser(0));
    }
    // The main page gets no commands, so both the key and the event have to travel on to the child
    // frames.
    Load(Page({}));
    // One source serves both kinds of case: the key finds OnKey9, the raised event finds OnTab,
    // and both run the same script.
    const std::string html = Page({{"OnKey9", "javascript:tab()"}, {"OnTab", "javascript:tab()"}});
    bool gone[2] = {false, false};
    ActingPage* frames[2];
    std::vector<ActingPage*> tried;
    for (int at = 0; at < 2; ++at) {
      frames[at] = new ActingPage(browser_);
      frames[at]->destroyed = &gone[at];
      frames[at]->tried = &tried;
      frames[at]->SetUrl(u"http://host/frame/f.htm");
      frames[at]->SetSource(html.c_str(), static_cast<int>(html.size()));
    }
    page()->m_pFirstChildFrame = frames[0];
    // The second frame is reachable only through the first one's neighbour link, so going on after
    // a failed first frame depends on that link still being readable.
    frames[0]->m_pNextNeighborFrame = frames[1];
    // The first frame's command fails, so the key goes on to the second.
    frames[0]->scriptResult = E_FAIL;
    // Starts as true so that the check below fails if the act never gets as far as setting it. The
    // closing cases return early and do not look at it.
    bool goneInside = true;
    std::function<void()> act = [&] {
      if (c.closes) {
        CloseWebConnection(0, 0);
        browser_ = nullptr;
        return;
      }
      {
        // The inner scope ends the hold as soon as the frames are unlinked, before they are
        // retired. Clearing the one pointer takes both frames out of the tree, as the second hangs
        // on the first.
        auto hold = page()->HoldPages();
        page()->m_pFirstChildFrame = nullptr;
      }
      browser_->RetirePage(frames[0]);
      browser_->RetirePage(frames[1]);
      // Read while the first frame's CallScript is still on the stack: a page freed at this point
      // would be returned into once the act is over.
      goneInside = gone[0] || gone[1];
    };
    frames[0]->act = &act;
    // A copy, because the act sets browser_ to null in the middle of the call in the closing
    // cases.
    CBrowser* browser = browser_;
    const int taken = c.event ? browser->RaisePageEvent("OnTab", 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr)
                              : browser->OfferKeyToPage(9, 0);
    // Throws away the boxes of this case. The first frame's script fails on purpose, and its error
    // report would otherwise be found by a later reader.
    Boxes();
    if (c.closes) {
      // The first frame's content failed and the second was not tried, so nothing took the key or
      // the event.
      EXPECT_EQ(taken, 0);
      EXPECT_TRUE(gone[0] && gone[1]);
      EXPECT_EQ(tried, std::vector<ActingPage*>{frames[0]}) << "tried in a page that went with the session";
      continue;
    }
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(goneInside);
    EXPECT_EQ(tried, (std::vector<ActingPage*>{frames[0], frames[1]}));
    // Even after the call has returned the retired frames still exist; it is FreeRetiredPages that
    // destroys them, and the two checks around it pin down that order.
    EXPECT_FALSE(gone[0] || gone[1]);
    browser_->FreeRetiredPages();
    EXPECT_TRUE(gone[0] && gone[1]);
  }
}

// A page's contents that name a device file (its startup and loaded
// commands, its key commands, a page event) send the browser nowhere when
// the page came over http or https, as its links do not; a frame with no
// address of its own counts as the page around it. A page from the device
// or the client's own handler keeps its reach, and so do the host's own
// navigations.
TEST_F(PageCommandsTest, AWebPagesContentsDoNotTakeTheBrowserToADeviceFile) {
  const std::string file = "file:///Program%20Files/Sablirox/Config/profiles.dat";
  // The startup address has a leading space and an upper-case scheme, so a plain comparison with
  // "file:" would miss it. Each command stands for a different way a content gets performed.
  const std::string html = Page({{"OnLoaded", file}, {"OnStartup", " FILE:///x.htm"}, {"OnKey13", file},
                                 {"OnAllKeys", file}, {"PowerOn", file}});
  struct Case {
    const char16_t* page;   // the main page's address
    const char16_t* frame;  // where the commands stand: a frame of this address, or the main page
    bool reaches;
  } cases[] = {
      {u"http://host/app/page.htm", nullptr, false},
      {u"HTTPS://host/app/page.htm", nullptr, false},
      {u"http://host/app/page.htm", u"about:blank", false},
      {u"file:///Windows/start.htm", u"http://host/app/frame.htm", false},
      {u"file:///Windows/start.htm", nullptr, true},
      {u"file:///Windows/start.htm", u"about:blank", true},
      {u"qxs:menu", nullptr, true},
  };
  for (const Case& c : cases) {
    std::string where = NarrowUtf8(c.page) + (c.frame ? " " + NarrowUtf8(c.frame) : "");
    CBrowserPage* target = page();
    // With a frame address the main page is loaded empty and the commands go into a child, which
    // separates the address of the page holding a command from that of the page around it.
    if (c.frame) {
      Load(Page({}), c.page);
      auto* child = new TestPage(browser_);
      page()->m_pFirstChildFrame = child;
      child->SetUrl(c.frame);
      child->SetSource(html.c_str(), static_cast<int>(html.size()));
      target = child;
    } else {
      Load(html, c.page);
    }
    target->HandlePageKey(13);
    // Key 65 has no command of its own here, so it falls to OnAllKeys, while 13 above is taken by
    // OnKey13.
    target->HandlePageKey(65);
    Raise("PowerOn", 0, 0, 0);
    std::vector<std::string> expected;
    // Five navigations when the page may reach the device: one from OnStartup with its text
    // unchanged, and the same file from OnLoaded, OnKey13, OnAllKeys and PowerOn.
    if (c.reaches) expected = {" FILE:///x.htm", file, file, file, file};
    std::vector<std::string> went = Navigations();
    // Both lists are sorted because this test is about which addresses are reached, not about the
    // order in which the commands ran.
    std::sort(went.begin(), went.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(went, expected) << where;
    // The child is deleted by hand, so the link has to be cleared with it; the next case loads
    // into the same main page and must not find a dangling frame.
    delete page()->m_pFirstChildFrame;
    page()->m_pFirstChildFrame = nullptr;
  }
  EXPECT_TRUE(WebConnectionNavigate(0, file.c_str(), nullptr, 0));
  EXPECT_EQ(Navigations(), std::vector<std::string>{file});
}

TEST_F(PageCommandsTest, TwoTagsWithOneNameAreBothPerformedInOrder) {
  // The prefixed and the plain name count as the same event, so both tags answer PowerOn in page
  // order, while PowerOff is a different name and stays unperformed.
  Load(Page({{"PowerOn", "first.htm"}, {"Pagivox_PowerOn", "second.htm"}, {"PowerOff", "no.htm"}}));
  Navigations();
  EXPECT_NE(Raise("PowerOn", 0, 0, 0), 0);
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/first.htm", "http://host/app/second.htm"}));
}

TEST_F(PageCommandsTest, PlaceholderCountsOutsideTheRangeAreReported) {
  Load(Page({{"ScannerRawData", "d.htm?%s&%s"}, {"PowerOn", "p.htm?%s"}, {"Print_Callback", "c.htm?%s&%s&%s"}}));
  Navigations();
  struct Case {
    const char* event;
    int minimum, maximum;
    const char* argument;
    std::string box;
  };
  // The number in the box is that of the first placeholder left without an argument. Two
  // placeholders with one argument give "2 arguments"; three placeholders with none give "1
  // argument". A maximum of 0 changes the wording and names no range.
  const Case cases[] = {
      {"ScannerRawData", 0, 5, "x",
       "META Error: META http-equiv \"ScannerRawData\" does not support 2 arguments.  0 to 5 arguments are "
       "supported."},
      {"PowerOn", 0, 0, nullptr, "META Error: META http-equiv \"PowerOn\" does not support arguments."},
      {"Print_Callback", 2, 3, nullptr,
       "META Error: META http-equiv \"Print_Callback\" does not support 1 argument.  2 to 3 arguments are "
       "supported."},
  };
  for (const Case& c : cases) {
    // The content is refused either way; the report flag only decides whether a box is shown.
    // Reading the boxes here also empties them, so the unreported call below starts from none.
    EXPECT_EQ(Raise(c.event, c.minimum, c.maximum, 1, c.argument), 0) << c.event;
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box})) << c.event;
    EXPECT_EQ(Raise(c.event, c.minimum, c.maximum, 0, c.argument), 0) << c.event;
    EXPECT_TRUE(Boxes().empty()) << "unreported: " << c.event;
  }
  EXPECT_TRUE(Navigations().empty()) << "nothing performed";
  // The same content goes through once both placeholders have arguments, which shows that the
  // refusals came from the arguments and not from the tag.
  EXPECT_NE(Raise("ScannerRawData", 0, 5, 1, "a", "b"), 0);
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/d.htm?a&b"}));
}

TEST_F(PageCommandsTest, ScriptArgumentsAreQuotedByTheirContext) {
  struct Case {
    const char* content;
    const char* argument;
    const char16_t* script;
  };
  // A bare %s brings its own single quotes, while one inside quotes is only escaped. In 'a\'%s'
  // the escaped quote does not close the string, so b gets no quotes of its own. A doubled percent
  // sign becomes one, and the unknown %q stays as written.
  const Case cases[] = {
      {"javascript:Go(%s)", "O'Neil", u"javascript:Go('O\\'Neil')"},
      {"javascript:Go('%s')", "O'Neil", u"javascript:Go('O\\'Neil')"},
      {"javascript:Go(\"%s\")", "O'Neil", u"javascript:Go(\"O\\'Neil\")"},
      {"javascript:Go(\"%s\",%s)", "say \"hi\"\r\n\\", u"javascript:Go(\"say \\\"hi\\\"\\r\\n\\\\\",'x')"},
      {"javascript:Go('a\\'%s')", "b", u"javascript:Go('a\\'b')"},
      {"vbscript:Go %s 100%% %q", "1", u"vbscript:Go '1' 100% %q"},
  };
  for (const Case& c : cases) {
    page()->scripts.clear();
    // The range allows two placeholders because one row uses both arguments; the rows with a
    // single %s simply leave the "x" unused.
    EXPECT_TRUE(page()->PerformActionContent("OnKey13", c.content, 0, 2, "OnKey13", c.argument, "x", nullptr,
                                             nullptr, nullptr))
        << c.content;
    ASSERT_EQ(page()->scripts.size(), 1u) << c.content;
    EXPECT_EQ(page()->scripts[0], c.script) << c.content;
  }
  // A failing script is reported; a syntax error counts as done.
  page()->scriptResult = E_FAIL;
  EXPECT_FALSE(page()->PerformActionContent("OnKey13", "javascript:x()", 0, 0, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Script Error: Error 0x80004005 reported executing script:\n"
                                               "javascript:x()"}));
  page()->scriptResult = static_cast<HRESULT>(0x80020101);
  EXPECT_TRUE(page()->PerformActionContent("OnKey13", "javascript:x()", 0, 0, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
}

TEST_F(PageCommandsTest, UrlArgumentsKeepReservedCharactersAndRelativeTextsResolve) {
  struct Case {
    const char16_t* base;
    const char* content;
    const char* argument;
    const char* url;
  };
  // In the second row the space becomes %20, the control character %01, and the single byte E9 is
  // first turned into UTF-8, hence %C3%A9. A bare fragment resolves against the folder, not the
  // page, so the page's file name is dropped.
  const Case cases[] = {
      // The scanned address is navigated to as it is; only what a URL can
      // never hold is escaped.
      {u"http://host/app/page.htm", "%s", "http://other/x?a=1&b=/c#d", "http://other/x?a=1&b=/c#d"},
      {u"http://host/app/page.htm", "find.asp?q=%s", "a b\x01\xE9", "http://host/app/find.asp?q=a%20b%01%C3%A9"},
      {u"http://host/app/page.htm", "/root.htm", nullptr, "http://host/root.htm"},
      {u"http://host/app/page.htm", "#top", nullptr, "http://host/app/#top"},
      // A base without a path keeps its host; a "/" in its query is no
      // folder.
      {u"http://host", "next.htm", nullptr, "http://host/next.htm"},
      {u"http://host", "/next.htm", nullptr, "http://host/next.htm"},
      {u"http://host/a/b.asp?x=1/2", "c.htm", nullptr, "http://host/a/c.htm"},
      {u"http://host/a/b.asp?x=1/2", "/c.htm", nullptr, "http://host/c.htm"},
      {u"http://host/a/b.asp#p/q", "c.htm", nullptr, "http://host/a/c.htm"},
      {nullptr, "x.htm", nullptr, "http:///x.htm"},
  };
  for (const Case& c : cases) {
    page()->SetUrl(c.base);
    // The row without a base has to remove the address the earlier rows left behind. The relative
    // text then resolves against an empty host, which gives the three slashes.
    if (!c.base) page()->ClearUrl();
    EXPECT_TRUE(page()->PerformActionContent("ScannerNavigate", c.content, 0, 1, nullptr, c.argument, nullptr,
                                             nullptr, nullptr, nullptr))
        << c.content;
    EXPECT_EQ(Navigations(), (std::vector<std::string>{c.url})) << c.content;
  }
}

TEST_F(PageCommandsTest, ActionContentsQueueIdaActionsAndScriptRequests) {
  // Under the name IDA the action works with or without the "ida:" in front; this call and the
  // next one queue one action each.
  EXPECT_TRUE(page()->PerformActionContent("IDA", "IDA_BACK", 0, 0, "IDA", nullptr, nullptr, nullptr, nullptr,
                                           nullptr));
  EXPECT_TRUE(page()->PerformActionContent("IDA", "ida:IDA_SCAN_DISABLE", 0, 0, "IDA", nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
  EXPECT_EQ(browser_->m_nScannerMode, 1) << "the browser was told at once";
  EXPECT_EQ(g_DeferredActions.Count(), 2);
  // An empty name or an empty content is refused silently: the next reading of the boxes finds the
  // script error alone.
  EXPECT_FALSE(page()->PerformActionContent("", "x", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(page()->PerformActionContent("n", "", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  // A script request for a script nobody loaded is reported.
  EXPECT_TRUE(page()->PerformActionContent("IDA", "qxs:No%20Such(a=1)", 0, 0, "IDA", nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Script Error: The script \"No Such(a=1)\" is not available."}));
  // A "%" at the very end decodes no further than the text.
  EXPECT_FALSE(RunScriptLink(0, "Pay%", 0, nullptr));
  // A single digit after the percent sign is taken as the upper half of the byte: 4 gives 0x40,
  // which is "@". With no digit at all the percent sign just disappears.
  EXPECT_FALSE(RunScriptLink(0, "Pay%4", 0, nullptr));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Script Error: The script \"Pay\" is not available.",
                                               "Script Error: The script \"Pay@\" is not available."}));
}

TEST_F(PageCommandsTest, ScannerContentsSetTheStateAndTheAutomaticKey) {
  struct Case {
    const char* content;
    BYTE mode;
    int automatic;
    int queued;
  };
  // Rows with 5 keep the default automatic action, so Suspend and ForwardTriggerX leave it alone,
  // while Enabled and Resume set it to 0. The Auto rows queue nothing, as they change a setting
  // and not the scanner.
  const Case cases[] = {
      {"Enabled", 0, 0, 1},       {"Resume", 0, 0, 1},     {"AutoTab", 0, 1, 0}, {"AutoEnter", 0, 2, 0},
      {"AutoEnterAndTab", 0, 3, 0}, {"AutoTabAndEnter", 0, 4, 0}, {"NoAuto", 0, 0, 0}, {"Suspend", 1, 5, 1},
      {"ForwardTriggerX", 3, 5, 1},
  };
  for (const Case& c : cases) {
    g_DeferredActions.Clear();
    // Mode 2 and default action 5 are values the commands do not produce themselves, so a field
    // that was left untouched can be told from one that was set.
    browser_->m_nScannerMode = 2;
    browser_->m_sSettings.m_nDefaultScanAutoAction = 5;
    Load(Page({{"Scanner", c.content}}, "<p>" + std::string(c.content)));
    EXPECT_EQ(browser_->m_nScannerMode, c.mode) << c.content;
    EXPECT_EQ(browser_->m_sSettings.m_nScanAutoAction, c.automatic) << c.content;
    EXPECT_EQ(g_DeferredActions.Count(), c.queued) << c.content;
  }
  EXPECT_TRUE(Boxes().empty());
  // Content words have to match as a whole: "AutoTabs" begins with a valid word and is still
  // reported.
  Load(Page({{"Scanner", "AutoTabs"}}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"META Error: content \"AutoTabs\" not valid for http-equiv \"Scanner\"."}));
}

TEST_F(PageCommandsTest, SymbologyCommandsSwitchDecodersOfTheActiveSession) {
  SymbologyTableRecord& table = config_->SymbologyTable;
  table.count = 3;
  const BYTE codes[] = {48, 49, 55};
  for (int at = 0; at < 3; ++at) {
    table.entries[at].code = codes[at];
    table.entries[at].enabled = 1;
  }
  int found = 0;
  // One name can cover several decoders: UPCE switches codes 48 and 49 off together. The found
  // value is still 1, so it says that the name was recognised, not how many entries changed.
  EXPECT_TRUE(ParseScannerMetaTag(0, "Scanner_UPCE", "Disable", &found, 0, 0 /* symbology pass */));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(table.entries[0].enabled, 0);
  EXPECT_EQ(table.entries[1].enabled, 0);
  EXPECT_FALSE(ParseScannerMetaTag(0, "Scanner_UPCE", "Disable", &found, 0, 0)) << "nothing changed";
  EXPECT_FALSE(ParseScannerMetaTag(0, "CODE39", "Disable", &found, 0, 1)) << "not in the all-decoders pass";
  EXPECT_FALSE(ParseScannerMetaTag(1, "CODE39", "Disable", &found, 0, 0)) << "not the active session";
  EXPECT_TRUE(ParseScannerMetaTag(0, "Pagivox_Scanner_ALL_DECODERS", "Enable", &found, 0, 1));
  EXPECT_EQ(table.entries[0].enabled + table.entries[1].enabled + table.entries[2].enabled, 3);
  // The fifth argument picks the wording of the report: 1 speaks of a tag, 0 of a META http-equiv.
  // The name with a blank in it is recognised, since the complaint is about its content.
  EXPECT_FALSE(ParseScannerMetaTag(0, "Scanner_CODE 39", "On", &found, 1, 0));
  EXPECT_FALSE(ParseScannerMetaTag(0, "Scanner_CODE 39", "On", &found, 0, 0));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Tag Error: content \"On\" not valid for tag \"Scanner_CODE 39\".",
                                               "META Error: content \"On\" not valid for http-equiv \"Scanner_CODE "
                                               "39\"."}));
  // A scan's event names its symbology by the code's last name.
  EXPECT_STREQ(Symbology_last_name_from_value(55), "CODE39");
  EXPECT_STREQ(Symbology_last_name_from_value(63), "GS1128");
  EXPECT_STREQ(Symbology_last_name_from_value(48), "UPCE0");
  EXPECT_EQ(Symbology_last_name_from_value(61), nullptr);
  // An element's attributes: all decoders first, then single ones.
  EXPECT_TRUE(page()->ProcessActiveTag("<input Scanner_CODE39=Disable ALL_DECODERS=Enable name=x>"));
  EXPECT_EQ(table.entries[2].enabled, 0);
  EXPECT_EQ(table.entries[0].enabled, 1);
  // The call returns true for this element as well, so the result alone does not tell whether a
  // decoder was switched; the table has to be looked at.
  EXPECT_TRUE(page()->ProcessActiveTag("<p Scanner_UPCE0=Disable>"));
  EXPECT_EQ(table.entries[0].enabled, 1) << "no active tag";
}

TEST_F(PageCommandsTest, PrinterSetupChangesOnlyKnownModels) {
  struct Case {
    const char* name;
    const char* content;
    DWORD model;
    BYTE type;
  };
  config_->PrinterType = 3;
  config_->PrintSetting163 = 1;
  // The rows build on each other, as the configuration is not reset between them. Models 14 and
  // "x" leave the initial 3 and 1 in place, and the last row keeps the 0 and 4 set by
  // Print_Setup_NP, which takes whatever content it is given.
  const Case cases[] = {
      {"Print_Setup_SP", "14", 3, 1},  {"Print_Setup_SP", "x", 3, 1},  {"Print_Setup_SP", "50", 50, 0},
      {"Print_Setup_IP", "13", 13, 2}, {"Print_Setup_BP", "0", 0, 3},  {"Print_Setup_NP", "any", 0, 4},
      {"Print_Setup_SP", "-1", 0, 4},
  };
  for (const Case& c : cases) {
    Load(Page({{c.name, c.content}}, c.name + std::string(c.content)));
    EXPECT_EQ(config_->PrinterType, c.model) << c.name << " " << c.content;
    EXPECT_EQ(config_->PrintSetting163, c.type) << c.name << " " << c.content;
  }
}

TEST_F(PageCommandsTest, PrintCommandsFillOneBufferPerPage) {
  // The three contents give "AB", "\qC" and "qD". The prefixed name keeps the backslash of an
  // escape it does not know, while the plain name drops it.
  Load(Page({{"Print_Continue", "A\\x42"}, {"Pagivox_Print_Continue", "\\qC"}, {"Print_Continue", "\\qD"}}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(browser_->m_pPrintBuffer), browser_->m_nPrintLength), "AB\\qCqD");
  Load(Page({{"Print_Continue", "E"}}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(browser_->m_pPrintBuffer), browser_->m_nPrintLength), "E")
      << "the first print command of a page starts a new buffer";
}

TEST_F(PageCommandsTest, UnescapingKnowsItsEscapes) {
  struct Case {
    std::string text;
    int keep;
    std::string out;
  };
  // Two hex digits are read after \x, \0x or the backslash alone, so 41, 42, 43 and 4a give ABCJ.
  // With one digit missing it is no hex escape: keep 0 drops just the backslash, keep 1 leaves the
  // text as it was. A backslash at the very end stays.
  const Case cases[] = {
      {"a\\r\\N\\t\\\\b", 0, "a\r\n\t\\b"},
      {"\\x41\\0x42\\43\\X4a", 0, "ABCJ"},
      {"\\q\\x4", 0, "qx4"},
      {"\\q\\x4", 1, "\\q\\x4"},
      {"end\\", 0, "end\\"},
      {"\\0", 0, "0"},
  };
  for (const Case& c : cases) {
    // The result is at most as long as the text, plus one place for the closing zero. The '#'
    // filling makes a missing zero visible in the check below.
    std::string out(c.text.size() + 1, '#');
    const int length = Unescape_text(c.text.data(), static_cast<int>(c.text.size()), out.data(), c.keep);
    EXPECT_EQ(out.substr(0, length), c.out) << c.text;
    EXPECT_EQ(out[length], 0) << c.text;
  }
}

TEST_F(PageCommandsTest, StartupContentsRunWhenTheSourceIsNew) {
  // Three contents, three routes: the address is navigated to at once, the script runs in the
  // page, and the IDA action waits in the queue.
  Load(Page({{"OnStartup", "start.htm"}, {"IDA", "IDA_REFRESH"}, {"OnLoaded", "javascript:ready()"}}));
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/start.htm"}));
  ASSERT_EQ(page()->scripts.size(), 1u);
  EXPECT_EQ(page()->scripts[0], u"javascript:ready()");
  EXPECT_EQ(g_DeferredActions.Count(), 1);
  page()->GetInitialFrameInfo(1);
  EXPECT_TRUE(Navigations().empty()) << "a refresh reads only key and scanner commands";
  Load(Page({{"OnStartup", "%s.htm"}}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"META Error: META http-equiv \"OnStartup\" does not support "
                                               "arguments."}));
}

// The speech engines' exports as a page's speech commands reach them.
std::vector<std::string> g_speech;

// Both engines write to one shared list, so the test can check the order of calls across them and
// not just within one.
LONG Change(const char* engine, const char* name, LONG value) {
  g_speech.push_back(std::string(engine) + " " + name + "=" + std::to_string(value));
  return 1;
}
LONG Tts_change(LONG, const char* name, LONG value) { return Change("tts", name, value); }
LONG Stt_change(LONG, const char* name, LONG value) { return Change("stt", name, value); }
// Knows a single value word, "fast", which stands for 7. The -1 for other words means not found,
// and the test expects no change call after it.
LONG Find(const char* engine, const char* name, const char* value) {
  g_speech.push_back(std::string(engine) + " find " + name + " " + value);
  return std::string(value) == "fast" ? 7 : -1;
}
LONG Tts_find(LONG, const char* name, const char* value, LONG) { return Find("tts", name, value); }
LONG Stt_find(LONG, const char* name, const char* value, LONG) { return Find("stt", name, value); }

class Speaker : public CTextToSpeechInterface {
 public:
  int TextToSpeechA(int, const char* text, int, UINT_PTR) override {
    g_speech.push_back(std::string("say ") + text);
    return 1;
  }
};

TEST_F(PageCommandsTest, SpeechCommandsReachTheEngines) {
  Speaker speaker;
  CSpeechToTextInterface listener;
  speaker.m_pfnTTS_ChangeSetting = Tts_change;
  speaker.m_pfnTTS_FindSettingValueA = Tts_find;
  listener.m_pfnSTT_ChangeSetting = Stt_change;
  listener.m_pfnSTT_FindSettingValueA = Stt_find;
  CTextToSpeechInterface* savedTts = g_pTextToSpeech;
  CSpeechToTextInterface* savedStt = g_pSpeechToText;
  // The globals now point at objects on this test's stack and must be put back before it returns.
  // The check in between is an EXPECT, which does not leave the function when it fails, so the
  // restore is still reached.
  g_pTextToSpeech = &speaker;
  g_pSpeechToText = &listener;
  g_speech.clear();
  // Blanks around names and values are dropped, 0x10 is read as 16, and a name without an engine
  // prefix goes to text to speech. A word is looked up first: fast leads to mode=7, while slow and
  // the unescaped A are not found and change nothing. Entries lacking a name or a value are
  // skipped.
  Load(Page({{"SpeechSetting", " tts_rate = 0x10 , stt_mode=fast, volume = 5 ,pitch=slow, =3,empty=, last=\\x41"},
             {"TextToSpeech", "Hello\\tworld"}}));
  EXPECT_EQ(g_speech, (std::vector<std::string>{"tts rate=16", "stt find mode fast", "stt mode=7", "tts volume=5",
                                                 "tts find pitch slow", "tts find last A", "say Hello\tworld"}));
  g_pTextToSpeech = savedTts;
  g_pSpeechToText = savedStt;
}

}  // namespace
}  // namespace qx::test
