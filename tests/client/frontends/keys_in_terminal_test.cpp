// Every key a person types on the text display (tmux) reaches the host as
// typed, behind telnetd, which says each byte it reads in hex: the keys
// typed while the client starts, before its connection has begun; the
// keys after an Escape that closes a notice (which goes no further); and
// on an HP session the keys typed right behind the one that opens the
// keyboard after a user key, at a host that never sends DC1.
#include <fstream>
#include <string>
#include <vector>

#include "tests/client/frontends/dialogs_in_terminal.h"

namespace qx::test {
namespace {

// A host that says each byte it reads, in hex: QX-HEX[65] for an e.
constexpr char kHexHost[] =
    "stty raw -echo\necho QX-READY\n"
    "while :; do k=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); printf 'QX-HEX[%s]\\r\\n' \"$k\"; "
    "done\n";

class KeysInTerminal : public DialogsInTerminal {
 protected:
  // The bytes the host said it read so far, in hex, in order.
  std::vector<std::string> Read() {
    std::vector<std::string> read;
    for (const std::string& row : tmux_.Rows()) {
      for (size_t at = row.find("QX-HEX["); at != std::string::npos; at = row.find("QX-HEX[", at + 1)) {
        const size_t end = row.find(']', at);
        if (end != std::string::npos) read.push_back(row.substr(at + 7, end - at - 7));
      }
    }
    return read;
  }
  static std::vector<std::string> Hex(const std::string& bytes) {
    std::vector<std::string> hex;
    for (unsigned char byte : bytes) {
      char text[3];
      std::snprintf(text, sizeof text, "%02x", byte);
      hex.push_back(text);
    }
    return hex;
  }
  // Waits until the host has read `count` bytes; what it read.
  std::vector<std::string> ReadWhenThere(size_t count) {
    WaitFor([&] { return Read().size() >= count; });
    return Read();
  }
  // A profile "host" of the terminal type behind the hex host.
  unsigned short HexHost(const std::string& type, std::vector<Device::Profile> others = {}) {
    const unsigned short port = hosts_.Telnetd(kHexHost);
    if (port) {
      others.insert(others.begin(), {"host", "127.0.0.1", port, type});
      device_.Profiles(others);
    }
    return port;
  }
};

// Typed as soon as the client runs, before it has begun the connection
// its "/profile" asks for: the first keys were dropped ("cho early").
TEST_F(KeysInTerminal, KeysTypedWhileTheClientStartsReachTheHostInOrder) {
  if (!HexHost("VT220")) GTEST_SKIP() << kMissingHost;
  Start({"/profile", "host"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tmux_.SendKeys({"-l", "early"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  EXPECT_EQ(ReadWhenThere(5), Hex("early")) << tmux_.Capture() << device_.Log();
}

// A notice over a connected session (the program folder's profiles.dat
// replaced the one in Config/): the Escape that closes it was for it, and
// the host reads the next key alone. The Escape went on to the host.
TEST_F(KeysInTerminal, TheEscapeThatClosesANoticeGoesNoFurther) {
  const unsigned short port = HexHost("VT220", {{"other", "127.0.0.1", 24, "VT220"}});
  if (!port) GTEST_SKIP() << kMissingHost;
  std::ofstream(device_.ProgramFolder() + "/profiles.dat", std::ios::binary)
      << "[profile]\r\nserver_alias_name=host\r\nserver_ip_address=127.0.0.1\r\nport_number=" << port
      << "\r\ntelnet_terminal_type=VT220\r\n";
  Start({"/profile", "host"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("which held 2 profiles") && tmux_.Shows("QX-READY"); }))
      << tmux_.Capture() << device_.Log();
  ASSERT_TRUE(tmux_.SendKeys({"Escape"}));
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("which held 2 profiles"); })) << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"-l", "x"}));
  EXPECT_EQ(ReadWhenThere(1), Hex("x")) << tmux_.Capture();
}

// An HP session at a host that never sends DC1 (a Linux shell): after a
// user key the keyboard waits for the DC1; the next key sends the user
// key's string in its place and is typed itself, and the keys right
// behind it follow. They were dropped when the keyboard opened, with no
// "Keyboard Locked" shown.
TEST_F(KeysInTerminal, KeysTypedRightAfterAnHpUserKeyAllReachTheHost) {
  if (!HexHost("HP")) GTEST_SKIP() << kMissingHost;
  Start({"/profile", "host"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  ASSERT_TRUE(tmux_.SendKeys({"F1"}));
  ASSERT_TRUE(tmux_.SendKeys({"-l", "echo cd"}));
  ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
  // The terminal says DC1 as it starts; the host reads it when it came
  // after the host set its terminal raw.
  std::vector<std::string> read = ReadWhenThere(11);
  if (!read.empty() && read.front() == "11") {
    read = ReadWhenThere(12);
    read.erase(read.begin());
  }
  EXPECT_EQ(read, Hex("\x1bp\recho cd\r")) << tmux_.Capture() << device_.Log();
}

}  // namespace
}  // namespace qx::test
