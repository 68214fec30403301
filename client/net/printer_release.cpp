// Until the printers are built there is no open printer and no TCP/IP job.
#include "client/net/printer_release.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_PRINTING, "Printer control"); }
}  // namespace

void Printer_close() { Warn_once(); }
void Printer_release(int) { Warn_once(); }
int TCPEndPrintJob() {
  Warn_once();
  return 0;
}
void TCPPrintFreeAllJobs() { Warn_once(); }
