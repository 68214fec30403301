// The terminal window's cells for a display that shows text rather than
// pixels (QX_DISPLAY=text): the active screen view's characters with their
// colours and flags, the cursor and the view's message, read on the main
// thread when the display asks.
#pragma once

#include "platform/display/display.h"

class CScreenView;

// The cells the view shows (its live planes, the reformatted layout's while
// one is shown); false when it has no planes yet.
bool Terminal_cells_of(CScreenView& view, qx::display::TextScreen& screen);

// Hands the active view's cells to the display. Called once at start, from
// any thread; the cells are only read on the main window's thread, which
// also looks for changes the display was not told of (the cursor moving)
// every tenth of a second while a text display asks for cells.
void Register_terminal_cell_source();
