// The numbered status messages (notices shown as message lines, each with
// a kind that decides how it ends: a timer, any key, or a key with an
// action), the about/status screen and the server information screen.
#pragma once

#include <vector>

#include "platform/windows.h"

// Shows a numbered notice; nonzero when lines were shown.
int Display_status_message(int number);
// A numbered notice with a number in its text (65: the count of pending
// RFID tags); nonzero when lines were shown.
int Display_numbered_notice(int number, int value);
// The shown notice's step of the active emulator's idle operation: its key,
// its timer, its one-shot evaluation.
void Status_message_idle();
// 0 when the notice stays, nonzero when the key was consumed or the notice
// ended.
int Status_message_takes_key(WORD key);
// 1 when the notice ended, 0 when it stays.
int Status_message_key(WORD key);
// The device's identity (kind 29); a key then shows the server information
// of the active session (kind 30), whose next key clears it.
void Show_about_screen(int unused1, int unused2, int unused3, int flag);
void Show_server_information();

// Test control: the numbers asked for since the last call, oldest first.
std::vector<int> Take_status_messages();
