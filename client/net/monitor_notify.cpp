// Notifications that the device sends the session-monitor console on its
// own: cursor, message lines, buttons, indicators, display geometry and the
// WEB pages of WEB sessions.
#include "client/net/monitor_notify.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server.h"
#include "client/net/monitor_server_state.h"
#include "client/net/net_services.h"
#include "client/runtime/session.h"
#include "platform/core/codepage.h"

namespace {

// Both limits count bytes without the closing zero, so a buffer for such a text needs the limit
// plus one.
constexpr DWORD kWebUrlLimit = 4000;
constexpr DWORD kMimeLimit = 500;
constexpr DWORD kCaptionLimit = 99;
constexpr int kMaxMessageLines = 6;

// Any non-zero value makes Monitor_client_ready answer 1 whatever the state of the real connection
// is.
std::atomic<int> g_testClientReady{0};
std::atomic<int> g_webContentsSent{0};
// The element notices sent while a test client counts as ready, and the
// notices of a WEB session's pages and browser state.
std::mutex g_elementNoticesLock;
std::vector<MonitorNotice> g_elementNotices;
std::vector<MonitorNotice> g_pageNotices;

// Without a test client nothing is kept, so the list does not grow in normal use. Callers that
// need the notice in order must call this at the point where the notice counts as sent.
void Record_page_notice(DWORD id, int session, std::string payload) {
  if (!g_testClientReady) return;
  std::lock_guard<std::mutex> hold(g_elementNoticesLock);
  g_pageNotices.push_back({id, session, std::move(payload)});
}

std::string Narrow(const char16_t* text) { return text ? qx::NarrowUtf8(text) : std::string(); }

bool Ready() { return Monitor_client_ready() != 0; }

// Row and column travel as one byte each, so 0 to 255 is the range that arrives unchanged; 256
// would arrive as 0.
void Send_cursor(int session, int row, int column) {
  const BYTE payload[2] = {BYTE(row), BYTE(column)};
  Monitor_send_message(kMonitorCursor, DWORD(session), payload, sizeof payload);
}

// A text as 8-bit bytes with its zero byte at the end of `out`.
void Append_text(BYTE* out, DWORD* at, const char* text, DWORD length) {
  // The caller provides length + 1 free bytes at the offset. The offset then stands behind the
  // zero byte, ready for the next part.
  memcpy(out + *at, text, length);
  *at += length;
  out[(*at)++] = 0;
}

}  // namespace

// `out` must hold limit + 1 bytes, since the limit leaves out the closing zero. Returns the bytes
// written without that zero; a null or empty text gives 0 and an empty string.
DWORD Monitor_to_ansi(char* out, DWORD limit, const WCHAR* text) {
  out[0] = 0;
  if (!text) return 0;
  int length = 0;
  while (text[length]) ++length;
  int take = length < int(limit) ? length : int(limit);
  // A multi-byte code page may need more bytes than characters: cut until
  // the text fits.
  for (; take > 0; take = take * 3 / 4) {
    // The conversion returns 0 when the result does not fit, and the loop then tries three
    // quarters of the characters. With a limit of 99 and 99 characters of two bytes each, it tries
    // 99, 74, 55 and then 41, which fits in 82 bytes. The result can thus be shorter than the
    // limit would allow.
    const int written = WideCharToMultiByte(CP_ACP, 0, text, take, out, int(limit), nullptr, nullptr);
    if (written > 0) {
      // With an explicit input length the conversion writes no zero of its own.
      out[written] = 0;
      return DWORD(written);
    }
  }
  out[0] = 0;
  return 0;
}

// `out` must hold limit + 1 characters. The limit is applied to the input bytes as well, so a
// multi-byte text may end before it has filled `out`.
DWORD Monitor_from_ansi(WCHAR* out, DWORD limit, const char* text, DWORD length) {
  out[0] = 0;
  if (!text || !length || !limit) return 0;
  const DWORD take = length < limit ? length : limit;
  const int written = MultiByteToWideChar(CP_ACP, 0, text, int(take), out, int(limit));
  const DWORD used = written > 0 ? DWORD(written) : 0;
  out[used] = 0;
  return used;
}

void Monitor_notify_cursor(int session, int row, int column) { Send_cursor(session, row, column); }

int Monitor_notify_cursor_position(int session, int row, int column) {
  // While a control mode is on, its value is returned and no cursor is sent; 0 tells the caller
  // that the send was tried.
  if (const int mode = Monitor_control_mode()) return mode;
  Send_cursor(session, row, column);
  return 0;
}

void Monitor_notify_message_lines(int count, int width, DWORD flag, const WCHAR* line1, const WCHAR* line2,
                                  const WCHAR* line3, const WCHAR* line4, const WCHAR* line5,
                                  const WCHAR* line6) {
  // The width bound keeps the line size within its 16-bit field: 0x7FFF characters make 65534
  // bytes. The count bound keeps the loop below inside the array of six lines.
  if (count < 0 || count > kMaxMessageLines || width < 0 || width > 0x7FFF) return;
  const WCHAR* lines[kMaxMessageLines] = {line1, line2, line3, line4, line5, line6};
  const DWORD lineSize = DWORD(width) * 2;
  // An 8-byte header, then lines of a fixed size. Two lines of width 80 give a line size of 160
  // and a length of 328, with the second line at offset 168.
  const DWORD length = 8 + DWORD(count) * lineSize;
  // The zeroed memory pads short lines and stands for null ones. A line that fills the whole width
  // has no zero behind it, so a reader must go by the line size.
  BYTE* payload = static_cast<BYTE*>(calloc(1, length));
  if (!payload) return;
  Monitor_put_u16(payload, WORD(count));
  Monitor_put_u16(payload + 2, WORD(lineSize));
  Monitor_put_u32(payload + 4, flag);
  for (int i = 0; i < count; ++i) {
    BYTE* line = payload + 8 + DWORD(i) * lineSize;
    for (int c = 0; lines[i] && c < width && lines[i][c]; ++c) Monitor_put_u16(line + 2 * c, WORD(lines[i][c]));
  }
  Monitor_send_message(kMonitorMessageLines, 0, payload, length);
  free(payload);
}

void Monitor_notify_active_session() {
  // In a control mode the change is not reported. Otherwise the session number in the message
  // itself says it, without a payload.
  if (Monitor_control_mode()) return;
  Monitor_send_message(kMonitorActiveSession, DWORD(g_nActiveSession), nullptr, 0);
}

void Monitor_notify_signal_state(int value) {
  Monitor_send_value(kMonitorSignalState, 0, DWORD(value), nullptr, 0);
}

void Monitor_notify_battery_state(int value) {
  Monitor_send_value(kMonitorBatteryState, 0, DWORD(value), nullptr, 0);
}

void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag, const char* caption,
                                 int row, int column, int width) {
  // The fixed fields take 18 bytes, the caption at most 99 and its zero one, so at most 118 of the
  // 120 bytes are used.
  BYTE payload[20 + kCaptionLimit + 1];
  Monitor_put_u16(payload, WORD(identifier));
  Monitor_put_u16(payload + 2, WORD(session));
  Monitor_put_u32(payload + 4, DWORD(ownerKind));
  Monitor_put_u32(payload + 8, viewFlag ? 1 : 0);
  Monitor_put_u16(payload + 12, WORD(row));
  Monitor_put_u16(payload + 14, WORD(column));
  Monitor_put_u16(payload + 16, WORD(width));
  DWORD at = 18;
  // strnlen cuts the caption at 99 bytes and does not read beyond them; a null caption is sent as
  // a lone zero byte.
  const DWORD length = caption ? DWORD(strnlen(caption, kCaptionLimit)) : 0;
  Append_text(payload, &at, caption ? caption : "", length);
  Monitor_send_message(kMonitorButtonAdded, 0, payload, at);
}

void Monitor_notify_button_removed(int identifier) {
  BYTE payload[2];
  Monitor_put_u16(payload, WORD(identifier));
  Monitor_send_message(kMonitorButtonRemoved, 0, payload, sizeof payload);
}

void Monitor_send_screen_buttons() {
  Net_services().monitor.each_screen_button([](const MonitorButton& button) {
    // Buttons with mode2 set are left out. The others go out one message at a time through the
    // same function as a newly added button, so both have the same layout.
    if (button.mode2) return;
    char caption[kCaptionLimit + 1];
    Monitor_to_ansi(caption, kCaptionLimit, button.caption);
    Monitor_notify_button_added(button.id, button.session, button.kind, button.windowRelative, caption, button.row,
                                button.column, button.width);
  });
}

void Monitor_notify_browser_state(int session, int action, const char16_t*) {
  Monitor_send_value(kMonitorBrowserState, DWORD(session), DWORD(action), nullptr, 0);
  // Recorded as decimal text, so action 3 is kept as the string "3".
  Record_page_notice(kMonitorBrowserState, session, std::to_string(action));
}

int Monitor_client_ready() {
  // The test flag is looked at first; otherwise being connected is not enough, the login must be
  // complete too.
  if (g_testClientReady) return 1;
  return g_Monitor.connected && g_Monitor.loginState == kMonitorLoggedIn ? 1 : 0;
}

namespace {

// Message 152: URL, MIME type, the data; a notice or the answer to the
// console's request. The payload length, 0 when not sent.
DWORD Send_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data, int length,
                       bool answer) {
  char* head = static_cast<char*>(malloc(kWebUrlLimit + 1 + kMimeLimit + 1));
  if (!head) return 0;
  // The added ones count the zero bytes, so each part starts right behind the one before. A URL of
  // 20 bytes and the MIME type text/html put the data at offset 21 + 10 = 31. A null MIME type
  // still takes its zero byte.
  DWORD at = Monitor_to_ansi(head, kWebUrlLimit, url) + 1;
  at += Monitor_to_ansi(head + at, kMimeLimit, mimeType) + 1;
  const DWORD sent = Monitor_send_page_message(kMonitorWebResource, DWORD(session), head, at,
                                               length > 0 ? data : nullptr, length > 0 ? DWORD(length) : 0, answer);
  free(head);
  return sent;
}

}  // namespace

int Monitor_send_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data,
                             int length) {
  // A length of 0 is accepted and sends the URL and the MIME type alone; a negative one is
  // refused.
  if (!Ready() || length < 0) return 0;
  // A test client counted as ready stands for a console that watches every
  // session and reads all it is sent.
  if (!Send_web_content(session, url, mimeType, data, length, false) && !g_testClientReady) return 0;
  // Reached after a successful send, or after a failed one while a test client counts as ready, so
  // the counter and the record below stay in step for tests.
  ++g_webContentsSent;
  Record_page_notice(kMonitorWebResource, session, Narrow(url));
  return 1;
}

void Monitor_answer_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data,
                                int length) {
  if (!Ready() || length < 0) return;
  // The first try carries the real item; the result 0 leads to the short replacement below.
  if (Send_web_content(session, url, mimeType, data, length, true)) return;
  // Too large for the queue now: answered as an item the device does not
  // hold, so that the console is not left waiting.
  Send_web_content(session, url, u"text/plain", " ", 1, true);
}

void Monitor_send_web_file(int session, const char* frame, const char16_t* url, const void* data, int length) {
  if (!Ready() || !url) return;
  // Recorded before the URL is examined, so a local file is noted under the page message as well,
  // even when it cannot be opened later.
  Record_page_notice(kMonitorWebPage, session, std::string(frame ? frame : "") + " " + Narrow(url));
  static const char16_t kFile[] = u"file://";
  bool local = true;
  for (int i = 0; i < 7; ++i) {
    if (!url[i] || (url[i] | 0x20) != kFile[i]) {
      local = false;
      break;
    }
  }
  if (local) {
    WCHAR path[MAX_PATH];
    int n = 0;
    for (const char16_t* c = url + 7; *c && n < MAX_PATH - 1; ++c) path[n++] = *c == u'/' ? u'\\' : *c;
    path[n] = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const DWORD size = GetFileSize(file, nullptr);
    // The size is checked before the allocation, because INVALID_FILE_SIZE + 1 would wrap to 0.
    // The extra byte keeps the request above zero for an empty file.
    BYTE* bytes = size != INVALID_FILE_SIZE && size <= kMonitorPayloadLimit ? static_cast<BYTE*>(malloc(size + 1)) : nullptr;
    DWORD got = 0;
    // A file that could not be read in full is not sent at all, rather than sent in part.
    if (bytes && ReadFile(file, bytes, size, &got, nullptr) && got == size) {
      Monitor_send_page_message(kMonitorWebFile, DWORD(session), bytes, size, nullptr, 0, false);
    }
    free(bytes);
    CloseHandle(file);
    return;
  }
  const DWORD frameLength = frame ? DWORD(strnlen(frame, kWebUrlLimit)) : 0;
  const DWORD dataLength = data && length > 0 ? DWORD(length) : 0;
  // Room for the frame name and the URL with their zeros, up to three bytes of padding and the
  // 4-byte data length.
  const DWORD headLimit = frameLength + 1 + kWebUrlLimit + 1 + 3 + 4;
  BYTE* head = static_cast<BYTE*>(calloc(1, headLimit));
  if (!head) return;
  DWORD at = 0;
  Append_text(head, &at, frame ? frame : "", frameLength);
  at += Monitor_to_ansi(reinterpret_cast<char*>(head + at), kWebUrlLimit, url) + 1;
  // Rounds up to a multiple of four so that the length field is aligned. The frame name "main" and
  // a URL of 20 bytes end at 5 + 21 = 26, so the length goes to 28 and the data starts at 32. The
  // padding is zero because the head came from calloc.
  at = (at + 3) / 4 * 4;
  Monitor_put_u32(head + at, dataLength);
  at += 4;
  Monitor_send_page_message(kMonitorWebPage, DWORD(session), head, at, dataLength ? data : nullptr, dataLength,
                            false);
  free(head);
}

void Monitor_notify_element_change(int session, const char* element, const void* value, int valueLength,
                                   const char* third, int flag) {
  if (!Monitor_client_ready() || Monitor_control_mode() || !element || valueLength < 0) return;
  const DWORD nameLength = DWORD(strlen(element));
  const DWORD thirdLength = third ? DWORD(strlen(third)) : 0;
  // Name, value and third text, each with a zero byte behind it. The name "id", a value of 3 bytes
  // and a null third text make 2 + 1 + 3 + 1 + 0 + 1 = 8.
  const DWORD length = nameLength + 1 + DWORD(valueLength) + 1 + thirdLength + 1;
  BYTE* payload = static_cast<BYTE*>(malloc(length));
  if (!payload) return;
  DWORD at = 0;
  Append_text(payload, &at, element, nameLength);
  // The value may be null when its length is 0, so the copy is skipped then.
  if (valueLength) memcpy(payload + at, value, DWORD(valueLength));
  at += DWORD(valueLength);
  payload[at++] = 0;
  Append_text(payload, &at, third ? third : "", thirdLength);
  Monitor_send_message(flag ? kMonitorFocusAndSetElement : kMonitorSetElement, DWORD(session), payload, at);
  // The payload is copied here before it is freed below; the result of the send plays no part.
  if (g_testClientReady) {
    std::lock_guard<std::mutex> hold(g_elementNoticesLock);
    g_elementNotices.push_back({flag ? kMonitorFocusAndSetElement : kMonitorSetElement, session,
                                std::string(reinterpret_cast<const char*>(payload), at)});
  }
  free(payload);
}

void Monitor_notify_display_changes(DWORD now) {
  if (!Monitor_client_ready()) return;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
  // 32. Without a valid cache there is no waiting, so the first geometry goes out at once.
  if (g_Monitor.displayCacheValid && now - g_Monitor.lastDisplayCheck < kMonitorGeometryIntervalMs) return;
  // Set before the geometry is read, so an unchanged or unavailable geometry also uses up the
  // interval once the cache is valid.
  g_Monitor.lastDisplayCheck = now;
  DWORD values[4];
  if (!Net_services().monitor.view_geometry(&values[0], &values[1], &values[2], &values[3])) return;
  // Only a change is sent. An invalid cache skips the comparison, because its old values say
  // nothing about what the console knows.
  if (g_Monitor.displayCacheValid && memcmp(values, g_Monitor.displayCache, sizeof values) == 0) return;
  memcpy(g_Monitor.displayCache, values, sizeof values);
  g_Monitor.displayCacheValid = TRUE;
  BYTE payload[16];
  for (int i = 0; i < 4; ++i) Monitor_put_u32(payload + 4 * i, values[i]);
  Monitor_send_message(kMonitorDisplayGeometry, 0, payload, sizeof payload);
}

void Set_monitor_client_ready(int ready) {
  g_testClientReady = ready;
  // The count starts anew with each call, also when the flag is switched off. Notices already
  // recorded stay until they are taken.
  g_webContentsSent = 0;
}

int Monitor_web_contents_sent() { return g_webContentsSent.load(); }

std::vector<MonitorNotice> Take_monitor_element_notices() {
  std::lock_guard<std::mutex> hold(g_elementNoticesLock);
  std::vector<MonitorNotice> out;
  // The swap under the lock hands over the whole list and leaves an empty one, so a notice is
  // returned by one call only.
  out.swap(g_elementNotices);
  return out;
}

std::vector<MonitorNotice> Take_monitor_page_notices() {
  // The page notices share the lock of the element notices.
  std::lock_guard<std::mutex> hold(g_elementNoticesLock);
  std::vector<MonitorNotice> out;
  out.swap(g_pageNotices);
  return out;
}
