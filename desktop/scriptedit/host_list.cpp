/*
 * Loads the host profiles from disk on first use and hands them out by index or name. The list,
 * its count and the loaded mark are globals without a lock, so callers must stay on one thread.
 * The folder has to be set before the first load, and only Free_host_profiles makes a later call
 * read the files again.
 */
#include "desktop/scriptedit/host_list.h"

#include <cstring>

#include "platform/windows.h"
#include "shared/hostprofile/host_profile_files.h"
#include "shared/hostprofile/s24cfg_file.h"
#include "shared/text/text.h"

namespace {

std::u16string g_folder;
HostProfileNode* g_hosts = nullptr;
bool g_loaded = false;
int g_count = 0;

// "C:\cfg" gives "C:\cfg\profiles.dat"; an empty folder gives the bare name.
std::string Device_path(const char16_t* name) {
  std::u16string path = g_folder;
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return qx::Narrow((path + name).c_str(), CP_ACP);
}

const char* Name_of(const HostProfile& profile) {
  return profile.server_alias_name[0] ? profile.server_alias_name : profile.server_ip_address;
}

}  // namespace

namespace quillet {

void Set_host_profile_folder(const std::u16string& folder) { g_folder = folder; }

int Load_host_profiles() {
  if (g_loaded) return g_count;
  // Set before reading, so that a folder without profiles is not searched again on every call.
  g_loaded = true;
  if (Read_host_profiles(Device_path(u"profiles.dat").c_str(), &g_hosts) <= 0) {
    // What the first reader may have left is freed before the older format takes over the list.
    Free_profile_list(&g_hosts);
    S24cfgRecord* records = nullptr;
    if (Read_s24cfg_file(Device_path(u"s24cfg.dat").c_str(), &records) > 0) g_hosts = Convert_s24cfg_profiles(records);
    Free_s24cfg_records(&records);
  }
  g_count = 0;
  // Nodes past the limit stay in the list but no index reaches them.
  for (HostProfileNode* node = g_hosts; node && g_count < kQuilletHostMax; node = node->next) ++g_count;
  return g_count;
}

const HostProfile* Get_host_profile(int index) {
  if (index < 0 || index >= Load_host_profiles()) return nullptr;
  HostProfileNode* node = g_hosts;
  for (int i = 0; i < index && node; ++i) node = node->next;
  return Host_profile_record(node);
}

void Free_host_profiles() {
  Free_profile_list(&g_hosts);
  g_loaded = false;
  g_count = 0;
}

int Host_profile_name(int index, char* name, int size) {
  const HostProfile* profile = Get_host_profile(index);
  if (!profile || !name || size <= 0) return 0;
  // Script names are UTF-8: the cut never splits a character.
  const char* text = Name_of(*profile);
  // One byte is kept for the terminator: a size of 200 leaves 199 for the name.
  const int length = Utf8_fit_length(text, static_cast<int>(std::strlen(text)), size - 1);
  std::memcpy(name, text, static_cast<size_t>(length));
  name[length] = 0;
  return 1;
}

bool Host_profile_exists(const char* name) {
  for (int i = 0; i < Load_host_profiles(); ++i)
    if (std::strcmp(Name_of(*Get_host_profile(i)), name) == 0) return true;
  return false;
}

}  // namespace quillet
