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

// Test control: frees every waiting buffer.
void Reset_send_list();
