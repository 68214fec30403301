/*
 * Offers a key to the running scripts first and to the loaded scripts' hot keys second. A matching
 * capture uses the key up, so no hot-key script starts for it. The result is 1 when the key was
 * used and 0 when it was not.
 */
#include "client/script/hot_key_scripts.h"

#include "client/script/script_instance.h"
#include "client/script/script_runtime.h"
#include "client/script/script_services.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"

BYTE g_abKeyboardDisabledByScripts[4] = {};

// Key 0 is refused because it would match every script whose hotKey is 0.
int Start_hot_key_scripts(int session, WORD key, BYTE modifier) {
  if (session < 0 || session >= kMaxSessions || key == 0) return 0;
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    QX_Macro_Instance* top = g_apScriptSlots[Script_slot_index(session, slot)];
    if (!top) continue;
    for (const ScriptKeyCapture* capture = top->keyCaptures; capture; capture = capture->next) {
      if (capture->key != key || capture->modifier != modifier) continue;
      if (capture->variable) capture->variable->value = 1;  // its own value, not a global one
      // Ends the script's wait for a screen update, now that its key has come.
      top->waitingForScreenUpdate = 0;
      return 1;
    }
  }
  bool started = false;
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next) {
    if (script->hotKey != key || script->hotKeyModifier != modifier ||
        !Script_can_start_in_session(script, session, 0))
      continue;
    // Each matching script gets its own free slot, looked up anew after the start before it.
    started = Start_script_in_slot(session, Find_free_script_slot(session), script, 0) || started;
  }
  if (!started) return 0;
  Report_running_scripts(session);
  Script_services().refresh_active_session(session);
  return 1;
}

int Keyboard_disabled_by_scripts(int session) {
  // A number outside 0-3 reads as enabled instead of indexing past the array.
  return session >= 0 && session < 4 ? g_abKeyboardDisabledByScripts[session] : 0;
}
