// What the steps of the support actions share inside the runtime.
#pragma once

#include "client/reformat/screen_actions.h"
#include "client/reformat/speech_collector.h"

// How a step goes on after an action.
enum class StepOutcome {
  kReturn,  // the step ends here; nothing is spoken
  kNext,    // the walk goes on with the next action
  kSpeak,   // the walk stops; what was collected is spoken
};

// A speech-to-text action's part of a step: starting the recognition,
// waiting for it, confirming its result and handing it on.
StepOutcome Perform_speech_to_text_action(ScreenActionState* state, const CSupportActionSpeechToText* action,
                                          SpeechCollector* collected);

// The owner of the boxes of a session's actions: its WEB page, else the
// main window.
HWND Action_message_owner(int session);
// "The script \"%hs\" is not available." with the caption given.
void Tell_script_not_available(HWND owner, const char* name, const WCHAR* caption);
