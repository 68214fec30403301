// The serial port of COM data: its settings derived from ComDataConfig each
// time it opens, and the one handle every COM data read and write goes
// through (also the disconnect beep's bytes).
#pragma once

#include "platform/windows.h"

struct ComDataConfig;

constexpr int kComBaudCount = 12;
// The baud table (index: rate); its texts are the rates' names.
extern const DWORD g_adwComBaudRates[kComBaudCount];
extern const char* const g_apszComBaudNames[kComBaudCount];
extern const char* const g_apszComParityNames[5];  // "EVEN", "ODD", "MARK", "SPACE", "NONE"

struct ComPortSettings {
  BYTE portIndex;       // "COM%d:" with index + 1
  BYTE stopBits;        // ONESTOPBIT or TWOSTOPBITS
  BYTE parity;          // Win32 parity code
  BYTE hardwareFlow;
  BYTE xonXoff;
  DWORD baudRate;       // 38400 until a valid index has been applied
  BYTE byteSize;
  BYTE dtrControl;      // always DTR_CONTROL_ENABLE
  BYTE dsrSensitivity;  // not ComNoDsr
  BYTE xonChar;
  BYTE xoffChar;
  HANDLE port;          // INVALID_HANDLE_VALUE while closed
};
extern ComPortSettings g_ComPortSettings;

// Fills the settings from the COM data record (baud, byte size, parity and
// stop bits, flow flags, XON/XOFF characters, DSR sensitivity). A baud
// index above 11 keeps the rate set last; handshake 0 leaves both flow
// flags as they were.
void Com_baud_rate(ComPortSettings* settings, const ComDataConfig* config);
// The port index of ComDataConfig::ComPort: '1' is port 0; a value below
// '1' is the index itself.
BYTE Com_port_index(BYTE portCharacter);

// Opens and configures the port from the settings; 1, or 0 with the
// system's error code kept (GetLastError).
int Com_port_open();
// 1, or 0 when no port is open.
int Com_port_close();
// 1 when the port handle is open.
int Com_port_is_open();
// Bytes read (at most `max`); 0 when none, without a port, or on error.
WORD Com_port_read(BYTE* buffer, WORD max);
// Bytes written; 0 without a port or on error.
int Com_port_write(const BYTE* bytes, int length);

// Test control: settings back to their start values (the port closed).
void Reset_com_port();
