/*
 * Opens a session's connection through the SSH extension, either straight to its host or as a
 * tunnel that forwards a local port to it. Build_ssh_connection_settings has
 * Build_ssh_settings_block lay out the options as key and value strings, opens the connection and,
 * for a tunnel, polls its output until a marker text or the time limit decides. The callbacks put
 * the extension's questions to the monitor's console while that has control and otherwise to a
 * local dialog. The waits pump messages, so a session can close while one is running.
 */
#include "client/peripherals/ssh_connection.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "client/config/terminal_config.h"
#include "client/net/link_io.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_prompts.h"
#include "client/net/monitor_server.h"
#include "client/net/net_identity.h"
#include "client/net/net_services.h"
#include "client/net/network_status.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/helpers.h"
#include "client/runtime/input_dialog.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr char16_t kPromptCaption[] = u"Quorvane SSH";
constexpr int kPromptTextLimit = 1000;
constexpr int kAnswerLimit = 999;
constexpr DWORD kRemoteWaitStepMs = 20;
constexpr DWORD kTunnelReadStepMs = 10;
constexpr DWORD kTunnelReadSize = 999;
constexpr size_t kSeenLimit = 4096;
constexpr size_t kSeenKept = 256;

// Bounds the length by the array's size, so a field filled to its last byte needs no terminator.
template <size_t N>
std::string_view Field(const char (&text)[N]) {
  return std::string_view(text, strnlen(text, N));
}

// Appends key and value strings while they fit, leaving room for the
// block's ending empty string. A key whose value is empty is left out: the
// empty string would end the block there (the library then takes its
// default).
class SettingsBlock {
 public:
  SettingsBlock(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
  void Add(std::string_view key, std::string_view value) {
    if (!ok_ || value.empty()) return;
    // Counts both terminators and keeps one byte for End: "Port" with "22" needs 4+1+2+1+1 = 9
    // free bytes and uses 8.
    if (!buffer_ || used_ + key.size() + 1 + value.size() + 1 + 1 > size_) {
      // One pair that does not fit spoils the whole block: later pairs are ignored and End returns
      // 0, so a partly filled block is not handed on.
      ok_ = false;
      if (Log_enabled(LOG_WARNING))
        Log_line(LOG_WARNING, LOGMOD_EXTENSION, "The SSH settings do not fit in %u bytes at the key %.*s",
                 static_cast<unsigned>(size_), static_cast<int>(key.size()), key.data());
      return;
    }
    Put(key);
    Put(value);
  }
  // Zero becomes "0", which is not empty, so a number passed here is written even when it is zero.
  void Add(std::string_view key, unsigned long value) { Add(key, std::to_string(value)); }
  // The block's length with its ending empty string, or 0.
  size_t End() {
    if (!ok_) return 0;
    buffer_[used_++] = '\0';
    return used_;
  }

 private:
  void Put(std::string_view text) {
    memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = '\0';
  }
  char* buffer_;
  size_t size_;
  size_t used_ = 0;
  bool ok_ = true;
};

std::string Proxy_host(std::string_view text) {
  char formatted[256];
  Format_proxy_host_address(formatted, sizeof formatted, std::string(text).c_str());
  return formatted;
}

// The number after "/" or "|", when the text has one: -1 without.
int Bit_count(const char* text, size_t* addressLength) {
  const char* mark = strpbrk(text, "/|");
  *addressLength = mark ? static_cast<size_t>(mark - text) : strlen(text);
  if (!mark || mark[1] < '0' || mark[1] > '9') return -1;
  int bits = 0;
  for (const char* digit = mark + 1; *digit >= '0' && *digit <= '9'; ++digit) {
    bits = bits * 10 + (*digit - '0');
    // Stops at the first value above 32 and returns 33 as the sign of a bad count, so long digit
    // runs cannot overflow.
    if (bits > 32) return 33;
  }
  return bits;
}

void Copy_text(char* out, size_t size, const char* text) { StringCchCopyA(out, size, text ? text : ""); }

// The sessions whose tunnel is being waited for: a connect of the same
// session that the wait's messages bring about does not start a second.
bool g_abTunnelWaits[kMaxSessions] = {};

// One step of the wait for a tunnel: the client's messages flow and its
// idle pass (the other sessions, the screen) and the monitor server run, so
// a slow or silent SSH server holds up its own session alone. false when
// the wait is to end: the client is quitting, or the session was closed.
bool Tunnel_wait_step(const TelnetSession* telnet) {
  if (Process_pending_messages() && g_pApp) return false;
  Net_services().shell.process_idle_routines();
  Monitor_poll(0);
  // Tested after the messages and idle work, because those can close the session or change its
  // state.
  if (telnet->connect_state != kTelnetConnecting || Is_shutting_down()) return false;
  Sleep(kTunnelReadStepMs);
  return true;
}

// The wait for an answer from the monitor's console: messages keep flowing
// and the monitor server runs. 1 answered (result in *answer), 0 when
// control ended first, -1 when the client is quitting.
int Wait_for_console(AsyncDialogResult& record, LONG* answer) {
  // The record lives in the caller's frame, so a return without an answer first has the monitor
  // forget it. The answer is looked for before the control test, so one that arrives just as
  // control ends still counts.
  for (;;) {
    if (Process_pending_messages() && g_pApp) {
      Monitor_forget_remote_prompt(&record);
      return -1;
    }
    Monitor_poll(0);
    if (record.done.load()) {
      *answer = record.result.load();
      return 1;
    }
    if (!Monitor_control_mode()) {
      Monitor_forget_remote_prompt(&record);
      return 0;
    }
    Sleep(kRemoteWaitStepMs);
  }
}

// Returns 1 with the answer in buffer, 0 when nothing was answered and -1 when the client is
// quitting. The text already in buffer is offered as the default answer and stays untouched unless
// the result is 1.
int Prompt(char* buffer, int length, const char* prompt, const char16_t* defaultPrompt, bool hidden) {
  if (!buffer || length < 2) return 0;
  if (Is_shutting_down()) return -1;
  // One place is kept for the terminator: a length of 256 allows 255 characters, one of 5000 is
  // held to 999.
  const int maximum = length - 1 < kAnswerLimit ? length - 1 : kAnswerLimit;
  std::u16string question = prompt && *prompt ? qx::Widen(prompt) : std::u16string(defaultPrompt);
  if (question.size() > kPromptTextLimit) question.resize(kPromptTextLimit);
  std::u16string current = qx::Widen(std::string(buffer, strnlen(buffer, static_cast<size_t>(length))).c_str());
  if (current.size() > static_cast<size_t>(maximum)) current.resize(static_cast<size_t>(maximum));
  WCHAR value[kAnswerLimit + 1] = {};
  memcpy(value, current.data(), current.size() * sizeof(WCHAR));
  const UINT options = hidden ? kInputPassword : 0;
  int answered = 0;
  bool asked = false;
  if (Monitor_control_mode()) {
    AsyncDialogResult record{};
    record.value = value;
    record.valueSize = static_cast<UINT>(maximum + 1);
    if (Monitor_remote_input_box(question.c_str(), kPromptCaption, current.c_str(), 1, static_cast<UINT>(maximum),
                                 options, 0, 0, &record)) {
      LONG result = 0;
      const int waited = Wait_for_console(record, &result);
      if (waited < 0) return -1;
      if (waited > 0) {
        asked = true;
        answered = result == 1 ? 1 : 0;
      }
    }
  }
  // Reached also when the monitor did not take the question or control ended before an answer; the
  // user is then asked here.
  if (!asked) {
    answered = Show_input_dialog_opts(Get_main_window(), question.c_str(), kPromptCaption, value, 1,
                                      static_cast<UINT>(maximum), options);
    if (!answered && Is_shutting_down()) return -1;
  }
  if (!answered) return 0;
  value[maximum] = u'\0';
  Wide_to_narrow(buffer, value, length);
  return 1;
}

}  // namespace

// Completes a partial address with the device's own network part and copies anything else
// unchanged. The count after the mark says how many leading bits come from the device. Text
// without a count that does not begin with 0, such as a host name, returns before any lookup.
void Format_proxy_host_address(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  if (!text) text = "";
  size_t addressLength = 0;
  const int givenBits = Bit_count(text, &addressLength);
  if (givenBits < 0 && text[0] != '0') {
    Copy_text(out, size, text);
    return;
  }
  const DWORD resolved = Resolve_host_address(std::string(text, addressLength).c_str());
  // Host byte order puts the address's first byte in the top eight bits, which the shifts below
  // rely on.
  const DWORD given = ntohl(resolved);
  if (resolved == INADDR_NONE || givenBits > 32) {
    Copy_text(out, size, text);
    return;
  }
  int bits = givenBits > 0 ? givenBits : 0;
  // Without a count, or with 0, the leading zero bytes of the address give it: one means 8 bits,
  // two 16 and three 24. An address of all zeros, or one whose first byte is set, is copied as it
  // is.
  if (bits == 0) {
    if (given >> 24 != 0) {
      Copy_text(out, size, text);
      return;
    }
    bits = (given >> 16 & 0xFF) ? 8 : (given >> 8 & 0xFF) ? 16 : (given & 0xFF) ? 24 : 0;
    if (bits == 0) {
      Copy_text(out, size, text);
      return;
    }
  }
  const DWORD device = ntohl(Read_ip_address());
  // For 24 bits, 0xFFFFFFFF >> 24 is 0xFF and the mask 0xFFFFFF00: three bytes from the device,
  // the last from the text. 32 needs its own case, because shifting a 32-bit value by 32 is
  // undefined.
  const DWORD mask = bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
  const DWORD combined = (device & mask) | (given & ~mask);
  qx_snprintf(out, size, "%d.%d.%d.%d", int(combined >> 24), int(combined >> 16 & 0xFF), int(combined >> 8 & 0xFF),
              int(combined & 0xFF));
}

// Returns the block's length, or 0 when it does not fit or telnet or config is null. A tunnelPort
// of 0 describes a direct connection; any other value describes one to the tunnel server that
// forwards this local port to the session's host.
size_t Build_ssh_settings_block(int session, const TelnetSession* telnet, const TerminalConfig* config,
                                WORD tunnelPort, char* block, size_t size) {
  if (!telnet || !config) return 0;
  SettingsBlock settings(block, size);
  settings.Add("WithProfileOnly", telnet->bSshHostListOnly);
  settings.Add("SavePasswords", telnet->bSshSavePasswords);
  if (telnet->nSshPrivateKeyID) {
    settings.Add("PrivateKeyID", telnet->nSshPrivateKeyID);
    if (!telnet->bSsh2PrivateKey) settings.Add("SshProt", "1");
  }
  settings.Add("UserName", Field(telnet->szSshLoginName));
  settings.Add("Password", Field(telnet->szSshPassword));
  if (telnet->nProxyType) {
    settings.Add("ProxyMethod", telnet->nProxyType);
    settings.Add("ProxyDNS", telnet->nProxyDNS == 1 ? "0" : telnet->nProxyDNS == 2 ? "2" : "1");
    if (!Field(telnet->szProxyHost).empty()) settings.Add("ProxyHost", Proxy_host(Field(telnet->szProxyHost)));
    if (telnet->nProxyPort) settings.Add("ProxyPort", telnet->nProxyPort);
    settings.Add("ProxyUsername", Field(telnet->szProxyUsername));
    settings.Add("ProxyPassword", Field(telnet->szProxyPassword));
    settings.Add("ProxyTelnetCommand", Field(telnet->szProxyTelnetCommand));
  }
  if (config->TcpKeepAlives) settings.Add("TCPKeepalives", "1");
  if (!telnet->nSshPrivateKeyID || config->SshProt == 0 || config->SshProt == 3) settings.Add("SshProt", config->SshProt);
  settings.Add("Compression", config->SshCompression);
  settings.Add("RekeyTime", config->SshRekeyTime);
  settings.Add("RekeyBytes", Field(config->SshRekeyBytes));
  settings.Add("AuthTIS", config->SshAuthTis);
  settings.Add("AuthKI", config->SshAuthKi);
  settings.Add("ChangeUsername", config->SshChangeUsername);
  const std::pair<const char*, BYTE> bugs[] = {
      {"BugIgnore1", config->SshBugIgnore1},   {"BugPlainPW1", config->SshBugPlainPw1},
      {"BugHMAC2", config->SshBugHmac2},       {"BugDeriveKey2", config->SshBugDeriveKey2},
      {"BugRSAPad2", config->SshBugRsaPad2},   {"BugPKSessID2", config->SshBugPkSessId2},
      {"BugRekey2", config->SshBugRekey2}};
  for (const auto& [key, value] : bugs) {
    if (value) settings.Add(key, value);
  }
  const FerrogateServerEntry* host = Current_entry(telnet);
  if (!tunnelPort) {
    settings.Add("HostName", Field(host->Ferrogate_szAddr));
    settings.Add("Port", host->Ferrogate_nPort);
    settings.Add("TerminalType", Named_terminal_type(telnet->terminal_type_index));
  } else {
    settings.Add("HostName", Proxy_host(Field(telnet->szSshTunnelAddress)));
    settings.Add("Port", telnet->nSshTunnelPort);
    // With local port 5000, a host named alpha and port 23 this gives "L5000=alpha:23".
    settings.Add("PortForwardings", "L" + std::to_string(tunnelPort) + "=" + Proxy_host(Field(host->Ferrogate_szAddr)) +
                                        ":" + std::to_string(host->Ferrogate_nPort));
    settings.Add("SshNoShell", "1");
  }
  return settings.End();
}

// The caller owns the returned link, allocated with calloc, and the open connection in it. A
// failure returns null with nothing left open, and *localPort stays 0 unless a tunnel is up.
TunnelLink* Build_ssh_connection_settings(int session, const TelnetSession* telnet, const TerminalConfig* config,
                                          WORD* localPort) {
  if (localPort) *localPort = 0;
  if (!g_pSshExtension || !g_pSshExtension->CanOpen() || !telnet || !config) return nullptr;
  if (telnet->bSshTunnel && !localPort) return nullptr;
  // Each session has its own local port, so tunnels of different sessions do not collide. From
  // here on 0 means a direct connection.
  const WORD tunnelPort = telnet->bSshTunnel ? static_cast<WORD>(kSshTunnelFirstPort + session) : 0;
  char block[kSshSettingsSize];
  if (!Build_ssh_settings_block(session, telnet, config, tunnelPort, block, sizeof block)) return nullptr;
  auto* link = static_cast<TunnelLink*>(calloc(1, sizeof(TunnelLink)));
  if (!link) return nullptr;
  if (!tunnelPort) {
    link->ssh_connection = g_pSshExtension->OpenConnection(block, Ssh_message_box_callback, nullptr, 0, nullptr, 0);
    if (link->ssh_connection) return link;
    free(link);
    return nullptr;
  }
  // Checked before the tunnel is opened and before the wait flag is set, so a repeated connect
  // leaves the first one alone.
  if (session < 0 || session >= kMaxSessions || g_abTunnelWaits[session]) {
    free(link);
    return nullptr;
  }
  const DWORD start = GetTickCount();
  void* connection = g_pSshExtension->OpenConnection(block, Ssh_message_box_callback, Ssh_user_name_callback, 0,
                                                     Ssh_passphrase_callback, 0);
  if (!connection) {
    free(link);
    return nullptr;
  }
  g_abTunnelWaits[session] = true;
  bool connected = false;
  // A successful test alone is not enough; the tunnel counts as up only once the connected marker
  // is read.
  if (g_pSshExtension->CanTest() && g_pSshExtension->TestConnection(connection) == 0) {
    // The library's texts; a long run keeps only its end, where a marker
    // split across two reads is still found.
    std::string seen;
    for (;;) {
      BYTE chunk[kTunnelReadSize + 1];
      DWORD received = 0;
      if (g_pSshExtension->ReceiveData(connection, chunk, kTunnelReadSize, &received) != 0) break;
      seen.append(reinterpret_cast<const char*>(chunk), received);
      if (seen.find(kSshTunnelConnected) != std::string::npos) {
        connected = true;
        break;
      }
      if (seen.find(kSshTunnelAborted) != std::string::npos) {
        if (Log_enabled(LOG_WARNING))
          Log_line(LOG_WARNING, LOGMOD_EXTENSION, "SSH tunnel of session %d: %s", session + 1, seen.c_str());
        break;
      }
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
      // ms.
      if (GetTickCount() - start >= kSshTunnelWaitMs) break;
      if (seen.size() > kSeenLimit) seen.erase(0, seen.size() - kSeenKept);
      // Pauses only when nothing came, so output already waiting is read without delay.
      if (!received && !Tunnel_wait_step(telnet)) break;
    }
  }
  // Every way out of the loop passes here; a return inside it would leave the flag set and block
  // later tunnels of this session.
  g_abTunnelWaits[session] = false;
  if (!connected) {
    g_pSshExtension->CloseConnection(connection);
    free(link);
    return nullptr;
  }
  link->ssh_connection = connection;
  *localPort = tunnelPort;
  return link;
}

// Returns the answer to the box, or -1 when the client quits while the console is being waited
// for. If the monitor does not take the box, or control ends first, the local box asks instead.
int Ssh_message_box_callback(HWND owner, const char* text, const char* caption, UINT style) {
  std::u16string message = qx::Widen(text ? text : "");
  std::u16string title = qx::Widen(caption ? caption : "");
  if (message.size() > kPromptTextLimit) message.resize(kPromptTextLimit);
  if (title.size() > kPromptTextLimit) title.resize(kPromptTextLimit);
  if (Monitor_control_mode()) {
    AsyncDialogResult record{};
    if (Monitor_remote_message_box(message.c_str(), title.c_str(), style, &record)) {
      LONG answer = 0;
      const int waited = Wait_for_console(record, &answer);
      if (waited < 0) return -1;
      if (waited > 0) return static_cast<int>(answer);
    }
  }
  return Message_box(owner, message.c_str(), title.c_str(), style);
}

int Ssh_user_name_callback(char* buffer, int length, const char* prompt) {
  return Prompt(buffer, length, prompt, u"SSH Tunnel Username:", false);
}

// Takes the same path as the user name, with the typed text hidden through kInputPassword.
int Ssh_passphrase_callback(char* buffer, int length, const char* prompt) {
  return Prompt(buffer, length, prompt, u"SSH Tunnel Passphrase:", true);
}
