// No pass-through printing exists yet: the print check never matches.
#include "client/shell/screen_checks.h"

#include "client/config/terminal_config.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warnedPrint = false;
}  // namespace

int Terminal_id_matches(int session, const BYTE* plane) {
  if (!g_pSettings->terminal_id_row) return 0;
  Warn_not_available_once(&g_warnedPrint, LOGMOD_PRINTING, "pass-through printing");
  return 0;
}

int Parse_print_data(int session, const BYTE* plane) {
  Warn_not_available_once(&g_warnedPrint, LOGMOD_PRINTING, "pass-through printing");
  return 0;
}
