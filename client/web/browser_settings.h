// The browser's settings block, the system-wide browser settings that a WEB
// connection changes and puts back, the URL cache and cookie clearing, and
// the address functions that resolve and check the web filters.
#pragma once

#include "platform/windows.h"

struct TelnetSession;

// A permitted host of the web filter list.
struct AccessHost {
  char host[51];
  AccessHost* next;
};

struct InsertItem;

// Each browser's copy of the profile's and the configuration's WEB values,
// filled when its connection opens.
struct BrowserSettings {
  BrowserSettings();
  ~BrowserSettings();
  BrowserSettings(const BrowserSettings&) = delete;
  BrowserSettings& operator=(const BrowserSettings&) = delete;

  int m_nHttpProxyType = 1;
  char* m_pszHttpProxyHost = nullptr;
  WORD m_nHttpProxyPort = 0;
  int m_bHttpProxyBypassLocal = 0;
  WCHAR* m_pwszHttpProxyUser = nullptr;
  WCHAR* m_pwszHttpProxyPassword = nullptr;
  int m_nHttpsProxyType = 1;
  char* m_pszHttpsProxyHost = nullptr;
  WORD m_nHttpsProxyPort = 0;
  int m_bHttpsProxyBypassLocal = 0;
  WCHAR* m_pwszHttpsProxyUser = nullptr;
  WCHAR* m_pwszHttpsProxyPassword = nullptr;
  int m_bAllowLocalSubnet = 0;
  AccessHost* m_pFirstAccessHost = nullptr;
  int m_bHttp11 = 0;
  int m_bHttp11ViaProxy = 0;
  char m_szUserAgent[201] = {};
  int m_bAcceptGzip = 1;
  int m_nZoomLevel = -1;
  int m_nZoomLevelScaling = 100;
  int m_bCookiesEnabled = 1;
  int m_bOwnErrorPages = 0;
  int m_nControlOption5 = 1;
  int m_nControlOption6 = 1;
  int m_bShowProgress = 1;
  int m_bShowBusyCursor = 0;
  int m_bHideHScrollBar = 0;
  int m_bHideVScrollBar = 0;
  int m_bNoFrameScrolling = 0;
  int m_nDragScrolling = 0;
  int m_bDragFollowsStylus = 0;
  BYTE m_nPageLoadScannerState = 2;
  int m_nDefaultScanAutoAction = 0;
  int m_nScanAutoAction = 0;
  int m_nControlOption18 = 1;
  int m_nControlOption23 = 0;
  int m_bClientModifierKeys = 0;
  int m_nDisplayOption = 0;
  WCHAR* m_pwszNotFoundPage = nullptr;
  WCHAR* m_pwszCannotConnectText = nullptr;
  char m_szViewport[257] = {};
  int m_bUseInternetExplorer = 0;
  InsertItem* m_pFirstInsertItem = nullptr;
  DWORD m_nConnectTimeout = 30000;
  DWORD m_nReceiveTimeout = 30000;
};

// Fills the block from the session's connection record and the terminal
// configuration (the insertion items are read separately).
void Fill_browser_settings(BrowserSettings* settings, const TelnetSession* record);
// Where the scroll bars are the system's own: the hide flags stay 0.
bool Os_major_version_above_6();
// Frees the access host list.
void Free_access_hosts(AccessHost** first);
// A new entry (the host cut to 50 characters) at the head of the list.
void Push_access_host(AccessHost** first, const char* host);

// The system's browser settings in the registry, adjusted when a
// connection opens; nonzero when anything changed (the notifications are
// then sent already). The reboot question of the automatic soft input
// panel is asked here.
int Adjust_system_browser_settings();
// Puts back what the adjustment changed; nonzero when anything changed.
int Restore_system_browser_settings();
// The scroll bars of a browser's settings: the ".old" values put back,
// then the bars to hide hidden; nonzero when anything changed.
int Apply_scroll_bar_settings(const BrowserSettings& settings);
// Tells WinINet and every window that the settings changed.
void Notify_browser_settings_changed();
// Test control: forgets every remembered value, as a new run would.
void Forget_remembered_browser_settings();

void ClearUrlCache();
void DeleteCookies();

// The device's own address and subnet mask (network order), read again
// after five minutes or while 0.
DWORD GetDeviceIpAddress();
DWORD GetDeviceSubnetMask();
// Test control: the cached addresses are read again at the next call.
void Forget_device_addresses();
// The web filter text as an address: "%DHCPServer%", a name (when
// `resolveNames`), an address with a prefix length after "/" or "|" or with
// leading zero bytes taken into the device's own network; any other text as
// it is. The output is cut to fit `size` bytes. False when nothing came
// of it.
bool ResolveHostAddress(char* output, size_t size, const char* host, bool resolveNames);
// Whether the host lies in the device's subnet.
bool IsHostOnLocalSubnet(const char* host);
