/*
 * Keeps the scripting state in step with a session's connection. A connect marks the session,
 * enables its keyboard and starts the loaded run-at-connect scripts; a disconnect clears the mark
 * and ends a capture. Both ignore a session number outside the table.
 */
#include "client/script/connect_scripts.h"

#include "client/script/hot_key_scripts.h"
#include "client/script/script_menu.h"
#include "client/script/script_runtime.h"
#include "client/script/script_services.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"

void Start_connect_scripts(int session) {
  if (session < 0 || session >= kMaxSessions) return;
  Set_session_connected(session, 1);
  g_abKeyboardDisabledByScripts[session] = 0;
  bool started = false;
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next) {
    // The running test keeps a repeated connect from starting a second copy.
    if (!script->runAtConnect || !Script_can_start_in_session(script, session, 0) ||
        Is_script_running_in_session(session, script))
      continue;
    // The start call stands left of the "or", so an earlier success cannot skip it.
    started = Start_script_in_slot(session, Find_free_script_slot(session), script, 0) || started;
  }
  if (started) {
    Report_running_scripts(session);
    Script_services().refresh_active_session(session);
  }
}

// The session's scripts stop at the next pass; a capture under way ends
// now, named and saved as Stop does.
void Abort_script_capture(int session) {
  if (session < 0 || session >= kMaxSessions) return;
  Set_session_connected(session, 0);
  g_abKeyboardDisabledByScripts[session] = 0;
  End_capture_at_disconnect(session);
}
