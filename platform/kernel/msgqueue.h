// Point-to-point message queues: a queue of whole messages with a reading
// end and a writing end, each a waitable handle (a reading end is signalled
// while a message waits, a writing end while there is room).
#pragma once

#include "platform/core/wintypes.h"

#ifndef ERROR_PIPE_NOT_CONNECTED
#define ERROR_PIPE_NOT_CONNECTED 233L
#endif

// MSGQUEUEOPTIONS::dwFlags.
#define MSGQUEUE_NOPRECOMMIT 0x00000001u
// Reads and writes go on when the other end has no handle open.
#define MSGQUEUE_ALLOW_BROKEN 0x00000002u
// ReadMsgQueue's flags out / WriteMsgQueue's flags in: an alert message.
#define MSGQUEUE_MSGALERT 0x00000001u

struct MSGQUEUEOPTIONS {
  DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS)
  DWORD dwFlags;
  DWORD dwMaxMessages;  // 0: no limit
  DWORD cbMaxMessage;   // bytes of the largest message, above 0
  BOOL bReadAccess;     // the handle reads (else it writes)
};
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;

struct MSGQUEUEINFO {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMaxMessages;
  DWORD cbMaxMessage;
  DWORD dwCurrentMessages;
  DWORD dwMaxQueueMessages;  // the most messages held at once so far
  WORD wNumReaders;
  WORD wNumWriters;
};
using LPMSGQUEUEINFO = MSGQUEUEINFO*;

// A new queue, or another end of the named one (ERROR_ALREADY_EXISTS; the
// queue keeps the limits it was made with). Names are shared within the
// process. Null on bad options (ERROR_INVALID_PARAMETER).
HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);
// Another end of the queue behind `queue` (any end), reading or writing as
// the options say; only the options' bReadAccess is used.
HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE queue, LPMSGQUEUEOPTIONS options);
// Takes the oldest message, waiting up to `milliseconds` (platform clock).
// Fails with ERROR_TIMEOUT when none came, ERROR_PIPE_NOT_CONNECTED when no
// writer is left (unless the queue allows that), ERROR_ACCESS_DENIED on a
// writing end, and ERROR_INSUFFICIENT_BUFFER when the message is larger than
// the buffer (the message is dropped, so that it cannot block the queue).
BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead,
                  DWORD milliseconds, DWORD* flags);
// Adds a message of 1 to cbMaxMessage bytes, waiting up to `milliseconds`
// for room. ERROR_TIMEOUT when the queue stayed full,
// ERROR_INSUFFICIENT_BUFFER for a message that is too large,
// ERROR_PIPE_NOT_CONNECTED without readers (unless allowed).
BOOL WriteMsgQueue(HANDLE queue, LPVOID data, DWORD size, DWORD milliseconds, DWORD flags);
BOOL GetMsgQueueInfo(HANDLE queue, LPMSGQUEUEINFO info);
BOOL CloseMsgQueue(HANDLE queue);
