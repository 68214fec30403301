/*
 * Walks the support actions of the current screen in steps, with one state per session.
 * Set_screen_actions starts a list and Continue_screen_actions carries it on; both reach
 * Perform_screen_actions only when Perform_reformatter_actions reports that nothing is
 * outstanding. A step collects the text of speech actions and speaks it at the end, or hands over
 * to a script or a speech recognition. The next pointer moves past an action only once it is dealt
 * with, so one that cannot run yet is met again in the following step.
 */
#include "client/reformat/screen_actions.h"

#include <iterator>
#include <string>

#include "client/config/terminal_config.h"
#include "client/peripherals/speech_engines.h"
#include "client/reformat/closing_actions.h"
#include "client/reformat/reformat_layer_services.h"
#include "client/reformat/reformat_log.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_action_steps.h"
#include "client/script/script_activation.h"
#include "client/script/script_menu.h"
#include "client/script/script_runtime.h"
#include "client/script/script_triggers.h"
#include "client/runtime/message_box.h"
#include "client/runtime/script_parameters.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "client/web/web_connections.h"
#include "client/web/web_script_links.h"

namespace {

ScreenActionState g_aStates[kMaxSessions];

struct StatesInit {
  StatesInit() {
    // A restartIndex of 0 would already be a request to continue with no action, so -1 has to be
    // set before first use.
    for (int session = 0; session < kMaxSessions; ++session) {
      g_aStates[session].session = session;
      g_aStates[session].restartIndex = -1;
    }
  }
} g_statesInit;

// The recognition and verification fields zeroed (the engine holds none of
// them any more).
void Zero_speech_fields(ScreenActionState* state) {
  state->recognitionStarted = 0;
  state->resultComplete = 0;
  state->resultOk = 0;
  state->resultText[0] = 0;
  state->verified = 0;
  state->questionAsked = 0;
  state->verificationStarted = 0;
  state->answerComplete = 0;
  state->answerOk = 0;
  state->answerText[0] = 0;
  state->cancel = 0;
  state->verificationDeadline = 0;
}

const WCHAR* Current_screen_name() {
  const CReformatScreen* screen = Current_reformat_screen();
  return screen ? screen->m_szName : u"";
}

// A text-to-speech action's part of a step; false when the walk stops
// before it (its settings wait until speaking has ended).
bool Collect_speech(const CSupportActionBase* action, int session, SpeechCollector* collected) {
  const bool copy = action->GetType() == kSupportTtsCopy;
  const char* settings = copy ? static_cast<const CSupportActionTextToSpeech_Copy*>(action)->GetSettings()
                              : static_cast<const CSupportActionTextToSpeech_Text*>(action)->GetSettings();
  const char* temporary = copy ? static_cast<const CSupportActionTextToSpeech_Copy*>(action)->GetTemporarySettings()
                               : static_cast<const CSupportActionTextToSpeech_Text*>(action)->GetTemporarySettings();
  // New settings must not touch speech that was collected or is still playing. After a text
  // without settings, a text with settings ends the walk: the first is spoken now, and the second
  // is taken up in a later step once speaking has ended.
  if ((settings[0] || temporary[0]) && (collected->HasText() || Tts_still_speaking(session))) return false;
  if (!copy) {
    REFORMAT_LOG(LOG_VERBOSE, "Performing reformatter Text-to-Speech Text action");
    collected->AddAction(static_cast<const CSupportActionTextToSpeech_Text*>(action)->GetText(), settings, temporary);
    return true;
  }
  REFORMAT_LOG(LOG_VERBOSE, "Performing reformatter Text-to-Speech Copy action");
  // Column -2 with length 5 ends at column 2, so columns 0 to 2 are copied. The end is computed in
  // 64 bits because column plus length could overflow an int.
  const auto* range = static_cast<const CSupportActionTextToSpeech_Copy*>(action);
  // The range is clipped to the row (Copy_screen_text clips its end).
  const long long last = static_cast<long long>(range->GetColumn()) + range->GetLength() - 1;
  WCHAR text[kSpeechResultSize + 1];
  // With an empty range, or one wholly left of the screen, nothing is copied and the text stays
  // empty, but the settings are still collected.
  text[0] = 0;
  if (range->GetLength() > 0 && last >= 0)
    Reformat_layer_services().copy_screen_text(range->GetRow(), range->GetColumn() < 0 ? 0 : range->GetColumn(),
                                               last > 0x7FFF ? 0x7FFF : static_cast<int>(last), text,
                                               kSpeechResultSize + 1);
  collected->AddScreenText(text, settings, temporary);
  return true;
}

// A script action's part of a step: the step always ends with it, unless
// the script already runs and the action says to leave it be.
StepOutcome Perform_script_action(ScreenActionState* state, const CSupportActionScript* action) {
  const int session = state->session;
  REFORMAT_LOG(LOG_VERBOSE, "Performing reformatter Script action: %hs", action->GetName());
  QX_Macro* script = Find_script_by_name(action->GetName());
  if (!script) {
    // Moved on before the box opens: a modal box runs its own message loop, and a step entered
    // from there would otherwise meet the same action and tell the user again.
    state->next = action->m_pNext;
    Tell_script_not_available(g_hTerminalWnd, action->GetName(), u"Scripting Error");
    REFORMAT_LOG(LOG_WARNING, "Reformatter Script action error: \"%hs\" is not available", action->GetName());
    return StepOutcome::kReturn;
  }
  if (action->m_bTestAlreadyRunning && Is_script_running_in_session(session, script)) {
    REFORMAT_LOG(LOG_VERBOSE, "Script \"%hs\" already running", action->GetName());
    state->next = action->m_pNext;
    return StepOutcome::kNext;
  }
  // The next pointer is left alone here, so the start is tried again in every step until the
  // script can run.
  if (!Script_can_start_in_session(script, session, 0)) {
    REFORMAT_LOG(LOG_VERBOSE, "Script \"%hs\" not yet available", action->GetName());
    return StepOutcome::kReturn;
  }
  // Moved on before the start, so an action whose parameters are refused is skipped rather than
  // repeated.
  state->next = action->m_pNext;
  std::string arguments;
  if (Start_script_with_parameters(script, action->GetArguments(), action->GetParameters(), &arguments)) {
    REFORMAT_LOG(LOG_VERBOSE, "Starting script \"%hs\"", action->GetName());
    Activate_script(script, arguments.c_str(), session, action->m_bStopOnChange);
    // Noted only after a real start. While this name is set, Perform_screen_actions holds back the
    // following actions until the script has ended.
    if (action->m_bWaitForScript) Copy_script_name(state->waitForScript, script->name);
  }
  return StepOutcome::kReturn;
}

}  // namespace

HWND Action_message_owner(int session) {
  HWND document = WebConnectionGetDocumentWindow(session);
  return document ? document : Get_main_window();
}

void Tell_script_not_available(HWND owner, const char* name, const WCHAR* caption) {
  // The extra 64 characters hold the fixed words around the name; StringCchPrintfW cuts off what
  // is longer and still terminates the text.
  WCHAR text[kActionScriptNameSize + 64];
  StringCchPrintfW(text, std::size(text), u"The script \"%hs\" is not available.", name);
  Message_box(owner, text, caption, MB_OK | MB_ICONSTOP);
}

ScreenActionState* Get_screen_action_state(int session) {
  return session >= 0 && session < kMaxSessions ? &g_aStates[session] : nullptr;
}

void Clear_speech_action_state(ScreenActionState* state, int cancel) {
  // The order matters: recognition is cancelled, then the engine gives up the addresses of the
  // result fields, and only then are they zeroed. Otherwise a late result could land in fields
  // that already serve the next action.
  if (g_pSpeechToText) g_pSpeechToText->SpeechToTextCancel(state->session, cancel);
  Stt_engine_delete_memory_references(&state->resultComplete, &state->resultOk, state->resultText);
  Stt_engine_delete_memory_references(&state->answerComplete, &state->answerOk, state->answerText);
  Zero_speech_fields(state);
}

void Reset_screen_action_state(ScreenActionState* state) {
  // The lists belong to the loaded screens, so the pointers are only dropped and nothing is
  // deleted.
  state->restartIndex = -1;
  state->actions = nullptr;
  state->next = nullptr;
  state->startTime = 0;
  state->started = false;
  state->waitForScript[0] = 0;
  Clear_speech_action_state(state, 1);
}

bool Speech_action_under_way(const ScreenActionState* state) {
  return state && (state->recognitionStarted || state->verificationStarted);
}

void Set_screen_actions(SupportActionList* actions) {
  ScreenActionState* state = Get_screen_action_state(g_nActiveSession);
  if (!state) return;
  // An empty list is treated as none, so the later comparisons need to know only null.
  if (actions && actions->Empty()) actions = nullptr;
  // The screen check passes the current list again on every display update. Without this return
  // each update would start the actions from the first one, also after the list had been finished.
  // A noted change survives as long as there is a list, because its re-check is still to come.
  if (actions == state->actions) {
    if (!actions) g_ReformatChangeNote = {};
    return;
  }
  g_ReformatChangeNote = {};
  Reset_screen_action_state(state);
  // Scripts started with stop-on-change belong to the screen being left and end with it, even when
  // no new list follows.
  Cancel_stop_on_change_scripts(state->session);
  if (!actions) return;
  state->actions = actions;
  state->next = actions->m_pHead;
  REFORMAT_LOG(LOG_VERBOSE, "Reformatter starting to perform actions for screen \"%ls\".", Current_screen_name());
  // If closing actions are still outstanding, the list stays ready at its first action and
  // Continue_screen_actions begins it.
  if (Perform_reformatter_actions()) Perform_screen_actions(state);
}

void Continue_screen_actions() {
  ScreenActionState* state = Get_screen_action_state(g_nActiveSession);
  if (!state) return;
  const DWORD recheck = g_ReformatChangeNote.recheckTime;
  // The signed difference stays right when the tick count wraps: due at 0x64 and now 0xFFFFFFF0
  // gives -116, which is not yet due.
  if (recheck && static_cast<LONG>(GetTickCount() - recheck) >= 0) {
    g_ReformatChangeNote = {};
    const CReformatScreen* screen = Current_reformat_screen();
    // Setting null first is what forces the restart, since the same list passed directly would be
    // taken as already running.
    Set_screen_actions(nullptr);
    Set_screen_actions(screen ? screen->m_pSupport : nullptr);
    return;
  }
  // The stored index counts from 1. A restart at position 2 stores 3, and the loop moves two links
  // from the head to the third action. An index of 0 or one past the end leaves no next action,
  // which ends the walk.
  if (state->restartIndex != -1) {
    Clear_speech_action_state(state, 1);
    CSupportActionBase* next = nullptr;
    if (state->restartIndex > 0 && state->actions) {
      next = state->actions->m_pHead;
      for (int position = 1; next && position < state->restartIndex; ++position) next = next->m_pNext;
    }
    state->next = next;
    state->restartIndex = -1;
  }
  if (!Perform_reformatter_actions() || !state->next) return;
  Perform_screen_actions(state);
}

void Perform_screen_actions(ScreenActionState* state) {
  const int session = state->session;
  const DWORD now = GetTickCount();
  // The delay counts from the first step of the list and is not repeated after a restart by index,
  // which leaves both fields as they are.
  if (!state->started) {
    state->started = true;
    state->startTime = now;
  }
  const DWORD delay = g_pSettings ? g_pSettings->ScreenActionSetting : 0;
  if (delay && now - state->startTime < delay) return;
  // The script is looked up by name in each step, so one that no longer exists ends the wait just
  // as a finished one does.
  if (state->waitForScript[0]) {
    const QX_Macro* script = Find_script_by_name(state->waitForScript);
    if (script && (Is_script_running_in_session(session, script) || IsScriptLinkPending(script))) {
      // The fields only: the script may be listening itself.
      Zero_speech_fields(state);
      return;
    }
    state->waitForScript[0] = 0;
  }
  if (state->cancel) {
    // Cancelling gives up the speech-to-text action being performed, so the walk passes over it.
    // The clearing that follows also resets the cancel flag, and so this happens once.
    if (state->next && state->next->GetType() == kSupportSpeechToText) state->next = state->next->m_pNext;
    Clear_speech_action_state(state, 1);
  }
  SpeechCollector collected(kSpokenTextMax);
  while (CSupportActionBase* action = state->next) {
    StepOutcome outcome = StepOutcome::kNext;
    switch (action->GetType()) {
      case kSupportTtsText:
      case kSupportTtsCopy:
        if (!Collect_speech(action, session, &collected)) {
          outcome = StepOutcome::kSpeak;
          break;
        }
        REFORMAT_LOG(LOG_VERBOSE, "Reformatter moving to the next action");
        state->next = action->m_pNext;
        if (collected.Full() || !state->next) outcome = StepOutcome::kSpeak;
        break;
      case kSupportSpeechToText:
        // Text or settings collected before this action go to the speech engine first. The action
        // is not passed over, so the next step meets it with an empty collector; the script case
        // works the same way.
        outcome = collected.HasTextOrSettings()
                      ? StepOutcome::kSpeak
                      : Perform_speech_to_text_action(state, static_cast<const CSupportActionSpeechToText*>(action),
                                                      &collected);
        break;
      case kSupportScript:
        outcome = collected.HasTextOrSettings()
                      ? StepOutcome::kSpeak
                      : Perform_script_action(state, static_cast<const CSupportActionScript*>(action));
        break;
      default:
        state->next = action->m_pNext;
        break;
    }
    // Leaves without speaking. Script and speech-to-text actions are begun only with an empty
    // collector, so no earlier text is lost.
    if (outcome == StepOutcome::kReturn) return;
    if (outcome == StepOutcome::kSpeak) break;
  }
  collected.Speak(session);
}

int Restart_supporting_actions(int session, int position, QX_Macro_Instance* caller) {
  ScreenActionState* state = Get_screen_action_state(session);
  if (!state || !state->actions) return 0;
  if (caller) {
    int index = 0;
    for (const CSupportActionBase* action = state->actions->m_pHead; action; action = action->m_pNext, ++index) {
      // Scripts of actions before the position are left running, as the restarted walk does not
      // come to them.
      if (index < position || action->GetType() != kSupportScript) continue;
      const char* name = static_cast<const CSupportActionScript*>(action)->GetName();
      // An empty name would cancel every script of the session.
      const int cancelled = name[0] ? Cancel_session_scripts(session, name, caller) : 0;
      if (cancelled)
        REFORMAT_LOG(LOG_INFO, "Supporting actions restart caused %d instance(s) of script \"%hs\" to be cancelled",
                     cancelled, name);
    }
  }
  // Only a request: Continue_screen_actions moves the pointer later, so the walk does not change
  // under a step in progress.
  state->restartIndex = position + 1;
  return 1;
}

void Reset_screen_actions() {
  // Covers every session, since an inactive one may still hold pointers into the screens about to
  // be freed.
  for (ScreenActionState& state : g_aStates) Reset_screen_action_state(&state);
  Free_supporting_actions();
  Reset_speech_notices();
}
