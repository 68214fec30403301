/*
 * Turns outside events into script starts: a screen update, a pressed button or scanned data picks
 * a loaded script, checks that it may start and puts it in a free slot. Scan data that finds every
 * slot taken goes into a list together with a question to the user, and Run_pending_scan_data
 * later starts the script, passes the data on or drops it. The list holds pointers to loaded
 * scripts, so Drop_pending_scan_data has to run before those are freed.
 */
#include "client/script/script_triggers.h"

#include <cctype>
#include <cstring>
#include <new>

#include "client/display/scan_data_entry.h"
#include "client/net/monitor_prompts.h"
#include "client/net/monitor_server.h"
#include "client/net/telnet_session.h"
#include "client/script/script_instance.h"
#include "client/script/script_requests.h"
#include "client/script/script_runtime.h"
#include "client/script/script_services.h"
#include "client/script/script_state.h"
#include "client/script/script_values.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

DWORD g_adwScreenUpdateTriggers[4] = {};

namespace {

// Scan data kept for a script whose session had no free slot, until the
// user's answer and a free slot.
struct PendingScanData {
  // The entry owns its copy of the data and the answer, but only borrows the script.
  PendingScanData* next;
  AsyncDialogResult answer;  // the question: done once answered, the button
  QX_Macro* script;
  int session;
  int scanType;
  int length;
  char data[kScriptTextBufferSize];
};

// Oldest entry first; the list owns its entries.
PendingScanData* g_pPendingScans = nullptr;
// The several-scan-scripts warning was shown since the count was last 1
// or less.
bool g_bScanWarningShown = false;

bool Valid_session(int session) { return session >= 0 && session < kMaxSessions; }

// A script counts as a scan script only when it names a variable for the data and one for the
// type.
bool Has_scan_variables(const QX_Macro* script) {
  return script->scanDataVariable && script->scanTypeVariable;
}

// Only the top instance of a slot is compared; one lower in the same slot does not count as
// running.
bool Is_running_on_top(int session, const QX_Macro* script) {
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    const QX_Macro_Instance* top = g_apScriptSlots[Script_slot_index(session, slot)];
    if (top && top->script == script) return true;
  }
  return false;
}

// Starts the scan script in a free slot with the data in its variables.
bool Start_with_scan_data(QX_Macro* script, int session, const char* data, int length, int scanType) {
  QX_Macro_Instance* instance =
      Start_script_in_slot(session, Find_free_script_slot(session), script, 0);
  if (!instance) return false;
  // The start only fills the slot and the script runs at the scheduler's next pass, so the
  // variables set here are in place before its first action.
  Set_string_value(Find_string_slot(instance, script->scanDataVariable), data, length);
  Set_number_value(Find_number_slot(instance, script->scanTypeVariable), scanType);
  Report_running_scripts(session);
  Script_services().refresh_active_session(session);
  return true;
}

// Keeps the data and asks, without waiting, whether to keep it; false when
// the question cannot be shown.
bool Keep_scan_data(QX_Macro* script, int session, const char* data, int length, int scanType) {
  // The entry lives on the heap at a fixed address because the dialog writes its answer into it
  // after this function has returned.
  auto* entry = new (std::nothrow) PendingScanData{};
  if (!entry) return false;
  entry->script = script;
  entry->session = session;
  entry->scanType = scanType;
  entry->length = length;
  // Start_scan_data_script has already limited the length, so the copy relies on that check.
  std::memcpy(entry->data, data, static_cast<size_t>(length));
  WCHAR text[400];
  StringCchPrintfW(text, std::size(text),
                   u"The script \"%ls\" cannot be run to handle the scan data because too many "
                   u"scripts are already running.\n\nDo you want to save the scan data for the "
                   u"script to use at the next opportunity?",
                   Script_wide_text1(script->name));
  const UINT style = MB_YESNOCANCEL;
  // Under monitor control the question goes to the remote side first, and the local box is the
  // fallback when that fails. The entry may be deleted here only because neither dialog took the
  // address of its answer.
  if (!(Monitor_control_mode() && Monitor_remote_message_box(text, u"Script Error", style, &entry->answer)) &&
      !Message_box_async(Get_terminal_window(), text, u"Script Error", style, &entry->answer)) {
    delete entry;
    return false;
  }
  // Appended at the end, so older scans are offered to their script first.
  PendingScanData** tail = &g_pPendingScans;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
  return true;
}

}  // namespace

int Start_screen_update_scripts(int session) {
  if (Valid_session(session)) {
    ++g_adwScreenUpdateTriggers[session];
    // Waiting scripts are released before new ones start, so this pass touches only instances that
    // were already there.
    for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
      if (QX_Macro_Instance* top = g_apScriptSlots[Script_slot_index(session, slot)])
        top->waitingForScreenUpdate = 0;
    bool started = false;
    for (QX_Macro* script = g_pLoadedScripts; script; script = script->next) {
      // The slot check is repeated for each script, since a start earlier in this loop may have
      // taken the last free slot.
      if (!script->runOnScreenUpdate || Is_running_on_top(session, script) ||
          !Script_can_start_in_session(script, session, 0))
        continue;
      // The start stands left of the || so that it is made even when an earlier script has already
      // set the flag.
      started = Start_script_in_slot(session, Find_free_script_slot(session), script, 0) || started;
    }
    if (started) {
      Report_running_scripts(session);
      Script_services().refresh_active_session(session);
    }
  }
  // This runs for an invalid session too, as it concerns the visible screen and not the session's
  // slots.
  const int reformatted = Script_services().update_screen_reformatting();
  if (!reformatted) Script_services().redraw_screen_view();
  return reformatted;
}

QX_Macro* Find_script_by_name(const char* text) {
  if (!text) return nullptr;
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  // The name ends at the first "(" or at the end of the text, and white space before that point is
  // then cut: " Login (1)" gives "Login".
  int length = 0;
  while (text[length] && text[length] != '(') ++length;
  while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1]))) --length;
  char name[kScriptNameSize];
  Copy_script_name(name, text, length);
  // The exact pass covers the whole list first, so with "LOGIN" loaded before "login" the text
  // "login" still finds the second.
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next)
    if (std::strcmp(script->name, name) == 0) return script;
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next)
    if (Compare_no_case(script->name, name) == 0) return script;
  return nullptr;
}

int Script_can_start_in_session(const QX_Macro* script, int session, int ignoreSlots) {
  if (!script || !Valid_session(session) || g_bScriptEditorBusy || !g_abSessionConnected[session])
    return 0;
  if (!ignoreSlots && Find_free_script_slot(session) < 0) return 0;
  if (Script_capture_active(session)) return 0;
  // A script without a host list may start in any session that passed the checks above.
  if (!script->hosts) return 1;
  const TelnetSession* telnet = Get_telnet_session(session);
  const char* profile = telnet ? telnet->display_name : "";
  for (const QX_Macro_Host* host = script->hosts; host; host = host->next)
    if (std::strcmp(host->name, profile) == 0) return 1;
  return 0;
}

int Script_can_run_from_link(const QX_Macro* script) {
  return script && !script->runOnScreenUpdate ? 1 : 0;
}

int Start_scan_data_script(int session, const char* data, int length, int scanType) {
  if (!data || length < 0 || length > kScriptTextMax) return 0;
  QX_Macro* chosen = nullptr;
  int count = 0;
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next) {
    // Slots are ignored while counting, so that a full session still finds its scan script and can
    // keep the data for it.
    if (Has_scan_variables(script) && Script_can_start_in_session(script, session, 1)) {
      if (!chosen) chosen = script;
      ++count;
    }
  }
  if (count > 1) {
    // Shown once per conflict and not at each scan; the flag is cleared below as soon as a scan
    // finds at most one candidate.
    if (!g_bScanWarningShown) {
      g_bScanWarningShown = true;
      Message_box(Get_terminal_window(),
                  u"More than one script is configured to handle the scan data, so none of them "
                  u"will be used.",
                  u"Scripting Error", MB_OK);
    }
    return 0;
  }
  g_bScanWarningShown = false;
  if (!chosen) return 0;
  // The same checks passed above without the slot, so a failure here means that no slot is free
  // and the data is kept.
  if (Script_can_start_in_session(chosen, session, 0))
    return Start_with_scan_data(chosen, session, data, length, scanType) ? 1 : 0;
  return Keep_scan_data(chosen, session, data, length, scanType) ? 1 : 0;
}

void Script_button_pressed(int, DWORD_PTR buttonEntry) {
  auto* entry = reinterpret_cast<ScriptButtonEntry*>(buttonEntry);
  if (!entry) return;
  Set_boolean_value(entry->pressed, 1);
  Start_screen_update_scripts(entry->session);
}

void Run_pending_scan_data() {
  // The link points at the pointer that leads to the entry, so an entry is taken out without
  // tracking the one before it.
  for (PendingScanData** link = &g_pPendingScans; *link;) {
    PendingScanData* entry = *link;
    if (!entry->answer.done) {
      link = &entry->next;
      continue;
    }
    const LONG button = entry->answer.result;
    // A Yes entry stays in the list until both the check and the start succeed, and is tried again
    // at each call.
    if (button == IDYES &&
        !(Script_can_start_in_session(entry->script, entry->session, 0) &&
          Start_with_scan_data(entry->script, entry->session, entry->data, entry->length,
                               entry->scanType))) {
      link = &entry->next;  // until its script may start
      continue;
    }
    *link = entry->next;
    // The entry is off the list but still allocated, because the handler reads the data from its
    // buffer.
    if (button == IDNO) Dispatch_scan_data(entry->data, entry->length, entry->scanType);
    delete entry;
  }
}

void Drop_pending_scan_data() {
  // Each entry leaves the list before its question is closed, so the list ends empty even where an
  // entry stays allocated.
  while (PendingScanData* entry = g_pPendingScans) {
    g_pPendingScans = entry->next;
    // An entry whose question never went away stays allocated: its thread
    // may still write the answer.
    if (Close_async_dialog(&entry->answer)) delete entry;
  }
}
