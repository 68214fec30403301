// The telnet timing mark: sent after a scan when the session asks for it,
// and by the idle pass to see whether a proxy connection still answers.
#pragma once

// IAC DO TIMING-MARK; Tcp_send's result, 0 when the TCP layer is down or
// the session is in raw mode or a WEB session.
int Telnet_send_timing_mark(int session);
