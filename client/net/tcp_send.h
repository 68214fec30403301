// Sending to a host: 255 bytes doubled, the end-of-record mark on request,
// through the proxy framing or the plain link, and what the socket cannot
// take at once kept in one send list for all sessions, so that bytes leave
// in the order they were given.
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
};
extern SendList g_SendList;

int Send_host_bytes(int session, const BYTE* data, int length, int appendEor);
// Tcp_send's result; -2 when the layer is down, -3 without memory.
int Tcp_send_escaped(int session, const BYTE* data, int length, int appendEor);
// `length` (the rest waits in the send list), or -2 when the session is not
// connected.
int Tcp_send(int session, const BYTE* data, int length);
// Bytes written, 0, -2 (not connected) or a negative error.
int Tcp_send_now(int session, const BYTE* data, int length);
void Add_send_buffer(int session, const BYTE* data, int length);
// The last send's result (`value` when the list is empty).
int Send_buffer_list(int value);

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
