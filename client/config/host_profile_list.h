// The client's one list of host profiles, loaded from profiles.dat (or
// converted from s24cfg.dat) in the configuration folder. Sessions name a
// host by its index in the list (0 to 99, -1 for none); only the first 100
// profiles are offered.
#pragma once

#include <string>

#include "client/config/host_profile.h"

constexpr int kMaxHostProfiles = 100;
constexpr int kNoHostProfile = -1;

extern HostProfileNode* g_pHostProfiles;  // null while not loaded
extern int g_nHostProfileCount;           // profiles in use, at most 100
extern int g_anSessionHostIndex[4];       // per session, -1 without a host

// Loads the list once; the profile count. A profiles.dat that is there but
// cannot be read is told to the person.
int Load_host_profiles();
// Where the list came from and what it holds, in words (empty before the
// first load), for telling a person why a profile name was not found.
const std::string& Host_profiles_origin();
// Why the profile whose address or alias is the name was left out of the
// list (no terminal type, no alias), in words; empty when no section of
// that name was left out.
std::string Host_profile_left_out_why(const WCHAR* name);
void Free_host_profiles();

// The profile at that index, or null at or past the count.
HostProfile* Get_host_profile(int index);
// The index whose address, else whose alias, equals the name (with case);
// -1 when none does.
int Find_host_profile(const WCHAR* name);
// The alias, else the address, else an empty text; in one shared buffer
// that the next call overwrites.
const WCHAR* Host_profile_display_name(int index);
const WCHAR* Host_profile_alias_text(int index);
int Host_profile_is_ibm(int index);
int Host_profile_is_vt(int index);
int Host_profile_is_web(int index);
int Host_profile_autolaunch_is(int index, int session);

// Makes the profile the session's host; the session layer's result, 0
// when there is no such profile.
int Attach_host_profile(int session, int index);
// The profile the session was last attached to (found again by its alias),
// kept after the session closes; -1 when none, or it is gone.
int Session_last_host(int session);
// Turns the profile named by the alias (or address) into a WEB profile
// with that start address, or appends one, and rewrites profiles.dat.
// 1, or 0 when no profile could be made.
int Set_web_host_profile(const WCHAR* alias, const WCHAR* startAddress);
