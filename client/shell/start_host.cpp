/*
 * Picks the host profile a session opens with and gives its index, or -1 for none.
 * Resume_session_host runs the search once per session, in falling priority: the command line, a
 * profile set to launch for that session, then the registry and the resume list as ResumeSetting
 * allows. The command line is parsed into a StartSwitch, and a URL is first stored as a profile
 * under a fixed name so that both kinds end in the same lookup. g_abSessionAsked records which
 * sessions have had their search, and Session_start_host_pending reads it.
 */
#include "client/shell/start_host.h"

#include <cwctype>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/net/session_resume.h"
#include "client/net/terminal_types.h"
#include "client/shell/app.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/problems.h"
#include "client/runtime/session.h"
#include "platform/core/codepage.h"

namespace {

constexpr int kResumeFromRegistry = 1;
constexpr int kResumeFromList = 2;
constexpr size_t kResumeValueBytes = 102;
constexpr const WCHAR* kResumeKey = u"Software\\Quorvane\\Telnet\\Resume";

BYTE g_abSessionAsked[kMaxSessions];

bool Is_blank(WCHAR c) { return c == u' ' || c == u'\t'; }

bool Starts_with_no_case(const WCHAR* text, const WCHAR* word) {
  for (; *word; ++text, ++word) {
    if (!*text || towlower(*text) != towlower(*word)) return false;
  }
  return true;
}

// A quoted value, or the text up to the next blank.
void Read_value(const WCHAR* at, size_t limit, StartSwitch* result) {
  while (Is_blank(*at)) ++at;
  const bool quoted = *at == u'"';
  if (quoted) ++at;
  const WCHAR* end = at;
  while (*end && (quoted ? *end != u'"' : !Is_blank(*end))) ++end;
  result->value.assign(at, static_cast<size_t>(end - at));
  // The cut text is kept so that an error box can show it, and tooLong tells the caller not to use
  // it as a name.
  if (result->value.size() > limit) {
    result->value.resize(limit);
    result->tooLong = true;
  }
}

// `detail`, when given, is a further line saying why.
void Show_start_error(const WCHAR* format, const std::u16string& value, const WCHAR* caption,
                      const std::string& detail = {}) {
  // Room for the longest value, 2047 characters, and the message around it; the detail is added
  // afterwards and so is not cut to this size.
  WCHAR text[kStartUrlMax + 200];
  StringCchPrintfW(text, std::size(text), format, value.c_str());
  std::u16string shown = text;
  if (!detail.empty()) shown += u"\n\n" + qx::WidenUtf8(detail);
  Tell_problem_box(Get_app() ? Get_app()->MainWindow() : nullptr, shown.c_str(), caption, MB_OK);
}

// The host named under HKEY_CURRENT_USER for the session when it last
// connected.
int Registry_resume_host(int session) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kResumeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  WCHAR name[32];
  StringCchPrintfW(name, std::size(name), u"Session %d", session + 1);
  WCHAR value[kResumeValueBytes / sizeof(WCHAR) + 1] = {};
  DWORD type = 0;
  // The query may fill 102 bytes, which is 51 characters, while the buffer holds 52. A registry
  // string can come without its terminator, so the last element stays 0 to end it; a longer value
  // fails the query and gives -1.
  DWORD size = kResumeValueBytes;
  const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return -1;
  value[std::size(value) - 1] = 0;
  return Find_host_profile(value);
}

// The number at the start of a resume key part, and the part after its
// ';'; false when the part is not a number followed by ';'.
bool Key_number(const WCHAR*& at, int* number) {
  if (*at < u'0' || *at > u'9') return false;
  long value = 0;
  for (; *at >= u'0' && *at <= u'9'; ++at) {
    // Checked before each further digit, so value never passes 1000009 (100000 * 10 + 9) and
    // cannot overflow a long.
    if (value > 100000) return false;
    value = value * 10 + (*at - u'0');
  }
  if (*at != u';') return false;
  ++at;
  *number = int(value);
  return true;
}

// The host of a live entry of the session in the resume list whose profile
// still has the terminal type the entry was made for.
int Resume_list_host(int session) {
  for (const ResumeEntry* entry = Resume_list(); entry; entry = entry->next) {
    const WCHAR* at = entry->key;
    int keySession = -1, type = -1;
    // The order matters, since each Key_number call moves `at` past one part. With the key
    // "0;3;Main" and session 0 the first call reads 0, the second reads 3, and `at` is left on
    // "Main", the profile name.
    if (!entry->live || !Key_number(at, &keySession) || keySession != session || !Key_number(at, &type)) continue;
    const int index = Find_host_profile(at);
    const HostProfile* profile = Get_host_profile(index);
    if (profile && Terminal_type_index(profile->telnet_terminal_type) == type) return index;
  }
  return -1;
}

// An address that several profiles have names the first of them: the
// person is told which one connects, and how to name another.
void Tell_profile_chosen_by_address(const std::u16string& name, int index) {
  const HostProfile* chosen = Get_host_profile(index);
  const std::string address = qx::NarrowUtf8(name);
  if (!chosen || address != chosen->server_ip_address) return;
  int count = 0;
  for (int other = 0; other < g_nHostProfileCount; ++other) {
    const HostProfile* profile = Get_host_profile(other);
    if (profile && address == profile->server_ip_address) ++count;
  }
  if (count < 2) return;
  Tell_on_stderr("/profile " + address + " is the address of " + std::to_string(count) +
                 " profiles: the first, \"" + chosen->server_alias_name +
                 "\", connects. To connect to another, name it by its alias (/profile \"ALIAS\").");
}

}  // namespace

// For "-x-y /profile Main" the unknown -x-y is passed over up to the blank, then /profile gives
// the value "Main". Passing over the whole word keeps a "-" or "/" inside an unknown switch from
// being read as the start of a new one.
StartSwitch Parse_start_switch(const WCHAR* line) {
  StartSwitch result;
  if (!line) return result;
  for (const WCHAR* at = line; *at;) {
    if (*at != u'-' && *at != u'/') {
      ++at;
      continue;
    }
    const WCHAR* word = at + 1;
    if (Starts_with_no_case(word, u"profile")) {
      result.kind = StartSwitch::PROFILE;
      Read_value(word + 7, kStartProfileNameMax, &result);
      return result;
    }
    if (Starts_with_no_case(word, u"url")) {
      result.kind = StartSwitch::URL;
      Read_value(word + 3, kStartUrlMax, &result);
      return result;
    }
    while (*at && !Is_blank(*at)) ++at;
  }
  return result;
}

int Start_profile_or_url() {
  CSablirox* app = Get_app();
  WCHAR* line = app ? app->TakeCommandLineCopy() : nullptr;
  if (!line) return -1;
  const StartSwitch start = Parse_start_switch(line);
  free(line);

  std::u16string name;
  if (start.kind == StartSwitch::URL) {
    // The test is for a letter first and a colon somewhere; a URL cut for length is refused too,
    // as it would lead to another address.
    const bool valid = !start.tooLong && !start.value.empty() && iswalpha(start.value[0]) &&
                       start.value.find(u':') != std::u16string::npos;
    if (!valid) {
      Show_start_error(u"The URL \"%s\" is not valid.\nURLs should start with \"http://\" or \"https://\".",
                       start.value, u"URL Start Error");
      return -1;
    }
    name = kCommandLineUrlProfile;
    Set_web_host_profile(name.c_str(), start.value.c_str());
  } else if (start.kind == StartSwitch::PROFILE) {
    name = start.value;
  }
  if (name.empty()) return -1;
  if (start.tooLong) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Start profile name longer than %u characters",
               static_cast<unsigned>(kStartProfileNameMax));
  }
  Load_host_profiles();
  // A name cut at 99 characters is not looked up, as the shortened text could match some other
  // profile.
  const int index = start.tooLong ? -1 : Find_host_profile(name.c_str());
  if (index >= 0 && start.kind == StartSwitch::PROFILE) Tell_profile_chosen_by_address(name, index);
  if (index < 0) {
    // A section of that name left out for what it lacks says so, not case.
    const std::string leftOut = start.tooLong ? std::string() : Host_profile_left_out_why(name.c_str());
    if (!leftOut.empty())
      Show_start_error(u"The profile \"%s\" is not valid.", name, u"Profile Start Error",
                       leftOut + "\n" + Host_profiles_origin());
    else
      Show_start_error(u"The profile \"%s\" is not valid.\n(Profile names are case-sensitive.)", name,
                       u"Profile Start Error", Host_profiles_origin());
  }
  return index;
}

int Resume_session_host(int session) {
  if (!Get_app() || !g_pSettings || session < 0 || session >= kMaxSessions) return -1;
  if (g_abSessionAsked[session]) return -1;
  // Set before the search, so a search that finds nothing is not repeated. The earlier return for
  // a missing app or missing settings leaves it clear, and the session can still be asked later.
  g_abSessionAsked[session] = 1;

  int host = Start_profile_or_url();
  if (host >= 0) return host;
  const int count = Load_host_profiles();
  for (int index = 0; index < count; ++index) {
    if (Host_profile_autolaunch_is(index, session)) return index;
  }
  // ResumeSetting is a set of bits: with the value 3 the registry is tried first and the list only
  // when that gives no profile.
  if (g_pSettings->ResumeSetting & kResumeFromRegistry) {
    host = Registry_resume_host(session);
    if (host >= 0) return host;
  }
  if (g_pSettings->ResumeSetting & kResumeFromList) return Resume_list_host(session);
  return -1;
}

bool Session_start_host_pending(int session) {
  return Get_app() && g_pSettings && session >= 0 && session < kMaxSessions && !g_abSessionAsked[session];
}

void Reset_start_host_state() {
  for (BYTE& asked : g_abSessionAsked) asked = 0;
}
