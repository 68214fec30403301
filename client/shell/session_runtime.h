// The session runtime's own set-up and host test mode, as the emulation
// set-up and the idle pass reach them.
#pragma once

#include "platform/windows.h"

// 0, or a set-up failure code (1 no memory).
int Init_session_runtime();
void Free_session_runtime();
// Nonzero while host test mode runs with the sessions linked for it.
int Test_mode_linked();
// Sends the session's next test string.
void Send_test_string(int session);
// A bitmap file (device path) as a bitmap; null when it cannot be read.
HBITMAP Load_bmp_file(const WCHAR* path);
// The recognised reformatted screen's name and comment and a line for each
// of its verification tests (a new heap text, free()), or null.
WCHAR* Log_screen_name_and_comment();
