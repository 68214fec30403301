// Applying a host profile to a session.
#pragma once

#include <string>

#include "client/config/host_profile.h"

// Makes the profile the session's host: its terminal type must be one of
// the table's (otherwise the screen says so, one key is awaited and the
// result is 0). The profile's values are copied into the session's
// connection record and, unless `refreshOnly`, the automatic-login pairs of
// the VT/HP data stream are armed. 1 when applied.
int Apply_host_profile(int session, int hostIndex, const HostProfile* profile, int refreshOnly);

// The names of the terminal types the client has, joined with ", ".
std::string Supported_terminal_types();
