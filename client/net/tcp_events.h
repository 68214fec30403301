// TCP events: every outcome of a connection reaches the session runtime
// through Tcp_event.
#pragma once

#include "platform/windows.h"

enum TcpEvent : int {
  TCP_EVENT_CONNECTED = 0,
  TCP_EVENT_REFUSED = 1,
  TCP_EVENT_TIMED_OUT = 2,
  TCP_EVENT_LOST = 3,            // lost or failed
  TCP_EVENT_CLOSED_BY_HOST = 4,
  TCP_EVENT_HOST_DATA = 5,       // data: a HostRecord
  TCP_EVENT_CONNECTING = 6,
  TCP_EVENT_IN_USE = 7,
  TCP_EVENT_BAD_ADDRESS = 8,
  TCP_EVENT_NO_SOCKET = 9,       // no socket, or the layer is down
  TCP_EVENT_TERMINAL_TYPE = 10,
  TCP_EVENT_ERROR = 11,
  TCP_EVENT_ADDRESSES = 12,
  TCP_EVENT_SSL_NEEDED = 13,
  TCP_EVENT_SSL_ERROR = 14,
  TCP_EVENT_SSL_VERIFY = 15,
  TCP_EVENT_SSH_NEEDED = 16,
  TCP_EVENT_SSH_FAILED = 17,
};

// One host record of a read (event 5). The data lies in the layer's read
// buffer, zero-terminated, valid until the next read.
struct HostRecord {
  BYTE eor;    // the record ended with IAC EOR
  BYTE more;   // further bytes of the same read are held
  WORD length;
  BYTE* data;
};

// One outcome of the session's connection: status texts, connection
// states, the start of the emulation, the resume of a lost proxy session
// and the failover to the next server entry. Events 10 (terminal type in
// the first byte), 11 (error number, a byte, the text length as 16 bits
// little-endian, the text from byte 4) and 12 (6-byte MAC, two bytes, the
// IPv4 address in network order) carry data; event 5 carries a HostRecord.
void Tcp_event(int session, int event, const void* data, int length);

// Starts the emulation the session's terminal type calls for (a running
// one of another type is stopped first); the start result, or 0 when the
// type is refused or the start failed (the session is then closed).
int Choose_session_emulation(int session);

// The host has asked for another terminal type after the last one of the
// table was offered twice: the session closes saying that the host
// refused every terminal type.
void Refused_every_terminal_type(int session);

// Scanned configuration command 0: does nothing; 1.
int Empty_scan_command_hook(int value);

// Watches every event before it is handled (the replay tool and tests);
// returns the observer it replaces.
using TcpEventObserver = void (*)(void* context, int session, int event, const void* data,
                                  int length);
TcpEventObserver Set_tcp_event_observer(TcpEventObserver observer, void* context);
