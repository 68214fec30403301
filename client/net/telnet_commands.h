// Telnet commands that the emulations send outside their data stream (the
// 3270 layer: BREAK for Attention, Interrupt Process for System Request).
#pragma once

#include "platform/windows.h"

constexpr BYTE kTelnetBreak = 243;
constexpr BYTE kTelnetInterruptProcess = 244;

// Sends IAC and the command to the session's host once the out-of-range
// wait lets sending go on; Tcp_send's result, 0 when nothing was sent (non-
// host mode, the wait, the TCP layer down).
int Send_telnet_command(int session, BYTE command);

// Test control: commands go to the sink instead of the host. Returns the
// sink it replaces.
using TelnetCommandSink = void (*)(void* context, int session, BYTE command);
TelnetCommandSink Set_telnet_command_sink(TelnetCommandSink sink, void* context);
