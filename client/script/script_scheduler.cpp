// The scheduler: once per idle pass it lets each runnable script of the
// active session execute up to 100 actions (at most 500 ms), and it ends
// scripts that are cancelled, lost their session, ended or failed.
#include <cstring>
#include <memory>
#include <new>

#include "client/net/monitor_messages.h"
#include "client/net/monitor_server.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/speech_engines.h"
#include "client/script/script_capture.h"
#include "client/script/script_executor.h"
#include "client/script/script_instance.h"
#include "client/script/script_log.h"
#include "client/script/script_requests.h"
#include "client/script/script_runtime.h"
#include "client/script/script_services.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"
#include "client/script/script_values.h"
#include "shared/text/text.h"

namespace {

constexpr DWORD kRunningScriptsMessage = 72;
// Two session flags and ten cancel flags come first, so the names begin at byte 12; ten names of
// 100 bytes bring the payload to 1012, which the assertion checks.
constexpr int kReportNamesOffset = 2 + kScriptSlotsPerSession;
static_assert(kReportNamesOffset + kScriptSlotsPerSession * kScriptNameSize == kRunningScriptsReportSize);
constexpr int kMessageLineWidth = 20;

// Keeps the scheduler from running inside itself (a dialog's message loop
// reaches the idle pass).
bool g_bPassGuard = false;

void Refresh(int session, int noRefresh) {
  if (!noRefresh) Script_services().refresh_active_session(session);
}

// Writes the text to the log of the top instance and of each caller below it. An instance without
// an open log is passed over, as Script_log returns on a null file.
void Log_to_chain(QX_Macro_Instance* top, const char* text) {
  for (QX_Macro_Instance* instance = top; instance; instance = instance->caller)
    Script_log(instance->logFile, 0, "%s", text);
}

void End_session_scripts(int session, const char* text) {
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    const int index = Script_slot_index(session, slot);
    if (!g_apScriptSlots[index]) continue;
    // Logged before the slot is emptied, because emptying frees the instances and their log files
    // are reached through them.
    Log_to_chain(g_apScriptSlots[index], text);
    Empty_script_slot(index);
  }
}

void Check_message_timeout() {
  const DWORD timeout = g_dwScriptMessageTimeout;
  if (timeout == 0) return;
  // The timeout holds either a tick at which the message goes or the until-idle mark. With the
  // mark, the message stays until the active session has no scripts; while no session is active it
  // stays as well.
  const bool due = timeout == kScriptMessageUntilIdle
                       ? g_nActiveSession >= 0 && g_nActiveSession < kMaxSessions &&
                             !g_abSessionHasScripts[g_nActiveSession]
                       : !Script_tick_ahead(timeout);
  if (!due) return;
  // Zero means that no message is waiting to be cleared, so the next pass returns early.
  g_dwScriptMessageTimeout = 0;
  Clear_script_message();
}

// Puts an instance at its script's first action with no wait pending. It is reached from Suspended
// for a newly filled slot and from Run_turn for a script that was just called. An instance without
// a script gets no action, and Run_turn then ends it.
void Start_instance(QX_Macro_Instance* instance, int index) {
  instance->started = 1;
  instance->currentAction = instance->script ? instance->script->actions : nullptr;
  instance->waitingForScreenUpdate = 0;
  instance->wakeTick = 0;
  instance->timedWait = 0;
  if (instance->application) {
    // A handle left in the instance is closed here, as overwriting the field alone would leak it.
    CloseHandle(instance->application);
    instance->application = nullptr;
  }
  Set_speech_request(instance, nullptr);
  instance->waitingForSpeechOutput = 0;
  // The boxes belong to the slot, not to the instance, so one left there would otherwise suspend
  // the new script.
  Close_script_slot_requests(index);
}

// A recognition of Speech_To_Text_No_Wait that ended (or was taken over)
// fills the script's variables.
void Finish_speech(QX_Macro_Instance* instance) {
  ScriptSpeechRequest* request = instance->speechRequest;
  // A blocking request is left alone here; only one that runs beside the script has its variables
  // filled by the scheduler.
  if (!request || request->blocking) return;
  FILE* log = instance->logFile;
  if (instance->speechConflict) {
    // A conflict gives an empty text but still sets the done variable, so a script that loops
    // until it is true does not loop forever. The variables are set before the request is dropped,
    // since they are reached through it.
    Set_string_value(request->textVariable, "", 0);
    Set_boolean_value(request->doneVariable, 1);
    Script_log(log, 0, "Speech-to-Text conflict detected.");
    Script_log(log, 0, "");
    Set_speech_request(instance, nullptr);
    Stt_engine_cancel(g_nActiveSession);
    Start_screen_update_scripts(g_nActiveSession);
    return;
  }
  if (!request->done) return;
  char text[kSpeechTextSize];
  // A failed recognition stores this empty string, while the done variable turns true all the
  // same.
  text[0] = 0;
  if (request->recognised) Utf16_to_utf8(text, sizeof text, request->text, -1);
  Set_string_value(request->textVariable, text, -1);
  Set_boolean_value(request->doneVariable, 1);
  if (request->recognised) {
    Script_log(log, 0, "Speech-to-Text completed with value \"%s\", confidence %d", text,
               Stt_engine_get_last_confidence_value(instance->session));
  } else {
    Script_log(log, 0, "Speech-to-Text failed.");
  }
  Script_log(log, 0, "");
  Set_speech_request(instance, nullptr);
  // Lets a script that was waiting for the screen go on in this same pass, since Suspended is
  // asked right after this method.
  instance->waitingForScreenUpdate = 0;
}

// True while the script may not execute in this pass.
bool Suspended(QX_Macro_Instance* instance, int index) {
  if (!instance->started) {
    Start_instance(instance, index);
    return false;
  }
  // A timed wait ends at the screen update or at its tick, whichever is first. When the update
  // comes first, wakeTick keeps its value; when the time runs out, wakeTick becomes 0 and
  // waitingForScreenUpdate stays set. The two endings can thus be told apart afterwards.
  if (instance->timedWait) {
    if (instance->waitingForScreenUpdate) {
      if (Script_tick_ahead(instance->wakeTick)) return true;
      instance->wakeTick = 0;
    }
  } else {
    // Without a time limit a screen wait lasts until the flag is cleared elsewhere, and wakeTick
    // alone is a plain delay.
    if (instance->waitingForScreenUpdate) return true;
    if (instance->wakeTick) {
      if (Script_tick_ahead(instance->wakeTick)) return true;
      instance->wakeTick = 0;
    }
  }
  // An answered request no longer holds the script back but stays in the slot, where the action
  // that asked can find it when it runs again.
  if (g_apScriptMessageBoxes[index] && !Script_request_done(g_apScriptMessageBoxes[index])) return true;
  if (g_apScriptInputs[index] && !Script_request_done(g_apScriptInputs[index])) return true;
  if (instance->waitingForSpeechOutput) {
    if (!Tts_engine_all_complete()) return true;
    instance->waitingForSpeechOutput = 0;
  }
  return false;
}

const char* Kind_name(uint32_t variableKind) {
  switch (variableKind) {
    case SCRIPT_NODE_STRING_VARIABLE: return "String";
    case SCRIPT_NODE_NUMBER_VARIABLE: return "Number";
    default: return "Boolean";
  }
}

// The Call's variable takes what Return gave, when the types agree.
void Hand_return_value(QX_Macro_Instance* caller, const QX_Macro_Instance* called,
                       const QX_Macro_Action* call) {
  // Notes go to the caller's log, because the caller is the one that goes on after the return.
  FILE* log = caller->logFile;
  const QX_Macro_Value& returned = called->returnValue;
  const char* name = called->script->name;
  // A call that assigns nothing expects no value: a returned one is noted and dropped, and no
  // value at all passes in silence.
  QX_Macro_Variable* variable = call ? call->assigned : nullptr;
  if (!variable) {
    if (returned.valueKind)
      Script_log(log, 0, "Return type mismatch from script \"%s\". Expected no return value, but was "
                 "returned type %#x - Ignoring!", name, returned.valueKind);
    return;
  }
  // The table is indexed by variable kind, so its order has to match string, number and boolean as
  // kinds 1, 2 and 3. A kind above boolean is turned into 0 first, which keeps the index inside
  // the table and counts as a mismatch.
  static const uint32_t kConstantOf[] = {0, VALUE_CONSTANT_STRING, VALUE_CONSTANT_NUMBER,
                                         VALUE_CONSTANT_BOOLEAN};
  const uint32_t kind = variable->kind <= SCRIPT_NODE_BOOLEAN_VARIABLE ? variable->kind : 0;
  if (!kind || returned.valueKind != kConstantOf[kind]) {
    Script_log(log, 0, "Return type mismatch from script \"%s\". Expected type %s(%#x) but was "
               "returned type %#x - Ignoring!", name, Kind_name(kind), kind, returned.valueKind);
    return;
  }
  bool assigned = false;
  if (kind == SCRIPT_NODE_STRING_VARIABLE) {
    // The slot is looked up in the caller, whose variable is to change; when none is found,
    // nothing is stored and the last message reports it.
    if (ScriptStringValue* slot = Find_string_slot(caller, variable)) {
      Set_string_value(slot, returned.payload.text, -1);
      Script_log(log, 0, "Return Value \"%s\" assigned to variable %s", returned.payload.text, variable->name);
      assigned = true;
    }
  } else if (kind == SCRIPT_NODE_NUMBER_VARIABLE) {
    if (ScriptNumberValue* slot = Find_number_slot(caller, variable)) {
      Set_number_value(slot, returned.payload.number);
      Script_log(log, 0, "Return Value %d assigned to variable %s", returned.payload.number, variable->name);
      assigned = true;
    }
  } else if (ScriptBooleanValue* slot = Find_boolean_slot(caller, variable)) {
    Set_boolean_value(slot, returned.payload.boolean);
    Script_log(log, 0, "Return Value %s assigned to variable %s",
               Script_boolean_text(returned.payload.boolean), variable->name);
    assigned = true;
  }
  if (!assigned)
    Script_log(log, 0, "Unable to assign %s value to variable %s", Kind_name(kind), variable->name);
}

// What Return copied back into the caller's variables, as the caller sees
// them now.
void Log_returned_values(QX_Macro_Instance* caller, const QX_Macro_Action* call) {
  FILE* log = caller->logFile;
  // Without a log there is nothing to do, as this method changes no variable.
  if (!log || !call) return;
  for (const QX_Macro_Exchange* entry = call->exchanges; entry; entry = entry->next) {
    const QX_Macro_Variable* variable = entry->value.payload.variable;
    // Only exchanges marked for return are listed; those that merely passed a value in are
    // skipped.
    if (!entry->returnFlag || !variable) continue;
    switch (entry->value.valueKind) {
      case VALUE_STRING_VARIABLE:
        Script_log(log, 0, "Returned value \"%hs\" to variable \"%hs\".",
                   Get_string_value(Find_string_slot(caller, variable)), variable->name);
        break;
      case VALUE_NUMBER_VARIABLE:
        Script_log(log, 0, "Returned value %d to variable \"%hs\".",
                   Get_number_value(Find_number_slot(caller, variable)), variable->name);
        break;
      case VALUE_BOOLEAN_VARIABLE:
        Script_log(log, 0, "Returned value %hs to variable \"%hs\".",
                   Script_boolean_text(Get_boolean_value(Find_boolean_slot(caller, variable))),
                   variable->name);
        break;
      default:
        break;
    }
  }
  Script_log(log, 0, "");
}

// The slot's top script ended (or ran past its last action).
void End_script(int session, int slot, int noRefresh) {
  const int index = Script_slot_index(session, slot);
  QX_Macro_Instance* called = g_apScriptSlots[index];
  QX_Macro_Instance* caller = called ? called->caller : nullptr;
  // No caller means that the slot's whole work is over. Otherwise the slot stays in use and
  // control goes back to the calling script.
  if (!caller) {
    Empty_script_slot(index);
    Report_running_scripts(session);
    Refresh(session, noRefresh);
    return;
  }
  if (caller->logPath[0] && !caller->logFile) {
    // Opened for appending, so that the lines written before the call are kept.
    caller->logFile = Open_script_log_file(caller->logPath, false);
    if (caller->logFile) {
      Script_log_event(caller->logFile, "Resumed", caller->script->name);
      Script_log(caller->logFile, 0, "");
    } else {
      // Clearing the path keeps later returns to this caller from trying the same file again.
      caller->logPath[0] = 0;
    }
  }
  // Still the Call action, because Run_turn does not move the caller on when a script is called.
  QX_Macro_Action* call = caller->currentAction;
  // Has to come before the called instance is freed, since the returned value is held in it.
  Hand_return_value(caller, called, call);
  Script_log(caller->logFile, 0, "");
  // The caller goes into the slot before the called instance is freed, so the slot never points at
  // freed memory.
  Store_script_slot(index, caller);
  // Unlinked first, so that freeing the called instance cannot reach the caller, which is still
  // needed.
  called->caller = nullptr;
  Free_script_instance(called, true);
  Log_returned_values(caller, call);
  // Now the caller moves past the Call. If that was its last action, the next turn finds no action
  // and ends the caller as well.
  caller->currentAction = call ? call->next : nullptr;
}

void Disconnect_session(int session, const char* scriptName, int noRefresh) {
  char name[kScriptNameSize];
  // Copied before the scripts are ended, because the name was reached through an instance that is
  // freed there.
  Copy_script_name(name, scriptName);
  End_session_scripts(session, "Script Disconnected Session");
  Report_running_scripts(session);
  Refresh(session, noRefresh);
  Telnet_close_session(session, 0, 0);
  // Written after the close, so that this text is the one that remains in the status.
  if (TelnetSession* telnet = Get_telnet_session(session))
    qx_snprintf(telnet->status_text, sizeof telnet->status_text,
                "Session disconnected by \"%s\" script.", name);
}

// One turn of the slot's script; false when the session's scripts ended.
bool Run_turn(int session, int slot, int noRefresh) {
  const int index = Script_slot_index(session, slot);
  std::unique_ptr<ScriptEvaluatedValue> value(new (std::nothrow) ScriptEvaluatedValue);
  // With no memory for the value the script keeps its place, and its next turn tries again.
  if (!value) return true;
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32 ms. Time is looked at between actions, so one slow action can exceed the 500 ms.
  for (int executed = 0; executed < kScriptActionsPerTurn && GetTickCount() - start < kScriptTurnMs;) {
    // Read again before each action, since a call puts another instance on top and an action's
    // side effects may empty the slot.
    QX_Macro_Instance* top = g_apScriptSlots[index];
    if (!top) return true;
    if (!top->started) Start_instance(top, index);
    if (!top->currentAction) {
      End_script(session, slot, noRefresh);
      return true;
    }
    QX_Macro_Action* next = nullptr;
    int result = Execute_script_action(top, top->currentAction, &next, value.get(), session, slot, 0);
    // Actions of a called script count too, so a call does not give the slot a larger share of the
    // pass.
    ++executed;
    // The action itself may have lost the session. The result is replaced because the action's own
    // outcome no longer matters, and the slot is read again because the earlier top instance may
    // be gone.
    if (!g_abSessionConnected[session]) {
      if (QX_Macro_Instance* now = g_apScriptSlots[index]) Script_log(now->logFile, 0, "Session Disconnected");
      result = SCRIPT_ABORT;
    }
    switch (result) {
      // The current action is not advanced, so the same one runs again once the script is no
      // longer suspended.
      case SCRIPT_WAIT:
        return true;
      case SCRIPT_CALLED:
        break;  // the called script runs on in this turn
      case SCRIPT_END:
        End_script(session, slot, noRefresh);
        return true;
      case SCRIPT_ABORT:
        // An abort ends the scripts in all slots of the session, not just this one; false tells
        // the pass to leave the session's remaining slots.
        End_session_scripts(session, "Script(s) Aborted");
        Report_running_scripts(session);
        Refresh(session, noRefresh);
        return false;
      case SCRIPT_DISCONNECT:
        Disconnect_session(session, top->script->name, noRefresh);
        return false;
      default:
        // The step forward is taken before a yield is looked at, so a yielding action is not
        // repeated in the next pass.
        top->currentAction = next;
        if (result == SCRIPT_YIELD) return true;
        break;
    }
  }
  return true;
}

}  // namespace

void Clear_script_message() {
  Script_services().display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  Script_services().display_kov_message(" ", nullptr, nullptr, nullptr, 0);
  Script_services().display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  Monitor_notify_message_lines(0, kMessageLineWidth, 0, nullptr);
}

void Empty_script_slot(int index) {
  if (index < 0 || index >= kScriptSlotCount) return;
  // Done first because closing a dialog handles window messages and may take a while; the slot's
  // instance is read after that, not before.
  Close_script_slot_requests(index);
  QX_Macro_Instance* top = g_apScriptSlots[index];
  // The slot is cleared before the instance is freed, so a snapshot taken from another thread does
  // not find a freed instance there.
  Store_script_slot(index, nullptr);
  Set_script_slot_cancel(index, 0);
  g_abScriptSlotStopOnChange[index] = 0;
  Free_script_instance(top, true);
}

int Find_free_script_slot(int session) {
  if (session < 0 || session >= kMaxSessions) return -1;
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
    if (!g_apScriptSlots[Script_slot_index(session, slot)]) return slot;
  return -1;
}

QX_Macro_Instance* Start_script_in_slot(int session, int slot, QX_Macro* script, int stopOnChange) {
  if (session < 0 || session >= kMaxSessions || slot < 0 || slot >= kScriptSlotsPerSession) return nullptr;
  const int index = Script_slot_index(session, slot);
  if (g_apScriptSlots[index]) return nullptr;
  QX_Macro_Instance* instance = Create_script_instance(session, script);
  if (!instance) return nullptr;
  // Both flags are settled before the instance enters the slot, so a cancel left from an earlier
  // script cannot end the new one. The instance is not started here; that happens on its first
  // turn.
  Set_script_slot_cancel(index, 0);
  g_abScriptSlotStopOnChange[index] = stopOnChange ? 1 : 0;
  Store_script_slot(index, instance);
  return instance;
}

void Run_session_scripts(int noRefresh) {
  Check_message_timeout();
  // A capture records the person at the device; under remote control it
  // would record nobody, and its Stop is greyed.
  if (Monitor_control_mode()) Abandon_script_captures();
  Run_pending_scan_data();
  // A nested pass, reached from a dialog's message loop, still does the three jobs above but must
  // not run, free or reload scripts that the outer pass is working on.
  if (g_bPassGuard) return;
  g_bPassGuard = true;
  // While the editor is busy the request stays set, and a later pass carries it out.
  if (g_bScriptsReloadRequested && !g_bScriptEditorBusy) {
    g_bScriptsReloadRequested = 0;
    if (g_szScriptsFileName[0]) {
      WCHAR path[MAX_PATH];
      // A copy is needed because Load_scripts_file writes the path back into this same global. The
      // scripts must be freed first, as loading reads the file only when none are loaded.
      StringCchCopyW(path, MAX_PATH, g_szScriptsFileName);
      Free_all_scripts();
      Load_scripts_file(path, 0);
    }
  }
  for (int session = 0; session < kMaxSessions; ++session) {
    for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
      const int index = Script_slot_index(session, slot);
      QX_Macro_Instance* instance = g_apScriptSlots[index];
      if (!instance) continue;
      // Cancels and lost connections are handled for all sessions, before the test for the active
      // one, so a script in the background can be ended too.
      if (g_abScriptSlotCancel[index]) {
        Log_to_chain(instance, "Script Cancelled by User");
        Empty_script_slot(index);
        Report_running_scripts(session);
        Refresh(session, noRefresh);
        continue;
      }
      if (!g_abSessionConnected[session]) {
        Log_to_chain(instance, "Session Disconnected");
        Empty_script_slot(index);
        Report_running_scripts(session);
        continue;
      }
      if (session != g_nActiveSession) continue;
      // Comes before Suspended, since a finished recognition can clear the wait that would hold
      // the script back.
      Finish_speech(instance);
      const bool suspended = Suspended(instance, index);
      Set_script_slot_waiting(index, suspended ? 1 : 0);
      if (suspended) continue;
      // The session's slots have been emptied when this is false, so the pass goes on with the
      // next session.
      if (!Run_turn(session, slot, noRefresh)) break;
    }
  }
  g_bPassGuard = false;
}

// Sets a flag and leaves the instance in place, as it may be in the middle of an action; the next
// pass removes it. A slot already cancelled is not reported a second time.
void Cancel_script_slot(int session, int slot) {
  if (session < 0 || session >= kMaxSessions || slot < 0 || slot >= kScriptSlotsPerSession) return;
  const int index = Script_slot_index(session, slot);
  if (!g_apScriptSlots[index] || g_abScriptSlotCancel[index]) return;
  Set_script_slot_cancel(index, 1);
  Report_running_scripts(session);
  Script_services().refresh_active_session(session);
}

void Cancel_script_instance(int session, QX_Macro_Instance* instance) {
  if (!instance) return;
  // Compares with the top instance of each slot, so an instance that is waiting for a script it
  // called does not match.
  for (int slot = 0; slot < kScriptSlotsPerSession && session >= 0 && session < kMaxSessions; ++slot)
    if (g_apScriptSlots[Script_slot_index(session, slot)] == instance) Cancel_script_slot(session, slot);
}

int Cancel_session_scripts(int session, const char* name, QX_Macro_Instance* caller) {
  if (session < 0 || session >= kMaxSessions) return 0;
  int count = 0;
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    const int index = Script_slot_index(session, slot);
    QX_Macro_Instance* top = g_apScriptSlots[index];
    if (!top || g_abScriptSlotCancel[index] || top == caller) continue;
    // The comparison is exact, letter case included, and looks at the script on top of the slot.
    if (name && *name && std::strcmp(top->script->name, name) != 0) continue;
    Set_script_slot_cancel(index, 1);
    ++count;
  }
  // One report and one refresh cover all the slots flagged above; when nothing matched, neither is
  // sent.
  if (count) {
    Report_running_scripts(session);
    Script_services().refresh_active_session(session);
  }
  return count;
}

void Cancel_stop_on_change_scripts(int session) {
  if (session < 0 || session >= kMaxSessions) return;
  // A slot that is empty or already cancelled may be passed on here, as Cancel_script_slot ignores
  // it.
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
    if (g_abScriptSlotStopOnChange[Script_slot_index(session, slot)]) Cancel_script_slot(session, slot);
}

void Snapshot_session_scripts(int session, SessionScriptsSnapshot* snapshot) {
  if (!snapshot) return;
  // Cleared before the session is checked, so a session out of range gives a snapshot of zeros
  // instead of leftover memory.
  std::memset(snapshot, 0, sizeof *snapshot);
  if (session < 0 || session >= kMaxSessions) return;
  // Held until the copy is complete, because the loop follows slot, caller and script pointers
  // that change as scripts run. The snapshot keeps copies of the names, so it can be read after
  // the lock is released.
  std::lock_guard<std::mutex> hold(Script_slot_lock());
  snapshot->hasScripts = g_abSessionHasScripts[session];
  snapshot->connected = g_abSessionConnected[session];
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    const int index = Script_slot_index(session, slot);
    ScriptSlotSnapshot& row = snapshot->slots[slot];
    row.cancelled = g_abScriptSlotCancel[index];
    const QX_Macro_Instance* instance = g_apScriptSlots[index];
    if (!instance) continue;
    row.used = 1;
    row.waiting = g_abScriptSlotWaiting[index];
    Copy_script_name(row.name, instance->script->name);
    if (instance->caller) Copy_script_name(row.caller, instance->caller->script->name);
    if (const ScriptSpeechRequest* request = instance->speechRequest) {
      row.speech = 1;
      Copy_script_name(row.grammar, request->grammar);
    }
  }
}

void Build_running_scripts_report(int session, BYTE* payload) {
  SessionScriptsSnapshot snapshot;
  Snapshot_session_scripts(session, &snapshot);
  std::memset(payload, 0, kRunningScriptsReportSize);
  payload[0] = snapshot.hasScripts;
  payload[1] = snapshot.connected;
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    // For slot 3 the cancel flag is at byte 5 and the name starts at byte 312. The cleared payload
    // supplies the zeros after a name shorter than its field.
    payload[2 + slot] = snapshot.slots[slot].cancelled;
    std::memcpy(payload + kReportNamesOffset + slot * kScriptNameSize, snapshot.slots[slot].name,
                strnlen(snapshot.slots[slot].name, kScriptNameMax));
  }
}

// Sends the whole state of the session rather than the change, so the order of earlier reports
// does not matter to what this one says.
void Report_running_scripts(int session) {
  BYTE payload[kRunningScriptsReportSize];
  Build_running_scripts_report(session, payload);
  Monitor_send_message(kRunningScriptsMessage, static_cast<DWORD>(session), payload,
                       kRunningScriptsReportSize);
}

void Report_all_running_scripts() {
  for (int session = 0; session < kMaxSessions; ++session) Report_running_scripts(session);
}
