// Keeping the screen view's cursor on the host cursor.
#pragma once

// Moves the view's cursor to the session's host cursor when cursor
// tracking is on and the session is the active one.
void Sync_view_cursor(int session);
