// Disconnecting a session at the user's request.
#pragma once

// Sets the session's status text to the disconnected message, closes its
// connection (as the user's for `userRequest`) and asks for a display
// update when it is shown.
void Close_session_as_disconnected(int session, int userRequest);
// The active session: nothing when it never connected; a proxy session that
// can be resumed is recorded for resume first.
void Disconnect_active_session();
