#include "client/script/script_state.h"

#include <cstring>

QX_Macro* g_pLoadedScripts = nullptr;
QX_Macro_Instance* g_apScriptSlots[kScriptSlotCount] = {};
BYTE g_abSessionHasScripts[kMaxSessions] = {};
BYTE g_abSessionConnected[kMaxSessions] = {};
BYTE g_abScriptSlotCancel[kScriptSlotCount] = {};
BYTE g_abScriptSlotStopOnChange[kScriptSlotCount] = {};
ScriptMessageBoxRequest* g_apScriptMessageBoxes[kScriptSlotCount] = {};
ScriptInputRequest* g_apScriptInputs[kScriptSlotCount] = {};
BYTE g_bScriptEditorBusy = 0;
WCHAR g_szScriptsFileName[MAX_PATH] = {};
BYTE g_bScriptsReloadRequested = 0;

void Reset_script_run_state(int resetConnected) {
  std::memset(g_apScriptSlots, 0, sizeof g_apScriptSlots);
  std::memset(g_abSessionHasScripts, 0, sizeof g_abSessionHasScripts);
  std::memset(g_abScriptSlotCancel, 0, sizeof g_abScriptSlotCancel);
  std::memset(g_abScriptSlotStopOnChange, 0, sizeof g_abScriptSlotStopOnChange);
  std::memset(g_apScriptMessageBoxes, 0, sizeof g_apScriptMessageBoxes);
  std::memset(g_apScriptInputs, 0, sizeof g_apScriptInputs);
  if (resetConnected) std::memset(g_abSessionConnected, 0, sizeof g_abSessionConnected);
}
