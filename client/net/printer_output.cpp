// Writing print data: to the transport as it comes, or (TCP/IP) into the
// captured job; every byte of a job is also kept for a reprint.
#include "client/net/printer_output.h"

#include <cstdlib>
#include <cstring>

#include "client/net/printer_jobs.h"
#include "client/net/printer_transport.h"
#include "client/net/tcp_printer.h"
#include "shared/log/logging.h"

namespace {

constexpr DWORD kJobMask = LOGMOD_SHELL | LOGMOD_PRINTING;

// Appends to the reprint buffer, growing it as the job needs; false when
// it cannot grow (the job prints but cannot be reprinted).
bool Capture(const BYTE* bytes, int length) {
  PrinterJob& job = g_PrinterJob;
  if (!job.reprint) return false;
  const DWORD needed = job.reprintCount + static_cast<DWORD>(length);
  if (needed >= job.reprintSize) {
    BYTE* grown = static_cast<BYTE*>(realloc(job.reprint, needed + 1));
    if (!grown) {
      Log_printer(LOG_WARNING, "Print data to large for memory");
      job.capture = 0;
      return false;
    }
    job.reprint = grown;
    job.reprintSize = needed + 1;
  }
  memcpy(job.reprint + job.reprintCount, bytes, static_cast<size_t>(length));
  job.reprintCount = needed;
  return true;
}

}  // namespace

int Printing_available() { return 1; }

int Printer_ready() { return Printing_available(); }

int Printer_write(int session, const BYTE* bytes, int length) {
  PrinterJob& job = g_PrinterJob;
  if (!bytes || length <= 0) return 0;
  if (Log_enabled(LOG_VERBOSE)) Log_hex_dump(kJobMask, bytes, static_cast<DWORD>(length), "Print data");
  int result = 0;
  if (Printer_port_type() != kPrinterPortTcp) {
    if (!job.transport) {
      Log_printer(LOG_WARNING, "printer closed prematurely");
      if (job.reprintMode) Printer_start_reprint_job(session);
      else Printer_start_job(session);
    }
    if (job.state == kPrinterReady && job.transport && job.transport->IsConnected()) {
      if (job.transport->Send(bytes, static_cast<DWORD>(length))) {
        Log_printer(LOG_VERBOSE, "Printed successfully");
        result = 1;
      } else {
        Log_printer(LOG_WARNING, "Printer write error");
        job.state = kPrinterOutputError;
      }
    }
  } else if (job.reprintMode && !job.capture) {
    result = TCPPrintBarcode(bytes, length) ? 1 : 0;
  }
  if (job.capture && Capture(bytes, length) && Printer_port_type() == kPrinterPortTcp) result = 1;
  return result;
}
