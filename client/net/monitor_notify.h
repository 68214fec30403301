// Notices to the session-monitor client about screen buttons.
#pragma once

void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag,
                                 const char* caption, int row, int column, int width);
void Monitor_notify_button_removed(int identifier);
// A WEB session's browser performed an ida: action (the argument may be
// null).
void Monitor_notify_browser_state(int session, int action, const char16_t* argument);
// A page of a WEB session: its frame name, URL and data (may be null).
void Monitor_send_web_file(int session, const char* frame, const char16_t* url, const void* data, int length);
// The active session changed.
void Monitor_notify_active_session();
