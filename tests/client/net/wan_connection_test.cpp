// Cellular connections of host profiles over the platform's model of the
// device's connection services: the wireless LAN preferred, no phone, the
// phone switched on, connecting, cancelling, disconnecting, the Connection
// Manager's list, and the libraries missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "client/config/host_profile_list.h"
#include "client/display/screen_view.h"
#include "client/net/connection_libraries.h"
#include "client/net/wan_connection.h"
#include "client/net/wan_disconnect.h"
#include "client/peripherals/extension_interfaces.h"
#include "shared/log/logging.h"
#include "client/shell/app.h"
#include "tests/support/connection_model_test.h"

namespace {

using qx::devices::CellularConnection;

// WanConnect sets the "Options" value under this key to 0 while a connection is held, and the last
// disconnect puts the former value back.
constexpr WCHAR kNotificationKey[] = u"ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}";
// The bit in the registry's phone status that PhoneOn sets. The table of failed connects combines
// it with 0x2 to get the message about the SIM card.
constexpr DWORD kPhonePresent = 0x20;

// Creates the key when it is missing. A failed ASSERT leaves just this helper; the calling test
// runs on, though it is marked as failed.
void Write_dword(HKEY root, const WCHAR* path, const WCHAR* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(key);
}

DWORD Read_dword(HKEY root, const WCHAR* path, const WCHAR* name) {
  HKEY key = nullptr;
  // 0xDEAD is what a caller gets when the key cannot be opened. It differs from the 0 and 7 the
  // tests expect, so a missing key cannot pass for a value.
  DWORD value = 0xDEAD, size = 4, type = 0;
  if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return value;
  RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

// A list entry with the model's default values apart from name and subtype. Tests change single
// fields, such as the type or the params bits, to make entries that the client must treat
// differently.
CellularConnection Listed(const char16_t* name, DWORD subtype = CM_CONNSUBTYPE_CELLULAR_PACKET) {
  CellularConnection connection;
  connection.description = name;
  connection.subtype = subtype;
  return connection;
}

// The calls of the model that start with `prefix`.
std::vector<std::string> Calls_starting(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> found;
  // The matches keep the order in which the calls were made, so a test can compare the sequence as
  // well as the number.
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  return found;
}

// The fixture sets up the modelled phone, connection list, wireless adapter and registry, runs the
// client's connect code against them, and then looks at four traces: the model's recorded calls,
// the message boxes, the log file and the session table. Profiles, sessions and the active view
// are process-wide, so both SetUp and TearDown reset them.
class WanConnectionTest : public qx::test::ConnectionModelTest {
 protected:
  void SetUp() override {
    ConnectionModelTest::SetUp();
    // The client keeps its library handles and session states between tests. Dropping them makes
    // each test load and connect from the beginning.
    Connmgr_unload();
    Tapi_unload();
    Reset_wan_state();
    Free_host_profiles();
    // The most verbose level with the full mask, because many tests recognise a step by its log
    // line.
    Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\wan.log", 1 << 20, 1);
  }
  void TearDown() override {
    Shutdown_logging();
    // The order matters: the global pointer is cleared before its object goes, and the object goes
    // before the library it was initialized with is unloaded. The view is likewise destroyed
    // before its window.
    g_pNetworkExtension = nullptr;
    network_.reset();
    if (extension_) FreeLibrary(extension_);
    g_pActiveView = nullptr;
    view_.reset();
    if (window_) DestroyWindow(window_);
    Free_host_profiles();
    Reset_wan_state();
    Connmgr_unload();
    Tapi_unload();
    ConnectionModelTest::TearDown();
  }

  // A profile of the host list naming a packet-data connection, as host 0,
  // 1 ...; its index.
  HostProfile& AddProfile(const char* name, int* index = nullptr) {
    // The list owns the profile. The returned reference holds until Free_host_profiles, which
    // TearDown calls.
    HostProfile* profile = Append_host_profile(&g_pHostProfiles, "VT220");
    std::strcpy(profile->szWanConnectionName, name);
    std::strcpy(profile->szWanConnectionDetails, "apn.example");
    // With this flag set, WanDisconnect releases the connection, and the log shows it as "auto:
    // True".
    profile->bWanAutoDisconnect = 1;
    profile->bWanUseWlanIfAvailable = 0;  // a new host prefers the wireless LAN
    // Taken before the count is raised, so the first profile gets index 0 and the second index 1.
    if (index) *index = g_nHostProfileCount;
    ++g_nHostProfileCount;
    return *profile;
  }

  // A phone that is on, registered with the registry's presence bit.
  void PhoneOn(DWORD equipment = LINEEQUIPSTATE_FULL) {
    // The modem comes first so that the phone has to be found by its line name and not by being
    // device 0.
    qx::devices::SetLineDevices({{u"Modem", false}, {u"Cellular Line", true}});
    qx::devices::SetEquipmentState(equipment);
    Write_dword(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", kPhonePresent);
  }

  // Loads the test extension, gives it the adapter answers and makes it the client's network
  // extension. The client's global just borrows the interface; the fixture owns it.
  void LoadNetworkExtension(intptr_t status, intptr_t quality, bool essid) {
    extension_ = LoadLibraryW(u"qxnettestext.dll");
    ASSERT_NE(extension_, nullptr);
    // The answers go through the library's exported functions because each library has its own
    // value table; setting them in the test's own table would not reach it.
    auto set = reinterpret_cast<void (*)(const char*, intptr_t)>(GetProcAddress(extension_, "TestExt_set"));
    // Clears what an earlier call left behind, since a test may call this several times with the
    // same library loaded.
    reinterpret_cast<void (*)()>(GetProcAddress(extension_, "TestExt_reset"))();
    set("status", status);
    set("quality", quality);
    set("essid", essid);
    // A fresh interface: it keeps the adapter's last answers for a while.
    network_ = std::make_unique<CNetworkExtensionInterface>();
    ASSERT_TRUE(network_->Initialize(extension_, FALSE));
    g_pNetworkExtension = network_.get();
  }

  std::string Log() {
    // Logging is stopped before the file is read, so the text is complete. It then goes on in
    // another file: a second Log() in the same test would return the old text again, so call it
    // after the last step whose lines matter.
    Shutdown_logging();
    std::string log = ReadDeviceFile(u"\\wan.log");
    Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\wan2.log", 1 << 20, 1);
    return log;
  }

  // Gives the connect code a view to write its progress lines to, through g_pActiveView. Tests
  // that do not look at the screen leave it out.
  void MakeView() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"WanTestTerminal";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, u"WanTestTerminal", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
    view_ = std::make_unique<CScreenView>(&instance_, window_);
    view_->ResizePlanes(16, 20);
    g_pActiveView = view_.get();
  }
  std::string Row(int row) {
    std::string text;
    for (int column = 0; column < 20; ++column) text += char(*view_->GetCharCell(row, column) & 0xFF);
    // The set to trim is passed with its length of 2, because the zero character in it would
    // otherwise end the string. For an empty row the search gives npos, and npos + 1 is 0, so the
    // result is an empty string.
    return text.substr(0, text.find_last_not_of(" \0", std::string::npos, 2) + 1);
  }

  // Waits on a helper thread until `count` threads wait, then runs `step`,
  // for each step in turn.
  static std::thread Stepper(size_t count, std::vector<std::function<void()>> steps) {
    // The steps are captured by copy, so the caller's vector may go out of scope first. The caller
    // must join the thread. Waiting for blocked threads before each step keeps the clock from
    // moving before the code under test has begun its wait.
    return std::thread([count, steps] {
      for (const auto& step : steps) {
        ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(count));
        step();
      }
    });
  }

  HMODULE extension_ = nullptr;
  std::unique_ptr<CNetworkExtensionInterface> network_;
  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  std::unique_ptr<CScreenView> view_;
};

TEST_F(WanConnectionTest, AProfileWithoutAConnectionNameConnectsWithoutTouchingTheModem) {
  AddProfile("");
  // 1 means that the session may go on to connect, which includes the case where no modem is
  // wanted.
  EXPECT_EQ(WanConnect(0, 0), 1);
  EXPECT_EQ(WanConnect(-1, 0), 1) << "no profile at all";
  AddProfile("APN");
  // The profile at index 1 does name a connection, so it is the session number that ends this call
  // early.
  EXPECT_EQ(WanConnect(1, 4), 1) << "a session above 3 is not ours";
  EXPECT_TRUE(qx::devices::TakeConnectionServiceCalls().empty());
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  EXPECT_NE(Log().find("**No WanConnectionName."), std::string::npos);
}

// The wireless LAN is used when all three hold: status 0, a signal quality above 0 and a network
// name. Each later row breaks one of them and expects the modem.
TEST_F(WanConnectionTest, AnAssociatedWirelessLanWithSignalAndNameIsUsedInsteadOfTheModem) {
  struct Case {
    intptr_t status, quality;
    bool essid;
    bool wlanUsed;
  } cases[] = {
      {0, 60, true, true},
      {1, 60, true, false},  // not associated
      {0, 0, true, false},   // no signal
      {0, 60, false, false}, // no network name
  };
  // The modem path has to work too, since WanConnect answers 1 either way; just the recorded calls
  // tell which path was taken.
  PhoneOn();
  qx::devices::SetCellularConnections({Listed(u"APN")});
  AddProfile("APN").bWanUseWlanIfAvailable = 1;
  for (const Case& c : cases) {
    LoadNetworkExtension(c.status, c.quality, c.essid);
    // Empties the record, so that what is read after WanConnect comes from that call and not from
    // the previous row's disconnect.
    qx::devices::TakeConnectionServiceCalls();
    EXPECT_EQ(WanConnect(0, 0), 1);
    const auto calls = qx::devices::TakeConnectionServiceCalls();
    EXPECT_EQ(calls.empty(), c.wlanUsed) << c.status << " " << c.quality << " " << c.essid;
    // Lets the row's connection go; a session that still held one would keep it instead of
    // connecting again.
    WanDisconnect(0);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("  ESSID(): Plant"), std::string::npos);
  EXPECT_NE(log.find("  ESSID(): <none>"), std::string::npos);
  EXPECT_NE(log.find("  SignalQuality(): 0"), std::string::npos);
}

TEST_F(WanConnectionTest, WithoutAPhoneOrAWirelessPreferenceTheConnectEnds) {
  // Without PhoneOn there is neither a cellular line nor the presence bit in the registry, and
  // AddProfile has turned the wireless preference off, so no path is left.
  AddProfile("APN");
  EXPECT_EQ(WanConnect(0, 2), 0);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"This device does not have a phone. Please use a Host Profile that does not connect via modem.");
  EXPECT_EQ(boxes[0].caption, u"Telnet Modem Error");
  EXPECT_EQ(boxes[0].style, UINT(MB_ICONEXCLAMATION));
  EXPECT_TRUE(qx::devices::TakeConnectionServiceCalls().empty());
}

TEST_F(WanConnectionTest, AConnectionMadeShowsItsLinesAndIsReleasedWhenTheSessionCloses) {
  MakeView();
  PhoneOn();
  // The model lists no connection here, so the client has to provision one from the profile's name
  // and details before it can connect.
  AddProfile("Field APN");
  EXPECT_EQ(WanConnect(0, 1), 1);
  EXPECT_EQ(Row(0), "Connecting Modem") << "the thread's last line, written by this thread";
  auto connections = qx::devices::CellularConnections();
  ASSERT_EQ(connections.size(), 1u) << "provisioned, as the device did not list it";
  EXPECT_EQ(connections[0].description, u"Field APN");
  EXPECT_EQ(connections[0].status, CONNMGR_STATUS_CONNECTED);
  EXPECT_EQ(connections[0].parameters[u"GPRSInfoAccessPointName"], u"apn.example");
  // Remembered now because WanDisconnect overwrites the session's handle, and the release call is
  // compared with it below.
  const HANDLE held = g_WanSessions[1].connection;
  EXPECT_NE(held, nullptr);

  // Throws away the calls of the connect, leaving the release as the one to be found.
  qx::devices::TakeConnectionServiceCalls();
  WanDisconnect(1);
  // INVALID_HANDLE_VALUE, not null, marks a session without a connection.
  EXPECT_EQ(g_WanSessions[1].connection.load(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Calls_starting(qx::devices::TakeConnectionServiceCalls(), "release"),
            std::vector<std::string>{"release " + std::to_string(uintptr_t(held)) + " cache 0"});
  EXPECT_EQ(qx::devices::CellularConnections()[0].status, CONNMGR_STATUS_DISCONNECTED);
  const std::string log = Log();
  EXPECT_NE(log.find("WanConnect(Field APN) overwrite: False, use WLAN: False"), std::string::npos);
  EXPECT_NE(log.find("DMProcessConfigXML(): OK (0)"), std::string::npos);
  EXPECT_NE(log.find("ConnMgrMapConRef: 0"), std::string::npos);
  EXPECT_NE(log.find("  Message: \"Connection is up.\""), std::string::npos);
  EXPECT_NE(log.find("WanDisconnect(session-1), auto: True"), std::string::npos);
  EXPECT_NE(log.find("- Broadband connection is released."), std::string::npos);
  EXPECT_NE(log.find("WanConnect: modem configuration ended with 0"), std::string::npos);
}

TEST_F(WanConnectionTest, APhoneInStateFourIsSwitchedOnAndPolledEvery200Ms) {
  qx::time::UseManualClock(0, 0);
  PhoneOn(LINEEQUIPSTATE_NOTXRX);
  qx::devices::SetCellularConnections({Listed(u"APN")});
  qx::devices::SetSwitchOnTime(1000);
  // Five steps of 200 bring the clock to 1000, when the phone reports itself on. The sixth, of
  // 500, ends the extra wait after that, which gives the 1500 checked at the end.
  std::vector<std::function<void()>> steps(5, [] { qx::time::AdvanceManualClock(200); });
  steps.push_back([] { qx::time::AdvanceManualClock(500); });
  // One waiting thread is enough here: ExtendedNetworkConnect is called directly, so this thread
  // does the waiting itself.
  std::thread mover = Stepper(1, steps);
  HANDLE connection = nullptr;
  DWORD status = 0;
  WCHAR message[256] = {};
  EXPECT_EQ(ExtendedNetworkConnect(&connection, IID_DestNetInternet, nullptr, &status, message, 256), S_OK);
  mover.join();
  EXPECT_EQ(status, CONNMGR_STATUS_CONNECTED);
  EXPECT_EQ(std::u16string(message), u"Connection is up.");
  EXPECT_NE(connection, nullptr);
  EXPECT_TRUE(qx::devices::PhoneRegistered());
  const auto calls = qx::devices::TakeConnectionServiceCalls();
  // Marks the moment the phone was told to switch on. Reads of the state before it are left out,
  // as just those after it belong to the polling.
  auto switched = std::find(calls.begin(), calls.end(), "equipment 5 at 0");
  ASSERT_NE(switched, calls.end());
  const std::vector<std::string> polls = Calls_starting({switched + 1, calls.end()}, "read equipment");
  EXPECT_EQ(polls, (std::vector<std::string>{"read equipment at 200", "read equipment at 400", "read equipment at 600",
                                              "read equipment at 800", "read equipment at 1000"}));
  EXPECT_EQ(GetTickCount(), 1500u) << "half a second more once the phone is on";
  // This test connects without a session, so WanDisconnect has no handle to release and the test
  // must do it.
  ExtendedNetworkDisconnect(connection);
}

TEST_F(WanConnectionTest, APhoneThatStaysOffFailsAfterThirtySeconds) {
  qx::time::UseManualClock(0, 0);
  PhoneOn(LINEEQUIPSTATE_MINIMUM);
  // The phone never reports itself on, so the polling has to end by its own limit.
  qx::devices::SetSwitchOnTime(INFINITE);
  // 150 steps of 200 make the 30000 of the limit. The number must fit the polling exactly: with
  // fewer steps the manual clock would stop and the connect would wait on.
  std::thread mover = Stepper(1, std::vector<std::function<void()>>(150, [] { qx::time::AdvanceManualClock(200); }));
  HANDLE connection = nullptr;
  DWORD status = 0;
  WCHAR message[256] = {};
  EXPECT_EQ(ExtendedNetworkConnect(&connection, IID_DestNetInternet, nullptr, &status, message, 256), E_FAIL);
  mover.join();
  EXPECT_EQ(std::u16string(message),
            u"Switching the phone on failed. Please try again or try another Host Profile.");
  EXPECT_EQ(GetTickCount(), 30000u);
  EXPECT_EQ(connection, nullptr);
  // With the phone still off, no connection is attempted.
  EXPECT_TRUE(Calls_starting(qx::devices::TakeConnectionServiceCalls(), "establish").empty());
  EXPECT_NE(Log().find("   Attempt 150: 1"), std::string::npos);
}

TEST_F(WanConnectionTest, ClosingTheSessionDuringConfigurationEndsTheThreadWith995) {
  qx::time::UseManualClock(0, 0);
  PhoneOn();
  qx::devices::SetCellularConnections({Listed(u"APN")});
  // The establish would succeed, but not until 20000 have passed on the manual clock, which leaves
  // time to close the session while it is pending.
  qx::devices::SetEstablishAnswer(qx::devices::EstablishAnswer{S_OK, CONNMGR_STATUS_CONNECTED, 20000});
  AddProfile("APN");
  // This thread and the modem thread both wait: the main thread for the
  // modem thread, which waits for the establish.
  std::thread closer = Stepper(2, {[] {
                                 // The cancel has to come before the clock moves; the other way
                                 // round the establish could finish first and the session would
                                 // count as connected.
                                 WanDisconnect(0);
                                 qx::time::AdvanceManualClock(20000);
                               }});
  // The modem thread ends with 995, Win32's ERROR_OPERATION_ABORTED, and WanConnect turns that
  // into 0 without a message box.
  EXPECT_EQ(WanConnect(0, 0), 0);
  closer.join();
  // Both flags must be back at 0, or the cancel would carry over into the session's next connect.
  EXPECT_EQ(g_WanSessions[0].cancel.load(), 0);
  EXPECT_EQ(g_WanSessions[0].threadRunning.load(), 0);
  EXPECT_EQ(g_WanSessions[0].connection.load(), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "a cancel shows nothing";
  const auto calls = qx::devices::TakeConnectionServiceCalls();
  EXPECT_EQ(Calls_starting(calls, "release").size(), 1u) << "the connection the thread got after the close is let go";
  EXPECT_EQ(qx::devices::CellularConnections()[0].status, CONNMGR_STATUS_DISCONNECTED);
  EXPECT_NE(Log().find("WanConnect: modem configuration ended with 995"), std::string::npos);
}

TEST_F(WanConnectionTest, TheNotificationOptionComesBackAfterTheLastSessionsConnection) {
  PhoneOn();
  // Any value other than 0 would do: it must be told apart from the 0 written while connected.
  Write_dword(HKEY_CURRENT_USER, kNotificationKey, u"Options", 7);
  CellularConnection shared = Listed(u"APN");
  shared.params &= ~CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS;  // the list does not say it is up
  qx::devices::SetCellularConnections({shared});
  AddProfile("APN");
  ASSERT_EQ(WanConnect(0, 0), 1);
  EXPECT_EQ(Read_dword(HKEY_CURRENT_USER, kNotificationKey, u"Options"), 0u) << "silenced while connected";
  // The list does not report the connection as up, so session 1 makes its own and two different
  // handles are held at once.
  ASSERT_EQ(WanConnect(0, 1), 1);
  EXPECT_NE(g_WanSessions[1].connection.load(), g_WanSessions[0].connection.load());
  // The second connect of session 1 finds its own handle and makes nothing new.
  ASSERT_EQ(WanConnect(0, 1), 1);
  EXPECT_NE(Log().find("Connection already available."), std::string::npos) << "a session keeps the one it has";
  WanDisconnect(0);
  EXPECT_EQ(Read_dword(HKEY_CURRENT_USER, kNotificationKey, u"Options"), 0u) << "session 1 still holds one";
  WanDisconnect(1);
  EXPECT_EQ(Read_dword(HKEY_CURRENT_USER, kNotificationKey, u"Options"), 7u);
  // Session 2 held no connection, so closing it must leave the option alone.
  WanDisconnect(2);
  EXPECT_EQ(Read_dword(HKEY_CURRENT_USER, kNotificationKey, u"Options"), 7u) << "given back once only";
}

TEST_F(WanConnectionTest, AConnectionTheManagerKnowsByAnotherNameGoesToTheInternetDestination) {
  PhoneOn();
  // XML turns the tab of the name into a blank, so the connection is listed
  // by a name the profile does not have.
  AddProfile("Yard\tAPN");
  // The listed name differs from the profile's, so the lookup by name finds nothing and the client
  // goes through the destinations to the one called "The Internet".
  EXPECT_EQ(WanConnect(0, 0), 1);
  EXPECT_EQ(qx::devices::CellularConnections()[0].description, u"Yard APN");
  EXPECT_EQ(qx::devices::CellularConnections()[0].status, CONNMGR_STATUS_CONNECTED);
  WanDisconnect(0);
  // With "Work" as the one destination, that way out is closed as well, and the connect ends with
  // 0 and a log line but no box.
  qx::devices::SetConnectionDestinations({{GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, u"Work"}});
  EXPECT_EQ(WanConnect(0, 0), 0);
  // The calls were not taken between the two connects, so this counts the establishes of both.
  EXPECT_TRUE(Calls_starting(qx::devices::TakeConnectionServiceCalls(), "establish").size() == 1u)
      << "only the first found its destination";
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  const std::string log = Log();
  EXPECT_NE(log.find(" 436EF144-B4FB-4863-A041-8F905A62C572 \"The Internet\""), std::string::npos);
  EXPECT_NE(log.find(" ***Use this connection"), std::string::npos);
  EXPECT_NE(log.find(" 00000001-0002-0003-0405-060708090A0B \"Work\""), std::string::npos);
  EXPECT_NE(log.find("WanConnect - Destination not found."), std::string::npos);
}

TEST_F(WanConnectionTest, AFailedConnectTellsWhyAndEndsTheAttemptUnlessAnotherPathServes) {
  // The box is a fixed opening followed by the reason. A phone that is off gives two texts,
  // depending on bit 0x2 of the phone status. The result is 1 in the two rows where another path
  // remains: the ActiveSync connection, and the wireless LAN the profile prefers, which also
  // suppresses the box.
  struct Case {
    DWORD status;
    DWORD phoneStatus;
    BYTE useWlan;
    int result;
    const char16_t* box;
  } cases[] = {
      {CONNMGR_STATUS_CONNECTIONFAILED, kPhonePresent, 0, 0,
       u"The modem connection failed. Verify the modem connection settings."},
      {CONNMGR_STATUS_PHONEOFF, kPhonePresent | 0x2, 0, 0, u"The modem connection failed. Insert SIM card and try again."},
      {CONNMGR_STATUS_PHONEOFF, kPhonePresent, 0, 0, u"The modem connection failed. The phone is off."},
      {CONNMGR_STATUS_EXCLUSIVECONFLICT, kPhonePresent, 0, 1,
       u"The modem connection failed. Using ActiveSync connection instead."},
      {0x99, kPhonePresent, 0, 0, u"The modem connection failed. Unknown error."},
      {CONNMGR_STATUS_CONNECTIONFAILED, kPhonePresent, 1, 1, nullptr},
  };
  PhoneOn();
  qx::devices::SetCellularConnections({Listed(u"APN")});
  HostProfile& profile = AddProfile("APN");
  for (const Case& c : cases) {
    // Written for every row, because PhoneOn set the plain presence bit and the SIM row adds to
    // it.
    Write_dword(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", c.phoneStatus);
    qx::devices::SetEstablishAnswer(qx::devices::EstablishAnswer{E_FAIL, c.status, 0});
    profile.bWanUseWlanIfAvailable = c.useWlan;
    EXPECT_EQ(WanConnect(0, 0), c.result) << std::hex << c.status;
    const auto boxes = qx::ui::TakeMessageBoxes();
    // A row without a text expects no box at all, so the number is checked even when there is
    // nothing to compare.
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << std::hex << c.status;
    if (c.box) {
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].caption, u"Telnet Modem Error");
    }
    WanDisconnect(0);
  }
}

TEST_F(WanConnectionTest, AConfigurationThatFailsLeavesTheSessionToConnectOverWhatIsThere) {
  PhoneOn();
  qx::devices::FailProvisioning(CONFIG_E_OBJECTBUSY);
  // Asks for the connection to be configured anew, and the provisioning then fails. The user is
  // told, but WanConnect still answers 1, and no establish is tried with settings that were not
  // stored.
  AddProfile("APN").bWanOverwriteConnection = 1;
  EXPECT_EQ(WanConnect(0, 0), 1);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Modem configuration failed. The wireless LAN will be used if possible.");
  EXPECT_TRUE(Calls_starting(qx::devices::TakeConnectionServiceCalls(), "establish").empty());
}

TEST_F(WanConnectionTest, ANotReadyConnectionManagerIsWaitedForASecond) {
  qx::time::UseManualClock(0, 0);
  PhoneOn();
  qx::devices::SetConnectionManagerReady(false);
  // A single step of 1000 covers the whole wait. The tick count afterwards shows that the client
  // gave up after that one second.
  std::thread mover = Stepper(1, {[] { qx::time::AdvanceManualClock(1000); }});
  EXPECT_FALSE(IsConnMgrReady());
  mover.join();
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_NE(Log().find("- Connection Manager is not ready.\n  The connection cannot be made."), std::string::npos);
}

TEST_F(WanConnectionTest, AConnectionExistsOnlyForTheProfilesTypeAndSaysWhetherItIsUp) {
  // The entries differ in what decides a match: the status bit, the connection type and the
  // subtype. "Up" and "Unknown" are both connected, but the second lacks the params bit that says
  // its status is valid, so it is reported as not connected.
  CellularConnection up = Listed(u"Up");
  up.status = CONNMGR_STATUS_CONNECTED;
  CellularConnection upUnknown = Listed(u"Unknown");
  upUnknown.status = CONNMGR_STATUS_CONNECTED;
  upUnknown.params &= ~CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS;
  CellularConnection wired = Listed(u"Wired");
  wired.type = 0;
  CellularConnection umts = Listed(u"Umts", 7);
  qx::devices::SetCellularConnections(
      {up, upUnknown, wired, umts, Listed(u"Dial", CM_CONNSUBTYPE_CELLULAR_DIALUP), Listed(u"Edge", 6)});
  // Type 0 accepts the packet subtype and subtype 7, type 1 the dial-up subtype. Names are
  // compared with their case, so "up" does not find "Up". A connection of the wrong type counts as
  // missing, and its connected answer is FALSE.
  struct Case {
    const char16_t* name;
    int type;
    BOOL exists, connected;
  } cases[] = {
      {u"Up", 0, TRUE, TRUE},     {u"Up", 1, FALSE, FALSE},   {u"Unknown", 0, TRUE, FALSE},
      {u"Wired", 0, FALSE, FALSE}, {u"Umts", 0, TRUE, FALSE}, {u"Dial", 1, TRUE, FALSE},
      {u"Dial", 0, FALSE, FALSE}, {u"Edge", 2, FALSE, FALSE}, {u"up", 0, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    // Starts at 2, neither TRUE nor FALSE, so a call that left the answer unwritten would be
    // noticed.
    BOOL connected = 2;
    EXPECT_EQ(WanDoesConnectionExist(c.name, c.type, &connected), c.exists) << qx::NarrowUtf8(c.name) << c.type;
    EXPECT_EQ(connected, c.connected) << qx::NarrowUtf8(c.name) << c.type;
  }
  // This lookup goes by name alone, so it finds the entry that the typed lookup above refuses.
  EXPECT_TRUE(Wan_connection_listed(u"Wired")) << "any connection of the list";
  EXPECT_FALSE(Wan_connection_listed(u"Nowhere"));
  EXPECT_NE(Log().find("ConnDetails: Dial, params: 0x153, type: 1, subtype: 1"), std::string::npos);
}

TEST_F(WanConnectionTest, AStatusListThatDoesNotHoldTogetherIsRefused) {
  qx::devices::SetCellularConnections({Listed(u"APN"), Listed(u"Second")});
  // The three faults are a list that grows between asking its size and reading it, a link that
  // leads out of the buffer, and a name without its end. The whole list is refused each time: even
  // "APN", the first entry, is not found.
  for (auto fault : {qx::devices::DetailedStatusFault::GrowsBeforeRead, qx::devices::DetailedStatusFault::NextOutsideBuffer,
                     qx::devices::DetailedStatusFault::UnterminatedDescription}) {
    qx::devices::SetDetailedStatusFault(fault);
    BOOL connected = FALSE;
    EXPECT_FALSE(WanDoesConnectionExist(u"APN", 0, &connected)) << int(fault);
    EXPECT_FALSE(Wan_connection_listed(u"Second")) << int(fault);
  }
  // With the fault gone the same list is read again, so a refusal is not remembered.
  qx::devices::SetDetailedStatusFault(qx::devices::DetailedStatusFault::None);
  EXPECT_TRUE(Wan_connection_listed(u"Second"));
  EXPECT_NE(Log().find("connection list does not hold together"), std::string::npos);
}

TEST_F(WanConnectionTest, TheComboBoxGetsEachCellularConnectionItDoesNotHold) {
  InitCommonControls();
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWN, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  const LRESULT held = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"APN"));
  // The 1 marks the item that was there before. Entries the client adds carry 0, which is how the
  // checks below tell them apart.
  SendMessageW(combo, CB_SETITEMDATA, WPARAM(held), 1);
  CellularConnection wired = Listed(u"Wired");
  wired.type = 0;
  CellularConnection odd = Listed(u"Odd", 8);
  // Of the four, "APN" is already held, "Wired" is not cellular and "Odd" has a subtype that is
  // not taken. That leaves "Dial", so the box ends with 2 items.
  qx::devices::SetCellularConnections({Listed(u"APN"), Listed(u"Dial", 1), wired, odd});
  WanConnectionsAddToComboBox(combo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  WCHAR text[32] = {};
  // -1 starts the search at the first item. The combo box is not sorted, so `held` is still the
  // index of "APN" after the addition.
  const LRESULT dial = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"Dial"));
  ASSERT_NE(dial, CB_ERR);
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(dial), reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"Dial");
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, WPARAM(dial), 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, WPARAM(held), 0), 1) << "an item held already keeps its mark";
  DestroyWindow(combo);
  EXPECT_NE(Log().find("WanConnectionsAddToComboBox()"), std::string::npos);
}

TEST_F(WanConnectionTest, SettingTheEquipmentStateAnswersWhatWentWrong) {
  // Each step that can fail has its own result: 0 for no cellular line, 8 for reading the state,
  // 16 for setting it, 32 for unregistering and 64 for registering. 1 is success, also when the
  // phone is already in the wanted state. Unregistering is tested on the way from 5 to 4 and
  // registering from 4 to 5.
  struct Case {
    const char* what;
    std::function<void()> setup;
    DWORD from, to;
    int result;
  } cases[] = {
      {"no cellular line", [] { qx::devices::SetLineDevices({{u"Modem", false}}); }, 4, 5, 0},
      {"not read", [] { qx::devices::FailCellularCall(qx::devices::CellularCall::GetEquipmentState, LINEERR_OPERATIONFAILED); }, 4, 5, 8},
      {"not set", [] { qx::devices::FailCellularCall(qx::devices::CellularCall::SetEquipmentState, LINEERR_OPERATIONFAILED); }, 4, 5, 16},
      {"not unregistered", [] { qx::devices::FailCellularCall(qx::devices::CellularCall::Unregister, LINEERR_OPERATIONFAILED); }, 5, 4, 32},
      {"not registered", [] { qx::devices::FailCellularCall(qx::devices::CellularCall::Register, LINEERR_OPERATIONFAILED); }, 4, 5, 64},
      {"already so", [] {}, 5, 5, 1},
      {"off", [] {}, 5, 1, 1},
      {"on", [] {}, 4, 3, 1},
  };
  for (const Case& c : cases) {
    // Removes the fault of the row before, which would otherwise fail this one too.
    qx::devices::ResetConnectionModel();
    PhoneOn(c.from);
    // Runs after PhoneOn, which sets the line devices itself and would undo the row that takes the
    // cellular line away.
    c.setup();
    EXPECT_EQ(Set_phone_equipment_state(c.to), c.result) << c.what;
  }
  qx::devices::ResetConnectionModel();
  // Both lines bear the phone's name, so the log line with ID 1 shows which of them was chosen.
  qx::devices::SetLineDevices({{u"Cellular Line", false}, {u"Cellular Line", true}});
  qx::devices::SetEquipmentState(LINEEQUIPSTATE_TXONLY);
  EXPECT_EQ(Get_phone_equipment_state(), LINEEQUIPSTATE_TXONLY) << "the last line of that name is the phone";
  EXPECT_NE(Log().find("- Device: Cellular Line, ID: 1"), std::string::npos);
}

TEST_F(WanConnectionTest, WithoutTheLibrariesEveryCallAnswersItsFailureValue) {
  PhoneOn();
  // Hides the Connection Manager calls and the cellular line calls. The basic line calls come from
  // the other library and go on working until that is hidden further down.
  qx::loader::HideLibrary(u"CellCore.dll");
  CONNMGR_DESTINATION_INFO destination{};
  CONNMGR_CONNECTIONINFO info{};
  HANDLE connection = nullptr;
  DWORD status = 0, size = 0, equipment = 0, radio = 0;
  GUID guid{};
  EXPECT_EQ(ConnMgrApiReadyEvent(), nullptr);
  EXPECT_EQ(ConnMgrEnumDestinations(0, &destination), E_FAIL);
  EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 0, &status), E_FAIL);
  EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), E_FAIL);
  EXPECT_EQ(ConnMgrMapConRef(ConRefType_NAP, u"APN", &guid), E_FAIL);
  EXPECT_EQ(ConnMgrQueryDetailedStatus(nullptr, &size), E_FAIL);
  EXPECT_EQ(lineRegister(1, 1, nullptr, 0), LONG(0x80000049));
  EXPECT_EQ(lineUnregister(1), LONG(0x80000049));
  EXPECT_EQ(lineGetEquipmentState(1, &equipment, &radio), LONG(0x80000049));
  EXPECT_EQ(lineSetEquipmentState(1, 5), LONG(0x80000049));
  EXPECT_FALSE(IsConnMgrReady());
  EXPECT_EQ(Get_phone_equipment_state(), 0u) << "the line opens, but its state cannot be read";

  // The state query above has already loaded the basic line calls, so hiding their library has no
  // effect until they are unloaded.
  qx::loader::HideLibrary(u"CoreDLL.dll");
  Tapi_unload();  // as at the next start, after the library was removed
  HLINEAPP app = 0;
  HLINE line = 0;
  DWORD count = 0, version = 0;
  LINEDEVCAPS caps{};
  LINEEXTENSIONID extension{};
  EXPECT_EQ(lineInitializeEx(&app, nullptr, nullptr, u"x", &count, &version, nullptr), LONG(0x80000049));
  EXPECT_EQ(lineShutdown(app), LONG(0x80000049));
  EXPECT_EQ(lineOpen(app, 0, &line, 0, 0, 0, 0, 0, nullptr), LONG(0x80000049));
  EXPECT_EQ(lineClose(line), LONG(0x80000049));
  EXPECT_EQ(lineGetDevCaps(app, 0, 0, 0, &caps), LONG(0x80000049));
  EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0, 0, &version, &extension), LONG(0x80000049));
  // The same 0 as for a device without a cellular line: without the libraries no line can be
  // found.
  EXPECT_EQ(Set_phone_equipment_state(5), 0);

  // A profile that needs the modem then ends its connect with the reasons
  // the missing services give.
  AddProfile("APN");
  EXPECT_EQ(WanConnect(0, 0), 0) << "provisioning is the platform's and works, but no Connection Manager is ready";
  EXPECT_EQ(qx::ui::TakeMessageBoxes().size(), 0u);

  // The next call tries the library again, so a failed load does not last for the rest of the run.
  qx::loader::ShowAllLibraries();
  EXPECT_TRUE(IsConnMgrReady()) << "the library is loaded once it is there";
}

// The same texts end up in the log as the "Message" of a connect and behind the opening words of
// the failure box, so changing one here changes what the other tests expect.
TEST_F(WanConnectionTest, EveryStatusHasItsText) {
  const std::pair<DWORD, const char16_t*> texts[] = {
      {0x10, u"Connection is up."},
      {0x11, u"The connection is up but suspended."},
      {0x20, u"The connection got disconnected."},
      {0x21, u"Verify the modem connection settings."},
      {0x22, u"The user cancelled the connection."},
      {0x23, u"The connection is disabled."},
      {0x24, u"No path could be found to destination."},
      {0x25, u"Waiting for a path to the destination."},
      {0x26, u"A voice call is in progress."},
      {0x27, u"The phone is off."},
      {0x28, u"The connection is being used exclusively by another application."},
      {0x29, u"Failed to allocate resources to make the connection."},
      {0x2A, u"Connection link disconnected prematurely."},
      {0x2B, u"Failed to authenticate user."},
      {0x40, u"Connection attempt is in-progress."},
      {0x41, u"The connection is in use by another application."},
      {0x42, u"Network is used by a higher priority application, or the device is roaming."},
      {0x80, u"Connection is coming down."},
      {0x81, u"Aborting connection attempt."},
  };
  WCHAR text[256];
  for (const auto& [status, expected] : texts) {
    EXPECT_EQ(Connmgr_status_text(status, text, 256), 1);
    EXPECT_EQ(std::u16string(text), expected);
  }
  // 0x12 lies between two known values. The result 0 says that it is unknown, yet the buffer is
  // still filled, so a caller can show the text without checking.
  EXPECT_EQ(Connmgr_status_text(0x12, text, 256), 0);
  EXPECT_EQ(std::u16string(text), u"Unknown error.");
  // Room for 10 characters holds 9 and the terminator: "Network i". A shortened text still counts
  // as known and gives 1.
  EXPECT_EQ(Connmgr_status_text(0x42, text, 10), 1);
  EXPECT_EQ(std::u16string(text), u"Network i") << "cut to the buffer";
}

}  // namespace
