// The HP local screens and messages: the user-key label screen and the
// modes menu that replace the terminal screen while they are shown
// (screen modes 11 and 10), host messages shown as message lines
// (ESC & j n L), and the message row that shows one configured row of a
// formatted screen as message lines.
#pragma once

#include "platform/windows.h"

struct ScreenVthp;

// Draws the label screen or the modes menu of `record` (of the active
// session when null) and sets the screen mode.
void Show_hp_function_key_labels(ScreenVthp* record = nullptr);
void Show_hp_modes_menu(ScreenVthp* record = nullptr);
// A key while the modes menu of `record` (of the active session when
// null) is shown; 1 when the menu is to close.
int Process_hp_modes_key(ScreenVthp* record, WORD key);
// The configured message row of the active session as message lines.
void Display_vt_message_row();
// A host message that arrived while host data was handled waits for the
// next display update of the active session; this shows it.
void Show_pending_hp_message();

// Test control: forgets a pending message and the message row's state.
void Reset_hp_screens();
