// What the start-up leaves for every layer to read: WinMain's arguments,
// the resource module, the main and terminal windows, the application
// object and the registered window messages. Set by the shell's start-up
// (client/shell/startup.h); the layers below only read them.
#pragma once

#include <atomic>

#include "platform/windows.h"

class CSablirox;
class CExtensionManager;

// The private message that asks the main window to shut down.
constexpr UINT WM_SABLIROX_TERMINATE = 2023;

// The build's device type: maker 40 in the high half, device 110 in the low.
constexpr DWORD kDeviceType = 0x0028006E;

// WinMain's arguments as given.
extern HINSTANCE g_hInstance;
extern HINSTANCE g_hPrevInstance;
extern LPWSTR g_pszCommandLine;
extern int g_nShowCommand;

extern HMODULE g_hResInstance;      // VUDidaduv.sbx as a data file
extern CSablirox* g_pApp;
extern std::atomic<HWND> g_hMainWnd;  // read by the first thread
extern HWND g_hTerminalWnd;
extern CExtensionManager* g_pExtensionManager;  // while the application object exists
extern DWORD g_dwDeviceType;
extern int g_nBackgroundBrush;      // stock object: 4 black, 0 white

extern UINT g_uMsgAgentShutdown;
extern UINT g_uMsgDisplayMessage;
extern UINT g_uMsgScanData;
extern UINT g_uMsgSupportClass;

// g_bShuttingDown (session.h) is read from the first thread: set and read
// it through these.
void Set_shutting_down();
bool Is_shutting_down();

HWND Get_main_window();
HWND Get_terminal_window();
HMODULE Get_resource_module();
