// The host profiles Quillet offers in the script sheet: profiles.dat of
// the configuration folder (or the older s24cfg.dat), loaded on first use,
// at most 100.
#pragma once

#include <string>

#include "shared/hostprofile/host_profile.h"

constexpr int kQuilletHostMax = 100;

// Quillet's own list, apart from the client's functions of the same names,
// which a program may link beside it (the tests that run Quillet's scripts
// in the client).
namespace quillet {

void Set_host_profile_folder(const std::u16string& folder);
// The number of host profiles, loading them once.
int Load_host_profiles();
// The profile at the index, or none past the end.
const HostProfile* Get_host_profile(int index);
void Free_host_profiles();
// The name a script's host entry uses: the alias, else the address.
int Host_profile_name(int index, char* name, int size);
// Whether a loaded profile has that name (the validator's host lookup).
bool Host_profile_exists(const char* name);

}  // namespace quillet
