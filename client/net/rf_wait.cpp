// Until the radio-link watch comes, the link is always usable.
#include "client/net/rf_wait.h"

#include "client/shell/standin_notice.h"

namespace {

int g_simulatedOutOfRange = 0;
bool g_warned = false;

}  // namespace

void Simulate_rf_out_of_range(int outOfRange) { g_simulatedOutOfRange = outOfRange; }

int Begin_rf_out_of_range_wait() {
  if (g_simulatedOutOfRange) return 0;
  Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "the radio-link watch");
  return 1;
}
