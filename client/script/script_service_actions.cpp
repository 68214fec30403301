// Speech, WEB, printer, programs and the other scripts: the services around
// the emulation. A speech recognition outlives its action: the request
// belongs to the running script and is finished by the scheduler or by the
// action when it runs again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "client/net/printer_jobs.h"
#include "client/net/printer_output.h"
#include "client/net/tcp_session.h"
#include "client/peripherals/local_action_source.h"
#include "client/peripherals/speech_engines.h"
#include "client/script/script_actions.h"
#include "client/script/script_executor.h"
#include "client/script/script_log.h"
#include "client/script/script_runtime.h"
#include "client/script/script_services.h"
#include "client/script/script_texts.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "client/web/web_connect.h"
#include "client/web/web_connections.h"
#include "shared/text/text.h"

namespace {

// Codes without a value count on from the one before, so inserting a name in the middle of a run
// shifts every later code up to the next explicit value. WEB_SCRIPTING is 139,
// STT_CHANGE_USER_NAME 157 and PRINTER_DATA 168. Add new codes with their own explicit value.
enum ServiceCode : uint32_t {
  WEB_NAVIGATE = 136, WEB_NAVIGATE_FRAME, WEB_NAVIGATE_POST_DATA, WEB_SCRIPTING,
  TTS_AVAILABLE, SPEECH_FROM_TEXT, STT_AVAILABLE, SPEECH_TO_TEXT, SETTING_AVAILABLE,
  CHANGE_SETTING, RUN_APPLICATION, GET_SETTING, GET_SETTING_MAX, FIND_SETTING_VALUE,
  GET_SETTING_VALUE_DESC, WEB_SEARCH_SOURCE, SPEECH_TO_TEXT_NO_WAIT, SPEECH_TO_TEXT_CANCEL,
  TTS_ERROR_DESC, STT_ERROR_DESC, STT_GET_USER_NAME, STT_CHANGE_USER_NAME,
  TTS_CANCEL = 160,
  CANCEL_OTHER_SCRIPTS = 165, WEB_GET_CURRENT_ELEMENT, WEB_GET_SOURCE, PRINTER_DATA,
  PRINTER_REPEAT, PRINTER_CANCEL,
  GET_CONFIDENCE_LEVEL = 175,
  STT_SET_AUDIO_TEST_FILE = 181, RESTART_SUPPORTING_ACTIONS,
};

// Spare bytes added on top of what is needed when the print buffer grows, so that a run of small
// PRINTER_DATA actions does not reallocate each time.
constexpr DWORD kPrintBufferGrowth = 4000;
// Age in milliseconds below which a takeover still counts against the script that lost its
// recognition.
constexpr DWORD kSpeechConflictMs = 30000;
// Limit in bytes for the grammar text copied into a request.
constexpr int kGrammarMax = 99;

// UTF-16 copy of a UTF-8 script text that owns its storage. The pointer from c_str() lives as long
// as the object; a temporary Wide written inside a call's argument list therefore lasts until that
// call has returned.
struct Wide {
  std::u16string text;
  explicit Wide(const char* utf8) {
    // The string is first made as large as a script text may be, to serve as the conversion
    // target, and then cut to the length the conversion returned.
    text.resize(kScriptTextBufferSize);
    text.resize(static_cast<size_t>(Utf8_to_utf16(text.data(), kScriptTextBufferSize, utf8, -1)));
  }
  const WCHAR* c_str() const { return text.c_str(); }
};

// Stores a UTF-16 text as the action's result, converted to UTF-8 in a stack buffer. The count
// returned by the conversion is the length of the result, so the text is not measured again.
void Set_wide_result(ScriptActionCall& call, const WCHAR* text) {
  char utf8[kScriptTextBufferSize];
  Set_evaluated_text(call.result, utf8, Utf16_to_utf8(utf8, kScriptTextBufferSize, text, -1));
}

// A session without a socket record counts as no web session.
bool Is_web_session(int session) {
  const TcpSocketRecord* record = Get_socket_record(session);
  return record && record->web_session;
}

// "tts_" 1, "stt_" 2, else 0 (case ignored).
int Speech_engine_of(const char* setting) {
  if (_strnicmp(setting, "tts_", 4) == 0) return 1;
  if (_strnicmp(setting, "stt_", 4) == 0) return 2;
  return 0;
}

// Handles the six setting codes for both engines. The prefix of the first argument picks the
// engine; with neither prefix no engine is called and the result is false, -1 or an empty text,
// depending on the code.
int Setting_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  const uint32_t code = call.action->code;
  const int engine = Speech_engine_of(a[0].text);
  // Skips the four characters of the prefix: "stt_volume" gives engine 2 and the name "volume".
  // Without a known prefix the name stays empty and is not used.
  const char* name = engine ? a[0].text + 4 : "";
  const int s = call.session;
  switch (code) {
    case SETTING_AVAILABLE:
      Set_evaluated_boolean(call.result, engine == 1   ? Tts_engine_is_setting_available(s, name) != 0
                                         : engine == 2 ? Stt_engine_is_setting_available(s, name) != 0
                                                       : 0);
      break;
    case CHANGE_SETTING:
      Set_evaluated_boolean(call.result, engine == 1   ? Tts_engine_change_setting(s, name, a[1].number) != 0
                                         : engine == 2 ? Stt_engine_change_setting(s, name, a[1].number) != 0
                                                       : 0);
      break;
    case GET_SETTING:
      Set_evaluated_number(call.result, engine == 1   ? Tts_engine_get_setting(s, name)
                                        : engine == 2 ? Stt_engine_get_setting(s, name)
                                                      : -1);
      break;
    case GET_SETTING_MAX:
      Set_evaluated_number(call.result, engine == 1   ? Tts_engine_get_setting_max(s, name)
                                        : engine == 2 ? Stt_engine_get_setting_max(s, name)
                                                      : -1);
      break;
    case FIND_SETTING_VALUE: {
      const char* description = Script_display_text1(s, a[1].text);
      Set_evaluated_number(call.result,
                           engine == 1   ? Tts_engine_find_setting_value(s, name, description, a[2].boolean)
                           : engine == 2 ? Stt_engine_find_setting_value(s, name, description, a[2].boolean)
                                         : -1);
      break;
    }
    // Takes whatever code the cases above leave over, so a new setting code added to the
    // dispatcher needs its own case here or it is answered as a value description.
    default: {  // GET_SETTING_VALUE_DESC
      const char* text = engine == 1   ? Tts_engine_get_setting_value_desc(s, name, a[1].number)
                         : engine == 2 ? Stt_engine_get_setting_value_desc(s, name, a[1].number)
                                       : nullptr;
      // An engine that returns null for the description yields an empty text, which keeps strlen
      // away from the null pointer.
      Set_result_display_text(call, text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
      break;
    }
  }
  return SCRIPT_NEXT;
}

int Speech_from_text(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  QX_Macro_Instance* instance = call.instance;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SCRIPT, "Script %s called Text-to-Speech:  \"%s\"", instance->script->name, a[0].text);
  // The action's own value is examined next to the evaluated argument, because only the former
  // tells a missing or constant setting from one computed by the script.
  const QX_Macro_Value& settings = call.action->values[2];
  // A missing setting, or a constant of fewer than 3 characters, means the engine's normal
  // settings. A constant of two characters is therefore ignored, while a variable holding the same
  // two characters still takes the temporary settings path.
  const bool plain = settings.valueKind == VALUE_NONE ||
                     (settings.valueKind == VALUE_CONSTANT_STRING && std::strlen(a[2].text) < 3);
  const Wide text(a[0].text);
  int spoken;
  if (plain) {
    spoken = Tts_engine_speak(call.session, text.c_str(), 0, 0);
  } else {
    Script_log(call.Log(), call.indent + 1, "Text-to-Speech Temp Settings:  \"%s\"", a[2].text);
    spoken = Tts_engine_speak_with_settings(call.session, text.c_str(), 0, 0,
                                            Script_display_text1(call.session, a[2].text));
  }
  Set_evaluated_boolean(call.result, spoken != 0);
  if (!spoken) Script_log(call.Log(), call.indent + 1, "Speech-From-Text failed.");
  // The result is stored before this point, so the script already has it when it yields to wait
  // for the speech output.
  if (a[1].boolean) {
    instance->waitingForSpeechOutput = 1;
    return SCRIPT_YIELD;
  }
  return SCRIPT_NEXT;
}

// A program the script waits for is asked for its end each time the action
// runs again; its handle is the script's until then.
int Run_application(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  // A stored handle means the program was started by an earlier run of this action. This run only
  // polls it, and the arguments are not looked at again.
  if (instance->application) {
    DWORD code = 0;
    const bool read = GetExitCodeProcess(instance->application, &code) != 0;
    if (read && code == STILL_ACTIVE) {
      Script_log(call.Log(), call.indent + 1, "Application is still running.");
      return SCRIPT_WAIT;
    }
    if (read) {
      Script_log(call.Log(), call.indent + 1, "Application closed with an exit code of %d.", static_cast<int>(code));
    } else {
      Script_log(call.Log(), call.indent + 1, "Application aborted.");
      // When the exit code could not be read the result is 0, not whatever the failed call left in
      // the variable.
      code = 0;
    }
    // Closing the handle and clearing the field belong together: a handle left in place would make
    // the next RUN_APPLICATION poll the old program instead of starting its own.
    CloseHandle(instance->application);
    instance->application = nullptr;
    Set_evaluated_number(call.result, static_cast<int>(code));
    return SCRIPT_NEXT;
  }
  const ScriptEvaluatedValue* a = call.arguments;
  const Wide path(a[0].text);
  const Wide flags(a[1].text);
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS makes the shell hand over a process handle that this code must close.
  // SEE_MASK_FLAG_NO_UI suppresses the shell's error box, so a failure shows only in the return
  // value and the log.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = u"Open";
  info.lpFile = path.c_str();
  // Empty flags are passed as null, meaning no parameters.
  info.lpParameters = flags.text.empty() ? nullptr : flags.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&info)) {
    Script_log(call.Log(), call.indent + 1, "ShellExecuteEx() failed with error %d", static_cast<int>(GetLastError()));
    // -1 stands for a program that could not be started, 0 for one that was. When the script
    // waits, the 0 is later replaced by the program's exit code.
    Set_evaluated_number(call.result, -1);
    return SCRIPT_NEXT;
  }
  Script_log(call.Log(), call.indent + 1, "Application started successfully");
  Set_evaluated_number(call.result, 0);
  // The handle can be null even on success, for instance when a document is handed to a program
  // that is already open. There is nothing to wait for then, and the action ends at once.
  if (a[2].boolean && info.hProcess) {
    Script_log(call.Log(), call.indent + 1, "Wait for the application to exit.");
    Script_log(call.Log(), 0, "");
    instance->application = info.hProcess;
    return SCRIPT_WAIT;
  }
  // Without a wait nobody keeps the handle, so it is closed here. This does not end the program.
  if (info.hProcess) CloseHandle(info.hProcess);
  return SCRIPT_NEXT;
}

// The takeover of recognition: the first other script of the active
// session with a request loses it. True when this script is itself refused
// (it was taken over less than 30000 ms ago): it is cancelled.
bool Refused_by_conflict(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  // The loser is matched by script name, not by instance, so a restarted script of that name is
  // refused too. The unsigned subtraction stays right when the tick count wraps. With a takeover
  // at tick 10000, an attempt at 35000 is refused (25000 ms), while one at 40000 goes on, since
  // 30000 is not below the limit.
  if (g_SpeechConflict.scriptName[0] && std::strcmp(g_SpeechConflict.scriptName, instance->script->name) == 0 &&
      GetTickCount() - g_SpeechConflict.tick < kSpeechConflictMs) {
    WCHAR text[400];
    StringCchPrintfW(text, std::size(text),
                     u"Script \"%ls\" cancelled for performing Speech-to-Text at the same time as %ls.",
                     Script_wide_text1(instance->script->name), g_SpeechConflict.takenBy);
    Message_box(Get_terminal_window(), text, u"Conflict Detected", MB_OK | MB_ICONSTOP);
    Cancel_script_instance(call.session, instance);
    // The record is used up by one refusal: the next attempt under the same name passes this
    // check, unless another takeover has been recorded meanwhile.
    g_SpeechConflict = {};
    Set_evaluated_boolean(call.result, 0);
    return true;
  }
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) {
    // Each slot holds a chain of instances linked through caller. The whole chain is walked
    // because a script that called another one may still own a request while the called script
    // occupies the slot.
    for (QX_Macro_Instance* other = g_apScriptSlots[Script_slot_index(call.session, slot)]; other;
         other = other->caller) {
      if (other == instance || !other->speechRequest) continue;
      Stt_engine_cancel(call.session);
      // Both names are copied into the record, so it does not depend on either script still
      // existing when the refusal is shown.
      std::snprintf(g_SpeechConflict.scriptName, sizeof g_SpeechConflict.scriptName, "%s", other->script->name);
      StringCchPrintfW(g_SpeechConflict.takenBy, std::size(g_SpeechConflict.takenBy), u"script \"%ls\"",
                       Script_wide_text1(instance->script->name));
      g_SpeechConflict.tick = GetTickCount();
      // Tells the losing script why its recognition ended: Speech_to_text gives up with an empty
      // text when it sees the flag, and STT_ERROR_DESC reports the conflict.
      other->speechConflict = 1;
      return false;
    }
  }
  return false;
}

// A new request, recognition started; none (logged) when it did not start.
ScriptSpeechRequest* Start_recognition(ScriptActionCall& call, const char* grammarText, bool blocking) {
  // The nothrow form turns a failed allocation into a null pointer, which is logged and reported
  // to the caller like a recognition that did not start.
  auto* request = new (std::nothrow) ScriptSpeechRequest();
  if (!request) {
    Script_log(call.Log(), call.indent + 1, "Out of memory!");
    return nullptr;
  }
  request->blocking = blocking ? 1 : 0;
  const char* grammar = Script_display_text1(call.session, grammarText);
  // The precision of %.*s counts bytes, so the length computed beforehand decides where the
  // grammar is cut, and snprintf additionally keeps it within the field.
  std::snprintf(request->grammar, sizeof request->grammar, "%.*s",
                Utf8_fit_length(grammar, -1, kGrammarMax), grammar);
  // Recognition is cancelled for the session as a whole, whoever started it, before the new one is
  // requested.
  Stt_engine_cancel(call.session);
  char label[kScriptNameSize + 24];
  std::snprintf(label, sizeof label, "Started by Script: %s", call.instance->script->name);
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SCRIPT, "Script %s called Speech-to-Text:  \"%s\"", call.instance->script->name,
             request->grammar);
  // The engine receives pointers into the request itself for the text, the done flag and the
  // recognised flag. The request must therefore stay at its address until the engine has let go of
  // them.
  if (!Stt_engine_speech_to_text(call.session, request->text, kSpeechTextSize, request->grammar, nullptr, 0, nullptr,
                                 nullptr, kLocalActionFromScript, &request->done, &request->recognised, label)) {
    Script_log(call.Log(), call.indent + 1, "Speech-To-Text failed.");
    // The engine's pointers into the request are withdrawn before the delete; the other order
    // would leave it pointing at freed memory.
    Stt_engine_delete_memory_references(&request->done, &request->recognised, request->text);
    delete request;
    return nullptr;
  }
  call.instance->speechConflict = 0;  // a conflict is told until the next recognition starts
  return request;
}

// Runs repeatedly for one recognition. The first run starts it, hands the request to the instance
// and waits; later runs find the request and check, in this order, the target variable, a leftover
// No_Wait request, a conflict and completion. On each path that ends with a stored result, no
// request is left on the instance.
int Speech_to_text(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  ScriptSpeechRequest* request = instance->speechRequest;
  if (!request) {
    if (Refused_by_conflict(call)) return SCRIPT_YIELD;  // its slot ends at the next pass
    request = Start_recognition(call, call.arguments[1].text, true);
    if (!request) {
      Set_evaluated_boolean(call.result, 0);
      return SCRIPT_NEXT;
    }
    // From here the instance holds the request, which is how the next run knows that recognition
    // has already been started.
    Set_speech_request(instance, request);
    Script_log(call.Log(), call.indent + 1, "Wait for the Speech-To-Text to complete.");
    return SCRIPT_WAIT;
  }
  // The variable is looked up afresh on each later run. If it cannot be found there is nowhere to
  // put the text, so the request is dropped and the action fails.
  ScriptStringValue* variable = Find_string_slot(instance, call.action->values[0].payload.variable);
  if (!variable) {
    Script_log(call.Log(), call.indent + 1, "Error accessing the string variable.");
    Set_speech_request(instance, nullptr);
    Set_evaluated_boolean(call.result, 0);
    return SCRIPT_NEXT;
  }
  // This request comes from an earlier No_Wait action and not from this one. The action waits
  // until it is gone; the run after that finds no request and starts its own recognition.
  if (!request->blocking) {
    Script_log(call.Log(), call.indent + 1, "Previous Speech-To-Text is still running.  Waiting for it to finish.");
    Script_log(call.Log(), 0, "");
    instance->waitingForScreenUpdate = 1;
    return SCRIPT_WAIT;
  }
  // Tested before the done flag, so a recognition that was taken over ends with an empty text and
  // false even if the engine has also marked it done.
  if (instance->speechConflict) {
    Script_log(call.Log(), call.indent + 1, "Speech-To-Text cancelled due to a conflict.");
    Set_string_value(variable, "", 0);
    Set_speech_request(instance, nullptr);
    Set_evaluated_boolean(call.result, 0);
    return SCRIPT_NEXT;
  }
  if (!request->done) {
    Script_log(call.Log(), call.indent + 1, "Speech-To-Text is still running.");
    return SCRIPT_WAIT;
  }
  // Copied out because the request is let go before the result is stored below.
  const bool recognised = request->recognised != 0;
  Script_log(call.Log(), call.indent + 1, "Speech-To-Text completed with a return value of \"%s\", confidence %d",
             Script_boolean_text(recognised), Stt_engine_get_last_confidence_value(call.session));
  if (recognised) {
    char text[kScriptTextBufferSize];
    // The text is read out of the request here, while the instance still holds it. Without a
    // recognition the variable is emptied, so it does not keep the text of an earlier one.
    Set_string_value(variable, text, Utf16_to_utf8(text, kScriptTextBufferSize, request->text, -1));
    Script_log(call.Log(), call.indent + 1, "Speech-To-Text returned string \"%s\".", text);
  } else {
    Set_string_value(variable, "", 0);
  }
  Set_speech_request(instance, nullptr);
  Set_evaluated_boolean(call.result, recognised);
  return SCRIPT_NEXT;
}

// Drops the script's No_Wait request: Text empty, Done TRUE.
void Drop_no_wait_request(QX_Macro_Instance* instance) {
  ScriptSpeechRequest* request = instance->speechRequest;
  if (!request) return;
  // Both variable pointers are copied first, since the request must not be touched once the
  // instance has let go of it. Done is set last, after Text has its final value; either pointer
  // may be null and is then skipped.
  ScriptStringValue* text = request->textVariable;
  ScriptBooleanValue* done = request->doneVariable;
  Set_speech_request(instance, nullptr);  // cancels, waits for the engine, lets go of it
  if (text) Set_string_value(text, "", 0);
  if (done) Set_boolean_value(done, 1);
}

// Starts a recognition and lets the script run on. The first two values name the Done and Text
// variables and the third is the grammar. Unlike Speech_to_text it replaces an earlier request
// instead of waiting for it.
int Speech_to_text_no_wait(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  if (instance->speechRequest) {
    Script_log(call.Log(), call.indent + 1, "Canceling previous Speech-To-Text action.");
    Drop_no_wait_request(instance);
  }
  // Comes after the script's own request was dropped, so a refused script has its earlier Done
  // variable set to TRUE all the same.
  if (Refused_by_conflict(call)) return SCRIPT_YIELD;
  ScriptSpeechRequest* request = Start_recognition(call, call.arguments[2].text, false);
  if (!request) {
    Set_evaluated_boolean(call.result, 0);
    return SCRIPT_NEXT;
  }
  // The variables are attached before the instance takes over the request, so whatever finishes it
  // finds them there.
  request->doneVariable = Find_boolean_slot(instance, call.action->values[0].payload.variable);
  request->textVariable = Find_string_slot(instance, call.action->values[1].payload.variable);
  // Done is reset so that a TRUE left from an earlier recognition is not taken for the end of this
  // one.
  if (request->doneVariable) Set_boolean_value(request->doneVariable, 0);
  if (request->textVariable) Set_string_value(request->textVariable, "", 0);
  Set_speech_request(instance, request);
  Script_log(call.Log(), call.indent + 1, "Speech-To-Text No Wait started.");
  // True only means that recognition has started; its outcome arrives through the variables.
  Set_evaluated_boolean(call.result, 1);
  return SCRIPT_NEXT;
}

// Prints the script's buffer as one job; false when nothing could print.
bool Print_buffer(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  // An empty buffer or a job that cannot be opened leaves printJobDone as it was, so the collected
  // data is not treated as printed.
  if (!instance->printUsed || !Printer_start_reprint_job(call.session)) return false;
  const int written = Printer_write(call.session, instance->printBuffer, static_cast<int>(instance->printUsed));
  Printer_end_job(call.session);
  // Marks the data as printed but keeps it: PRINTER_REPEAT can print it again, and the next
  // PRINTER_DATA starts from an empty buffer.
  instance->printJobDone = 1;
  return written != 0;
}

// Collects data over several actions and prints it as one job when the second argument asks for
// it.
int Printer_data(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  // The previous contents were only kept for repeating. New data begins a new job, so the buffer
  // is emptied, though its memory is reused.
  if (instance->printJobDone) {
    instance->printUsed = 0;
    instance->printJobDone = 0;
  }
  const char* data = Script_display_text1(call.session, call.arguments[0].text);
  const DWORD length = static_cast<DWORD>(std::strlen(data));
  // Growth covers the need plus the spare: with 3900 bytes used, 200 more and a size of 4000, the
  // new size is 8100. On the first use realloc gets a null pointer and acts as an allocation.
  if (instance->printUsed + length > instance->printSize) {
    const DWORD size = instance->printUsed + length + kPrintBufferGrowth;
    // Held in a separate pointer because a failed realloc leaves the old block valid. The instance
    // then keeps that block and its size, and only the collected data is discarded.
    BYTE* grown = static_cast<BYTE*>(std::realloc(instance->printBuffer, size));
    if (!grown) {
      Message_box(Get_terminal_window(), u"Out of memory!", u"Printer Error", MB_OK | MB_ICONSTOP);
      instance->printUsed = 0;
      Set_evaluated_boolean(call.result, 0);
      return SCRIPT_NEXT;
    }
    instance->printBuffer = grown;
    instance->printSize = size;
  }
  std::memcpy(instance->printBuffer + instance->printUsed, data, length);
  instance->printUsed += length;
  // Without a print request, true means only that the data was added to the buffer.
  Set_evaluated_boolean(call.result, call.arguments[1].boolean ? Print_buffer(call) : 1);
  return SCRIPT_NEXT;
}

int Web_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  const int s = call.session;
  switch (call.action->code) {
    case WEB_NAVIGATE:
      Set_evaluated_boolean(call.result, WebConnectionNavigate(s, Script_display_text1(s, a[0].text), nullptr, 0) != 0);
      break;
    case WEB_NAVIGATE_FRAME:
      Set_evaluated_boolean(call.result, WebConnectionNavigate(s, Script_display_text1(s, a[0].text),
                                                               Script_display_text2(s, a[1].text), 0) != 0);
      break;
    case WEB_NAVIGATE_POST_DATA: {
      // The length is taken with strlen, so the posted data ends at the first zero byte.
      const char* data = Script_display_text2(s, a[1].text);
      Set_evaluated_boolean(call.result,
                            WebConnectionNavigatePostData(s, "", Script_display_text1(s, a[0].text),
                                                          reinterpret_cast<const BYTE*>(data),
                                                          static_cast<int>(std::strlen(data))) != 0);
      break;
    }
    case WEB_SCRIPTING:
      Set_evaluated_boolean(call.result, WebConnectionRunPageScript(s, Wide(a[0].text).c_str()) != 0);
      break;
    case WEB_SEARCH_SOURCE:
      Set_evaluated_boolean(call.result, WebConnectionSearchSource(s, Script_display_text1(s, a[0].text),
                                                                   a[1].boolean, a[2].boolean) != 0);
      break;
    case WEB_GET_CURRENT_ELEMENT:
    case WEB_GET_SOURCE: {
      // Set first so that a session which is not a web session gets an empty text.
      Set_evaluated_text(call.result, "");
      if (!Is_web_session(s)) break;
      // Zero-filled and one byte larger than the text limit: if nothing is written, strlen finds
      // an empty text, and a text of full length still has room for its terminator.
      char text[kScriptTextBufferSize + 1] = {};
      if (call.action->code == WEB_GET_CURRENT_ELEMENT) {
        WebConnectionGetCurrentElement(s, text, kScriptTextBufferSize + 1);
      } else {
        // A limit of zero, below zero or above the buffer size means the full buffer. A limit of
        // 200 stays 200 and is passed on as 201 to leave room for the terminator.
        const int limit = (a[1].number <= 0 || a[1].number > kScriptTextBufferSize) ? kScriptTextBufferSize : a[1].number;
        WebConnectionGetSource(s, Script_display_text1(s, a[0].text), a[2].boolean, a[3].boolean, text, limit + 1);
      }
      Set_result_display_text(call, text, static_cast<int>(std::strlen(text)));
      break;
    }
    default:
      break;
  }
  return SCRIPT_NEXT;
}

}  // namespace

// Entry point that maps an action code to its handler. The return value tells the scheduler how to
// go on: SCRIPT_NEXT ends the action, while SCRIPT_WAIT makes it run again, which Run_application
// and Speech_to_text use to poll.
int Perform_service_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  QX_Macro_Instance* instance = call.instance;
  const int s = call.session;
  switch (call.action->code) {
    case WEB_NAVIGATE:
    case WEB_NAVIGATE_FRAME:
    case WEB_NAVIGATE_POST_DATA:
    case WEB_SCRIPTING:
    case WEB_SEARCH_SOURCE:
    case WEB_GET_CURRENT_ELEMENT:
    case WEB_GET_SOURCE:
      return Web_action(call);
    case TTS_AVAILABLE: Set_evaluated_boolean(call.result, Tts_engine_available(s) != 0); return SCRIPT_NEXT;
    case STT_AVAILABLE: Set_evaluated_boolean(call.result, Stt_engine_available(s) != 0); return SCRIPT_NEXT;
    case SPEECH_FROM_TEXT: return Speech_from_text(call);
    case TTS_CANCEL: Tts_engine_cancel(s); return SCRIPT_NEXT;
    case TTS_ERROR_DESC: {
      char text[kScriptTextBufferSize] = {};
      Tts_engine_get_error_desc_ansi(s, text, kScriptTextBufferSize);
      Set_result_display_text(call, text, static_cast<int>(std::strlen(text)));
      return SCRIPT_NEXT;
    }
    case SETTING_AVAILABLE:
    case CHANGE_SETTING:
    case GET_SETTING:
    case GET_SETTING_MAX:
    case FIND_SETTING_VALUE:
    case GET_SETTING_VALUE_DESC:
      return Setting_action(call);
    case SPEECH_TO_TEXT: return Speech_to_text(call);
    case SPEECH_TO_TEXT_NO_WAIT: return Speech_to_text_no_wait(call);
    case SPEECH_TO_TEXT_CANCEL:
      Script_log(call.Log(), call.indent + 1, "Speech-To-Text canceled.");
      Stt_engine_cancel(s);
      // Besides stopping the engine, the script's own request has to be finished, so that a script
      // watching its Done variable sees TRUE and does not wait on.
      Drop_no_wait_request(instance);
      return SCRIPT_NEXT;
    case STT_ERROR_DESC: {
      WCHAR text[kScriptTextBufferSize] = {};
      Stt_engine_get_error_desc(s, text, kScriptTextBufferSize);
      // The conflict text replaces only an empty description, a cancellation or the timeout
      // message, which a takeover can explain; other engine errors are reported as they are. The
      // two cancellation texts are compared as prefixes of 22 and 24 characters, so they may be
      // followed by more, while the timeout message must match as a whole.
      if (instance->speechConflict &&
          (!text[0] || _wcsnicmp(text, u"SpeechToText cancelled", 22) == 0 ||
           _wcsnicmp(text, u"Speech-To-Text cancelled", 24) == 0 ||
           _wcsicmp(text, u"Recognition stopped because timeout occurred.") == 0)) {
        Set_evaluated_text(call.result, "Speech-To-Text conflict detected.");
      } else {
        Set_wide_result(call, text);
      }
      return SCRIPT_NEXT;
    }
    case STT_GET_USER_NAME: {
      const WCHAR* user = Stt_engine_get_user(s, 0, 0);
      Set_wide_result(call, user ? user : u"");
      return SCRIPT_NEXT;
    }
    case STT_CHANGE_USER_NAME:
      Set_evaluated_boolean(call.result, Stt_engine_change_user(s, Wide(a[0].text).c_str()) != 0);
      return SCRIPT_NEXT;
    case GET_CONFIDENCE_LEVEL:
      Set_evaluated_number(call.result, Stt_engine_get_last_confidence_value(s));
      return SCRIPT_NEXT;
    case STT_SET_AUDIO_TEST_FILE:
      Set_evaluated_boolean(call.result,
                            Stt_engine_set_audio_test_file(s, Wide(a[0].text).c_str(), a[1].boolean, a[2].boolean) != 0);
      return SCRIPT_NEXT;
    case PRINTER_DATA: return Printer_data(call);
    case PRINTER_REPEAT:
      // Repeats only data that has already gone through a job. Data that was collected but not yet
      // printed gives false and stays in the buffer.
      Set_evaluated_boolean(call.result, instance->printJobDone && Print_buffer(call));
      return SCRIPT_NEXT;
    case PRINTER_CANCEL:
      // Forgets the collected data and the repeatable job but keeps the allocated memory for the
      // next PRINTER_DATA.
      instance->printUsed = 0;
      instance->printJobDone = 0;
      Set_evaluated_boolean(call.result, 1);
      return SCRIPT_NEXT;
    case CANCEL_OTHER_SCRIPTS: {
      const int count = Cancel_session_scripts(s, a[0].text, instance);  // names are kept as written
      Script_log(call.Log(), call.indent + 1, "Cancelled %d script(s).", count);
      Set_evaluated_number(call.result, count);
      return SCRIPT_YIELD;
    }
    case RESTART_SUPPORTING_ACTIONS:
      // The script counts from 1 and the service from 0: 5 becomes 4, and both 1 and 0 become 0. A
      // negative number gives false without calling the service.
      Set_evaluated_boolean(call.result,
                            a[0].number >= 0 && Script_services().restart_supporting_actions(
                                                    s, a[0].number > 0 ? a[0].number - 1 : 0,
                                                    a[1].boolean ? instance : nullptr) != 0);
      return SCRIPT_NEXT;
    case RUN_APPLICATION: return Run_application(call);
    default:
      return Perform_unknown_action(call);
  }
}
