// The host's message line, shown while an IBM session's keyboard is
// inhibited.
#pragma once

// Collects the text of the configured message row of the session (5250 or
// 3270) and, unless `acknowledge` is set, shows it in the message lines
// with the message beep; 1 when the row held text.
int Display_incoming_message(int session, int acknowledge);
