// Marks set in a session's screen records and looked for in the images the
// session monitor sends of them (messages 45 and 46). Kept apart from the
// console test: the VT/HP screen's names clash with the display's.
#pragma once

#include <string>

// Gives session `session`'s VT/HP screen its HP buffer and sets marks in its
// settings, HP state and a user key; false without a screen.
bool Mark_vthp_screen(int session);
// Where the image of message 45 lacks one of those marks, what is missing;
// empty when all are there.
std::string Vthp_marks_missing(const std::string& image);

// Starts session `session` as 5250 and sets a mark in its field table;
// false when the screen cannot be set up.
bool Mark_5250_screen(int session);
std::string Screen5250_marks_missing(const std::string& image);
void End_5250_screen(int session);
