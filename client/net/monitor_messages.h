// Messages to the session-monitor console: the poll cycle of the server and
// the send operations that every notifier uses.
#pragma once

#include "platform/windows.h"

// One cycle of the session-monitor server (run at the start of each TCP
// poll and while a remote prompt waits); the argument has no effect.
void Monitor_poll(int value);
// The cycles of one TCP poll: one, and more (a few at most) while a
// console's message is on its way in or waits, so that what a console
// sends is read and acted on in the pass that sees it rather than over
// three passes (a header, a payload, then the processing).
void Monitor_poll_pass(int value);
// The payload length when written or queued, 0 when not sent (no console,
// or an id of 80 or more for a session the console does not watch).
DWORD Monitor_send_message(DWORD message, DWORD session, const void* payload, DWORD length);
// Two parts as one payload; 0 and nothing sent when either part is empty
// (or, as above, for a session the console does not watch).
DWORD Monitor_send_message_parts(DWORD message, DWORD session, const void* first, DWORD firstLength,
                                 const void* second, DWORD secondLength);
// A page or a resource of a WEB session (150 to 152): the first part and
// the second (may be empty) as one payload, sent only when the whole
// message fits in the console's send queue below its limit, so that no
// page, however large, closes a console that reads. The payload length, 0
// when not sent. An `answer` to the console's own request goes whatever
// sessions it watches; a notice only for a watched session.
DWORD Monitor_send_page_message(DWORD message, DWORD session, const void* first, DWORD firstLength,
                                const void* second, DWORD secondLength, bool answer);
// The 32-bit value followed by the data bytes.
DWORD Monitor_send_value(DWORD message, DWORD session, DWORD value, const void* data,
                         DWORD length);
// Message 43: the session's socket record, as the console reads it.
void Monitor_send_socket_record(int session, const struct TcpSocketRecord* record);
// The host-data mirroring flag while a console is connected, else 0.
int Monitor_mirror_host_data();
