/*
 * Turns a configuration record into the port parameters in g_SerialPrinter, taken from the fixed
 * model table or, for model 50, from the record's own serial fields. The result and the remembered
 * model number are globals, so each load replaces what the previous one left, apart from the port
 * handle and, for models other than 50, the XON/XOFF flag.
 */
#include "client/config/serial_printer.h"

#include <array>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/runtime/helpers.h"

namespace {

// 80 bytes of "C".
constexpr std::array<BYTE, 80> kLetterC80 = [] {
  std::array<BYTE, 80> bytes{};
  for (BYTE& byte : bytes) byte = 'C';
  return bytes;
}();
// Wake strings travel with an explicit length because they may consist of NUL bytes, which a
// string function would take for the end.
constexpr BYTE kTwoNuls[2] = {0, 0};
constexpr BYTE kOneNul[1] = {0};
constexpr BYTE kCarriageReturn[1] = {0x0D};
constexpr BYTE kRenegade[5] = {'{', '~', '0', '5', '}'};

constexpr BYTE kOff = RTS_CONTROL_DISABLE;
constexpr BYTE kShake = RTS_CONTROL_HANDSHAKE;

// The fixed parameters of a number that is neither listed nor 50.
constexpr PrinterModel kUnlisted = {0, "", 9600, kOff, 1, nullptr, 0, 100, 0};

// Keeps the number as the record gave it, even when the table lacks it: model 20 loads the
// kUnlisted parameters but still reads back as 20.
DWORD g_dwCurrentModel = 0;

}  // namespace

// The length column must not exceed the size of its array or of the 128-byte wake buffer, since
// the load copies that many bytes unchecked.
const PrinterModel g_aPrinterModels[kPrinterModelCount] = {
    {0, "PS1000", 9600, kOff, 1, nullptr, 0, 100, 0},
    {1, "PS1001", 9600, kOff, 1, nullptr, 0, 100, 0},
    {2, "PS1004", 9600, kShake, 0, kLetterC80.data(), 80, 500, 0},
    {3, "LINEPRINTER", 9600, kShake, 0, kTwoNuls, 2, 500, 0},
    {4, "DUMB", 9600, kOff, 1, nullptr, 0, 100, 0},
    {5, "COMTEC", 19200, kShake, 1, kOneNul, 1, 1000, 1000},
    {6, "PATHFINDER", 9600, kOff, 1, nullptr, 0, 100, 0},
    {7, "RASCAL", 9600, kShake, 0, kCarriageReturn, 1, 100, 0},
    {8, "RENEGADE", 9600, kShake, 0, kRenegade, 5, 100, 0},
    {9, "COMTEC_PS", 19200, kShake, 1, kOneNul, 1, 1000, 1000},
    {10, "CODE_COURIER", 9600, kOff, 1, kLetterC80.data(), 80, 500, 0},
    {11, "COMTEC_RF", 9600, kOff, 1, nullptr, 0, 100, 0},
    {12, "COMTEC_RF_9600", 9600, kOff, 1, nullptr, 0, 100, 0},
    {13, "TEC", 9600, kOff, 1, nullptr, 0, 100, 0},
};

SerialPrinterSettings g_SerialPrinter = {
    0, 9600, 8, NOPARITY, TWOSTOPBITS, kOff, 0, 0, {}, 0, 100, 0, INVALID_HANDLE_VALUE};

const PrinterModel* Find_printer_model(DWORD number) {
  for (const PrinterModel& model : g_aPrinterModels)
    if (model.number == number) return &model;
  return nullptr;
}

void Load_serial_printer_settings(const TerminalConfig* settings) {
  if (!settings) return;
  SerialPrinterSettings& printer = g_SerialPrinter;
  // Set before the branch because the user-defined path assigns neither delay, and a wake length
  // only when there is text. Otherwise the 1000 ms values of model 5 would survive a switch to
  // model 50.
  printer.wakeLength = 0;
  printer.wakeDelayMs = 100;
  printer.dtrLowMs = 0;
  g_dwCurrentModel = settings->PrinterType;
  printer.portIndex = settings->SerialPrinterSetting183;
  if (settings->PrinterType == kUserDefinedPrinterModel) {
    printer.baudRate = settings->SerialPrinterBaud;
    printer.byteSize = settings->SerialPrinterDataBits;
    const bool hardware = settings->SerialPrinterHardwareHandshake != 0;
    printer.rtsControl = hardware ? kShake : kOff;
    printer.ctsCheck = hardware ? 1 : 0;
    printer.xonXoff = settings->SerialPrinterSoftwareHandshake ? 1 : 0;
    printer.parity = settings->SerialPrinterParity;
    // The record stores a flag, not the Win32 constant: TWOSTOPBITS is 2, while a raw 1 would mean
    // one and a half stop bits.
    printer.stopBits = settings->SerialPrinterStopBits ? TWOSTOPBITS : ONESTOPBIT;
    if (settings->SerialPrinterText[0]) {
      // Works on a copy so that a terminator can be forced into the last byte without changing the
      // record, even when the text fills its field.
      char text[sizeof settings->SerialPrinterText];
      memcpy(text, settings->SerialPrinterText, sizeof text);
      text[sizeof text - 1] = 0;
      printer.wakeLength = static_cast<DWORD>(Unescape_hex_text(printer.wakeString, text, kWakeStringMax));
    }
    return;
  }
  const PrinterModel* model = Find_printer_model(settings->PrinterType);
  if (!model) model = &kUnlisted;
  printer.baudRate = model->baudRate;
  printer.rtsControl = model->rtsControl;
  printer.ctsCheck = model->ctsCheck;
  printer.wakeDelayMs = model->wakeDelayMs;
  printer.dtrLowMs = model->dtrLowMs;
  printer.wakeLength = model->wakeLength;
  // Models without a wake string have a null pointer and length 0, so the copy is skipped for
  // them.
  if (model->wakeLength) memcpy(printer.wakeString, model->wakeString, model->wakeLength);
  printer.parity = NOPARITY;
  printer.stopBits = TWOSTOPBITS;
  printer.byteSize = 8;
}

DWORD Serial_printer_current_model() { return g_dwCurrentModel; }

void Reset_serial_printer_settings() {
  // Replaces the handle without closing it, so an open port has to be closed before this call.
  g_SerialPrinter = {0, 9600, 8, NOPARITY, TWOSTOPBITS, kOff, 0, 0, {}, 0, 100, 0, INVALID_HANDLE_VALUE};
  g_dwCurrentModel = 0;
}
