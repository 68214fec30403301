// What the device does with each message of the session-monitor console:
// one message of the received queue per poll cycle.
#include <cstdlib>
#include <cstring>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/net/monitor_login_spacing.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_records.h"
#include "client/net/monitor_server.h"
#include "client/net/monitor_server_state.h"
#include "client/net/net_services.h"
#include "client/net/tcp_session.h"
#include "client/runtime/device_property_file.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

// Takes the oldest message off the current link's received queue and carries it out.
// Monitor_process_message is the way in: it drops messages for unusable sessions, ends connections
// that ask for guarded messages before login, and hands the rest to a helper by id. The login runs
// through Login_intent and then Login_data, which move the link's loginState; that state opens the
// guarded ids. Input, scripts and page elements also need control mode. Helpers check payload
// lengths themselves, answer through Monitor_send_message, and reach the emulations, scripts and
// web pages through the function table behind Above.
constexpr DWORD kTerminalIdSize = 50;
constexpr DWORD kEmulatorStateSize = 60;
// Longest keyboard text in message 51, without its zero. Two of them with their zeros and the
// state block make the buffer 60 + 2 * 261 = 582 bytes.
constexpr DWORD kKeyboardTextLimit = MAX_PATH;
constexpr int kWebUrlLimit = 3999;

void Reply(DWORD message, DWORD session, const void* payload, DWORD length) {
  Monitor_send_message(message, session, payload, length);
}

void Reply_value(DWORD message, DWORD session, DWORD value) { Monitor_send_value(message, session, value, nullptr, 0); }

const NetServices::Monitor& Above() { return Net_services().monitor; }

// Begins a login. The device states whether it wants a password and the console must have sent the
// same value, 1 or 0, in its first 4 bytes; a short payload or any other value ends the
// connection. The answer is handed over before that check.
void Login_intent(const BYTE* payload, DWORD length) {
  MonitorLink& link = Monitor_link();
  // After a failed login the connection stays only for the console to read
  // the answer: another attempt on it ends it.
  if (link.loginState == kMonitorLoginRefused || link.loginState == kMonitorLoginError) {
    Monitor_disconnect_client();
    return;
  }
  Reply_value(kMonitorLoginIntent, 0, g_Monitor.passwordRequired ? 1 : 0);
  if (length < 4 || Monitor_read_u32(payload) != DWORD(g_Monitor.passwordRequired ? 1 : 0)) {
    Monitor_disconnect_client();
    return;
  }
  // Only the first message 2 is a step of the login: sent again, it gives
  // the connection no more time to hold its place.
  if (link.login.state == 0) link.turnSince = GetTickCount();
  Monitor_hash_password(g_pSettings ? g_pSettings->MonitorPassword : "", link.passwordHash);
  // Starts the exchange afresh, dropping one that was half done. The test of login.state above has
  // to come before this call, because a state other than 0 is how a repeated message 2 is
  // recognised.
  Monitor_login_init(&link.login, 0, link.passwordHash);
  // A console that was logged in and sends message 2 again falls back to pending: ids from 20 on
  // then end its connection until a new proof is accepted.
  link.loginState = kMonitorLoginPending;
  // The deadline armed at accept goes on: a message 2 again does not give
  // the connection more time.
}

// True while message 2 must wait because its address, or all addresses
// together, failed lately. The wait is the one in force when message 2
// came: failures elsewhere meanwhile do not lengthen it, so that a peer
// failing beside a console delays its login by one wait at most.
bool Login_held(MonitorLink& link, DWORD now) {
  if (link.loginHeld) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // gives 512 ms. Once the wait is over the message goes through without asking for a new wait,
    // so one message 2 is held once.
    if (now - link.heldFrom < link.heldLength) return true;
    link.loginHeld = FALSE;
    return false;
  }
  // A link whose login already failed is not held: Login_intent will only disconnect it, and
  // waiting would keep its place for nothing.
  const DWORD wait = link.loginState == kMonitorLoginRefused || link.loginState == kMonitorLoginError
                         ? 0
                         : Monitor_login_wait(link.peerAddress.sin_addr.s_addr, now);
  if (!wait) return false;
  link.loginHeld = TRUE;
  link.heldFrom = now;
  link.heldLength = wait;
  // Message 2 came in time: the login gets its time once the wait is over.
  // Only the device's wait moves the deadline, never what the peer sends
  // (nothing more is read while it is held).
  if (link.deadlineArmed && link.deadlineLength - (now - link.deadlineStart) < wait + kMonitorLoginDeadlineMs) {
    link.deadlineStart = now;
    link.deadlineLength = wait + kMonitorLoginDeadlineMs;
  }
  return true;
}

// Feeds one message 3 to the login exchange. The step function fills the reply and tells whether
// to go on; anything but "continue" settles the login, and the link's state, its deadline and the
// address's record of failures change together.
void Login_data(const BYTE* payload, DWORD length) {
  MonitorLink& link = Monitor_link();
  // Without message 2 there is no exchange to feed.
  if (link.loginState != kMonitorLoginPending || link.login.state == 0) return;
  BYTE reply[kMonitorUnitSize];
  DWORD replyLength = 0;
  const int result = Monitor_login_step(&link.login, reply, &replyLength, payload, length);
  // The reply goes out before the outcome is acted on, so a refused console gets its answer too. A
  // length of 0 means that this step has nothing to send.
  if (replyLength >= 1 && replyLength <= kMonitorUnitSize) Reply(kMonitorLoginData, 0, reply, replyLength);
  // The device's challenge: the proof is the peer's next step.
  if (result == kLoginStepContinue && replyLength == kMonitorUnitSize) link.turnSince = GetTickCount();
  if (result == kLoginStepContinue) return;
  const DWORD address = link.peerAddress.sin_addr.s_addr;
  if (result == kLoginStepAccepted) {
    link.loginState = kMonitorLoggedIn;
    // Must go with the new state: the deadline limits logins, and left armed it would still be
    // running for a console that is logged in.
    link.deadlineArmed = FALSE;
    Monitor_login_succeeded(address, GetTickCount());
    if (Monitor_serving_console()) Monitor_console_logged_in();
  } else {
    link.loginState = result == kLoginStepRefused ? kMonitorLoginRefused : kMonitorLoginError;
    // Replaces the login deadline by a shorter one of 5 seconds, counted from now, in which the
    // console can read the refusal. The same tick value goes to the failure count below.
    link.deadlineArmed = TRUE;
    link.deadlineStart = GetTickCount();
    link.deadlineLength = kMonitorFailedLoginDeadlineMs;
    Monitor_log_failed_login(link, link.deadlineStart);
  }
  // Reached only when the exchange is settled, since "continue" returned above. The hash has no
  // further use: another message 2 makes it again from the settings.
  Monitor_login_clear(&link.login);
  memset(link.passwordHash, 0, sizeof link.passwordHash);
}

// Turns on enciphering for both directions. The payload must be exactly one nonce, and the device
// draws its own until it differs from the console's, so it never sends the same bytes back.
void Start_cipher(DWORD session, const BYTE* payload, DWORD length) {
  MonitorLink& link = Monitor_link();
  if (length != kMonitorNonceSize) {
    Monitor_disconnect_client();
    return;
  }
  BYTE nonce[kMonitorNonceSize];
  do {
    Monitor_make_nonce(nonce);
  } while (memcmp(nonce, payload, kMonitorNonceSize) == 0);
  // The answer is handed over while the link is still in its former cipher state; the keys are set
  // and the flag raised only after it.
  Reply(kMonitorStartCipher, session, nonce, sizeof nonce);
  // Both directions from the same password-only key: consoles rely on this
  // wire (see client/net/README.md). TLS (message 4) is the protection.
  const char* password = g_pSettings ? g_pSettings->MonitorPassword : "";
  // sizeof looks only at the type, so the line also works when g_pSettings is null. It bounds the
  // search to the field, should the password fill it without a terminating zero.
  const DWORD passwordLength = DWORD(strnlen(password, sizeof g_pSettings->MonitorPassword));
  Rc4_set_folded_key(&link.sendCipher, password, passwordLength, 32);
  Rc4_set_folded_key(&link.receiveCipher, password, passwordLength, 32);
  // Only the first message 5 counts as a step of the login. Sent again, it sets new keys but does
  // not renew the connection's claim to its place.
  if (!link.enciphered) link.turnSince = GetTickCount();
  link.enciphered = TRUE;
}

// Four 32-bit numbers: lowest, highest and active session, then a zero.
void Session_range() {
  BYTE payload[16];
  Monitor_put_u32(payload, DWORD(g_nLowestSession));
  Monitor_put_u32(payload + 4, DWORD(g_nHighestSession));
  Monitor_put_u32(payload + 8, DWORD(g_nActiveSession));
  Monitor_put_u32(payload + 12, 0);
  Reply(kMonitorSessionRange, 0, payload, sizeof payload);
}

void Make_active(int session) {
  if (session == g_nActiveSession) return;
  Above().set_active_emulator(session);
}

void Set_control(const BYTE* payload, DWORD length) {
  if (length < 4) return;
  g_Monitor.controlMode = Monitor_read_u32(payload);
  Monitor_show_control();
}

// Requests 41, 80 and 84 act on the device as the user would.
void Remote_input(DWORD id, int session, const BYTE* payload, DWORD length) {
  if (id == kMonitorCursor && length < 2) return;
  if (id == kMonitorKey && length < 2) return;
  if (id == kMonitorText && (length < 4 || Monitor_read_u32(payload) > length - 4)) return;
  Make_active(session);
  if (id == kMonitorCursor) {
    // The cursor calls take no session number, so the switch to the session above has to come
    // first. Keys and text name their session themselves.
    Above().move_session_cursor(payload[0], payload[1]);
    if (!Above().cursor_in_visible_window()) Net_services().shell.move_screen_to_cursor();
  } else if (id == kMonitorKey) {
    // The key code is sent low byte first: the bytes 0x0D 0x01 give 0x010D.
    Queue_session_key(session, WORD(payload[0] | (payload[1] << 8)), kKeyKindKey, 0);
  } else {
    // Typed for that session, whichever is active when they are taken.
    const DWORD count = Monitor_read_u32(payload);
    // Each byte becomes one queue entry. Only the first carries the start flag, which marks where
    // one text begins; a count of 0 queues nothing.
    for (DWORD i = 0; i < count; ++i)
      Queue_session_key(session, payload[4 + i], kKeyKindText, i == 0 ? kKeyFlagTextStart : 0);
  }
}

// Whatever fails on the way, the text stays empty and the console still gets an answer, then a
// single zero byte. The value is converted before the file object is released, as it may belong to
// it.
void Terminal_id() {
  char text[kTerminalIdSize] = "";
  if (DevicePropertyFile* file = DevicePropertyFile::Create()) {
    if (Load_device_property_file(file, nullptr, FALSE) >= 0) {
      if (const WCHAR* value = Get_device_property(file, u"TerminalID")) {
        Utf16_to_utf8(text, sizeof text, value, -1);
      }
    }
    Release_device_property_file(file);
  }
  // Ends the text even if the conversion filled the buffer, so strlen below stays inside it and
  // the answer is at most 50 bytes.
  text[kTerminalIdSize - 1] = 0;
  Reply(kMonitorTerminalId, 0, text, DWORD(strlen(text) + 1));
}

void Connect(int session, const BYTE* payload, DWORD length) {
  if (length < 4) return;
  // Numbers from 0x80000000 up turn negative here and are refused by the test below. The
  // connection is started only when the profile could be attached to the session.
  const int index = int(Monitor_read_u32(payload));
  if (index >= 0 && Attach_host_profile(session, index)) Telnet_connect(session);
}


void Run_script(int session, const BYTE* payload, DWORD length) {
  // The text starts at offset 4, so 5 bytes are the least that holds any of it.
  if (length < 5) return;
  const char* request = reinterpret_cast<const char*>(payload + 4);  // zero-terminated by the receiver
  if (Above().web_connection_get_document_window(session)) {
    Above().run_script_link(session, request);
    return;
  }
  // The name ends at the first bracket, while the whole request is passed as well: "Scan(1)" gives
  // a name length of 4. Without a bracket the full length counts as the name.
  Above().activate_script_named(session, request, strcspn(request, "("));
}

// An empty payload asks for a report of the pages; any other is a page to open. Each part is
// located from the end of the one before, and the first that does not fit in the payload drops the
// request.
void Web_page(int session, const BYTE* payload, DWORD length) {
  if (!length) {
    Above().web_connection_report_pages(session, 1);
    return;
  }
  // URL, header text, filler to a multiple of 4, u32 data length, data.
  const char* url = reinterpret_cast<const char*>(payload);
  const DWORD urlEnd = DWORD(strnlen(url, length));
  if (urlEnd >= length) return;
  const char* header = url + urlEnd + 1;
  const DWORD headerEnd = urlEnd + 1 + DWORD(strnlen(header, length - urlEnd - 1));
  if (headerEnd >= length) return;
  // Rounds up from the byte after the header's zero. A URL of 20 characters with an empty header
  // has that zero at 21, so the data length is at 24 and the data at 28.
  const DWORD at = (headerEnd + 1 + 3) / 4 * 4;
  // Rounding can put `at` beyond the payload. That must be tested first, or `length - at` would
  // wrap and let the read go past the end.
  if (at > length || length - at < 4) return;
  const DWORD dataLength = Monitor_read_u32(payload + at);
  if (dataLength > length - at - 4) return;
  Above().web_connection_navigate_post_data(session, header[0] ? header : nullptr, url,
                                            dataLength ? payload + at + 4 : nullptr, int(dataLength));
}

void Web_resource(int session, const BYTE* payload, DWORD length) {
  if (!length) return;
  WCHAR url[kWebUrlLimit + 1];
  // Longer URLs are cut at 3999 bytes. UTF-8 never needs fewer bytes than the UTF-16 text has
  // units, so the result fits the buffer with its zero.
  const int used = int(strnlen(reinterpret_cast<const char*>(payload), kWebUrlLimit));
  Utf8_to_utf16(url, kWebUrlLimit + 1, reinterpret_cast<const char*>(payload), used);
  url[kWebUrlLimit] = 0;
  // When the item can be fetched, the content comes through the callback. Otherwise the same
  // function is called at once with a single space, so the console does not wait for an answer in
  // vain.
  if (Above().send_web_item(session, url, Monitor_answer_web_content)) return;
  Monitor_answer_web_content(session, url, u"text/plain", " ", 1);
}

// The texts of 154 to 156: element name, then one or two texts.
void Web_element(DWORD id, int session, const BYTE* payload, DWORD length) {
  const char* texts[3] = {};
  DWORD at = 0;
  const int needed = id == kMonitorFocusElement ? 2 : 3;
  // Every text but the last must have its zero inside the payload; the last may end with the
  // payload, as the receiver adds a zero. For message 154, "user", a zero and "abc" make 8 bytes
  // and are accepted. An empty text still needs its zero byte.
  for (int i = 0; i < needed; ++i) {
    if (at >= length) return;
    texts[i] = reinterpret_cast<const char*>(payload + at);
    const DWORD end = at + DWORD(strnlen(texts[i], length - at));
    if (end >= length && i + 1 < needed) return;
    at = end + 1;
  }
  if (id == kMonitorFocusElement) {
    // On the wire the element name comes first, but the calls take the last text of the message as
    // their first argument.
    Above().web_connection_focus_element(session, texts[1], texts[0]);
  } else if (id == kMonitorFocusAndSetElement) {
    Above().web_connection_focus_and_set_element(session, texts[2], texts[0], texts[1]);
  } else {
    Above().web_connection_set_element(session, texts[2], texts[0], texts[1]);
  }
}

void Trace(DWORD id) {
  if (g_logConfig.level == 0) Log_line(0, LOGMOD_SHELL, "Processing SM_SERVER message: %d", int(id));
}

}  // namespace

void Monitor_log_failed_login(const MonitorLink& link, DWORD now) {
  bool budgetSpent = false;
  // The failure is counted before the log level is looked at. The other way round, a device that
  // logs no warnings would not make later logins wait.
  const DWORD wait = Monitor_login_failed(link.peerAddress.sin_addr.s_addr, now, &budgetSpent);
  if (!Log_enabled(LOG_WARNING)) return;
  Log_line(LOG_WARNING, LOGMOD_SHELL, "Session monitor login from %s failed; next login from there in %u ms",
           inet_ntoa(link.peerAddress.sin_addr), unsigned(wait));
  if (budgetSpent) {
    Log_line(LOG_WARNING, LOGMOD_SHELL,
             "Session monitor logins failed %u times within %u s from all addresses together; every login waits "
             "from now on",
             unsigned(kMonitorLoginBudgetFailures), unsigned(kMonitorLoginBudgetWindowMs / 1000));
  }
}

// The state block goes out even when the session has no emulator, then as 60 zero bytes. Keyboard
// texts make the message longer.
void Monitor_send_emulator_state(int session) {
  MonitorEmulatorState emulator;
  const bool found = Above().emulator_state(session, &emulator);
  // The state block: the object's session, active flag and owner, then
  // whether the status text and the keyboard texts are set.
  BYTE* payload = static_cast<BYTE*>(calloc(1, kEmulatorStateSize + 2 * (kKeyboardTextLimit + 1)));
  if (!payload) return;
  DWORD length = kEmulatorStateSize;
  if (found) {
    Monitor_put_u32(payload, DWORD(emulator.session));
    Monitor_put_u32(payload + 4, emulator.active ? 1 : 0);
    // Only the low 32 bits of the address are sent: a number, not something the console can
    // follow.
    Monitor_put_u32(payload + 8, DWORD(reinterpret_cast<uintptr_t>(emulator.owner)));
    Monitor_put_u32(payload + 12, emulator.statusText && emulator.statusText[0] ? 1 : 0);
    const WCHAR* path = emulator.keyboardPath;
    const WCHAR* description = emulator.keyboardDescription;
    // If either text is set both are sent, so the second can always be found behind the first
    // one's zero. Lengths of 10 and 5 give 60 + 11 + 6 = 77 bytes; the zeros come from calloc.
    if ((path && path[0]) || (description && description[0])) {
      length += Monitor_to_ansi(reinterpret_cast<char*>(payload + length), kKeyboardTextLimit, path) + 1;
      length += Monitor_to_ansi(reinterpret_cast<char*>(payload + length), kKeyboardTextLimit, description) + 1;
    }
  }
  Monitor_send_message(kMonitorEmulatorState, DWORD(session), payload, length);
  free(payload);
}

// From here on the console gets the notifications for this session. The display cache is marked
// stale when the session is the active one, and the present signal and battery states are sent at
// once, so the console need not wait for a change to learn them.
void Monitor_watch_session(int session) {
  if (session < 0 || session >= 4) return;
  g_Monitor.watched[session] = TRUE;
  if (session == g_nActiveSession) g_Monitor.displayCacheValid = FALSE;
  const int signal = Above().indicator_state(0);
  const int battery = Above().indicator_state(1);
  Monitor_notify_signal_state(signal);
  Monitor_notify_battery_state(battery);
}

// Returns 1 when a message was taken from the queue, also when it was dropped, and 0 when there
// was none or the first must wait.
int Monitor_process_message() {
  MonitorLink& link = Monitor_link();
  MonitorReceivedMessage* message = link.receivedHead;
  if (!message) return 0;
  // Tested while the message is still in the queue: held, it stays at the head, and those behind
  // it wait too, which keeps their order.
  if (message->id == kMonitorLoginIntent && Login_held(link, GetTickCount())) return 0;
  // Unlinked before it is carried out, so code that comes back here while a request is running,
  // for instance from a window message, does not take the same message twice.
  link.receivedHead = message->next;
  // Without this the tail would go on pointing to the message freed below.
  if (!link.receivedHead) link.receivedTail = nullptr;
  const DWORD id = message->id;
  const int session = int(message->session);
  const BYTE* payload = message->payload;
  const DWORD length = message->payloadLength;
  static const BYTE kEmpty[1] = {0};
  // Gives the helpers a readable zero byte where a message has no payload. Only the local pointer
  // changes; message->payload stays null.
  if (!payload) payload = kEmpty;
  Trace(id);
  const bool control = Monitor_control_mode() != 0;
  // The last test looks at the number as it was sent, unsigned, and keeps it within the four
  // sessions. It holds for the login messages too. Such a message gets no answer, and the
  // connection stays.
  if (session < g_nLowestSession || session > g_nHighestSession || message->session > 3) {
    // outside the usable sessions: dropped
  } else if (link.loginState != kMonitorLoggedIn && id >= kMonitorFirstGuarded) {
    // The message is out of the queue already, so it is freed here and nowhere else, before the
    // disconnect. The return keeps the code below from freeing it again.
    free(message->payload);
    free(message);
    Monitor_disconnect_client();
    return 1;
  } else {
    switch (id) {
      // sizeof counts the terminating zero, so 8 bytes are sent for the 7 characters.
      case kMonitorVersion: Reply(kMonitorVersion, 0, kMonitorVersionText, sizeof kMonitorVersionText); break;
      case kMonitorLoginIntent: Login_intent(payload, length); break;
      case kMonitorLoginData: Login_data(payload, length); break;
      case kMonitorStartSsl: {
        const int loaded = Net_services().link.is_ssl_extension_loaded() ? 1 : 0;
        Reply_value(kMonitorStartSsl, 0, DWORD(loaded));
        // A repeated message 4 on a link that has its tunnel does not count as a new login step.
        if (loaded && !link.tunnel) link.turnSince = GetTickCount();
        // Only a request: the tunnel is not started here, where the answer has just been handed
        // over in the link's present state.
        if (loaded) link.sslStartPending = TRUE;
        break;
      }
      case kMonitorStartCipher: Start_cipher(message->session, payload, length); break;
      case kMonitorKeepAlive: link.keepAliveOutstanding = FALSE; break;
      case kMonitorEcho: Reply(kMonitorEcho, 0, nullptr, 0); break;
      case kMonitorSetControl: Set_control(payload, length); break;
      case kMonitorSetMirroring:
        if (length >= 4) g_Monitor.mirrorHostData = Monitor_read_u32(payload);
        break;
      case kMonitorSessionRange: Session_range(); break;
      case kMonitorCursor:
      case kMonitorKey:
      case kMonitorText:
        // Without control mode the input is dropped without an answer.
        if (control) Remote_input(id, session, payload, length);
        break;
      case kMonitorSessionRecord: Monitor_send_session_record(session); break;
      case kMonitorSocketRecord: Monitor_send_socket_record(session, Get_socket_record(session)); break;
      case kMonitorTelnetRecord: {
        // For emulation types 0 and 5 asking for this record also starts the watch; for the others
        // the request leaves the watch as it is.
        const DWORD type = Session_emulation_type(session);
        if (type == 0 || type == 5) Monitor_watch_session(session);
        Monitor_send_telnet_record(session);
        break;
      }
      case kMonitorVtHpScreen:
        // Asking for the screen starts the watch, so the signal and battery states go out ahead of
        // the record.
        Monitor_watch_session(session);
        Monitor_send_vthp_screen(session);
        break;
      case kMonitorScreen5250: Monitor_send_screen5250(session); break;
      case kMonitorPassthrough5250: Monitor_send_passthrough5250(session); break;
      case kMonitorDataStream5250:
        Monitor_watch_session(session);
        Monitor_send_data_stream5250(session);
        break;
      case kMonitorSession3270:
        Monitor_watch_session(session);
        Monitor_send_session3270(session);
        break;
      case kMonitorTerminalConfig: Monitor_send_terminal_config(session); break;
      case kMonitorEmulatorState: Monitor_send_emulator_state(session); break;
      case kMonitorActiveSession: Above().set_active_emulator(session); break;
      case kMonitorHostProfiles: Monitor_send_host_profiles(); break;
      case kMonitorTerminalId: Terminal_id(); break;
      case kMonitorScriptsOut: Monitor_send_scripts_file(); break;
      case kMonitorScriptsIn: Monitor_receive_scripts_chunk(payload, length); break;
      case kMonitorRunningScripts: Above().report_all_running_scripts(); break;
      case kMonitorConnect: Connect(session, payload, length); break;
      case kMonitorDisconnect: Above().disconnect_session(session, 0); break;
      case kMonitorDisconnectByUser: Above().disconnect_session(session, 1); break;
      case kMonitorMessageBox: Monitor_show_console_message_box(payload, length); break;
      case kMonitorMessageBoxAnswer: Monitor_take_message_box_answer(payload, length); break;
      case kMonitorInputBox: Monitor_show_console_input_box(payload, length); break;
      case kMonitorInputBoxAnswer: Monitor_take_input_box_answer(payload, length); break;
      case kMonitorRunScript:
        if (control) Run_script(session, payload, length);
        break;
      case kMonitorCancelScript:
        // The scheduler refuses a slot it does not have.
        if (control && length >= 4) Above().cancel_script_slot(session, int(Monitor_read_u32(payload)));
        break;
      case kMonitorListButtons: Monitor_send_screen_buttons(); break;
      case kMonitorCommand:
        if (length >= 2) {
          if (HWND window = Get_terminal_window()) {
            // The command number is sent low byte first. SendMessage returns only when the window
            // has dealt with it, so the message stays allocated until then.
            SendMessage(window, WM_COMMAND, WPARAM(payload[0] | (payload[1] << 8)), LPARAM(-1));
          }
        }
        break;
      case kMonitorWebPage: Web_page(session, payload, length); break;
      case kMonitorWebResource: Web_resource(session, payload, length); break;
      case kMonitorFocusElement:
      case kMonitorFocusAndSetElement:
      case kMonitorSetElement:
        if (control) Web_element(id, session, payload, length);
        break;
      default: break;
    }
  }
  // Frees through the message, not through `payload`, which may point to the static kEmpty.
  free(message->payload);
  free(message);
  return 1;
}
