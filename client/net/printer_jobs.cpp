#include "client/net/printer_jobs.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Printer_end_job(int session) {
  Warn_not_available_once(&g_warned, LOGMOD_PRINTING, "printing");
}

int Printer_state() { return 0; }
