/*
 * Runs a test's host as a child process on a loopback port and drives the emulator against it from
 * the test's own thread. The Serve methods start the peer and leave its port, scratch folder and
 * output path in the fixture; Connect reads that port, so it comes after one of them. From then on
 * the session moves only as the Idle methods call OnIdle.
 */
#include "tests/client/display/loopback_host_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/config/host_profile.h"
#include "client/net/tcp_session.h"
#include "client/shell/key_dispatch.h"
#include "tests/support/wait_scale.h"

namespace qx::test {

// The peer stops before its folder goes, since its output file lies there. The folder name is
// still empty when no peer was served.
void LoopbackHostTest::TearDown() {
  peer_.Stop();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
  HostViewTest::TearDown();
}

bool LoopbackHostTest::Serve_flow(const std::string& flow, const std::vector<std::string>& options) {
  return Serve_python_peer("replay.py", flow, options);
}

// False means only that Python or yaml is missing; a peer that fails to start or listen is
// recorded by EXPECT_TRUE, and the result is still true.
bool LoopbackHostTest::Serve_python_peer(const std::string& peer, const std::string& flow,
                                         const std::vector<std::string>& options) {
  if (Find_program("/usr/bin/python3").empty() || std::system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0)
    return false;
  folder_ = Make_temp_folder();
  peerOutput_ = folder_ + "/replay.txt";
  port_ = peer_.KeepPort();
  std::vector<std::string> command = {"/usr/bin/python3", std::string(QX_SOURCE_DIR) + "/tests/peers/" + peer,
                                      std::string(QX_SOURCE_DIR) + "/tests/fixtures/" + flow, std::to_string(port_)};
  command.insert(command.end(), options.begin(), options.end());
  EXPECT_TRUE(peer_.Start(command, peerOutput_));
  EXPECT_TRUE(peer_.WaitListening(port_)) << Peer_output();
  return true;
}

bool LoopbackHostTest::Serve_telnetd(const std::string& script) {
  const std::string socat = Find_program("socat");
  const std::string telnetd = Find_program("/usr/sbin/telnetd");
  if (socat.empty() || telnetd.empty()) return false;
  folder_ = Make_temp_folder();
  peerOutput_ = folder_ + "/socat.log";
  const std::string program = folder_ + "/program.sh";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before anything runs it.
  std::ofstream(program) << "#!/bin/sh\n" << script;
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  port_ = peer_.KeepPort();
  EXPECT_TRUE(peer_.Start({socat, "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr",
                           "EXEC:" + telnetd + " -E " + program + ",nofork"},
                          peerOutput_));
  EXPECT_TRUE(peer_.WaitListening(port_)) << Peer_output();
  return true;
}

void LoopbackHostTest::Connect(const char* terminalType, WORD hostCodePage) {
  HostProfile profile;
  Init_host_profile(&profile);
  std::strcpy(profile.server_ip_address, "127.0.0.1");
  std::strcpy(profile.server_alias_name, "loopback");
  profile.port_number = port_;
  std::strncpy(profile.telnet_terminal_type, terminalType, sizeof profile.telnet_terminal_type - 1);
  profile.nConversionType = hostCodePage;
  // Telnet_connect gets only the session number, so the profile must be in session 0 first.
  Copy_host_profile_to_session(0, &profile);
  Telnet_connect(0);
}

// The condition is tested after each pass, so even one that already holds costs a pass.
bool LoopbackHostTest::Idle_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(15));
  while (std::chrono::steady_clock::now() < end) {
    emulator_->OnIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool LoopbackHostTest::Idle_until_view_shows(const std::string& text) {
  return Idle_until([&] { return View_rows(*view_).find(text) != std::string::npos; });
}

// Gives up silently after 1000 passes, about a second or more of sleeping, so keys may still be
// queued on return.
void LoopbackHostTest::Idle_until_keys_taken() {
  // A pass takes several keys; a locked keyboard may hold them a while.
  for (int pass = 0; pass < 1000; ++pass) {
    emulator_->OnIdle();
    if (Key_queue_empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One further pass that starts with the queue already empty.
  emulator_->OnIdle();
}

// Reads the file afresh on each call; one that can't be opened gives an empty string.
std::string LoopbackHostTest::Peer_output() const {
  std::ifstream in(peerOutput_, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace qx::test
