// The host's message indicator line shown while the keyboard is inhibited.
#pragma once

// Shows (show 1) the incoming-message line of the session; returns whether
// it was shown.
int Display_incoming_message(int session, int show);
