// Message lines over the active screen, taken from the emulator message file.
#pragma once

// Shows up to `lines` lines (at most `width` characters each) of message
// `message` of the emulator message file; hold level 0 lets the next
// display update remove them, 2 and up keep them longer.
void Display_message_number(int message, int lines, int width, int holdLevel);

// The message whose lines the message lines show as it put them; -1 when
// they show none or other text.
int Shown_message_number();

// Test control: the last message asked for (-1 none) and a reset.
int Last_message_number();
void Reset_message_lines();
