// The screen view's reformatted layout as a person reads and taps it.
#pragma once

#include <string>

#include "client/display/screen_view.h"
#include "tests/client/display/host_view_fixture.h"

namespace qx::test {

inline std::string Layout_row(CScreenView& view, int row) {
  view.SelectReformattedPlanes();
  std::string text = View_row(view, row);
  view.RestoreHostPlanes();
  return text;
}

inline DisplayAttribute Layout_attribute(CScreenView& view, int row, int column) {
  view.SelectReformattedPlanes();
  const DisplayAttribute attribute = *view.GetAttributeCell(row, column);
  view.RestoreHostPlanes();
  return attribute;
}

// A tap on a cell of the layout, where the stylus would give it.
inline void Tap_layout(CScreenView& view, int row, int column) {
  view.SelectReformattedPlanes();
  RECT cell{};
  view.GetCellRect(&cell, row, column, 1);
  view.RestoreHostPlanes();
  const LPARAM at = MAKELPARAM(cell.left + 1, cell.top + 1);
  view.OnStylusDown(MK_LBUTTON, at);
  view.OnStylusUp(0, at);
}

}  // namespace qx::test
