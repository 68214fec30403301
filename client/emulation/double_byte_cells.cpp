#include "client/emulation/double_byte_cells.h"

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_screen.h"

WCHAR Vthp_pair_character(CodePageState* page, const BYTE* cells, int cell, bool leadBytes) {
  if (!page) return 0;
  const BYTE first = cells[cell * 2];
  const BYTE second = cells[(cell + 1) * 2];
  if (leadBytes) return Is_server_lead_byte(page, first) ? Server_pair_to_unicode(page, first, second) : 0;
  if (first >= 32 && first <= 126) return 0;
  const BYTE pair[2] = {first, second};
  WCHAR out[4] = {};
  return Server_to_unicode(page, out, 4, pair, 2) == 1 && out[0] < 0xFFFD ? out[0] : 0;
}

namespace {

// Walks a row's source cells (a pair takes two, one view cell if narrow and
// two if wide; any other cell one and one) until `viewCells` view cells are
// filled or the row ends, telling `seen` the view cells filled and the
// source cells walked after each step. False, without a walk, when source
// and view cells are the same.
template <typename Seen>
bool Walk_double_byte_row(int session, int row, int viewCells, Seen seen) {
  CodePageState* page = Get_session_code_page_state(session);
  const ScreenVthp* vt = Get_vthp_screen(session);
  if (!g_pSettings->DoubleByteEnabled || !page || !page->displayDoubleByte || !vt || !vt->cells) return false;
  const int columns = Vthp_columns(vt);
  if (row < 0 || row >= Vthp_rows(vt)) return false;
  const bool leadBytes = Server_lead_bytes_known(page) != 0;
  int source = 0;
  for (int filled = 0; filled < viewCells && source < columns;) {
    const int cell = Vthp_cell(vt, row, source);
    const WCHAR pair = source + 1 < columns ? Vthp_pair_character(page, vt->cells, cell, leadBytes) : 0;
    if (pair) {
      filled += Is_wide_character(page, pair) ? 2 : 1;
      source += 2;
    } else {
      ++filled;
      ++source;
    }
    seen(filled, source);
  }
  return true;
}

}  // namespace

int Count_double_byte_cells(int session, int row, int viewCells) {
  int sources = 0;
  if (!Walk_double_byte_row(session, row, viewCells, [&sources](int, int source) { sources = source; })) {
    return viewCells;
  }
  return sources;
}

void Count_double_byte_cells_each(int session, int row, int viewCells, int* sources) {
  int done = 0;  // view cell counts whose source count is known
  sources[0] = 0;
  int last = 0;
  const bool walked = Walk_double_byte_row(session, row, viewCells, [&](int filled, int source) {
    // Every count this step reached or passed is first met here.
    for (; done < filled && done < viewCells; ++done) sources[done + 1] = source;
    last = source;
  });
  if (!walked) {
    for (int v = 0; v <= viewCells; ++v) sources[v] = v;
    return;
  }
  for (; done < viewCells; ++done) sources[done + 1] = last;
}
