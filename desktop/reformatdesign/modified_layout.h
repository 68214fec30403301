// What the modified screen pane decides without drawing: where its edges
// and items are, what a drag makes of the size and of an item's place, the
// size label, and the moves of the same text on the other screens of the
// collection.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

class CGridmorphDoc;
class CScreenGroup;
struct CapturedScreen;
class CScreenModifications;
class CReformatActionBase;
class CReformatActionText;
class CReformatActionCopyRegion;

namespace gridmorph {

// The reformatted screen's cells in the pane: the pixel of column 0 and row
// 0, a cell's size, and the screen's size in cells.
struct PaneGrid {
  int left = 0;
  int top = 0;
  int cellWidth = 1;
  int cellHeight = 1;
  int rows = 1;
  int columns = 1;

  int XOfColumn(int column) const { return left + column * cellWidth; }
  int YOfRow(int row) const { return top + row * cellHeight; }
  // -1 left of column 0 (above row 0); past the last, the cell it would be.
  int ColumnAtX(int x) const { return x < left ? -1 : (x - left) / cellWidth; }
  int RowAtY(int y) const { return y < top ? -1 : (y - top) / cellHeight; }
};

// Layout sizes the mouse may make.
constexpr int kPaneMaxRows = 28;
constexpr int kPaneMaxColumns = 132;

enum class PaneCursor { kArrow, kHand, kCorner, kRightEdge, kBottomEdge };

// The corner, the right or the bottom edge under the point; kArrow when
// none (the item test comes after).
PaneCursor Edge_at(const PaneGrid& grid, int x, int y);

// The nearest whole number of cells in `delta` pixels, halves away from
// zero.
int Cells_of(int delta, int size);

// The size a resize drag leaves on release, and the one the label shows
// during it (cells cut toward zero). Both within 1..28 x 1..132.
SIZE Resized(const PaneGrid& grid, int dx, int dy, bool rows, bool columns);
SIZE Label_size(const PaneGrid& grid, int dx, int dy, bool rows, bool columns);

// The frame of a dragged item whose target cells are `target` (left, top,
// right, bottom inclusive) moved by (dx, dy) pixels: its first column and
// row stay at 0 or more and on the screen; it may hang over the right and
// bottom edges.
RECT Moving_frame(const PaneGrid& grid, const RECT& target, int dx, int dy);
// Where the item lands on release: its first row and column.
POINT Dropped_at(const PaneGrid& grid, const RECT& target, int dx, int dy);

// The text or copy-region item of the layout whose target holds the cell;
// the last in list order, the first with `first`. Null for none.
CReformatActionBase* Item_at_cell(const CScreenModifications* layout, int row, int column, bool first);

// The captured screen's text of `width` cells from (row, column), as the
// texts copied from it are kept: control cells left out, UTF-8 of at most
// 399 bytes; empty outside the screen.
std::string Captured_row_text(const CapturedScreen& screen, int row, int column, int width);

// The other screens of the current one's collection that have a layout.
std::vector<CScreenGroup*> Collection_screens(const CGridmorphDoc& doc);

// Before a typed text moves to (row, column): asks to move the same text
// (same attribute and cursor option) on the other screens of the
// collection, and tells of copy regions as wide as the text there. True
// when items of other screens moved.
bool Propagate_text_move(CGridmorphDoc& doc, const CReformatActionText& text, int row, int column, HWND owner);
// Before a copy region moves: asks to move the texts copied from the same
// rows on the other screens. True when items of other screens moved.
bool Propagate_copy_region_move(CGridmorphDoc& doc, const CReformatActionCopyRegion& region, int row, int column,
                                HWND owner);

}  // namespace gridmorph
