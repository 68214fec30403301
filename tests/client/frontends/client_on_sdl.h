// Sablirox as a person runs it: the program on the sdl display of a desktop
// in memory (Xvfb), started with one host profile that names a program
// behind Debian's telnetd on loopback, and the desktop's keys (XTest). The
// tests of this folder that need the desktop derive from ClientOnSdl.
#pragma once

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/client/client_device.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
// Last: X11's short macro names would reach into the others.
#include "tests/platform/display/x_client.h"

namespace qx::test {

class ClientOnSdl : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("client-on-sdl"); }
  void TearDown() override {
    if (pid_) {
      kill(pid_, SIGTERM);
      EndOf(pid_, 20);
    }
    x_.Close();
    host_.Stop();
  }

  // The host: `script` run by telnetd for one connection, in the folder,
  // on port_; fails without socat or telnetd.
  void Start_host(const std::string& script) {
    const std::string socat = Find_program("socat");
    const std::string telnetd = Find_program("/usr/sbin/telnetd");
    if (socat.empty() || telnetd.empty()) GTEST_FAIL() << "needs socat and telnetd (socat, inetutils-telnetd)";
    const std::string program = folder_ + "/host.sh";
    std::ofstream(program) << "#!/bin/sh\ncd '" << folder_ << "'\n" << script;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    port_ = host_.KeepPort();
    ASSERT_TRUE(host_.Start({socat, "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr",
                             "EXEC:" + telnetd + " -E " + program + ",nofork"},
                            folder_ + "/socat.txt"));
    ASSERT_TRUE(host_.WaitListening(port_));
  }

  // The client on the sdl display, its device root holding the files it
  // ships and a profile of that terminal type for the host; `prepare` puts
  // more files on the device (its program folder given) before it starts.
  void Start_client(const char* terminalType, const std::function<void(const std::string&)>& prepare = {}) {
    log_ = Make_client_device(folder_, QX_SABLIROX, kProfile, port_, terminalType);
    if (prepare) prepare(folder_ + "/device/Program Files/Sablirox");
    Run_client({"/profile", kProfile});
  }

  // The client with these arguments on the sdl display of a desktop of its
  // own, on the device the folder holds, with a screen of that size.
  void Run_client(const std::vector<std::string>& arguments, const std::string& screen = "480x320") {
    std::string why;
    if (!server_.Start(800, 600, why)) GTEST_FAIL() << why;
    ASSERT_TRUE(x_.Open(server_.Name()));
    snapshot_ = folder_ + "/painted.png";
    std::vector<std::string> command = {QX_SABLIROX};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_ = StartProgram(command, {"QX_DEVICE_ROOT=" + folder_ + "/device", "DISPLAY=" + server_.Name(),
                                  "QX_DISPLAY=sdl", "QX_SCREEN=" + screen, "QX_DISPLAY_SNAPSHOT=" + snapshot_});
    ASSERT_NE(pid_, 0);
    ASSERT_TRUE(WaitFor([&] { return x_.Shown() != 0; })) << "no window on the desktop";
  }

  bool Exists(const char* name) const { return std::filesystem::exists(folder_ + "/" + name); }
  bool Logged(const std::string& text) const { return ReadWholeFile(log_).find(text) != std::string::npos; }
  // Keeps what the client painted last under `name`.
  void Keep_picture(const char* name) {
    std::error_code ignored;
    std::filesystem::copy_file(snapshot_, folder_ + "/" + name, std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }

  static constexpr char kProfile[] = "sdl-host";
  std::string folder_;
  std::string log_;
  std::string snapshot_;
  unsigned short port_ = 0;
  PeerProcess host_;
  Xvfb server_;
  XClient x_;
  pid_t pid_ = 0;
};

}  // namespace qx::test
