// Failed session-monitor logins per peer address: after each failure the
// address waits longer before its next login starts, so that passwords
// cannot be tried at the rate the link allows.
#pragma once

#include "platform/windows.h"

constexpr DWORD kMonitorLoginSpacingFirstMs = 1000;
constexpr DWORD kMonitorLoginSpacingMaxMs = 64000;

// Milliseconds the address must still wait before a login starts; 0: none.
DWORD Monitor_login_wait(DWORD address, DWORD now);
// Records a failed login; the wait it imposes from now (1 s, doubling with
// each failure up to 64 s).
DWORD Monitor_login_failed(DWORD address, DWORD now);
// A successful login forgets the address's failures.
void Monitor_login_succeeded(DWORD address);
// Forgets every address (when the server starts).
void Monitor_login_spacing_reset();
