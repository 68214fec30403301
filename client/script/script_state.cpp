/*
 * Defines the run state that loading, the scheduler and the triggers share, with the setters that
 * write it. A setter first ignores an index out of range, then takes the one slot-table lock, so
 * another thread holding that lock sees a slot and its flags change together. The lock is not
 * recursive, so no setter may be called by code that already holds it. The two tick helpers at the
 * end touch no table and need no lock.
 */
#include "client/script/script_state.h"

#include <cstring>

QX_Macro* g_pLoadedScripts = nullptr;
QX_Macro_Instance* g_apScriptSlots[kScriptSlotCount] = {};
BYTE g_abSessionHasScripts[kMaxSessions] = {};
BYTE g_abSessionConnected[kMaxSessions] = {};
BYTE g_abScriptSlotCancel[kScriptSlotCount] = {};
BYTE g_abScriptSlotStopOnChange[kScriptSlotCount] = {};
BYTE g_abScriptSlotWaiting[kScriptSlotCount] = {};
ScriptMessageBoxRequest* g_apScriptMessageBoxes[kScriptSlotCount] = {};
ScriptInputRequest* g_apScriptInputs[kScriptSlotCount] = {};
BYTE g_bScriptEditorBusy = 0;
WCHAR g_szScriptsFileName[MAX_PATH] = {};
BYTE g_bScriptsReloadRequested = 0;
DWORD g_dwScriptsGeneration = 0;
DWORD g_dwScriptMessageTimeout = 0;
SpeechConflictRecord g_SpeechConflict = {};

// Built on the first call, so its use does not depend on the order in which static objects are
// initialised.
std::mutex& Script_slot_lock() {
  static std::mutex lock;
  return lock;
}

void Store_script_slot(int index, QX_Macro_Instance* instance) {
  if (index < 0 || index >= kScriptSlotCount) return;
  std::lock_guard<std::mutex> hold(Script_slot_lock());
  g_apScriptSlots[index] = instance;
  // An emptied slot must not pass its waiting flag on to the next script that takes it.
  if (!instance) g_abScriptSlotWaiting[index] = 0;
  // Index 23 gives session 2, whose slots 20 to 29 are then scanned again, because another of them
  // may still hold a script.
  const int session = index / kScriptSlotsPerSession;
  BYTE used = 0;
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
    if (g_apScriptSlots[Script_slot_index(session, slot)]) used = 1;
  g_abSessionHasScripts[session] = used;
}

void Set_script_slot_cancel(int index, BYTE cancel) {
  if (index < 0 || index >= kScriptSlotCount) return;
  std::lock_guard<std::mutex> hold(Script_slot_lock());
  g_abScriptSlotCancel[index] = cancel;
}

void Set_script_slot_waiting(int index, BYTE waiting) {
  if (index < 0 || index >= kScriptSlotCount) return;
  std::lock_guard<std::mutex> hold(Script_slot_lock());
  g_abScriptSlotWaiting[index] = waiting;
}

void Set_session_connected(int session, BYTE connected) {
  if (session < 0 || session >= kMaxSessions) return;
  std::lock_guard<std::mutex> hold(Script_slot_lock());
  g_abSessionConnected[session] = connected;
}

void Reset_script_run_state(int resetConnected) {
  std::lock_guard<std::mutex> hold(Script_slot_lock());
  // Only the pointers are zeroed; nothing they point to is freed here.
  std::memset(g_apScriptSlots, 0, sizeof g_apScriptSlots);
  std::memset(g_abSessionHasScripts, 0, sizeof g_abSessionHasScripts);
  std::memset(g_abScriptSlotCancel, 0, sizeof g_abScriptSlotCancel);
  std::memset(g_abScriptSlotStopOnChange, 0, sizeof g_abScriptSlotStopOnChange);
  std::memset(g_abScriptSlotWaiting, 0, sizeof g_abScriptSlotWaiting);
  std::memset(g_apScriptMessageBoxes, 0, sizeof g_apScriptMessageBoxes);
  std::memset(g_apScriptInputs, 0, sizeof g_apScriptInputs);
  if (resetConnected) std::memset(g_abSessionConnected, 0, sizeof g_abSessionConnected);
}

DWORD Script_deadline(DWORD delayMs) {
  const DWORD tick = GetTickCount() + delayMs;
  // Both reserved values become 1: a count of 0xFFFFFFF0 plus a delay of 16 wraps to 0 and is
  // stored as 1.
  return tick == 0 || tick == kScriptMessageUntilIdle ? 1 : tick;
}

bool Script_tick_ahead(DWORD tick) {
  // With the count at 0xFFFFFFF0 and a tick of 0x10 the difference is 32, so the tick is still
  // ahead although it is the smaller number.
  return tick != 0 && static_cast<LONG>(tick - GetTickCount()) > 0;
}
