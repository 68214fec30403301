#include "client/net/telnet_filter.h"

#include <cstring>

#include "client/net/tcp_session.h"
#include "client/net/telnet_negotiation.h"
#include "shared/log/logging.h"

namespace {

void Log_command(const char* name) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, "Received TELNET command:  %s", name);
}

// The commands that are only logged (NOP to GO AHEAD).
void Log_unhandled(unsigned char command) {
  static const char* const kNames[] = {"NOP",          "DATA_MARK",     "BREAK",
                                       "INTERRUPT_PROCESS", "ABORT_OUTPUT", "ARE_YOU_THERE",
                                       "ERASE_CHAR",   "ERASE_LINE",    "GO_AHEAD"};
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_TELNET, "*** Need to handle TELNET command:  %s", kNames[command - kTelnetNop]);
  }
}

// The byte after an IAC outside a subnegotiation (not 255 or EOR).
void Start_command(TcpSocketRecord* record, unsigned char command) {
  static const char* const kVerbs[] = {"WILL.", "WONT.", "DO.", "DONT."};
  if (command == kTelnetSe) {
    Log_command("SE");
  } else if (command >= kTelnetNop && command <= kTelnetGoAhead) {
    Log_unhandled(command);
  } else if (command == kTelnetSb || (command >= kTelnetWill && command <= kTelnetDont)) {
    Log_command(command == kTelnetSb ? "SB" : kVerbs[command - kTelnetWill]);
    record->held_subnegotiation[0] = command;
    record->held_count = 1;
  } else if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_TELNET, "*** Received unknown TELNET command: %02X", command);
  }
}

void Hold(TcpSocketRecord* record, unsigned char byte) {
  if (record->held_count >= kHeldSubnegotiationSize) return;
  record->held_subnegotiation[record->held_count++] = byte;
  if (record->held_count == kHeldSubnegotiationSize && Log_enabled(LOG_VERBOSE)) {
    // The answers depend only on the first parameters.
    Log_line(LOG_VERBOSE, LOGMOD_TELNET, "Long subnegotiation: bytes past %d are skipped",
             kHeldSubnegotiationSize - 1);
  }
}

// One byte of a command in progress: the option after a verb, or a byte of
// a subnegotiation. A lone 255 inside a subnegotiation waits in the
// IAC-pending flag.
void Command_byte(TcpSocketRecord* record, unsigned char byte) {
  const unsigned char command = record->held_subnegotiation[0];
  if (command != kTelnetSb) {
    record->held_count = 0;
    Telnet_negotiate_option(record, command, byte);
    return;
  }
  if (!record->iac_pending) {
    if (byte == kTelnetIac) {
      record->iac_pending = 1;
    } else {
      Hold(record, byte);
    }
    return;
  }
  record->iac_pending = 0;
  if (byte == kTelnetIac) {
    Hold(record, byte);
    return;
  }
  // The subnegotiation ends here, with its SE or cut off by another command.
  unsigned char parameters[kHeldSubnegotiationSize];
  int length = record->held_count - 1;
  memcpy(parameters, record->held_subnegotiation + 1, size_t(length));
  record->held_count = 0;
  if (byte == kTelnetSe) {
    Log_command("SE");
    Telnet_subnegotiation(record, parameters, length);
  } else {
    if (Log_enabled(LOG_INFO)) {
      Log_line(LOG_INFO, LOGMOD_TELNET, "Subnegotiation without SE dropped for session %d", record->session);
    }
    Start_command(record, byte);
  }
}

}  // namespace

void Telnet_end_of_record(TcpSocketRecord* record, unsigned char* data, int* count, int capacity) {
  if (!record || !data || !count || *count <= 0 || record->raw_mode) return;
  int length = *count;
  if (record->held_count == 0 && record->iac_pending) {
    // The 255 that ended the previous block leads this one.
    record->iac_pending = 0;
    if (length < capacity) {
      memmove(data + 1, data, size_t(length));
      data[0] = kTelnetIac;
      ++length;
    } else if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_TELNET, "No room for the held IAC of session %d", record->session);
    }
  }
  const bool connected = record->state == SOCKET_CONNECTED;
  int kept = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char byte = data[i];
    if (record->held_count > 0) {
      Command_byte(record, byte);
    } else if (!record->iac_pending) {
      if (byte == kTelnetIac) {
        record->iac_pending = 1;
      } else {
        data[kept++] = byte;
      }
      continue;
    } else {
      record->iac_pending = 0;
      if (byte == kTelnetIac || byte == kTelnetEor) {
        // Kept escaped: the record cutter tells them apart.
        data[kept++] = kTelnetIac;
        data[kept++] = byte;
        if (byte == kTelnetEor) Log_command("EOR_MARKER");
        continue;
      }
      Start_command(record, byte);
    }
    if (connected && record->state != SOCKET_CONNECTED) {
      // The negotiation ended the connection: the rest is not host data.
      kept = 0;
      break;
    }
  }
  *count = kept;
}

int Telnet_undo_iac_doubling(unsigned char* data, int length) {
  if (!data || length <= 0) return 0;
  int kept = 0;
  for (int i = 0; i < length; ++i) {
    data[kept++] = data[i];
    if (data[i] == kTelnetIac && i + 1 < length && data[i + 1] == kTelnetIac) ++i;
  }
  return kept;
}
