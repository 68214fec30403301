// The sessions' scanner requests.
#include "client/peripherals/scanner_control.h"

#include "client/peripherals/scanner_interface.h"
#include "shared/log/logging.h"

namespace {

// Without a scanner object nothing is logged and the answer is 0. Otherwise the answer is
// SetScannerState's own, and the call can block while that method waits for the library to change
// state.
int Request_state(const char* name, const char* stateName, LONG state, int explicitRequest) {
  if (!g_pScannerExtension) return 0;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "Extension %s() setting %s", name, stateName);
  return g_pScannerExtension->SetScannerState(state, explicitRequest);
}

}  // namespace

int Turn_scanner_on(int explicitRequest) {
  return Request_state("Turn_scanner_on", "SCNS_READY_TO_SCAN", SCNS_READY_TO_SCAN,
                       explicitRequest);
}

int Turn_scanner_off(int explicitRequest) {
  return Request_state("Turn_scanner_off", "SCNS_READY_FOR_REQUESTS", SCNS_READY_FOR_REQUESTS,
                       explicitRequest);
}

// SetScannerState lowers this request to SCNS_DISABLED unless the library's forward-trigger
// parameter reads as nonzero.
int Turn_scanner_off_forward_trigger(int explicitRequest) {
  return Request_state("Turn_scanner_off_forward_trigger", "SCNS_DISABLED_FORWARD_TRIGGER",
                       SCNS_DISABLED_FORWARD_TRIGGER, explicitRequest);
}
