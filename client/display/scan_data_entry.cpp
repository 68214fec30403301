// Until scan handling is built the data is logged and dropped.
#include "client/display/scan_data_entry.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
std::vector<HandledScan> g_handled;
// A run without a test taking them keeps only this many.
constexpr size_t kHandledKept = 1000;
}  // namespace

void Handle_scan_data(const char* data, int length, int symbology) {
  if (g_handled.size() >= kHandledKept) g_handled.erase(g_handled.begin());
  g_handled.push_back({std::string(data ? data : "", data && length > 0 ? static_cast<size_t>(length) : 0), symbology});
  Dispatch_scan_data(data, length, symbology);
}

std::vector<HandledScan> Take_handled_scans() {
  std::vector<HandledScan> taken;
  taken.swap(g_handled);
  return taken;
}

void Dispatch_scan_data(const char* data, int length, int symbology) {
  Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "Scan data handling");
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "Scan data dropped (symbology 0x%02X): %.*s", symbology,
             length > 0 ? length : 0, data ? data : "");
}
