// Until the per-field scan settings are built a screen has none.
#include "client/emulation/field_scan_ids.h"

#include "client/net/com_data.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Refresh_5250_field_ids(int session) {
  Warn_not_available_once(&g_warned, LOGMOD_5250, "Per-field scan settings");
  // A new screen has no Com Data Field until its fields name one.
  if (session == g_nActiveSession) Set_com_data_field(-1, 0);
}

void Clear_5250_field_ids() {}
void Clear_5250_field_scan_prefixes() {}
