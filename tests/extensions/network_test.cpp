// Network.so over adapters the test gives the platform: the adapter
// status, signal, network name, MAC address, the vendor libraries it gives
// way to, the maker's OID library and the About page.
#include <cstring>

#include "tests/extensions/network_fixture.h"

namespace {

// A null info is refused, while a null About page is still answered with true, so the two calls
// must not share one null check.
TEST_F(NetworkTest, AnswersItsKindAndDescription) {
  EXPECT_EQ(x_.GetTelnetExtensionType(), 3u);
  ExtensionInfo info{};
  ASSERT_TRUE(x_.GetExtensionInfo(&info));
  EXPECT_EQ(info.majorVersion, 1);
  EXPECT_EQ(info.minorVersion, 0);
  EXPECT_EQ(std::u16string(info.description), u"Generic");
  EXPECT_FALSE(x_.GetExtensionInfo(nullptr));
  EXPECT_TRUE(x_.GetAboutPropSheet(nullptr));
}

// The expected qualities fit twice the distance above -90 dBm, held to 0 to 100: -65 gives 25 * 2
// = 50, -89 gives 2, and -30 would give 120 and is held at 100.
TEST_F(NetworkTest, SignalQualityFollowsTheRssi) {
  qx::net::SetAdapters({Wired("wlan0")});
  struct Case {
    int dbm;
    int quality;
  };
  for (const Case& c : {Case{-65, 50}, Case{-95, 0}, Case{-90, 0}, Case{-30, 100}, Case{-40, 100}, Case{-89, 2}}) {
    qx::net::SetAdapterLink("wlan0", Wireless("Depot", c.dbm));
    EXPECT_EQ(x_.GetAdapterSignalQuality(0), c.quality) << c.dbm;
    // The strength is the raw dBm figure, also where the quality is held at a limit: -95 is
    // answered as -95 beside a quality of 0.
    EXPECT_EQ(x_.GetAdapterSignalStrength(0), c.dbm);
  }
}

// Status 0 means connected and 1 not connected. A wired link is judged by its carrier alone, a
// wireless one by its association, its access point address and whether its facts could be read.
TEST_F(NetworkTest, StatusOfWiredAndWirelessAdapters) {
  qx::net::SetAdapters({Wired("net0")});
  struct Case {
    const char* what;
    qx::net::AdapterLink link;
    int status;
  };
  qx::net::AdapterLink wiredUp;
  wiredUp.carrier = true;
  qx::net::AdapterLink wiredDown;
  // The third argument leaves the link unassociated, so status 0 for this case can come only from
  // the ad hoc flag set next.
  qx::net::AdapterLink adHoc = Wireless("Mesh", -50, false);
  adHoc.adHoc = true;
  qx::net::AdapterLink zeroBssid = Wireless("Depot", -50);
  std::memset(zeroBssid.bssid, 0, 6);
  qx::net::AdapterLink broadcastBssid = Wireless("Depot", -50);
  // Only the first byte changes. Since the same link without this change counts as associated, a
  // leading 0xFF is enough to make the address count as no access point.
  broadcastBssid.bssid[0] = 0xFF;
  qx::net::AdapterLink noFacts = Wireless("Depot", -50);
  noFacts.wirelessFacts = false;
  const Case cases[] = {
      {"wired with carrier", wiredUp, 0},
      {"wired without carrier", wiredDown, 1},
      {"associated", Wireless("Depot", -50), 0},
      {"not associated", Wireless("Depot", -50, false), 1},
      {"ad hoc", adHoc, 0},
      {"access point all zero", zeroBssid, 1},
      {"access point 0xFF...", broadcastBssid, 1},
      {"wireless facts unreadable", noFacts, 1},
  };
  // The adapter stays the same and its link is replaced in each round, so the library has to read
  // the link afresh at every call.
  for (const Case& c : cases) {
    qx::net::SetAdapterLink("net0", c.link);
    EXPECT_EQ(x_.GetAdapterStatus(0), c.status) << c.what;
  }
  // With no adapter the three calls fail in different ways: status 1, quality -1, but strength 0.
  // A caller cannot test them all for one value.
  qx::net::ReportNoAdapters();
  EXPECT_EQ(x_.GetAdapterStatus(0), 1);
  EXPECT_EQ(x_.GetAdapterSignalQuality(0), -1);
  EXPECT_EQ(x_.GetAdapterSignalStrength(0), 0);
}

TEST_F(NetworkTest, NetworkNameIsBoundedAndEmptyMeansAny) {
  qx::net::SetAdapters({Wired("wlan0")});
  qx::net::SetAdapterLink("wlan0", Wireless("", -50));
  EXPECT_EQ(Essid(), "ANY");
  // An SSID has at most 32 bytes. The name set next is 40 characters long, and the 8 beyond the
  // limit must be dropped.
  const std::string longest(32, 'N');
  qx::net::SetAdapterLink("wlan0", Wireless(longest + "overlong", -50));
  EXPECT_EQ(Essid(), longest);
  qx::net::SetAdapterLink("wlan0", Wireless("Depot 4", -50));
  EXPECT_EQ(Essid(), "Depot 4");
  EXPECT_EQ(x_.GetAdapterESSID(0, nullptr), 0);
  qx::net::ReportNoAdapters();
  EXPECT_EQ(Essid(), "<none>");
}

// The order of the steps matters: first neither an adapter nor a saved address exists, then a
// successful read saves the address, and then the saved one answers alone.
TEST_F(NetworkTest, MacAddressIsSavedAndAnsweredWithoutAnAdapter) {
  BYTE buffer[6];
  // The 0xEE fill makes a write by the refused call visible; a zeroed buffer could hide one.
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(x_.GetMACAddr(buffer, 5), -1);
  EXPECT_EQ(buffer[0], 0xEE);  // untouched
  EXPECT_EQ(x_.GetMACAddr(nullptr, 6), -1);
  EXPECT_EQ(x_.GetMACAddr(buffer, 6), -1);  // nothing seen, nothing saved

  qx::net::SetAdapters({Wired()});
  ASSERT_EQ(x_.GetMACAddr(buffer, 6), 0);
  const BYTE expected[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);

  qx::net::ReportNoAdapters();
  // Clearing the buffer makes sure that the bytes compared below come from this call and not from
  // the earlier read.
  std::memset(buffer, 0, sizeof buffer);
  ASSERT_EQ(x_.GetMACAddr(buffer, 6), 0);
  EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);

  // A saved value of the wrong type or size counts as none.
  HKEY key = nullptr;
  // The key is opened, not created, so this also shows that the successful read above left it in
  // the registry.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Network", 0, KEY_ALL_ACCESS, &key), 0);
  // Five of the six bytes are written. With the adapter gone too, nothing usable is left and the
  // call answers -1.
  RegSetValueExW(key, u"MacAddress", 0, REG_BINARY, expected, 5);
  RegCloseKey(key);
  EXPECT_EQ(x_.GetMACAddr(buffer, 6), -1);
}

TEST_F(NetworkTest, CradledDeviceHasNoAdapterButKeepsItsSavedMac) {
  qx::net::SetAdapters({Wired()});
  BYTE mac[6];
  // This read saves the address while the adapter still counts; the cradled read further down
  // depends on it.
  ASSERT_EQ(x_.GetMACAddr(mac, 6), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System/State/Hardware", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            0);
  const DWORD one = 1;
  RegSetValueExW(key, u"Cradled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
  RegCloseKey(key);
  // The adapter is still set. From here the Cradled value together with the reported version 5.0
  // hides it, and under 4.20 the same value is ignored.
  qx::sysinfo::SetReportedVersion(5, 0, 1);
  EXPECT_EQ(x_.GetAdapterStatus(0), 1);
  EXPECT_EQ(x_.GetAdapterSignalQuality(0), -1);
  EXPECT_EQ(Essid(), "<none>");
  BYTE again[6] = {};
  EXPECT_EQ(x_.GetMACAddr(again, 6), 0);
  EXPECT_EQ(std::memcmp(mac, again, 6), 0);
  qx::sysinfo::SetReportedVersion(4, 20, 1);
  EXPECT_EQ(x_.GetAdapterStatus(0), 0);  // an older system has no cradle value
  qx::sysinfo::SetReportedVersion(5, 0, 1);
  const DWORD text = 1;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System/State/Hardware", 0, KEY_ALL_ACCESS, &key), 0);
  // The four bytes are the same as before and only the type differs, so status 0 shows that the
  // type is checked.
  RegSetValueExW(key, u"Cradled", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&text), 4);
  RegCloseKey(key);
  EXPECT_EQ(x_.GetAdapterStatus(0), 0);  // a value of another type counts as absent
}

TEST_F(NetworkTest, InitializeGivesWayToAVendorLibraryThatStarts) {
  EXPECT_EQ(x_.Initialize(), 1);  // none beside it
  InstallBuiltFile(u"\\Program Files\\Sablirox\\Quendo.so", QX_BUILT_BIN_DIR, "test_vendor_network_stub.so");
  // The test holds its own reference to the vendor module. The answer it sets and the calls it
  // counts are therefore those of the module that Initialize loads.
  HMODULE vendor = LoadLibraryW(u"\\Program Files\\Sablirox\\Quendo.dll");
  ASSERT_NE(vendor, nullptr);
  auto setAnswer = reinterpret_cast<void (*)(int)>(GetProcAddress(vendor, "VendorStubSetAnswer"));
  auto calls = reinterpret_cast<int (*)()>(GetProcAddress(vendor, "VendorStubCalls"));
  // The answers are opposite: a vendor library that starts (1) makes Initialize answer 0, and one
  // that does not (0) leaves it at 1.
  setAnswer(1);
  EXPECT_EQ(x_.Initialize(), 0);
  setAnswer(0);
  EXPECT_EQ(x_.Initialize(), 1);
  // One call for each Initialize since the stub was installed; the first Initialize ran before
  // that and is not counted.
  EXPECT_EQ(calls(), 2);
  FreeLibrary(vendor);
}

TEST_F(NetworkTest, InitializeInsideALibraryNamedHavrikDoesNotLoadItself) {
  // Network itself is installed under a second name in the vendor folder and called through its
  // own export. Answer 1 is the same as with no vendor library, so the copy has not given way to
  // itself.
  InstallBuiltFile(u"\\Program Files\\Sablirox\\Havrik.so", QX_BUILT_BIN_DIR, "Network.so");
  HMODULE copy = LoadLibraryW(u"\\Program Files\\Sablirox\\Havrik.dll");
  ASSERT_NE(copy, nullptr);
  auto initialize = reinterpret_cast<BOOL (*)()>(GetProcAddress(copy, "Initialize"));
  ASSERT_NE(initialize, nullptr);
  EXPECT_EQ(initialize(), 1);
  FreeLibrary(copy);
}

// Puts the stub OID library where Network finds it and keeps a reference of its own, so adapters
// added through the stub's exports are seen by Network. No host adapter is set, which is what
// makes Network turn to the stub.
class NetworkOidTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    InstallBuiltFile(u"\\Program Files\\Sablirox\\qxtnoid.so", QX_BUILT_BIN_DIR, "test_oid_library_stub.so");
    // The same module Network loads from the system folder after copying.
    InstallBuiltFile(u"\\Windows\\qxtnoid.so", QX_BUILT_BIN_DIR, "test_oid_library_stub.so");
    stub_ = LoadLibraryW(u"\\Windows\\qxtnoid.dll");
    ASSERT_NE(stub_, nullptr);
    add_ = reinterpret_cast<decltype(add_)>(GetProcAddress(stub_, "OidStubAddAdapter"));
    empty_ = reinterpret_cast<decltype(empty_)>(GetProcAddress(stub_, "OidStubSetEmptyEnumerations"));
    answer_ = reinterpret_cast<decltype(answer_)>(GetProcAddress(stub_, "OidStubSetInitializeAnswer"));
    // The stub's state lives in its module, which can stay mapped between tests, so it is reset
    // before a test adds adapters.
    reinterpret_cast<void (*)()>(GetProcAddress(stub_, "OidStubReset"))();
  }
  void TearDown() override {
    if (stub_) FreeLibrary(stub_);
    NetworkTest::TearDown();
  }
  // Builds the 36-byte SSID record: a 4-byte length, then up to 32 bytes of text, with the rest
  // zero. The length is passed apart from the text so that a test can make it wrong. Without
  // association the access point address is all zero.
  void Add(const char16_t* name, uint32_t ssidLength, const char* ssid, bool associated = true, int mode = 1) {
    const BYTE mac[6] = {0x00, 0x40, 0x9D, 0x01, 0x02, 0x03};
    BYTE record[36] = {};
    std::memcpy(record, &ssidLength, 4);
    std::memcpy(record + 4, ssid, std::strlen(ssid) < 32 ? std::strlen(ssid) : 32);
    BYTE bssid[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    if (!associated) std::memset(bssid, 0, 6);
    add_(name, mac, record, 1, bssid, mode, -65, 1);
  }
  HMODULE stub_ = nullptr;
  void (*add_)(const char16_t*, const BYTE*, const BYTE*, int, const BYTE*, int32_t, int32_t, int32_t) = nullptr;
  void (*empty_)(int) = nullptr;
  void (*answer_)(int) = nullptr;
};

TEST_F(NetworkOidTest, TheOidLibraryServesWhenTheHostHasNoAdapter) {
  Add(u"WLAN1", 5, "Depot");
  empty_(2);  // the list is empty twice before it comes
  EXPECT_EQ(x_.GetAdapterStatus(0), 0);
  EXPECT_EQ(x_.GetAdapterSignalQuality(0), 50);
  EXPECT_EQ(Essid(), "Depot");
  BYTE mac[6] = {};
  ASSERT_EQ(x_.GetMACAddr(mac, 6), 0);
  EXPECT_EQ(mac[5], 0x03);
}

// The OID library is asked once a load; a load after the last release asks
// again, also where the image stayed mapped (a sanitized build keeps every
// library so).
TEST_F(NetworkOidTest, AnOidLibraryThatWouldNotStartIsAskedAgainByTheNextLoad) {
  Add(u"WLAN1", 5, "Depot");
  answer_(0);
  EXPECT_EQ(x_.GetAdapterStatus(0), 1);
  // The stub would start now, but the status stays 1 because the failed start is remembered until
  // the library is loaded again.
  answer_(1);
  EXPECT_EQ(x_.GetAdapterStatus(0), 1);
  // The fixture's own reference keeps the stub and the adapter added above alive across this
  // reload.
  ASSERT_NO_FATAL_FAILURE(LoadAgain());
  EXPECT_EQ(x_.GetAdapterStatus(0), 0);
  EXPECT_EQ(Essid(), "Depot");
}

TEST_F(NetworkOidTest, AnSsidLengthAbove32IsCutAt32) {
  // The length claims 4000 bytes where the record has room for 32, so trusting it would read past
  // the record.
  Add(u"WLAN1", 4000, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(Essid(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
}

TEST_F(NetworkOidTest, AboutPageShowsTheWirelessSettings) {
  Add(u"WLAN1", 5, "Depot");
  // The page takes its figures from the stub adapter: -65 dBm gives a quality of (90 - 65) * 2 =
  // 50%.
  const std::string text = AboutText();
  EXPECT_NE(text.find("Wireless LAN Adapter Settings:\r\n\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n  Associated\r\n    SSID = Depot\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    BSSID = 00:1A:2B:3C:4D:5E\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Signal Strength = -65 dBm\r\n    Signal Quality = 50%\r\n"), std::string::npos) << text;
}

TEST_F(NetworkTest, AboutPageOfAWiredAdapterAndOfNone) {
  EXPECT_EQ(AboutText(), "Network Adapter Not Detected");
  qx::net::SetAdapters({Wired()});
  const std::string text = AboutText();
  EXPECT_EQ(text,
            "Adapter Settings:\r\n\r\n  Name = eth0\r\n  Description = eth0\r\n  MAC Address = 02:11:22:33:44:55\r\n"
            "  IP Address = 192.0.2.5\r\n");
}

TEST_F(NetworkTest, AboutPageOfAWirelessAdapterInAdHocMode) {
  qx::net::SetAdapters({Wired("wlan0")});
  // The link is ad hoc without being associated, so the page must choose its heading by the ad hoc
  // flag and still show the SSID.
  qx::net::AdapterLink link = Wireless("Mesh", -50, false);
  link.adHoc = true;
  qx::net::SetAdapterLink("wlan0", link);
  const std::string text = AboutText();
  EXPECT_NE(text.find("Wireless LAN Adapter Settings:"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n  In Ad Hoc (IBSS) Mode\r\n    SSID = Mesh\r\n"), std::string::npos) << text;
}

}  // namespace
