// The runtime's inactivity timers.
#pragma once

// Notes activity and restarts the inactivity timers.
void Check_timeouts(int restart);
