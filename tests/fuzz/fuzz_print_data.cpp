// Fuzz target of pass-through print data: a 5250 screen of the bytes given
// (after a first byte that picks the marker row and column, the NUL option
// and whether the screen is wide), with the start marker at its place and
// markers and escape character of the configuration. The print job's copy
// may hold no more than was on the screen, and nothing may read past the
// plane.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/screen5250.h"
#include "client/net/printer_jobs.h"
#include "client/shell/screen_checks.h"
#include "tests/fuzz/session_5250.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_5250_session_0();
  if (!ready || size < 3) return 0;
  TerminalConfig& settings = *g_pSettings;
  settings.PrintSetting163 = kPrinterPortNone + 1;
  settings.PrintMarkerRow = data[0] % 30;
  settings.PrintMarkerColumn = data[1] % 140;
  settings.PrintNulAsBlank = data[2] & 1;
  settings.PrintEscapeChar = (data[2] & 2) ? '\\' : '^';
  Screen5250* screen = Get_5250_screen(0);
  screen->wide = (data[2] >> 2) & 1;
  memset(screen->plane, 0, sizeof screen->plane);
  memcpy(screen->plane, data + 3, std::min(size - 3, sizeof screen->plane));
  // The marker put where the configuration looks for it when it fits.
  const int offset = settings.PrintMarkerRow * Get_5250_columns(screen) + settings.PrintMarkerColumn;
  if (offset + 4 <= kScreenPlaneSize && (data[2] & 8)) memcpy(screen->plane + offset, "PRN:", 4);
  Reset_printer_jobs();
  Get_session_record(0)->print_job_open = 0;
  const int matches = Terminal_id_matches(0, screen->plane);
  if (matches != 0 && matches != 1) abort();
  if (matches) {
    if (Parse_print_data(0, screen->plane) != 1) abort();
    // Double-byte pairs print two bytes for two cells; everything else at
    // most one byte a cell.
    if (g_PrinterJob.reprintCount > static_cast<DWORD>(kScreenPlaneSize)) abort();
  }
  return 0;
}
