// The terminal proxy's text handshake.
#pragma once

#include "platform/windows.h"

// A new handshake text for the session's current proxy entry (free()), or
// null.
char* Ferrogate_build_handshake(int session);
// 1: the reply is accepted, or incomplete with `outstanding` set to the bytes
// still to come; 0: refused, with `errorText` (`errorSize` bytes) holding a
// format for the display name when the proxy gave a reason.
int Ferrogate_parse_handshake_reply(int session, const BYTE* bytes, int count, int* outstanding,
                                    char* errorText, int errorSize);
