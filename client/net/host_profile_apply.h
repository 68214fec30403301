// Applying a host profile to a session.
#pragma once

#include "client/config/host_profile.h"

// Makes the profile the session's host: its terminal type must be one of
// the table's. 1, or 0 when the terminal type is not valid. With
// `refreshOnly` the automatic-login pairs are left as they are.
int Apply_host_profile(int session, int hostIndex, const HostProfile* profile, int refreshOnly);
