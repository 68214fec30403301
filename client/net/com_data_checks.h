// The serial port of COM data: restarting it, and whether its state can
// still be read (a port whose device went away cannot).
#pragma once

// Closes the port and opens it again.
void Com_data_restart();
// Nonzero when the open port's state can be read.
int Com_port_state_readable();
