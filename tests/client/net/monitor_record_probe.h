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

// Gives session `session` a 3270 screen; false when it cannot be set up.
bool Start_3270_screen(int session);
void End_3270_screen(int session);

// Held bytes put into the records of messages 48 and 49 while the
// monitor reads them, so that their blocks carry data; taken out again
// when the object goes.
class HeldDataMarks {
 public:
  HeldDataMarks(int session5250, int session3270);
  ~HeldDataMarks();

 private:
  int session5250_, session3270_;
  unsigned char saved5250_[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  unsigned char held3270_[3] = {0xF1, 0xF2, 0xF3};
};

// The image of an emulation record (messages 45 to 49) with the fields
// that show where the client holds things in memory set to zero: they
// change from run to run, everything else must not.
std::string Without_addresses(unsigned long message, std::string image);
