// No reformat file is loaded yet, so no screen is ever reformatted and no
// layout maps positions.
#include "client/reformat/reformat_runtime.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Update_screen_reformatting() {
  Warn_not_available_once(&g_warned, LOGMOD_REFORMAT, "Screen reformatting");
  return 0;
}

int Map_reformatted_to_host_position(CScreenModifications* layout, int* row, int* column) {
  return 0;
}

int Map_host_to_reformatted_position(CScreenModifications* layout, int* row, int* column) {
  return 0;
}
