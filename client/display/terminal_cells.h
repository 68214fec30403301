// The terminal window's cells for a display that shows text rather than
// pixels (QX_DISPLAY=text): the active screen view's characters with their
// colours and flags, the cursor and the view's message, read on the main
// thread when the display asks.
#pragma once

#include <string>

#include "platform/display/display.h"

class CScreenView;

// The cells the view shows (its live planes, the reformatted layout's while
// one is shown); false when it has no planes yet.
bool Terminal_cells_of(CScreenView& view, qx::display::TextScreen& screen);

// The view's message box, lines of the device's message width, as one
// line of text: each line without its padding, a blank between lines, none
// where a full line runs on into the next.
std::u16string Message_as_one_text(const WCHAR* text);

// The start-up picture as cells: upper-half blocks, each cell the colours of
// the two pixels it covers, the picture scaled down to at most half the
// columns and centred on a screen of `rows` x `columns` in the picture's
// corner colour. False for no picture.
bool Splash_cells(HBITMAP splash, int rows, int columns, qx::display::TextScreen& screen);

// Hands the active view's cells to the display (the start-up picture while
// the application shows it). Called once at start, from
// any thread; the cells are only read on the main window's thread, which
// also looks for changes the display was not told of (the cursor moving)
// every tenth of a second while a text display asks for cells.
void Register_terminal_cell_source();

// Main thread: the view's cells changed (a host's screen drawn). The
// display is told at once (a key's pass and its echo's both), but not more
// than a few times in a row without pause: then once a few milliseconds
// have passed, so that a host answering every key of a paste is not shown
// a thousand times a second.
void Terminal_cells_changed();
// A showing is owed (its timer runs): the display has not been told yet.
bool Terminal_cells_showing_owed();
