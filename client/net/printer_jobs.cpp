// The print job's state, its end and result message, and reprinting.
#include "client/net/printer_jobs.h"

#include <cstdlib>

#include "client/config/terminal_config.h"
#include "client/net/host_send.h"
#include "client/net/net_services.h"
#include "client/net/printer_output.h"
#include "client/net/printer_transport.h"
#include "client/net/tcp_printer.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

// Owner -1 leaves the printer free for any session, and capture starts on. Reset_printer_jobs
// repeats these values, so a change here belongs there too.
PrinterJob g_PrinterJob = {0, 0, nullptr, -1, nullptr, 0, 0, 1, 0, 0, 0, nullptr};

namespace {

constexpr DWORD kJobMask = LOGMOD_SHELL | LOGMOD_PRINTING;
constexpr DWORD kResultMessage = 13;
constexpr DWORD kResultNotice = 37;
constexpr DWORD kLibraryError = 45;
constexpr DWORD kPrintingNotice = 26;
constexpr int kMessageDelay = 3;

// Holds a single message: a second call before the countdown ends replaces the first and starts
// the count again. With a delay of 3, the third Printer_idle_poll after this shows it.
void Schedule(DWORD message) {
  g_PrinterJob.delayedMessage = message;
  g_PrinterJob.countdown = kMessageDelay;
}

bool Is_web_session(int session) { return Session_emulation_type(session) == EMULATION_WEB; }

bool Transport_connected() { return g_PrinterJob.transport && g_PrinterJob.transport->IsConnected(); }

void Send_success_reply(int session) {
  // A length of 0 means that no reply is configured.
  const BYTE length = g_pSettings->PrintEndTextLength;
  if (length == 0) return;
  if (Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, kJobMask, "Sending printer success data length %u", static_cast<unsigned>(length));
  Send_host_data(session, 0, reinterpret_cast<const BYTE*>(g_pSettings->PrintEndText), length);
}

// The transport's error after a failed flush; a generic error of 0 is an
// output error.
void Record_flush_error() {
  // Needs an existing transport; End_integrated_job calls it only after that transport's own flush
  // failed.
  PrinterTransport* transport = g_PrinterJob.transport;
  g_PrinterJob.state = static_cast<BYTE>(transport->GetGenericError());
  g_PrinterJob.deviceError = transport->GetDeviceSpecificError();
  g_PrinterJob.deviceErrorText = transport->GetDeviceSpecificErrorString();
  if (Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, kJobMask, "Print error %u:%u:%s", static_cast<unsigned>(g_PrinterJob.state),
             g_PrinterJob.deviceError, g_PrinterJob.deviceErrorText ? g_PrinterJob.deviceErrorText : "");
  // Corrected after the log entry, so the log still shows the code the transport gave.
  if (g_PrinterJob.state == kPrinterReady) g_PrinterJob.state = kPrinterOutputError;
}

void End_serial_job(int session) {
  PrinterJob& job = g_PrinterJob;
  // A web session gets only the notice: no flush, and no success reply to the host.
  if (Is_web_session(session)) {
    Schedule(kResultNotice);
    return;
  }
  // An output error is not counted here, so such a job still goes on to the flush below when
  // messages are on; it then shows the result message, and the host gets no reply.
  const bool failed = job.state == kPrinterConnectError || job.state == kPrinterNotReady;
  if (failed && job.capture) {
    Schedule(kResultMessage);
  } else if (g_pSettings->PrinterMessagesEnabled == 1 && job.capture && Transport_connected()) {
    // A flush that cannot finish (a printer holding CTS low) is an output
    // error the user sees, not a silent success.
    if (!job.transport->Flush() && job.state == kPrinterReady) job.state = kPrinterOutputError;
    Schedule(kResultMessage);
  } else {
    Schedule(kResultNotice);
  }
  // The host hears of success only when the job printed.
  if (job.state == kPrinterReady) Send_success_reply(session);
}

// Unlike the serial end, the flush runs for a ready job whether or not result messages are on,
// because its outcome decides between the success reply and the recorded error.
void End_integrated_job(int session) {
  PrinterJob& job = g_PrinterJob;
  if (Is_web_session(session)) {
    if (job.transport) job.transport->Flush();
    Schedule(kResultNotice);
    return;
  }
  if (job.state != kPrinterReady) {
    Schedule(job.capture ? kResultMessage : kResultNotice);
    return;
  }
  // Settled before the flush, so a connection lost during the flush does not change which message
  // the user gets.
  const bool resultMessage = g_pSettings->PrinterMessagesEnabled == 1 && job.capture && Transport_connected();
  if (job.transport && job.transport->Flush()) {
    Send_success_reply(session);
  } else if (job.transport) {
    Record_flush_error();
  }
  Schedule(resultMessage ? kResultMessage : kResultNotice);
}

// A captured job has only been collected so far, and this is where it goes to the TCP/IP queue as
// one piece. A job in reprint mode was queued by each write already, so nothing is left to do for
// it.
void End_tcp_job() {
  PrinterJob& job = g_PrinterJob;
  if (job.capture) {
    if (!TCPPrintBarcode(job.reprint, static_cast<int>(job.reprintCount))) {
      // The queue was full: the job fails where the user sees it, and its
      // capture stays for the reprint that the result message offers.
      job.state = kPrinterOutputError;
      Net_services().display.display_status_message(kResultMessage);
    }
  } else if (!job.reprintMode) {
    Net_services().display.display_status_message(kLibraryError);
  }
}

}  // namespace

void Log_printer(DWORD level, const char* text) {
  if (Log_enabled(level)) Log_line(level, kJobMask, "%s", text);
}

BYTE Printer_port_type() { return g_pSettings ? g_pSettings->PrintSetting163 : kPrinterPortNone; }

// A return of 1 means that the session owns the job, not that the printer is open: a failure in
// Printer_open is left in the state. The writes are then still captured, so the job can be
// reprinted once the printer answers.
int Printer_start_job(int session) {
  PrinterJob& job = g_PrinterJob;
  job.state = kPrinterReady;
  job.deviceError = 0;
  job.deviceErrorText = nullptr;
  Log_printer(LOG_VERBOSE, "Start of print job");
  // The owner itself may start again; its buffer is kept and only the count goes back to 0.
  if (job.owner >= 0 && job.owner != session) {
    Log_printer(LOG_INFO, "Printer in use");
    job.state = kPrinterInUse;
    return 0;
  }
  job.owner = session;
  if (!job.reprint) {
    job.reprint = static_cast<BYTE*>(malloc(kReprintBufferSize));
    if (!job.reprint) {
      Log_printer(LOG_WARNING, "Reprint buffer out-of-memory");
      job.state = kPrinterOutOfMemory;
      return 0;
    }
    job.reprintSize = kReprintBufferSize;
  }
  Printer_open();
  job.reprintMode = 0;
  job.reprintCount = 0;
  job.capture = 1;
  Net_services().display.display_status_message(kPrintingNotice);
  return 1;
}

int Printer_start_reprint_job(int session) {
  if (!Printer_start_job(session)) return 0;
  // Set after the normal start, which turns capture on and reprint mode off.
  g_PrinterJob.capture = 0;
  g_PrinterJob.reprintMode = 1;
  return 1;
}

void Printer_open() {
  PrinterJob& job = g_PrinterJob;
  const BYTE port = Printer_port_type();
  // An earlier error stops the opening, so callers that want another try must first set the state
  // to ready. The TCP/IP port has no transport here and keeps its state.
  if (job.state != kPrinterReady || port == kPrinterPortTcp) return;
  if (port >= kPrinterPortNone) {
    job.state = kPrinterConnectError;
    return;
  }
  if (!job.transport && !Printer_create_transport()) {
    Log_printer(LOG_WARNING, "printer failed initialize");
    job.state = kPrinterConnectError;
    return;
  }
  if (!job.transport->IsConnected()) {
    Net_services().display.display_status_message(36);
    if (job.transport->Kind() == kTransportInfrared) Net_services().display.display_status_message(35);
    if (!job.transport->Connect()) {
      Log_printer(LOG_WARNING, "printer failed connect");
      job.state = kPrinterConnectError;
      return;
    }
  }
  // Runs on every open, also when the connection was already up, since the printer may have gone
  // to sleep between jobs.
  if (!job.transport->Wake()) {
    Log_printer(LOG_WARNING, "printer failed wake");
    job.state = kPrinterNotReady;
  }
}

void Printer_end_job(int session) {
  Log_printer(LOG_VERBOSE, "End of print job");
  switch (Printer_port_type()) {
    case kPrinterPortTcp:
      End_tcp_job();
      break;
    case kPrinterPortSerial:
    case kPrinterPortInfrared:
    case kPrinterPortBluetooth:
      End_serial_job(session);
      break;
    case kPrinterPortIntegrated:
      End_integrated_job(session);
      break;
    default:
      break;
  }
}

void Printer_idle_poll() {
  PrinterJob& job = g_PrinterJob;
  // Zero means nothing is pending; without this test the unsigned count would wrap.
  if (job.countdown == 0) return;
  if (--job.countdown == 0) {
    Net_services().display.display_status_message(static_cast<int>(job.delayedMessage));
  }
}

void Reprint_barcode() {
  PrinterJob& job = g_PrinterJob;
  if (!job.capture || !job.reprint) return;
  // Capture must be off while the buffer is printed: Printer_write would otherwise append the
  // buffer to itself, and growing it could move the bytes being read.
  job.capture = 0;
  Log_printer(LOG_VERBOSE, "Reprinting barcode");
  // These states get a fresh start and another attempt to open. On the integrated port that holds
  // for each state, so an output error there is retried too.
  if (job.state == kPrinterReady || job.state == kPrinterConnectError || job.state == kPrinterNotReady ||
      Printer_port_type() == kPrinterPortIntegrated) {
    job.state = kPrinterReady;
    job.deviceError = 0;
    job.deviceErrorText = nullptr;
    Printer_open();
  }
  if (job.state == kPrinterReady) {
    Net_services().display.display_status_message(kPrintingNotice);
    Printer_write(job.owner, job.reprint, static_cast<int>(job.reprintCount));
  }
  // Back on before the job ends, because the end reads it to choose the message. For the TCP/IP
  // port the write above sent nothing; Printer_end_job queues the saved buffer.
  job.capture = 1;
  Printer_end_job(job.owner);
}

int Printer_state() { return g_PrinterJob.state; }

void Set_scanner_parameter_42(BYTE value) {
  g_pSettings->ScannerOption92 = value;
  Net_services().peripherals.save_symbology_info(g_pSettings);
}

void Reset_printer_jobs() {
  // The transport and the buffer go first, since the assignment below overwrites the only pointers
  // to them.
  Printer_close_transport();
  free(g_PrinterJob.reprint);
  g_PrinterJob = {0, 0, nullptr, -1, nullptr, 0, 0, 1, 0, 0, 0, nullptr};
}
