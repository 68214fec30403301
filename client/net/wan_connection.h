// Cellular (WAN) connections of host profiles.
#pragma once

// Brings up the profile's WAN connection when it has one; 0 ends the
// connect attempt.
int WanConnect(int hostIndex, int session);
