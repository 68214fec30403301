#include "client/config/host_profile_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/config_services.h"
#include "client/config/host_profile_files.h"
#include "client/config/s24cfg_file.h"
#include "client/runtime/folder_paths.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/startup_state.h"
#include "platform/windows.h"
#include "shared/terminal/terminal_types.h"

HostProfileNode* g_pHostProfiles = nullptr;
int g_nHostProfileCount = 0;
int g_anSessionHostIndex[4] = {-1, -1, -1, -1};

namespace {

constexpr int kFindNameMax = 100;
constexpr int kWebAddressMax = 500;
constexpr int kWebAliasMax = 50;
constexpr int kProfilesNamed = 8;

WCHAR g_szProfileText[sizeof(HostProfile::server_ip_address) + 1];
// The alias of the profile each session was last attached to: a closed
// session has no host, but the chooser marks the one it had.
std::string g_sessionLastHost[4];

// Narrow text of the system code page to the shared wide buffer.
const WCHAR* SharedWideText(const char* text) {
  g_szProfileText[0] = 0;
  if (text && *text &&
      !MultiByteToWideChar(CP_ACP, 0, text, -1, g_szProfileText, int(std::size(g_szProfileText))))
    g_szProfileText[0] = 0;
  return g_szProfileText;
}

// Wide text to narrow text of at most `maximum` characters.
void NarrowText(const WCHAR* text, char* out, int maximum) {
  out[0] = '\0';
  if (!text) return;
  const int written = WideCharToMultiByte(CP_ACP, 0, text, -1, out, maximum + 1, nullptr, nullptr);
  if (written == 0) {
    // Too long: keep what fits, as the fields do.
    const std::string narrow = qx::Narrow(text);
    std::strncpy(out, narrow.c_str(), size_t(maximum));
    out[maximum] = '\0';
  }
}

HostProfile* ProfileBelowLimit(int index) {
  return index < kMaxHostProfiles ? Get_host_profile(index) : nullptr;
}

int TypeOf(int index) {
  const HostProfile* profile = ProfileBelowLimit(index);
  return profile ? Terminal_type_index(profile->telnet_terminal_type) : -1;
}

// What the list was loaded from, for the person who names a profile that
// is not there.
std::string g_profilesOrigin;
// The sections of profiles.dat left out of the list, for the same person.
HostProfileNode* g_pLeftOutProfiles = nullptr;

enum class FileState { kMissing, kUnreadable, kReadable };

// Whether a file is there and can be read (a folder of that name, a file
// without read permission or one whose first read fails cannot).
FileState File_state(const char* devicePath, std::string& why) {
  std::string host;
  struct stat about {};
  if (!qx::fs::MapPath(devicePath, host) || stat(host.c_str(), &about) != 0) {
    if (errno == ENOENT || errno == ENOTDIR || host.empty()) return FileState::kMissing;
    why = std::strerror(errno);
    return FileState::kUnreadable;
  }
  if (S_ISDIR(about.st_mode)) {
    why = "it is a folder";
    return FileState::kUnreadable;
  }
  FILE* file = std::fopen(host.c_str(), "rb");
  if (!file) {
    why = std::strerror(errno);
    return FileState::kUnreadable;
  }
  char first;
  const bool failed = std::fread(&first, 1, 1, file) != 1 && std::ferror(file);
  const int error = errno;
  std::fclose(file);
  if (failed) {
    why = std::strerror(error);
    return FileState::kUnreadable;
  }
  return FileState::kReadable;
}

// "a, b, ...": the names a person can ask for, the first few of `count`.
std::string Profile_names(int count) {
  std::string text;
  int listed = 0;
  for (HostProfileNode* node = g_pHostProfiles; node && listed < kProfilesNamed; node = node->next, ++listed) {
    if (listed) text += ", ";
    if (const HostProfile* profile = Host_profile_record(node)) text += profile->server_alias_name;
  }
  if (count > listed) text += ", ...";
  return text;
}

std::string Counted_profiles(int count) { return std::to_string(count) + (count == 1 ? " profile" : " profiles"); }

// "... holds 2 profiles: a, b" with the names a person can ask for.
std::string Profiles_held(const std::string& file, int count) {
  if (count < 1)
    return file + " holds no valid profile (each needs server_alias_name and telnet_terminal_type).";
  return file + " holds " + Counted_profiles(count) + ": " + Profile_names(count) + ".";
}

// Whether the file holds anything but blanks and line ends.
bool Holds_text(const char* devicePath) {
  FILE* file = qx::fs::OpenFile(devicePath, "rb");
  if (!file) return false;
  int character;
  while ((character = std::fgetc(file)) != EOF && (character == ' ' || character == '\t' || character == '\r' ||
                                                   character == '\n')) {
  }
  std::fclose(file);
  return character != EOF;
}

// A profiles.dat read only in part is told once: the sections left out,
// the lines too long to read, or text without any profile section.
void Tell_damaged_profiles(const char* devicePath, const std::string& shown, int count, int longLines) {
  int left = 0;
  for (const HostProfileNode* node = g_pLeftOutProfiles; node; node = node->next) ++left;
  std::string damage;
  if (left)
    damage = std::to_string(left) + (left == 1 ? " profile lacks" : " profiles lack") +
             " a server_alias_name or telnet_terminal_type line";
  if (longLines) {
    if (!damage.empty()) damage += ", and ";
    damage += std::to_string(longLines) + (longLines == 1 ? " line is" : " lines are") + " longer than " +
              std::to_string(kProfileLineMax) + " characters";
  }
  if (damage.empty() && count < 1 && Holds_text(devicePath)) damage = "it holds no [profile] section";
  if (damage.empty()) return;
  Tell_damaged_file(shown, damage,
                    count > 0 ? "the " + Counted_profiles(count) + " read whole are offered: " + Profile_names(count) + "."
                              : "no host profile from it is offered.");
}

}  // namespace

const std::string& Host_profiles_origin() { return g_profilesOrigin; }

int Load_host_profiles() {
  if (g_pHostProfiles) return g_nHostProfileCount;
  char path[kFolderPathSize];
  int count = 0;
  g_profilesOrigin.clear();
  if (Config_folder_path("profiles.dat", path, sizeof path)) {
    const std::string shown = Shown_path(path);
    std::string why;
    switch (File_state(path, why)) {
      case FileState::kMissing:
        g_profilesOrigin = "There is no " + shown + ".";
        break;
      case FileState::kUnreadable: {
        g_profilesOrigin = shown + " cannot be read (" + why + ").";
        // Told once: the list is looked for again whenever it is empty.
        static std::string told;
        if (told != g_profilesOrigin) {
          told = g_profilesOrigin;
          Tell_problem_box(Get_main_window(), qx::WidenUtf8(g_profilesOrigin + "\nNo host profile is offered.").c_str(),
                           u"Host Profiles", MB_OK | MB_ICONEXCLAMATION);
        }
        break;
      }
      case FileState::kReadable:
      {
        int longLines = 0;
        count = Read_host_profiles(path, &g_pHostProfiles, &g_pLeftOutProfiles, &longLines);
        g_profilesOrigin = Profiles_held(shown, count);
        Tell_damaged_profiles(path, shown, count, longLines);
        // An empty list is what the editor writes for no profiles, so no
        // damage; but a file that lost its profiles looks the same, so the
        // log says it, once while it stays so (an empty list is looked for
        // again).
        static std::string loggedEmpty;
        const bool empty = count < 1 && !Holds_text(path);
        if (empty && loggedEmpty != path && Log_enabled(LOG_WARNING))
          Log_line(LOG_WARNING, LOGMOD_SHELL, "Host profiles file %s is empty: no host profile from it is offered",
                   path);
        loggedEmpty = empty ? path : "";
        break;
      }
    }
  }
  if (count < 1 && Config_folder_path("s24cfg.dat", path, sizeof path)) {
    S24cfgRecord* records = nullptr;
    count = Read_s24cfg_file(path, &records);
    if (count > 0) {
      Free_profile_list(&g_pHostProfiles);
      g_pHostProfiles = Convert_s24cfg_profiles(records);
      if (!g_pHostProfiles) count = 0;
    }
    Free_s24cfg_records(&records);
    if (count > 0) g_profilesOrigin = Profiles_held(Shown_path(path), count);
  }
  if (count > kMaxHostProfiles) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL,
               "%d host profiles found; only the first %d are used", count, kMaxHostProfiles);
    count = kMaxHostProfiles;
  }
  g_nHostProfileCount = count;
  return count;
}

std::string Host_profile_left_out_why(const WCHAR* name) {
  char narrow[kFindNameMax + 1];
  NarrowText(name, narrow, kFindNameMax);
  HostProfile profile;
  for (const HostProfileNode* node = g_pLeftOutProfiles; node; node = node->next) {
    Copy_host_profile(node, &profile);
    if (std::strcmp(profile.server_ip_address, narrow) != 0 && std::strcmp(profile.server_alias_name, narrow) != 0)
      continue;
    if (!profile.telnet_terminal_type[0])
      return "Its terminal type is missing: give it a line telnet_terminal_type=TYPE, with one of " +
             Config_services().supported_terminal_types() + ".";
    return "Its name is missing: give it a line server_alias_name=NAME.";
  }
  return {};
}

void Free_host_profiles() {
  Free_profile_list(&g_pHostProfiles);
  Free_profile_list(&g_pLeftOutProfiles);
  g_nHostProfileCount = 0;
}

HostProfile* Get_host_profile(int index) {
  if (index < 0 || index >= g_nHostProfileCount) return nullptr;
  HostProfileNode* node = g_pHostProfiles;
  for (int k = 0; node && k < index; ++k) node = node->next;
  return Host_profile_record(node);
}

int Find_host_profile(const WCHAR* name) {
  char narrow[kFindNameMax + 1];
  NarrowText(name, narrow, kFindNameMax);
  for (int pass = 0; pass < 2; ++pass) {
    for (int index = 0; index < g_nHostProfileCount; ++index) {
      const HostProfile* profile = Get_host_profile(index);
      if (!profile) break;
      const char* text = pass == 0 ? profile->server_ip_address : profile->server_alias_name;
      if (std::strcmp(text, narrow) == 0) return index;
    }
  }
  return kNoHostProfile;
}

const WCHAR* Host_profile_display_name(int index) {
  const HostProfile* profile = ProfileBelowLimit(index);
  if (!profile) return SharedWideText(nullptr);
  return SharedWideText(profile->server_alias_name[0] ? profile->server_alias_name
                                                      : profile->server_ip_address);
}

const WCHAR* Host_profile_alias_text(int index) {
  const HostProfile* profile = ProfileBelowLimit(index);
  return SharedWideText(profile ? profile->server_alias_name : nullptr);
}

int Host_profile_is_ibm(int index) {
  const int type = TypeOf(index);
  return type >= 0 && type < kFirstVtHpTerminalType;
}

int Host_profile_is_vt(int index) {
  const int type = TypeOf(index);
  return type >= kFirstVtHpTerminalType && type <= kLastVtHpTerminalType;
}

int Host_profile_is_web(int index) { return TypeOf(index) == kWebTerminalType; }

int Host_profile_autolaunch_is(int index, int session) {
  const HostProfile* profile = Get_host_profile(index);
  return profile && profile->nAutoLaunchSession == session + 1;
}

int Attach_host_profile(int session, int index) {
  HostProfile* profile = Get_host_profile(index);
  if (!profile) return 0;
  if (session >= 0 && session < int(std::size(g_anSessionHostIndex))) {
    g_anSessionHostIndex[session] = index;
    g_sessionLastHost[session] = profile->server_alias_name;
  }
  return Config_services().apply_host_profile(session, index, profile, 0);
}

int Session_last_host(int session) {
  if (session < 0 || session >= int(std::size(g_sessionLastHost)) || g_sessionLastHost[session].empty()) return -1;
  for (int index = 0; index < g_nHostProfileCount; ++index)
    if (const HostProfile* profile = Get_host_profile(index); profile && g_sessionLastHost[session] == profile->server_alias_name)
      return index;
  return -1;
}

int Set_web_host_profile(const WCHAR* alias, const WCHAR* startAddress) {
  Load_host_profiles();
  HostProfile* profile = Get_host_profile(Find_host_profile(alias));
  if (!profile) {
    // A profile past the first 100 would never be offered.
    if (g_nHostProfileCount >= kMaxHostProfiles) {
      if (Log_enabled(LOG_WARNING))
        Log_line(LOG_WARNING, LOGMOD_SHELL, "No WEB host profile added: the list is full");
      return 0;
    }
    profile = Append_host_profile(&g_pHostProfiles, "WEB");
    if (!profile) return 0;
    NarrowText(alias, profile->server_alias_name, kWebAliasMax);
    ++g_nHostProfileCount;
  }
  profile->bSshEnable = 0;
  std::memset(profile->telnet_terminal_type, 0, sizeof profile->telnet_terminal_type);
  std::strcpy(profile->telnet_terminal_type, "WEB");
  std::memset(profile->szWebAddress, 0, sizeof profile->szWebAddress);
  NarrowText(startAddress, profile->szWebAddress, kWebAddressMax);
  char path[kFolderPathSize] = "profiles.dat";
  if (!Config_folder_path("profiles.dat", path, sizeof path) || Write_host_profiles(path, g_pHostProfiles) != 0)
    Tell_problem("The host profiles could not be saved to " + Shown_path(path) +
                 "; the file is kept as it was and the WEB profile holds for this run only.");
  return 1;
}
