#include "client/net/printer_output.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_PRINTING, "Printing"); }

}  // namespace

int Printing_available() {
  Warn_once();
  return 0;
}

int Printer_ready() { return 0; }

int Printer_start_job(int session) {
  Warn_once();
  return 0;
}

int Printer_write(int session, const BYTE* bytes, int length) {
  Warn_once();
  return 0;
}
