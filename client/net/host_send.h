// The entry through which the emulations hand reply bytes to the session's
// host connection.
#pragma once

#include "platform/windows.h"

// Sends emulation data to the session's host; with appendEor set the
// connection layer adds the telnet end-of-record mark (and doubles 255
// bytes). While a capture buffer is set the data goes there instead.
void Send_host_data(int session, int appendEor, const BYTE* data, int length);

// While the scripting engine runs a vendor escape command, whatever an
// emulation sends lands in this buffer (kSendCaptureBufferSize bytes, the
// data cut to leave room for a terminating 0) instead of the host.
constexpr int kSendCaptureBufferSize = 100;
extern BYTE* g_pSendCaptureBuffer;

// Test control: sent bytes go to the sink instead of the host (the replay
// tool and the emulation tests). Returns the sink it replaces.
using HostDataSink = void (*)(void* context, int session, int appendEor, const BYTE* data,
                              int length);
HostDataSink Set_host_data_sink(HostDataSink sink, void* context);
