// Printer transports: the object through which a print job reaches a local
// printer (serial, infrared, Bluetooth on a virtual serial port, or the
// printer built into the device behind the printer extension). The print
// jobs create one for the configured port type and destroy it to close
// the printer; the TCP/IP printer is not a transport.
#pragma once

#include "platform/windows.h"

enum PrinterTransportKind { kTransportSerial = 0, kTransportInfrared = 1, kTransportBluetooth = 2, kTransportIntegrated = 3 };
constexpr int kTransportErrorTextSize = 22;

class PrinterTransport {
 public:
  explicit PrinterTransport(int kind) : m_nKind(kind) {}
  virtual ~PrinterTransport() = default;
  PrinterTransport(const PrinterTransport&) = delete;
  PrinterTransport& operator=(const PrinterTransport&) = delete;

  virtual bool Connect() = 0;
  virtual bool IsConnected() = 0;
  virtual void Disconnect() = 0;
  virtual bool Wake() = 0;
  virtual bool Send(const BYTE* bytes, DWORD length) = 0;
  virtual bool Flush() = 0;
  virtual DWORD GetGenericError() { return 0; }
  virtual DWORD GetDeviceSpecificError() { return 0; }
  virtual const char* GetDeviceSpecificErrorString() { return nullptr; }

  int Kind() const { return m_nKind; }
  DWORD LastError() const { return m_dwLastError; }

 protected:
  int m_nKind;
  char m_szErrorText[kTransportErrorTextSize + 1] = {};
  DWORD m_dwLastError = 0;
};

// A printer on a serial port; the port and its parameters are the global
// SerialPrinterSettings.
class SerialPrinterTransport : public PrinterTransport {
 public:
  SerialPrinterTransport() : PrinterTransport(kTransportSerial) {}
  explicit SerialPrinterTransport(int kind) : PrinterTransport(kind) {}
  ~SerialPrinterTransport() override;
  bool Connect() override;
  bool IsConnected() override;
  void Disconnect() override;
  // DTR held low for the DTR low time, raised, CTS tested after the wake
  // delay (with the CTS check), then the wake-up string.
  bool Wake() override;
  bool Send(const BYTE* bytes, DWORD length) override;
  // Waits until the output has left the port, for at most the time the
  // printer write time-out allows; false when it did not.
  bool Flush() override;
};

// A Bluetooth printer on a virtual serial port: no CTS test on waking (the
// wake delay is still waited) and nothing to flush.
class BluetoothPrinterTransport : public SerialPrinterTransport {
 public:
  BluetoothPrinterTransport() : SerialPrinterTransport(kTransportBluetooth) {}
  bool Wake() override;
  bool Flush() override;
};

// An infrared printer over IrDA sockets (IrLPT).
class IrdaPrinterTransport : public PrinterTransport {
 public:
  IrdaPrinterTransport() : PrinterTransport(kTransportInfrared) {}
  ~IrdaPrinterTransport() override;
  bool Connect() override;
  bool IsConnected() override;
  void Disconnect() override;
  bool Wake() override;
  bool Send(const BYTE* bytes, DWORD length) override;
  bool Flush() override;

 private:
  SOCKET m_socket = INVALID_SOCKET;
  bool m_bStartedSockets = false;
};

// The device's own printer through the printer extension. Without a loaded
// extension it is not connected, so a job fails to open with a connect
// error.
class IntegratedPrinterTransport : public PrinterTransport {
 public:
  IntegratedPrinterTransport() : PrinterTransport(kTransportIntegrated) {}
  ~IntegratedPrinterTransport() override;
  bool Connect() override;
  bool IsConnected() override;
  void Disconnect() override;
  bool Wake() override;
  bool Send(const BYTE* bytes, DWORD length) override;
  bool Flush() override;
  DWORD GetGenericError() override;
  DWORD GetDeviceSpecificError() override;
  const char* GetDeviceSpecificErrorString() override;
};

// The transport kind of the configured printer port type: 2 infrared,
// 3 Bluetooth, 4 integrated, everything else serial.
int Printer_port_kind();
// Creates the print job's transport for the port kind; true when one
// exists afterwards.
bool Printer_create_transport();
// Destroys the transport, which disconnects it ("Printer closed").
void Printer_close_transport();
