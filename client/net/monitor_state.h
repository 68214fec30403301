// The session monitor's notice of the connection states.
#pragma once

// Tells a monitor client the sessions' connection states when they changed.
void Monitor_notify_connection_state();
