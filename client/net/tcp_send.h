// Sending to a host: 255 bytes doubled, the end-of-record mark on request,
// through the proxy framing or the plain link, and what the socket cannot
// take at once kept in the session's own send list, so that its bytes leave
// in the order they were given and a host that reads nothing holds up no
// other session.
#pragma once

#include "platform/windows.h"

struct TcpSocketRecord;

// One waiting piece of data.
struct SendListBuffer {
  int32_t session;
  BYTE* data;           // private copy
  DWORD remaining;      // bytes not yet sent
  DWORD offset;         // of the first unsent byte
  SendListBuffer* next;
  DWORD capacity;       // bytes `data` has room for
};

struct SendList {
  SendListBuffer* head;
  SendListBuffer* tail;
  int32_t count;
  DWORD bytes;  // waiting, all buffers together
};
// One list per session.
constexpr int kSendListCount = 4;
extern SendList g_SendLists[kSendListCount];

// What a session's host may leave waiting. Past the first its host's data
// is not read (so a host that asks for replies and reads none gets no
// more) until the bytes drain below it again; data that would take them
// past the second is refused and the session is closed at the next poll,
// with its status text saying why.
constexpr DWORD kSendPauseBytes = 256 * 1024;
constexpr DWORD kSendLimitBytes = 4 * 1024 * 1024;
// The bytes waiting for the session (0 for a number without a list).
DWORD Send_bytes_waiting(int session);
// Whether reading the session's host waits for its sends to drain.
bool Tcp_reading_paused(int session);
// Closes each session whose data was refused, with its status text; called
// by the poll, outside any parsing.
void Close_sessions_over_send_limit();

int Send_host_bytes(int session, const BYTE* data, int length, int appendEor);
// Tcp_send's result; -2 when the layer is down, -3 without memory.
int Tcp_send_escaped(int session, const BYTE* data, int length, int appendEor);
// `length` (the rest waits in the send list), or -2 when the session is not
// connected.
int Tcp_send(int session, const BYTE* data, int length);
// Bytes written, 0, -2 (not connected) or a negative error.
int Tcp_send_now(int session, const BYTE* data, int length);
// Queues the bytes behind the session's waiting ones; refused (and the
// session marked for closing) past kSendLimitBytes.
void Add_send_buffer(int session, const BYTE* data, int length);
// Sends what waits, every session's list as far as its socket takes it; the
// last send's result (`value` when every list is empty).
int Send_buffer_list(int value);
// Drops what waits for the session (its connection has closed).
void Drop_send_list(int session);

bool Needs_iac_doubling(const TcpSocketRecord* record, const BYTE* data, int length);
// `out` holds 2 x length bytes.
void Double_iac_bytes(const BYTE* data, int length, BYTE* out, int* count);

// A pass that may send many times (the keys of one idle pass) gathers its
// sends: between Begin and End, the bytes for a connected session that
// Gather_sends_of named (one whose host answers nothing its keys wait
// for) wait in the send list, joined into one buffer per run of one session's bytes,
// and End sends them, one write per buffer as far as the socket takes
// them. Nestable. A poll flushes the list as ever, except the one poll
// Keep_gathered_through_next_poll asks to leave it (the pass's own idle
// step), so that any wait nested in the pass still sends.
void Begin_send_gather();
void Gather_sends_of(int session);
void End_send_gather();
void Keep_gathered_through_next_poll();
// Sends what a gathering holds now (a socket is about to close).
void Flush_gathered_sends();
// Tcp_poll's question, answered once.
bool Poll_keeps_gathered_sends();

// Test control: frees every waiting buffer and ends any gathering.
void Reset_send_list();
// Test control: writes made to the sockets so far.
int Tcp_writes_made();
