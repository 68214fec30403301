// Failed session-monitor logins: after each failure the peer's address
// waits longer before its next login starts, and past a budget of failures
// from all addresses together every login waits, so that passwords cannot
// be tried at the rate the link allows, nor faster from more addresses.
#pragma once

#include "platform/windows.h"

constexpr DWORD kMonitorLoginSpacingFirstMs = 1000;
constexpr DWORD kMonitorLoginSpacingMaxMs = 64000;
// Failures from all addresses together within a minute before every login
// waits.
constexpr DWORD kMonitorLoginBudgetFailures = 10;
constexpr DWORD kMonitorLoginBudgetWindowMs = 60000;

// An address that logged in within this time passes the wait of all
// addresses (its own failures still count).
constexpr DWORD kMonitorLoginTrustedMs = 10 * 60 * 1000;

// Milliseconds a login from the address must still wait before it starts;
// 0: none.
DWORD Monitor_login_wait(DWORD address, DWORD now);
// The part of that wait which the budget of all addresses imposes on the
// address: 0 while the budget lasts, and for an address that logged in
// lately.
DWORD Monitor_login_global_wait(DWORD address, DWORD now);
// Records a failed login; the wait it imposes from now on the address's
// next login: 1 s, doubling with each failure up to 64 s; and once the
// budget is spent, every address's logins wait as one address's would,
// doubling with each further failure from anywhere. `budgetSpent` (may be
// null) is set when this failure spent the budget.
DWORD Monitor_login_failed(DWORD address, DWORD now, bool* budgetSpent = nullptr);
// A successful login forgets the address's failures (not those counted
// against all addresses) and lets the address pass the wait of all
// addresses for kMonitorLoginTrustedMs.
void Monitor_login_succeeded(DWORD address, DWORD now);
// Forgets every failure (when the server starts).
void Monitor_login_spacing_reset();
