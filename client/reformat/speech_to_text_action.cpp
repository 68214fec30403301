// A speech-to-text support action over the steps of the support actions:
// it listens, optionally has the result confirmed by a spoken question and
// a second recognition, then types the result (and a key) or starts a
// script with it. The recognitions run on the engine's thread and report
// into the result fields of the session's ScreenActionState, which each
// step polls.
#include <cstring>
#include <iterator>
#include <string>

#include "client/peripherals/speech_engines.h"
#include "client/reformat/local_actions.h"
#include "client/reformat/reformat_layer_services.h"
#include "client/reformat/reformat_log.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_action_steps.h"
#include "client/script/script_activation.h"
#include "client/script/script_instance.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/message_box.h"
#include "client/runtime/script_parameters.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

constexpr int kErrorTextSize = 501;
constexpr WPARAM kTypedCharacter = 0x80000000u;

// Error texts of the engine that report no fault: a time-out, a
// cancellation, an abnormal condition, a microphone calibration or (for the
// result, not the answer) a wrong state. The recognition starts again.
bool Is_passing_error(const WCHAR* text, bool wrongStatePasses) {
  // An empty text: the engine reports nothing wrong (the result was used
  // as a local action, or nothing was heard).
  if (!text[0]) return true;
  const std::u16string error(text);
  // rfind from position 0 can match only at the very start, so this is a prefix test without a
  // search through the text.
  auto begins = [&](const char16_t* start) { return error.rfind(start, 0) == 0; };
  // The length is compared first, because the subtraction would wrap for an error shorter than the
  // ending.
  auto ends = [&](const std::u16string& end) {
    return error.size() >= end.size() && error.compare(error.size() - end.size(), end.size(), end) == 0;
  };
  return begins(u"Abnormal condition:") || begins(u"Microphone calibration ") || ends(u" timeout occurred.") ||
         (wrongStatePasses && ends(u" in the proper state.")) || ends(u" cancelled") || ends(u" cancel occurred.");
}

// The first of the session's scripts that waits for a recognition of its
// own loses it, and the script engine can say to whom.
void Take_recognition_from_scripts(int session) {
  // Each slot is followed from its instance through the chain of callers. The search ends at the
  // first instance with a request, so at most one script is marked per call.
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    for (QX_Macro_Instance* instance = g_apScriptSlots[Script_slot_index(session, slot)]; instance;
         instance = instance->caller) {
      if (!instance->speechRequest) continue;
      instance->speechConflict = 1;
      const CReformatScreen* screen = Current_reformat_screen();
      const WCHAR* name = screen && screen->m_szName[0] ? screen->m_szName : u"N/A";
      Copy_script_name(g_SpeechConflict.scriptName, instance->script->name);
      StringCchPrintfW(g_SpeechConflict.takenBy, std::size(g_SpeechConflict.takenBy), u"Gridmorph screen \"%ls\"",
                       name);
      g_SpeechConflict.tick = GetTickCount();
      return;
    }
  }
}

// The action is left and the list goes on at the following action.
StepOutcome Leave_with_error(ScreenActionState* state, const CSupportActionSpeechToText* action, const WCHAR* text) {
  // Moved on before the box is shown, so that a step taken while it is open does not find this
  // action again.
  state->next = action->m_pNext;
  Message_box(g_hTerminalWnd, text, u"Speech-to-Text Error", MB_OK | MB_ICONSTOP);
  REFORMAT_LOG(LOG_WARNING, "Reformatter Speech-to-Text action error: %ls", text);
  return StepOutcome::kReturn;
}

// Turns a request the engine refused into an error message. The general text stands in when the
// engine gives no description, so the box is not empty.
StepOutcome Request_failed(ScreenActionState* state, const CSupportActionSpeechToText* action) {
  WCHAR error[kErrorTextSize];
  Stt_engine_get_error_desc(state->session, error, kErrorTextSize);
  return Leave_with_error(state, action, error[0] ? error : u"An error occurred with the speech-to-text action.");
}

// A text of the action with "#R#" standing for the result.
void Collect_with_result(SpeechCollector* collected, const char* text, const WCHAR* result) {
  WCHAR spoken[kSpokenTextMax + 1];
  Replace_in_text(spoken, kSpokenTextMax + 1, text, -1, u"#R#", result);
  collected->AddText(spoken);
}

bool Is_result_marker(const std::string& text, size_t at) {
  // The length test comes before the two later characters are read, so a "#" near the end is plain
  // text. The letter matches in either case: 'R' (0x52) | 0x20 is 'r'.
  return text.compare(at, 1, "#") == 0 && at + 2 < text.size() && (text[at + 1] | 0x20) == 'r' && text[at + 2] == '#';
}

// `text` with every "#R#" replaced by the result less the characters that
// would end the value it stands in.
std::string With_result(const std::string& text, const std::string& result, const char* leftOut) {
  std::string kept;
  std::string dropped;
  // strchr also finds the terminator of leftOut, so the test of c keeps a zero character from
  // counting as one to leave out.
  for (char c : result) (std::strchr(leftOut, c) && c ? dropped : kept).push_back(c);
  if (!dropped.empty())
    REFORMAT_LOG(LOG_WARNING, "Reformatter Speech-to-Text result: \"%hs\" left out of the script's arguments",
                 dropped.c_str());
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (Is_result_marker(text, at)) {
      // Only the source text is scanned, so a result that itself contains "#R#" is not expanded
      // again. For example, "a#R#b" with the result "x,y" and a comma left out becomes "axyb".
      out += kept;
      at += 3;
    } else {
      out += text[at++];
    }
  }
  return out;
}

bool Has_result_marker(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at)
    if (Is_result_marker(text, at)) return true;
  return false;
}

// The argument text (name=value items separated by commas, values quoted
// or not) with the result in place of every "#R#": the result stays inside
// the name or value it stands in. A quoted value loses the result's quotes
// of its kind; an unquoted value with the result is quoted, so that the
// result's commas stay in it.
std::string Place_result(const std::string& arguments, const std::string& result) {
  // Each pass handles one item and then copies its comma, so the scan moves on until the end.
  // Example: name=#R#,n=1 with the result Smith, "Bob" becomes name="Smith, Bob",n=1; the result's
  // comma survives inside the quotes, its own quotes do not.
  std::string out;
  const size_t n = arguments.size();
  size_t at = 0;
  while (at < n) {
    size_t end = arguments.find_first_of(",=", at);
    if (end == std::string::npos) end = n;
    // The name, or an item without a value, has no quotes around it, so the result loses every
    // character that could end it or begin a value.
    out += With_result(arguments.substr(at, end - at), result, ",=\"'");
    at = end;
    if (at < n && arguments[at] == '=') {
      out += '=';
      ++at;
      while (at < n && (arguments[at] == ' ' || arguments[at] == '\t')) out += arguments[at++];
      if (at < n && (arguments[at] == '"' || arguments[at] == '\'')) {
        const char quote = arguments[at];
        size_t close = arguments.find(quote, at + 1);
        // Without a closing quote the rest of the arguments counts as the value, commas included.
        if (close == std::string::npos) close = n;
        const char leftOut[] = {quote, 0};
        out += quote + With_result(arguments.substr(at + 1, close - at - 1), result, leftOut);
        at = close;
        if (at < n) out += arguments[at++];
        end = arguments.find(',', at);
        if (end == std::string::npos) end = n;
        // Text between the closing quote and the next comma stands outside the quotes, so here the
        // result loses commas and both kinds of quote.
        out += With_result(arguments.substr(at, end - at), result, ",\"'");
      } else {
        end = arguments.find(',', at);
        if (end == std::string::npos) end = n;
        std::string value = arguments.substr(at, end - at);
        // Trailing blanks are set aside and put back after the value, so that they stay outside
        // added quotes: "#R# " with the result x becomes "x" in quotes, then the blank.
        size_t trimmed = value.size();
        while (trimmed && (value[trimmed - 1] == ' ' || value[trimmed - 1] == '\t')) --trimmed;
        const std::string blanks = value.substr(trimmed);
        value.resize(trimmed);
        if (Has_result_marker(value)) {
          // Double quotes are preferred, then single ones. A value that already holds both kinds
          // cannot be enclosed in either, so quote is 0 and the result loses commas and both
          // quotes instead.
          const char quote = value.find('"') == std::string::npos ? '"' : value.find('\'') == std::string::npos ? '\'' : 0;
          // With a quote chosen the list ends after that one character, since the second entry is
          // 0; without one it holds the comma and both quotes.
          const char leftOut[] = {quote ? quote : ',', quote ? '\0' : '"', quote ? '\0' : '\'', 0};
          value = quote ? quote + With_result(value, result, leftOut) + quote : With_result(value, result, leftOut);
        }
        out += value + blanks;
      }
      at = end;
    }
    if (at < n) out += arguments[at++];
  }
  return out;
}

// Step 2: the recognition starts, unless something must be spoken first.
StepOutcome Start_recognition(ScreenActionState* state, const CSupportActionSpeechToText* action,
                              SpeechCollector* collected) {
  const int session = state->session;
  // recognitionStarted is still 0 on both early returns, so the next step comes back here and
  // tests again.
  if (collected->HasText()) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text waiting for Text-to-Speech (1)");
    return StepOutcome::kSpeak;
  }
  // Only an action with a delay waits for the speech to end; without one, listening may begin
  // while the engine still speaks.
  if (action->m_nDelay && Tts_still_speaking(session)) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text waiting for Text-to-Speech (2)");
    return StepOutcome::kReturn;
  }
  Take_recognition_from_scripts(session);
  // The result fields must be empty and released by the engine before they are handed to it again,
  // or an old completion could be taken for the new one.
  Clear_speech_action_state(state, 1);
  if (action->m_szSettings[0]) {
    WCHAR settings[kActionSettingsSize];
    Utf8_to_utf16(settings, kActionSettingsSize, action->m_szSettings, -1);
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text settings being applied: %ls", settings);
    Stt_engine_apply_settings(session, settings);
  }
  REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text starting");
  if (!Stt_engine_speech_to_text(session, state->resultText, kSpeechResultSize, action->m_szGrammar, nullptr, 0,
                                 nullptr, nullptr, kLocalActionFromSpeechResult, &state->resultComplete,
                                 &state->resultOk, "Gridmorph Speech-to-Text"))
    return Request_failed(state, action);
  REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text started");
  // Set only once the engine has accepted the request. After a refusal it stays 0, so a following
  // speech-to-text action starts its own recognition.
  state->recognitionStarted = 1;
  Sleep(0);
  return StepOutcome::kReturn;
}

// Step 5: the result typed (and the key sent), or a script started with it.
StepOutcome Use_result(ScreenActionState* state, const CSupportActionSpeechToText* action) {
  const int session = state->session;
  REFORMAT_LOG(LOG_INFO, "Reformatter Speech-to-Text Result: \"%ls\", confidence: %d", state->resultText,
               Stt_engine_get_last_confidence_value(session));
  // A script name decides the use: with one, the result goes only into the script's arguments and
  // nothing is typed, even when the script is not found or does not start. In each case the action
  // is finished below.
  if (action->m_script.name[0]) {
    QX_Macro* script = Find_script_by_name(action->m_script.name);
    if (!script) {
      Tell_script_not_available(Action_message_owner(session), action->m_script.name, u"Script Error");
    } else {
      std::string arguments;
      if (Start_script_with_parameters(script, action->m_script.arguments, action->m_script.parameters, &arguments)) {
        // A UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair 4 for its two units,
        // so 999 units and the terminator need at most 2998 of the 3000 bytes.
        char result[kSpeechResultSize * 3];
        Utf16_to_utf8(result, sizeof result, state->resultText, -1);
        // The result goes in after the parameters have been worked into the arguments, so markers
        // that arrive with them are replaced too.
        arguments = Place_result(arguments, result);
        REFORMAT_LOG(LOG_VERBOSE, "Starting script \"%hs\"", action->m_script.name);
        Activate_script(script, arguments.c_str(), session, 0);
      }
    }
  } else {
    // One down and up pair is posted per UTF-16 unit. The flag bit lies above the 16 bits of the
    // unit, so the two do not mix: 'A' is posted as 0x80000041.
    for (const WCHAR* at = state->resultText; *at; ++at) {
      PostMessageW(g_hTerminalWnd, kMsgImeKeyDown, WPARAM{*at} | kTypedCharacter, 1);
      PostMessageW(g_hTerminalWnd, kMsgImeKeyUp, WPARAM{*at} | kTypedCharacter, 1);
    }
    if (action->m_wKey) {
      // The characters are only queued so far; they are handled first so that the key does not
      // overtake the text it follows.
      Process_pending_messages();
      Reformat_layer_services().add_key(action->m_wKey);
    }
  }
  // Done last because both branches read resultText. It also takes back verified, so the next
  // speech-to-text action has to confirm its own result.
  Clear_speech_action_state(state, 1);
  state->next = action->m_pNext;
  return StepOutcome::kNext;
}

bool Same_answer(const WCHAR* answer, const char* expected) {
  WCHAR wide[256];
  Utf8_to_utf16(wide, 256, expected, -1);
  // Only A to Z are folded, so "YES" matches "yes", while accented letters must agree exactly.
  auto fold = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; };
  int i = 0;
  for (; answer[i] && wide[i]; ++i)
    if (fold(answer[i]) != fold(wide[i])) return false;
  // The loop stops at the end of the shorter text, and only two terminators are equal here: "yes
  // please" does not match "yes".
  return answer[i] == wide[i];
}

StepOutcome Request_answer(ScreenActionState* state, const CSupportActionSpeechToText* action) {
  const int session = state->session;
  // Waits for the question to end when the action has a delay. questionAsked is already 1, so the
  // next step returns here without asking again.
  if (action->m_nDelay && Tts_still_speaking(session)) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text verification waiting for Text-to-Speech (2)");
    return StepOutcome::kReturn;
  }
  Take_recognition_from_scripts(session);
  // Clear_speech_action_state is not used here, because it would also wipe resultText and the
  // progress flags, which the confirmation and the final use still need.
  Stt_engine_cancel(session);
  Stt_engine_delete_memory_references(&state->resultComplete, &state->resultOk, state->resultText);
  // The engine lets go of the answer fields before they are zeroed; a late write from an earlier
  // request could otherwise pass for the new answer.
  Stt_engine_delete_memory_references(&state->answerComplete, &state->answerOk, state->answerText);
  state->answerComplete = 0;
  state->answerOk = 0;
  state->answerText[0] = 0;
  REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text verification starting");
  if (!Stt_engine_speech_to_text(session, state->answerText, kSpeechResultSize, action->m_szVerifyGrammar,
                                 nullptr, 0, nullptr, nullptr, kLocalActionFromVerification, &state->answerComplete,
                                 &state->answerOk, "Gridmorph Speech Verification"))
    return Request_failed(state, action);
  REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text verification started");
  state->verificationStarted = 1;
  // The timeout is in seconds: 10 gives 10000 ticks from now. A sum that wraps to exactly 0
  // becomes 1, keeping 0 for a deadline that is not set.
  const DWORD deadline = GetTickCount() + action->m_wVerifyTimeout * 1000u;
  state->verificationDeadline = deadline ? deadline : 1;
  return StepOutcome::kReturn;
}

// Step 6: the question spoken, the answer listened for and compared.
StepOutcome Verify_result(ScreenActionState* state, const CSupportActionSpeechToText* action,
                          SpeechCollector* collected) {
  const int session = state->session;
  // Before the answer is listened for, this branch is passed over several steps: waiting text is
  // spoken, then the question, and then the request is made.
  if (!state->verificationStarted) {
    if (collected->HasText()) {
      REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text verification waiting for Text-to-Speech (1)");
      return StepOutcome::kSpeak;
    }
    if (!state->questionAsked) {
      state->questionAsked = 1;
      REFORMAT_LOG(LOG_VERBOSE, "Asking Reformatter Speech-to-Text verification question");
      Collect_with_result(collected, action->m_szQuestion, state->resultText);
      return StepOutcome::kSpeak;
    }
    return Request_answer(state, action);
  }
  const bool answered = state->answerComplete != 0;
  // The signed difference stays right when the tick count wraps: with the deadline at 0x100 and
  // the time at 0xFFFFFF00 it is -512, so not yet late.
  const bool late = static_cast<LONG>(GetTickCount() - state->verificationDeadline) >= 0;
  if (!answered && !late) return StepOutcome::kReturn;
  // A usable answer is compared even when the deadline has passed. A wrong one skips the retry
  // below and goes straight to the failure text.
  if (answered && state->answerOk && state->answerText[0]) {
    REFORMAT_LOG(LOG_INFO, "Reformatter Speech-to-Text Verify Result: \"%ls\", confidence: %d", state->answerText,
                 Stt_engine_get_last_confidence_value(session));
    if (Same_answer(state->answerText, action->m_szExpectedAnswer)) {
      REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text Verification Succeeded");
      // The result is not used yet. The confirmation is spoken first, and the next step finds
      // verified set and goes to Use_result.
      state->verified = 1;
      Collect_with_result(collected, action->m_szConfirmation, state->resultText);
      return StepOutcome::kSpeak;
    }
  } else if (answered && !late) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text Verification didn't get a response -- Trying again");
    Stt_engine_delete_memory_references(&state->answerComplete, &state->answerOk, state->answerText);
    // questionAsked stays 1, so a new attempt listens again without repeating the question, also
    // when Request_answer has to wait for speech and returns early.
    state->verificationStarted = 0;
    state->answerComplete = 0;
    state->answerOk = 0;
    state->answerText[0] = 0;
    state->verificationDeadline = 0;
    WCHAR error[kErrorTextSize];
    Stt_engine_get_error_desc(session, error, kErrorTextSize);
    // A wrong state counts as a real error here, unlike for the result. An empty description
    // passes, so an error box always has text.
    if (!Is_passing_error(error, false)) return Leave_with_error(state, action, error);
    // Each new request sets a new deadline, so the timeout limits one attempt and not the whole
    // confirmation.
    return Request_answer(state, action);
  }
  REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text Verification Failed");
  // Collected before the clear, which wipes the result the failure text may quote. next is left
  // alone, so the same action then starts over with a new recognition.
  Collect_with_result(collected, action->m_szFailure, state->resultText);
  Clear_speech_action_state(state, 1);
  return StepOutcome::kSpeak;
}

}  // namespace

// Chooses the stage from the flags in the state, which are all that is kept between steps: start,
// wait for the result, retry, confirm, use. A return without moving next leaves the action pending
// for another step.
StepOutcome Perform_speech_to_text_action(ScreenActionState* state, const CSupportActionSpeechToText* action,
                                          SpeechCollector* collected) {
  const int session = state->session;
  if (!state->recognitionStarted) {
    if (!Stt_engine_available(session)) {
      // An action without an engine is skipped rather than left pending, so the rest of the list
      // still runs. The notice shows once per run, the log entry each time.
      state->next = action->m_pNext;
      Tell_speech_to_text_not_available();
      REFORMAT_LOG(LOG_WARNING, "Reformatter Speech-to-Text action not available");
      return StepOutcome::kReturn;
    }
    return Start_recognition(state, action, collected);
  }
  // The other result fields are looked at only after the completion flag is seen, since the
  // engine's thread may still be filling them.
  if (!state->resultComplete) return StepOutcome::kReturn;
  // A successful recognition with empty text also counts as no result, so neither typing nor a
  // script ever gets an empty one.
  if (!state->resultOk || !state->resultText[0]) {
    REFORMAT_LOG(LOG_VERBOSE, "Reformatter Speech-to-Text no result -- Trying again");
    WCHAR error[kErrorTextSize];
    // Read before the clear below cancels the engine's requests, so that the description belongs
    // to this recognition.
    Stt_engine_get_error_desc(session, error, kErrorTextSize);
    if (!Is_passing_error(error, true)) {
      Clear_speech_action_state(state, 1);
      return Leave_with_error(state, action, error);
    }
    REFORMAT_LOG(LOG_INFO, "Ignored Reformatter STT error: %ls", error);
    // Start_recognition can return before its own clear when something must be spoken first.
    // Clearing here makes sure the next step sees no recognition started and does not read the old
    // failure again.
    Clear_speech_action_state(state, 1);
    return Start_recognition(state, action, collected);
  }
  if (!action->m_bVerify || state->verified) return Use_result(state, action);
  return Verify_result(state, action, collected);
}
