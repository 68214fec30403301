// The session runtime's own set-up and clean-up, the hooks other parts call
// on session events, session linking, the sending side of host test mode,
// and two file helpers (a whole file, a .bmp file).
#pragma once

#include "client/runtime/test_mode_state.h"
#include "platform/windows.h"

class CVoiceEngineClient;

// 0, or 1 when a general buffer cannot be allocated.
int Init_session_runtime();
void Free_session_runtime();
// The eight general buffers (one of 500 bytes, seven of 1000): the buffer
// of that index and its size, null before the set-up or for another index.
BYTE* Session_runtime_buffer(int index, int* size);
// Bytes of physical memory available.
DWORD Get_available_memory();
// The voice engine's project file, from an 8-bit name (null clears it).
void Set_voice_xml_file(CVoiceEngineClient* client, const char* name);
// The recognised reformatted screen's name and comment and a line for each
// of its verification tests (a new heap text, free()), or null.
WCHAR* Log_screen_name_and_comment();

// Linking sessions (command key 0x2600): asks for the access code and the
// range, or whether an existing link ends.
void Show_link_sessions_screen();
// Up to two tries of typing `code` (ASCII case ignored), echoed as '*'; 1
// when a try matched.
int Prompt_access_code(const char* code);
// Flags of Read_screen_line.
constexpr int kLineDigits = 0x01;
constexpr int kLineHexDigits = 0x02;
constexpr int kLineHidden = 0x04;      // echo '*'
constexpr int kLineNoBlanks = 0x08;    // white space not accepted
constexpr int kLineEscapeEmpty = 0x10; // Escape on an empty line returns it
constexpr int kLineBlankEnds = 0x20;   // a white-space key ends the line
constexpr int kLineEndsWhenFull = 0x40;
// Reads keys typed at the view's cursor into `buffer` (room for `maximum`
// characters and the terminator) until CR or LF; returns the buffer.
char* Read_screen_line(char* buffer, int maximum, int flags);
// Takes back the character echoed left of the view's cursor.
void Erase_last_echo();

// Host test mode (runtime/test_mode_state.h): the sending side.
// Sends the session's next test string (the block send's line, or the
// scanner's trigger in a scan test).
void Send_test_string(int session);

// A file of the device of more than 53 bytes, read whole into a new heap
// block (free()); 0 for a missing, shorter or unreadable file.
int Read_whole_file(const WCHAR* path, BYTE** data, DWORD* size);
// A Windows bitmap file as a DIB section for the device context; 0 for a
// file that is not an uncompressed bitmap of 1, 4, 8, 16, 24 or 32 bits or
// that is shorter than its pixels.
int Load_bmp_file(HDC dc, const WCHAR* path, HBITMAP* bitmap);

// Test control: the runtime's link and test-mode state back to its start.
void Reset_session_runtime_state();
