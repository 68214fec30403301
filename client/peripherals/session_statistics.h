// The usage statistics of sessions' connections.
#pragma once

#include "platform/windows.h"

void Statistics_session_connected(int session, BYTE sslSupport, BYTE sshEnabled, BYTE sshKeyInUse,
                                  BYTE sshTunnel);
void Statistics_session_disconnected(int session);
