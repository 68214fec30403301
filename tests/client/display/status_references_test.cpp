// The status screens against real references: the about screen against
// what iproute2 and /sys say of the first adapter, the server information
// of a session on telnetd, and the login values typed into the menu
// answering a real login prompt behind telnetd.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/display/full_screen_modes.h"
#include "client/display/status_messages.h"
#include "client/display/terminal_display.h"
#include "client/net/host_profile_apply.h"
#include "client/net/network_status.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/runtime/global_folders.h"
#include "client/shell/key_input.h"
#include "client/shell/idle.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/key_queue.h"
#include "client/shell/session_runtime.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/session.h"
#include "client/shell/status_screens.h"
#include "platform/net/iphlpapi.h"
#include "shared/hostprofile/host_profile.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/support/network_namespace.h"

namespace {

constexpr const char* kWithoutTelnetd = "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";

// Runs the command through the shell and gathers its standard output in pieces of at most 255
// characters until end of file. A pipe that can't be opened gives an empty string, the same as a
// command that prints nothing, so callers test for emptiness. The exit status is dropped.
std::string Output_of(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get())) out += buffer.data();
  return out;
}

// The message box's lines, blanks at the end removed.
std::vector<std::string> Box_lines(CScreenView& view) {
  std::vector<std::string> lines;
  const WCHAR* text = view.GetMessageText();
  if (!text) return lines;
  std::string all;
  // One output character for each code unit, with '?' for anything beyond ASCII, so that the cut
  // at fixed widths below stays aligned.
  for (const WCHAR* at = text; *at; ++at) all += static_cast<char>(*at < 0x80 ? *at : '?');
  for (size_t at = 0; at < all.size(); at += kMessageLineWidth) {
    std::string line = all.substr(at, kMessageLineWidth);
    // On a line of blanks find_last_not_of returns npos, and npos + 1 wraps to 0: the whole line
    // is erased and stays in the list as "".
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

class StatusReferencesTest : public qx::test::LoopbackHostTest {
 protected:
  void SetUp() override {
    LoopbackHostTest::SetUp();
    savedConfigDir_ = g_pszConfigDir;
    // The global pointer is swapped only for the length of a test; TearDown puts the saved one
    // back before the base fixture is taken down.
    g_pszConfigDir = const_cast<WCHAR*>(u"\\Program Files\\Sablirox\\Config");
  }
  void TearDown() override {
    g_pszConfigDir = savedConfigDir_;
    LoopbackHostTest::TearDown();
  }
  // Feeds one key at a time and idles until it is taken, so a menu has acted on each key before
  // the next arrives. The cast through unsigned char keeps bytes from 0x80 up from being
  // sign-extended into other key codes.
  void Type(const std::string& text) {
    for (char character : text) {
      EXPECT_EQ(AddKey(static_cast<WORD>(static_cast<unsigned char>(character))), 1) << character;
      Idle_until_keys_taken();
    }
  }
  WCHAR* savedConfigDir_ = nullptr;
};

TEST_F(StatusReferencesTest, TheAboutScreenShowsWhatIpAndSysShowOfTheFirstAdapter) {
  if (Output_of("command -v ip").empty()) GTEST_FAIL() << "ip is not installed (apt-get install iproute2)";
  // The machine's own interfaces, not the fixture's wireless adapter.
  qx::net::UseHostAdapters();
  ULONG size = 0;
  // With no buffer the call only reports the size needed; a size still at 0 means there is no
  // adapter to list.
  GetAdaptersInfo(nullptr, &size);
  if (size == 0) {
    // Loopback alone here: an adapter of the test's own, in a network of its own.
    ASSERT_EQ(qx::test::EnterOwnNetworkNamespace(), "");
    // Both ends of the veth pair are set up, because one end has no carrier while its peer is
    // down.
    ASSERT_TRUE(qx::test::Sh("ip link add qxd0 address 02:51:a8:0c:00:2f type veth peer name qxd1 && "
                             "ip addr add 198.51.100.71/26 dev qxd0 && ip link set qxd0 up && ip link set qxd1 up"));
    GetAdaptersInfo(nullptr, &size);
  }
  // At least one byte, so that data() gives a usable pointer even when the size is 0.
  std::vector<BYTE> buffer(size ? size : 1);
  auto* adapters = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
  ASSERT_EQ(GetAdaptersInfo(adapters, &size), DWORD(ERROR_SUCCESS));
  const std::string name = adapters->AdapterName;
  // "2: eth0    inet 192.0.2.2/24 ..." for that interface.
  std::string ip;
  const std::string listing = Output_of("ip -o -4 addr show dev " + name);
  const size_t inet = listing.find(" inet ");
  if (inet != std::string::npos) ip = listing.substr(inet + 6, listing.find('/', inet) - inet - 6);
  std::string mac;
  // If the file can't be opened the extraction fails and mac stays empty, which leads to the
  // second source below.
  std::ifstream("/sys/class/net/" + name + "/address") >> mac;
  if (mac.empty()) {
    // In a network namespace of the test's own, /sys still shows the machine's.
    const std::string link = Output_of("ip -o link show dev " + name);
    // Skips the 11 characters of "link/ether " and takes the 17 of an address written as six pairs
    // with colons.
    if (const size_t ether = link.find("link/ether "); ether != std::string::npos) mac = link.substr(ether + 11, 17);
  }
  // Brings the address to the form the screen uses: 02:51:a8:0c:00:2f becomes 0251A80C002F, 12
  // digits.
  std::string macDigits;
  for (char c : mac)
    if (c != ':') macDigits += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(macDigits.size(), 12u) << "/sys/class/net/" << name << "/address";
  ASSERT_EQ(Read_mac_address(g_abDeviceMac, 6), 0);

  Show_about_screen(0, 0, 0, 0);
  const std::vector<std::string> lines = Box_lines(*view_);
  std::string macLine, ipLine;
  for (const std::string& line : lines) {
    if (line.rfind("MAC: ", 0) == 0) macLine = line;
    if (line.rfind("IP: ", 0) == 0) ipLine = line;
  }
  EXPECT_EQ(macLine, "MAC: " + macDigits) << name;
  // An adapter may have no IPv4 address; then there is no reference to compare with and the IP
  // line is left unchecked.
  if (!ip.empty()) {
    EXPECT_EQ(ipLine, "IP: " + ip) << listing;
  }
  // The address is global state, so it is zeroed again for the tests that follow.
  memset(g_abDeviceMac, 0, sizeof g_abDeviceMac);
}

TEST_F(StatusReferencesTest, TheServerInformationOfASessionOnTelnetd) {
  // The script sleeps after its greeting to keep the connection open while the screens are read.
  if (!Serve_telnetd("printf 'READY\\r\\n'\nsleep 20\n")) GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220");
  ASSERT_TRUE(Idle_until_view_shows("READY")) << qx::test::View_rows(*view_) << Peer_output();
  Show_about_screen(0, 0, 0, 0);
  // The first page is up at this point; a key press moves on to the server information.
  ASSERT_EQ(AddKey('x'), 1);
  Idle_until_keys_taken();
  const std::vector<std::string> lines = Box_lines(*view_);
  EXPECT_EQ(lines, (std::vector<std::string>{"Server Information", " Host: loopback", " IP: 127.0.0.1",
                                             " Type: VT220", "", "Local Session: 1"}));
}

TEST_F(StatusReferencesTest, LoginValuesTypedIntoTheMenuAnswerARealLogin) {
  // The values through the menu, saved as the file.
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Show_login_options_menu();
  // Stores "qxuser" as value 1 and "pa ss" as value 2, each ended by Enter; the remaining keys
  // leave the menu. The blank inside the second value shows later whether it arrives whole.
  Type("l1qxuser\r2pa ss\rqQY");
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
  const std::string file = ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\TERMINFO.DAT");
  ASSERT_EQ(file.size(), 303u);
  // Session 0 was started only for the menu; its record goes back to no emulation before the
  // profile is applied to the same session.
  Get_session_record(0)->type = EMULATION_NONE;

  // A host that asks as a login does and says what it got.
  const std::string script =
      "stty -echo\n"
      "printf 'login: '\nIFS= read -r name\n"
      "printf 'Password: '\nIFS= read -r word\n"
      "printf '\\r\\nGOT[%s][%s]\\r\\n' \"$name\" \"$word\"\nsleep 20\n";
  // With echo off, the GOT line can come only from the script's own printf. The empty IFS and read
  // -r keep blanks and backslashes as received, and the brackets make a lost or extra character
  // visible.
  if (!Serve_telnetd(script)) GTEST_FAIL() << kWithoutTelnetd;
  HostProfile profile;
  Init_host_profile(&profile);
  strcpy(profile.server_ip_address, "127.0.0.1");
  strcpy(profile.server_alias_name, "loopback");
  profile.port_number = port_;
  strcpy(profile.telnet_terminal_type, "VT220");
  strcpy(profile.login_name_prompt, "login:");
  // Refers to typed value 1 instead of naming the user, as "*TERM*2" does for the password, so the
  // expected GOT line proves that both were replaced by the menu's values.
  strcpy(profile.name_to_use, "*TERM*1");
  strcpy(profile.password_prompt, "Password:");
  strcpy(profile.password_to_use, "*TERM*2");
  ASSERT_EQ(Apply_host_profile(0, 0, &profile, 0), 1);
  Telnet_connect(0);
  EXPECT_TRUE(Idle_until_view_shows("GOT[qxuser][pa ss]")) << qx::test::View_rows(*view_) << Peer_output();
}

constexpr const char* kWithoutPython = "python3 or its yaml module is not installed (apt-get install python3-yaml)";

TEST_F(StatusReferencesTest, TwentyCyclesOfOneStringOnA5250Host) {
  const std::string scratch = qx::test::Make_temp_folder();
  const std::string counted = scratch + "/count.txt";
  // The peer gets the path of the count file as its argument and records there how many cycles it
  // saw.
  if (!Serve_python_peer("loop5250.py", "tn5250/login.yml", {counted})) GTEST_FAIL() << kWithoutPython;
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("User Tasks")) << qx::test::View_rows(*view_) << Peer_output();
  Prompt_test_mode(0);
  Type("yqz\r1\n\t");  // the string "1" with Enter (line feed), no second string
  Type("11\r1\r");      // 20 cycles, a dwell of 1 ms
  ASSERT_TRUE(qx::test::View_rows(*view_).find("TERMINAL IS READY") != std::string::npos)
      << qx::test::View_rows(*view_);
  // The ready screen waits for a key; this one starts the cycles.
  Type(" ");
  // The results stand on the screen between two idle steps: the host's
  // screen is asked for again after their key.
  std::string results;
  // Copies the rows in the very pass that finds the closing line, since a look at the view after
  // the wait could come too late.
  const bool ended = Idle_until([&] {
    const std::string rows = qx::test::View_rows(*view_);
    if (rows.find("HIT ANY KEY TO EXIT") != std::string::npos) results = rows;
    return !results.empty();
  });
  std::string count;
  // Read before the assertion on the wait, so that a failure message can include the host's count.
  std::ifstream(counted) >> count;
  ASSERT_TRUE(ended) << qx::test::View_rows(*view_) << Peer_output() << "cycles " << g_TestModeSlots[0].cycles
                     << " running " << Test_mode_running() << " host counted " << count << " lines " << int(g_MessageLines.shown) << "[" << g_MessageLines.lines[0] << "] kind " << g_MessageLines.statusKind << " newscreen " << int(g_bNewScreen);
  EXPECT_NE(results.find("|Total cycles: 20"), std::string::npos) << results;
  EXPECT_FALSE(Test_mode_running());
  // The client's total and the host's count are taken independently; both must be 20, so a cycle
  // reported but not sent would show.
  EXPECT_EQ(count, "20");
  std::filesystem::remove_all(scratch);
}

}  // namespace
