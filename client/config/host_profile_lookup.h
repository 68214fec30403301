// The client's answer to the script validator's host question: whether a
// host profile of the list (loaded on demand) is the one a script names.
#pragma once

// A profile matches when its alias, or its address when the alias is
// empty, equals the name byte for byte.
bool Script_host_profile_exists(const char* name);
