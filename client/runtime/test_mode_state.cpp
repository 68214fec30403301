/*
 * Holds the host test mode state; the linked answer needs both the running and the link flag.
 */
#include "client/runtime/test_mode_state.h"

#include "client/runtime/session_links.h"

HostTestMode g_HostTestMode = {};
TestModeSlot g_TestModeSlots[4];

int Test_mode_running() { return g_HostTestMode.running ? 1 : 0; }
int Test_mode_linked() { return g_HostTestMode.running && g_bSessionsLinked ? 1 : 0; }
