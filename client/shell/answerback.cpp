#include "client/shell/answerback.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

// The "%" codes of the template are not expanded yet: the text is copied.
int Expand_terminal_id(char* buffer, int size, const char* templateText, int session) {
  if (!buffer || size <= 0) return 0;
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Answerback expansion");
  int length = 0;
  while (templateText && templateText[length] && length < size - 1) {
    buffer[length] = templateText[length];
    ++length;
  }
  buffer[length] = 0;
  return length;
}
