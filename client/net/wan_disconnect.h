// Taking down a session's cellular (WAN) connection when the session
// closes.
#pragma once

// Sessions 0 to 3: cancels a modem configuration still running, releases
// the connection when its profile asked for that, and gives back the
// notification option once no session holds a connection.
void WanDisconnect(int session);
// The release and the notification option of WanDisconnect; the session's
// connection becomes none.
void Release_session_wan_connection(int session, bool log);
