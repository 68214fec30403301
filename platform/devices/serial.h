// Serial ports. CreateFile("COMn:") opens the host tty that port n names
// (the environment's QX_COMn, or a test control); ReadFile, WriteFile and
// CloseHandle work on it as on the device, and the calls below set its line
// (through termios; rates without a Bxxx constant through termios2), its
// time-outs, its event mask and its modem lines.
//
// A pseudo terminal has no modem lines: on such a port DTR and RTS are kept
// in a model, and CTS, DSR, RING and RLSD are what the test gives the model
// (CTS and DSR on until told otherwise). With CTS output flow control on and
// the model's CTS off, written bytes wait in the port's output queue, as
// they would behind a printer that holds CTS low.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

// The device control block, 28 bytes as on the device.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28, "the device control block is 28 bytes");
using LPDCB = DCB*;

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03
#define CBR_9600 9600
#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

// Events (SetCommMask, WaitCommEvent).
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100

// Line errors (ClearCommError).
#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010
#define CE_TXFULL 0x0100

// Modem status (GetCommModemStatus).
#define MS_CTS_ON 0x0010
#define MS_DSR_ON 0x0020
#define MS_RING_ON 0x0040
#define MS_RLSD_ON 0x0080

// EscapeCommFunction.
#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define SETBREAK 8
#define CLRBREAK 9

// PurgeComm.
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

// The block as the port has it: its line as last set (or as the device had
// it at open), its flow and modem-line controls. FALSE when the port's
// device no longer answers (it went away).
BOOL GetCommState(HANDLE port, LPDCB dcb);
// Applies the block. Byte sizes 5 to 8, parity codes 0 to 4, stop-bit codes
// 0 to 2 and a rate above 0, else ERROR_INVALID_PARAMETER. CTS output flow
// control or RTS handshaking is the host's CRTSCTS (which covers both
// directions); XON/XOFF output and input flow are IXON and IXOFF with the
// block's XON and XOFF characters; parity checking is INPCK. The tty is
// otherwise raw, as the device's ports are always binary. DTR and RTS
// follow their controls (disable: off; any other: on). DSR sensitivity, the
// error and NUL characters, XON/XOFF limits and abort-on-error are kept in
// the block but change nothing.
BOOL SetCommState(HANDLE port, LPDCB dcb);
// The output queue holds `outQueue` bytes (4096 until set); the input queue
// is the host's.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
// Time-outs on the platform clock, as on the device: a read with interval
// MAXDWORD and both read totals 0 returns at once with what is there; all
// read values 0 waits for every byte asked; otherwise the read ends after
// multiplier x bytes + constant ms, or when `interval` ms pass between two
// bytes. A write waits for room in the output queue for at most multiplier
// x bytes + constant ms (both 0: without end), and then succeeds with the
// bytes that went into the queue.
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
// The line errors since the last call (cleared), and the queue counts.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status);
// Setting the mask ends a WaitCommEvent in progress, which then answers 0.
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, LPDWORD mask);
// Waits until an event of the mask has happened since the mask was set or
// the last wait took it. EV_TXEMPTY: the last byte of the output queue left
// the host's queue too. The overlapped argument must be null.
BOOL WaitCommEvent(HANDLE port, LPDWORD events, void* overlapped);
// WaitCommEvent with a time-out of its own (platform clock): FALSE with
// ERROR_TIMEOUT and *events 0 when none happened in `milliseconds`.
BOOL WaitCommEventTimeout(HANDLE port, LPDWORD events, DWORD milliseconds);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL GetCommModemStatus(HANDLE port, LPDWORD status);
BOOL PurgeComm(HANDLE port, DWORD flags);

namespace qx::devices {

// What CreateFile does with a device name: true when `path` names a port
// ("COMn:", any case, n from 1 to 255); `handle` is then the open port or
// INVALID_HANDLE_VALUE with the error: ERROR_FILE_NOT_FOUND when the port
// names no host tty, ERROR_ACCESS_DENIED while it is open already (ports
// are never shared), ERROR_INVALID_PARAMETER for a disposition other than
// OPEN_EXISTING.
bool OpenDeviceName(const WCHAR* path, DWORD access, DWORD disposition, HANDLE* handle);

// Opens the host tty at `hostPath` (an absolute path) as a port: the same
// port object as "COMn:" gives, numbered above 255 (HostTtyPortNumber; the
// test controls below take that number). INVALID_HANDLE_VALUE with the
// error as for OpenDeviceName.
HANDLE OpenHostTty(const std::string& hostPath, DWORD access);
// The number a host tty got when it was opened; 0 while it never was.
int HostTtyPortNumber(const std::string& hostPath);

// Waits until the port has bytes to read (true), `abort()` is true (it is
// evaluated under the kernel's wait lock; *error ERROR_OPERATION_ABORTED),
// or `milliseconds` pass on the platform clock (ERROR_TIMEOUT). Whoever
// makes `abort()` true calls qx::kernel::NotifyWaiters.
bool WaitForInput(HANDLE port, DWORD milliseconds, const std::function<bool()>& abort,
                  DWORD* error);

// Test control: port n is the host tty at `hostPath` (a socat pty end);
// empty goes back to the environment's QX_COMn.
void SetComPortPath(int port, const std::string& hostPath);
std::string ComPortPath(int port);

// Test control of the modem-line model of port n (kept across opens):
// the lines the device reads (MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON)
// and the lines it drives.
void SetModemInputs(int port, DWORD status);
struct ModemOutputs {
  bool dtr = false;
  bool rts = false;
};
ModemOutputs ModemOutputState(int port);

// Test control: what happened on port n, in order, with the tick count:
// DTR and RTS changes (of the model or of a real tty) and writes (the
// bytes taken into the output queue by one WriteFile).
struct SerialEvent {
  enum Kind { kDtr, kRts, kWrite } kind;
  DWORD tick;
  DWORD value;  // line on (1) or off (0); bytes written
};
std::vector<SerialEvent> TakeSerialEvents(int port);

// Test control: the line as it was last given to the host tty of port n
// (a pseudo terminal forces 8 bits and no parity, so its own settings do
// not show what was asked).
struct LineSettings {
  bool set = false;
  DWORD baud = 0;
  BYTE dataBits = 0;
  BYTE parity = 0;     // NOPARITY ... SPACEPARITY
  BYTE stopBits = 0;   // ONESTOPBIT ... TWOSTOPBITS
  bool parityCheck = false;
  bool crtscts = false;
  bool ixon = false;
  bool ixoff = false;
  char xonChar = 0;
  char xoffChar = 0;
};
LineSettings LastLineSettings(int port);

// Test control: every path, model, record and open port forgotten.
void ResetSerialForTest();

}  // namespace qx::devices
