/*
 * Answers the host's option requests and subnegotiations for the sessions. A request enters
 * through Telnet_negotiate_option and normally ends in Answer_request, which compares it with the
 * session's bits in g_options and sends at most one three-byte reply. A subnegotiation enters
 * through Telnet_subnegotiation: terminal type and NEW-ENVIRON pass back through
 * Telnet_negotiate_option with kAnswerSubnegotiation, TN3270E has its own handler. How far the
 * fallback has got is kept in the TcpSocketRecord, the option bits here. Telnet_reset_negotiation
 * must run for a new connection, or bits left from the last one would suppress answers the host
 * waits for.
 */
#include "client/net/telnet_negotiation.h"

#include <bitset>
#include <cstring>

#include "client/net/net_services.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_log.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "client/net/window_title.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

constexpr int kFirst3270Type = 10;
constexpr int kLast3270Type = 17;
constexpr int kLastFallbackType = 26;
constexpr int kLuNameLength = 12;  // "IBM-3278-2-E"
// Both limits are exclusive: a letter is added to names of up to 9 characters and for counters 2
// to 27, which give A to Z.
constexpr int kMaxDeviceNameForLetter = 10;
constexpr int kLastLetterCounter = 28;

// What is in force on one connection: an option is ours once we agreed to
// the host's DO, the host's once we agreed to its WILL.
struct OptionStates {
  // Indexed by the option byte, so 256 bits cover its whole range.
  std::bitset<256> ours;
  std::bitset<256> hosts;
};
// Reached through States_of, which checks the session number first.
OptionStates g_options[kMaxSessions];

// A negotiation message under construction; never written past its end.
struct Message {
  BYTE bytes[512];
  int length = 0;
  bool overflow = false;

  // Once full, further bytes are dropped and overflow stays set. Send_message then discards the
  // whole message, so a subnegotiation cut off before its IAC SE is not sent.
  void Put(BYTE byte) {
    if (length >= int(sizeof bytes)) {
      overflow = true;
      return;
    }
    bytes[length++] = byte;
  }
  // Text inside a subnegotiation: a 255 is doubled so that it cannot end
  // the subnegotiation early.
  void Put_text(const char* text) {
    for (; text && *text; ++text) {
      Put(BYTE(*text));
      if (BYTE(*text) == kTelnetIac) Put(kTelnetIac);
    }
  }
  // The framing bytes go through Put, not Put_text: doubling this IAC would turn it into data.
  void Begin(BYTE option) {
    Put(kTelnetIac);
    Put(kTelnetSb);
    Put(option);
  }
  void End() {
    Put(kTelnetIac);
    Put(kTelnetSe);
  }
};


// Null for a session number outside the table; callers test for it before they touch the bits.
OptionStates* States_of(int session) {
  return session >= 0 && session < kMaxSessions ? &g_options[session] : nullptr;
}

int Send(TcpSocketRecord* record, const BYTE* bytes, int length) {
  if (!g_bTcpLayerUp) return 0;
  return Tcp_send(record->session, bytes, length);
}

void Send_message(TcpSocketRecord* record, const Message& message, const char* what) {
  if (message.overflow) {
    Log_telnet(LOG_WARNING, "Telnet answer %s does not fit its buffer: not sent", what);
    return;
  }
  Send(record, message.bytes, message.length);
}

// A name here does not mean the option is accepted: NAWS has one, yet Agrees refuses it. Null
// marks an option that is logged by number.
const char* Option_name(int option) {
  switch (option) {
    case kOptionBinary: return "TRANSMIT BINARY";
    case kOptionEcho: return "ECHO";
    case kOptionSuppressGoAhead: return "SUPPRESS_GO_AHEAD";
    case kOptionTerminalType: return "TERMINAL_TYPE";
    case kOptionEndOfRecord: return "END_OF_RECORD";
    case kOptionNaws: return "NAWS";
    case kOptionNewEnviron: return "NEW_ENVIRON";
    case kOptionTn3270e: return "TN_3270E";
    default: return nullptr;
  }
}

// Null when the offered index lies outside the table, which makes Agrees refuse the options that
// depend on the row.
const TerminalTypeEntry* Offered_row(const TcpSocketRecord* record) {
  int type = record->offered_terminal_type;
  return type >= 0 && type < kTerminalTypeCount ? &g_TerminalTypes[size_t(type)] : nullptr;
}

bool Is_3270_type(int type) { return type >= kFirst3270Type && type <= kLast3270Type; }

// The name counts as offered until a retry drops it. The drop is a separate flag, so device_name
// itself stays intact for NEW-ENVIRON.
bool Lu_name_offered(const TcpSocketRecord* record) {
  return record->device_name[0] && !record->lu_name_dropped;
}

// A TN3270E type: "IBM-327...-E" of 12 characters.
bool Offers_tn3270e(const TcpSocketRecord* record) {
  const TerminalTypeEntry* row = Offered_row(record);
  if (!row) return false;
  // The length test comes first so that name + length - 2 cannot point before the text.
  // "IBM-3278-2-E" passes with 12 characters; "IBM-3278-2" has 10 and fails.
  size_t length = strnlen(row->name, sizeof row->name);
  return length == kLuNameLength && strncmp(row->name, "IBM-327", 7) == 0 &&
         strcmp(row->name + length - 2, "-E") == 0;
}

// The flag is held twice, in the socket record and in the telnet session; setting both here keeps
// them in step.
void Set_tn3270e(TcpSocketRecord* record, BYTE on) {
  record->tn3270e_on = on;
  if (TelnetSession* telnet = Get_telnet_session(record->session)) telnet->tn3270e_mode = on;
}

void Report_offered_type(TcpSocketRecord* record) {
  BYTE type = BYTE(record->offered_terminal_type);
  Tcp_event(record->session, TCP_EVENT_TERMINAL_TYPE, &type, 1);
}

// Whether the client agrees to the option being switched on by a DO (our
// side) or a WILL (the host's side).
bool Agrees(const TcpSocketRecord* record, int verb, int option) {
  switch (option) {
    case kOptionBinary:
    case kOptionSuppressGoAhead:
      return true;
    case kOptionEcho:
      // The host may echo what we type; we never echo what it sends.
      return verb == kTelnetWill;
    // An empty row has no name to send later, so the option is refused at the start.
    case kOptionTerminalType: {
      const TerminalTypeEntry* row = Offered_row(record);
      return row && row->name[0];
    }
    // Depends on the row offered now, so the answer can change after a fallback to another type.
    case kOptionEndOfRecord: {
      const TerminalTypeEntry* row = Offered_row(record);
      return row && row->ibm;
    }
    case kOptionNewEnviron:
      return record->new_environ_on != 0;
    case kOptionTn3270e:
      return Offers_tn3270e(record);
    default:
      return false;
  }
}

// The verb picks the log text by its distance from WILL (251): DO is 253, so index 2. Other values
// would read outside the array.
void Send_answer(TcpSocketRecord* record, BYTE verb, int option) {
  static const char* const kNames[] = {"Sending WILL...", "Sending WONT...", "Sending DO...",
                                       "Sending DONT..."};
  Log_telnet(LOG_VERBOSE, "%s", kNames[verb - kTelnetWill]);
  const BYTE answer[3] = {kTelnetIac, verb, BYTE(option)};
  Send(record, answer, 3);
}

// RFC 854's loop rule: a request for the state already in force gets no
// answer; a refused switch-on always does.
void Answer_request(TcpSocketRecord* record, int verb, int option) {
  // Example with BINARY: the first DO sets the bit and sends WILL, a second DO finds the bit set
  // and stays silent. DONT clears it and sends WONT, a second DONT is ignored.
  OptionStates* states = States_of(record->session);
  if (!states) return;
  // DO and DONT speak of our side, WILL and WONT of the host's, so the same option number has two
  // independent states.
  const bool ours = verb == kTelnetDo || verb == kTelnetDont;
  const bool on = verb == kTelnetDo || verb == kTelnetWill;
  std::bitset<256>& inForce = ours ? states->ours : states->hosts;
  if (on && Agrees(record, verb, option)) {
    if (inForce[size_t(option)]) return;
    inForce[size_t(option)] = true;
    Send_answer(record, ours ? kTelnetWill : kTelnetDo, option);
    return;
  }
  if (!on && !inForce[size_t(option)]) return;
  // A refused switch-on arrives here too. Clearing the bit keeps the table true when the client
  // had agreed earlier but no longer does.
  inForce[size_t(option)] = false;
  Send_answer(record, ours ? kTelnetWont : kTelnetDont, option);
}

// Keeps no state bit, so a repeated DO is answered again. The other verbs are replies to our own
// request and get no answer, which would start a loop.
void Answer_timing_mark(TcpSocketRecord* record, int verb) {
  if (verb == kTelnetDo) {
    Log_telnet(LOG_VERBOSE, "*** Received Timing Mark Request ***");
    Send_answer(record, kTelnetWont, kOptionTimingMark);
  } else {
    Log_telnet(LOG_VERBOSE, "*** Received Timing Mark Response ***");
  }
}

// Each SEND from the host moves one step on. With type 12 and the name LU1, the first answer is
// row 12 with "@LU1", the second row 12 alone, the third row 13 if that row has a name. The order
// of the branches makes this sequence: the LU name is given up before the type is.
void Send_terminal_type(TcpSocketRecord* record) {
  int type = record->offered_terminal_type;
  if (!record->terminal_type_asked) {
    record->terminal_type_asked = 1;
  } else if (Lu_name_offered(record) && Is_3270_type(type)) {
    // Stays set for the later types as well, so the name does not come back after a fallback.
    record->lu_name_dropped = 1;
    Log_telnet(LOG_INFO, "Trying 3270 again without LU Name value.");
  } else if (type >= 0 && type < kLastFallbackType && g_TerminalTypes[size_t(type) + 1].name[0]) {
    // Stored and local type advance together, because the name and the event below must describe
    // the new row. An empty row or type 26 ends the walk.
    record->offered_terminal_type = ++type;
    Log_telnet(LOG_INFO, "*! Term Type Neg. fallback to: %d", type);
    Log_telnet(LOG_INFO, "The host asked for another terminal type than %s; offering %s",
               g_TerminalTypes[size_t(type) - 1].name, g_TerminalTypes[size_t(type)].name);
  } else if (!record->last_type_repeated) {
    // The last type once more tells the host the list has ended; asked
    // again after that, it has refused every type.
    record->last_type_repeated = 1;
  } else {
    Refused_every_terminal_type(record->session);
    return;
  }
  const char* name = "";
  // The custom name covers each type above kFirstVtHpTerminalType, so a fallback among them
  // changes the index but not the name sent.
  if (type > kFirstVtHpTerminalType && g_szCustomVtTerminalType[0]) {
    name = g_szCustomVtTerminalType;
  } else if (type >= 0 && type < kTerminalTypeCount) {
    name = g_TerminalTypes[size_t(type)].name;
  }
  Message message;
  message.Begin(kOptionTerminalType);
  message.Put(kSubIs);
  message.Put_text(name);
  // Tested after the steps above, so a retry that has just dropped the LU name sends the type
  // without the "@" part.
  if (Lu_name_offered(record) && Is_3270_type(type)) {
    message.Put('@');
    message.Put_text(record->device_name);
  }
  message.End();
  Send_message(record, message, "TERMINAL-TYPE IS");
  Log_telnet(LOG_VERBOSE, "Sent IAC SE SB TERMINAL TYPE IS %s IAC SE.", name);
  Report_offered_type(record);
}

// Writes one type byte, the name, the VALUE byte and the value. An empty value still gets its
// VALUE byte. Unlike Put_text, this needs non-null texts.
void Put_variable(Message& message, BYTE kind, const char* name, const char* value) {
  message.Put(kind);
  // RFC 1572: the type bytes inside a name or value are escaped.
  auto put = [&](const char* text) {
    for (; *text; ++text) {
      BYTE byte = BYTE(*text);
      // kEnvironUserVar is 3, the highest of the four codes, so one comparison catches them: a
      // data byte 2 goes out as 2 2.
      if (byte <= kEnvironUserVar) message.Put(kEnvironEsc);
      message.Put(byte);
      if (byte == kTelnetIac) message.Put(kTelnetIac);
    }
  };
  put(name);
  message.Put(kEnvironValue);
  put(value);
}

// Sends the client's full set of non-empty values; the variables the host listed in its SEND are
// not looked at.
void Send_new_environ(TcpSocketRecord* record) {
  const int session = record->session;
  Message message;
  message.Begin(kOptionNewEnviron);
  message.Put(kSubIs);
  Put_variable(message, kEnvironUserVar, "IBMRSEED", "");
  if (record->device_name[0]) {
    // The letter goes on a copy, so that the next request starts from the plain name again and
    // letters do not pile up.
    char name[sizeof record->device_name + 1];
    qx_snprintf(name, sizeof name, "%s", record->device_name);
    int counter = record->device_name_counter;
    // Counter 0 sends the plain name and stays 0. Counter 1 also sends it plain but moves to 2;
    // then 2 + 63 = 65 gives "A", 27 gives "Z", and from 28 on the plain name returns. A host that
    // asks again because the name was taken thus gets a different one.
    if (counter > 0) {
      size_t length = strlen(name);
      if (counter > 1 && length < kMaxDeviceNameForLetter && counter < kLastLetterCounter) {
        name[length] = char(counter + 63);
        name[length + 1] = '\0';
      }
      ++record->device_name_counter;
      Update_window_title(session);
    }
    Put_variable(message, kEnvironUserVar, "DEVNAME", name);
  }
  // Without a host character set, keyboard type, code page and character set are left out
  // together.
  if (DWORD charset = Net_services().code_pages.get_host_character_set_id(session)) {
    char number[16];
    Put_variable(message, kEnvironUserVar, "KBDTYPE", record->keyboard_type[0] ? record->keyboard_type : "USB");
    const DWORD codePage = Net_services().code_pages.get_host_code_page_id(session);
    qx_snprintf(number, sizeof number, "%u", unsigned(codePage));
    Put_variable(message, kEnvironUserVar, "CODEPAGE", number);
    qx_snprintf(number, sizeof number, "%u", unsigned(charset));
    Put_variable(message, kEnvironUserVar, "CHARSET", number);
  }
  const char* user = record->auto_signon[SIGNON_USER];
  const char* password = record->auto_signon[SIGNON_PASSWORD];
  // USER goes as a standard variable, the IBM names as user variables; empty values are skipped.
  if (user[0]) Put_variable(message, kEnvironVar, "USER", user);
  if (password[0]) Put_variable(message, kEnvironUserVar, "IBMSUBSPW", password);
  // Pairs each name with its index, because this order differs from that of the SignonValue enum.
  static const struct {
    const char* name;
    int value;
  } kSignon[] = {{"IBMCURLIB", SIGNON_LIBRARY}, {"IBMIMENU", SIGNON_MENU}, {"IBMPROGRAM", SIGNON_PROGRAM}};
  for (const auto& item : kSignon) {
    const char* value = record->auto_signon[item.value];
    if (value[0]) Put_variable(message, kEnvironUserVar, item.name, value);
  }
  message.End();
  Send_message(record, message, "NEW-ENVIRON IS");
  // Keep the values out of this line: they can include the sign-on password.
  Log_telnet(LOG_VERBOSE, "Sent IAC SB NEW_ENVIRON IS ... IAC SE.");
}

void Send_device_type_request(TcpSocketRecord* record) {
  int type = record->offered_terminal_type;
  // Types 10, 11, 14 and 15 ask for IBM-3278-5-E, the others for IBM-3278-2-E; the name in the
  // type's own row is not used.
  bool wide = type == 10 || type == 11 || type == 14 || type == 15;
  Message message;
  message.Begin(kOptionTn3270e);
  message.Put(kTn3270eDeviceType);
  message.Put(kTn3270eRequest);
  message.Put_text(wide ? "IBM-3278-5-E" : "IBM-3278-2-E");
  // Here the LU name follows a CONNECT code, not the "@" used in the terminal type answer.
  if (Lu_name_offered(record)) {
    message.Put(kTn3270eConnect);
    message.Put_text(record->device_name);
  }
  message.End();
  Send_message(record, message, "TN3270E DEVICE-TYPE REQUEST");
}

// The client supports no TN3270E function: it asks for none and, asked
// for some, proposes none.
void Send_functions(TcpSocketRecord* record, BYTE subcommand) {
  Message message;
  message.Begin(kOptionTn3270e);
  message.Put(kTn3270eFunctions);
  message.Put(subcommand);
  message.End();
  Send_message(record, message, "TN3270E FUNCTIONS");
}

void Tn3270e_subnegotiation(TcpSocketRecord* record, const BYTE* data, int length) {
  // Missing bytes count as 0, which matches none of the codes below, so a short message falls
  // through without an answer.
  BYTE command = length > 0 ? data[0] : 0;
  BYTE detail = length > 1 ? data[1] : 0;
  switch (command) {
    case kTn3270eDeviceType:
      Log_telnet(LOG_VERBOSE, "Received 3270E DEVICE-TYPE subcommand option.");
      if (detail == kTn3270eReject) {
        // With no LU name left to give up, there is nothing else to try and the connection is
        // reported lost.
        if (!Lu_name_offered(record)) {
          Log_telnet(LOG_INFO, "TN3270E device type rejected for session %d", record->session);
          Tcp_event(record->session, TCP_EVENT_LOST, nullptr, 0);
          return;
        }
        record->lu_name_dropped = 1;
        // Replays the host's SEND DEVICE-TYPE to itself, so the request goes out again without
        // CONNECT. The flag is set first; a second reject therefore takes the lost path and cannot
        // loop.
        const BYTE again[] = {kOptionTn3270e, kTn3270eSend, kTn3270eDeviceType};
        Telnet_subnegotiation(record, again, int(sizeof again));
      } else if (detail == kTn3270eIs) {
        // The agreed device type switches the mode on before the functions are requested.
        Set_tn3270e(record, 1);
        Report_offered_type(record);
        Send_functions(record, kTn3270eRequest);
      }
      return;
    // A REQUEST that lists functions, such as one with length 3, is countered with an empty
    // REQUEST; an empty one, length 2, is accepted with IS.
    case kTn3270eFunctions:
      Log_telnet(LOG_VERBOSE, "Received 3270E FUNCTIONS subcommand option.");
      // FUNCTIONS IS ends the negotiation: whatever it lists, nothing is
      // answered.
      if (detail == kTn3270eRequest) Send_functions(record, length > 2 ? kTn3270eRequest : kTn3270eIs);
      return;
    case kTn3270eSend:
      Log_telnet(LOG_VERBOSE, "Received 3270E SEND subcommand option.");
      if (detail == kTn3270eDeviceType) Send_device_type_request(record);
      return;
    default:
      Log_telnet(LOG_VERBOSE, "*** Received unknown 3270E subnegotiation request: %02X", command);
      return;
  }
}

}  // namespace

// The option must lie in 0 to 255: Answer_request uses it as a bit index without a check.
void Telnet_negotiate_option(TcpSocketRecord* record, int verb, int option) {
  if (!record) return;
  // The value 1 cannot be confused with a received verb, since those run from 251 to 254.
  if (verb == kAnswerSubnegotiation) {
    if (option == kOptionTerminalType) Send_terminal_type(record);
    if (option == kOptionNewEnviron) Send_new_environ(record);
    return;
  }
  if (const char* name = Option_name(option)) Log_telnet(LOG_VERBOSE, "Received TELNET option:  %s", name);
  // Handled before the general path, whose state bits would silence repeated marks.
  if (option == kOptionTimingMark) {
    Answer_timing_mark(record, verb);
    return;
  }
  // These branches only choose the log line and level; the refusal itself comes from
  // Answer_request.
  if ((option >= 35 && option <= 38) || option > kOptionTn3270e) {
    if (verb == kTelnetDo || verb == kTelnetWill) {
      Log_telnet(LOG_INFO, "*** Received unknown TELNET option: %02X", option);
    }
  } else if (!Option_name(option) && (verb == kTelnetDo || verb == kTelnetWill)) {
    Log_telnet(LOG_VERBOSE, "*** Received TELNET option: %02X", option);
  }
  // Done even when the option was not in force, so the mode is off before the answer goes out.
  if (option == kOptionTn3270e && (verb == kTelnetDont || verb == kTelnetWont)) Set_tn3270e(record, 0);
  Answer_request(record, verb, option);
}

void Telnet_subnegotiation(TcpSocketRecord* record, const BYTE* data, int length) {
  if (!record || !data || length <= 0) return;
  const BYTE option = data[0];
  const BYTE subcommand = length > 1 ? data[1] : 0;
  switch (option) {
    case kOptionTerminalType:
    case kOptionNewEnviron:
      Log_telnet(LOG_VERBOSE, "Received TELNET subnegotiation option:  %s",
          option == kOptionTerminalType ? "TERMINAL_TYPE" : "NEW_ENVIRON");
      if (length > 1 && subcommand == kSubSend) {
        Log_telnet(LOG_VERBOSE, "Received SEND subcommand option.");
        Telnet_negotiate_option(record, kAnswerSubnegotiation, option);
      } else {
        Log_telnet(LOG_VERBOSE, "*** Received unknown TELNET subnegotiation request: %02X", subcommand);
      }
      return;
    case kOptionTn3270e:
      Log_telnet(LOG_VERBOSE, "Received TELNET subnegotiation option:  3270E");
      // The handler gets the data without the option byte; a length of 0 is allowed there.
      Tn3270e_subnegotiation(record, data + 1, length - 1);
      return;
    default:
      Log_telnet(LOG_VERBOSE, "*** Received unknown TELNET subnegotiation option: %02X", option);
      return;
  }
}

// Sends two bytes, so it suits commands without an option; WILL, WONT, DO and DONT need a third.
int Telnet_send_command_code(int session, BYTE code) {
  if (!g_bTcpLayerUp) return 0;
  Log_telnet(LOG_VERBOSE, "Sending Telnet Command: %02x", code);
  const BYTE command[2] = {kTelnetIac, code};
  return Tcp_send(session, command, 2);
}

// Leaves the fallback fields of the TcpSocketRecord untouched.
void Telnet_reset_negotiation(int session) {
  if (OptionStates* states = States_of(session)) *states = OptionStates{};
  if (TelnetSession* telnet = Get_telnet_session(session)) telnet->tn3270e_mode = 0;
}

// Checks the option's range itself, so callers may pass a number that is not a byte.
int Telnet_option_is_ours(int session, int option) {
  const OptionStates* states = States_of(session);
  return states && option >= 0 && option < 256 && states->ours[size_t(option)] ? 1 : 0;
}

int Telnet_option_is_hosts(int session, int option) {
  const OptionStates* states = States_of(session);
  return states && option >= 0 && option < 256 && states->hosts[size_t(option)] ? 1 : 0;
}
