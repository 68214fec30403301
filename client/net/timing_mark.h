// The telnet timing mark that follows a scan when the session asks for it.
#pragma once

void Telnet_send_timing_mark(int session);
