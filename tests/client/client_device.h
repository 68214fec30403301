// The device root a test gives the client program it starts: the files the
// client ships beside its program, a log that writes everything and one
// host profile on loopback.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace qx::test {

// A shell function for a host's script: `key` reads the terminal's bytes up
// to a full stop and appends them, in hexadecimal, as one line to keys.txt;
// DC1, which an HP terminal's hard reset sends, is not counted.
inline constexpr char kKeyRecorder[] =
    "key() { line=''; while :; do b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
    "[ \"$b\" = 11 ] && continue; [ \"$b\" = 2e ] && break; line=\"$line$b\"; done; "
    "printf '%s\\n' \"$line\" >> keys.txt; }\n";

// Below `folder`/device, the files from the program's own folder and a log
// configuration; returns the device's program folder (its settings folder
// Config/ made too).
inline std::string Make_client_device_files(const std::string& folder, const std::string& program) {
  const std::string programFolder = folder + "/device/Program Files/Sablirox";
  std::filesystem::create_directories(programFolder + "/Config");
  // A private root, as the client makes one: an open one is told on stderr.
  std::filesystem::permissions(folder + "/device", std::filesystem::perms::owner_all);
  for (const char* file : {"emulate.msg", "EBCDIC.BIN", "CHARSET.BIN", "KeyMap.asc", "EmNONE.KBB", "Em5250.KBB",
                           "Em3270.KBB", "EmVT.KBB", "EmHP.KBB", "EmWEB.KBB", "EmNum.KBB"})
    std::filesystem::copy_file(std::filesystem::path(program).parent_path() / file, programFolder + "/" + file);
  std::ofstream(programFolder + "/qxlogcfg.txt") << "level=0\r\nfilter=0xFFFFFFFF\r\nmax=8000000\r\n";
  return programFolder;
}

// The device with one host profile; returns the path of the client's log.
inline std::string Make_client_device(const std::string& folder, const std::string& program,
                                      const char* profile, unsigned short port, const char* terminalType) {
  const std::string programFolder = Make_client_device_files(folder, program);
  std::ofstream(programFolder + "/Config/profiles.dat")
      << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=" << profile << "\r\nport_number=" << port
      << "\r\ntelnet_terminal_type=" << terminalType << "\r\n";
  return programFolder + "/qxlog.log";
}

}  // namespace qx::test
