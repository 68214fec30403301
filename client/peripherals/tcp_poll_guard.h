// The TCP poll as the idle pass runs it: one pass at a time, none while the
// client is leaving, with the host-data-in-progress flag set meanwhile.
#pragma once

void Tcp_poll_guarded();
