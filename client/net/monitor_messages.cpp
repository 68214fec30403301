// Sending to the session-monitor console: the direct write of the server
// thread, the send queue for everything else (other threads, a busy socket,
// an enciphered link) and its flush, one item per poll cycle.
#include "client/net/monitor_messages.h"

#include <cstdlib>
#include <cstring>

#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/net/tcp_session.h"

namespace {

// The newcomer has no `connected` flag: other threads never reach it.
bool Client_connected(const MonitorLink& link) {
  return link.clientSocket != INVALID_SOCKET && (&link != &g_Monitor || g_Monitor.connected);
}

int Write(MonitorLink& link, const BYTE* data, DWORD length) {
  if (!length) return 0;
  int error = 0;
  const int written = Session_socket_write(link.tunnel, link.clientSocket, data, length, &error, -1, 1);
  return written < 0 ? 0 : written;
}

// Under the send mutex: counts what the queue holds and notes when it went
// over its limit.
void Count_queued(MonitorLink& link, DWORD added, DWORD removed) {
  link.queuedBytes += added;
  link.queuedBytes -= removed;
  if (link.queuedBytes <= kMonitorSendQueueLimit) {
    link.queueOver = FALSE;
  } else if (!link.queueOver) {
    link.queueOver = TRUE;
    link.queueOverSince = GetTickCount();
  }
}

// Sends header and up to two payload parts; the payload length when
// written or queued, 0 when not sent. A `bounded` message goes only when
// the whole of it fits in the send queue below its limit.
DWORD Send(DWORD message, DWORD session, const void* first, DWORD firstLength, const void* second,
           DWORD secondLength, bool bounded = false) {
  MonitorLink& link = Monitor_link();
  if (!Client_connected(link) || !g_Monitor.sendMutex) return 0;
  // Before login a connection hears only the login's own messages: the
  // device's state is for a console that proved the password.
  if (message >= kMonitorFirstGuarded && link.loginState != kMonitorLoggedIn) return 0;
  const DWORD total = firstLength + secondLength;
  BYTE header[kMonitorHeaderSize];
  Monitor_put_u32(header, kMonitorHeaderSize);
  Monitor_put_u32(header + 4, message);
  Monitor_put_u32(header + 8, session);
  Monitor_put_u32(header + 12, total);
  const BYTE* parts[3] = {header, static_cast<const BYTE*>(first), static_cast<const BYTE*>(second)};
  DWORD lengths[3] = {kMonitorHeaderSize, first ? firstLength : 0, second ? secondLength : 0};
  WaitForSingleObject(g_Monitor.sendMutex, INFINITE);
  // Tested again under the lock: a message must not reach a later console.
  if (!Client_connected(link) || link.queueOverrun) {
    ReleaseMutex(g_Monitor.sendMutex);
    return 0;
  }
  // Whatever the socket would take at once: a page must not bring the
  // queue near its limit, where a console that reads would still be
  // closed while the main thread is busy for longer than the grace.
  if (bounded && (total > kMonitorSendQueueLimit - kMonitorHeaderSize ||
                  link.queuedBytes > kMonitorSendQueueLimit - kMonitorHeaderSize - total)) {
    ReleaseMutex(g_Monitor.sendMutex);
    return 0;
  }
  DWORD done[3] = {0, 0, 0};
  if (!link.enciphered && !link.sendHead && GetCurrentThreadId() == g_Monitor.serverThread) {
    for (int i = 0; i < 3; ++i) {
      done[i] = DWORD(Write(link, parts[i], lengths[i]));
      if (done[i] < lengths[i]) break;
    }
    if (done[0] + done[1] + done[2] == lengths[0] + lengths[1] + lengths[2]) {
      ReleaseMutex(g_Monitor.sendMutex);
      return total;
    }
  }
  DWORD rest = 0;
  for (int i = 0; i < 3; ++i) rest += lengths[i] - done[i];
  // A console that does not read would grow the queue without end: at the
  // ceiling nothing more is queued and the server closes it.
  if (link.sendHead && (rest > 2 * kMonitorSendQueueLimit || link.queuedBytes > 2 * kMonitorSendQueueLimit - rest)) {
    link.queueOverrun = TRUE;
    ReleaseMutex(g_Monitor.sendMutex);
    return 0;
  }
  auto* item = static_cast<MonitorSendItem*>(calloc(1, sizeof(MonitorSendItem)));
  BYTE* buffer = static_cast<BYTE*>(malloc(rest ? rest : 1));
  if (!item || !buffer) {
    free(item);
    free(buffer);
    ReleaseMutex(g_Monitor.sendMutex);
    Monitor_disconnect_client();
    return 0;
  }
  DWORD at = 0;
  for (int i = 0; i < 3; ++i) {
    if (lengths[i] > done[i]) memcpy(buffer + at, parts[i] + done[i], lengths[i] - done[i]);
    at += lengths[i] - done[i];
  }
  if (link.enciphered) Rc4_crypt(&link.sendCipher, buffer, rest);
  item->buffer = buffer;
  item->remaining = rest;
  if (link.sendTail) {
    link.sendTail->next = item;
  } else {
    link.sendHead = item;
  }
  link.sendTail = item;
  Count_queued(link, rest, 0);
  ReleaseMutex(g_Monitor.sendMutex);
  if (link.enciphered) Monitor_flush_send_queue();
  return total;
}

}  // namespace

void Monitor_flush_send_queue() {
  MonitorLink& link = Monitor_link();
  if (GetCurrentThreadId() != g_Monitor.serverThread || !Client_connected(link) || !g_Monitor.sendMutex) return;
  WaitForSingleObject(g_Monitor.sendMutex, INFINITE);
  if (MonitorSendItem* item = link.sendHead) {
    const DWORD written = DWORD(Write(link, item->buffer + item->sent, item->remaining));
    item->sent += written;
    item->remaining -= written;
    Count_queued(link, 0, written);
    if (!item->remaining) {
      link.sendHead = item->next;
      if (!link.sendHead) link.sendTail = nullptr;
      free(item->buffer);
      free(item);
    }
  }
  ReleaseMutex(g_Monitor.sendMutex);
}

bool Monitor_send_queue_overrun(DWORD now) {
  if (!g_Monitor.sendMutex) return false;
  MonitorLink& link = Monitor_link();
  WaitForSingleObject(g_Monitor.sendMutex, INFINITE);
  const bool overrun =
      link.queueOverrun || (link.queueOver && now - link.queueOverSince >= kMonitorSendQueueGraceMs);
  ReleaseMutex(g_Monitor.sendMutex);
  return overrun;
}

namespace {

// Traffic of a session goes only to a console that watches it. Prompts and
// their answers (90 to 93) are the console's business whatever it watches:
// while it holds the device nobody else can answer them.
bool Filtered(DWORD message, DWORD session) {
  if (message < kMonitorFirstWatched) return false;
  if (message >= kMonitorMessageBox && message <= kMonitorInputBoxAnswer) return false;
  return session >= 4 || !g_Monitor.watched[session];
}

}  // namespace

DWORD Monitor_send_message(DWORD message, DWORD session, const void* payload, DWORD length) {
  if (Filtered(message, session)) return 0;
  return Send(message, session, payload, payload ? length : 0, nullptr, 0);
}

DWORD Monitor_send_message_parts(DWORD message, DWORD session, const void* first, DWORD firstLength,
                                 const void* second, DWORD secondLength) {
  if (!first || !firstLength || !second || !secondLength || Filtered(message, session)) return 0;
  return Send(message, session, first, firstLength, second, secondLength);
}

DWORD Monitor_send_page_message(DWORD message, DWORD session, const void* first, DWORD firstLength,
                                const void* second, DWORD secondLength, bool answer) {
  if (!first || (!answer && Filtered(message, session))) return 0;
  return Send(message, session, first, firstLength, second, second ? secondLength : 0, true);
}

DWORD Monitor_send_value(DWORD message, DWORD session, DWORD value, const void* data, DWORD length) {
  BYTE head[4];
  Monitor_put_u32(head, value);
  if (!data || !length) return Monitor_send_message(message, session, head, sizeof head);
  if (Filtered(message, session)) return 0;
  return Send(message, session, head, sizeof head, data, length);
}

int Monitor_mirror_host_data() { return g_Monitor.connected ? int(g_Monitor.mirrorHostData.load()) : 0; }
