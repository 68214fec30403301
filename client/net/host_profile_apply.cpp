// Until the connection layer is built, a session takes only the profile's
// terminal type and its automatic-login pairs.
#include "client/net/host_profile_apply.h"

#include <cstring>

#include "client/net/auto_login.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "client/shell/standin_notice.h"

namespace {

void ArmPair(LoginPair& pair, const char* prompt, const char* reply) {
  std::memset(&pair, 0, sizeof pair);
  std::strncpy(pair.prompt, prompt, sizeof pair.prompt - 1);
  std::strncpy(pair.reply, reply, sizeof pair.reply - 1);
  pair.armed = reply[0] != '\0';
}

}  // namespace

int Apply_host_profile(int session, int hostIndex, const HostProfile* profile, int refreshOnly) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_TELNET, "The connection set-up of host profiles");
  TelnetSession* record = Get_telnet_session(session);
  if (!profile || !record) return 0;
  const int type = Terminal_type_index(profile->telnet_terminal_type);
  if (type < 0) return 0;
  record->terminal_type_index = type;
  record->host_profile_index = hostIndex;
  if (!refreshOnly) {
    if (LoginPair* pairs = Get_login_pairs(session)) {
      ArmPair(pairs[0], profile->login_name_prompt, profile->name_to_use);
      ArmPair(pairs[1], profile->password_prompt, profile->password_to_use);
      ArmPair(pairs[2], profile->command_prompt, profile->command_to_use);
    }
  }
  return 1;
}
