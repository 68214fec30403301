// Until the engines offer these calls, they answer as an engine without
// the facility.
#include "client/peripherals/speech_script_calls.h"

#include "client/shell/standin_notice.h"

namespace {

// One flag shared by all the calls below that warn, whether for speaking or recognising, so the
// notice is not counted per function.
bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Speech settings and user names for scripts"); }

// Leaves a valid empty string, so the caller never reads old buffer contents; a null buffer or a
// size of 0 is left untouched.
void Empty(WCHAR* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
}

}  // namespace

int Tts_engine_cancel(int session) { Warn_once(); return 0; }
int Tts_engine_speak_with_settings(int session, const WCHAR* text, const WCHAR* settings) { Warn_once(); return 0; }
// Gives an empty text without the notice, as asking for an error text is not itself a use of the
// facility.
void Tts_engine_get_error_desc_ansi(int session, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
}
int Tts_engine_is_setting_available(int session, const WCHAR* name) { Warn_once(); return 0; }
int Tts_engine_change_setting(int session, const WCHAR* name, int value) { Warn_once(); return 0; }
// The answer is -1 and not 0, so that a script can tell a missing setting from one whose value is
// 0.
int Tts_engine_get_setting(int session, const WCHAR* name) { Warn_once(); return -1; }
int Tts_engine_get_setting_max(int session, const WCHAR* name) { Warn_once(); return -1; }
int Tts_engine_find_setting_value(int session, const WCHAR* name, const WCHAR* description, int exactOnly) {
  Warn_once();
  return -1;
}
// Has no result to return, so the empty description is the only sign that there is none.
void Tts_engine_get_setting_value_desc(int session, const WCHAR* name, int value, WCHAR* buffer, int size) {
  Warn_once();
  Empty(buffer, size);
}
int Stt_engine_is_setting_available(int session, const WCHAR* name) { Warn_once(); return 0; }
int Stt_engine_change_setting(int session, const WCHAR* name, int value) { Warn_once(); return 0; }
int Stt_engine_get_setting(int session, const WCHAR* name) { Warn_once(); return -1; }
int Stt_engine_get_setting_max(int session, const WCHAR* name) { Warn_once(); return -1; }
int Stt_engine_find_setting_value(int session, const WCHAR* name, const WCHAR* description, int exactOnly) {
  Warn_once();
  return -1;
}
void Stt_engine_get_setting_value_desc(int session, const WCHAR* name, int value, WCHAR* buffer, int size) {
  Warn_once();
  Empty(buffer, size);
}
// Silent as well: an empty name reads as no user, while changing the user warns and returns 0.
void Stt_engine_get_user(int session, WCHAR* buffer, int size) { Empty(buffer, size); }
int Stt_engine_change_user(int session, const WCHAR* name) { Warn_once(); return 0; }
