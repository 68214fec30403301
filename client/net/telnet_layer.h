// The connection layer as the session runtime and the idle pass reach it:
// start and end of the layer, connect and close of a session, the poll that
// reads the host connections, the resume list, and the network checks and
// log.
#pragma once

#include "client/net/network_log.h"
#include "client/net/network_status.h"
#include "client/net/session_resume.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_session.h"
#include "platform/windows.h"

// Closes the session's connection (userRequest: the user asked for it;
// keepRunning: no shutdown on disconnect).
void Telnet_close_session(int session, int userRequest, int keepRunning);
// The network log is on.
inline int Network_logging_on() { return Network_logging_enabled(); }
