// The run state of the scripts, shared by loading, the scheduler, the
// triggers, the executor, script capture and the running-scripts report:
// the loaded scripts, ten run slots per session and their flags.
//
// Everything runs on the main thread, except that the running-scripts
// dialog reads the slot table from a thread of its own. So every write of
// the slot pointers, the cancel and waiting flags, has-scripts and the
// connected flags goes through the setters below, which take the slot-table
// lock; an instance is freed only after it left its slot; and the reader
// takes a copy under the same lock (Snapshot_session_scripts).
#pragma once

#include <mutex>

#include "client/runtime/session.h"
#include "platform/windows.h"
#include "shared/script/script_model.h"

constexpr int kScriptSlotsPerSession = 10;
constexpr int kScriptSlotCount = kMaxSessions * kScriptSlotsPerSession;  // session x 10 + slot

inline int Script_slot_index(int session, int slot) {
  return session * kScriptSlotsPerSession + slot;
}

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
// The scheduler's last word on each slot: its script is suspended (waits
// for a screen update, a time, an answer, a program or speech).
extern BYTE g_abScriptSlotWaiting[kScriptSlotCount];
extern ScriptMessageBoxRequest* g_apScriptMessageBoxes[kScriptSlotCount];
extern ScriptInputRequest* g_apScriptInputs[kScriptSlotCount];
// Set while the on-device editor or a script capture holds the scripts.
extern BYTE g_bScriptEditorBusy;
// The scripts file Load_scripts_file read, for reloads; empty when none.
extern WCHAR g_szScriptsFileName[MAX_PATH];
// Set when a new SCRIPTS.BIN arrived from the session monitor.
extern BYTE g_bScriptsReloadRequested;
// Counts the times the loaded scripts were freed: a pointer to a script
// taken before is stale when it moved.
extern DWORD g_dwScriptsGeneration;

// When the script message over the screen goes: 0 never set, a tick count,
// or kScriptMessageUntilIdle (when no script of the active session runs).
extern DWORD g_dwScriptMessageTimeout;
constexpr DWORD kScriptMessageUntilIdle = 0xFFFFFFFF;
// Clears the script message over the screen (nothing, a blank, nothing)
// and on the session monitor.
void Clear_script_message();

// Who took speech recognition from whom, and when (tick count).
struct SpeechConflictRecord {
  char scriptName[kScriptNameSize];
  WCHAR takenBy[kScriptNameSize + 16];
  DWORD tick;
};
extern SpeechConflictRecord g_SpeechConflict;

// The lock every writer of the slot table and its flags takes.
std::mutex& Script_slot_lock();
// Stores the slot's top instance (none empties it) and recomputes the
// session's has-scripts flag.
void Store_script_slot(int index, QX_Macro_Instance* instance);
void Set_script_slot_cancel(int index, BYTE cancel);
void Set_script_slot_waiting(int index, BYTE waiting);
void Set_session_connected(int session, BYTE connected);

// Clears the slot table, the has-scripts, cancel and stop-on-change flags
// and the pending requests; the connected flags too when asked.
void Reset_script_run_state(int resetConnected);

// Tick counts stored by scripts (wake-ups, message timeouts): 0 and
// 0xFFFFFFFF mean something else, so a deadline that lands on either is
// moved by a millisecond. Ticks are compared by signed difference, so a
// deadline across the 49.7-day wrap of the tick count still holds.
DWORD Script_deadline(DWORD delayMs);
// True when the tick is set and still ahead of the tick count.
bool Script_tick_ahead(DWORD tick);
