// TCP events: status texts, connection states, the emulation a connection
// starts, failover over the server entries.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/config/host_profile_list.h"
#include "client/emulation/vt_config.h"
#include "client/emulation/vt_screen.h"
#include "client/net/failover.h"
#include "client/net/tcp_events.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/net/window_title.h"
#include "client/runtime/message_file.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/startup.h"
#include "tests/client/net/telnet_test_support.h"
#include "tests/peers/peer_process.h"

namespace {

using qx::test::Bytes;
using qx::test::Loopback_profile;

// Reads in binary mode so that the message file reaches the loader byte for byte. A file that
// cannot be opened gives an empty string and no error, which leaves the caller to check the result
// of the load.
std::string Shipped_file(const char* name) {
  std::ifstream in(std::string(QX_BUILT_BIN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Adds the shipped message texts and a fresh failover state to the peer fixture. The tests work on
// session 0 and raise events in two ways: through real traffic with a peer, or by handing one
// straight to Tcp_event, which acts at once without polling.
class EventTest : public qx::test::PeerSessionTest {
 protected:
  void SetUp() override {
    PeerSessionTest::SetUp();
    const std::string messages = Shipped_file("emulate.msg");
    ASSERT_EQ(Load_emulator_messages_from(reinterpret_cast<const BYTE*>(messages.data()), messages.size()), 0);
    Reset_failover_orders();
  }
  void TearDown() override {
    Free_emulator_messages();
    PeerSessionTest::TearDown();
  }
  // The shipped text of a message with the name in it.
  static std::string Message(int message, const char* name) {
    // Expected texts are looked up in the shipped file too, so a comparison checks which message
    // was chosen and which name went into it, not its wording.
    char line[kEmulatorMessageBufferSize];
    Get_emulator_message(message, 0, line, sizeof line, 0, kMessageTrimBlanks);
    Insert_message_number(line, sizeof line, 1, name, 199);
    return line;
  }
  TelnetSession* Telnet() { return Get_telnet_session(0); }
};

// A session that never connected says so in the same text a disconnected
// one shows, without the blanks that fill the message's line: with them the
// connect screen could not centre it and started it in the corner, under
// the status icons.
TEST_F(EventTest, AFreshSessionsStatusIsTheNotConnectedTextWithoutItsLinesBlanks) {
  // SetUp loads the messages only after the base fixture has run. The session layer is therefore
  // shut down and initialised again, now with the messages present, before its first status is
  // read.
  Telnet_shutdown();
  Reset_tcp_layer();
  const char* arguments[] = {"Sablirox"};
  ASSERT_EQ(Telnet_init(1, arguments), 1);
  EXPECT_STREQ(Telnet()->status_text, "No host connection");
  EXPECT_EQ(Telnet()->status_text, Message(37, ""));
}

// Each round first makes a real connection, then injects the failure with a direct Tcp_event call.
// The checks therefore cover the way back from a fully connected session, and the failure need not
// be provoked on the network.
TEST_F(EventTest, FailureEventsWriteTheirTextAndCloseTheSession) {
  // "%u" in a text stands for the peer's port.
  struct Case {
    int event;
    std::string status;
    bool autoEnter;  // the error handling arms the Enter that reconnects
  } cases[] = {
      {TCP_EVENT_REFUSED, Message(39, "loop") + "\n(127.0.0.1 port %u)", false},
      {TCP_EVENT_TIMED_OUT, Message(40, "loop") + "\n(127.0.0.1 port %u)", false},
      {TCP_EVENT_LOST, Message(42, "loop"), true},
      {TCP_EVENT_CLOSED_BY_HOST, Message(42, "loop"), true},
      {TCP_EVENT_IN_USE, Message(44, "loop"), false},
      {TCP_EVENT_BAD_ADDRESS, Message(45, "127.0.0.1") + "\nIt is no host name or address.", false},
      {TCP_EVENT_NO_SOCKET, Message(46, "loop"), false},
      {TCP_EVENT_SSL_NEEDED,
       "The profile loop requires SSL/TLS support.\nPlease contact your administrator for assistance.", false},
      {TCP_EVENT_SSL_ERROR, "Connection to loop SSL/TLS error", true},
      {TCP_EVENT_SSL_VERIFY, "Connection to loop SSL/TLS verification failed", true},
      {TCP_EVENT_SSH_NEEDED,
       "The profile loop requires SSH support.\nPlease contact your administrator for assistance.", false},
      {TCP_EVENT_SSH_FAILED, "Unable to connect to loop\nA proxy or SSH error occurred", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    qx::test::LoopbackPeer peer;
    Use_host(0, Loopback_profile(peer.Port(), "VT220"));
    Telnet_connect(0);
    ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
    Tcp_event(0, c.event, nullptr, 0);
    char status[200];
    // The expected text serves as the format string. Rows without %u leave the port argument
    // unused, which printf allows, but a row with a literal percent sign would have to double it.
    snprintf(status, sizeof status, c.status.c_str(), unsigned(peer.Port()));
    EXPECT_EQ(std::string(Telnet()->status_text), std::string(status).substr(0, sizeof Telnet()->status_text - 1));
    EXPECT_EQ(Telnet()->connect_state, kTelnetNotConnected);
    EXPECT_EQ(Get_session_record(0)->connect_state, kConnectStateNone);
    EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
    EXPECT_EQ(Telnet()->auto_enter_pending, c.autoEnter ? 1 : 0);
    EXPECT_TRUE(peer.WaitClientClosed());
    // Saw searches the whole record of events. Without the clear, this round's TCP_EVENT_CONNECTED
    // would end the next round's wait before its connection exists.
    events_.clear();
  }
}

// A person learns why an address was not taken: a name that does not
// resolve, or a text that is no address at all.
TEST_F(EventTest, ABadAddressSaysWhyItIsBad) {
  struct Case {
    const char* address;
    const char* second;
  } cases[] = {
      {"nowhere.example", "The name did not resolve."},
      {"-nowhere", "It is no host name or address."},
  };
  // The rule fixes the outcome of the lookup, so the case does not depend on a name server.
  // "-nowhere" needs no rule, as it is rejected as a text.
  qx::net::FailNameResolution("nowhere.example", WSAHOST_NOT_FOUND);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    HostProfile profile = Loopback_profile(peer_.Port(), "VT220");
    strcpy(profile.server_ip_address, c.address);
    Use_host(0, profile);
    Telnet_connect(0);
    // Read straight after Telnet_connect, with no polling, so both kinds of bad address must be
    // reported within that call.
    EXPECT_EQ(std::string(Telnet()->status_text), Message(45, c.address) + "\n" + c.second);
    EXPECT_EQ(Telnet()->connect_state, kTelnetNotConnected);
  }
  qx::net::ClearNameRules();
}

TEST_F(EventTest, ConnectingNamesTheEntryBeingTried) {
  HostProfile profile = Loopback_profile(peer_.Port(), "VT220");
  Use_host(0, profile);
  Telnet_connect(0);
  EXPECT_EQ(std::string(Telnet()->status_text), Message(43, "loop")) << "a single entry";
  EXPECT_EQ(Telnet()->connect_state, kTelnetConnecting);
  Telnet_close_session(0, 0, 0);

  // A filled servers[0] comes first as entry 0, and the profile's own address follows as entry 1.
  // With two entries the text has to name the address, since "loop" alone no longer tells which
  // one is tried.
  profile.servers[0].Ferrogate_nType = 2;
  strcpy(profile.servers[0].Ferrogate_szAddr, "127.0.0.2");
  profile.servers[0].Ferrogate_nPort = peer_.Port();
  Use_host(0, profile);
  Telnet_connect(0);
  EXPECT_EQ(std::string(Telnet()->status_text), "Trying to connect to loop (127.0.0.2)");
  Telnet_close_session(0, 0, 0);
  Telnet()->current_server_entry = 1;
  Telnet_connect(0);
  EXPECT_EQ(std::string(Telnet()->status_text), "Connection to 127.0.0.2 attempted.\nTrying 127.0.0.1...");
}

TEST_F(EventTest, ConnectedStartsTheEmulationAndRemembersTheHost) {
  Connect("VT220");
  EXPECT_EQ(std::string(Telnet()->status_text), Message(38, "loop"));
  EXPECT_EQ(Telnet()->connect_state, kTelnetConnected);
  EXPECT_GT(Telnet()->connect_time, 0);
  EXPECT_EQ(Get_session_record(0)->connect_state, kConnectStateConnected);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_VTHP);
  EXPECT_EQ(Telnet()->auto_enter_pending, 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Telnet\\Resume", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  WCHAR name[32] = {};
  DWORD size = sizeof name;
  ASSERT_EQ(RegQueryValueExW(key, u"Session 1", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::u16string(name), u"loop");
}

TEST_F(EventTest, HostDataStartsAMissingEmulationBeforeItIsParsed) {
  Connect("VT220");
  // Closing only the emulation leaves the socket connected, which is the state the host data has
  // to recover from.
  Close_session_emulation(0);
  ASSERT_EQ(Get_session_record(0)->type, EMULATION_NONE);
  peer_.Send("hello");
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_HOST_DATA); }));
  ASSERT_EQ(Get_session_record(0)->type, EMULATION_VTHP);
  const ScreenVthp* screen = Get_vthp_screen(0);
  ASSERT_NE(screen, nullptr);
  // Finding the h in the first cell shows that the bytes which caused the start were parsed as
  // well, not dropped. The second letter sits at index 2 because a character position takes two
  // elements.
  EXPECT_EQ(screen->cells[0], 'h');
  EXPECT_EQ(screen->cells[2], 'e');
}

// What a connected VT/HP session reads of its screen record: the title its
// host sets goes on the main window, the device's own comes back at the
// close; a host that asks for it hears the screen size at connect.
TEST_F(EventTest, TheMainWindowShowsTheTitleAVtHostSetsUntilTheSessionCloses) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"EventTestMain";
  RegisterClassW(&windowClass);
  HWND main = CreateWindowExW(0, u"EventTestMain", u"Sablirox", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  g_hMainWnd = main;
  Reset_window_title();
  Connect("VT220");
  peer_.Send("\x1B]2;Host title\x07");
  auto title = [&] {
    WCHAR text[64] = {};
    GetWindowTextW(main, text, 64);
    return std::u16string(text);
  };
  EXPECT_TRUE(Poll_until([&] { return title() == u"Host title"; }));
  Telnet_close_session(0, 0, 0);
  // No polling here: the old title must be back by the time the close returns.
  EXPECT_EQ(title(), u"Sablirox");
  g_hMainWnd = nullptr;
  Reset_window_title();
  DestroyWindow(main);
}

TEST_F(EventTest, AVtHostThatAsksHearsTheScreenSizeAtConnect) {
  for (BYTE asks : {0, 1}) {
    SCOPED_TRACE(asks);
    g_VthpConfig.settings.screen_size_report = asks;
    qx::test::LoopbackPeer peer;
    Use_host(0, Loopback_profile(peer.Port(), "VT220"));
    Telnet_connect(0);
    ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
    // The result is not used. With reporting on, the checks below judge what came; with it off,
    // the shorter wait only gives an unwanted report time to arrive.
    Poll_until([&] { return peer.Received().find("\x1B%") != std::string::npos; }, asks ? 100 : 25);
    const size_t report = peer.Received().find("\x1B%");
    if (asks) {
      ASSERT_NE(report, std::string::npos);
      const std::string text = peer.Received().substr(report);
      // Cuts the text after the Z, because other bytes may follow the report of 24 rows and 80
      // columns. If no Z came, npos + 1 wraps to 0 and the empty string fails the comparison.
      EXPECT_EQ(text.substr(0, text.find('Z') + 1), "\x1B%24;80Z");
    } else {
      EXPECT_EQ(report, std::string::npos);
    }
    Telnet_close_session(0, 0, 0);
    events_.clear();
  }
  g_VthpConfig.settings.screen_size_report = 0;
}

TEST_F(EventTest, TerminalTypeEventSwitchesTheEmulation) {
  Connect("VT220");
  const BYTE type = 13;
  Tcp_event(0, TCP_EVENT_TERMINAL_TYPE, &type, 1);
  EXPECT_EQ(Telnet()->terminal_type_index, 13);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_3270);
}

TEST_F(EventTest, AnUnsupportedTerminalTypeIsRefused) {
  Connect("VT220");
  const BYTE type = 27;
  Tcp_event(0, TCP_EVENT_TERMINAL_TYPE, &type, 1);
  // The insert is the emulation name here, not the profile's name "loop" as in the connection
  // texts. The refusal also takes down the emulation already running, not only the socket.
  EXPECT_EQ(std::string(Telnet()->status_text), Message(41, "VTHP"));
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_NONE);
}

TEST_F(EventTest, ErrorTextsAreReadNoFurtherThanTheirLength) {
  Connect("VT220");
  // A length beyond the data and no terminating zero.
  const std::string data = Bytes({7, 0, 200, 0, 'o', 'o', 'p', 's'});
  // A heap block of exactly eight bytes has no terminator behind the text, so a memory checker can
  // catch a read past its end. The std::string would hide such a read behind its own zero.
  auto* exact = static_cast<BYTE*>(malloc(data.size()));
  memcpy(exact, data.data(), data.size());
  Tcp_event(0, TCP_EVENT_ERROR, exact, int(data.size()));
  // Two bytes end before the length field (200, 0), so the handler must look at the size before it
  // reads that field.
  Tcp_event(0, TCP_EVENT_ERROR, exact, 2);
  free(exact);
  EXPECT_EQ(Telnet()->connect_state, kTelnetConnected) << "logged only";
}

TEST_F(EventTest, AddressesEventReplacesTheDeviceAddresses) {
  Connect("VT220");
  // Bytes 0 to 5 are the hardware address, 6 and 7 are passed over, and 8 to 11 are the IP
  // address. The last four are compared as they lie in memory, without a change of byte order.
  const std::string data = Bytes({1, 2, 3, 4, 5, 6, 0, 0, 10, 9, 8, 7});
  Tcp_event(0, TCP_EVENT_ADDRESSES, data.data(), int(data.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Telnet()->mac_address), 6), data.substr(0, 6));
  DWORD expected = 0;
  memcpy(&expected, data.data() + 8, 4);
  EXPECT_EQ(Telnet()->ip_address, expected);
}

TEST_F(EventTest, UnknownEventsChangeNothing) {
  Connect("VT220");
  Tcp_event(0, 18, nullptr, 0);
  Tcp_event(0, -1, nullptr, 0);
  EXPECT_EQ(Telnet()->connect_state, kTelnetConnected);
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CONNECTED);
}

TEST_F(EventTest, ConnectTestModeClosesAfterTheFirstData) {
  Connect("VT220");
  g_bConnectTest = 1;
  g_nConnectTestCount = 5;
  peer_.Send("x");
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_HOST_DATA); }));
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
  // From "No host connection" the first ten characters give "No host co", and the count follows
  // right-aligned in seven places. The status takes the count before it is raised, so 5 is shown
  // and 6 is left.
  EXPECT_EQ(std::string(Telnet()->status_text), Message(37, "").substr(0, 10) + " (      5)");
  EXPECT_EQ(g_nConnectTestCount, 6);
}

// ---- Failover ----

TEST(FailoverOrder, Table) {
  // A preferred entry moves to the front and the others keep their order: 3 of 4 gives 3, 0, 1, 2.
  // A preference of -1, or one beyond the entries such as 7 of 3, leaves the order as it is.
  struct Case {
    int count;
    int preferred;
    std::vector<int> order;
  } cases[] = {
      {1, -1, {0, 1, 1, 1}}, {1, 0, {0, 1, 1, 1}},  {2, -1, {0, 1, 2, 2}},
      {3, 1, {1, 0, 2, 3}},  {4, 3, {3, 0, 1, 2}},  {4, -1, {0, 1, 2, 3}},
      {3, 7, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Reset_telnet_sessions();
    Reset_failover_orders();
    Get_telnet_session(0)->server_entry_count = c.count;
    Build_failover_order(0, c.preferred, 0);
    std::vector<int> order;
    int entry = First_server_entry(0);
    order.push_back(entry);
    for (int i = 1; i < 4; ++i) order.push_back(entry = Next_server_entry(0, order.back()));
    // Next_server_entry stops at the last real entry; the table shows the
    // filler of the remaining positions as the entry count.
    for (int& e : order) e = std::min(e, std::max(c.count, 1));
    EXPECT_EQ(order, c.order) << c.count << " entries, preferred " << c.preferred;
    EXPECT_EQ(Previous_server_entry(0, First_server_entry(0)), c.count);
  }
  Reset_telnet_sessions();
}

TEST(FailoverOrder, LoadBalancingShufflesOnlyTheProxyEntries) {
  bool swapped = false;
  for (int run = 0; run < 64; ++run) {
    Reset_telnet_sessions();
    Reset_failover_orders();
    TelnetSession* telnet = Get_telnet_session(0);
    telnet->server_entry_count = 3;
    telnet->server_entries[0].Ferrogate_nType = 3;
    telnet->server_entries[1].Ferrogate_nType = 3;
    telnet->server_entries[2].Ferrogate_nType = 1;
    // The manual clock feeds the shuffle, and a step of 7919 per run makes the seeds differ, yet
    // repeat on every execution.
    qx::time::UseManualClock(0, uint32_t(run * 7919));
    Build_failover_order(0, -1, 1);
    const int first = First_server_entry(0);
    const int second = Next_server_entry(0, first);
    EXPECT_EQ(Next_server_entry(0, second), 2) << "the host entry stays last";
    EXPECT_EQ(first + second, 1);
    // A single run may rightly keep the order, so one swap somewhere in the 64 runs is enough.
    swapped = swapped || first == 1;
  }
  qx::time::UseRealClock();
  EXPECT_TRUE(swapped) << "the proxies change places for some seeds";
  Reset_telnet_sessions();
}

TEST_F(EventTest, ARefusedEntryFailsOverToTheNextThatAnswers) {
  HostProfile profile = Loopback_profile(peer_.Port(), "VT220");
  profile.servers[0].Ferrogate_nType = 2;
  strcpy(profile.servers[0].Ferrogate_szAddr, "127.0.0.1");
  const qx::test::RefusingLoopbackPort refusing;
  // The refusing port is entry 0; the fixture's peer, reached through the profile's own address,
  // is entry 1.
  profile.servers[0].Ferrogate_nPort = refusing.Port();
  Use_host(0, profile);
  Telnet_connect(0);
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
  EXPECT_TRUE(Saw(0, TCP_EVENT_REFUSED));
  EXPECT_EQ(Telnet()->current_server_entry, 1);
  EXPECT_TRUE(peer_.WaitAccepted());
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_VTHP);
}

TEST_F(EventTest, WhenEveryEntryRefusesTheLastRefusalStays) {
  const qx::test::RefusingLoopbackPort refusing[3];
  HostProfile profile = Loopback_profile(refusing[2].Port(), "VT220");
  for (int i = 0; i < 2; ++i) {
    profile.servers[i].Ferrogate_nType = 2;
    strcpy(profile.servers[i].Ferrogate_szAddr, "127.0.0.1");
    profile.servers[i].Ferrogate_nPort = refusing[i].Port();
  }
  Use_host(0, profile);
  Telnet_connect(0);
  // Both conditions are needed: the socket can also be closed between two attempts, and entry 2
  // becomes current before its own refusal has come in.
  ASSERT_TRUE(Poll_until([&] {
    return Telnet()->current_server_entry == 2 && Get_socket_record(0)->state == SOCKET_CLOSED;
  }));
  // The exact sequence shows that each of the three entries is tried once and that the walk does
  // not start over after the last.
  std::vector<int> expected = {TCP_EVENT_CONNECTING, TCP_EVENT_REFUSED, TCP_EVENT_CONNECTING,
                               TCP_EVENT_REFUSED,    TCP_EVENT_CONNECTING, TCP_EVENT_REFUSED};
  EXPECT_EQ(Events_of(0), expected);
  EXPECT_EQ(std::string(Telnet()->status_text).substr(0, Message(39, "loop").size() + 1), Message(39, "loop") + "\n")
      << "the last refusal, with the host and port refused";
}

}  // namespace
