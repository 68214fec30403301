// The client's answers to the script validator's and the script editor's
// host questions: the host profiles of the list (loaded on demand) by the
// name a script gives them.
#pragma once

#include "platform/windows.h"

// A profile matches when its alias, or its address when the alias is
// empty, equals the name byte for byte.
bool Script_host_profile_exists(const char* name);
// The loaded profiles and the name of each (alias, or address without
// one), cut to `size` bytes; 0 past the list.
int Script_host_profile_count();
int Script_host_profile_name(int index, char* name, int size);
// The host list dialog (choose mode): 1 with the chosen profile's name.
// The active session keeps its host.
int Choose_script_host_profile(HWND owner, char* name, int size);
