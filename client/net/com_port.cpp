// The COM data port: "COMn:" opened exclusively, its control block set from
// ComPortSettings, reads that return at once and bounded writes.
#include "client/net/com_port.h"

#include "client/config/terminal_config.h"
#include "shared/log/logging.h"

namespace {

constexpr DWORD kInitialBaud = 38400;
constexpr DWORD kInQueue = 4096;
constexpr DWORD kOutQueue = 1000;
// A write may take 55 ms per byte plus 1000 ms, so 10 bytes get at most 1550 ms.
constexpr DWORD kWriteMsPerByte = 55;
constexpr DWORD kWriteMsConstant = 1000;
constexpr DWORD kErrorMask = LOGMOD_SHELL | LOGMOD_SERIAL;
// Win32 parity codes by the parity index: EVEN, ODD, MARK, SPACE, NONE.
constexpr BYTE kParityCodes[5] = {EVENPARITY, ODDPARITY, MARKPARITY, SPACEPARITY, NOPARITY};

// The values are positional, in the field order of ComPortSettings; a field added there needs its
// value at the same place here.
ComPortSettings Start_settings() {
  return {0, ONESTOPBIT, NOPARITY, 0, 0, kInitialBaud, 8, DTR_CONTROL_ENABLE, 1, 17, 19, INVALID_HANDLE_VALUE};
}

// Must directly follow the failed call. The error code is fetched before ClearCommError, which may
// replace it. ClearCommError also lifts the stop that fAbortOnError puts on the port after a line
// error.
void Log_port_error(const char* format) {
  DWORD errors = 0;
  const DWORD error = GetLastError();
  ClearCommError(g_ComPortSettings.port, &errors, nullptr);
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kErrorMask, format, error, errors);
}

}  // namespace

// The names below share this order: index 9 is 38400 in both tables.
const DWORD g_adwComBaudRates[kComBaudCount] = {150,  300,   600,   1200,  1350,  2400,
                                                4800, 9600,  19200, 38400, 57600, 115200};
const char* const g_apszComBaudNames[kComBaudCount] = {"150",  "300",   "600",   "1200",
                                                       "1350", "2400",  "4800",  "9600",
                                                       "19200", "38400", "57600", "115200"};
const char* const g_apszComParityNames[5] = {"EVEN", "ODD", "MARK", "SPACE", "NONE"};

ComPortSettings g_ComPortSettings = Start_settings();

// '3' gives 2, which Com_port_open turns back into "COM3:".
BYTE Com_port_index(BYTE portCharacter) {
  return portCharacter >= '1' ? static_cast<BYTE>(portCharacter - '1') : portCharacter;
}

// Changes just the record; a port that is already open takes the new values at the next
// Com_port_open.
void Com_baud_rate(ComPortSettings* settings, const ComDataConfig* config) {
  if (config->ComBaudIndex < static_cast<DWORD>(kComBaudCount))
    settings->baudRate = g_adwComBaudRates[config->ComBaudIndex];
  // Code 0 gives 7 data bits, code 1 gives 8.
  settings->byteSize = static_cast<BYTE>(config->ComDataBitsCode + 7);
  settings->parity = config->ComParityIndex < 5 ? kParityCodes[config->ComParityIndex] : NOPARITY;
  settings->stopBits = config->ComTwoStopBits ? TWOSTOPBITS : ONESTOPBIT;
  if (config->ComHandshake == 1) {
    settings->xonXoff = 1;
    settings->hardwareFlow = 0;
  } else if (config->ComHandshake == 2) {
    settings->hardwareFlow = 1;
    settings->xonXoff = 0;
  }
  settings->xonChar = 17;
  settings->xoffChar = 19;
  settings->dtrControl = DTR_CONTROL_ENABLE;
  settings->dsrSensitivity = config->ComNoDsr ? 0 : 1;
}

// Call it with the port closed, since success overwrites s.port without closing a handle held
// there. Until the port is configured its handle stays local, so a failed open leaves the settings
// as they were.
int Com_port_open() {
  ComPortSettings& s = g_ComPortSettings;
  WCHAR name[16];
  StringCchPrintfW(name, 16, u"COM%d:", s.portIndex + 1);
  HANDLE port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return 0;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) {
    // CloseHandle may change the last error, so the code is saved and put back for the caller.
    const DWORD error = GetLastError();
    CloseHandle(port);
    SetLastError(error);
    return 0;
  }
  // The block was filled by GetCommState, so fields not set here keep the driver's current values.
  dcb.fBinary = 1;
  dcb.fParity = 1;
  dcb.fOutxCtsFlow = s.hardwareFlow ? 1 : 0;
  dcb.fDtrControl = s.dtrControl;
  dcb.fDsrSensitivity = s.dsrSensitivity;
  dcb.fOutX = s.xonXoff ? 1 : 0;
  dcb.fInX = s.xonXoff ? 1 : 0;
  dcb.fRtsControl = s.hardwareFlow ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  // After a line error the driver refuses reads and writes until ClearCommError is called, which
  // Log_port_error does.
  dcb.fAbortOnError = 1;
  dcb.BaudRate = s.baudRate;
  dcb.ByteSize = s.byteSize;
  dcb.Parity = s.parity;
  dcb.StopBits = s.stopBits;
  if (s.xonXoff) {
    dcb.XonChar = static_cast<char>(s.xonChar);
    dcb.XoffChar = static_cast<char>(s.xoffChar);
  }
  if (!SetCommState(port, &dcb)) {
    const DWORD error = GetLastError();
    CloseHandle(port);
    SetLastError(error);
    return 0;
  }
  SetupComm(port, kInQueue, kOutQueue);
  // MAXDWORD with two zero read totals makes ReadFile return at once with the bytes already
  // received, so polling an idle port does not block.
  COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, kWriteMsPerByte, kWriteMsConstant};
  SetCommTimeouts(port, &timeouts);
  s.port = port;
  return 1;
}

int Com_port_close() {
  if (g_ComPortSettings.port == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(g_ComPortSettings.port);
  // Marks the port closed, so a second close returns 0 instead of closing a stale handle.
  g_ComPortSettings.port = INVALID_HANDLE_VALUE;
  return 1;
}

int Com_port_is_open() { return g_ComPortSettings.port != INVALID_HANDLE_VALUE ? 1 : 0; }

WORD Com_port_read(BYTE* buffer, WORD max) {
  if (!Com_port_is_open() || !buffer || max == 0) return 0;
  DWORD read = 0;
  if (!ReadFile(g_ComPortSettings.port, buffer, max, &read, nullptr)) {
    Log_port_error("Error reading COM port %08x:%08x.");
    return 0;
  }
  return static_cast<WORD>(read);
}

int Com_port_write(const BYTE* bytes, int length) {
  if (!Com_port_is_open() || !bytes || length <= 0) return 0;
  DWORD written = 0;
  if (!WriteFile(g_ComPortSettings.port, bytes, static_cast<DWORD>(length), &written, nullptr)) {
    Log_port_error("Error writing COM port %08x:%08x.");
    return 0;
  }
  // This can be less than length when the write time limit runs out first.
  return static_cast<int>(written);
}

void Reset_com_port() {
  // Closing comes first, because the assignment below overwrites the handle.
  Com_port_close();
  g_ComPortSettings = Start_settings();
}
