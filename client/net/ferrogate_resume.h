// What the resume of a proxy session reads of the handshake reply and
// sends again from the resend ring.
#pragma once

#include "platform/windows.h"

// 1 with the named value of a handshake reply in `out` (`size` bytes); 0
// when the reply is malformed, has no such name, or the value does not fit.
int Ferrogate_reply_value(const char* reply, const char* name, char* out, int size);

// 1 when the last `count` bytes sent were sent again through the proxy
// framing; 0 when the ring cannot give them or a write fell short.
int Ferrogate_resend_data(int session, int count);
