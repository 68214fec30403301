// The session-monitor server's one record, shared by the files that make
// up the server (framing and queues, requests, notifications, prompts).
// Everything but the send queue belongs to the main thread.
#pragma once

#include <atomic>
#include <cstdio>

#include "client/net/link_io.h"
#include "client/net/monitor_login.h"
#include "client/net/monitor_protocol.h"
#include "client/net/stream_cipher.h"
#include "client/runtime/message_box.h"
#include "platform/net/winsock.h"
#include "platform/windows.h"

struct MonitorAddress;

struct MonitorSendItem {
  DWORD sent;
  DWORD remaining;
  BYTE* buffer;  // header and payload, already enciphered on an enciphered link
  MonitorSendItem* next;
};

struct MonitorReceivedMessage {
  BYTE header[16];
  DWORD headerLength;
  DWORD id;
  DWORD session;
  DWORD payloadLength;
  DWORD headerReceived;
  DWORD payloadReceived;
  MonitorReceivedMessage* next;
  BYTE* payload;  // payloadLength + 1 bytes, a zero after the payload
};

// A console's message box shown on the device (message 90).
struct MonitorPendingBox {
  MonitorPendingBox* next = nullptr;
  DWORD token = 0;
  AsyncDialogResult result{};
};

// A console's input dialog shown on the device (message 92).
struct MonitorPendingInput {
  MonitorPendingInput* next = nullptr;
  DWORD token = 0;
  DWORD maximumLength = 0;
  AsyncDialogResult result{};
};

// What belongs to one connection: its socket, link protection, login,
// deadline and queues. The server holds the console's (the slot) and the
// places of newcomers, served beside it while the console keeps the slot.
struct MonitorLink {
  SOCKET clientSocket = INVALID_SOCKET;
  sockaddr_in peerAddress{};
  DWORD loginState = 0;
  BOOL keepAliveOutstanding = FALSE;
  DWORD lastKeepAlive = 0;
  BOOL sslStartPending = FALSE;
  TunnelLink* tunnel = nullptr;
  BOOL enciphered = FALSE;
  Rc4State sendCipher{};
  Rc4State receiveCipher{};
  DWORD acceptedAt = 0;
  BOOL deadlineArmed = FALSE;
  DWORD deadlineStart = 0;
  DWORD deadlineLength = 0;
  // Message 2 waits at the head of the received queue until the peer's
  // address may try again; nothing more is read meanwhile. The wait is
  // fixed when it begins: failures of others meanwhile do not lengthen it.
  BOOL loginHeld = FALSE;
  DWORD heldFrom = 0;
  DWORD heldLength = 0;
  // Since when the device waits for the peer's next login step: the
  // accept, the answer to its first message 2, the device's challenge, or
  // the answer to its first message 4 or 5 (the handshake is the peer's
  // step). Other messages do not move it.
  DWORD turnSince = 0;
  MonitorLoginContext login{};
  BYTE passwordHash[kMonitorHashSize]{};
  // The send queue and its byte count (under the send mutex).
  MonitorSendItem* sendHead = nullptr;
  MonitorSendItem* sendTail = nullptr;
  DWORD queuedBytes = 0;
  BOOL queueOver = FALSE;    // more than the limit since queueOverSince
  DWORD queueOverSince = 0;
  BOOL queueOverrun = FALSE; // the ceiling was reached: close
  MonitorReceivedMessage* inProgress = nullptr;
  MonitorReceivedMessage* receivedHead = nullptr;
  MonitorReceivedMessage* receivedTail = nullptr;
};

// The link fields it inherits are the console's; `connected` and the modes
// are what other threads read without the lock.
struct MonitorServer : MonitorLink {
  SOCKET listenSocket = INVALID_SOCKET;
  DWORD lastSocketError = 0;
  BOOL started = FALSE;
  BOOL passwordRequired = FALSE;
  std::atomic<BOOL> connected{FALSE};
  std::atomic<DWORD> controlMode{0};
  std::atomic<DWORD> mirrorHostData{0};
  HANDLE sendMutex = nullptr;
  DWORD serverThread = 0;
  // The newcomers' places, and the link the server thread is serving now
  // (null: the console's).
  MonitorLink waiting[kMonitorLoginPlaces];
  MonitorLink* serving = nullptr;
  // Refused newcomers, told why, until they close or their time is over.
  struct Refused {
    SOCKET socket = INVALID_SOCKET;
    DWORD since = 0;
  } refused[kMonitorRefusedKept];
  // Read by the threads that send pages and host data.
  std::atomic<BOOL> watched[4]{};
  MonitorAddress* allowed = nullptr;
  DWORD displayCache[4]{};
  BOOL displayCacheValid = FALSE;
  DWORD lastDisplayCheck = 0;
  DWORD lastFullScreenMode = 0;
  MonitorPendingBox* pendingBoxes = nullptr;
  MonitorPendingInput* pendingInputs = nullptr;
  FILE* scriptsFile = nullptr;
  DWORD scriptsTransferId = 0;
  DWORD scriptsLastChunk = 0;
};

extern MonitorServer g_Monitor;

// The link that messages go to and come from: on the server thread the one
// it serves now, on any other thread the console's.
inline MonitorLink& Monitor_link() {
  if (GetCurrentThreadId() == g_Monitor.serverThread && g_Monitor.serving) return *g_Monitor.serving;
  return g_Monitor;
}
inline bool Monitor_serving_console() { return &Monitor_link() == &g_Monitor; }

// Inside the server. Disconnecting the newcomer leaves the console alone.
void Monitor_disconnect_client();
void Monitor_flush_send_queue();
// True when the send queue of the link served now stayed over its limit
// for the grace time or reached the ceiling; the caller closes the link.
bool Monitor_send_queue_overrun(DWORD now);
int Monitor_process_message();
// A login of the link that failed (or ran out of time once started): its
// address's spacing and the budget of all addresses, logged.
void Monitor_log_failed_login(const MonitorLink& link, DWORD now);
// Whether the link has begun its login exchange (message 2 was acted on)
// and it has not ended yet.
inline bool Monitor_login_under_way(const MonitorLink& link) {
  return link.clientSocket != INVALID_SOCKET && link.loginState == kMonitorLoginPending &&
         (link.login.state == kLoginWaitNonce || link.login.state == kLoginWaitProof);
}
// Whether the device gave the link its proof for the peer's nonce and
// waits for the peer's: a login so far that ends unfinished counts as
// failed, since the device's proof lets its password be tried offline.
inline bool Monitor_login_challenged(const MonitorLink& link) {
  return Monitor_login_under_way(link) && link.login.state == kLoginWaitProof;
}
// Whether the link is in its login: message 2 came (it waits to be acted
// on, or the spacing holds it) or the exchange is under way. Such a
// connection keeps its place: no newcomer closes it.
inline bool Monitor_in_login(const MonitorLink& link) {
  if (link.clientSocket == INVALID_SOCKET || link.loginState != kMonitorLoginPending) return false;
  if (link.loginHeld || Monitor_login_under_way(link)) return true;
  for (const MonitorReceivedMessage* message = link.receivedHead; message; message = message->next) {
    if (message->id == kMonitorLoginIntent) return true;
  }
  return false;
}
// Whether the device has waited for the link's next login step (see
// turnSince) for kMonitorLoginAnswerMs or longer. A wait of the device's
// own (the login spacing) and a message not yet acted on are not the
// peer's.
inline bool Monitor_owes_answer(const MonitorLink& link, DWORD now) {
  if (link.clientSocket == INVALID_SOCKET || link.loginState != kMonitorLoginPending) return false;
  if (link.loginHeld || link.receivedHead) return false;
  return now - link.turnSince >= kMonitorLoginAnswerMs;
}
// Connections not logged in that hold places (the slot's included).
inline int Monitor_newcomers() {
  int count = g_Monitor.clientSocket != INVALID_SOCKET && g_Monitor.loginState != kMonitorLoggedIn ? 1 : 0;
  for (const MonitorLink& link : g_Monitor.waiting) count += link.clientSocket != INVALID_SOCKET ? 1 : 0;
  return count;
}
// The session menu and the message lines redrawn for the control mode as
// it counts now (the lock line while it holds the device).
void Monitor_show_control();
// The console in the slot has logged in: a control mode that an earlier
// console left locks the device again.
void Monitor_console_logged_in();
// Messages 91 and 93 for the console's prompts that were answered.
void Monitor_deliver_prompt_answers();
void Monitor_notify_display_changes(DWORD now);
// Messages 90 and 92 from the console: show the prompt on the device.
void Monitor_show_console_message_box(const BYTE* payload, DWORD length);
void Monitor_show_console_input_box(const BYTE* payload, DWORD length);
// Messages 91 and 93 from the console: answers to the device's prompts.
void Monitor_take_message_box_answer(const BYTE* payload, DWORD length);
void Monitor_take_input_box_answer(const BYTE* payload, DWORD length);
// The scripts transfer (messages 70 and 71); an abandoned transfer is
// rolled back.
void Monitor_receive_scripts_chunk(const BYTE* payload, DWORD length);
void Monitor_abandon_scripts_transfer();
// Deletes a partial file that a transfer cut by the end of the client left.
void Monitor_remove_scripts_leftover();
// Starts watching the session (requests 44, 45, 48, 49).
void Monitor_watch_session(int session);

// Little-endian fields.
inline DWORD Monitor_read_u32(const BYTE* p) {
  return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
inline void Monitor_put_u32(BYTE* p, DWORD value) {
  p[0] = BYTE(value);
  p[1] = BYTE(value >> 8);
  p[2] = BYTE(value >> 16);
  p[3] = BYTE(value >> 24);
}
inline void Monitor_put_u16(BYTE* p, WORD value) {
  p[0] = BYTE(value);
  p[1] = BYTE(value >> 8);
}

// Texts in the device's 8-bit code page: at most `limit` bytes (the zero
// not counted) go into `out`, which holds limit + 1; the length written.
DWORD Monitor_to_ansi(char* out, DWORD limit, const WCHAR* text);
// At most `limit` characters of the 8-bit text into `out` (limit + 1
// characters), zero-terminated; the characters written.
DWORD Monitor_from_ansi(WCHAR* out, DWORD limit, const char* text, DWORD length);
// Request 130: message 131 for each button on the screen.
void Monitor_send_screen_buttons();
// Message 70 series: SCRIPTS.BIN in chunks.
void Monitor_send_scripts_file();
