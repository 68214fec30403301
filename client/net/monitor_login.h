// The session-monitor login: both sides prove that they know the monitor
// password without sending it, by exchanging nonces and SHA-1 proofs over a
// hash of the password (message 3).
#pragma once

#include "platform/windows.h"

constexpr int kMonitorNonceSize = 16;
constexpr int kMonitorHashSize = 20;
constexpr int kMonitorUnitHeaderSize = 6;
constexpr int kMonitorNonceUnitSize = 22;
constexpr int kMonitorUnitSize = 42;

// Login context states.
constexpr DWORD kLoginAccepted = 0;
constexpr DWORD kLoginRefused = 1;
constexpr DWORD kLoginFailed = 2;
constexpr DWORD kLoginWaitNonce = 7;
constexpr DWORD kLoginWaitProof = 8;

// Results of Monitor_login_step.
constexpr int kLoginStepContinue = 0;
constexpr int kLoginStepAccepted = 1;
constexpr int kLoginStepRefused = 2;
constexpr int kLoginStepError = 3;

struct MonitorLoginContext {
  DWORD state;
  BYTE hash[kMonitorHashSize];
  BYTE nonceA[kMonitorNonceSize];  // the console's
  BYTE nonceB[kMonitorNonceSize];  // the device's
  BYTE input[kMonitorUnitSize];
  DWORD inputCount;
};

// H: SHA-1 of the password text and the first label.
void Monitor_hash_password(const char* password, BYTE hash[kMonitorHashSize]);
// P(nonce): SHA-1 of the nonce, H and the second label.
void Monitor_compute_response(const BYTE nonce[kMonitorNonceSize], const BYTE hash[kMonitorHashSize],
                              BYTE proof[kMonitorHashSize]);
// A fresh nonce from the kernel's random source; remembered as issued.
void Monitor_make_nonce(BYTE nonce[kMonitorNonceSize]);
// Whether the device gave out this nonce in this run.
bool Monitor_nonce_was_issued(const BYTE nonce[kMonitorNonceSize]);
void Monitor_login_init(MonitorLoginContext* context, int role, const BYTE hash[kMonitorHashSize]);
void Monitor_login_reset(MonitorLoginContext* context, int role);
// Clears the context and its hash.
void Monitor_login_clear(MonitorLoginContext* context);
// One step with the received bytes; a reply unit of `*replyLength` bytes
// (0: none) is left in `reply`. Returns one of kLoginStep*.
int Monitor_login_step(MonitorLoginContext* context, BYTE reply[kMonitorUnitSize], DWORD* replyLength,
                       const BYTE* received, DWORD count);
