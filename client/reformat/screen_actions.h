// The support actions of a recognised screen: performed one after another
// for the active session while the screen stays current, each idle step
// doing its work at once or leaving the action pending. Main thread only;
// the speech engines' threads write only the result fields they are given.
#pragma once

#include <atomic>

#include "platform/windows.h"
#include "shared/reformat/reformat_actions.h"
#include "shared/script/script_model.h"

struct QX_Macro_Instance;

// Recognised texts and answers hold 1000 UTF-16 units with the terminator.
constexpr int kSpeechResultSize = 1000;

// Where a session's support actions stand, and its speech-to-text action's
// recognition and spoken confirmation.
struct ScreenActionState {
  int session;
  SupportActionList* actions;  // none when the screen has none
  CSupportActionBase* next;    // none when the list is done
  // -1, or 1 + the position (0-based) to continue with; 0 stops the list.
  int restartIndex;
  DWORD startTime;  // the first step's tick count
  bool started;
  int recognitionStarted;
  std::atomic<LONG> resultComplete;
  std::atomic<LONG> resultOk;
  WCHAR resultText[kSpeechResultSize];
  int cancel;  // a "cancel" local action drops the speech-to-text action
  int verified;
  int questionAsked;
  int verificationStarted;
  std::atomic<LONG> answerComplete;
  std::atomic<LONG> answerOk;
  WCHAR answerText[kSpeechResultSize];
  DWORD verificationDeadline;
  char waitForScript[kScriptNameSize];  // the actions wait until it ended
};

// The state of a session 0-3 (none for any other).
ScreenActionState* Get_screen_action_state(int session);
// Restart index -1, no list, no next action, not started, no script
// waited for; the speech state cleared with its requests cancelled. (The
// shell knows this pair as Reset_print_job_state and Clear_print_job.)
void Reset_screen_action_state(ScreenActionState* state);
// Cancels the session's speech-to-text requests (the running recognition
// too when `cancel` or the session's is running), makes the engine let go
// of both result fields and zeroes the recognition, verification and
// cancel fields.
void Clear_speech_action_state(ScreenActionState* state, int cancel);
// Whether a recognition or a verification of the support actions runs.
bool Speech_action_under_way(const ScreenActionState* state);

// Starts (or with none stops) the support actions of the recognised screen
// for the active session; a list without actions counts as none.
void Set_screen_actions(SupportActionList* actions);
// The idle step of the active session's support actions.
void Continue_screen_actions();
// One step: the next actions performed, or left pending.
void Perform_screen_actions(ScreenActionState* state);

// The session's support actions go on at `position` (0-based) at the next
// step; with a calling script, first the running instances of every script
// action from that position on are cancelled (except the caller). 0 when
// the session has no support actions.
int Restart_supporting_actions(int session, int position, QX_Macro_Instance* caller);

// Test control: every session's actions stopped, the notices of the run
// may show again.
void Reset_screen_actions();
