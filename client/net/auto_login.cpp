/*
 * Holds the login pairs of four sessions in one static table, handed out by pointer.
 */
#include "client/net/auto_login.h"

#include <cstring>

namespace {
LoginPair g_pairs[4][kLoginPairCount];
}  // namespace

LoginPair* Get_login_pairs(int session) {
  if (session < 0 || session > 3) return nullptr;
  return g_pairs[session];
}

void Reset_login_pairs() { memset(g_pairs, 0, sizeof g_pairs); }
