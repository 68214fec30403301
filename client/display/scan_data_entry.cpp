// Until scan handling is built the data is logged and dropped.
#include "client/display/scan_data_entry.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Handle_scan_data(const char* data, int length, int symbology) {
  Dispatch_scan_data(data, length, symbology);
}

void Dispatch_scan_data(const char* data, int length, int symbology) {
  Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "Scan data handling");
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "Scan data dropped (symbology 0x%02X): %.*s", symbology,
             length > 0 ? length : 0, data ? data : "");
}
