/*
 * Carries print bytes to the printer over a serial port, an infrared socket or the integrated
 * printer's service; the Bluetooth kind works on the serial port's handle. One transport at a time
 * sits in g_PrinterJob, made for the configured port type and deleted on close. Printer_open
 * connects and wakes it, writes send through it, and the end of a job may flush it. These steps
 * block the calling thread and report failure as false. Each of them first runs the shell's
 * time-out check.
 */
#include "client/net/printer_transport.h"

#include <cstring>
#include <new>

#include "client/config/serial_printer.h"
#include "client/config/terminal_config.h"
#include "client/net/net_services.h"
#include "client/net/printer_jobs.h"
#include "shared/log/logging.h"

namespace {

constexpr DWORD kPrinterMask = LOGMOD_SHELL | LOGMOD_PRINTING;
constexpr DWORD kQueueSize = 1000;
constexpr WORD kXonXoffLimit = 100;
// Seconds a flush may wait when the printer write time-out is 0 (writes
// without end): the main thread must not hang on a printer for ever.
constexpr DWORD kFlushFallbackSeconds = 60;
constexpr int kEnumerationTries = 5;
constexpr DWORD kEnumerationWaitMs = 500;
constexpr int kDeviceListSize = 256;
constexpr DWORD kInfraredReconnectWaitMs = 2000;

void Activity() { Net_services().shell.check_timeouts(1); }

// The handle lives in the shared settings, not in the transport object, and INVALID_HANDLE_VALUE
// is what marks it closed.
HANDLE& Port() { return g_SerialPrinter.port; }

// Writes may take (10000 / baud + 1) ms a byte plus the printer write
// time-out; a time-out of 0 means writes without end.
void Write_time_outs(DWORD* perByte, DWORD* constant) {
  // At 9600 baud with a time-out of 5 this gives 10000 / 9600 + 1 = 2 ms a byte plus 5000 ms. A
  // baud rate of 0 counts as 1, which avoids a division by zero.
  const DWORD seconds = g_pSettings ? g_pSettings->PrinterTimeout : 0;
  const DWORD baud = g_SerialPrinter.baudRate ? g_SerialPrinter.baudRate : 1;
  *perByte = seconds ? 10000 / baud + 1 : 0;
  *constant = seconds * 1000;
}

}  // namespace

// --- Serial ------------------------------------------------------------------

SerialPrinterTransport::~SerialPrinterTransport() {
  if (IsConnected()) Disconnect();
}

bool SerialPrinterTransport::Connect() {
  Activity();
  const SerialPrinterSettings& s = g_SerialPrinter;
  WCHAR name[16];
  // The index counts from 0, so index 0 opens COM1.
  StringCchPrintfW(name, 16, u"COM%d:", s.portIndex + 1);
  // Share mode 0 makes the port exclusive: the open fails while another handle holds it.
  Port() = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (Port() == INVALID_HANDLE_VALUE) {
    m_dwLastError = GetLastError();
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Starts from the driver's present state, so that fields not set below keep their values.
  GetCommState(Port(), &dcb);
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = s.ctsCheck ? 1 : 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = 0;
  dcb.fNull = 0;
  dcb.fRtsControl = s.rtsControl;
  dcb.BaudRate = s.baudRate;
  dcb.ByteSize = s.byteSize;
  dcb.Parity = s.parity;
  dcb.StopBits = s.stopBits;
  if (s.xonXoff) {
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    // With these limits the driver sends XOFF when fewer than 100 bytes of the input queue are
    // free, and XON when fewer than 100 bytes wait in it.
    dcb.XonLim = kXonXoffLimit;
    dcb.XoffLim = kXonXoffLimit;
    dcb.fOutX = 1;
    dcb.fInX = 1;
  } else {
    dcb.fOutX = 0;
    dcb.fInX = 0;
  }
  SetCommState(Port(), &dcb);
  SetupComm(Port(), kQueueSize, kQueueSize);
  // MAXDWORD followed by two zeros makes reads return at once with whatever has arrived; only
  // writes wait.
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
  Write_time_outs(&timeouts.WriteTotalTimeoutMultiplier, &timeouts.WriteTotalTimeoutConstant);
  SetCommTimeouts(Port(), &timeouts);
  // Flush waits on these events, so the mask must be set before it runs.
  SetCommMask(Port(), EV_TXEMPTY | EV_ERR);
  return IsConnected();
}

bool SerialPrinterTransport::IsConnected() { return Port() != INVALID_HANDLE_VALUE; }

void SerialPrinterTransport::Disconnect() {
  Activity();
  if (Port() != INVALID_HANDLE_VALUE) CloseHandle(Port());
  Port() = INVALID_HANDLE_VALUE;
}

// Signals the printer through DTR, checks CTS if configured, then sends the wake-up string. A
// false result makes Printer_open set the state to not ready.
bool SerialPrinterTransport::Wake() {
  Activity();
  const SerialPrinterSettings& s = g_SerialPrinter;
  if (s.dtrLowMs > 0) {
    Log_printer(LOG_VERBOSE, "holding DTR down");
    EscapeCommFunction(Port(), CLRDTR);
    Sleep(s.dtrLowMs);
  }
  Log_printer(LOG_VERBOSE, "setting DTR high");
  EscapeCommFunction(Port(), SETDTR);
  if (s.ctsCheck) {
    // The printer gets this time to raise CTS after DTR goes high; reading the line at once could
    // find it still low.
    if (s.wakeDelayMs > 0) Sleep(s.wakeDelayMs);
    DWORD status = 0;
    if (!GetCommModemStatus(Port(), &status)) {
      m_dwLastError = GetLastError();
      return false;
    }
    if (!(status & MS_CTS_ON)) {
      Log_printer(LOG_VERBOSE, "CTS signal not high");
      return false;
    }
  }
  if (s.wakeLength) {
    Log_printer(LOG_VERBOSE, "sending wakeup string");
    DWORD written = 0;
    WriteFile(Port(), s.wakeString, s.wakeLength, &written, nullptr);
    if (s.wakeDelayMs > 0) Sleep(s.wakeDelayMs);
  }
  return true;
}

bool SerialPrinterTransport::Send(const BYTE* bytes, DWORD length) {
  Activity();
  // After an error the job's remaining writes fail here without touching the port, and so without
  // waiting for another time-out.
  if (!IsConnected() || g_PrinterJob.state != kPrinterReady) return false;
  DWORD written = 0;
  if (!WriteFile(Port(), bytes, length, &written, nullptr)) {
    m_dwLastError = GetLastError();
    return false;
  }
  // WriteFile succeeds with a short count when the write time-out runs out, so the error code has
  // to be set by hand.
  if (written != length) m_dwLastError = ERROR_TIMEOUT;
  return written == length;
}

// Waits until the driver's output queue is empty or the time limit has passed. With 300 bytes
// queued at 9600 baud and a time-out of 5, the limit is 2 * 300 + 5000 = 5600 ms.
bool SerialPrinterTransport::Flush() {
  Activity();
  if (!IsConnected()) return false;
  // As long as the queued bytes may take to leave, as the write time-outs
  // count it; a printer that holds CTS low fails the flush.
  DWORD perByte = 0;
  DWORD constant = 0;
  Write_time_outs(&perByte, &constant);
  if (constant == 0) constant = kFlushFallbackSeconds * 1000;
  COMSTAT status{};
  ClearCommError(Port(), nullptr, &status);
  // Computed in 64 bits, as the product can exceed a DWORD. The limit then stays one below
  // INFINITE, which would mean a wait without end.
  const uint64_t bound = uint64_t(perByte) * status.cbOutQue + constant;
  const DWORD limit = bound >= INFINITE ? INFINITE - 1 : DWORD(bound);
  const DWORD start = GetTickCount();
  // An event says only that the queue was empty once since the mask was
  // set (the wake-up string may have left before the job): the queue
  // itself tells whether the job is out.
  while (status.cbOutQue > 0) {
    const DWORD spent = GetTickCount() - start;
    DWORD events = 0;
    // The elapsed time is tested first, so limit - spent cannot wrap to a huge wait.
    if (spent >= limit || !WaitCommEventTimeout(Port(), &events, limit - spent)) {
      // The last bytes may have left just as the wait ended, so the queue is read once more before
      // the flush counts as failed.
      ClearCommError(Port(), nullptr, &status);
      if (status.cbOutQue == 0) break;
      m_dwLastError = spent >= limit ? ERROR_TIMEOUT : GetLastError();
      return false;
    }
    ClearCommError(Port(), nullptr, &status);
  }
  return true;
}

// --- Bluetooth ---------------------------------------------------------------

bool BluetoothPrinterTransport::Wake() {
  Activity();
  const SerialPrinterSettings& s = g_SerialPrinter;
  if (s.dtrLowMs > 0) {
    EscapeCommFunction(Port(), CLRDTR);
    Sleep(s.dtrLowMs);
  }
  EscapeCommFunction(Port(), SETDTR);
  if (s.ctsCheck && s.wakeDelayMs > 0) Sleep(s.wakeDelayMs);
  if (s.wakeLength) {
    DWORD written = 0;
    WriteFile(Port(), s.wakeString, s.wakeLength, &written, nullptr);
    if (s.wakeDelayMs > 0) Sleep(s.wakeDelayMs);
  }
  return true;
}

// Does not wait for the queue, so End_serial_job takes the flush as done at once.
bool BluetoothPrinterTransport::Flush() {
  Activity();
  return true;
}

// --- Infrared ----------------------------------------------------------------

IrdaPrinterTransport::~IrdaPrinterTransport() {
  if (m_socket != INVALID_SOCKET) Disconnect();
  // Balances the one successful WSAStartup of this object, after the socket is closed.
  if (m_bStartedSockets) WSACleanup();
}

bool IrdaPrinterTransport::Connect() {
  Activity();
  // Started once per object, however often Flush reconnects.
  if (!m_bStartedSockets) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
      m_dwLastError = static_cast<DWORD>(WSAGetLastError());
      return false;
    }
    m_bStartedSockets = true;
  }
  auto fail = [this] {
    m_dwLastError = static_cast<DWORD>(WSAGetLastError());
    return false;
  };
  if (m_socket == INVALID_SOCKET) m_socket = socket(AF_IRDA, SOCK_STREAM, 0);
  if (m_socket == INVALID_SOCKET) return fail();
  // Aligned because the bytes are read as a DEVICELIST.
  alignas(DEVICELIST) BYTE list[kDeviceListSize] = {};
  auto* devices = reinterpret_cast<DEVICELIST*>(list);
  // Up to five searches with 500 ms after each, so finding no device takes at least 2.5 seconds.
  // The length and the count are set again each time because the call overwrites them.
  for (int attempt = 0;; ++attempt) {
    int length = kDeviceListSize;
    devices->numDevice = 0;
    if (getsockopt(m_socket, SOL_IRLMP, IRLMP_ENUMDEVICES, reinterpret_cast<char*>(list), &length) != 0)
      return fail();
    if (devices->numDevice > 0) break;
    Sleep(kEnumerationWaitMs);
    if (attempt + 1 >= kEnumerationTries) {
      m_dwLastError = WSAEHOSTUNREACH;
      return false;
    }
  }
  IAS_QUERY query{};
  // Asks a second time only when the device reports no such class. The query is rebuilt for each
  // try, since the reply comes back in the same structure.
  for (int asked = 0; asked < 2; ++asked) {
    memset(&query, 0, sizeof query);
    memcpy(query.irdaDeviceID, devices->Device[0].irdaDeviceID, 4);
    strcpy(query.irdaClassName, "IrLPT");
    strcpy(query.irdaAttribName, "IrDA:IrLMP:LsapSel");
    int length = sizeof query;
    if (getsockopt(m_socket, SOL_IRLMP, IRLMP_IAS_QUERY, reinterpret_cast<char*>(&query), &length) != 0)
      return fail();
    if (query.irdaAttribType != IAS_ATTRIB_NO_CLASS) break;
  }
  if (query.irdaAttribType != IAS_ATTRIB_INT) {
    m_dwLastError = WSAECONNREFUSED;
    return false;
  }
  SOCKADDR_IRDA address{};
  address.irdaAddressFamily = AF_IRDA;
  memcpy(address.irdaDeviceID, devices->Device[0].irdaDeviceID, 4);
  // The service name is built from the number the device returned: 5 gives "LSAP-SEL5".
  qx_snprintf(address.irdaServiceName, sizeof address.irdaServiceName, "LSAP-SEL%d",
              static_cast<int>(query.irdaAttribute.irdaAttribInt));
  int on = 1;
  // The printer mode has to be chosen before connect.
  if (setsockopt(m_socket, SOL_IRLMP, IRLMP_IRLPT_MODE, reinterpret_cast<char*>(&on), sizeof on) != 0)
    return fail();
  if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail();
  return true;
}

bool IrdaPrinterTransport::IsConnected() { return m_socket != INVALID_SOCKET; }

void IrdaPrinterTransport::Disconnect() {
  Activity();
  if (m_socket == INVALID_SOCKET) return;
  // A failed shutdown is only recorded; the socket is closed all the same.
  if (shutdown(m_socket, SD_BOTH) != 0) m_dwLastError = static_cast<DWORD>(WSAGetLastError());
  if (closesocket(m_socket) != 0) m_dwLastError = static_cast<DWORD>(WSAGetLastError());
  m_socket = INVALID_SOCKET;
}

bool IrdaPrinterTransport::Wake() {
  Activity();
  return true;
}

bool IrdaPrinterTransport::Send(const BYTE* bytes, DWORD length) {
  Activity();
  if (m_socket == INVALID_SOCKET) return false;
  if (length == 0) return true;
  const int sent = send(m_socket, reinterpret_cast<const char*>(bytes), static_cast<int>(length), 0);
  if (sent < 0) m_dwLastError = static_cast<DWORD>(WSAGetLastError());
  // A partly accepted buffer counts as a failure; the rest is not sent.
  return sent == static_cast<int>(length);
}

// Closes the connection to end the job, gives the printer two seconds, then connects again for the
// next one. The result is that of the new connection, so a printer that is gone by then fails the
// flush.
bool IrdaPrinterTransport::Flush() {
  Activity();
  Disconnect();
  Sleep(kInfraredReconnectWaitMs);
  return Connect();
}

// --- Integrated --------------------------------------------------------------

IntegratedPrinterTransport::~IntegratedPrinterTransport() {
  if (IsConnected()) Disconnect();
}

bool IntegratedPrinterTransport::Connect() {
  Activity();
  Log_printer(LOG_VERBOSE, "IntegratedPrinter connect");
  return Net_services().peripherals.printer_connect();
}

bool IntegratedPrinterTransport::IsConnected() {
  return Net_services().peripherals.printer_is_connected();
}

void IntegratedPrinterTransport::Disconnect() {
  Activity();
  Log_printer(LOG_VERBOSE, "IntegratedPrinter disconnect");
  Net_services().peripherals.printer_disconnect();
}

bool IntegratedPrinterTransport::Wake() {
  Activity();
  Log_printer(LOG_VERBOSE, "IntegratedPrinter wakeup");
  return Net_services().peripherals.printer_wake();
}

bool IntegratedPrinterTransport::Send(const BYTE* bytes, DWORD length) {
  Activity();
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kPrinterMask, "IntegratedPrinter send %u bytes", length);
  return Net_services().peripherals.printer_send(bytes, length);
}

bool IntegratedPrinterTransport::Flush() {
  Activity();
  Log_printer(LOG_VERBOSE, "IntegratedPrinter flush");
  return Net_services().peripherals.printer_flush();
}

DWORD IntegratedPrinterTransport::GetGenericError() {
  return Net_services().peripherals.printer_generic_error();
}

DWORD IntegratedPrinterTransport::GetDeviceSpecificError() {
  return Net_services().peripherals.printer_device_error();
}

const char* IntegratedPrinterTransport::GetDeviceSpecificErrorString() {
  // The text lives in this object and is overwritten by the next call. The pointer that
  // Record_flush_error keeps is therefore good only while the transport exists.
  memset(m_szErrorText, 0, sizeof m_szErrorText);
  const bool told = Net_services().peripherals.printer_device_error_text(m_szErrorText, kTransportErrorTextSize);
  if (!told) return nullptr;
  // The buffer has room for one byte beyond the size passed on, so the text is terminated even
  // when it fills that size.
  m_szErrorText[kTransportErrorTextSize] = 0;
  return m_szErrorText;
}

// --- Creation ----------------------------------------------------------------

int Printer_port_kind() {
  switch (Printer_port_type()) {
    case kPrinterPortInfrared:
      return kTransportInfrared;
    case kPrinterPortBluetooth:
      return kTransportBluetooth;
    case kPrinterPortIntegrated:
      return kTransportIntegrated;
    // Also taken for the TCP/IP and no-printer types, but Printer_open returns before creating a
    // transport for those.
    default:
      return kTransportSerial;
  }
}

bool Printer_create_transport() {
  // An existing transport is kept even if the port type has changed since; it must be closed
  // before another kind can be made.
  if (g_PrinterJob.transport) return true;
  PrinterTransport* transport = nullptr;
  switch (Printer_port_kind()) {
    case kTransportSerial:
      Log_printer(LOG_VERBOSE, "init serial printer");
      transport = new (std::nothrow) SerialPrinterTransport;
      break;
    case kTransportInfrared:
      Log_printer(LOG_VERBOSE, "init IR printer");
      transport = new (std::nothrow) IrdaPrinterTransport;
      break;
    case kTransportBluetooth:
      Log_printer(LOG_VERBOSE, "init bluetooth printer");
      transport = new (std::nothrow) BluetoothPrinterTransport;
      break;
    case kTransportIntegrated:
      Log_printer(LOG_VERBOSE, "init integrated printer");
      transport = new (std::nothrow) IntegratedPrinterTransport;
      break;
    default:
      break;
  }
  // Null when memory runs out; Printer_open turns the false result into a connect error.
  g_PrinterJob.transport = transport;
  return transport != nullptr;
}

void Printer_close_transport() {
  if (!g_PrinterJob.transport) return;
  // The serial, infrared and integrated destructors disconnect first, so callers need not do so.
  delete g_PrinterJob.transport;
  g_PrinterJob.transport = nullptr;
  Log_printer(LOG_VERBOSE, "Printer closed");
}
