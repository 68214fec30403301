// The serial port of COM data: restarting it, and whether its state can
// still be read (a port whose device went away cannot).
#pragma once

// Enables COM data again and, in COM data mode 1 or 2, opens the port
// afresh (an open port is closed first: ports are never shared, so a second
// open of the same port would fail).
void Com_data_restart();
// Nonzero when the open port's control block can be read.
int Com_port_state_readable();
