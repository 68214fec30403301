// termtype.dat renames the client's loaded terminal type table.
#include <cstring>

#include "client/config/host_profile_files.h"
#include "shared/log/logging.h"
#include "shared/terminal/terminal_types.h"

// Replaces names from the first table entry on, one per line in file order, and returns the number
// of lines taken. Without the file it returns 0 and every name stays; a short file leaves the
// later entries as they were.
int Read_termtype_file(const char* path) {
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return 0;
  int count = 0;
  char line[kTerminalTypeFileNameMax + 1];
  bool tooLong = false;
  while (count < kTerminalTypeFileLines && Read_profile_line(file, line, kTerminalTypeFileNameMax, &tooLong)) {
    line[std::strcspn(line, "\r")] = '\0';
    if (tooLong && Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "termtype.dat: line %d is longer than %d characters; cut",
               count + 1, kTerminalTypeFileNameMax);
    // The copy below brings no terminator, so this fill ends the name and clears the tail of a
    // longer old one.
    std::memset(g_TerminalTypes[count].name, 0, kTerminalTypeNameSize);
    std::memcpy(g_TerminalTypes[count].name, line, std::strlen(line));
    ++count;
  }
  std::fclose(file);
  return count;
}
