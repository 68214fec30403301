// Notices to the session-monitor client about screen buttons.
#pragma once

void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag,
                                 const char* caption, int row, int column, int width);
void Monitor_notify_button_removed(int identifier);
// A WEB session's browser performed an ida: action (the argument may be
// null).
void Monitor_notify_browser_state(int session, int action, const char16_t* argument);
// Whether a monitor client is connected and logged in.
int Monitor_client_ready();
// A stored web item of a WEB session (the MIME type may be null).
void Monitor_send_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data,
                              int length);
// Test control until the monitor's connection state exists: whether a
// client counts as ready, and how many web items went to it.
void Set_monitor_client_ready(int ready);
int Monitor_web_contents_sent();
// A page of a WEB session: its frame name, URL and data (may be null).
void Monitor_send_web_file(int session, const char* frame, const char16_t* url, const void* data, int length);
// The active session changed.
void Monitor_notify_active_session();
