// Turning screen reformatting off for a session whose connection closed.
#pragma once

// For the active session, reformatting stops ("Reformatting is disabled.").
void Disable_reformatting(int session);
