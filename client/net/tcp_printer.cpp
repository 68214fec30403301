// The TCP/IP printer's job queue and state machine.
#include "client/net/tcp_printer.h"

#include <cstdlib>
#include <cstring>

#include "client/config/serial_printer.h"
#include "client/config/terminal_config.h"
#include "client/net/net_services.h"
#include "client/net/network_status.h"
#include "client/net/printer_release.h"
#include "client/runtime/beeps.h"
#include "client/runtime/helpers.h"
#include "client/runtime/input_dialog.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/message_file.h"
#include "client/runtime/next_key.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

// The values go by position, and Reset_tcp_printer repeats the same list, so a field added to
// TcpPrinter needs both changed. 16 is kMessageGeneric; the final 1 is stepGuard, and with 0 there
// TCPPrinterWake would return without running a step.
TcpPrinter g_TcpPrinter = {kTcpIdle, {}, {}, {}, kTcpPrinterDefaultPort, INVALID_SOCKET, 0, 0, 0, 0, 0, 0, 0, 16, 1};

namespace {

constexpr DWORD kMask = LOGMOD_PRINTING;
constexpr int64_t kConnectTimeoutSeconds = 15;
constexpr DWORD kWakeSettleMs = 500;
// Counts from checkStart after each wake-up. A silent model 5 printer gets three rounds (the first
// and kWakeRetries more) of 500 ms settling and 5000 ms waiting, so it is given up after about
// 16.5 seconds.
constexpr DWORD kAnswerWaitMs = 5000;
constexpr DWORD kWakeRetries = 2;
constexpr int kPiece = 256;
constexpr DWORD kStatusModel = 5;
constexpr BYTE kStatusRequest[2] = {27, 'h'};
constexpr int kAddressPromptMax = 44;
constexpr const WCHAR* kAddressPrompt =
    u"Enter the address for the TCP/IP printer.\nUse the format address:port, for example: 10.1.3.1:515";

// Emulator messages of printer errors.
constexpr DWORD kMessageGeneric = 16;
constexpr DWORD kMessageTimeout = 19;
constexpr DWORD kMessagePrinterError = 15;
constexpr DWORD kMessagePaperOut = 18;

// Status messages.
constexpr int kStatusPrinting = 44;
constexpr int kStatusResult = 46;
constexpr int kStatusComplete = 47;
constexpr int kStatusPrompt = 48;
constexpr int kStatusConnecting = 49;

enum ErrorCode : DWORD {
  kUnknownState = 900,
  kNoAddress = 901,
  kLookupFailed = 902,
  kNoSocket = 903,
  kNoNonBlocking = 904,
  kConnectTimeout = 905,
  kConnectFailed = 906,
  kWakeNotSent = 907,
  kNoAnswer = 908,
  kPrinterReportsError = 909,
  kJobSendFailed = 910,
};

TcpPrinter& P() { return g_TcpPrinter; }

void Log_entry(const char* name) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kMask, "%s()", name);
}

void Log_text(DWORD level, const char* text) {
  if (Log_enabled(level)) Log_line(level, kMask, "%s", text);
}

// Leaves `message` alone, so a caller with a message of its own sets that as well. The socket
// stays open; TCPPrinterError does the reporting on the next step.
void Fail(DWORD error) {
  P().error = error;
  P().state = kTcpError;
}

bool Web_session_active() { return Session_emulation_type(g_nActiveSession) == EMULATION_WEB; }

// A message is being drawn at this moment (a nested idle pass): showing
// another would only show the recursion screen, so the step waits.
bool Message_being_drawn() { return g_bMessageInProgress != 0; }

int64_t Now_seconds() { return Get_unix_time(nullptr); }

// The test is strict and in whole seconds: a round begun at 100 still runs at 115 and has passed
// at 116.
bool Connect_time_passed() { return Now_seconds() - P().connectStart > kConnectTimeoutSeconds; }

void Connect_timed_out() {
  Log_text(LOG_INFO, "  TCP_PRN_CONNECT_TIMEOUT exceeded");
  P().message = kMessageTimeout;
  Fail(kConnectTimeout);
}

// Resetting the handle makes a second call do nothing and tells TCPPrinterConnect to make a new
// socket.
void Close_socket() {
  if (P().socket != INVALID_SOCKET) closesocket(P().socket);
  P().socket = INVALID_SOCKET;
}

// Runs on each pass while the state is kTcpConnect. It makes a socket only when none is open;
// otherwise it repeats connect on the same one and reads the progress from the error code.
void TCPPrinterConnect() {
  TcpPrinter& p = P();
  Log_entry("TCPPrinterConnect");
  if (!p.address[0]) {
    Log_text(LOG_INFO, "  No Address");
    Fail(kNoAddress);
    return;
  }
  if (p.socket == INVALID_SOCKET) {
    Log_text(LOG_VERBOSE, "  Initialize Socket");
    const DWORD ip = Resolve_host_address(p.address);
    if (ip == INADDR_NONE || ip == 0) {
      Log_text(LOG_INFO, "  DNS Error");
      Fail(kLookupFailed);
      return;
    }
    p.socket = socket(AF_INET, SOCK_STREAM, 0);
    if (p.socket == INVALID_SOCKET) {
      Log_text(LOG_WARNING, "  Socket Creation Error");
      Fail(kNoSocket);
      return;
    }
    u_long on = 1;
    // Must come before connect: on a blocking socket, connect, send and recv could each hold up
    // the idle pass.
    if (ioctlsocket(p.socket, FIONBIO, &on) != 0) {
      Log_text(LOG_WARNING, "  Socket Blocking Error");
      Fail(kNoNonBlocking);
      return;
    }
    // A refused connection (a raw port busy with another host) is tried
    // again with a new socket on every pass; the round keeps its start, so
    // that after 15 seconds the user learns of the wait.
    if (!p.connectRound) {
      p.connectStart = Now_seconds();
      p.connectRound = 1;
      if (Log_enabled(LOG_INFO))
        Log_line(LOG_INFO, kMask, "  Raw print stream to %s:%u%s", p.address, static_cast<unsigned>(p.port),
                 p.port == kTcpPrinterDefaultPort ? " (515 is only the default port: no LPD is spoken)" : "");
    }
  }
  if (Connect_time_passed()) {
    Connect_timed_out();
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(p.port);
  address.sin_addr.s_addr = Resolve_host_address(p.address);
  const int result = connect(p.socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Read at once, before another socket call can replace it.
  const int error = result == 0 ? 0 : WSAGetLastError();
  switch (error) {
    case WSAEWOULDBLOCK:
      Log_text(LOG_VERBOSE, "  Connecting...");
      Net_services().display.display_status_message(kStatusConnecting);
      p.state = kTcpConnectPending;
      break;
    case WSAEINPROGRESS:
    case WSAEALREADY:
      Log_text(LOG_VERBOSE, "  Waiting...");
      break;
    // A repeated connect on a socket that is already connected gives WSAEISCONN, so that counts as
    // success. Clearing connectRound lets a later connection start its own 15 seconds.
    case 0:
    case WSAEISCONN:
      Log_text(LOG_VERBOSE, "  Waking...");
      p.verifyRetries = 0;
      p.connectRound = 0;
      p.state = kTcpWake;
      break;
    case WSAECONNREFUSED:
      Log_text(LOG_INFO, "  Try Again!");
      // The state stays kTcpConnect and connectRound stays set, so the next pass makes a new
      // socket and tries again within the same 15 seconds.
      Close_socket();
      break;
    default:
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kMask, "  Connection Error (errno = %d)", error);
      Fail(kConnectFailed);
      break;
  }
  Net_services().shell.check_timeouts(1);
}

void TCPPrintConnectPending() {
  TcpPrinter& p = P();
  Log_entry("TCPPrintConnectPending");
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(p.socket, &writable);
  FD_SET(p.socket, &failed);
  // The zero timeout makes select look and return at once. Winsock reports a failed connect in the
  // except set, not the writable one, so both are asked for.
  timeval now{0, 0};
  select(0, nullptr, &writable, &failed, &now);
  if (FD_ISSET(p.socket, &writable)) {
    p.verifyRetries = 0;
    p.connectRound = 0;
    p.state = kTcpWake;
  } else if (FD_ISSET(p.socket, &failed)) {
    // A refusal that the pending connect reports later is a refusal all the
    // same: tried again like one that connect reports at once.
    int reason = 0;
    int length = sizeof reason;
    // SO_ERROR holds the outcome of the pending connect; WSAGetLastError would speak only of the
    // last call.
    getsockopt(p.socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&reason), &length);
    if (reason == WSAECONNREFUSED) {
      Log_text(LOG_INFO, "  Try Again!");
      Close_socket();
      p.state = kTcpConnect;
    } else {
      Fail(kConnectFailed);
    }
  } else if (Connect_time_passed()) {
    Connect_timed_out();
  }
}

void Wake_step() {
  TcpPrinter& p = P();
  Net_services().display.display_status_message(kStatusPrinting);
  const SerialPrinterSettings& s = g_SerialPrinter;
  if (s.wakeLength &&
      send(p.socket, reinterpret_cast<const char*>(s.wakeString), static_cast<int>(s.wakeLength), 0) < 0) {
    Fail(kWakeNotSent);
    return;
  }
  p.lastSend = GetTickCount();
  if (p.lastSend == 0) p.lastSend = 1;  // 0 means no request outstanding
  p.state = kTcpVerify;
}

void Start_printing() {
  // Without this a following job would start at the offset where the last one ended.
  P().sent = 0;
  P().state = kTcpPrint;
}

// Works in two phases told apart by lastSend. While it is non-zero the wake-up is settling; after
// 500 ms model 5 is sent the status request, and a printer of another type starts printing at
// once. With lastSend at 0, later passes look for the one-byte answer.
void TCPPrinterVerify() {
  TcpPrinter& p = P();
  Log_entry("TCPPrinterVerify");
  const DWORD now = GetTickCount();
  const bool model5 = g_pSettings->PrinterType == kStatusModel;
  if (p.lastSend != 0) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 is
    // 0x200, or 512 ms, so the wait is over.
    if (now - p.lastSend < kWakeSettleMs) return;
    p.checkStart = now;
    p.lastSend = 0;
    if (!model5) {
      Start_printing();
      return;
    }
    if (send(p.socket, reinterpret_cast<const char*>(kStatusRequest), sizeof kStatusRequest, 0) < 0)
      Fail(kNoAnswer);
    return;
  }
  char answer = 0;
  const int got = recv(p.socket, &answer, 1, 0);
  if (got == 1) {
    const BYTE status = static_cast<BYTE>(answer);
    // The error bits are tested before the paper bit: a status of 0x03 (0x03 & 0x06 = 0x02) shows
    // the printer error message, not paper out. A status of 0x08 has none of these bits and starts
    // the job.
    if (model5 && (status & 0x06)) {
      p.message = kMessagePrinterError;
      Fail(kPrinterReportsError);
    } else if (model5 && (status & 0x01)) {
      p.message = kMessagePaperOut;
      Fail(kPrinterReportsError);
    } else {
      Start_printing();
    }
    return;
  }
  if (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
    if (now - p.checkStart <= kAnswerWaitMs) return;
    if (p.verifyRetries < kWakeRetries) {
      // Wake_step then sends the wake string again and sets lastSend, so both phases run anew.
      ++p.verifyRetries;
      p.state = kTcpWake;
    } else {
      Fail(kNoAnswer);
    }
    return;
  }
  // Reached when the printer has closed the connection (recv gives 0) and on socket errors other
  // than would-block.
  Fail(kNoAnswer);
}

void TCPPrinterPrint() {
  TcpPrinter& p = P();
  Log_entry("TCPPrinterPrint");
  const DWORD pacing = g_pSettings->PingSetting76;
  // With pacing set, a pass that comes too early does nothing and the loop below stops after one
  // piece, so the pieces of a job leave more than `pacing` milliseconds apart.
  if (pacing && GetTickCount() - p.lastSend <= pacing) return;
  const DWORD size = p.sizes[0];
  while (p.sent < size) {
    // A 600-byte job goes out as 256, 256 and 88 bytes; an empty job skips the loop and counts as
    // sent.
    const int piece = static_cast<int>(size - p.sent < kPiece ? size - p.sent : kPiece);
    const int n = send(p.socket, reinterpret_cast<const char*>(p.jobs[0] + p.sent), piece, 0);
    if (n < 0) {
      // The socket is full for now: `sent` stands at the first unsent byte, and the next pass goes
      // on from there.
      if (WSAGetLastError() == WSAEWOULDBLOCK) break;
      Fail(kJobSendFailed);
      return;
    }
    p.sent += static_cast<DWORD>(n);
    p.lastSend = GetTickCount();
    if (pacing) break;
  }
  if (p.sent >= size) p.state = kTcpJobSent;
  Net_services().shell.check_timeouts(1);
}

// With printer messages on, outside a WEB session, the result message is shown and the job stays
// in slot 0 while the machine waits. Otherwise the job is dropped, and the completion message
// appears only when no other job follows.
void TCPPrinterReprint() {
  Log_entry("TCPPrinterReprint");
  if (g_pSettings->PrinterMessagesEnabled == 1 && !Web_session_active()) {
    if (Message_being_drawn()) return;
    Net_services().display.display_status_message(kStatusResult);
    P().state = kTcpWaitingForUser;
    return;
  }
  if (P().jobs[1]) {
    TCPEndPrintJob();
    return;
  }
  if (Message_being_drawn()) return;
  Net_services().display.display_status_message(kStatusComplete);
  TCPEndPrintJob();
}

// Four lines of the emulator message the record names.
void Show_error_lines(int count, int holdLevel) {
  char slots[4][31];
  const char* lines[4] = {};
  for (int line = 0; line < count && line < 4; ++line)
    lines[line] = Get_emulator_message(static_cast<int>(P().message), line, slots[line], sizeof slots[line], 20, 0);
  Net_services().shell.display_kov_message(lines[0], lines[1], lines[2], lines[3], holdLevel);
}

void Ask_for_address() {
  WCHAR value[kAddressPromptMax + 1];
  const char16_t initial[] = u"0.0.0.0:515";
  memcpy(value, initial, sizeof initial);
  if (Show_input_dialog_default(Get_main_window(), kAddressPrompt, u"Printer Address Required", value,
                                kAddressPromptMax)) {
    char text[kAddressPromptMax * 3 + 1];
    const int length = Wide_to_narrow(text, value, sizeof text);
    Select_tcp_printer(text, length);
    // Closing leads to idle, where the job still in slot 0 starts a connection to the new address.
    // An entry that Select_tcp_printer refuses leaves the address empty and so brings the prompt
    // back.
    P().state = kTcpClose;
    return;
  }
  if (Web_session_active()) {
    Net_services().shell.display_kov_message("Printer not linked. ", "  Scan printer ID.  ", nullptr,
                                             nullptr, 2);
    Net_services().display.display_status_message(kStatusPrompt);
    return;
  }
  Error_beep();
  Net_services().shell.display_kov_message("Printer not linked. ", "  Scan printer ID.  ", "  <CLEAR> = Abort   ",
                                           nullptr, 0);
  Net_services().display.display_status_message(kStatusPrompt);
  P().state = kTcpWaitingForUser;
}

void TCPPrinterError() {
  TcpPrinter& p = P();
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kMask, "TCPPrinterError() error: %d", static_cast<int>(p.error));
  // Error 900, or a number outside the list, is not put to the user: the jobs are thrown away and
  // the connection is closed.
  if (p.error <= kUnknownState || p.error > kJobSendFailed) {
    p.message = kMessageGeneric;
    TCPPrintFreeAllJobs();
    p.state = kTcpClose;
    return;
  }
  // The state stays kTcpError, so the report is made on a later pass.
  if (Message_being_drawn()) return;
  if (p.error == kNoAddress || p.error == kLookupFailed) {
    Ask_for_address();
    return;
  }
  if (Web_session_active()) {
    Show_error_lines(2, 2);
    Net_services().display.display_status_message(kStatusPrompt);
    return;
  }
  Error_beep();
  Show_error_lines(4, 0);
  Net_services().display.display_status_message(kStatusPrompt);
  // TCPPrinterWake does nothing in this state; it lasts until a call such as Set_tcp_printer_state
  // or TCPEndPrintJob moves the machine on.
  p.state = kTcpWaitingForUser;
}

}  // namespace

void TCPPrinterWake() {
  TcpPrinter& p = P();
  // A step may draw a message or open the address prompt, and a nested idle pass in there could
  // call this again; the cleared guard makes the inner call return. Each step comes back to the
  // end of this function, which sets the guard again.
  if (!p.stepGuard) return;
  p.stepGuard = 0;
  Log_entry("TCPPrinterWake");
  switch (p.state) {
    case kTcpIdle:
      if (p.jobs[0]) p.state = kTcpConnect;
      break;
    case kTcpConnect:
      TCPPrinterConnect();
      break;
    case kTcpConnectPending:
      TCPPrintConnectPending();
      break;
    case kTcpWake:
      Wake_step();
      break;
    case kTcpVerify:
      TCPPrinterVerify();
      break;
    case kTcpPrint:
      TCPPrinterPrint();
      break;
    case kTcpJobSent:
      TCPPrinterReprint();
      break;
    case kTcpClose:
      TCPPrinterClose();
      break;
    case kTcpError:
      TCPPrinterError();
      break;
    case kTcpWaitingForUser:
      break;
    default:
      Fail(kUnknownState);
      break;
  }
  p.stepGuard = 1;
}

int TCPPrintBarcode(const BYTE* bytes, int length) {
  TcpPrinter& p = P();
  Log_entry("TCPPrintBarcode");
  // The queue has no gaps, since TCPEndPrintJob moves the jobs up, so the first null is its end
  // and jobs print in the order they came.
  int slot = 0;
  while (slot < kTcpPrinterJobs && p.jobs[slot]) ++slot;
  if (slot == kTcpPrinterJobs) {
    Log_text(LOG_WARNING, "Printer data discarded");
    return 0;
  }
  if (!bytes || length < 0) length = 0;
  // A null pointer marks a free slot, so an empty job still needs a block; one byte is asked for
  // because malloc(0) may return null.
  BYTE* copy = static_cast<BYTE*>(malloc(length ? static_cast<size_t>(length) : 1));
  if (!copy) {
    Log_text(LOG_WARNING, "Out of memory");
    return 0;
  }
  if (length) memcpy(copy, bytes, static_cast<size_t>(length));
  p.jobs[slot] = copy;
  p.sizes[slot] = static_cast<DWORD>(length);
  return 1;
}

void Select_tcp_printer(const char* text, int length) {
  TcpPrinter& p = P();
  Log_entry("Select_tcp_printer");
  if (!text || length < 0) length = 0;
  int end = 0;
  while (end < length && text[end] != '\0') ++end;
  int colon = 0;
  while (colon < end && text[colon] != ':') ++colon;
  WORD port = kTcpPrinterDefaultPort;
  bool portValid = true;
  if (colon < end) {
    // The number as a plain conversion reads it (blanks, a sign, digits);
    // one that names no port (none, 0, above 65535) is refused rather than
    // cut to another port.
    int at = colon + 1;
    while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
    const bool negative = at < end && text[at] == '-';
    if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
    // Reading stops once the value passes 65535, so a long row of digits cannot overflow. 70000 is
    // refused, 9100x gives 9100, and no digits leave 0, which is refused too.
    long value = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9' && value <= 65535) value = value * 10 + (text[at++] - '0');
    portValid = !negative && value >= 1 && value <= 65535;
    port = static_cast<WORD>(portValid ? value : 0);
  }
  if (colon > kTcpPrinterAddressMax || !portValid) {
    p.address[0] = '\0';
    Error_beep();
    return;
  }
  // `colon` is at most 39 here, which leaves the 40th byte for the zero.
  memcpy(p.address, text, static_cast<size_t>(colon));
  p.address[colon] = '\0';
  p.port = port;
  if (g_pSettings) g_pSettings->PrintSetting163 = 1;
}

int Tcp_printer_configured() { return P().address[0] != '\0'; }

const char* Get_tcp_printer_address() { return P().address; }

void Set_tcp_printer_state(DWORD state) { P().state = state; }

int Tcp_printer_prompt_key(int* out) {
  if (!Key_queue_not_empty()) return 0;
  const int kind = Get_queued_key_kind();
  if (kind == kKeyKindKey) {
    // The key is only looked at, and taken once it is known to answer; another key falls through
    // to be discarded.
    const WORD key = Peek_queued_key();
    if (key == 13 || key == 27) {
      Get_next_key();
      if (out) *out = key == 13 ? 1 : 0;
      return 1;
    }
  } else if (kind == kKeyKindScan) {
    // A scan may name the printer: it is handled now and answers the prompt.
    Net_services().shell.process_keyboard_input();
    if (out) *out = 1;
    return 1;
  }
  Discard_queued_keys();
  Error_beep();
  return 0;
}

// Jobs A, B, C become B, C and two free slots. B then goes out over the open connection without a
// new connect, wake-up or status check.
int TCPEndPrintJob() {
  TcpPrinter& p = P();
  Log_entry("TCPEndPrintJob");
  free(p.jobs[0]);
  for (int slot = 1; slot < kTcpPrinterJobs; ++slot) {
    p.jobs[slot - 1] = p.jobs[slot];
    p.sizes[slot - 1] = p.sizes[slot];
  }
  p.jobs[kTcpPrinterJobs - 1] = nullptr;
  p.sizes[kTcpPrinterJobs - 1] = 0;
  if (p.jobs[0]) {
    Start_printing();
    return 0;
  }
  p.state = kTcpClose;
  return 1;
}

void TCPPrintFreeAllJobs() {
  TcpPrinter& p = P();
  Log_entry("TCPPrintFreeAllJobs");
  // Stopping at the first empty slot relies on the queue having no gaps. The state is left to the
  // caller.
  for (int slot = 0; slot < kTcpPrinterJobs && p.jobs[slot]; ++slot) {
    free(p.jobs[slot]);
    p.jobs[slot] = nullptr;
    p.sizes[slot] = 0;
  }
}

// Address, port and queued jobs are kept: if a job still waits, the idle step starts a new
// connection for it.
void TCPPrinterClose() {
  TcpPrinter& p = P();
  Log_entry("TCPPrinterClose");
  if (p.socket != INVALID_SOCKET) Log_text(LOG_VERBOSE, "  Closing the socket");
  Close_socket();
  p.lastSend = 0;
  p.connectRound = 0;
  p.state = kTcpIdle;
}

void Reset_tcp_printer() {
  // Must come before the assignment below, which overwrites the job pointers.
  TCPPrintFreeAllJobs();
  Close_socket();
  g_TcpPrinter = {kTcpIdle, {}, {}, {}, kTcpPrinterDefaultPort, INVALID_SOCKET, 0, 0, 0, 0, 0, 0, 0, 16, 1};
}
