// Until the per-field scan settings are built a screen has none.
#include "client/emulation/field_scan_ids.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Refresh_5250_field_ids(int) {
  Warn_not_available_once(&g_warned, LOGMOD_5250, "Per-field scan settings");
}
