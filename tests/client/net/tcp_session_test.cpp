// The TCP session layer: start-up, profiles, name resolution, local ports,
// connecting to loopback listeners of the test's own, and reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "client/config/terminal_config.h"
#include "client/emulation/vt_screen.h"
#include "client/emulation/vt_config.h"
#include "client/net/network_status.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/tcp_poll_guard.h"
#include "client/runtime/global_folders.h"
#include "client/shell/idle.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "tests/client/net/tcp_fixture.h"
#include "tests/peers/peer_process.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::test::LoopbackPeer;
using qx::test::Loopback_profile;
using qx::test::TcpTest;

// Nothing is connected here: the fixture has already started the layer, so these are the values
// Tcp_init and Telnet_init leave in records that no session has used yet.
TEST_F(TcpTest, StartValuesOfTheSessionRecords) {
  EXPECT_EQ(g_bTcpLayerUp, 1);
  EXPECT_EQ(g_nTcpSessionCount, 4);
  EXPECT_EQ(g_dwDeviceIp, htonl(0x0A010203));
  EXPECT_EQ(g_abDeviceMac[5], 0x5E);
  const TelnetSession* telnet = Get_telnet_session(2);
  EXPECT_EQ(telnet->terminal_type_index, kNoTerminalType);
  EXPECT_EQ(telnet->connect_state, kTelnetNotConnected);
  EXPECT_EQ(telnet->auto_enter_pending, 1);
  EXPECT_EQ(telnet->current_server_entry, -1);
  EXPECT_EQ(telnet->host_profile_index, -1);
  EXPECT_EQ(telnet->ip_address, htonl(0x0A010203));
  EXPECT_EQ(telnet->mac_address[0], 0x00);
  EXPECT_EQ(telnet->mac_address[1], 0x1A);
  EXPECT_EQ(Get_session_record(2)->send_block_size, 1024u);
  EXPECT_EQ(Get_session_record(2)->record_mode, 1u);
  const TcpSocketRecord* record = Get_socket_record(2);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->session, 2);
  EXPECT_EQ(record->socket, -1);
  EXPECT_EQ(record->state, SOCKET_CLOSED);
  // Four sessions are numbered 0 to 3, so 4 is the first number out of range and must give null,
  // not a record past the end.
  EXPECT_EQ(Get_socket_record(4), nullptr);
}

TEST_F(TcpTest, SessionCountAboveFourIsCut) {
  // The fixture has brought the layer up, so it is reset before Tcp_init is called directly. The
  // request for 9 sessions then succeeds with 4; it is not refused.
  Reset_tcp_layer();
  EXPECT_EQ(Tcp_init(9, 0), 1);
  EXPECT_EQ(g_nTcpSessionCount, 4);
  Reset_tcp_layer();
  EXPECT_EQ(Tcp_init(2, 1), 0) << "an older API level";
  g_NetworkStatus.socketLayerUp = 0;
  EXPECT_EQ(Tcp_init(2, 0), 0) << "the socket layer is down";
  // The flag is a global that outlives this test's body, so it is put back by hand.
  g_NetworkStatus.socketLayerUp = 1;
}

TEST_F(TcpTest, CommandLineSwitches) {
  // A count of 7 in a row means the switch left the preset value alone. So ":0" and "x5" turn the
  // connect test on without changing the count, ":5" sets it, and the upper-case spelling is not
  // recognised at all.
  struct Case {
    const char* argument;
    BYTE connectTest;
    int16_t count;
  } cases[] = {
      {"/tcpconnecttest", 1, 7},    {"/tcpconnecttest:5", 1, 5}, {"/tcpconnecttest:0", 1, 7},
      {"/tcpconnecttestx5", 1, 7},  {"/TCPCONNECTTEST", 0, 7},  {"/other", 0, 7},
  };
  for (const Case& c : cases) {
    Telnet_shutdown();
    Reset_tcp_layer();
    // Preset to a value that no argument in the table carries, so that "left alone" can be told
    // from "set".
    g_nConnectTestCount = 7;
    const char* arguments[] = {"Sablirox", c.argument};
    ASSERT_EQ(Telnet_init(2, arguments), 1) << c.argument;
    EXPECT_EQ(g_bConnectTest, c.connectTest) << c.argument;
    EXPECT_EQ(g_nConnectTestCount, c.count) << c.argument;
  }
}

// With this switch Telnet_init still returns 1 although the TCP layer stays down, and the session
// records are filled in all the same. A later Telnet_connect must then do nothing, not even report
// an error event.
TEST_F(TcpTest, NoHostModeNeverStartsTcpNorConnects) {
  Telnet_shutdown();
  Reset_tcp_layer();
  const char* arguments[] = {"Sablirox", "/NoHost"};
  ASSERT_EQ(Telnet_init(2, arguments), 1);
  EXPECT_EQ(g_bNonHostMode, 1);
  EXPECT_EQ(g_bTcpLayerUp, 0);
  EXPECT_EQ(Get_telnet_session(3)->terminal_type_index, kNoTerminalType);
  Use_host(0, Loopback_profile(23, "VT220"));
  Telnet_connect(0);
  EXPECT_TRUE(events_.empty());
}

TEST_F(TcpTest, TcpDownWithoutTheSocketLayer) {
  Telnet_shutdown();
  Reset_tcp_layer();
  g_NetworkStatus.socketLayerUp = 0;
  // Only the program name is passed. Without the no-host switch the socket layer is required, so
  // the same call that succeeds in the test above must fail here.
  const char* arguments[] = {"Sablirox"};
  EXPECT_EQ(Telnet_init(1, arguments), 0);
  g_NetworkStatus.socketLayerUp = 1;
}

// ---- Profiles ----

class ProfileCopyTest : public TcpTest {
 protected:
  HostProfile Proxied(int proxies, bool ferrogateOnly) {
    HostProfile profile = Loopback_profile(2323, "IBM-3179-2");
    for (int i = 0; i < proxies; ++i) {
      profile.servers[i].Ferrogate_nType = 3;
      snprintf(profile.servers[i].Ferrogate_szAddr, sizeof profile.servers[i].Ferrogate_szAddr, "proxy%d", i);
      profile.servers[i].Ferrogate_nPort = WORD(7000 + i);
    }
    profile.bUseFerrogateOnly = ferrogateOnly;
    return profile;
  }
};

TEST_F(ProfileCopyTest, ServerEntriesPutTheProxiesFirstAndTheHostLast) {
  // The count is the proxies plus one for the host: 3 gives 4. The proxy-only flag drops the host,
  // so 3 stays 3, but with no proxy at all the host is kept, since the list would otherwise be
  // empty: 0 with the flag still gives 1.
  struct Case {
    int proxies;
    bool ferrogateOnly;
    int entries;
  } cases[] = {{3, false, 4}, {3, true, 3}, {0, false, 1}, {0, true, 1}, {1, false, 2}};
  for (const Case& c : cases) {
    HostProfile profile = Proxied(c.proxies, c.ferrogateOnly);
    profile.nSslSupport = 2;
    Copy_host_profile_to_session(1, &profile);
    const TelnetSession* telnet = Get_telnet_session(1);
    ASSERT_EQ(telnet->server_entry_count, c.entries) << c.proxies << c.ferrogateOnly;
    EXPECT_EQ(telnet->current_server_entry, -1);
    for (int i = 0; i < c.proxies && i < c.entries; ++i) {
      EXPECT_EQ(telnet->server_entries[i].Ferrogate_nType, 3);
      EXPECT_EQ(telnet->server_entries[i].Ferrogate_nPort, 7000 + i);
    }
    // More entries than proxies means the host was added, and it must be the last one. With 3
    // proxies and the flag set, 3 > 3 is false and there is no host entry to look at.
    if (c.entries > c.proxies) {
      const FerrogateServerEntry& host = telnet->server_entries[c.entries - 1];
      EXPECT_EQ(host.Ferrogate_nType, kServerEntryHost);
      EXPECT_STREQ(host.Ferrogate_szAddr, "127.0.0.1");
      EXPECT_EQ(host.Ferrogate_nPort, 2323);
      EXPECT_EQ(host.Ferrogate_nSslSupport, 2);
    }
  }
}

TEST_F(ProfileCopyTest, ValuesOfTheProfile) {
  HostProfile profile = Loopback_profile(23, "IBM-3278-2");
  strcpy(profile.server_alias_name, "an alias that is longer than twenty-six");
  strcpy(profile.name_to_use, "USER123456789");
  strcpy(profile.password_to_use, "PW");
  strcpy(profile.szAutologinMenu, "MAIN");
  strcpy(profile.szKeyboardType, "USB");
  strcpy(profile.LU_ID, "LU1");
  profile.nCodePage = 37;
  profile.nConversionType = 1140;
  profile.bSshNoSavePasswords = 1;
  profile.bUseLoadBalancing = 1;
  Copy_host_profile_to_session(0, &profile);
  // The pointer is taken once and used after each later copy as well, so the test relies on the
  // session's record being overwritten in place.
  const TelnetSession* telnet = Get_telnet_session(0);
  EXPECT_EQ(telnet->terminal_type_index, 17);
  // The alias is cut to its first 26 characters.
  EXPECT_STREQ(telnet->display_name, "an alias that is longer th");
  EXPECT_STREQ(telnet->host_address, "127.0.0.1");
  // The 13 characters of the user name are cut to 10.
  EXPECT_STREQ(telnet->auto_signon[SIGNON_USER], "USER123456");
  EXPECT_STREQ(telnet->auto_signon[SIGNON_PASSWORD], "PW");
  EXPECT_STREQ(telnet->auto_signon[SIGNON_MENU], "MAIN");
  EXPECT_STREQ(telnet->keyboard_type, "USB");
  EXPECT_STREQ(telnet->device_name, "LU1");
  EXPECT_EQ(telnet->code_page, 37);
  EXPECT_EQ(telnet->conversion_type, 1140);
  // The sense is turned round in the copy: "no save" set to 1 in the profile becomes "save" 0 in
  // the session.
  EXPECT_EQ(telnet->bSshSavePasswords, 0);
  EXPECT_EQ(telnet->load_balancing, 1);

  HostProfile vt = Loopback_profile(23, "XTERM");
  strcpy(vt.name_to_use, "USER");
  Copy_host_profile_to_session(0, &vt);
  // The same session held "USER123456" from the first copy, so an empty string shows that the old
  // sign-on values are cleared and not merely left unset.
  EXPECT_STREQ(telnet->auto_signon[SIGNON_USER], "") << "no sign-on values above the 3270 types";
  EXPECT_STREQ(telnet->display_name, "loop");
  // The terminal class is kept in a global, so each copy of a VT or HP profile replaces what the
  // one before it set.
  EXPECT_EQ(g_VthpConfig.settings.terminal_class, VT_CLASS_XTERM);
  HostProfile hp = Loopback_profile(23, "HP");
  Copy_host_profile_to_session(0, &hp);
  EXPECT_EQ(g_VthpConfig.settings.terminal_class, VT_CLASS_HP);

  HostProfile web = Loopback_profile(0, "WEB");
  strcpy(web.szWebAddress, "http://intranet/start");
  web.nHttpProxyPort = 8080;
  strcpy(web.szWebFilters, "one");
  Copy_host_profile_to_session(0, &web);
  EXPECT_EQ(telnet->terminal_type_index, 26);
  // For the WEB type the web address takes the place of the server address in host_address.
  EXPECT_STREQ(telnet->host_address, "http://intranet/start");
  EXPECT_EQ(telnet->nHttpProxyPort, 8080);
  EXPECT_STREQ(telnet->szWebFilters, "one");
}

TEST(TelnetSessionImage, FieldsKeepTheirPlacesInThe4624ByteImage) {
  // Looks a field up by name in the image table. An unknown name gives -1, which no expected
  // offset equals, so a renamed or removed field fails its check.
  auto offset = [](const char* name) {
    for (const ImageField& field : kTelnetSessionImage) {
      if (strcmp(field.name, name) == 0) return int(field.offset);
    }
    return -1;
  };
  EXPECT_EQ(offset("terminal_type_index"), 0);
  EXPECT_EQ(offset("host_address"), 8);
  EXPECT_EQ(offset("status_text"), 509);
  EXPECT_EQ(offset("host_port"), 616) << "16-bit values on even offsets";
  EXPECT_EQ(offset("ip_address"), 628) << "32-bit values on multiples of 4";
  EXPECT_EQ(offset("connect_time"), 648) << "64-bit values on multiples of 8";
  EXPECT_EQ(offset("server_entries"), 670);
  // Four entries of 593 bytes take 2372 bytes and end at 670 + 2372 = 3042. Two more bytes bring
  // this field to 3044, a multiple of 4.
  EXPECT_EQ(offset("handshake_reply"), 670 + 4 * 593 + 2);
  EXPECT_LE(kTelnetSessionImageUsed, uint32_t(kTelnetSessionImageSize));
  // Starts at 1 because each field is compared with the one before it. The check needs the table
  // to be in offset order; gaps for alignment are allowed, overlaps are not.
  for (size_t i = 1; i < kTelnetSessionImage.size(); ++i) {
    const ImageField& previous = kTelnetSessionImage[i - 1];
    EXPECT_GE(kTelnetSessionImage[i].offset, previous.offset + previous.size) << kTelnetSessionImage[i].name;
    EXPECT_EQ(kTelnetSessionImage[i].offset % kTelnetSessionImage[i].align, 0) << kTelnetSessionImage[i].name;
  }
}

// ---- Names and ports ----

TEST_F(TcpTest, HostTextsRelativeToTheDevicesNetwork) {
  struct Case {
    const char* text;
    const char* expected;  // null: refused
  } cases[] = {
      {"0.0.0.45", "10.1.2.45"},      {"0.0.5.45", "10.1.5.45"},  {"0.7.5.45", "10.7.5.45"},
      {"0.0.0.45/16", "10.1.0.45"},   {"0.0.0.45|8", "10.0.0.45"}, {"192.168.1.9/0", "192.168.1.9"},
      {"192.168.1.9", "192.168.1.9"}, {"0.0.0.45/32", "10.1.2.3"}, {"_host", nullptr},
      {"", nullptr},
      {"a-host-name-that-is-far-too-long-for-the-fifty-one-byte-field", nullptr},
  };
  TcpSocketRecord* record = Get_socket_record(0);
  for (const Case& c : cases) {
    int result = Resolve_host_name(record, c.text);
    if (!c.expected) {
      EXPECT_EQ(result, 0) << c.text;
      continue;
    }
    ASSERT_EQ(result, 1) << c.text;
    in_addr address{record->host_address};
    EXPECT_STREQ(inet_ntoa(address), c.expected) << c.text;
    EXPECT_EQ(record->peer_address.sin_addr.s_addr, record->host_address);
    // This compares pointers, not text: host_name must point at the record's own buffer and not at
    // the caller's string, which may not live as long as the record.
    EXPECT_EQ(record->host_name, record->host_name_text);
  }
}

TEST_F(TcpTest, NameLookUpFailuresGiveBadAddress) {
  for (int code : {WSAHOST_NOT_FOUND, WSANO_DATA}) {
    // The events of the first code must go, because the check below compares the session's whole
    // event list and expects a single entry.
    events_.clear();
    qx::net::FailNameResolution("host.test", code);
    HostProfile profile = Loopback_profile(23, "VT220");
    strcpy(profile.server_ip_address, "host.test");
    Use_host(0, profile);
    Telnet_connect(0);
    EXPECT_EQ(Events_of(0), std::vector<int>{TCP_EVENT_BAD_ADDRESS}) << code;
    EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
  }
  qx::net::AddHostName("host.test", htonl(0x0A000009));
  // The loop left a failure set for this name. Code 0 takes it back, so that the address added
  // above can be found.
  qx::net::FailNameResolution("host.test", 0);
  TcpSocketRecord* record = Get_socket_record(0);
  ASSERT_EQ(Resolve_host_name(record, "host.test"), 1);
  EXPECT_EQ(record->host_address, htonl(0x0A000009));
}

// Tests of the local port sequence, whose last port is kept in lastport.inf as four bytes, low
// byte first. Store plants a starting point, and Stored reads back what the code under test has
// written. The install folder is pointed at a folder on the test's device for the length of each
// test.
class LocalPortTest : public TcpTest {
 protected:
  void Store(const std::string& bytes) { WriteDeviceFile(u"\\Program Files\\Sablirox\\lastport.inf", bytes); }
  DWORD Stored() {
    std::string bytes = ReadDeviceFile(u"\\Program Files\\Sablirox\\lastport.inf");
    // A missing or short file reads as 0, which lies outside the port range and so cannot be
    // mistaken for a stored port.
    if (bytes.size() < 4) return 0;
    // The casts to BYTE matter where char is signed: a byte such as 0xA0 would otherwise be
    // extended with ones and spoil the higher bytes of the result.
    return DWORD(BYTE(bytes[0])) | DWORD(BYTE(bytes[1])) << 8 | DWORD(BYTE(bytes[2])) << 16 |
           DWORD(BYTE(bytes[3])) << 24;
  }
  void SetUp() override {
    // The base part runs first here and last in TearDown, so the folder is changed and put back
    // while the base fixture is up.
    TcpTest::SetUp();
    savedInstallDir_ = g_pszInstallDir;
    CreateDirectoryW(u"\\Program Files", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox", nullptr);
    g_pszInstallDir = const_cast<WCHAR*>(u"\\Program Files\\Sablirox");
  }
  void TearDown() override {
    g_pszInstallDir = savedInstallDir_;
    TcpTest::TearDown();
  }
  WCHAR* savedInstallDir_ = nullptr;
};

// The valid range is 1025 to 5024. A stored port inside it is followed by the next one, with 5024
// followed by 1025. A stored value outside it, on either side, leads to a new start somewhere in
// the range, so only the bounds can be checked then.
TEST_F(LocalPortTest, PortsRunUpTo5024ThenWrap) {
  // The length is given because the bytes contain zeros, at which a plain C string would end.
  // 0x13D0 is 5072.
  Store(std::string("\xD0\x13\0\0", 4));  // 5072: outside the range
  WORD first = Choose_local_port();
  EXPECT_GE(first, 1025);
  EXPECT_LE(first, 5024);
  Store(std::string("\xA0\x13\0\0", 4));  // 5024
  EXPECT_EQ(Choose_local_port(), 1025);
  EXPECT_EQ(Stored(), 1025u) << "written back, little-endian";
  // Nothing is stored in between: the second call goes on from the 1025 that the first one wrote
  // to the file.
  EXPECT_EQ(Choose_local_port(), 1026);
  Store(std::string("\x00\x04\0\0", 4));  // 1024: a new random start
  WORD fresh = Choose_local_port();
  EXPECT_GE(fresh, 1025);
  EXPECT_LE(fresh, 5024);
  EXPECT_EQ(Stored(), fresh);
}

TEST_F(LocalPortTest, AMissingFileIsCreated) {
  // Makes sure of the premise: other tests of this fixture store this very file, and with one left
  // over the test would prove nothing.
  ASSERT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\lastport.inf"));
  WORD port = Choose_local_port();
  EXPECT_EQ(Stored(), port);
}

TEST_F(LocalPortTest, APortInUseIsPassedOverForTheNext) {
  // Binding alone is enough to hold a port, with no need to listen. The result is INVALID_SOCKET
  // when the port is already taken.
  const auto take = [](int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = INADDR_ANY;
    address.sin_port = htons(WORD(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
    closesocket(s);
    return INVALID_SOCKET;
  };
  // Hold the next two ports of the sequence, as another program would, from
  // a start whose next three ports are free on this machine.
  SOCKET held[2] = {INVALID_SOCKET, INVALID_SOCKET};
  int start = 3000;
  for (; start < 5000; ++start) {
    held[0] = take(start + 1);
    held[1] = take(start + 2);
    const SOCKET next = take(start + 3);
    const bool free = held[0] != INVALID_SOCKET && held[1] != INVALID_SOCKET && next != INVALID_SOCKET;
    // The third port was only tried. It is released at once, because Tcp_open_socket is expected
    // to get it.
    if (next != INVALID_SOCKET) closesocket(next);
    if (free) break;
    // Both handles are closed and marked invalid before the next start is tried, so no port of a
    // failed try stays held.
    for (SOCKET& h : held)
      if (h != INVALID_SOCKET) closesocket(std::exchange(h, INVALID_SOCKET));
  }
  // The limit also keeps the sequence clear of the wrap at 5024: the last start tried is 4999,
  // whose third port is 5002.
  ASSERT_LT(start, 5000) << "no three free ports in a row";
  // Low byte first, as the file is read: 3000 is 0x0BB8 and is stored as B8 0B 00 00.
  Store(std::string{char(start & 0xFF), char(start >> 8), 0, 0});
  SOCKET s = Tcp_open_socket(0);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in local{};
  int length = sizeof local;
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
  EXPECT_EQ(ntohs(local.sin_port), start + 3);
  // The file must hold the port that was really bound, not the first one tried, or the next call
  // would run into the held ports again.
  EXPECT_EQ(Stored(), DWORD(start + 3));
  closesocket(s);
  for (SOCKET h : held) closesocket(h);
}

// ---- Connecting ----

TEST_F(TcpTest, ConnectToALoopbackListener) {
  LoopbackPeer peer;
  Use_host(0, Loopback_profile(peer.Port(), "VT220"));
  Telnet_connect(0);
  // Telnet_connect only prepares the attempt and reports it. The record waits in
  // SOCKET_TO_CONNECT, and the connect itself is started and finished by the polls below.
  EXPECT_EQ(Events_of(0), std::vector<int>{TCP_EVENT_CONNECTING});
  EXPECT_EQ(Get_telnet_session(0)->connect_state, kTelnetConnecting);
  const TcpSocketRecord* record = Get_socket_record(0);
  EXPECT_EQ(record->state, SOCKET_TO_CONNECT);
  EXPECT_EQ(record->configured_terminal_type, 20);
  EXPECT_EQ(record->offered_terminal_type, 20);
  EXPECT_STREQ(record->host_name_text, "127.0.0.1");
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CONNECTED); }));
  EXPECT_EQ(record->state, SOCKET_CONNECTED);
  EXPECT_TRUE(peer.WaitAccepted());
  EXPECT_EQ(Get_telnet_session(0)->connect_state, kTelnetConnected);
  EXPECT_EQ(Get_telnet_session(0)->current_server_entry, 0);

  Telnet_connect(0);
  EXPECT_EQ(Events_of(0).back(), TCP_EVENT_CONNECTED) << "already active: no new attempt";
}

TEST_F(TcpTest, ARefusedConnectReportsRefused) {
  const qx::test::RefusingLoopbackPort refusing;
  Use_host(1, Loopback_profile(refusing.Port(), "VT100"));
  Telnet_connect(1);
  ASSERT_TRUE(Poll_until([&] { return Saw(1, TCP_EVENT_REFUSED); }));
  EXPECT_EQ(Get_socket_record(1)->state, SOCKET_CLOSED);
  // The record and the process are checked apart: -1 shows only that the record has let go of the
  // socket, while the open count shows that it was really closed.
  EXPECT_EQ(Get_socket_record(1)->socket, -1);
  EXPECT_EQ(qx::net::OpenSocketCount(), 0) << "the socket is closed";
}

TEST_F(TcpTest, AConnectInUseIsRefused) {
  LoopbackPeer peer;
  Use_host(0, Loopback_profile(peer.Port(), "VT220"));
  Telnet_connect(0);
  // Called directly, without going through Telnet_connect. No poll has run, so the record still
  // holds the first attempt and must answer with the in-use event.
  Tcp_open_connection(0, "127.0.0.1", peer.Port(), 0, nullptr, 20, 0, "", "", "", "", "", "", 0, "");
  EXPECT_EQ(Events_of(0).back(), TCP_EVENT_IN_USE);
}

// Connects to a listener that is never accepted from, until one stays
// pending: the accept queue is then full. False when the host never held one.
bool Fill_accept_queue(LoopbackPeer& peer, std::vector<SOCKET>* fillers) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(peer.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 8; ++i) {
    SOCKET filler = socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    // Non-blocking, so that connect returns at once and the select below can judge whether the
    // connection was made or is still pending.
    ioctlsocket(filler, FIONBIO, &on);
    // Kept before anything can fail, because the caller closes every filler whether this function
    // returns true or false.
    fillers->push_back(filler);
    connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The first connection must have been accepted before more are made. Accepted later, it would
    // free a place in the queue after a filler had been judged pending.
    if (i == 0 && !peer.WaitAccepted()) return false;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(filler, &writable);
    timeval wait{0, 200000};
    // 0 means that 200 ms passed without the socket becoming writable, so this connect is still
    // pending and the queue is full.
    if (select(0, nullptr, &writable, nullptr, &wait) == 0) return true;
  }
  return false;
}

TEST_F(TcpTest, ConnectTimesOutOnTheManualClock) {
  LoopbackPeer full(0);
  std::vector<SOCKET> fillers;
  if (!Fill_accept_queue(full, &fillers)) {
    for (SOCKET filler : fillers) closesocket(filler);
    GTEST_FAIL() << "the listener accepted every connect: Linux holds them once its accept queue is full";
  }
  // From here the attempt's age changes only when the test advances the clock, so the limit can be
  // checked to the second without waiting for it.
  qx::time::UseManualClock(1700000000000);
  Use_host(0, Loopback_profile(full.Port(), "VT220"));
  Telnet_connect(0);
  Tcp_poll();  // the connect starts
  const TcpSocketRecord* record = Get_socket_record(0);
  if (record->state != SOCKET_CONNECTING) {
    for (SOCKET filler : fillers) closesocket(filler);
    GTEST_FAIL() << "the connect was answered despite a full accept queue, which Linux drops";
  }
  qx::time::AdvanceManualClock(3000);  // old enough for the pass not to wait
  Tcp_poll();
  EXPECT_EQ(record->state, SOCKET_CONNECTING);
  // 3000 + 27000 makes the attempt exactly 30 s old, which must not end it yet. The further 1000
  // ms bring it to 31 s, and that must.
  qx::time::AdvanceManualClock(27000);
  Tcp_poll();
  EXPECT_FALSE(Saw(0, TCP_EVENT_TIMED_OUT)) << "30 s are not yet more than 30 s";
  qx::time::AdvanceManualClock(1000);
  Tcp_poll();
  EXPECT_TRUE(Saw(0, TCP_EVENT_TIMED_OUT));
  EXPECT_EQ(record->state, SOCKET_CLOSED);
  // The fillers stay open until the end. Closing one earlier could free a place in the queue and
  // let the tested connect through.
  for (SOCKET filler : fillers) closesocket(filler);
}

// The profile asks for SSH and may use only its proxy, which is set up without encryption. The
// attempt must end before any byte of the login reaches that proxy.
TEST_F(TcpTest, SshValuesNeverGoToAProxyInTheClear) {
  LoopbackPeer proxy;
  HostProfile profile = Loopback_profile(23, "VT220");
  profile.servers[0].Ferrogate_nType = 3;
  strcpy(profile.servers[0].Ferrogate_szAddr, "127.0.0.1");
  profile.servers[0].Ferrogate_nPort = proxy.Port();
  strcpy(profile.server_alias_name, "Stores");
  profile.bSshEnable = 1;
  strcpy(profile.szSshLoginName, "clerk");
  profile.bUseFerrogateOnly = 1;
  Use_host(0, profile);
  Telnet_connect(0);
  EXPECT_FALSE(proxy.WaitAccepted(100)) << "nothing talked to the proxy";
  // No poll runs in this test, so both the refusal and its text have to come from Telnet_connect
  // itself.
  EXPECT_STREQ(Get_telnet_session(0)->status_text, "Stores Ferrogate Error: SSH requires encryption or SSL");
  EXPECT_EQ(Get_telnet_session(0)->connect_state, kTelnetNotConnected);
}

TEST_F(TcpTest, LostNetworkEndsTheAttemptWithABoundedStatusText) {
  g_pSettings->WirelessCheckSetting = 1;
  g_pSettings->NetworkCheckSetting = 1;
  // Longer than status_text can hold, so that the copy has to be cut.
  std::string reason(300, 'r');
  g_pSettings->UnableToConnectText = strdup(reason.c_str());
  DWORD saved = g_dwNetworkAvailable;
  g_dwNetworkAvailable = 0;
  Use_host(0, Loopback_profile(23, "VT220"));
  Telnet_connect(0);
  const TelnetSession* telnet = Get_telnet_session(0);
  // The text fills the field up to its last byte, which is left for the terminating zero. An
  // overrun would show as a greater length.
  EXPECT_EQ(strlen(telnet->status_text), sizeof telnet->status_text - 1);
  EXPECT_EQ(std::string(telnet->status_text, 18), "Unable to Connect\n");
  EXPECT_TRUE(events_.empty());
  g_dwNetworkAvailable = saved;
  free(g_pSettings->UnableToConnectText);
  // Cleared along with the free, as the settings are global and would otherwise keep a pointer to
  // freed memory.
  g_pSettings->UnableToConnectText = nullptr;
  g_pSettings->WirelessCheckSetting = 0;
  g_pSettings->NetworkCheckSetting = 0;
}

TEST_F(TcpTest, AWebProfileNeverOpensASocket) {
  HostProfile web = Loopback_profile(0, "WEB");
  strcpy(web.szWebAddress, "http://intranet/");
  Use_host(0, web);
  Telnet_connect(0);
  // The refusal is told by the status text alone, and the record must stay closed with no socket
  // made for it.
  EXPECT_STREQ(Get_telnet_session(0)->status_text, "WEB Emulation Not Available");
  EXPECT_EQ(qx::net::OpenSocketCount(), 0);
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
}

TEST_F(TcpTest, SslAndSshProfilesNeedTheirExtensions) {
  HostProfile ssl = Loopback_profile(992, "VT220");
  ssl.nSslSupport = 1;
  Use_host(0, ssl);
  Telnet_connect(0);
  // The whole list is compared, so the attempt must stop before even a connecting event. The SSH
  // case uses another session, whose list starts empty.
  EXPECT_EQ(Events_of(0), std::vector<int>{TCP_EVENT_SSL_NEEDED});
  HostProfile ssh = Loopback_profile(22, "VT220");
  ssh.bSshEnable = 1;
  Use_host(1, ssh);
  Telnet_connect(1);
  EXPECT_EQ(Events_of(1), std::vector<int>{TCP_EVENT_SSH_NEEDED});
}

// ---- Reading ----

class ReadingTest : public TcpTest {
 protected:
  // Brings a session up to the point where the peer can send. An ASSERT that fails here leaves
  // only this helper, not the test that called it.
  void Connect(int session, const char* terminalType) {
    Use_host(session, Loopback_profile(peer_.Port(), terminalType));
    Telnet_connect(session);
    ASSERT_TRUE(Poll_until([&] { return Saw(session, TCP_EVENT_CONNECTED); }));
    // The client may see its connection made before the peer has accepted it, and the peer needs
    // the accepted socket in order to send.
    ASSERT_TRUE(peer_.WaitAccepted());
  }
  std::vector<qx::test::SeenEvent> Records(int session) {
    std::vector<qx::test::SeenEvent> records;
    for (const auto& seen : events_) {
      if (seen.session == session && seen.event == TCP_EVENT_HOST_DATA) records.push_back(seen);
    }
    return records;
  }
  // Polls until `count` records have come.
  std::vector<qx::test::SeenEvent> Wait_records(int session, size_t count) {
    // The result of the wait is not used, so fewer records than asked for may come back. Callers
    // must check the size before they index.
    Poll_until([&] { return Records(session).size() >= count; });
    return Records(session);
  }
  LoopbackPeer peer_;
};

TEST_F(ReadingTest, A5250BlockWithTwoRecordsGivesTwoEventsInOnePass) {
  Connect(0, "IBM-3179-2");
  // Two records, each with its length in the first two bytes.
  std::string first("\x00\x06\x12\xA0\x11\x22", 6), second("\x00\x05\x12\xA0\x33", 5);
  // The length counts its own two bytes: 00 06 covers six bytes and 00 05 five. The end mark FF EF
  // follows each record and is not counted.
  peer_.Send(first + "\xFF\xEF" + second + "\xFF\xEF");
  auto records = Wait_records(0, 2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].data, first);
  EXPECT_EQ(records[0].eor, 1);
  // Set because a second record was waiting in the same block. The last record of the block
  // carries 0.
  EXPECT_EQ(records[0].more, 1);
  EXPECT_EQ(records[1].data, second);
  EXPECT_EQ(records[1].more, 0);
  // The count is of raw bytes, end marks included: 6 + 2 + 5 + 2 = 15.
  EXPECT_EQ(Get_telnet_session(0)->bytes_received, 15u);
  EXPECT_EQ(Get_socket_record(0)->host_data_seen, 1);
}

TEST_F(ReadingTest, A5250RecordIsNotCutAtAnEarlier255_239) {
  Connect(0, "IBM-3179-2");
  // The length says 8, so the FF EF at position 4 is data. A search from the start would cut the
  // record there and lose the last two bytes.
  std::string record("\x00\x08\x12\xA0\xFF\xEF\x01\x02", 8);
  peer_.Send(record + "\xFF\xEF");
  auto records = Wait_records(0, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].data, record);
  EXPECT_EQ(records[0].eor, 1);
}

TEST_F(ReadingTest, A3270RecordIsCutAtTheFirst255_239AndMayBeEmpty) {
  Connect(0, "IBM-3278-2");
  // No length leads a 3270 record, so the first mark ends it after two bytes. The second mark
  // follows at once and ends a record with nothing in it.
  peer_.Send(std::string("\xF5\xC3\xFF\xEF\xFF\xEF", 6));
  auto records = Wait_records(0, 2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].data, std::string("\xF5\xC3", 2));
  EXPECT_EQ(records[1].data, "");
  EXPECT_EQ(records[1].eor, 1) << "an empty record with the EOR flag";
}

TEST_F(ReadingTest, AVtSessionGetsEachReadAsOneRecordWithoutEor) {
  Connect(0, "VT220");
  peer_.Send(std::string("login: \xFF\xEF", 9));
  auto records = Wait_records(0, 1);
  ASSERT_FALSE(records.empty());
  // TCP may hand the nine bytes over in more than one read, so the pieces are joined. The FF EF
  // must come through as plain data and set no EOR flag.
  std::string all;
  for (const auto& record : records) {
    EXPECT_EQ(record.eor, 0);
    all += record.data;
  }
  EXPECT_EQ(all, std::string("login: \xFF\xEF", 9));
}

TEST_F(ReadingTest, DataArrivesThroughTheIdlePass) {
  g_nActiveSession = 0;
  Connect(0, "VT220");
  peer_.Send("$ ");
  // Up to 500 passes with 2 ms between them: the loop ends as soon as data has come, and the limit
  // keeps a failure from hanging the test.
  for (int pass = 0; pass < 500 && Records(0).empty(); ++pass) {
    Process_idle_routines();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(Records(0).empty());
  EXPECT_EQ(Records(0)[0].data, "$ ");
  EXPECT_EQ(g_bHostDataInProgress, 0) << "set only while the poll runs";
}

// The guarded poll reads nothing with "/nohost" or while a poll runs, and a
// poll started from the handling of its own data returns at once.
TEST_F(ReadingTest, TheGuardedPollSkipsWithoutHostsAndNeverNests) {
  Connect(0, "VT220");
  peer_.Send("$ ");
  // The bytes wait on the socket before any guarded poll is tried.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Get_socket_record(0)->socket, &readable);
  timeval wait{5, 0};
  // Without this wait an empty record list below could simply mean that the bytes had not arrived,
  // and not that the poll had skipped them.
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  struct Case {
    const char* why;
    BYTE noHost;
    BYTE running;
  } cases[] = {{"/nohost", 1, 0}, {"a poll running", 0, 1}};
  for (const Case& c : cases) {
    g_bNonHostMode = c.noHost;
    g_bHostDataInProgress = c.running;
    Tcp_poll_guarded();
    EXPECT_TRUE(Records(0).empty()) << c.why;
    // A skipped poll must leave the flag as it found it. If it cleared the 1 of a running poll,
    // the next call could get in while that poll was still at work.
    EXPECT_EQ(g_bHostDataInProgress, c.running) << c.why;
  }
  g_bNonHostMode = 0;
  g_bHostDataInProgress = 0;

  struct Nested {
    TcpEventObserver previous;
    void* previousContext;
    int calls = 0;
    BYTE flagAfterInnerPoll = 0;
  } nested{};
  nested.previous = Set_tcp_event_observer(
      [](void* context, int session, int event, const void* data, int length) {
        auto* seen = static_cast<Nested*>(context);
        // Only the first data event polls again. The observer does not pass events on, so the
        // fixture's own list sees nothing of this data.
        if (event == TCP_EVENT_HOST_DATA && seen->calls++ == 0) {
          Tcp_poll_guarded();
          seen->flagAfterInnerPoll = g_bHostDataInProgress;
        }
      },
      &nested);
  Tcp_poll_guarded();
  // The observer in place before was the fixture's, which takes the fixture itself as its context.
  Set_tcp_event_observer(nested.previous, this);
  EXPECT_EQ(nested.calls, 1);
  // Had the inner poll run, it would have cleared the flag on its way out. Still finding 1 shows
  // that it returned first.
  EXPECT_EQ(nested.flagAfterInnerPoll, 1) << "the inner poll returned without running";
  EXPECT_EQ(g_bHostDataInProgress, 0) << "cleared when the outer poll ended";
}

TEST_F(ReadingTest, TheHostClosingGivesEvent4AndTheSocketIsClosed) {
  Connect(0, "VT220");
  peer_.Close();
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_CLOSED_BY_HOST); }));
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
  EXPECT_EQ(Tcp_continue_read(0), 0);
}

TEST_F(ReadingTest, AResetGivesEvent3) {
  Connect(0, "VT220");
  // A reset breaks the connection off instead of ending it in order, and must be told as lost and
  // not as closed by the host.
  peer_.Reset();
  ASSERT_TRUE(Poll_until([&] { return Saw(0, TCP_EVENT_LOST); }));
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
}

// ---- A host's flood ----

// Passes read a flood as fast as it comes, a read at a time until the
// socket has none left or the pass's budget is spent; the sessions after
// it are read in the same pass.
class FloodTest : public ReadingTest {
 protected:
  // Polls until the client's socket for `session` holds `count` bytes.
  bool Socket_holds(int session, u_long count) {
    const SOCKET s = SOCKET(Get_socket_record(session)->socket);
    // The limit is high because the wait below rarely sleeps here: once a first part of the bytes
    // is there, select finds the socket readable and returns at once, so the loop may go round
    // many times before the rest arrives.
    for (int i = 0, limit = 200000 * qx::test::Wait_scale(); i < limit; ++i) {
      u_long held = 0;
      // FIONREAD only counts the waiting bytes and leaves them on the socket for the poll under
      // test.
      if (ioctlsocket(s, FIONREAD, &held) == 0 && held >= count) return true;
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(s, &readable);
      timeval wait{0, 1000};
      select(0, &readable, nullptr, nullptr, &wait);
    }
    return false;
  }
  std::string Delivered(int session) {
    std::string all;
    for (const qx::test::SeenEvent& seen : Records(session)) all += seen.data;
    return all;
  }
  LoopbackPeer other_;
};

std::string Flood_bytes(size_t size) {
  std::string bytes;
  // Each line carries its number, so that a lost, repeated or swapped piece shows up when the
  // delivered text is compared with what was sent.
  for (size_t i = 0; bytes.size() < size; ++i) bytes += "flood line " + std::to_string(i) + ": a long log\r\n";
  bytes.resize(size);
  return bytes;
}

TEST_F(FloodTest, APassReadsAllThatWaitsAndTheNextSessionToo) {
  Connect(0, "VT220");
  Use_host(1, Loopback_profile(other_.Port(), "VT220"));
  Telnet_connect(1);
  ASSERT_TRUE(Poll_until([&] { return Saw(1, TCP_EVENT_CONNECTED); }));
  ASSERT_TRUE(other_.WaitAccepted());
  const std::string flood = Flood_bytes(20 * kReadBufferSize);
  peer_.Send(flood);
  other_.Send("$ ");
  // All of the flood must be on the client's side before the pass starts. Otherwise the pass could
  // rightly end on an empty socket and the test would fail on timing.
  ASSERT_TRUE(Socket_holds(0, u_long(flood.size())));
  ASSERT_TRUE(Socket_holds(1, 2));
  // The clock stands still: the pass's budget is in time too (the next
  // case), and a slow or busy machine would spend it on the parse.
  qx::time::UseManualClock(1700000000000);
  Tcp_poll();
  qx::time::UseRealClock();
  EXPECT_EQ(Delivered(0), flood) << "one read of 2000 bytes a pass before";
  // The flood is 20 buffers long and one read gives at most one buffer, so fewer than 20 records
  // would mean that reads had been merged.
  EXPECT_GE(Records(0).size(), 20u) << "a read at a time";
  EXPECT_EQ(Delivered(1), "$ ") << "the session after the flood, in the same pass";
  EXPECT_EQ(Tcp_take_host_data_waiting(), 0) << "nothing was left waiting";
}

// The pass's time is its budget too: a flood whose parse takes long ends
// the pass, the session after it is still read, and the rest comes in the
// next passes, which are asked for at once.
TEST_F(FloodTest, APassStopsOnItsTimeAndTheRestComesInTheNextPass) {
  Connect(0, "VT220");
  Use_host(1, Loopback_profile(other_.Port(), "VT220"));
  Telnet_connect(1);
  ASSERT_TRUE(Poll_until([&] { return Saw(1, TCP_EVENT_CONNECTED); }));
  ASSERT_TRUE(other_.WaitAccepted());
  const std::string flood = Flood_bytes(20 * kReadBufferSize);
  peer_.Send(flood);
  other_.Send("$ ");
  ASSERT_TRUE(Socket_holds(0, u_long(flood.size())));
  ASSERT_TRUE(Socket_holds(1, 2));
  qx::time::UseManualClock(1700000000000);
  // Each of session 0's records takes a third of the pass's time.
  struct Slow {
    TcpEventObserver previous;
    void* previousContext;
  } slow{};
  slow.previous = Set_tcp_event_observer(
      [](void* context, int session, int event, const void* data, int length) {
        auto* kept = static_cast<Slow*>(context);
        // Rounded down and one added, three records take more than the whole budget and two do
        // not: with a budget of 50 ms each would take 17, which is 34 after two and 51 after
        // three. The third read is therefore the last of the pass.
        if (session == 0 && event == TCP_EVENT_HOST_DATA) qx::time::AdvanceManualClock(kPassReadMs / 3 + 1);
        kept->previous(kept->previousContext, session, event, data, length);
      },
      &slow);
  // Set_tcp_event_observer gives back only the function, so its context is filled in by hand. This
  // must be done before the next poll, as the observer passes it on with every event.
  slow.previousContext = this;
  Tcp_poll();
  EXPECT_EQ(Delivered(0), flood.substr(0, 3 * kReadBufferSize)) << "three reads, then the time was spent";
  EXPECT_EQ(Delivered(1), "$ ") << "the session after the flood, in the same pass";
  EXPECT_EQ(Tcp_take_host_data_waiting(), 1);
  // Asking also clears the mark, so a second call without a poll in between gives 0.
  EXPECT_EQ(Tcp_take_host_data_waiting(), 0) << "taken";
  int passes = 1;
  // The limit of 20 ends the loop if bytes were lost and the full size is never reached.
  while (Delivered(0).size() < flood.size() && passes < 20) {
    Tcp_poll();
    ++passes;
  }
  Set_tcp_event_observer(slow.previous, this);
  qx::time::UseRealClock();
  EXPECT_EQ(Delivered(0), flood);
  // 20 reads at three a pass: six passes make 18, and the seventh brings the last two. The count
  // starts at 1 for the poll made above.
  EXPECT_EQ(passes, 7) << "three reads a pass";
}

// A host's last words and its end found in one pass (a direct SSH
// session's refusal and a proxy's come so): the pass delivers the words and
// the session keeps its screen; the end is told in the next pass, which is
// asked for at once. The pass told the end as well, and the close took the
// screen before it ever showed the words.
class LastWordsTest : public FloodTest {
 protected:
  // The peer says `words` and ends (closes, or resets) while the pass reads
  // them: the end is on the socket when the pass reads again.
  void Say_last_words(int session, LoopbackPeer& peer, bool reset, const std::string& words) {
    peer.Send(words);
    // The words must be waiting whole, so that the first read takes them all and only the end can
    // make the socket readable afterwards.
    ASSERT_TRUE(Socket_holds(session, u_long(words.size())));
    struct Ender {
      LoopbackPeer* peer;
      bool reset;
      int session;
      SOCKET socket;
      TcpEventObserver previous;
      void* previousContext;
      bool ended = false;
    } ender{&peer, reset, session, SOCKET(Get_socket_record(session)->socket), nullptr, this};
    ender.previous = Set_tcp_event_observer(
        [](void* context, int session, int event, const void* data, int length) {
          auto* kept = static_cast<Ender*>(context);
          // Runs inside the pass, right after the read that brought the words. The end is made
          // once only, so a further data event would not close the peer again.
          if (session == kept->session && event == TCP_EVENT_HOST_DATA && !kept->ended) {
            kept->ended = true;
            if (kept->reset) kept->peer->Reset();
            else kept->peer->Close();
            // The words are read: the socket turns readable with the end.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(kept->socket, &readable);
            timeval wait{long(10 * qx::test::Wait_scale()), 0};
            select(0, &readable, nullptr, nullptr, &wait);
          }
          // Passed on only now, when the end is already on the socket, so the rest of the pass
          // runs with both the words and the end in front of it.
          kept->previous(kept->previousContext, session, event, data, length);
        },
        &ender);
    Tcp_poll();
    Set_tcp_event_observer(ender.previous, this);
    // If no data event came, the end was never made and the checks in the test would pass or fail
    // for the wrong reason.
    ASSERT_TRUE(ender.ended);
  }
};

TEST_F(LastWordsTest, AHostsLastWordsShowBeforeItsEndIsTold) {
  Connect(0, "VT220");
  Use_host(1, Loopback_profile(other_.Port(), "VT220"));
  Telnet_connect(1);
  ASSERT_TRUE(Poll_until([&] { return Saw(1, TCP_EVENT_CONNECTED); }));
  ASSERT_TRUE(other_.WaitAccepted());
  // Each case uses up its connection, so the close runs on session 0 and the reset on session 1.
  const struct {
    int session;
    LoopbackPeer* peer;
    bool reset;
    int event;
  } cases[] = {{0, &peer_, false, TCP_EVENT_CLOSED_BY_HOST}, {1, &other_, true, TCP_EVENT_LOST}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reset ? "reset" : "closed");
    const std::string words = "\r\nThe host key of 127.0.0.1:22 was not accepted\r\n";
    Say_last_words(c.session, *c.peer, c.reset, words);
    EXPECT_EQ(Delivered(c.session), words);
    EXPECT_FALSE(Saw(c.session, c.event)) << "the end came in the pass of the words";
    EXPECT_EQ(Get_telnet_session(c.session)->connect_state, kTelnetConnected);
    EXPECT_NE(Get_vthp_screen(c.session), nullptr) << "the screen was taken before it showed the words";
    // The end still waits on the socket, so the pass must ask for the next one at once.
    EXPECT_EQ(Tcp_take_host_data_waiting(), 1) << "the next pass waits for the tick";
    // A single further poll has to be enough to tell the end and close the record.
    Tcp_poll();
    EXPECT_TRUE(Saw(c.session, c.event));
    EXPECT_EQ(Get_telnet_session(c.session)->connect_state, kTelnetNotConnected);
    EXPECT_EQ(Get_socket_record(c.session)->state, SOCKET_CLOSED);
  }
}

// A host that takes each negotiation step only once it has the client's
// answer to the one before, as telnetd does, then greets.
class SteppingHost {
 public:
  // `greeting` goes before the steps (then "QX-HELLO" ends them too), which
  // then wait for Begin_steps.
  explicit SteppingHost(const std::string& greeting = "") : greeting_(greeting), begun_(greeting.empty()) {
    // Paired with the WSACleanup in the destructor, so the host can be used whatever else has
    // started the socket library.
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    int length = sizeof address;
    // The address was bound with port 0, which lets the system pick a free one. Its number is read
    // back here for the client's profile.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the listener and the port are ready and every member that Serve uses has
    // been set up.
    thread_ = std::thread([this] { Serve(); });
  }
  ~SteppingHost() {
    // Serve may be waiting for the steps, for a connection or for an answer. The steps are
    // released and the sockets closed first, because the join below waits until Serve has
    // returned.
    Begin_steps();
    closesocket(listener_);
    if (connection_ != INVALID_SOCKET) closesocket(connection_);
    thread_.join();
    WSACleanup();
  }
  USHORT Port() const { return port_; }
  void Begin_steps() {
    {
      // The flag is changed under the lock that the waiting thread checks it with, so the change
      // cannot fall between its check and its sleep and be missed.
      std::lock_guard<std::mutex> hold(lock_);
      begun_ = true;
    }
    changed_.notify_all();
  }
  // Counts the steps that were answered in full. It is atomic because the host's thread writes it
  // while the test's thread reads it.
  std::atomic<int> steps{0};

 private:
  void Serve() {
    connection_ = accept(listener_, nullptr, nullptr);
    if (connection_ == INVALID_SOCKET) return;
    if (!greeting_.empty()) send(connection_, greeting_.data(), int(greeting_.size()), 0);
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Without a greeting begun_ is true from the start and this does not wait.
      changed_.wait(hold, [this] { return begun_; });
    }
    // Each step and the length of the client's answer to it.
    const std::pair<std::string, size_t> kSteps[] = {
        {"\xFF\xFD\x18", 3},                      // DO TERMINAL-TYPE: WILL
        {"\xFF\xFA\x18\x01\xFF\xF0", 11},          // SEND: IS VT220
        {"\xFF\xFB\x01", 3},                      // WILL ECHO: DO
        {"\xFF\xFB\x03", 3},                      // WILL SUPPRESS-GO-AHEAD: DO
        {"\xFF\xFD\x1F", 3},                      // DO NAWS: WONT
    };
    // A plain answer is three bytes: IAC, the verb and the option. The terminal type takes 11:
    // four bytes up to and including IS, five for "VT220" and two for the end of the
    // subnegotiation.
    for (const auto& [bytes, answer] : kSteps) {
      send(connection_, bytes.data(), int(bytes.size()), 0);
      for (size_t got = 0; got < answer;) {
        // Asks for no more than is left of this answer, which may come in pieces. Bytes beyond it
        // stay on the socket and are counted towards the next step.
        char buffer[64];
        const int read = recv(connection_, buffer, int(std::min(sizeof buffer, answer - got)), 0);
        // The client has gone or the socket was closed. The thread ends without the final
        // greeting, and steps stays at the number done so far.
        if (read <= 0) return;
        got += size_t(read);
      }
      ++steps;
    }
    send(connection_, "QX-HELLO", 8, 0);
  }

  std::string greeting_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool begun_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET connection_ = INVALID_SOCKET;
  USHORT port_ = 0;
  std::thread thread_;
};

// Passes, each once the host's bytes are there, until the host's
// "QX-HELLO" came; the passes it took, -1 when it did not come.
int Passes_until_hello(const TcpSocketRecord* record, const std::vector<qx::test::SeenEvent>& events) {
  // Looks through the list afresh each time. It is held by reference because the polls add to it
  // while the loop runs.
  auto greeted = [&] {
    for (const qx::test::SeenEvent& seen : events)
      if (seen.event == TCP_EVENT_HOST_DATA && seen.data.find("QX-HELLO") != std::string::npos) return true;
    return false;
  };
  int passes = 0;
  // Gives up after 10 passes or when the connection is no longer up, so a host that has stopped
  // answering cannot hold the test.
  while (!greeted() && passes < 10 && record->state == SOCKET_CONNECTED) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(SOCKET(record->socket), &readable);
    timeval wait{5 * qx::test::Wait_scale(), 0};
    // Waiting here until something is readable keeps empty passes out of the count, which the
    // callers compare with the number of steps.
    select(0, &readable, nullptr, nullptr, &wait);
    Tcp_poll();
    ++passes;
  }
  return greeted() ? passes : -1;
}

// Each step used to wait for the next idle pass (50 ms each on the
// device): the pass answers each step as it arrives and reads on.
TEST_F(TcpTest, EveryNegotiationStepIsAnsweredInThePassThatReadsIt) {
  SteppingHost host;
  Use_host(0, Loopback_profile(host.Port(), "VT220"));
  Telnet_connect(0);
  const TcpSocketRecord* record = Get_socket_record(0);
  ASSERT_TRUE(Poll_until([&] { return record->state == SOCKET_CONNECTED; }));
  // Without the mend one pass per step and one for the greeting.
  const int passes = Passes_until_hello(record, events_);
  EXPECT_EQ(host.steps, 5);
  EXPECT_GE(passes, 0) << "the greeting came";
  // One pass for each of the five steps and one for the greeting would make 6. Two leaves room for
  // a pass that ends just before the greeting arrives.
  EXPECT_LE(passes, 2);
}

// Once host data has come, negotiation (a timing mark, a host changing an
// option) is answered at the passes: a host that sends single commands
// cannot keep the main thread waiting for its next one.
TEST_F(TcpTest, NegotiationAfterHostDataIsNotWaitedFor) {
  SteppingHost host("QX-FIRST");
  Use_host(0, Loopback_profile(host.Port(), "VT220"));
  Telnet_connect(0);
  const TcpSocketRecord* record = Get_socket_record(0);
  ASSERT_TRUE(Poll_until([&] {
    for (const qx::test::SeenEvent& seen : events_)
      if (seen.event == TCP_EVENT_HOST_DATA && seen.data.find("QX-FIRST") != std::string::npos) return true;
    return false;
  }));
  // The steps begin once the greeting's pass has ended: a step that came
  // with the greeting, or while that pass read on, would be answered in it.
  host.Begin_steps();
  // The final greeting is sent only after the fifth answer, so with one step a pass it cannot come
  // in fewer than five. A result of -1, for a greeting that never came, fails this as well.
  EXPECT_GE(Passes_until_hello(record, events_), 5) << "one step a pass";
  EXPECT_EQ(host.steps, 5);
}

TEST(FindEndOfRecord, Table) {
  // With both flags 0 a leading length sets where the search starts: 00 09 passes over the FF EF
  // at 3 and finds the one at 9. The length counts a doubled 255 once, so 00 05 with FF FF inside
  // covers six raw bytes and the mark is at 6. In the other rows the first FF EF counts, but FF FF
  // is taken as a pair: in 01 FF FF EF FF EF the EF at 3 is data and the mark is at 4.
  struct Case {
    std::string bytes;
    int tn3270e, is3270;
    int found, position;
  } cases[] = {
      {std::string("\x00\x04\x01\x02\xFF\xEF", 6), 0, 0, 1, 4},
      {std::string("\x00\x09\x01\xFF\xEF\x02\x03\x04\x05\xFF\xEF", 11), 0, 0, 1, 9},
      {std::string("\x01\xFF\xEF\x02\xFF\xEF", 6), 0, 1, 1, 1},
      // A data byte 255 (still doubled) followed by 239 is no end of record.
      {std::string("\x01\xFF\xFF\xEF", 4), 0, 1, 0, 0},
      {std::string("\x00\x05\xFF\xFF\x01\x02\xFF\xEF", 8), 0, 0, 1, 6},
      {std::string("\x01\xFF\xFF\xEF\xFF\xEF", 6), 1, 1, 1, 4},
      {std::string("\x01\x02\x03", 3), 0, 1, 0, 0},
      {std::string("\xEF\xFF", 2), 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    int position = -1;
    int found = Find_end_of_record(reinterpret_cast<const BYTE*>(c.bytes.data()), int(c.bytes.size()),
                                   &position, c.tn3270e, c.is3270);
    EXPECT_EQ(found, c.found);
    // The position has a meaning only when a mark was found, so it is not checked for the other
    // rows.
    if (found) {
      EXPECT_EQ(position, c.position);
    }
  }
}

}  // namespace
