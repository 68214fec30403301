// Keys for a page, the message overlay, the browser commands' menu states,
// the context menu and the Client Information page.
#include "client/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "client/net/monitor_server.h"
#include "client/runtime/resource_ids.h"
#include "client/web/web_connections.h"
#include "client/web/web_connection.h"
#include "client/web/web_key_offer.h"
#include "client/web/web_menu.h"
#include "platform/core/codepage.h"
#include "platform/net/iphlpapi.h"
#include "platform/ui/automation.h"
#include "platform/ui/menu.h"
#include "tests/client/web/page_fixture.h"
#include "tests/support/pump_until.h"

#include "client/shell/app.h"
#include "client/runtime/modifier_keys.h"
#include "client/shell/startup.h"

// The connection table's own writer (web_connections.cpp).
void Store_web_browser(int session, CBrowser* browser);

namespace qx::test {
namespace {

// Works on the browser of PageTest, which stands in the connection table as session 0. Other
// sessions have no browser unless a test stores one there.
class WebKeysTest : public PageTest {
 protected:
  // The texts of the overlay's six lines.
  static std::vector<std::string> Overlay_lines() {
    // Stays empty when no overlay is up, which sets that case apart from an overlay of six blank
    // lines.
    std::vector<std::string> lines;
    HWND box = WebConnectionMessageWindow();
    for (int line = 0; line < 6 && box; ++line) {
      WCHAR text[64] = {};
      GetDlgItemTextW(box, IDC_WEB_MESSAGE_LINE1 + line, text, 64);
      lines.push_back(qx::NarrowUtf8(text));
    }
    return lines;
  }
};

TEST_F(WebKeysTest, OverlayLinesBreakAtBlanksOnly) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  // A line takes 20 characters. The 25 letters without a blank are cut into 20 and 5, while words
  // move whole to the next line. The 130 letters fill six lines with 120, and the last 10 are
  // dropped.
  const Case cases[] = {
      {u"Network Out of Range", {u"Network Out of Range"}},
      {u"ABCDEFGHIJKLMNOPQRSTUVWXY", {u"ABCDEFGHIJKLMNOPQRST", u"UVWXY"}},
      {u"The quick brown fox jumps over the lazy dog", {u"The quick brown fox", u"jumps over the lazy", u"dog"}},
      {u"  lead\x01ing blanks and a longer line", {u"lead\x01ing blanks and", u"a longer line"}},
      {std::u16string(130, u'x'),
       {std::u16string(20, u'x'), std::u16string(20, u'x'), std::u16string(20, u'x'), std::u16string(20, u'x'),
        std::u16string(20, u'x'), std::u16string(20, u'x')}},
  };
  for (const Case& c : cases) {
    std::u16string lines[6];
    const int count = Lay_out_message_lines(c.text, lines);
    std::vector<std::u16string> got(lines, lines + count);
    std::vector<std::u16string> expected = c.lines;
    // The control character is not shown, so it is taken out of the expected text. It still stands
    // in the input, where "leading blanks and a" would otherwise be just 20 characters, yet "a"
    // starts the second line.
    for (auto& line : expected) std::erase(line, u'\x01');
    EXPECT_EQ(got, expected) << qx::NarrowUtf8(c.text);
  }
  // A line that would waste more than the slack is cut hard: a long text
  // leaves no room to spare.
  const std::u16string tight = u"aaaaaaaaaaaaaaa " + std::u16string(110, u'b');
  // The text has 126 characters for 120 places. Breaking at the blank after 15 letters would waste
  // more of the first line, so it is filled to 20 with four letters of the long word.
  std::u16string lines[6];
  ASSERT_GE(Lay_out_message_lines(tight, lines), 1);
  EXPECT_EQ(lines[0], u"aaaaaaaaaaaaaaa bbbb");
}

TEST_F(WebKeysTest, TheOverlayIsCentredAndClosedByAKeyOrATap) {
  WebConnectionShowMessage(0, u"ABCDEFGHIJKLMNOPQRSTUVWXY", 0);
  ASSERT_TRUE(WebConnectionMessageShown());
  // Two lines of text in six leave four blank ones, two above and two below.
  EXPECT_EQ(Overlay_lines(), (std::vector<std::string>{"", "", "ABCDEFGHIJKLMNOPQRST", "UVWXY", "", ""}));
  HWND first = WebConnectionMessageWindow();
  // An overlay that is an owned window need not have a parent, so its owner is asked for as well.
  EXPECT_EQ(GetParent(first) ? GetParent(first) : GetWindow(first, GW_OWNER), browser_->GetDocumentWindow());
  // A text of blanks only closes the overlay and shows nothing.
  WebConnectionShowMessage(0, u"     ", 1);
  EXPECT_FALSE(WebConnectionMessageShown());
  // The old window may live on for a while after the overlay counts as closed, so messages are
  // pumped until it is gone.
  EXPECT_TRUE(Pump_until([&] { return !IsWindow(first); }));
  // A key-down meant for the browser closes it.
  WebConnectionShowMessage(0, u"-- Session Locked --", 0);
  // The key closes the overlay but is not claimed: the answer is 0 and consumed is reset from 1,
  // so the key still goes on its way.
  MSG key{browser_->GetControlWindow(), WM_KEYDOWN, 'A', 0, 0, {}};
  int consumed = 1;
  EXPECT_EQ(WebConnectionInterceptKey(0, &key, &consumed), 0);
  EXPECT_EQ(consumed, 0);
  EXPECT_FALSE(WebConnectionMessageShown());
  // With tap to close, a tap on a line closes it; without, it stays.
  WebConnectionShowMessage(0, u"Tap me", 0);
  HWND box = WebConnectionMessageWindow();
  // The tap lands on a child line rather than on the box, as a real one on the text would.
  SendMessageW(GetDlgItem(box, IDC_WEB_MESSAGE_LINE3), WM_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(WebConnectionMessageShown());
  WebConnectionShowMessage(0, u"Tap me", 1);
  // Fetched again, because showing a message anew may have made another window.
  box = WebConnectionMessageWindow();
  SendMessageW(GetDlgItem(box, IDC_WEB_MESSAGE_LINE3), WM_LBUTTONDOWN, 0, 0);
  EXPECT_FALSE(WebConnectionMessageShown());
  EXPECT_FALSE(IsWindow(box));
  // Without a browser nothing is shown.
  WebConnectionShowMessage(3, u"none", 0);
  EXPECT_FALSE(WebConnectionMessageShown());
}

TEST_F(WebKeysTest, BrowserKeysAtTheCommandStage) {
  // The kind is that of the browser, and the call is the one expected after the key has been
  // offered; null when the key is left alone.
  struct Case {
    DWORD key;
    int kind;
    int taken;
    const char* call;
  };
  // The same key can depend on the kind of browser: 0x3F00 refreshes kind 1 and is not taken by
  // kind 0. Key 0x1500 is handed to the browser as a key, 5376 in decimal.
  const Case cases[] = {
      {0x3F00, 1, 1, "Refresh"}, {0x3F00, 0, 0, nullptr},   {0x1B104, 0, 1, "Refresh"}, {0xB105, 0, 1, "Stop"},
      {0xB101, 0, 1, "GoBack"},  {0xB102, 1, 1, "GoForward"}, {0x1500, 0, 1, "Key:5376"}, {0x4242, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    TestBrowser other(1, c.kind);
    Store_web_browser(1, &other);
    // Drops what was recorded while the browser was being set up, so that only the key's calls are
    // compared.
    other.calls.clear();
    EXPECT_EQ(WebConnectionHandleKey(1, c.key, 1), c.taken) << std::hex << c.key << " kind " << c.kind;
    // The browser is offered the key first in each case, with its full value: 0x1B104 arrives as
    // 110852, not cut to 16 bits.
    std::vector<std::string> expected{"FirstKey:" + std::to_string(c.key)};
    if (c.call) expected.push_back(c.call);
    EXPECT_EQ(other.calls, expected) << std::hex << c.key;
    // The browser lives on the stack, so it has to leave the table before this round ends.
    Store_web_browser(1, nullptr);
  }
  EXPECT_EQ(WebConnectionHandleKey(3, 0x1900, 1), 0) << "no browser";
}

TEST_F(WebKeysTest, APageKeyIsTakenAtEitherStage) {
  Load(Page({{"OnKey66", "b.htm"}}));
  // Cleared first, so that the 1 read below can only come from this key.
  Clear_web_key_handled();
  // The code of 'B' is 66, which matches OnKey66; 'C' is 67 and has no entry, so it is not taken
  // and starts no navigation.
  EXPECT_EQ(WebConnectionHandleKey(0, 'B', 0), 1);
  EXPECT_EQ(Web_key_handled(), 1);
  EXPECT_EQ(WebConnectionHandleKey(0, 'C', 0), 0);
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/b.htm"}));
}

TEST_F(WebKeysTest, TheClientInformationPageEscapesWhatItShows) {
  UseDeviceAddress("10.1.2.3", "255.255.0.0");
  std::strcpy(Get_telnet_session(0)->display_name, "<b>Dock & Yard</b>");
  // Copied by length, since the first byte is zero and would end a string copy at once.
  std::memcpy(Get_telnet_session(0)->mac_address, "\x00\x1B\x2C\x3D\x4E\x5F", 6);
  browser_->m_sSettings.m_nHttpProxyType = 3;
  browser_->m_sSettings.m_pszHttpProxyHost = new char[8];
  std::strcpy(browser_->m_sSettings.m_pszHttpProxyHost, "proxy");
  browser_->m_sSettings.m_nHttpProxyPort = 8080;
  browser_->m_sSettings.m_nHttpsProxyType = 0;
  EXPECT_EQ(WebConnectionHandleKey(0, 0x1900, 1), 1);
  ASSERT_FALSE(browser_->calls.empty());
  const std::string shown = browser_->calls.back();
  // Searching backwards from position 0 can match only at the start, so this tests how the page
  // begins.
  EXPECT_EQ(shown.rfind("ShowHtml:<html>\r\n<head><title>Client Information</title></head>", 0), 0u) << shown;
  EXPECT_NE(shown.find("<b>MAC:</b> 001B2C3D4E5F\r\n<br>\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<b>IP:</b> 10.1.2.3\r\n<br>\r\n"), std::string::npos) << shown;
  // Sessions are counted from 0 in the code and from 1 on the page.
  EXPECT_NE(shown.find("<b>Local Session:</b> 1\r\n"), std::string::npos) << shown;
  // The markup in the host's name has to appear as text, with the angle brackets and the ampersand
  // escaped.
  EXPECT_NE(shown.find("<b>Host:</b> &lt;b&gt;Dock &amp; Yard&lt;/b&gt;\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<b>HTTP Proxy:</b> proxy:8080\r\n"), std::string::npos) << shown;
  // Proxy type 0 shows this fixed text, whereas type 3 above shows the host and port that were
  // set.
  EXPECT_NE(shown.find("<b>HTTPS Proxy:</b> Explorer Default\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<a href=\"ida:IDA_BACK\">Return to previous page</a>\r\n</body>\r\n</html>\r\n"),
            std::string::npos);
}

TEST_F(WebKeysTest, MenuStatesFollowTheBrowser) {
  HMENU menu = CreatePopupMenu();
  for (UINT id = 40186; id <= 40196; ++id) AppendMenuW(menu, MF_STRING, id, u"item");
  const auto grayed = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  const auto checked = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
  browser_->m_bBackEnabled = 0;
  // The zoom items run from 40192, so zoom 3 checks 40195.
  browser_->zoom = 3;
  WebConnectionUpdateMenu(0, menu);
  EXPECT_TRUE(grayed(40186)) << "back";
  EXPECT_FALSE(grayed(40187)) << "forward";
  EXPECT_FALSE(grayed(40188)) << "stop";
  EXPECT_TRUE(grayed(40190)) << "home needs an address";
  EXPECT_TRUE(grayed(40191)) << "no page command on these kinds";
  EXPECT_FALSE(grayed(40194));
  EXPECT_TRUE(checked(40195));
  EXPECT_FALSE(checked(40192));
  browser_->m_bZoomEnabled = 0;
  // No item stands for zoom -1, so the check left on 40195 by the first update must go as well as
  // the items turning gray.
  browser_->zoom = -1;
  browser_->SetHomeUrl("http://host/");
  WebConnectionUpdateMenu(0, menu);
  EXPECT_FALSE(grayed(40190));
  for (UINT id = 40192; id <= 40196; ++id) {
    EXPECT_TRUE(grayed(id));
    EXPECT_FALSE(checked(id));
  }
  // Session 2 has no browser, so the update grays the whole range, including items enabled a
  // moment ago.
  WebConnectionUpdateMenu(2, menu);
  for (UINT id = 40186; id <= 40196; ++id) EXPECT_TRUE(grayed(id)) << "no browser: " << id;
  DestroyMenu(menu);
}

TEST_F(WebKeysTest, TheContextMenuShowsTheBrowserCommands) {
  // Taking the menus also empties the record, so one left by an earlier test is not counted here.
  qx::ui::TakeTrackedMenus();
  // The answer has to be queued before the menu is shown, as the call below tracks it; 0 chooses
  // nothing.
  qx::ui::QueueMenuChoice(0);
  WebConnectionShowContextMenu(0, 200, 100);
  const auto menus = qx::ui::TakeTrackedMenus();
  ASSERT_EQ(menus.size(), 1u);
  ASSERT_FALSE(menus[0].items.empty());
  EXPECT_EQ(menus[0].items[0], u"&Back");
  Set_monitor_control_mode(1);
  WebConnectionShowContextMenu(0, 200, 100);
  EXPECT_TRUE(qx::ui::TakeTrackedMenus().empty()) << "the monitor controls the device";
}

TEST_F(WebKeysTest, ModifierPairsCountEitherBit) {
  // Starts at 9 so that the zeros have to be written by the call.
  int ctrl = 9, alt = 9, shift = 9;
  GetModifierKeyState(&ctrl, &alt, &shift);
  EXPECT_EQ(ctrl + alt + shift, 0) << "without an application nothing is down";
  auto* app = new CSablirox(nullptr, nullptr, nullptr, SW_SHOW);
  g_pApp = app;
  Store_web_browser(0, browser_);  // the application's start cleared the table
  struct Case {
    WORD bits;
    int ctrl, alt, shift;
  };
  // Each modifier has one bit in the low byte and one in the high byte, and either counts as down:
  // 0x0001 and 0x0100 both mean Alt. 0x0008 is none of the three, and 0x0707 sets all six bits.
  const Case cases[] = {{0x0001, 0, 1, 0}, {0x0100, 0, 1, 0}, {0x0002, 1, 0, 0}, {0x0200, 1, 0, 0},
                        {0x0004, 0, 0, 1}, {0x0400, 0, 0, 1}, {0x0008, 0, 0, 0}, {0x0707, 1, 1, 1}};
  for (const Case& c : cases) {
    app->SetModifierKeys(c.bits);
    GetModifierKeyState(&ctrl, &alt, &shift);
    EXPECT_EQ(ctrl, c.ctrl) << c.bits;
    EXPECT_EQ(alt, c.alt) << c.bits;
    EXPECT_EQ(shift, c.shift) << c.bits;
  }
  app->SetModifierKeys(kAltStickyBit | kShiftHeldBit | kCapsLockBit);
  // The arguments are Ctrl, Alt and Shift in that order: Ctrl comes on, the sticky Alt is cleared
  // and Shift stays held.
  SetModifierKeyState(1, 0, 1);
  EXPECT_EQ(app->ModifierKeys(), kCtrlHeldBit | kShiftHeldBit | kCapsLockBit) << "high bits only; Caps Lock kept";

  // With the client's modifier keys, Ctrl goes to the client and so does
  // every key pressed with it; the browser is not asked.
  browser_->m_sSettings.m_bClientModifierKeys = 1;
  app->SetModifierKeys(0);
  MSG control{browser_->GetControlWindow(), WM_KEYDOWN, VK_CONTROL, 0, 0, {}};
  MSG letter{browser_->GetControlWindow(), WM_KEYDOWN, 'C', 0, 0, {}};
  int consumed = 1;
  WebConnectionInterceptKey(0, &control, &consumed);
  EXPECT_EQ(app->ModifierKeys() & kCtrlHeldBit, kCtrlHeldBit);
  // The letter is claimed because Ctrl is still recorded as down. After the key-up below the same
  // message is no longer claimed.
  EXPECT_EQ(WebConnectionInterceptKey(0, &letter, &consumed), 1);
  EXPECT_EQ(consumed, 0) << "claimed for the client, not used up";
  control.message = WM_KEYUP;
  WebConnectionInterceptKey(0, &control, &consumed);
  EXPECT_EQ(WebConnectionInterceptKey(0, &letter, &consumed), 0);
  // Cleared before the delete, so that nothing called later finds a freed application through it.
  g_pApp = nullptr;
  delete app;
  EXPECT_EQ(DispatchWebMenuCommand(0, 42999, 0), 0);
  EXPECT_EQ(DispatchWebMenuCommand(0, 43000, 0), 0) << "no button with that id";
}

}  // namespace
}  // namespace qx::test
