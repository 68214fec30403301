// The TCP/IP printer (printer port type 1): each finished print job is
// queued and a state machine, one step per idle pass, sends it over a raw
// TCP stream (no print protocol is spoken) to the configured address and
// port: connect, wake-up string, the status request of printer model 5,
// the job bytes, close. It never blocks; it reports through status
// messages and emulator message lines.
#pragma once

#include "platform/windows.h"

constexpr int kTcpPrinterJobs = 4;
constexpr int kTcpPrinterAddressMax = 39;
constexpr WORD kTcpPrinterDefaultPort = 515;

enum TcpPrinterStateCode : DWORD {
  kTcpIdle = 0,
  kTcpConnect = 1,
  kTcpConnectPending = 2,
  kTcpWake = 3,
  kTcpVerify = 4,
  kTcpPrint = 5,
  kTcpJobSent = 6,
  kTcpClose = 7,
  kTcpError = 8,
  kTcpWaitingForUser = 9,
};

struct TcpPrinter {
  DWORD state;
  BYTE* jobs[kTcpPrinterJobs];  // the first is the job being printed
  DWORD sizes[kTcpPrinterJobs];
  char address[kTcpPrinterAddressMax + 1];
  WORD port;
  SOCKET socket;                // INVALID_SOCKET when closed
  int64_t connectStart;         // Unix seconds
  BYTE connectRound;            // a connect round runs (its start is kept)
  DWORD lastSend;               // tick count; 0: no status request outstanding
  DWORD checkStart;             // tick count the status check began
  DWORD error;                  // 900-910
  DWORD sent;                   // bytes of the first job sent
  DWORD verifyRetries;
  DWORD message;                // emulator message shown for an error
  BYTE stepGuard;               // cleared while a step runs
};
extern TcpPrinter g_TcpPrinter;

// One step of the state machine, unless a step is running.
void TCPPrinterWake();
// Queues a copy of the bytes as one job in the first free slot. 1 when
// queued; 0 when all four slots are taken (the job is refused: the caller
// keeps it) or without memory.
int TCPPrintBarcode(const BYTE* bytes, int length);
// Takes "address" or "address:port" (port 515 when none); an address of
// more than 39 characters, or a port that is no number from 1 to 65535,
// empties the stored address and beeps. Makes the TCP/IP printer the
// printer port type of the configuration.
void Select_tcp_printer(const char* text, int length);
int Tcp_printer_configured();
const char* Get_tcp_printer_address();
void Set_tcp_printer_state(DWORD state);
// The answer to status message 48: 1 when it is answered (Enter: out 1,
// Escape: out 0; a scan is handled at once and answers 1), 0 with no key
// or another key (the queue is emptied and the error beep sounds).
int Tcp_printer_prompt_key(int* out);
// Frees the first job and moves the others up; 1 when none is left (the
// state becomes close), else 0 (the next job prints).
int TCPEndPrintJob();
void TCPPrintFreeAllJobs();
// Closes the socket; the state becomes idle.
void TCPPrinterClose();

// Test control: the record back to its start (jobs freed, socket closed).
void Reset_tcp_printer();
