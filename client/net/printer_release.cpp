/*
 * Ends a session's hold on the printer, freeing the saved job and closing the connection.
 */
#include "client/net/printer_release.h"

#include <cstdlib>

#include "client/net/net_services.h"
#include "client/net/printer_jobs.h"
#include "client/net/printer_transport.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

void Printer_close() {
  PrinterJob& job = g_PrinterJob;
  // Copied because Printer_release sets the owner to -1 before the print key is posted.
  const int owner = job.owner;
  if (owner < 0) return;
  const bool controllerHolds =
      Session_emulation_type(owner) == EMULATION_VTHP && Net_services().emulation.vthp_printer_controller(owner);
  if (controllerHolds) return;
  Log_printer(LOG_VERBOSE, "Closing printer");
  Printer_release(0);
  if (!job.reprintMode) Net_services().shell.post_print_key(owner);
}

void Printer_release(int force) {
  PrinterJob& job = g_PrinterJob;
  // Freed even when no session owns the printer; the pointer and both counts are cleared together
  // so that the next job allocates anew.
  free(job.reprint);
  job.reprint = nullptr;
  job.reprintCount = 0;
  job.reprintSize = 0;
  if (job.owner < 0) return;
  const bool tcp = Printer_port_type() == kPrinterPortTcp;
  if (!tcp || force) Printer_close_transport();
  if (tcp || force) {
    TCPPrintFreeAllJobs();
    TCPPrinterClose();
  }
  job.owner = -1;
}
