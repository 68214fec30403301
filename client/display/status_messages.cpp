#include "client/display/status_messages.h"

#include <cstdio>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/terminal_display.h"
#include "client/net/printer_jobs.h"
#include "client/net/printer_release.h"
#include "client/net/tcp_printer.h"
#include "client/shell/beeps.h"
#include "client/shell/helpers.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_queue.h"
#include "client/shell/message_file.h"
#include "client/shell/message_line_state.h"
#include "client/shell/next_key.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"
#include "client/shell/timeouts.h"

namespace {

constexpr int kKindNotice = 3;  // ends by its timer, or without one on the next key
constexpr int kResultLinesMessage = 36;

bool g_warnedNumbers = false;
bool g_warnedAbout = false;
std::vector<int> g_shown;

bool Web_session() { return Session_emulation_type(g_nActiveSession) == EMULATION_WEB; }

int Show(int kind, int timer, const char* l1, const char* l2 = nullptr, const char* l3 = nullptr,
         const char* l4 = nullptr, const char* l5 = nullptr) {
  const int shown = Show_message_lines(l1, l2, l3, l4, l5, nullptr, 0);
  g_MessageLines.statusKind = kind;
  g_MessageLines.autoClearSeconds = timer;
  g_MessageLines.autoClearStart = Get_unix_time(nullptr);
  return shown;
}

// The printer's error text for a notice: its own text when the device set
// one, else by state; null when there is no error.
const char* Printer_error_text(bool resultNotice) {
  const PrinterJob& job = g_PrinterJob;
  if (job.state == kPrinterReady) return nullptr;
  if (job.deviceErrorText && job.deviceErrorText[0]) return job.deviceErrorText;
  switch (job.state) {
    case kPrinterConnectError:
      return resultNotice ? "     CONNECT ERROR" : "   CONNECT ERROR";
    case kPrinterOutputError:
      return resultNotice ? "     OUTPUT ERROR" : "    OUTPUT ERROR";
    case kPrinterNameError:
      return "   IR NAME ERROR";
    case kPrinterOutOfMemory:
      return "   OUT OF MEMORY";
    case kPrinterInUse:
      return "   ALREADY IN USE";
    case kPrinterNotAvailable:
      return "   NOT AVAILABLE";
    case kPrinterNotReady:
      return "     NOT READY  ";
    default:
      return "";
  }
}

const char* Printer_language_name() {
  switch (g_pSettings->PrinterType) {
    case 100:
      return "Comtec";
    case 101:
      return "Eltron";
    case 102:
      return "Monarch 9490";
    case 103:
      return "ONeil";
    case 104:
      return "PCL";
    case 105:
      return "Postscript";
    default:
      return "";
  }
}

int Print_result(int number) {
  char slots[4][31];
  const char* lines[4];
  for (int line = 0; line < 4; ++line)
    lines[line] = Get_emulator_message(kResultLinesMessage, line, slots[line], sizeof slots[line], 20, 0);
  if (const char* error = Printer_error_text(false)) {
    lines[0] = error;
    Error_beep();
  }
  return Show(number, 0, lines[0], lines[1], lines[2], lines[3]);
}

int Print_result_notice() {
  const char* error = Printer_error_text(true);
  if (error) {
    Error_beep();
  } else if (Printer_port_type() == kPrinterPortTcp || g_pSettings->PrinterMessagesEnabled == 2) {
    Printer_close();
    return 0;
  }
  return Show(37, 3, " ", "  Printing:", error ? error : "      Complete", " ");
}

int Print_complete() {
  if (Printer_port_type() == kPrinterPortTcp) {
    if (TCPEndPrintJob()) Printer_close();
    return 0;
  }
  const bool web = Web_session();
  const int shown = Show(47, web ? 3 : 0, " ", "  Printing:", "      Complete", " ");
  if (!web) g_MessageLines.oneShotIdle = 1;
  return shown;
}

int Library_error(bool beep) {
  if (beep) Error_beep();
  return Show(kKindNotice, 5, "Error initializing ", "the printer library.", " ", "Printing is ", "disabled.");
}

// Takes the offered key off the queue (a timer's evaluation offers none).
void Take_offered_key() {
  if (Key_queue_not_empty()) Get_next_key();
}

// Ends the TCP/IP job; the printer closes when no job is left.
void End_tcp_job() {
  if (TCPEndPrintJob()) Printer_close();
}

}  // namespace

int Display_status_message(int number) {
  g_shown.push_back(number);
  switch (number) {
    case 13:
    case 46:
      return Print_result(number);
    case 25:
      return Library_error(false);
    case 26:
    case 44: {
      char name[21];
      qx_snprintf(name, sizeof name, "      %s", Printer_language_name());
      return Show(number, 0, " ", " Printing...", name, " ");
    }
    case 35:
      return Show(kKindNotice, 0, " ", " Align Ifrared", "    Connection...", " ");
    case 36:
      return Show(kKindNotice, 0, " ", " Preparing", "    to Print...", " ");
    case 37:
      return Print_result_notice();
    case 45:
      return Library_error(true);
    case 47:
      return Print_complete();
    case 48:
      if (Web_session()) {
        TCPPrintFreeAllJobs();
        End_tcp_job();
        g_MessageLines.statusKind = kKindNotice;
        g_MessageLines.autoClearSeconds = 3;
        g_MessageLines.autoClearStart = Get_unix_time(nullptr);
      } else {
        g_MessageLines.statusKind = 48;
      }
      return 0;
    case 49: {
      char address[21];
      qx_snprintf(address, sizeof address, "    %s", Get_tcp_printer_address());
      return Show(49, 0, " ", "  Connecting to:", address, " ");
    }
    default:
      Warn_not_available_once(&g_warnedNumbers, LOGMOD_DISPLAY, "Status messages other than the printer's");
      return 0;
  }
}

int Status_message_key(WORD key) {
  switch (g_MessageLines.statusKind) {
    case 13:
      Take_offered_key();
      if (!Web_session() && key != 13 && key != 10) {
        if (key == 'R' || key == 'r') {
          Reprint_barcode();
          Check_timeouts(1);
        }
        return 0;
      }
      Printer_close();
      Clear_message_lines();
      return 1;
    case 46:
      Take_offered_key();
      if (!Web_session() && key != 13 && key != 10) {
        if (key == 'R' || key == 'r') Set_tcp_printer_state(kTcpWake);
        return 0;
      }
      End_tcp_job();
      Clear_message_lines();
      return 1;
    case 48: {
      int answer = 0;
      if (!Tcp_printer_prompt_key(&answer)) return 0;
      if (answer) {
        Set_tcp_printer_state(kTcpClose);
      } else {
        TCPPrintFreeAllJobs();
        End_tcp_job();
      }
      Clear_message_lines();
      return 1;
    }
    default:
      Clear_message_lines();
      return 1;
  }
}

int Status_message_takes_key(WORD key) {
  switch (g_MessageLines.statusKind) {
    case 0:
    case 26:
    case 44:
    case 49:
      return 0;
    case 37:
    case 45:
      Printer_close();
      Clear_message_lines();
      return 1;
    case 47:
      End_tcp_job();
      Clear_message_lines();
      return 1;
    case 1:
    case 2:
    case 13:
    case 29:
    case 30:
    case 31:
    case 43:
    case 46:
    case 48:
      return Status_message_key(key);
    default:
      Clear_message_lines();
      return 1;
  }
}

void Status_message_idle() {
  MessageLineState& state = g_MessageLines;
  if (Key_queue_not_empty()) {
    if (state.shown && state.statusKind) {
      if (!Status_message_takes_key(Peek_queued_key()) &&
          (state.redrawPending || state.waitingForHostResponse) && !Message_lines_must_stay())
        Clear_message_lines();
      return;
    }
    if (!Input_is_inhibited(g_nActiveSession)) {
      Clear_message_lines();
      return;
    }
    if (!g_pSettings->hold_keys_while_inhibited) {
      Clear_message_lines();
      Handle_session_input();
      return;
    }
  }
  const bool timerRuns = state.autoClearSeconds > 0 &&
                         Get_unix_time(nullptr) - state.autoClearStart < state.autoClearSeconds;
  if (timerRuns || (state.autoClearSeconds <= 0 && !state.oneShotIdle)) return;
  state.oneShotIdle = 0;
  if (!Status_message_takes_key(0)) Clear_message_lines();
}

void Show_about_screen(int, int, int, int) {
  Warn_not_available_once(&g_warnedAbout, LOGMOD_DISPLAY, "The status screens");
}

int Display_numbered_notice(int number, int value) {
  g_shown.push_back(number);
  Warn_not_available_once(&g_warnedNumbers, LOGMOD_DISPLAY, "Status messages other than the printer's");
  return 0;
}

std::vector<int> Take_status_messages() {
  std::vector<int> shown;
  shown.swap(g_shown);
  return shown;
}
