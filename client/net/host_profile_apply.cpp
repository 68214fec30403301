/*
 * Binds a host profile to a session. The terminal type is checked first, so a refused profile
 * leaves the session's records and login pairs as they were. An accepted one is reported to the
 * monitor and copied into the session; a full apply then also sets the code pages and arms the
 * login pairs, which a refresh leaves alone.
 */
#include "client/net/host_profile_apply.h"

#include <cstring>
#include <string>

#include "client/net/auto_login.h"
#include "client/net/monitor_messages.h"
#include "client/net/net_services.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "shared/log/logging.h"
#include "client/runtime/next_key.h"
#include "client/runtime/problems.h"

namespace {

constexpr DWORD kMonitorHostIndex = 52;

// Clearing the pair first removes an earlier profile's texts and guarantees the terminating zeros,
// as the copies stop one byte short and cut longer text. A prompt without a reply stays unarmed.
void Arm_pair(LoginPair& pair, const char* prompt, const char* reply) {
  std::memset(&pair, 0, sizeof pair);
  std::strncpy(pair.prompt, prompt, sizeof pair.prompt - 1);
  std::strncpy(pair.reply, reply, sizeof pair.reply - 1);
  pair.armed = reply[0] != '\0';
}

}  // namespace

std::string Supported_terminal_types() {
  std::string names;
  for (const TerminalTypeEntry& entry : g_TerminalTypes) {
    if (!entry.name[0]) continue;
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

int Apply_host_profile(int session, int hostIndex, const HostProfile* profile, int refreshOnly) {
  TelnetSession* telnet = Get_telnet_session(session);
  if (!profile || !telnet) return 0;
  const int type = Terminal_type_index(profile->telnet_terminal_type);
  if (type < 0) {
    Net_services().shell.reset_screen_window();
    Net_services().shell.write_line_to_screen(
        " The Chosen Terminal\n  Type is not valid.\n\nUpdate the TCP Host \n   Information      \n before attempting  \n"
        "  to connect again. ");
    // The screen's words name neither the profile nor the type: stderr does.
    Tell_on_stderr("The terminal type \"" + std::string(profile->telnet_terminal_type) + "\" of the profile \"" +
                   std::string(profile->server_alias_name) + "\" is not one the client supports.\nIt supports " +
                   Supported_terminal_types() + ".");
    // Holds the message on the screen until a key is pressed.
    Get_next_key();
    return 0;
  }
  Monitor_send_value(kMonitorHostIndex, DWORD(session), DWORD(hostIndex), nullptr, 0);
  // The custom type name is one global, not one per session; a refresh empties it even for a VT/HP
  // type.
  if (type < kFirstVtHpTerminalType || refreshOnly) {
    g_szCustomVtTerminalType[0] = '\0';
  } else {
    // The bounded length leaves room for the zero and does not rely on the profile's text being
    // terminated.
    size_t length = strnlen(profile->telnet_negotiation_string, kCustomTerminalTypeSize - 1);
    memcpy(g_szCustomVtTerminalType, profile->telnet_negotiation_string, length);
    g_szCustomVtTerminalType[length] = '\0';
  }
  telnet->host_profile_index = hostIndex;
  Copy_host_profile_to_session(session, profile);
  if (!refreshOnly) {
    // A key typed before the connection begins is already for this host.
    if (type != kWebTerminalType) Set_session_code_pages(session, telnet->code_page, telnet->conversion_type, type);
    // A session without login pairs still counts as applied.
    if (LoginPair* pairs = Get_login_pairs(session)) {
      Arm_pair(pairs[0], profile->login_name_prompt, profile->name_to_use);
      Arm_pair(pairs[1], profile->password_prompt, profile->password_to_use);
      Arm_pair(pairs[2], profile->command_prompt, profile->command_to_use);
    }
  }
  return 1;
}
