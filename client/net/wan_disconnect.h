// Taking down a session's cellular (WAN) connection.
#pragma once

void WanDisconnect(int session);
