// The speech calls scripts make beyond speaking and recognising: settings
// by name, the speech-to-text user, cancelling speech output and the
// text-to-speech error text. Each answers as an engine without the facility
// (FALSE, -1, empty) until the engines offer them.
#pragma once

#include "platform/windows.h"

int Tts_engine_cancel(int session);
// Speaks with a list of temporary tts_name=value settings; nonzero when queued.
int Tts_engine_speak_with_settings(int session, const WCHAR* text, const WCHAR* settings);
// The engine's last error text in 8 bits (empty when none).
void Tts_engine_get_error_desc_ansi(int session, char* buffer, int size);

// Settings by name (without the tts_ or stt_ prefix).
int Tts_engine_is_setting_available(int session, const WCHAR* name);
int Tts_engine_change_setting(int session, const WCHAR* name, int value);
int Tts_engine_get_setting(int session, const WCHAR* name);       // -1 none
int Tts_engine_get_setting_max(int session, const WCHAR* name);   // -1 none
int Tts_engine_find_setting_value(int session, const WCHAR* name, const WCHAR* description, int exactOnly);
void Tts_engine_get_setting_value_desc(int session, const WCHAR* name, int value, WCHAR* buffer, int size);
int Stt_engine_is_setting_available(int session, const WCHAR* name);
int Stt_engine_change_setting(int session, const WCHAR* name, int value);
int Stt_engine_get_setting(int session, const WCHAR* name);
int Stt_engine_get_setting_max(int session, const WCHAR* name);
int Stt_engine_find_setting_value(int session, const WCHAR* name, const WCHAR* description, int exactOnly);
void Stt_engine_get_setting_value_desc(int session, const WCHAR* name, int value, WCHAR* buffer, int size);

// The speech-to-text user.
void Stt_engine_get_user(int session, WCHAR* buffer, int size);
int Stt_engine_change_user(int session, const WCHAR* name);
