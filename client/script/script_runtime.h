// The scripting engine as the shell reaches it: the scripts file, the
// per-session scheduler and its slots, cancelling, the running-scripts
// report. Script capture and the screen capture file have their own
// headers (script_capture.h, screen_capture.h), which this one brings in.
#pragma once

#include "client/script/script_capture.h"
#include "client/script/screen_capture.h"
#include "client/script/script_state.h"
#include "platform/windows.h"
#include "shared/script/script_model.h"

struct QX_Macro_Instance;

// Per pass, a script executes at most this many actions and for at most
// this many milliseconds.
constexpr int kScriptActionsPerTurn = 100;
constexpr DWORD kScriptTurnMs = 500;

// Loads the scripts of SCRIPTS.BIN (a device path) when none are loaded:
// every record up to the end of the file or the first that does not read
// (the newer-format question answered No ends it too); then resets the run
// state (the connected flags too when `resetConnected` is set) and
// remembers the path. In any case then loads PersistentVars.bin, whose
// result it returns (1 when its end byte was reached).
int Load_scripts_file(const WCHAR* path, int resetConnected);
// Empties every slot (its box or dialog closed as Cancel first), drops the
// scan data kept for scripts and the chooser's remembered choices, frees
// the loaded scripts, saves PersistentVars.bin when a value changed and
// frees the persistent values.
void Free_all_scripts();

// One scheduler pass (once per idle pass): the message timeout, the scan
// data kept for scripts, a requested reload, then for every slot its
// cancel request or lost connection, and a turn for each runnable script
// of the active session. With `noRefresh` 0 the session menu is rebuilt
// after every change.
void Run_session_scripts(int noRefresh);

// Closes the slot's box or dialog as Cancel, takes its instances out of the
// slot (index session x 10 + slot), clears its flags and frees them.
void Empty_script_slot(int index);
// The first free slot of the session (0-9), or -1.
int Find_free_script_slot(int session);
// A new instance of the script in the slot (cancel cleared, stop on change
// as given); none, with the slot left free, when memory runs out. The
// caller reports and refreshes.
QX_Macro_Instance* Start_script_in_slot(int session, int slot, QX_Macro* script, int stopOnChange);

// Cancelling: the slot's script (and every script it called) ends at the
// next pass. Each sets the slot's cancel flag when the slot is used and
// not yet cancelled, reports the session and refreshes its menu.
void Cancel_script_slot(int session, int slot);
void Cancel_script_instance(int session, QX_Macro_Instance* instance);
// Every used slot of the session whose script has that name (all for none
// or an empty name), except the slot of `caller`; the count.
int Cancel_session_scripts(int session, const char* name, QX_Macro_Instance* caller);
// Every slot started with stop on change.
void Cancel_stop_on_change_scripts(int session);

// The session-monitor message 72 for the session (has scripts, connected,
// the ten cancel flags and the ten script names), or for every session.
void Report_running_scripts(int session);
constexpr int kRunningScriptsReportSize = 1012;
// Its payload: byte 0 has scripts, byte 1 connected, bytes 2-11 the cancel
// flags of slots 0-9, then ten 100-byte names padded with zeros.
void Build_running_scripts_report(int session, BYTE* payload);
void Report_all_running_scripts();

// A copy of one session's run state, taken under the slot-table lock: what
// the running-scripts dialog shows from its own thread. Any thread.
struct ScriptSlotSnapshot {
  BYTE used;
  BYTE cancelled;
  BYTE waiting;
  BYTE speech;  // a speech recognition of the script is pending
  char name[kScriptNameSize];
  char caller[kScriptNameSize];   // the calling script; empty when none
  char grammar[kScriptNameSize];  // of the pending recognition
};
struct SessionScriptsSnapshot {
  BYTE hasScripts;
  BYTE connected;
  ScriptSlotSnapshot slots[kScriptSlotsPerSession];
};
void Snapshot_session_scripts(int session, SessionScriptsSnapshot* snapshot);

void Run_script_editor(HWND owner);
