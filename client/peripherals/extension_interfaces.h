// The interface objects of the extension kinds the shell talks to, the
// globals that hold the loaded ones (null while a kind is not loaded) and
// their factories. Each wrapper answers a fixed value when its library
// lacks the export, so callers need no checks of their own.
#pragma once

#include "client/peripherals/extension_manager.h"
#include "client/peripherals/scanner_interface.h"

class CDeviceExtensionInterface : public CTelnetExtensionInterface {
 public:
  using CTelnetExtensionInterface::Initialize;
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;

  virtual int RegisterWithTaskbarService(HWND window);  // 0 without the export
  virtual int SaveDefaultPowerTimeouts();
  virtual int RestoreDefaultPowerTimeouts();
  virtual int SetPowerACTimeout(DWORD seconds);
  virtual int SetPowerBatteryTimeout(DWORD seconds);
  // 1 external power, 2 high, 3 low, 4 critical, else not known; 5 without
  // the export.
  virtual int GetPowerState();
  virtual int GetPowerStatePercent();  // 255 when not known
  virtual int GetBatteryType();        // 7 without the export
  // 0 normal, 1 restricted, 2 hidden; 1 when the library did it.
  virtual int ShowTaskbar(int state);
  virtual int IsTaskbarHidden();
  virtual int IsTaskbarRestricted();
  virtual void CreateRegistryFile();
  // 1 when the library exports RebootDevice.
  virtual int CanReboot();
  // Kind 1 warm, 3 cold; 0 without the export.
  virtual int RebootDevice(int kind);
  // Non-zero when the library suspended the device; 0 without the export.
  virtual int SuspendDevice(int value, int force);
  // The device's key-layout number (-1 without the export) and its keyboard
  // layout name (null without the export), which choose the key map.
  virtual int GetDeviceKeyCount();
  virtual const WCHAR* GetKeyboardLayoutId();

 private:
  void* Export(const char* name) const;
  int m_nTaskbarState = 0;
  BOOL m_bExplicitTaskbar = FALSE;
};

class CNetworkExtensionInterface : public CTelnetExtensionInterface {
 public:
  virtual void Shutdown();
  // 0 associated (also without the export), 1 not associated.
  virtual int GetAdapterStatus(int adapter);
  // Percent; 0xFFFFFFFF without the export.
  virtual DWORD GetAdapterSignalQuality(int adapter);
};

// Kinds the shell only shuts down.
class CShutdownExtensionInterface : public CTelnetExtensionInterface {
 public:
  explicit CShutdownExtensionInterface(const char* shutdownExport) : m_pszShutdown(shutdownExport) {}
  virtual void Shutdown();

 private:
  const char* m_pszShutdown;
};

class CMsrExtensionInterface : public CShutdownExtensionInterface {
 public:
  CMsrExtensionInterface() : CShutdownExtensionInterface("Shutdown") {}
};
// The printer library's operations for the integrated printer, each bound
// by its export's name when called, with printer number 0: the results are
// 1 or 0 (the error calls their number, 0 without the export). The text of
// the device's error goes into the caller's buffer of `length` narrow
// characters.
class CPrinterExtensionInterface : public CShutdownExtensionInterface {
 public:
  CPrinterExtensionInterface() : CShutdownExtensionInterface("PRINTER_Shutdown") {}
  virtual int Connect();
  virtual int IsConnected();
  virtual int Disconnect();
  virtual int SendWakeupString();
  virtual int Send(const BYTE* bytes, DWORD length);
  virtual int Flush();
  virtual DWORD GetGenericError();
  virtual DWORD GetDeviceSpecificError();
  virtual int GetDeviceSpecificErrorString(char* buffer, int length);
};
class CRfidExtensionInterface : public CShutdownExtensionInterface {
 public:
  CRfidExtensionInterface() : CShutdownExtensionInterface("RFID_Shutdown") {}
};

// SSL and SSH also take window messages as random-pool input.
class CSslExtensionInterface : public CShutdownExtensionInterface {
 public:
  CSslExtensionInterface() : CShutdownExtensionInterface("SSL_Shutdown") {}
  virtual void AddRandomEvent(const MSG* message);
};
class CSshExtensionInterface : public CShutdownExtensionInterface {
 public:
  CSshExtensionInterface() : CShutdownExtensionInterface("SSH_Shutdown") {}
  virtual void AddRandomEvent(const MSG* message);
};

extern CDeviceExtensionInterface* g_pDeviceExtension;
extern CNetworkExtensionInterface* g_pNetworkExtension;
extern CMsrExtensionInterface* g_pMsrExtension;
extern CPrinterExtensionInterface* g_pPrinterExtension;
extern CRfidExtensionInterface* g_pRfidExtension;
extern CSslExtensionInterface* g_pSslExtension;
extern CSshExtensionInterface* g_pSshExtension;

CTelnetExtensionInterface* Create_device_interface();
CTelnetExtensionInterface* Create_scanner_interface();
CTelnetExtensionInterface* Create_network_interface();
CTelnetExtensionInterface* Create_msr_interface();
CTelnetExtensionInterface* Create_printer_interface();
CTelnetExtensionInterface* Create_rfid_interface();
CTelnetExtensionInterface* Create_ssl_interface();
CTelnetExtensionInterface* Create_ssh_interface();

// The shell taskbar through the device extension; 0 without one.
int Show_taskbar(int state);
int Is_taskbar_hidden();
int Is_taskbar_restricted();
