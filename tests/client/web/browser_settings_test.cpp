/*
 * Checks how registry values are changed while browser connections are open and put back
 * afterwards, how a host text becomes an address, and how a settings record is filled from a
 * profile and the configuration. The registry tests follow one cycle: set a value, adjust, look at
 * the new value and at the copy beside it whose name ends in .old, then restore and see what is
 * left. Where a test needs a second program start within one process, it makes the remembered
 * settings be forgotten between two adjustments. The address tests work on faked adapters and
 * faked name answers, which the fixture clears again after each test.
 */
#include "client/web/browser_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/net/network_status.h"
#include "client/net/telnet_session.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"
#include "platform/ui/messagebox.h"
#include "tests/client/web/web_fixture.h"

namespace {

constexpr const char16_t* kInternet = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char16_t* kMain = u"Software\\Microsoft\\Internet Explorer\\Main";
constexpr const char16_t* kSip = u"ControlPanel\\SIP";
// Used under HKEY_LOCAL_MACHINE, while the three keys above are used under HKEY_CURRENT_USER.
constexpr const char16_t* kZone2 = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2";

// Message boxes, network status and the faked network belong to the process and not to a test.
// They are cleared around each test so that no queued answer or faked host reaches the next one.
class BrowserSettingsTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    qx::ui::ResetMessageBoxes();
    Reset_network_status();
    // Winsock has to be started before gethostname and the name look-ups can work.
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
  }
  void TearDown() override {
    Reset_network_status();
    qx::net::ResetForTest();
    qx::ui::ResetMessageBoxes();
    WebTest::TearDown();
  }
};

TEST_F(BrowserSettingsTest, Http11IsTurnedOffWhileOpenAndPutBack) {
  config_->WebOption3 = 0;
  config_->WebOption4 = 1;
  // The user's own value, which has to survive two adjustments and come back at the end.
  SetValue(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1", 1);
  EXPECT_TRUE(Adjust_system_browser_settings());
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1"), 0u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1.old"), 1u);
  // A second connection does not remember the (now 0) value again.
  Adjust_system_browser_settings();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1.old"), 1u);
  EXPECT_TRUE(Restore_system_browser_settings());
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1"), 1u);
  // The copy has to go as well, since the next adjustment would take it for the leftover of an
  // interrupted run and restore from it.
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1.old"));
}

TEST_F(BrowserSettingsTest, LeftoversOfAnInterruptedRunAreRestoredFirst) {
  config_->WebOption3 = 0;
  config_->WebOption4 = 0;
  // The state after a run that adjusted and never restored: both values are already 0 and the
  // originals, 1, stand beside them. Saving the current values without restoring first would
  // replace the originals with 0.
  SetValue(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1", 0);
  SetValue(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1.old", 1);
  SetValue(HKEY_CURRENT_USER, kInternet, u"ProxyHttp1.1", 0);
  SetValue(HKEY_CURRENT_USER, kInternet, u"ProxyHttp1.1.old", 1);
  Adjust_system_browser_settings();
  // The old values came back and were then turned off once more.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1"), 0u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1.old"), 1u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"ProxyHttp1.1.old"), 1u);
  // Brings back 1 for both values, the setting from before the interrupted run.
  Restore_system_browser_settings();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1"), 1u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kInternet, u"ProxyHttp1.1"), 1u);
}

TEST_F(BrowserSettingsTest, HiddenScrollBarsAndTheViewport) {
  config_->view_horizontal_scroll_bar = 0;
  config_->view_vertical_scroll_bar = 0;
  // The vertical size has a value and the horizontal one has none, so both ways of saving are
  // covered.
  SetValue(HKEY_CURRENT_USER, kMain, u"SBSizeV", 9);
  Adjust_system_browser_settings();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"SBSizeH"), 0u);
  // A value that did not exist is saved as -1, which keeps it apart from a real 0.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"SBSizeH.old"), 0xFFFFFFFFu);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"SBSizeV"), 0u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"SBSizeV.old"), 9u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"Viewport Width"), static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"Viewport Height"), static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"ReadingZoom"), 100u);
  Restore_system_browser_settings();
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kMain, u"SBSizeH")) << "a saved -1 deletes the value";
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kMain, u"SBSizeV"), 9u);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kMain, u"SBSizeH.old"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kMain, u"SBSizeV.old"));
}

// The change is for good: the end of the connections keeps it, and the
// next start (after the reboot) finds nothing to change and asks nothing.
TEST_F(BrowserSettingsTest, AutomaticSipKeepsTheWantedValueAndAsksOnlyOnce) {
  // With this option at 1 the wanted value of TurnOffAutoDeploy is 0, so the 1 set below has to
  // change.
  config_->WebOption20 = 1;
  SetValue(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy", 1);
  // Has to be queued before the adjustment, which shows its question during the call. The answer
  // No declines the reboot.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  Adjust_system_browser_settings();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy"), 0u);
  // This copy holds the new value and not the former 1. The ordinary restore then writes 0 back,
  // and the change lasts.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy.old"), 0u) << "the wanted value";
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Reboot Required");
  EXPECT_EQ(boxes[0].text,
            u"A reboot is required to apply the change for WEB Automatic SIP. Do you want to reboot now?");
  // Masked so that further style bits would not matter. The second button, No, has to be the
  // default, so a careless Enter does not reboot the device.
  EXPECT_EQ(boxes[0].style & (MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION),
            static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION));
  Restore_system_browser_settings();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy"), 0u) << "the change holds";
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy.old"));
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "no question at the end";
  // Stands in for a new program start: what was remembered is dropped while the registry stays as
  // it is.
  Forget_remembered_browser_settings();
  Adjust_system_browser_settings();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy"), 0u);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "the next start asks no more";
}

TEST_F(BrowserSettingsTest, AutomaticSipLeavesAnythingButADwordAlone) {
  struct Case {
    DWORD type;
    int web20;
    bool asked;
  };
  // The first row has the wrong registry type and the second already has the wanted value, so
  // neither may lead to a question or a saved copy.
  const Case cases[] = {{REG_SZ, 1, false}, {REG_DWORD, 0, false}};  // a DWORD 1 already wanted with WEB 20 = 0
  for (const Case& c : cases) {
    // Lets each row begin like a fresh start, so the row before cannot decide its outcome.
    Forget_remembered_browser_settings();
    config_->WebOption20 = static_cast<BYTE>(c.web20);
    SetValue(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy", 1, c.type);
    Adjust_system_browser_settings();
    EXPECT_EQ(qx::ui::TakeMessageBoxes().empty(), !c.asked);
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy.old"));
  }
  // A missing value counts as 0: wanted 1 without WEB 20.
  Forget_remembered_browser_settings();
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, kSip, 0, KEY_ALL_ACCESS, &key);
  // Deleted and not set to 0, to show that a missing value is treated like a 0. It differs from
  // the wanted 1, so 1 is written both as the value and as its copy.
  RegDeleteValueW(key, u"TurnOffAutoDeploy");
  RegCloseKey(key);
  qx::ui::QueueMessageBoxAnswer(IDNO);
  Adjust_system_browser_settings();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy"), 1u);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, kSip, u"TurnOffAutoDeploy.old"), 1u);
}

TEST_F(BrowserSettingsTest, FormSubmissionZoneValueIsKeptAndPutBack) {
  // Runs the same cycle on the machine-wide key: 3 is saved, 0 is in force while connections are
  // open, and 3 returns.
  SetValue(HKEY_LOCAL_MACHINE, kZone2, u"1601", 3);
  EXPECT_TRUE(Adjust_system_browser_settings());
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kZone2, u"1601"), 0u);
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kZone2, u"1601.old"), 3u);
  Adjust_system_browser_settings();
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kZone2, u"1601.old"), 3u) << "a second connection keeps the original";
  Restore_system_browser_settings();
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kZone2, u"1601"), 3u);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, kZone2, u"1601.old"));
}

TEST_F(BrowserSettingsTest, ResolveHostAddressTable) {
  struct Case {
    const char* device;
    const char* host;
    bool ok;
    const char* out;
  };
  const Case cases[] = {
      {"192.168.5.7", "0.0.0.25", true, "192.168.5.25"},
      {"192.168.5.7", "0.0.7.9", true, "192.168.7.9"},
      {"192.168.5.7", "0.3.7.9", true, "192.3.7.9"},
      {"172.16.0.1", "10.1.2.3/8", true, "172.1.2.3"},
      {"172.16.0.1", "10.1.2.3|16", true, "172.16.2.3"},
      {"172.16.0.1", "10.1.2.3", true, "10.1.2.3"},
      {"172.16.0.1", "10.1.2.3/0", true, "10.1.2.3"},
      {"172.16.0.1", "www.example.test", true, "www.example.test"},
      {"172.16.0.1", "nosuchhost/8", true, "nosuchhost/8"},
  };
  qx::net::FailNameResolution("nosuchhost", WSAHOST_NOT_FOUND);
  for (const Case& c : cases) {
    UseDeviceAddress(c.device, "255.255.0.0");
    // Starts with a text of its own, so a call that writes nothing is noticed.
    char out[51] = "x";
    EXPECT_EQ(ResolveHostAddress(out, sizeof(out), c.host, false), c.ok) << c.host;
    EXPECT_STREQ(out, c.out) << c.host;
  }
}

TEST_F(BrowserSettingsTest, ResolveHostAddressNamesAndTheDhcpServer) {
  // Host names are registered in network byte order; 0x0A000005 is 10.0.0.5.
  qx::net::AddHostName("www-name", htonl(0x0A000005));
  qx::net::FailNameResolution("gone", WSAHOST_NOT_FOUND);
  char out[51] = {};
  // With true as the last argument a name is looked up, while the table above passes false and
  // gets names back as text.
  EXPECT_TRUE(ResolveHostAddress(out, sizeof(out), "www-name", true));
  EXPECT_STREQ(out, "10.0.0.5");
  EXPECT_FALSE(ResolveHostAddress(out, sizeof(out), "gone", true));
  EXPECT_STREQ(out, "");
  qx::net::FakeAdapter adapter;
  adapter.name = "eth0";
  adapter.address = {1, 2, 3, 4, 5, 6};
  adapter.ipAddresses = {{"10.0.0.9", "255.0.0.0"}};
  adapter.dhcpEnabled = true;
  adapter.dhcpServer = "10.0.0.1";
  qx::net::SetAdapters({adapter});
  EXPECT_TRUE(ResolveHostAddress(out, sizeof(out), "%dhcpserver%", false));
  EXPECT_STREQ(out, "10.0.0.1");
  qx::net::ReportNoAdapters();
  // False also shows that the mixed spelling was recognised, because an ordinary name would have
  // been copied and answered with true.
  EXPECT_FALSE(ResolveHostAddress(out, sizeof(out), "%DHCPServer%", false));
  // A long host text is cut to the output, never past it.
  const std::string longHost(300, 'h');
  char small[8];
  // Cutting is not a failure: 7 characters and the terminator fill the 8 bytes, and the answer
  // stays true.
  EXPECT_TRUE(ResolveHostAddress(small, sizeof(small), longHost.c_str(), false));
  EXPECT_EQ(std::strlen(small), 7u);
}

TEST_F(BrowserSettingsTest, IsHostOnLocalSubnetTable) {
  struct Case {
    const char* device;
    const char* mask;
    const char* host;
    bool local;
  };
  const Case cases[] = {
      {"192.168.1.20", "0.0.0.0", "192.168.200.1", true},   // 255.255.0.0 by the address class
      {"192.168.1.20", "0.0.0.0", "192.169.0.1", false},
      {"10.1.2.3", "0.0.0.0", "10.200.0.1", true},          // 255.0.0.0
      {"172.20.1.1", "0.0.0.0", "172.31.0.1", true},        // 255.240.0.0
      {"172.20.1.1", "0.0.0.0", "172.32.0.1", false},
      {"8.8.1.1", "0.0.0.0", "8.8.1.77", true},             // 255.255.255.0
      {"8.8.1.1", "0.0.0.0", "8.8.2.77", false},
      {"192.168.1.20", "255.255.255.0", "192.168.2.1", false},  // the known mask wins
      {"192.168.1.20", "255.255.255.0", "0.0.0.99", true},      // taken into the device's network
      {"192.168.1.20", "255.255.255.0", "nosuchhost", false},
  };
  qx::net::FailNameResolution("nosuchhost", WSAHOST_NOT_FOUND);
  for (const Case& c : cases) {
    UseDeviceAddress(c.device, c.mask);
    EXPECT_EQ(IsHostOnLocalSubnet(c.host), c.local) << c.device << " " << c.host;
  }
  qx::net::ReportNoAdapters();
  // The address from the last row is remembered, so it has to be forgotten before the missing
  // adapters can show.
  Forget_device_addresses();
  char name[101] = {};
  gethostname(name, 100);
  // The device's own name could still lead to an address, so its look-up is made to fail too.
  qx::net::FailNameResolution(name, WSAHOST_NOT_FOUND);
  EXPECT_FALSE(IsHostOnLocalSubnet("192.168.1.1")) << "no device address";
}

TEST_F(BrowserSettingsTest, FillingFromTheProfileAndTheConfiguration) {
  UseDeviceAddress("192.168.5.7", "255.255.255.0");
  qx::net::AddHostName("www-name", htonl(0xC0A80509));
  auto record = std::make_unique<TelnetSession>();
  // Zeroed, so each text the test does not set is empty and each number is 0.
  std::memset(record.get(), 0, sizeof(TelnetSession));
  record->nHttpAccessType = 3;
  std::strcpy(record->szHttpProxyServer, "proxy");
  record->nHttpProxyPort = 3128;
  std::strcpy(record->szHttpProxyUsername, "user");
  record->bWebAllowLocal = 1;
  // A list of texts, each ended by a zero, with an empty text at the end. The literal is in two
  // pieces because a digit right after \0 would be read as part of the escape. The zero the
  // compiler adds closes the list, and sizeof copies it along.
  const char filters[] = "www-name\0" "0.0.0.25\0";
  std::memcpy(record->szWebFilters, filters, sizeof(filters));
  config_->nWebDefaultZoomLevel = 2;
  config_->WebOption39 = 5;
  BrowserSettings settings;
  Fill_browser_settings(&settings, record.get());
  EXPECT_EQ(settings.m_nHttpProxyType, 3);
  EXPECT_STREQ(settings.m_pszHttpProxyHost, "proxy");
  EXPECT_EQ(settings.m_nHttpProxyPort, 3128);
  ASSERT_NE(settings.m_pwszHttpProxyUser, nullptr);
  EXPECT_EQ(std::u16string(settings.m_pwszHttpProxyUser), u"user");
  EXPECT_EQ(settings.m_pwszHttpProxyPassword, nullptr) << "empty texts stay absent";
  EXPECT_EQ(settings.m_pszHttpsProxyHost, nullptr);
  EXPECT_EQ(settings.m_bAllowLocalSubnet, 1);
  EXPECT_EQ(settings.m_nZoomLevel, 2);
  // The configuration holds seconds and the settings hold milliseconds, so 5 becomes 5000.
  EXPECT_EQ(settings.m_nConnectTimeout, 5000u);
  // Front-inserted: the last filter first, a name by name and by address.
  std::vector<std::string> hosts;
  for (AccessHost* host = settings.m_pFirstAccessHost; host; host = host->next) hosts.push_back(host->host);
  EXPECT_EQ(hosts, (std::vector<std::string>{"192.168.5.25", "192.168.5.9", "www-name"}));
  EXPECT_EQ(settings.m_nDisplayOption, 0) << "scans replace an element's value by default";
}

// A connect or receive time-out of 0 seconds is the default 30, not none:
// a host that stops inside its headers cannot hold a page for ever (the
// worker ends it with the page that says so, RequestWorkerTest's hostile
// hosts), nor a dead address for the library's own five minutes.
TEST_F(BrowserSettingsTest, AConnectOrReceiveTimeOutOfZeroIsTheDefaultNotNone) {
  auto record = std::make_unique<TelnetSession>();
  std::memset(record.get(), 0, sizeof(TelnetSession));
  // The two times are handled apart, so a 0 in one leaves the other alone. The largest WORD, 65535
  // seconds, becomes 65535000 milliseconds, which fits a DWORD but would be cut in 16 bits.
  const struct {
    WORD connectSeconds, receiveSeconds;
    DWORD connectMilliseconds, receiveMilliseconds;
  } cases[] = {
      {0, 0, 30000u, 30000u}, {1, 1, 1000u, 1000u}, {45, 45, 45000u, 45000u},
      {0, 5, 30000u, 5000u},  {5, 0, 5000u, 30000u}, {65535, 65535, 65535000u, 65535000u},
  };
  for (const auto& c : cases) {
    config_->WebOption39 = c.connectSeconds;
    config_->WebOption40 = c.receiveSeconds;
    // A new record for each row, so no time-out is carried over from the row before.
    BrowserSettings settings;
    Fill_browser_settings(&settings, record.get());
    EXPECT_EQ(settings.m_nConnectTimeout, c.connectMilliseconds) << c.connectSeconds;
    EXPECT_EQ(settings.m_nReceiveTimeout, c.receiveMilliseconds) << c.receiveSeconds;
  }
}

// The scans' global append option makes a scan follow an element's value.
TEST_F(BrowserSettingsTest, TheGlobalScanAppendOptionAppendsScansToAnElement) {
  auto record = std::make_unique<TelnetSession>();
  std::memset(record.get(), 0, sizeof(TelnetSession));
  // Just the value 1 turns appending on. The 2 shows that the option is compared with 1 and not
  // merely tested for being other than 0.
  for (WORD option : {1, 2}) {
    config_->ScanFieldSetting24 = option;
    BrowserSettings settings;
    Fill_browser_settings(&settings, record.get());
    EXPECT_EQ(settings.m_nDisplayOption, option == 1 ? 1 : 0) << option;
  }
}

}  // namespace
