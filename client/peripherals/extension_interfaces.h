// The interface objects of the extension kinds besides the scanner and the
// speech engines, the globals that hold the loaded ones (null while a kind
// is not loaded) and their factories. Each object binds its library's
// exports when it is initialised; every wrapper answers a fixed value when
// the library lacks the export, so callers need no checks of their own.
#pragma once

#include "client/peripherals/extension_manager.h"
#include "client/peripherals/msr_reader.h"
#include "client/peripherals/rfid_reader.h"
#include "client/peripherals/scanner_interface.h"
#include "platform/ui/notifyicon.h"

// Taskbar states of ShowTaskbar.
constexpr int TELNET_SHOWTASKBAR_NORMAL = 0;
constexpr int TELNET_SHOWTASKBAR_SPECIAL = 1;
constexpr int TELNET_SHOWTASKBAR_HIDDEN = 2;

class CDeviceExtensionInterface : public CTelnetExtensionInterface {
 public:
  using CTelnetExtensionInterface::Initialize;
  // The library's own Initialize, when it has one, must answer nonzero.
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;

  virtual int GetBatteryType();        // 7 without the export
  // 1 external power, 2 good, 3 low, 4 critical, else not known; 5 without
  // the export.
  virtual int GetPowerState();
  virtual int GetPowerStatePercent();  // 255 when not known
  virtual int SaveDefaultPowerTimeouts();
  virtual int RestoreDefaultPowerTimeouts();
  virtual int SetPowerACTimeout(DWORD seconds);
  virtual int SetPowerBatteryTimeout(DWORD seconds);
  // A tone at `volume` (0-255), else without the volume; nothing while the
  // configuration leaves tones to the client. Nonzero when played.
  int GenerateTone(DWORD frequency, DWORD durationMs, DWORD volume);
  // Whether GenerateTone would try a tone of that volume that can be heard
  // (a tone without volume is heard whatever the volume asked).
  bool CanGenerateTone(DWORD volume) const;
  int LoadOsKeyMap(LPCWSTR path);
  int UnloadOsKeyMap();
  virtual void CreateRegistryFile();
  const WCHAR* GetDeviceType();  // null without it
  // The device's keyboard layout name (null without the export) and its
  // number of keys (-1 without it), which choose the key map.
  virtual const WCHAR* GetKeyboardLayoutId();
  virtual int GetDeviceKeyCount();
  // The states of TELNET_SHOWTASKBAR_...; 1 when the library did it.
  virtual int ShowTaskbar(int state);
  virtual int IsTaskbarHidden();
  virtual int IsTaskbarRestricted();
  virtual int RegisterWithTaskbarService(HWND window);  // kept for the icons
  // NIM_ADD, NIM_MODIFY or NIM_DELETE of a notification icon: only while
  // the remembered state is the restricted one and the taskbar service
  // took the registration; through the library, else the shell.
  int TaskbarNotifyIcon(DWORD message, NOTIFYICONDATAW* data, int useSystem);
  int RebootDevice(int kind);  // 1 warm, 3 cold
  int SuspendDevice(int value, int force);
  BOOL CanReboot() const { return m_pfnRebootDevice != nullptr; }
  int TaskbarState() const { return m_nTaskbarState; }

 private:
  DeviceInitializeFunction m_pfnInitialize = nullptr;
  DeviceIntFunction m_pfnGetBatteryType = nullptr;
  DeviceIntFunction m_pfnGetPowerState = nullptr;
  DeviceIntFunction m_pfnGetPowerStatePercent = nullptr;
  DeviceIntFunction m_pfnSaveDefaultPowerTimeouts = nullptr;
  DeviceIntFunction m_pfnRestoreDefaultPowerTimeouts = nullptr;
  DeviceSecondsFunction m_pfnSetPowerACTimeout = nullptr;
  DeviceSecondsFunction m_pfnSetPowerBatteryTimeout = nullptr;
  GenerateToneVolumeFunction m_pfnGenerateToneVolume = nullptr;
  LoadOsKeyMapFunction m_pfnLoadOsKeyMap = nullptr;
  DeviceIntFunction m_pfnUnloadOsKeyMap = nullptr;
  DeviceVoidFunction m_pfnCreateRegistryFile = nullptr;
  DeviceTextFunction m_pfnGetDeviceType = nullptr;
  DeviceTextFunction m_pfnGetKeyboardLayoutId = nullptr;
  DeviceIntFunction m_pfnGetDeviceKeyCount = nullptr;
  ShowTaskbarFunction m_pfnShowTaskbar = nullptr;
  DeviceIntFunction m_pfnIsTaskbarHidden = nullptr;
  DeviceIntFunction m_pfnIsTaskbarRestricted = nullptr;
  RegisterWithTaskbarServiceFunction m_pfnRegisterWithTaskbarService = nullptr;
  TaskbarNotifyIconFunction m_pfnTaskbarNotifyIcon = nullptr;
  RebootDeviceFunction m_pfnRebootDevice = nullptr;
  SuspendDeviceFunction m_pfnSuspendDevice = nullptr;
  // Bound only; the client calls none of these but the tone fallback.
  void* m_pfnGetPowerACTimeout = nullptr;
  void* m_pfnGetPowerBatteryTimeout = nullptr;
  void* m_pfnSetBacklightIntensity = nullptr;
  void* m_pfnGetBacklightIntensity = nullptr;
  void* m_pfnGetBacklightIntensityLevels = nullptr;
  void* m_pfnSetBacklightState = nullptr;
  void* m_pfnGetBacklightState = nullptr;
  void* m_pfnSetContrast = nullptr;
  void* m_pfnGetContrast = nullptr;
  void* m_pfnGetContrastLevels = nullptr;
  void* m_pfnGetQuorvaneDeviceID = nullptr;
  void* m_pfnSetQuorvaneCallback = nullptr;
  void* m_pfnGetAppKeyCount = nullptr;
  void* m_pfnSetAppKey = nullptr;
  void* m_pfnSetAppKeyCallback = nullptr;
  GenerateToneAltFunction m_pfnGenerateToneAlt = nullptr;

  int m_nTaskbarState = TELNET_SHOWTASKBAR_NORMAL;
  BOOL m_bExplicitTaskbar = FALSE;  // the client set the state itself
  int m_nTaskbarRegistration = 0;
};

// The network adapter. Status and signal quality are asked of the library
// at most once per interval and answered from the cache in between.
class CNetworkExtensionInterface : public CTelnetExtensionInterface {
 public:
  using CTelnetExtensionInterface::Initialize;
  // The library's Initialize is required; a 0 answer shuts it down again.
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  virtual void Shutdown();
  // 0 associated (also without the export), 1 not associated.
  virtual int GetAdapterStatus(int adapter);
  // Percent; 0xFFFFFFFF without the export.
  virtual DWORD GetAdapterSignalQuality(int adapter);
  DWORD GetSubnetMask(BYTE* buffer, DWORD length);  // 0 without it
  DWORD GetIPAddr();                                // network order; 0 without it
  int GetMACAddr(BYTE* buffer, DWORD length);        // 0 filled, -1 without it
  // 1 answered, 0 not, -1 without the export.
  int PingAddress(DWORD address, DWORD timeoutMs, DWORD* result, const BYTE* data, DWORD length);
  // The network name, at most 32 characters, in a buffer of the object;
  // null when there is none.
  const char* GetAdapterEssid();

  BOOL m_bNetworkLoaded = FALSE;

 private:
  NetworkInitializeFunction m_pfnInitialize = nullptr;
  NetworkShutdownFunction m_pfnShutdown = nullptr;
  void* m_pfnGetAdapterInfo = nullptr;
  GetAdapterStatusFunction m_pfnGetAdapterStatus = nullptr;
  GetAdapterSignalQualityFunction m_pfnGetAdapterSignalQuality = nullptr;
  void* m_pfnGetRadioType = nullptr;
  void* m_pfnGetRadioSpeed = nullptr;
  void* m_pfnGetAdapterMacAddress = nullptr;
  GetAdapterESSIDFunction m_pfnGetAdapterESSID = nullptr;
  void* m_pfnGetSSID = nullptr;
  void* m_pfnGetDHCP = nullptr;
  void* m_pfnGetIPAddress = nullptr;
  GetSubnetMaskFunction m_pfnGetSubnetMask = nullptr;
  void* m_pfnGetGateway = nullptr;
  void* m_pfnGetDomain = nullptr;
  void* m_pfnGetDNS = nullptr;
  void* m_pfnGetWINS = nullptr;
  GetIPAddrFunction m_pfnGetIPAddr = nullptr;
  GetMACAddrFunction m_pfnGetMACAddr = nullptr;
  PingAddressFunction m_pfnPingAddress = nullptr;

  // The caches: the last answers, when they were asked, and how many real
  // questions were asked (every 600th is logged).
  int m_nLastStatus = 0;
  DWORD m_dwStatusTick = 0;
  bool m_bStatusAsked = false;
  DWORD m_dwStatusQueries = 0;
  DWORD m_dwLastQuality = 0xFFFFFFFFu;
  DWORD m_dwQualityTick = 0;
  bool m_bQualityAsked = false;
  DWORD m_dwQualityQueries = 0;
  char m_szEssid[33] = {};
};

// The integrated printer; the leading 0 of each call is the printer number,
// the other values are the caller's. Results are 1 or 0, the error calls
// answer their number (0 without the export).
class CPrinterExtensionInterface : public CTelnetExtensionInterface {
 public:
  using CTelnetExtensionInterface::Initialize;
  // All of PRINTER_Initialize to PRINTER_Flush are required; the printer is
  // opened once bound, whatever it answers.
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  virtual int Connect(int value = 0);
  virtual int IsConnected(int a = 0, int b = 0);
  virtual int Disconnect();
  virtual int SendWakeupString(int value = 0);
  virtual int Send(const BYTE* bytes, DWORD length);
  virtual int Flush(int value = 0);
  virtual DWORD GetGenericError(int a = 0, int b = 0);
  virtual DWORD GetDeviceSpecificError(int a = 0, int b = 0);
  // The device's error text into `buffer` of `length` 8-bit characters.
  virtual int GetDeviceSpecificErrorString(char* buffer, int length = kPrinterErrorTextLength);
  // Closes the printer when it was opened.
  virtual void Shutdown();

  int m_nInitialised = 0;

 private:
  PrinterInitializeFunction m_pfnInitialize = nullptr;
  PrinterVoidFunction m_pfnShutdown = nullptr;
  PrinterNumberFunction m_pfnConnect = nullptr;
  PrinterNumberTwoFunction m_pfnIsConnected = nullptr;
  PrinterDisconnectFunction m_pfnDisconnect = nullptr;
  PrinterSendFunction m_pfnSend = nullptr;
  PrinterNumberFunction m_pfnSendWakeupString = nullptr;
  PrinterNumberFunction m_pfnFlush = nullptr;
  PrinterNumberTwoFunction m_pfnGetGenericError = nullptr;
  PrinterNumberTwoFunction m_pfnGetDeviceSpecificError = nullptr;
  PrinterErrorTextFunction m_pfnGetDeviceSpecificErrorString = nullptr;
};

// SSL connections; the certificate list is the configuration folder's
// CertList.pem when that file exists when the object is made.
class CSslExtensionInterface : public CTelnetExtensionInterface {
 public:
  CSslExtensionInterface();
  using CTelnetExtensionInterface::Initialize;
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  // The connection, or null.
  void* OpenConnection(SOCKET s, int verify, int accept, const char* identity);
  // 0 established, 4 handshake in progress, 5 not verified, else failed
  // (-1 without the export).
  int TestConnection(void* connection);
  // 0 done, 2 closed (receive), else failed; 1 without the export.
  int SendData(void* connection, const BYTE* data, DWORD length);
  int ReceiveData(void* connection, BYTE* buffer, DWORD length, DWORD* received);
  // false when the library has no close.
  bool CloseConnection(void* connection, SOCKET s);
  // Window messages as input to the library's random pool.
  void AddRandomEvent(UINT message, WPARAM wParam, LPARAM lParam);
  // Whether the library accepts the certificate list: asked once and kept;
  // 0 without a list or the export.
  int IsValidCertList();
  void Shutdown();
  const char* CertListPath() const { return m_szCertListPath; }

  int m_nInitialised = 0;
  BOOL m_bCertListChecked = FALSE;
  int m_nCertListValid = 0;

 private:
  SslInitializeFunction m_pfnInitialize = nullptr;
  SslUpdateCertListFunction m_pfnUpdateCertList = nullptr;
  SslShutdownFunction m_pfnShutdown = nullptr;
  SslIsValidCertListFunction m_pfnIsValidCertList = nullptr;
  SslOpenConnectionFunction m_pfnOpenConnection = nullptr;
  SslAcceptConnectionFunction m_pfnAcceptConnection = nullptr;
  SslTestConnectionFunction m_pfnTestConnection = nullptr;
  SslCloseConnectionFunction m_pfnCloseConnection = nullptr;
  SslSendDataFunction m_pfnSendData = nullptr;
  SslReceiveDataFunction m_pfnReceiveData = nullptr;
  SslAddRandomDataFunction m_pfnAddRandomData = nullptr;
  SslAddRandomEventFunction m_pfnAddRandomEvent = nullptr;
  char m_szCertListPath[MAX_PATH] = {};
};

// SSH connections: a direct session or a local tunnel, described by a
// settings block (ssh_connection.h builds it).
class CSshExtensionInterface : public CTelnetExtensionInterface {
 public:
  using CTelnetExtensionInterface::Initialize;
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  // SSH_OpenConnection with the terminal window first; null without it.
  void* OpenConnection(const char* settings, SshMessageBoxCallback messageBox,
                       SshPromptCallback userName, LPARAM userNameValue,
                       SshPromptCallback passphrase, LPARAM passphraseValue);
  bool CanOpen() const { return m_pfnOpenConnection != nullptr; }
  bool CanTest() const { return m_pfnTestConnection != nullptr; }
  // 0 success; 1001 without the export.
  int TestConnection(void* connection);
  int SendData(void* connection, const BYTE* data, DWORD length);
  int ReceiveData(void* connection, BYTE* buffer, DWORD length, DWORD* received);
  void CloseConnection(void* connection);
  void AddRandomEvent(UINT message, WPARAM wParam, LPARAM lParam);
  void Shutdown();

  int m_nInitialised = 0;

 private:
  SshInitializeFunction m_pfnInitialize = nullptr;
  SshShutdownFunction m_pfnShutdown = nullptr;
  SshOpenConnectionFunction m_pfnOpenConnection = nullptr;
  SshTestConnectionFunction m_pfnTestConnection = nullptr;
  SshCloseConnectionFunction m_pfnCloseConnection = nullptr;
  SshSendDataFunction m_pfnSendData = nullptr;
  SshReceiveDataFunction m_pfnReceiveData = nullptr;
  SshAddRandomDataFunction m_pfnAddRandomData = nullptr;
  SshAddRandomEventFunction m_pfnAddRandomEvent = nullptr;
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
