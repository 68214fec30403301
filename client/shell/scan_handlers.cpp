// Until the scan handler lists come, scans pass unchanged.
#include "client/shell/scan_handlers.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Apply_scan_handlers(BYTE* data, int barcodeType, int* length) {
  Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "the scan handler list");
}

void Run_scan_handler(int codeType, const ScanItem* item, BYTE* text, int* length, int size) {
  Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "the scan handler list");
}
