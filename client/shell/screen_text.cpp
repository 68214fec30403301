#include "client/shell/screen_text.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The terminal screen output"); }

}  // namespace

void Display_kov_message(const char* line1, const char* line2, const char* line3,
                         const char* line4, int holdLevel) {
  Warn_once();
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Message lines (%d): %s|%s|%s|%s", holdLevel,
             line1 ? line1 : "", line2 ? line2 : "", line3 ? line3 : "", line4 ? line4 : "");
  }
}

void Write_line_to_screen(const char* text) {
  Warn_once();
  if (text && Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Screen: %s", text);
}

void Reset_screen_window() { Warn_once(); }
