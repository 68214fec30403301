// Notices to the session-monitor console about screen buttons and WEB
// sessions.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

// Message 131 and 132: a button over the screen was added or removed.
void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag,
                                 const char* caption, int row, int column, int width);
void Monitor_notify_button_removed(int identifier);
// Message 153: a WEB session's browser performed an ida: action (the
// argument may be null; only the code is sent).
void Monitor_notify_browser_state(int session, int action, const char16_t* argument);
// Whether a monitor client is connected and logged in.
int Monitor_client_ready();
// Message 152: a stored web item of a WEB session (the MIME type may be
// null); only to a logged-in console that watches the session, and only
// when the whole message fits in its send queue below the limit. 1 when it
// was written or queued.
int Monitor_send_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data,
                             int length);
// Message 152 as the answer to the console's request 152, whatever
// sessions it watches; an item too large for the send queue now is
// answered as one the device does not hold (text/plain, " ").
void Monitor_answer_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data,
                                int length);
// Message 155 (flag set) or 156: a WEB page element changed; only to a
// logged-in console that does not control the device.
void Monitor_notify_element_change(int session, const char* element, const void* value, int valueLength,
                                   const char* third, int flag);
// Test control: whether a client counts as ready for the WEB notices, and
// how many web items went out since.
void Set_monitor_client_ready(int ready);
int Monitor_web_contents_sent();
// Test control: the element notices (155, 156) sent since the last call
// while a client counted as ready that way, with their payloads.
struct MonitorNotice {
  DWORD id;
  int session;
  std::string payload;
};
std::vector<MonitorNotice> Take_monitor_element_notices();
// Test control: the notices of WEB sessions' pages and browser state sent
// since the last call while a client counted as ready that way: 153 with
// the state code, 152 with the item's URL, and 150 (a local file's 151
// too) with the frame name and the URL.
std::vector<MonitorNotice> Take_monitor_page_notices();
// Message 150 or 151: a page of a WEB session, its frame name, URL and data
// (may be null).
void Monitor_send_web_file(int session, const char* frame, const char16_t* url, const void* data, int length);
// Sends SCRIPTS.BIN (the file the script loader read) to the session
// monitor as messages 70 of session 0: chunks of at most 8000 bytes behind
// a 12-byte header (transfer id, chunk index, length), then a header alone
// with length 0.
void Monitor_send_scripts_file();
// The active session changed.
void Monitor_notify_active_session();
