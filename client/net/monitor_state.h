// The session monitor's notice of the client's full-screen mode.
#pragma once

// Message 53 to a monitor client when the full-screen mode changed since
// the last one reported.
void Monitor_notify_connection_state();
