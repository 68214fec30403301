/*
 * Holds the values the start-up leaves for the other layers, null or zero until set, except the
 * device type and the background brush.
 */
#include "client/runtime/startup_state.h"

#include "client/runtime/session.h"

HINSTANCE g_hInstance = nullptr;
HINSTANCE g_hPrevInstance = nullptr;
LPWSTR g_pszCommandLine = nullptr;
int g_nShowCommand = 0;

HMODULE g_hResInstance = nullptr;
CSablirox* g_pApp = nullptr;
std::atomic<HWND> g_hMainWnd{nullptr};
HWND g_hTerminalWnd = nullptr;
CExtensionManager* g_pExtensionManager = nullptr;
DWORD g_dwDeviceType = kDeviceType;
int g_nBackgroundBrush = 4;

UINT g_uMsgAgentShutdown = 0;
UINT g_uMsgDisplayMessage = 0;
UINT g_uMsgScanData = 0;
UINT g_uMsgSupportClass = 0;

// The flag is a plain BYTE that more than one thread uses, so writer and reader both go through
// atomic_ref.
void Set_shutting_down() { std::atomic_ref<BYTE>(g_bShuttingDown).store(1); }

bool Is_shutting_down() { return std::atomic_ref<BYTE>(g_bShuttingDown).load() != 0; }

HWND Get_main_window() { return g_hMainWnd; }
HWND Get_terminal_window() { return g_hTerminalWnd; }
HMODULE Get_resource_module() { return g_hResInstance; }
