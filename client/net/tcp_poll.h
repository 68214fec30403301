// Connection polling and reading: one non-blocking pass over the sessions
// moves each started connection on (connect completion, SSL or SSH link
// negotiation, proxy handshake) and reads the connected ones, cutting what
// arrives into host records at telnet end-of-record marks where the
// terminal type uses them; each record goes to the session runtime as TCP
// event 5.
#pragma once

#include "platform/windows.h"

struct TcpSocketRecord;

constexpr int kReadBufferSize = 2000;
// A pass reads a session's host data a read at a time until its socket has
// none left, or until it has read this many bytes or for this long: a
// flood drains as fast as it is parsed, while the sessions after it, the
// keys and the console still come in every pass.
constexpr int kPassReadBytes = 1 << 20;
constexpr DWORD kPassReadMs = 10;
// Seconds a connect, an SSL or SSH negotiation or a proxy handshake may
// take.
constexpr int kConnectTimeoutSeconds = 30;

// Results of Tcp_complete_connect.
enum ConnectResult : int {
  CONNECT_DONE = 0,
  CONNECT_PENDING = 1,  // still connecting, or handed on to SSL or the handshake
  CONNECT_NOT_READY = 2,  // layer down or wrong state
  CONNECT_TIMED_OUT = 3,
  CONNECT_REFUSED = 4,
  CONNECT_FAILED = 5,     // the SSL link could not be opened
};

void Tcp_poll(int value = 0);
void Tcp_connect_step(int session);
int Tcp_complete_connect(TcpSocketRecord* record);
// 1 when data was delivered (only for a connected non-WEB session).
int Tcp_continue_read(int session);
// 1 when at least one host record was delivered.
int Tcp_read_continuation(int session);
// 1 when a read since the last call stopped on the pass's budget with the
// host's data still coming: the next pass should not wait for the tick.
// Asking clears it.
int Tcp_take_host_data_waiting();
// The next record: its length with `data` pointing at it (zero-terminated,
// in the shared read buffer); 0 nothing yet, -1 closed, -2 error, -3 layer
// down or not connected.
int Tcp_read(int session, BYTE** data, BYTE* eor, BYTE* more);
// 1 with the IAC's position when the bytes hold the record's IAC EOR: for a
// 3270 session the first one, for a 5250 session the one where the record
// length (the first two bytes, big-endian) says the record ends. The bytes
// are as the receive filter leaves them, a data byte 255 still doubled.
int Find_end_of_record(const BYTE* data, int length, int* position, int tn3270e, int is3270);

// The session's connection has ended: what was read of it and where its
// record stood are forgotten.
void Tcp_forget_read(int session);

// Test control: forgets held read bytes and the read-in-progress guard.
void Reset_tcp_poll();
