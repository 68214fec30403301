#include "client/shell/vthp_display.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The VT/HP display update"); }

}  // namespace

int Count_double_byte_cells(int session, int row, int logicalColumn) {
  Warn_once();
  return logicalColumn;
}

// White on black until the display settings are read.
BYTE Get_vthp_default_colors() { return 0x07; }
