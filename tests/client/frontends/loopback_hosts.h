// A device root for the client run as a person runs it, and hosts on
// loopback for it to reach (telnetd under socat, a holding socket, recorded
// flows), each kept in a test's folder and stopped with the test.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/client_device.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {

// A device root whose program folder holds the shipped files, a log
// configuration that writes everything and the profiles given.
class Device {
 public:
  Device() : folder_(MakeScratchFolder("runtime")), program_(Make_client_device_files(folder_, QX_SABLIROX)) {}
  // One [profile] section per entry: alias, address, port, terminal type,
  // and more "name=value" lines.
  struct Profile {
    std::string alias, address;
    unsigned short port;
    std::string type;
    std::vector<std::string> more = {};
  };
  void Profiles(const std::vector<Profile>& profiles) {
    std::ofstream out(program_ + "/Config/profiles.dat", std::ios::binary);
    for (const Profile& p : profiles) {
      out << "\r\n[profile]\r\nserver_alias_name=" << p.alias << "\r\nserver_ip_address=" << p.address
          << "\r\nport_number=" << p.port << "\r\ntelnet_terminal_type=" << p.type << "\r\n";
      for (const std::string& line : p.more) out << line << "\r\n";
    }
  }
  const std::string& Folder() const { return folder_; }
  const std::string& ProgramFolder() const { return program_; }
  std::string Root() const { return folder_ + "/device"; }
  std::string Log() const { return ReadWholeFile(program_ + "/qxlog.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

 private:
  std::string folder_;
  std::string program_;
};

// Hosts on loopback for a test, started in its folder and stopped with it.
class Hosts {
 public:
  explicit Hosts(std::string folder) : folder_(std::move(folder)) {}
  // A telnet host (telnetd under socat) running `script`; its port, 0
  // without them.
  unsigned short Telnetd(const std::string& script) {
    const std::string socat = Find_program("socat");
    const std::string telnetd = Find_program("/usr/sbin/telnetd");
    if (socat.empty() || telnetd.empty()) return 0;
    return Serve({socat, "-", "EXEC:" + telnetd + " -E " + Script(script) + ",nofork"});
  }
  // A host that sends a line and keeps the connection open for 30 seconds
  // after the client's end of it has closed (no telnet, no reading); its
  // port, 0 without socat.
  unsigned short Holding() {
    const std::string socat = Find_program("socat");
    if (socat.empty()) return 0;
    return Serve({socat, "-t", "30", "-", "EXEC:" + Script("echo QX-READY\nsleep 60\n")});
  }
  // A host that takes the connection and never sends a byte (no telnet,
  // no reading); its port, 0 without socat.
  unsigned short Silent() {
    const std::string socat = Find_program("socat");
    if (socat.empty()) return 0;
    return Serve({socat, "-", "EXEC:" + Script("sleep 600\n")});
  }
  // A recorded flow of tests/fixtures served by replay.py (its report goes
  // to the log), waiting for a person's keys as long as a test may take;
  // its port, 0 without python3 and its yaml module.
  unsigned short Replay(const std::string& flow) {
    if (Find_program("/usr/bin/python3").empty() || std::system("/usr/bin/python3 -c 'import yaml' 2>/dev/null") != 0)
      return 0;
    const unsigned short port = peer_.KeepPort();
    if (!peer_.Start({"/usr/bin/python3", QX_SOURCE_DIR "/tests/peers/replay.py", QX_SOURCE_DIR "/tests/fixtures/" + flow,
                      std::to_string(port), "--full", "--patience", "120"},
                     folder_ + "/peer.log") ||
        !peer_.WaitListening(port)) {
      ADD_FAILURE() << "the host did not start: " << Log();
      return 0;
    }
    return port;
  }
  std::string Log() const { return ReadWholeFile(folder_ + "/peer.log"); }

 private:
  // `command` with "-" replaced by the listening address; its port.
  unsigned short Serve(std::vector<std::string> command) {
    const unsigned short port = peer_.KeepPort();
    for (std::string& part : command)
      if (part == "-") part = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    if (!peer_.Start(command, folder_ + "/peer.log") || !peer_.WaitListening(port)) {
      ADD_FAILURE() << "the host did not start: " << Log();
      return 0;
    }
    return port;
  }
  std::string Script(const std::string& text) {
    const std::string path = folder_ + "/host-" + std::to_string(++scripts_) + ".sh";
    std::ofstream(path) << "#!/bin/sh\n" << text;
    chmod(path.c_str(), 0755);
    return path;
  }

  std::string folder_;
  PeerProcess peer_;
  int scripts_ = 0;
};

}  // namespace qx::test
