/*
 * Runs the device's side of the monitor login as a state machine fed with received bytes.
 * Monitor_login_step gathers bytes in the context until a unit is whole, answers the console's
 * nonce with its own nonce and a proof, then checks the console's proof of that second nonce.
 * Monitor_login_init or Monitor_login_reset must come before the first step. The table of issued
 * nonces is shared by all contexts and guarded by a mutex.
 */
#include "client/net/monitor_login.h"

#include <cstring>
#include <mutex>

#include "client/net/hashes.h"
#include "client/net/monitor_protocol.h"
#include "platform/core/random.h"

namespace {

// Nonces the device gave out lately: a console that offers one of them as
// its own would get the device's proof for it.
constexpr int kIssuedMemory = 64;
BYTE g_issued[kIssuedMemory][kMonitorNonceSize];
int g_issuedCount = 0;
int g_issuedNext = 0;
std::mutex g_issuedLock;

// Units carry 16-bit fields low byte first: 2A 00 reads as 42.
WORD Read_u16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

void Put_u16(BYTE* p, WORD value) {
  p[0] = BYTE(value);
  p[1] = BYTE(value >> 8);
}

void Put_header(BYTE* reply, WORD length, WORD code) {
  Put_u16(reply, 1);
  Put_u16(reply + 2, length);
  Put_u16(reply + 4, code);
}

// Answers with a bare header of code 3 and fails the context, so later steps return the error at
// once.
int Protocol_error(MonitorLoginContext* context, BYTE* reply, DWORD* replyLength) {
  Put_header(reply, kMonitorUnitHeaderSize, 3);
  *replyLength = kMonitorUnitHeaderSize;
  context->state = kLoginFailed;
  return kLoginStepError;
}

}  // namespace

void Monitor_hash_password(const char* password, BYTE hash[kMonitorHashSize]) {
  Sha1Context sha;
  Sha1_init(&sha);
  Sha1_update(&sha, reinterpret_cast<const BYTE*>(password), DWORD(strlen(password)));
  Sha1_update(&sha, reinterpret_cast<const BYTE*>(kMonitorPasswordLabel), sizeof kMonitorPasswordLabel - 1);
  Sha1_final(hash, &sha);
}

// Serves both directions: over nonceA it makes the device's proof, over nonceB the value expected
// from the console. The order nonce, hash, label is part of the result, so both sides must keep
// it.
void Monitor_compute_response(const BYTE nonce[kMonitorNonceSize], const BYTE hash[kMonitorHashSize],
                              BYTE proof[kMonitorHashSize]) {
  Sha1Context sha;
  Sha1_init(&sha);
  Sha1_update(&sha, nonce, kMonitorNonceSize);
  Sha1_update(&sha, hash, kMonitorHashSize);
  Sha1_update(&sha, reinterpret_cast<const BYTE*>(kMonitorProofLabel), sizeof kMonitorProofLabel - 1);
  Sha1_final(proof, &sha);
}

void Monitor_make_nonce(BYTE nonce[kMonitorNonceSize]) {
  // Unpredictable nonces: a sequence from a time seed would let a console
  // foresee the device's next nonce and ask for its proof beforehand.
  CeGenRandom(kMonitorNonceSize, nonce);
  std::lock_guard<std::mutex> hold(g_issuedLock);
  memcpy(g_issued[g_issuedNext], nonce, kMonitorNonceSize);
  // The table is a ring: the 65th nonce overwrites the first, so only the latest 64 are
  // recognised.
  g_issuedNext = (g_issuedNext + 1) % kIssuedMemory;
  if (g_issuedCount < kIssuedMemory) ++g_issuedCount;
}

bool Monitor_nonce_was_issued(const BYTE nonce[kMonitorNonceSize]) {
  std::lock_guard<std::mutex> hold(g_issuedLock);
  for (int i = 0; i < g_issuedCount; ++i) {
    if (memcmp(g_issued[i], nonce, kMonitorNonceSize) == 0) return true;
  }
  return false;
}

void Monitor_login_init(MonitorLoginContext* context, int role, const BYTE hash[kMonitorHashSize]) {
  memcpy(context->hash, hash, kMonitorHashSize);
  Monitor_login_reset(context, role);
}

// Keeps the password hash, so the context can run another login without a new init. The role is
// ignored.
void Monitor_login_reset(MonitorLoginContext* context, int) {
  context->state = kLoginWaitNonce;
  memset(context->nonceA, 0, sizeof context->nonceA);
  memset(context->nonceB, 0, sizeof context->nonceB);
  memset(context->input, 0, sizeof context->input);
  context->inputCount = 0;
}

void Monitor_login_clear(MonitorLoginContext* context) { memset(context, 0, sizeof *context); }

int Monitor_login_step(MonitorLoginContext* context, BYTE reply[kMonitorUnitSize], DWORD* replyLength,
                       const BYTE* received, DWORD count) {
  *replyLength = 0;
  if (context->state == kLoginAccepted) return kLoginStepAccepted;
  if (context->state == kLoginFailed) return kLoginStepError;
  Put_header(reply, kMonitorUnitHeaderSize, 0);
  // The copy is capped at the room left in the input: with 30 bytes held, at most 12 more are
  // taken.
  DWORD room = kMonitorUnitSize - context->inputCount;
  DWORD take = count < room ? count : room;
  if (take) memcpy(context->input + context->inputCount, received, take);
  context->inputCount += take;
  if (context->inputCount < kMonitorUnitHeaderSize) return kLoginStepContinue;

  const BYTE* unit = context->input;
  const WORD length = Read_u16(unit + 2);
  const WORD code = Read_u16(unit + 4);
  // The bounds are checked before waiting for the rest: a length above 42 could never be reached
  // by the capped input, and the login would wait forever.
  if (Read_u16(unit) != 1 || length > kMonitorUnitSize || length < kMonitorUnitHeaderSize) {
    return Protocol_error(context, reply, replyLength);
  }
  if (code == 2 && context->state == kLoginWaitProof) {
    context->state = kLoginRefused;
    return kLoginStepRefused;
  }
  // Any other non-zero code ends the login without a reply.
  if (code != 0) {
    context->state = kLoginFailed;
    return kLoginStepError;
  }
  if (context->inputCount < length) return kLoginStepContinue;
  if (context->state == kLoginWaitNonce) {
    if (length != kMonitorNonceUnitSize) return Protocol_error(context, reply, replyLength);
    memcpy(context->nonceA, unit + 6, kMonitorNonceSize);
    // A nonce the device issued itself would make it prove its own nonce.
    if (Monitor_nonce_was_issued(context->nonceA)) return Protocol_error(context, reply, replyLength);
    // Equal nonces would make both proofs the same value, so the console could return the device's
    // own.
    do {
      Monitor_make_nonce(context->nonceB);
    } while (memcmp(context->nonceA, context->nonceB, kMonitorNonceSize) == 0);
    // The reply fills 42 bytes: header 6, nonce 16 at offset 6, proof 20 at offset 22.
    Put_header(reply, kMonitorUnitSize, 0);
    memcpy(reply + 6, context->nonceB, kMonitorNonceSize);
    Monitor_compute_response(context->nonceA, context->hash, reply + 22);
    *replyLength = kMonitorUnitSize;
    context->state = kLoginWaitProof;
    // The proof unit is gathered from the start of the buffer.
    context->inputCount = 0;
    return kLoginStepContinue;
  }
  if (context->state == kLoginWaitProof) {
    // The console must repeat nonceB, which ties its proof to this exchange.
    if (length != kMonitorUnitSize || memcmp(unit + 6, context->nonceB, kMonitorNonceSize) != 0) {
      return Protocol_error(context, reply, replyLength);
    }
    BYTE expected[kMonitorHashSize];
    Monitor_compute_response(context->nonceB, context->hash, expected);
    *replyLength = kMonitorUnitHeaderSize;
    if (memcmp(expected, unit + 22, kMonitorHashSize) == 0) {
      Put_header(reply, kMonitorUnitHeaderSize, 1);
      context->state = kLoginAccepted;
      return kLoginStepAccepted;
    }
    Put_header(reply, kMonitorUnitHeaderSize, 2);
    context->state = kLoginRefused;
    return kLoginStepRefused;
  }
  return kLoginStepError;
}
