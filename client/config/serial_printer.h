// The serial printer's port parameters: the fixed ones of each known printer
// model, or the user-defined ones of the configuration (model 50), turned
// into the settings the serial printer transport opens its port with.
#pragma once

#include "platform/windows.h"

struct TerminalConfig;

constexpr int kWakeStringSize = 128;  // bytes of the buffer
constexpr int kWakeStringMax = 100;   // bytes used at most
constexpr DWORD kUserDefinedPrinterModel = 50;

// The serial printer transport's global parameters and port handle.
struct SerialPrinterSettings {
  BYTE portIndex;    // the port opened is "COM%d:" with index + 1
  DWORD baudRate;
  BYTE byteSize;
  BYTE parity;       // NOPARITY ... SPACEPARITY
  BYTE stopBits;     // ONESTOPBIT or TWOSTOPBITS
  BYTE rtsControl;   // RTS_CONTROL_DISABLE or RTS_CONTROL_HANDSHAKE
  BYTE ctsCheck;     // wait for CTS before sending; CTS output flow control
  BYTE xonXoff;
  BYTE wakeString[kWakeStringSize];
  DWORD wakeLength;  // 0: none
  DWORD wakeDelayMs;
  DWORD dtrLowMs;
  HANDLE port;       // INVALID_HANDLE_VALUE while closed
};
extern SerialPrinterSettings g_SerialPrinter;

// One known printer model and its fixed parameters.
struct PrinterModel {
  DWORD number;
  const char* name;
  DWORD baudRate;
  BYTE rtsControl;
  BYTE ctsCheck;
  const BYTE* wakeString;
  DWORD wakeLength;
  DWORD wakeDelayMs;
  DWORD dtrLowMs;
};
constexpr int kPrinterModelCount = 14;
extern const PrinterModel g_aPrinterModels[kPrinterModelCount];
// The model of that number, null for one not in the table.
const PrinterModel* Find_printer_model(DWORD number);

// Fills g_SerialPrinter from the record: the port index and, by the
// record's printer model, the model's fixed parameters (any number other
// than 50: no parity, two stop bits, 8 data bits, XON/XOFF as it was; a
// number not in the table: 9600 baud, RTS disabled, CTS check on, no
// wake-up string) or the user-defined ones. The port handle is left alone.
void Load_serial_printer_settings(const TerminalConfig* settings);
// The model number of the record loaded last (the page's current model).
DWORD Serial_printer_current_model();

// Test control: g_SerialPrinter back to its start values (port closed).
void Reset_serial_printer_settings();
