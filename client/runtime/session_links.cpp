/*
 * Tests a session against the linked range, both ends included; while the flag is clear no session
 * matches.
 */
#include "client/runtime/session_links.h"

BYTE g_bSessionsLinked = 0;
int32_t g_nFirstLinkedSession = 0;
int32_t g_nLastLinkedSession = 0;

int Session_in_linked_range(int session) {
  return g_bSessionsLinked && session >= g_nFirstLinkedSession && session <= g_nLastLinkedSession;
}
