/*
 * Shows the client's own messages in the message line box and decides which key or timer ends each
 * one. Display_status_message and Display_numbered_notice fill the box through Show, which also
 * stores the message's kind and timer in g_MessageLines. Status_message_idle later looks at the
 * key queue and that timer and hands the key, or 0 for a timer, to Status_message_takes_key, which
 * acts by kind and may pass it on to Status_message_key. The about and server information screens
 * put their lines into the same shared state through ScreenLines. Printer messages tie the end of
 * a job or the closing of the printer to the end of their message.
 */
#include "client/display/status_messages.h"
#include "client/display/display_services.h"

#include <cstdio>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/net_identity.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "shared/terminal/terminal_types.h"
#include "client/display/terminal_display.h"
#include "client/net/printer_jobs.h"
#include "client/net/printer_release.h"
#include "client/net/tcp_printer.h"
#include "client/runtime/beeps.h"
#include "client/runtime/helpers.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/message_file.h"
#include "client/runtime/message_line_state.h"
#include "client/runtime/next_key.h"
#include "client/runtime/session.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/sounds.h"

namespace {

// Plain notices share this kind, so once one is shown its own number can no longer be told from
// g_MessageLines.
constexpr int kKindNotice = 3;  // ends by its timer, or without one on the next key
constexpr int kResultLinesMessage = 36;

constexpr int kKindDisconnectPrompt = 1;
constexpr int kKindExitPrompt = 2;
constexpr int kKindAbout = 29;
constexpr int kKindServerInformation = 30;
// A number in the emulator's message texts, not a status message: status message 48 is a different
// thing, the TCP/IP printer's prompt.
constexpr int kDisconnectMessage = 48;
constexpr int kDisconnectedStatusMessage = 37;
constexpr DWORD kReadPauseMs = 3000;
constexpr char kBanner[] = " Quorvane Sablirox  ";

// Every number asked for, also one that shows nothing, until Take_status_messages empties the
// list.
std::vector<int> g_shown;

bool Web_session() { return Session_emulation_type(g_nActiveSession) == EMULATION_WEB; }

int Show(int kind, int timer, const char* l1, const char* l2 = nullptr, const char* l3 = nullptr,
         const char* l4 = nullptr, const char* l5 = nullptr, const char* l6 = nullptr) {
  const int shown = Show_message_lines(l1, l2, l3, l4, l5, l6, 0);
  // The kind decides what the next key does and the timer when the message ends by itself; 0
  // seconds means no timer. All three are set on each call, so nothing of an earlier message's
  // timer lives on.
  g_MessageLines.statusKind = kind;
  g_MessageLines.autoClearSeconds = timer;
  g_MessageLines.autoClearStart = Get_unix_time(nullptr);
  return shown;
}

// The printer's error text for a notice: its own text when the device set
// one, else by state; null when there is no error.
const char* Printer_error_text(bool resultNotice) {
  const PrinterJob& job = g_PrinterJob;
  // Null is the only sign of no error. An unknown state gives an empty text, which callers still
  // treat as an error and beep for.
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

// Lines 0-3 of an emulator message, 20 characters each.
struct MessageText {
  char slots[4][kMessageLineWidth + 11];
  const char* lines[4];
  explicit MessageText(int message) {
    for (int line = 0; line < 4; ++line)
      lines[line] = Get_emulator_message(message, line, slots[line], sizeof slots[line], kMessageLineWidth, 0);
  }
};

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

// Messages 13 and 46: an error takes the place of the first line and the other three stay. There
// is no timer, as the answer (ENTER or R) is handled in Status_message_key.
int Print_result(int number) {
  MessageText text(kResultLinesMessage);
  if (const char* error = Printer_error_text(false)) {
    text.lines[0] = error;
    Error_beep();
  }
  return Show(number, 0, text.lines[0], text.lines[1], text.lines[2], text.lines[3]);
}

int Print_result_notice() {
  const char* error = Printer_error_text(true);
  if (error) {
    // Success over TCP/IP, or with PrinterMessagesEnabled at 2, shows nothing, so the printer is
    // closed here. Otherwise it is closed when message 37 ends, in Status_message_takes_key.
    Error_beep();
  } else if (Printer_port_type() == kPrinterPortTcp || g_pSettings->PrinterMessagesEnabled == 2) {
    Printer_close();
    return 0;
  }
  return Show(37, 3, " ", "  Printing:", error ? error : "      Complete", " ");
}

// Over TCP/IP the job ends without a message. Otherwise the job is ended when message 47 goes,
// which Status_message_takes_key sees to.
int Print_complete() {
  if (Printer_port_type() == kPrinterPortTcp) {
    if (TCPEndPrintJob()) Printer_close();
    return 0;
  }
  const bool web = Web_session();
  const int shown = Show(47, web ? 3 : 0, " ", "  Printing:", "      Complete", " ");
  // There is no timer outside a WEB session; this lets the next idle call without a waiting key
  // end the message.
  if (!web) g_MessageLines.oneShotIdle = 1;
  return shown;
}

int Library_error(bool beep) {
  if (beep) Error_beep();
  return Show(kKindNotice, 5, "Error initializing ", "the printer library.", " ", "Printing is ", "disabled.");
}

// Takes the offered key off the queue (a timer's evaluation offers none).
void Take_offered_key() {
  // The queue is checked first because the same handlers run for a timer, when there may be no key
  // to take.
  if (Key_queue_not_empty()) Get_next_key();
}

// Ends the TCP/IP job; the printer closes when no job is left.
void End_tcp_job() {
  if (TCPEndPrintJob()) Printer_close();
}


// The notices that end by their timer (or, without one, on the next key):
// number, timer, lines.
struct PlainNotice {
  int number;
  int timer;
  const char* lines[6];
};
constexpr PlainNotice kPlainNotices[] = {
    {8, 0, {"Error Opening the ", "Scan Decoder.", "Scanning Disabled."}},
    {12, 0, {"No terminal cfg ", "options are", "currently available."}},
    {14, 0, {"    Low Battery"}},
    {15, 0, {"    Low Battery", " ", "The radio connection", "  has been closed."}},
    {16, 2, {"     Mag Stripe", " Reader is enabled."}},
    {17, 3, {"     Mag Stripe", "  Reader timed out."}},
    {20, 0, {"The terminal type", "database cannot be", "found."}},
    {21, 0, {"The HostCfg database", "does not exist,", " and could not", "be created."}},
    {22, 0, {"The host field", "cannot be empty.", "Please input data", "or cancel."}},
    {35, 0, {" ", " Align Ifrared", "    Connection...", " "}},
    {36, 0, {" ", " Preparing", "    to Print...", " "}},
    {40, 0, {" No Terminal Config", "    Options are", "currently available.", " ", "Update config using",
             "the Desktop Utility."}},
    {50, 0, {"Attempting to enable", " Mag Stripe Reader."}},
    {51, 3, {"     Mag Stripe", "  Reader detected."}},
    {52, 3, {"     Mag Stripe", "  Reader removed."}},
    {53, 3, {"    RFID reader", "    not detected"}},
    {54, 3, {"    RFID reader", "      detected"}},
    {55, 3, {"    RFID reader", "      removed"}},
    {56, 0, {"Attempting to detect", "    RFID reader"}},
    {57, 0, {"Attempting to enable", "    RFID reader"}},
    {58, 2, {"    RFID reader", "     is enabled"}},
    {59, 3, {"Error while enabling", "    RFID reader"}},
    {60, 3, {"    RFID reader", "    is disabled"}},
    {61, 3, {"    RFID reader", "     timed out"}},
    {62, 3, {"    RFID reader", "    tags cleared"}},
    {63, 2, {"    RFID reader", "   queue is empty"}},
    {64, 2, {"    RFID reader", "  queue has 1 tag"}},
};

// Asked before the switch in Display_status_message, so a number in the table never gets to a case
// there.
const PlainNotice* Find_plain_notice(int number) {
  for (const PlainNotice& notice : kPlainNotices)
    if (notice.number == number) return &notice;
  return nullptr;
}

// A local screen in the message box: lines of 20 characters, blank-filled,
// anything longer cut.
class ScreenLines {
 public:
  template <typename... Args>
  void Add(const char* format, Args... args) {
    // Lines past the box's last one are dropped without notice, so the important ones have to be
    // added first.
    if (count_ >= kMessageLineMax) return;
    char line[128];
    qx_snprintf(line, sizeof line, format, args...);
    // Written straight into the shared message lines, before Show: a message on the screen loses
    // its text from the first Add on.
    char* out = g_MessageLines.lines[count_];
    const size_t length = strnlen(line, kMessageLineWidth);
    // Blank-filled so that nothing of a longer earlier line remains: "Local Session: 2" has 16
    // characters and gets 4 blanks.
    memset(out, ' ', kMessageLineWidth);
    memcpy(out, line, length);
    out[kMessageLineWidth] = 0;
    ++count_;
  }
  void Show(int kind) {
    // The new text is already in g_MessageLines.lines, so this relies on Clear_message_lines
    // leaving the text there; the count is set again after it.
    if (g_MessageLines.shown) Clear_message_lines();
    // Clearing may have drawn the host screen; the lines are ours again.
    g_MessageLines.count = count_;
    Display_services().draw_message_box(0);
    g_MessageLines.shown = 1;
    g_MessageLines.statusKind = kind;
    // No timer: these screens stay until a key ends them.
    g_MessageLines.autoClearSeconds = 0;
  }

 private:
  int count_ = 0;
};

// A wide text as narrow bytes (characters above 0xFF as '?'), cut to size.
void Narrow(const WCHAR* text, char* out, size_t size) {
  size_t n = 0;
  // Room is kept for the ending null, so `size` must be at least 1, and `text` must not be null;
  // the callers check that.
  for (; text[n] && n + 1 < size; ++n) out[n] = text[n] < 0x100 ? static_cast<char>(text[n]) : '?';
  out[n] = 0;
}

int Disconnect_prompt() {
  const MessageText text(kDisconnectMessage);
  return Show(kKindDisconnectPrompt, 0, text.lines[0], text.lines[1], text.lines[2], text.lines[3]);
}

int Exit_prompt() {
  char banner[kMessageLineWidth + 1];
  qx_snprintf(banner, sizeof banner, "      %s.", kBanner);
  return Show(kKindExitPrompt, 0, " ", "Press ENTER To Exit", banner, " ");
}

// Shows the lines and then holds the program so that they can be read.
int Show_and_pause(int timer, const char* l1, const char* l2, const char* l3, const char* l4 = nullptr,
                   const char* l5 = nullptr) {
  const int shown = Show(kKindNotice, timer, l1, l2, l3, l4, l5);
  // Blocks the calling thread. The timer started in Show before the wait, so a 5 second notice has
  // about 2 seconds left afterwards.
  Sleep_ms(kReadPauseMs);
  return shown;
}

}  // namespace

// Returns what Show_message_lines gave, or 0 for an unknown number and for messages that end their
// work without showing anything.
int Display_status_message(int number) {
  g_shown.push_back(number);
  if (const PlainNotice* notice = Find_plain_notice(number)) {
    const char* const* l = notice->lines;
    return Show(kKindNotice, notice->timer, l[0], l[1], l[2], l[3], l[4], l[5]);
  }
  switch (number) {
    case 1:
      return Disconnect_prompt();
    case 2:
      return Exit_prompt();
    case 13:
    case 46:
      return Print_result(number);
    case 25: {
      const int shown = Library_error(false);
      // The WEB connection is told that printing is over even though it failed here, as for
      // message 45 below.
      Display_services().web_connection_print_complete(g_nActiveSession, 0);
      return shown;
    }
    case 26:
    case 44: {
      // These two kinds take no keys: Status_message_takes_key answers 0 for them and leaves the
      // key in the queue.
      char name[kMessageLineWidth + 1];
      qx_snprintf(name, sizeof name, "      %s", Printer_language_name());
      return Show(number, 0, " ", " Printing...", name, " ");
    }
    case 37:
      return Print_result_notice();
    case 38:
      return Show_and_pause(0, "Keyboard Error:", "  The keyboard will", "  be removed.");
    case 45: {
      const int shown = Library_error(true);
      Display_services().web_connection_print_complete(g_nActiveSession, 0);
      // With kind 45 the end of the message also closes the printer; as a plain notice it would
      // only be cleared.
      if (!shown) g_MessageLines.statusKind = 45;
      return shown;
    }
    case 47:
      return Print_complete();
    case 48:
      // Shows no lines of its own but changes how the message now standing ends. A WEB session
      // gives up its jobs at once and lets it go after 3 seconds; elsewhere the kind becomes 48
      // and the keys answer the printer's prompt.
      if (Web_session()) {
        TCPPrintFreeAllJobs();
        End_tcp_job();
        Display_services().web_connection_print_complete(g_nActiveSession, 0);
        g_MessageLines.statusKind = kKindNotice;
        g_MessageLines.autoClearSeconds = 3;
        g_MessageLines.autoClearStart = Get_unix_time(nullptr);
      } else {
        g_MessageLines.statusKind = 48;
      }
      return 0;
    case 49: {
      char address[kMessageLineWidth + 1];
      qx_snprintf(address, sizeof address, "    %s", Get_tcp_printer_address());
      return Show(49, 0, " ", "  Connecting to:", address, " ");
    }
    default:
      return 0;
  }
}

int Display_numbered_notice(int number, int value) {
  g_shown.push_back(number);
  // One line of the box plus the null: a formatted text that is too long is cut and cannot spill
  // into the next line.
  char line[kMessageLineWidth + 1];
  switch (number) {
    case 7:
      qx_snprintf(line, sizeof line, "Index %d.", value);
      return Show(kKindNotice, 0, "Invalid Keyboard", line, "Unable to load", "the keyboard.");
    case 9:
      qx_snprintf(line, sizeof line, "%d", value);
      return Show(kKindNotice, 0, "Scanning Error", "Battery Level", line);
    case 18:
      qx_snprintf(line, sizeof line, "     (Error: %ld)", static_cast<long>(value));
      return Show(kKindNotice, 5, "   The Mag Stripe", "   Reader failed", "   initialization.", line);
    case 19:
      qx_snprintf(line, sizeof line, "Error %d.", value);
      return Show(kKindNotice, 0, "   The Mag Stripe", "  read failed with", line);
    case 27:
      qx_snprintf(line, sizeof line, "Printer %d, ", value);
      // Holds the program for 3 seconds before returning, unlike the other notices here.
      return Show_and_pause(5, "The selected type, ", line, "is invalid. ", "Printing is ", "disabled.");
    case 65:
      qx_snprintf(line, sizeof line, "  queue has %d tags", value);
      return Show(kKindNotice, 3, "    RFID reader", line);
    default:
      return 0;
  }
}

// Returns 1 when the message was cleared here and 0 when it stays, the prompt is still open or
// another step has taken over. The offered key is still in the queue on entry, so a case that uses
// it takes it off first.
int Status_message_key(WORD key) {
  switch (g_MessageLines.statusKind) {
    case kKindDisconnectPrompt:
      Take_offered_key();
      // ENTER, line feed or Y closes the session; any other key just ends the prompt and leaves
      // the session connected.
      if (key == 13 || key == 10 || key == 'Y' || key == 'y') {
        Telnet_close_session(g_nActiveSession, 1, 0);
        // Closing may leave no telnet record, hence the check before its status text is replaced.
        if (TelnetSession* telnet = Get_telnet_session(g_nActiveSession)) {
          const MessageText text(kDisconnectedStatusMessage);
          qx_snprintf(telnet->status_text, sizeof telnet->status_text, "%s", text.lines[0]);
        }
      }
      Clear_message_lines();
      return 1;
    case kKindExitPrompt:
      Take_offered_key();
      // ENTER posts the menu command and leaves the prompt standing; other keys take the prompt
      // away.
      if (key == 13 || key == 10) {
        Display_services().post_menu_command_40027();
        return 0;
      }
      Clear_message_lines();
      return 1;
    case kKindAbout:
      Take_offered_key();
      // With a session running, the key leads on from the about screen to the server information,
      // which replaces it or clears it for an emulation it has nothing to tell about.
      if (Session_emulation_type(g_nActiveSession) != EMULATION_NONE) {
        Show_server_information();
        return 0;
      }
      Clear_message_lines();
      return 1;
    case kKindServerInformation:
      Take_offered_key();
      Clear_message_lines();
      return 1;
    case 13:
      Take_offered_key();
      // Outside a WEB session the user must decide: R prints again, ENTER ends the message, and
      // other keys are swallowed while it stays. In a WEB session any key ends it.
      if (!Web_session() && key != 13 && key != 10) {
        if (key == 'R' || key == 'r') {
          Reprint_barcode();
          Display_services().check_timeouts(1);
        }
        return 0;
      }
      Printer_close();
      Clear_message_lines();
      return 1;
    case 46:
      Take_offered_key();
      if (!Web_session() && key != 13 && key != 10) {
        // Reprinting is left to the TCP/IP printer's own states, so the message stays up and the
        // job is not ended.
        if (key == 'R' || key == 'r') Set_tcp_printer_state(kTcpWake);
        return 0;
      }
      End_tcp_job();
      Clear_message_lines();
      return 1;
    case 48: {
      int answer = 0;
      // The prompt gets no key number and none is taken off here; 0 means it has no answer yet, so
      // the message stays.
      if (!Tcp_printer_prompt_key(&answer)) return 0;
      if (answer) {
        Set_tcp_printer_state(kTcpClose);
      } else {
        // A zero answer drops the waiting jobs too, before the current one is ended.
        TCPPrintFreeAllJobs();
        End_tcp_job();
      }
      Clear_message_lines();
      return 1;
    }
    default:
      if (key) Take_offered_key();
      Clear_message_lines();
      return 1;
  }
}

// Called for a queued key, or with 0 when a timer has run out. Returns 1 when the message is
// finished, while 0 leaves it to the caller whether the message goes.
int Status_message_takes_key(WORD key) {
  switch (g_MessageLines.statusKind) {
    case 0:
    case 26:
    case 44:
    case 49:
      return 0;
    case 37:
    case 45:
      if (key) Take_offered_key();
      // The printer was kept open while its result was showing and is closed now, whether a key or
      // the timer ended the message.
      Printer_close();
      Clear_message_lines();
      return 1;
    case 47:
      if (key) Take_offered_key();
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
      // The key that ends a notice was for the notice: it goes no further
      // (an Escape would reach the host).
      if (key) Take_offered_key();
      Clear_message_lines();
      return 1;
  }
}

// Called when the program has time. A waiting key goes first, to the message if one is shown; only
// without one, or while keys are held for an inhibited session, is the timer looked at.
void Status_message_idle() {
  MessageLineState& state = g_MessageLines;
  if (Key_queue_not_empty()) {
    if (state.shown && state.statusKind) {
      // A message that does not take the key still gives way when the host waits to redraw or
      // answer, unless the display says it must stay.
      if (!Status_message_takes_key(Peek_queued_key()) &&
          (state.redrawPending || state.waitingForHostResponse) && !Display_services().message_lines_must_stay())
        Clear_message_lines();
      return;
    }
    // With input free the message is cleared and the key stays queued for the session.
    if (!Display_services().input_is_inhibited(g_nActiveSession)) {
      Clear_message_lines();
      return;
    }
    if (!g_pSettings->hold_keys_while_inhibited) {
      Clear_message_lines();
      Display_services().handle_session_input(g_nActiveSession);
      return;
    }
  }
  // With a start of 100 and 5 seconds the message stands through 104 and ends at 105.
  const bool timerRuns = state.autoClearSeconds > 0 &&
                         Get_unix_time(nullptr) - state.autoClearStart < state.autoClearSeconds;
  // Without a timer a message stays, unless oneShotIdle asked for its end at the first idle call.
  if (timerRuns || (state.autoClearSeconds <= 0 && !state.oneShotIdle)) return;
  state.oneShotIdle = 0;
  // The 0 stands for no key: it runs the same closing work a key would, such as ending a print
  // job. Kinds that answer 0 are cleared here.
  if (!Status_message_takes_key(0)) Clear_message_lines();
}

void Show_about_screen(int, int, int, int) {
  ScreenLines lines;
  const WCHAR* deviceType = Display_services().device_type();
  if (deviceType && deviceType[0]) {
    char type[kMessageLineWidth + 1];
    Narrow(deviceType, type, sizeof type);
    lines.Add("Sablirox %s", type);
  } else {
    lines.Add("%s", kBanner);
  }
  char version[kMessageLineWidth + 1];
  Narrow(g_pszVersion ? g_pszVersion : u"", version, sizeof version);
  lines.Add(" Version %s", version);
  const BYTE* mac = g_abDeviceMac;
  // An address of zeros means none was read, and its line is left out; so is the IP line below
  // when the address is 0.
  if (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5])
    lines.Add("MAC: %02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  g_dwDeviceIp = Read_ip_address();
  if (const DWORD ip = g_dwDeviceIp) {
    BYTE bytes[4];
    // Copied byte by byte as it lies in memory, in network order, so the first byte is the first
    // number shown.
    memcpy(bytes, &ip, sizeof bytes);
    lines.Add("IP: %d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  }
  if (const char* essid = Display_services().get_adapter_essid()) lines.Add("ESSID: %s", essid);
  if (g_nSessionCount > 0) {
    lines.Add("");
    // Sessions count from 0 inside and from 1 on the screen.
    lines.Add("Local Session: %d", g_nActiveSession + 1);
  }
  lines.Show(kKindAbout);
}

void Show_server_information() {
  const int session = g_nActiveSession;
  const DWORD type = Session_emulation_type(session);
  // For other emulations the standing message, such as the about screen, is cleared and nothing
  // follows.
  if (!Is_5250_emulation(type) && type != EMULATION_3270 && type != EMULATION_VTHP) {
    Clear_message_lines();
    return;
  }
  const TelnetSession* telnet = Get_telnet_session(session);
  const TcpSocketRecord* socket = Get_socket_record(session);
  ScreenLines lines;
  lines.Add("Server Information");
  lines.Add(" Host: %s", telnet ? telnet->display_name : "");
  // Four numbers of up to three digits and three dots make 15 characters, plus the null. It stays
  // empty without a socket or host address.
  char address[16] = "";
  if (socket && socket->host_address) {
    BYTE bytes[4];
    memcpy(bytes, &socket->host_address, sizeof bytes);
    qx_snprintf(address, sizeof address, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  }
  lines.Add(" IP: %s", address);
  // -1 for a missing session falls out of the range check below and shows as an error, so the
  // table is not read outside its bounds.
  const int index = telnet ? telnet->terminal_type_index : -1;
  lines.Add(" Type: %s", index >= 0 && index < kTerminalTypeCount ? g_TerminalTypes[index].name : "*error*");
  lines.Add("");
  lines.Add("Local Session: %d", session + 1);
  lines.Show(kKindServerInformation);
}

std::vector<int> Take_status_messages() {
  std::vector<int> shown;
  // The swap hands over the list and leaves an empty one behind, so each number is reported once.
  shown.swap(g_shown);
  return shown;
}
