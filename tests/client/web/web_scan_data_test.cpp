// Scans offered to a page, held back during a load or sent to a dialog of
// the page, and the device events raised into pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/config/scan_config.h"
#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/net/monitor_server.h"
#include "client/runtime/dialog_ids.h"
#include "client/shell/power_notify.h"
#include "client/runtime/resource_ids.h"
#include "client/shell/startup.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "platform/time/time.h"
#include "platform/ui/dialog.h"
#include "tests/client/sound_recorder.h"
#include "tests/client/web/page_fixture.h"

namespace qx::test {
namespace {

// Feeds scans and device events to a page in session 0 and checks what reaches the browser. The
// test browser records its calls as text, such as "Key:80", and the tests compare that record
// through Typed and Navigations or directly. Both readers use up what they report, so the order of
// the checks matters. Configuration and page events are set first, then the scan or event is
// raised, and scans held for a load come out only through WebConnectionIdle. Tests that depend on
// waiting move a manual clock.
constexpr int kUpcA = 50;  // identifier code of UPC-A

class WebScanDataTest : public PageTest {
 protected:
  // Hands the bytes with their explicit length to session 0. True means that the scan was dealt
  // with, not that the page got it: a held or dropped scan also gives true.
  bool Scan(const std::string& data, int symbology = kUpcA, int replay = 0) {
    return WebConnectionHandleScanData(0, reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()),
                                       symbology, replay);
  }
  // The keys typed into the page, as text.
  std::string Typed() {
    std::string typed;
    for (const std::string& call : browser_->calls) {
      // The number after "Key:" is a character code: "Key:57" adds '9'. Other calls are passed
      // over.
      if (call.rfind("Key:", 0) == 0) typed += static_cast<char>(std::stoi(call.substr(4)));
    }
    // The whole record goes, navigations included, so Navigations has to be read before Typed when
    // both matter.
    browser_->calls.clear();
    return typed;
  }
};

TEST_F(WebScanDataTest, CommandPrefixesQueueActionsOrNavigate) {
  // "%$." marks a scan as a command. An IDA name is queued as a deferred action; after "WB" the
  // rest is the address to open, and a full https address is opened as it stands.
  EXPECT_TRUE(Scan("%$.IDA_SCAN_DISABLE"));
  EXPECT_EQ(g_DeferredActions.Count(), 1);
  EXPECT_EQ(browser_->m_nScannerMode, 1);
  EXPECT_EQ(Typed(), "") << "not typed";
  EXPECT_TRUE(Scan("%$.WBwww.example.com/x"));
  EXPECT_TRUE(Scan("%$.https://h/y"));
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"www.example.com/x", "https://h/y"}));
}

TEST_F(WebScanDataTest, StripPrefixTypePrefixesAndSuffixes) {
  const int type = Symbology_type_from_code(kUpcA);
  // The type indexes the per-type prefix and suffix arrays below, so it is checked before they are
  // written.
  ASSERT_LT(type, kScanTypeCount);
  std::strcpy(config_->ScanTypePrefixText[type], "<");
  // Text and length are separate settings and must be changed together.
  config_->ScanTypePrefixLength[type] = 1;
  std::strcpy(config_->ScanTypeSuffixText[type], ">");
  config_->ScanTypeSuffixLength[type] = 1;
  std::strcpy(config_->ScanPrefixText, "G:");
  config_->ScanPrefixTextLength = 2;
  config_->ScanPrefixEnabled = 1;
  struct Case {
    const char* strip;
    const char* scan;
    const char* typed;
  };
  // The type's "<" and ">" go round the scan, then "G:" goes in front: 123 gives G:<123>. A strip
  // text at the start is removed and takes both prefixes with it, leaving 123>. A scan that is
  // nothing but the strip text types nothing, and one that has it elsewhere, XAB, is left whole.
  const Case cases[] = {
      {"", "123", "G:<123>"},
      {"AB", "AB", ""},
      {"AB", "AB123", "123>"},
      {"AB", "XAB", "G:<XAB>"},
  };
  for (const Case& c : cases) {
    std::strcpy(config_->ScanStripText, c.strip);
    config_->ScanStripTextLength = static_cast<BYTE>(std::strlen(c.strip));
    browser_->calls.clear();
    EXPECT_TRUE(Scan(c.scan)) << c.scan;
    EXPECT_EQ(Typed(), c.typed) << c.strip << " " << c.scan;
  }
}

// The scan handlers have the room they have in the terminal sessions: one
// that lengthens the scan is applied, not skipped.
TEST_F(WebScanDataTest, HandlersThatLengthenTheScanApply) {
  struct Case {
    const char* items;
    const char* typed;
  };
  // All start from the three characters 123. The first three grow to five, the replacement to six
  // (1-22-3), and the last shrinks to two.
  const Case cases[] = {
      {"A(0-0)[AXY]", "123XY"},    // append
      {"A(0-0)[PXY]", "XY123"},    // prepend
      {"A(0-0)[I1SXY]", "1XY23"},  // insert
      {"A(0-0)[X2;-22-]", "1-22-3"},  // a longer replacement
      {"A(0-0)[S1S1]", "13"},      // and one that shortens it, as before
  };
  for (const Case& c : cases) {
    // The list lives in the configuration, so it is emptied before each case; otherwise the
    // handlers of the case before could act as well.
    Free_scan_item_list(&config_->ScanItemList);
    ASSERT_GT(Parse_scan_item_definitions(&config_->ScanItemList, reinterpret_cast<const BYTE*>(c.items),
                                          static_cast<int>(std::strlen(c.items))),
              0)
        << c.items;
    browser_->calls.clear();
    EXPECT_TRUE(Scan("123")) << c.items;
    EXPECT_EQ(Typed(), c.typed) << c.items;
  }
  Free_scan_item_list(&config_->ScanItemList);
}

TEST_F(WebScanDataTest, ThePageTakesTheScanThroughItsEvents) {
  // Two placeholders: the second call (data, symbology name, date and
  // time) fills them; five: the first call fills all five.
  Load(Page({{"ScannerRawData", "raw?d=%s&s=%s"}}));
  browser_->calls.clear();
  EXPECT_TRUE(Scan("0123"));
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/raw?d=0123&s=UPCA"}));
  Load(Page({{"ScannerRawData", "http://host/raw?%s|%s|%s|%s|%s"}}));
  browser_->calls.clear();
  // 999 has no symbology name, so UNKNOWN stands in the third field. The last field is the length,
  // 4 for 0123. The fourth is not compared, which is why only the head and the tail are checked.
  EXPECT_TRUE(Scan("0123", 999));
  const auto navigations = Navigations();
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0].rfind("http://host/raw?0123|Scanner|UNKNOWN|", 0), 0u) << navigations[0];
  EXPECT_EQ(navigations[0].substr(navigations[0].size() - 2), "|4");
  // After processing, with the prefix of the configuration.
  std::strcpy(config_->ScanPrefixText, "P");
  config_->ScanPrefixTextLength = 1;
  config_->ScanPrefixEnabled = 1;
  Load(Page({{"ScannerProcessed", "p?%s"}}));
  browser_->calls.clear();
  EXPECT_TRUE(Scan("77"));
  // This event gets the scan with the prefix already in front: 77 arrives as P77.
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/p?P77"}));
  // Not taken by the page: prepared, put, then typed, then the automatic
  // keys.
  Load(Page({}));
  browser_->m_sSettings.m_nScanAutoAction = 4;
  browser_->calls.clear();
  EXPECT_TRUE(Scan("9"));
  // P9 is typed as 80 and 57 because PutScanData did not take it; the automatic action 4 then adds
  // Tab (9) and Return (13).
  EXPECT_EQ(browser_->calls, (std::vector<std::string>{"PrepareScanTarget:P9", "PutScanData:P9", "Key:80", "Key:57",
                                                        "Key:9", "Key:13"}));
  // Now PutScanData reports the scan as taken, so no typing follows.
  browser_->putScanResult = 1;
  browser_->m_sSettings.m_nScanAutoAction = 0;
  browser_->calls.clear();
  EXPECT_TRUE(Scan("9", kUpcA, 1));
  EXPECT_EQ(browser_->calls, (std::vector<std::string>{"PutScanData:P9"})) << "a replay is not prepared again";
}

TEST_F(WebScanDataTest, AScanDuringALoadWaitsForItsEnd) {
  // The clock stands still, so the bound on held scans cannot run out here and only the end of the
  // load releases them.
  qx::time::UseManualClock(1709294400000, 1000);
  browser_->m_bNavigating = 1;
  EXPECT_TRUE(Scan("55"));
  EXPECT_TRUE(Scan("66"));
  EXPECT_EQ(Typed(), "");
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "") << "still loading";
  // The page that loaded asks for Tab after each scan.
  browser_->m_bNavigating = 0;
  Load(Page({{"Scanner", "AutoTab"}}));
  browser_->calls.clear();
  // One idle pass releases one scan, the oldest first. The automatic key is chosen at release: 55
  // was scanned before AutoTab was loaded and still gets its Tab.
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "55\t");
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "66\t");
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "") << "each once";
}

// A load that never ends holds no scan for good: each goes on, once and
// in its order, when it has waited its bound.
TEST_F(WebScanDataTest, AScanHeldForALoadThatNeverEndsGoesOnAfterItsBound) {
  qx::time::UseManualClock(1709294400000, 1000);
  browser_->m_bNavigating = 1;
  EXPECT_TRUE(Scan("55"));
  qx::time::AdvanceManualClock(kKeptScanMs - 1);
  EXPECT_TRUE(Scan("66"));
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "") << "within the bound";
  // The bound counts from each scan's own arrival. 55 has now waited kKeptScanMs and goes, while
  // 66 has waited 1 ms; after a further kKeptScanMs - 1 it is due as well.
  qx::time::AdvanceManualClock(1);
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "55");
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "") << "the second within its own bound";
  qx::time::AdvanceManualClock(kKeptScanMs - 1);
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "66");
  WebConnectionIdle();
  EXPECT_EQ(Typed(), "") << "each once";
  EXPECT_TRUE(browser_->m_bNavigating) << "still loading";
}

TEST_F(WebScanDataTest, NotTakenOrDroppedByTheSessionsState) {
  // Session 2 has no browser, and only this case gives false; the two scans below are dropped but
  // still count as handled.
  EXPECT_FALSE(WebConnectionHandleScanData(2, reinterpret_cast<const BYTE*>("1"), 1, kUpcA, 0)) << "no browser";
  Set_monitor_control_mode(1);
  EXPECT_TRUE(Scan("1"));
  // Switched back so that the next scan meets the out-of-range state alone. The final Typed covers
  // both scans, as the record was not cleared between them.
  Set_monitor_control_mode(0);
  browser_->SetOutOfRangeShown(1);
  Reset_beep_counts();
  EXPECT_TRUE(Scan("1"));
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(Typed(), "");
}

// Global because a dialog procedure is a plain function and cannot capture the test's locals.
bool g_okClicked = false;

INT_PTR CALLBACK Plain_dialog(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) g_okClicked = true;
  return message == WM_INITDIALOG;
}

TEST_F(WebScanDataTest, AScanGoesIntoTheDialogInFront) {
  HWND dialog = CreateDialogParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_INPUT_DIALOG), nullptr,
                                   Plain_dialog, 0);
  ASSERT_NE(dialog, nullptr);
  g_okClicked = false;
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  HWND edit = GetDlgItem(dialog, IDC_INPUT_EDIT);
  // SetFocus on a control that already has the focus changes nothing; going by way of the prompt
  // makes the edit field gain it anew.
  SetFocus(GetDlgItem(dialog, IDC_INPUT_PROMPT));
  SetFocus(edit);
  SetWindowTextW(edit, u"old");
  EXPECT_TRUE(Scan("4711"));
  WCHAR text[32] = {};
  GetWindowTextW(edit, text, 32);
  EXPECT_EQ(std::u16string(text), u"4711") << "the scan replaces the field's text";
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK)) << "the focus moved on";
  EXPECT_TRUE(g_okClicked) << "the next item is OK";
  EXPECT_EQ(Typed(), "") << "nothing for the page";
  DestroyWindow(dialog);
}

TEST_F(WebScanDataTest, SignalEventsAtMostEveryFiveSeconds) {
  qx::time::UseManualClock(1709294400000, 100000);
  UseDeviceAddress("10.0.0.9", "255.0.0.0");
  Load(Page({{"SignalNavigate", "sig?%s&%s&%s"}}));
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/sig?-2&<unknown>&010203040506"}))
      << "forced by the parse";
  // From here the first unforced event reports. The next comes 1000 ms later, too soon; the third
  // is 6000 ms after the report but has the same quality. A forced event passes both checks.
  Reset_signal_reports();
  WebConnectionSignalEvent(0, 0);
  EXPECT_EQ(Navigations().size(), 1u) << "the first unforced report";
  qx::time::AdvanceManualClock(1000);
  WebConnectionSignalEvent(0, 0);
  qx::time::AdvanceManualClock(5000);
  WebConnectionSignalEvent(0, 0);
  EXPECT_TRUE(Navigations().empty()) << "too soon, then the same quality";
  WebConnectionSignalEvent(0, 1);
  EXPECT_EQ(Navigations().size(), 1u) << "forced";
}

TEST_F(WebScanDataTest, BatteryAndPowerEvents) {
  g_PowerNotify.acLineStatus = 1;
  g_PowerNotify.batteryPercent = 80;
  g_PowerNotify.backupPercent = 100;
  g_PowerNotify.batteryType = 255;
  // The values are set before the page loads because the parse itself raises the battery event,
  // filling the placeholders in the order line status, main, backup, type.
  Load(Page({{"BatteryNavigate", "bat?%s,%s,%s,%s"}, {"PowerOn", "on.htm"}}));
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/bat?1,80,100,255"}));
  WebConnectionPowerOn(0);
  // Unlike the signal event, an unchanged battery state is reported again.
  WebConnectionBatteryEvent(0);
  EXPECT_EQ(Navigations(), (std::vector<std::string>{"http://host/app/on.htm", "http://host/app/bat?1,80,100,255"}));
  WebConnectionPowerOn(3);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace qx::test
