// The TCP poll as the idle pass runs it: never with "/nohost" on the command
// line, one pass at a time, none while the client is leaving, with the
// host-data-in-progress flag set meanwhile.
#pragma once

void Tcp_poll_guarded();
