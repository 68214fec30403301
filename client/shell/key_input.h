// Keys put into the active session's input: every character that reaches
// the client as keyboard input enters the key queue through these
// functions. AddKey also recognises keyboard-wedge scans (typed between a
// configured start and end character) and digits after the function-key
// prefix key.
#pragma once

#include "client/display/key_codes.h"
#include "client/runtime/key_queue.h"
#include "platform/windows.h"

// Key kinds of PutKey: those of the key queue, and one of its own.
constexpr int kKeySourceUser = kKeyKindKey;
constexpr int kKeySourceRawByte = kKeyKindText;
// A typed key from a source the session monitor's lock does not hold back
// (queued as a key).
constexpr int kKeySourceScript = 6;
constexpr int kKeySourceWeb = kKeyKindWeb;

// KeyCodes that AddKey handles itself.
constexpr WORD kKeyFunctionPrefix = 0xB012;
constexpr WORD kKeyIgnored = 0xB013;

// A keyboard-wedge scan holds at most this many characters.
constexpr int kWedgeScanBufferCapacity = 1793;
// Symbology code of a wedge scan without an identifier (or an unknown one).
constexpr BYTE kWedgeScanSymbology = 0xF2;

// Queues one key of the given kind typed on the active session (a session
// switch queued before it takes it along); 1.
int PutKey(WORD key, int kind);
// PutKey for a named session (a script's own), whichever is active, and
// whatever switch comes before it.
int Put_session_key(int session, WORD key, int kind);
// One character or KeyCode as a keyboard types it: 1 when consumed, 0 when
// a prefixed digit gave no key, else PutKey's result.
int AddKey(WORD key);
// One UTF-16 character as the active session's emulation expects it; 1.
int AddUnicodeKey(WCHAR character);
// One UTF-16 character for a WEB session.
void PutWebUnicodeKey(WCHAR character);
// After the user scrolled the terminal window's view.
void Note_view_scrolled();

// The KeyCode of a digit typed after the function-key prefix (0 when the
// count gives none; any other character unchanged); the count starts again.
WORD Translate_function_key(WORD character);
// At most 41 characters, in the screen's code page, queued as one sequence; 1.
int Queue_key_string(const WCHAR* text, int kind);
int Queue_plain_key(WORD key, int kind);
// Each byte as typed text; 1.
int Queue_bytes_as_keys(const BYTE* bytes, int count);

// A finished wedge scan: a leading AIM symbology identifier ("]" letter
// digit, only in data longer than 3 characters) is taken off the text
// (terminated, *length updated) and gives the symbology code.
BYTE Take_aim_identifier(char* data, int* length);

// Test control: no wedge scan in progress, no prefix counted.
void Reset_key_input();
