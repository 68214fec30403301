// Print jobs: one shared printer that one session at a time owns, the
// printer state that the status messages report, the reprint buffer that
// keeps the last job, and the order of open, wake, write, flush and close.
// Everything runs on the main thread.
#pragma once

#include "platform/windows.h"

class PrinterTransport;

// Printer port types (PrintSetting163); 5 and above: no printer.
constexpr BYTE kPrinterPortSerial = 0;
constexpr BYTE kPrinterPortTcp = 1;
constexpr BYTE kPrinterPortInfrared = 2;
constexpr BYTE kPrinterPortBluetooth = 3;
constexpr BYTE kPrinterPortIntegrated = 4;
constexpr BYTE kPrinterPortNone = 5;

// Printer states (the integrated printer's extension reports its generic
// errors in the same numbering).
constexpr BYTE kPrinterReady = 0;
constexpr BYTE kPrinterConnectError = 1;
constexpr BYTE kPrinterOutputError = 2;
constexpr BYTE kPrinterNameError = 4;
constexpr BYTE kPrinterOutOfMemory = 5;
constexpr BYTE kPrinterInUse = 6;
constexpr BYTE kPrinterNotAvailable = 7;
constexpr BYTE kPrinterNotReady = 8;

constexpr DWORD kReprintBufferSize = 5000;

struct PrinterJob {
  BYTE state;
  DWORD deviceError;
  const char* deviceErrorText;  // the transport's text, or null
  int32_t owner;                // the owning session, -1 none
  BYTE* reprint;                // the last captured job
  DWORD reprintCount;
  DWORD reprintSize;            // bytes allocated
  BYTE capture;                 // writes append to the reprint buffer
  BYTE reprintMode;             // the job came from Printer_start_reprint_job
  DWORD delayedMessage;         // status message shown when the countdown ends
  DWORD countdown;              // idle passes left
  PrinterTransport* transport;  // null while no printer is open
};
extern PrinterJob g_PrinterJob;

// A log entry of the print jobs and transports (modules shell and
// printing), when the level passes.
void Log_printer(DWORD level, const char* text);

// The configured printer port type.
BYTE Printer_port_type();

// 1 when the job runs, 0 when refused (another session's job: state 6; no
// reprint buffer: state 5).
int Printer_start_job(int session);
// A job of a script: nothing is captured, the TCP/IP printer takes the data
// as it is written, and closing it sends no print-end key.
int Printer_start_reprint_job(int session);
// Makes sure the transport exists, is connected and awake.
void Printer_open();
// Ends the session's print job and schedules its result message.
void Printer_end_job(int session);
// Prints the saved job again.
void Reprint_barcode();
// The printer's state (kPrinter*).
int Printer_state();
// Sets scanner parameter 42 (ScannerOption92) and pushes the symbology
// settings to the scanner.
void Set_scanner_parameter_42(BYTE value);

// Test control: the job record back to its start (transport destroyed,
// buffer freed).
void Reset_printer_jobs();
