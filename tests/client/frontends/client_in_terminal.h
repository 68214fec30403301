// Sablirox on the text display of a terminal in memory: the shell command
// a tmux pane runs. The inner shell writes its process id, which the
// client then takes over, so a test signals exactly its own client. The
// pane shows "QX-BEFORE-THE-CLIENT" under the client's screen, then
// "client ended N" and "terminal restored" (or "terminal changed") once
// the client has ended.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace qx::test {

inline std::string Client_in_terminal(const std::string& program, const std::string& pidFile,
                                      const std::string& root, const std::string& arguments) {
  return "ulimit -c 0; echo QX-BEFORE-THE-CLIENT; before=$(stty -g); sh -c 'echo $$ > \"" + pidFile +
         "\"; exec env QX_DISPLAY=text QX_DEVICE_ROOT=\"" + root + "\" LANG=C.UTF-8 \"" + program + "\" " +
         arguments + "'; echo \"client ended $?\"; [ \"$before\" = \"$(stty -g)\" ] && echo terminal restored || "
         "echo terminal changed";
}

// The client's process id once the shell has written it, else 0.
inline pid_t Client_in_terminal_pid(const std::string& pidFile) {
  std::ifstream in(pidFile);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

}  // namespace qx::test
