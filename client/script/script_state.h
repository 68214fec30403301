// The run state of the scripts, shared by loading, the scheduler, the
// triggers, the executor, script capture and the running-scripts report:
// the loaded scripts, ten run slots per session and their flags. Main
// thread only (the running-scripts dialog's refresh thread only reads).
#pragma once

#include "client/shell/session.h"
#include "platform/windows.h"
#include "shared/script/script_model.h"

constexpr int kScriptSlotsPerSession = 10;
constexpr int kScriptSlotCount = kMaxSessions * kScriptSlotsPerSession;  // session x 10 + slot

struct QX_Macro_Instance;       // a running script
struct ScriptMessageBoxRequest;  // a script's pending message box
struct ScriptInputRequest;       // a script's pending input dialog

// The scripts of SCRIPTS.BIN, in file order.
extern QX_Macro* g_pLoadedScripts;
// The top instance of each slot; none when the slot is free.
extern QX_Macro_Instance* g_apScriptSlots[kScriptSlotCount];
extern BYTE g_abSessionHasScripts[kMaxSessions];
// Set when the session connects, cleared at disconnect; scripts start and
// run only in connected sessions.
extern BYTE g_abSessionConnected[kMaxSessions];
extern BYTE g_abScriptSlotCancel[kScriptSlotCount];
extern BYTE g_abScriptSlotStopOnChange[kScriptSlotCount];
extern ScriptMessageBoxRequest* g_apScriptMessageBoxes[kScriptSlotCount];
extern ScriptInputRequest* g_apScriptInputs[kScriptSlotCount];
// Set while the on-device editor or a script capture holds the scripts.
extern BYTE g_bScriptEditorBusy;
// The scripts file Load_scripts_file read, for reloads; empty when none.
extern WCHAR g_szScriptsFileName[MAX_PATH];
// Set when a new SCRIPTS.BIN arrived from the session monitor.
extern BYTE g_bScriptsReloadRequested;

// Clears the slot table, the has-scripts, cancel and stop-on-change flags
// and the pending requests; the connected flags too when asked.
void Reset_script_run_state(int resetConnected);
