// The client's small library of text, time and registry functions. 8-bit
// text is the system code page and is compared by folding ASCII letters
// only; bytes outside printable text are escaped as "<%X%X>"; the runtime's
// clock is 64-bit Unix seconds; the product keeps one registry key under
// HKEY_LOCAL_MACHINE.
#pragma once

#include "platform/windows.h"
#include "shared/text/text.h"  // Compare_no_case

// Text.
char* Upper_case_ascii(char* text);
char* Find_last_char(const char* text, int character);
char* Find_substring(const char* text, const char* pattern);
WCHAR* Find_wide_substring(const WCHAR* text, const WCHAR* pattern);
WCHAR* Duplicate_to_wide(const char* text);  // free() the result
int Wide_to_narrow(char* destination, const WCHAR* text, int size);
int Hex_digit_value(int character);
WORD Hex_digit_value16(int character);
BYTE Hex_digit_byte(int character);
int Format_escaped_hex(char* destination, int size, const BYTE* bytes, int count);
int Escape_to_hex_text(WCHAR* destination, int size, const BYTE* bytes, int count);
int Unescape_hex_text(BYTE* destination, const char* text, int size);

// Time.
int64_t Get_unix_time(int64_t* out);
void Filetime_to_unix(const SYSTEMTIME* time, int64_t* out);

// Registry.
const WCHAR* Product_registry_key();
int Open_product_registry_key(const WCHAR* subkey, HKEY* key, DWORD access);
int Read_registry_string(const WCHAR* subkey, const WCHAR* valueName, WCHAR** value);
bool Is_aku5_platform();

// The voice engine's pending scan: its symbology always; its text in
// 8-bit (cut to size - 1) and its length, 0 when none is pending.
class CVoiceEngineClient;
int Get_voice_scan_data(CVoiceEngineClient* client, char* buffer, int size, int* length, int* symbology);
// Test control: forget the cached platform answer.
void Reset_aku5_platform_cache();
