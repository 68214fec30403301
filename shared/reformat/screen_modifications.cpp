/*
 * Holds a screen layout as a list of items and builds from it the grid of characters, scripting
 * characters and attributes that is shown in place of the host screen. A build blanks the grid and
 * lets the items draw in list order through PutCell, so a later item covers an earlier one; copy
 * regions also carry the host cursor over. Copy_reformatted_screen then moves the grid into the
 * caller's planes, whose rows are one cell longer. The items need their owner set first, since it
 * supplies both the grid and the character width services. The rest loads, writes and compares
 * layouts.
 */
#include "shared/reformat/screen_modifications.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shared/reformat/reformat_internal.h"
#include "shared/text/text.h"

namespace {

// The attribute of cells that nothing has drawn yet: used after a size change and for the part of
// an output plane that the layout does not cover.
constexpr DisplayAttribute kGridAttribute = 7;
constexpr WORD kBlank = u' ';
// The attribute bits a restyled copy keeps of the host cell.
constexpr DisplayAttribute kRestyleKeptBits = 0xFE600000;
// A text lays out at most this many UTF-16 characters of its UTF-8 form.
constexpr int kLayoutUnits = 265;

// A size mode read from a file can be any 16-bit number. Unknown ones are drawn as normal size,
// while m_nSizeMode keeps the stored number for Write.
int Size_mode(int32_t mode) {
  return mode == kSizeDoubleWidth || mode == kSizeDoubleWidthHeight ? mode : kSizeNormal;
}

// Lays a UTF-8 text into at most `limit` cells (and their combining
// characters): a Thai consonant with the one or two characters that join
// it in one cell, an East Asian wide character in two (the second marker
// 1), any other character in one, or two with marker 2 (double width) or 3
// (double width and height). Characters that do not fit are dropped.
int Lay_out_cells(const char* utf8, int sizeMode, int limit, const ReformatServices* services,
                  WORD* cells, ScriptingChars* scripting) {
  WCHAR text[kLayoutUnits + 1];
  Utf8_to_utf16(text, kLayoutUnits + 1, utf8, -1);
  // Both arrays are cleared to their full 133 cells, so nothing of a longer earlier text stays
  // behind. With the limit capped at 132, at least the last cell remains zero.
  std::fill(cells, cells + kReformatCells, 0);
  std::fill(scripting, scripting + kReformatCells, ScriptingChars{0, 0});
  limit = std::min(limit, kReformatTextCells);
  int count = 0;
  for (int i = 0; text[i];) {
    const WCHAR c = text[i];
    // The lookahead stays inside the text: text[i + 2] is tried only when text[i + 1] is not the
    // terminator. Three characters are tested before two, since otherwise a longer sequence would
    // be split.
    if (Reformat_is_thai_consonant(services, c) && text[i + 1]) {
      const int join = text[i + 2] && Reformat_is_thai_cell(services, &text[i], 3) ? 3
                       : Reformat_is_thai_cell(services, &text[i], 2)              ? 2
                                                                                   : 0;
      // A consonant joined by two characters uses up three characters of text but one cell: the
      // consonant goes into `cells`, the other two into the scripting entry at the same index.
      if (join) {
        if (count + 1 > limit) break;
        cells[count] = c;
        scripting[count++] = {text[i + 1], static_cast<WORD>(join == 3 ? text[i + 2] : 0)};
        i += join;
        continue;
      }
    }
    // Width comes before size mode: a wide character gets its own marker and two cells in a
    // double-size text as well.
    WORD marker = 0;
    if (Reformat_is_wide(services, c)) marker = kCellWideSecond;
    else if (sizeMode == kSizeDoubleWidth) marker = kCellDoubleWidthSecond;
    else if (sizeMode == kSizeDoubleWidthHeight) marker = kCellDoubleHeightTop;
    // A two-cell character is never split. With a limit of 5 and 4 cells filled, 4 + 2 exceeds 5,
    // so the layout ends at 4 cells, even if a narrow character follows. In double width, 132
    // cells hold 66 characters.
    if (count + (marker ? 2 : 1) > limit) break;
    cells[count++] = c;
    if (marker) cells[count++] = marker;
    ++i;
  }
  return count;
}

bool Is_copy_marker(WORD character) {
  return character == kCellDoubleWidthSecond || character == kCellDoubleHeightTop ||
         character == kCellDoubleHeightBottom;
}

}  // namespace

// --- The grid --------------------------------------------------------------------

CScreenModifications::~CScreenModifications() { Free_screen_modifications(this); }

namespace {

// Leaves the pointers null and the capacity 0, so a second call does no harm. The destructor
// relies on this after an explicit Free_screen_modifications.
void Free_grids(CScreenModifications* layout) {
  free(layout->m_pChars);
  free(layout->m_pScriptingChars);
  free(layout->m_pAttributes);
  free(layout->m_pColorWords);
  layout->m_pChars = nullptr;
  layout->m_pScriptingChars = nullptr;
  layout->m_pAttributes = nullptr;
  layout->m_pColorWords = nullptr;
  layout->m_dwCellCapacity = 0;
}

// New grids of `cells` cells (none for 0); the old contents are not kept.
bool Allocate_grids(CScreenModifications* layout, DWORD cells) {
  Free_grids(layout);
  // An empty layout is valid: it has no grids and a capacity of 0, and counts as success.
  if (!cells) return true;
  layout->m_pChars = static_cast<WORD*>(calloc(cells, sizeof(WORD)));
  layout->m_pScriptingChars = static_cast<ScriptingChars*>(calloc(cells, sizeof(ScriptingChars)));
  layout->m_pAttributes = static_cast<DisplayAttribute*>(calloc(cells, sizeof(DisplayAttribute)));
  layout->m_pColorWords = static_cast<DWORD*>(calloc(cells, sizeof(DWORD)));
  // The four grids exist together or not at all. If one allocation fails the others are freed, so
  // code that checks the capacity need not check each pointer.
  if (!layout->m_pChars || !layout->m_pScriptingChars || !layout->m_pAttributes ||
      !layout->m_pColorWords) {
    Free_grids(layout);
    return false;
  }
  layout->m_dwCellCapacity = cells;
  return true;
}

}  // namespace

// Starts the layout afresh: the items go, and the grid is blank in the new size. If the memory is
// not there, the size becomes 0 by 0 and the result is false.
bool CScreenModifications::SetSize(WORD rows, WORD columns, WORD fontSize) {
  Clear_item_list(&m_items);
  m_wFontSize = fontSize;
  m_bBackground = 0;
  // The cast keeps the product unsigned: 65535 * 65535 is 4294836225, which fits a DWORD but not
  // an int.
  const bool made = Allocate_grids(this, static_cast<DWORD>(rows) * columns);
  m_wRows = made ? rows : 0;
  m_wColumns = made ? columns : 0;
  // Runs after the new size is stored, because it works out from m_wRows and m_wColumns how many
  // cells to blank.
  Clear_screen_modifications(this, kGridAttribute);
  return made;
}

// The owner is set here because Build and the text layout go through it. Appending at the end
// fixes the drawing order, so the item covers those added before it.
void CScreenModifications::AddItem(CReformatActionBase* item) {
  item->m_pOwner = this;
  m_items.Append(item);
}

void CScreenModifications::PutCell(int row, int column, WORD character, ScriptingChars scripting,
                                   DisplayAttribute attribute) {
  // The bounds check for the drawing items: a cell outside the grid is dropped silently. The lower
  // row of a double-height text on the last row relies on this.
  if (!InGrid(row, column)) return;
  const size_t at = CellIndex(row, column);
  m_pChars[at] = character;
  m_pScriptingChars[at] = scripting;
  m_pAttributes[at] = attribute;
}

// Blanks the cells and moves the cursor to row 0, column 0. The color words are not touched.
void Clear_screen_modifications(CScreenModifications* layout, DisplayAttribute attribute) {
  if (!layout) return;
  // The size fields can be ahead of the memory, as while Load_screen_modifications stores a new
  // size, so the smaller number counts. With 24 by 80 set and a capacity of 0, no cell is written.
  const DWORD cells = std::min<DWORD>(layout->m_dwCellCapacity,
                                      static_cast<DWORD>(layout->m_wRows) * layout->m_wColumns);
  for (DWORD i = 0; i < cells; ++i) {
    layout->m_pChars[i] = kBlank;
    layout->m_pScriptingChars[i] = {0, 0};
    layout->m_pAttributes[i] = attribute;
  }
  layout->m_nCursorRow = 0;
  layout->m_nCursorColumn = 0;
}

// Frees what the layout holds but not the layout itself. The size and font fields keep their
// values, although there are no cells behind them any more.
void Free_screen_modifications(CScreenModifications* layout) {
  if (!layout) return;
  Free_grids(layout);
  Clear_item_list(&layout->m_items);
}

bool Resize_screen_modifications(CScreenModifications* layout, WORD rows, WORD columns) {
  if (!layout) return false;
  // The grids grow but do not shrink: going from 27 by 132 (3564 cells) to 24 by 80 (1920 cells)
  // keeps the memory for 3564.
  const DWORD cells = static_cast<DWORD>(rows) * columns;
  // The old cells are rebuilt by the next build anyway.
  if (cells > layout->m_dwCellCapacity && !Allocate_grids(layout, cells)) {
    // The old grids are already gone at this point, so the size has to say that there are no
    // cells.
    layout->m_wRows = layout->m_wColumns = 0;
    return false;
  }
  // Items need moving only when a dimension gets smaller. This compares with the old size, which
  // is why the new one is stored after the loop.
  if (rows < layout->m_wRows || columns < layout->m_wColumns) {
    for (CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
      const ReformatRect region = item->GetRegion();
      // All four at -1 marks an item without a place on the layout, so there is nothing to move.
      if (region.left == -1 && region.top == -1 && region.right == -1 && region.bottom == -1) continue;
      int top = region.top, left = region.left;
      bool move = false;
      // Just the top left corner is brought back in: an item at row 30 goes to row 23 of a 24-row
      // layout. The checks for more than 0 keep an empty layout from giving position -1.
      if (rows > 0 && top >= rows) top = rows - 1, move = true;
      if (columns > 0 && left >= columns) left = columns - 1, move = true;
      if (move) item->SetPosition(top, left);
    }
  }
  layout->m_wRows = rows;
  layout->m_wColumns = columns;
  Clear_screen_modifications(layout, kGridAttribute);
  return true;
}

// The host planes have columns + 1 cells per row. Returns 0 when the layout or a plane is missing
// or a dimension is negative.
int Build_reformatted_screen(CScreenModifications* layout, const WORD* chars,
                             const ScriptingChars* scripting, const DisplayAttribute* attributes,
                             int cursorRow, int cursorColumn, int rows, int columns,
                             DisplayAttribute blankAttribute) {
  if (!layout) return 0;
  // Comes before the plane check, so a call without usable host planes leaves a blank layout
  // rather than the previous screen.
  Clear_screen_modifications(layout, blankAttribute);
  if (!chars || !scripting || !attributes || rows < 0 || columns < 0) return 0;
  const HostPlanes host{chars, scripting, attributes, cursorRow, cursorColumn, rows, columns};
  // The items' return values are not looked at: one that cannot draw does not keep the following
  // ones from being drawn.
  for (CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext)
    item->Build(host);
  return 1;
}

void Copy_reformatted_screen(const CScreenModifications* layout, WORD* chars,
                             ScriptingChars* scripting, DisplayAttribute* attributes, int rows,
                             int columns) {
  if (!layout || !chars || !scripting || !attributes || rows <= 0 || columns < 0) return;
  // The output rows include their terminator cell. For 24 by 80 that makes 24 * 81 = 1944 cells,
  // all blanked first, terminators included.
  const size_t stride = static_cast<size_t>(columns) + 1;
  for (size_t i = 0; i < stride * static_cast<size_t>(rows); ++i) {
    chars[i] = kBlank;
    scripting[i] = {0, 0};
    attributes[i] = kGridAttribute;
  }
  if (!layout->m_dwCellCapacity) return;
  // The overlap of both sizes is copied from the top left: a layout of 27 by 132 put into 24 by 80
  // loses its last 3 rows and 52 columns.
  const int copyRows = std::min<int>(rows, layout->m_wRows);
  const int copyColumns = std::min<int>(columns, layout->m_wColumns);
  for (int row = 0; row < copyRows; ++row) {
    // The rows are copied one at a time because the layout's grid has no terminator cells, so the
    // two row lengths differ.
    const size_t from = layout->CellIndex(row, 0), to = static_cast<size_t>(row) * stride;
    std::copy(layout->m_pChars + from, layout->m_pChars + from + copyColumns, chars + to);
    std::copy(layout->m_pScriptingChars + from, layout->m_pScriptingChars + from + copyColumns,
              scripting + to);
    std::copy(layout->m_pAttributes + from, layout->m_pAttributes + from + copyColumns,
              attributes + to);
  }
}

namespace {

// The first copy region in item order whose rectangle (`fromSource`: its
// source, else its target) holds the position.
int Map_position(const CScreenModifications* layout, int* row, int* column, bool fromSource) {
  if (!layout || !row || !column) return 0;
  for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    if (item->GetType() != kActionCopyRegion) continue;
    const auto* region = static_cast<const CReformatActionCopyRegion*>(item);
    // The offset inside the one rectangle is carried into the other. With the source at (5, 10)
    // and the target at (0, 0), host position (6, 12) becomes (1, 2), and back again in the other
    // direction.
    const int fromRow = fromSource ? region->m_nSourceRow : region->m_nTargetRow;
    const int fromColumn = fromSource ? region->m_nSourceColumn : region->m_nTargetColumn;
    const int toRow = fromSource ? region->m_nTargetRow : region->m_nSourceRow;
    const int toColumn = fromSource ? region->m_nTargetColumn : region->m_nSourceColumn;
    // The far edges are exclusive: a region from row 5 with height 3 holds rows 5 to 7.
    if (*row < fromRow || *row >= fromRow + region->m_nHeight || *column < fromColumn ||
        *column >= fromColumn + region->m_nWidth)
      continue;
    *row = toRow + (*row - fromRow);
    *column = *column + (toColumn - fromColumn);
    return 1;
  }
  // No region holds the position, so `row` and `column` still have the caller's values.
  return 0;
}

}  // namespace

int Map_reformatted_to_host_position(const CScreenModifications* layout, int* row, int* column) {
  return Map_position(layout, row, column, false);
}

int Map_host_to_reformatted_position(const CScreenModifications* layout, int* row, int* column) {
  return Map_position(layout, row, column, true);
}

// --- Text ------------------------------------------------------------------------

void CReformatActionText::LayOut(const char* utf8) {
  // The width services come from the owning layout. An item that gets its text before its owner is
  // laid out without them.
  const ReformatServices* services = m_pOwner ? m_pOwner->m_pServices : nullptr;
  const int mode = Size_mode(m_nSizeMode);
  m_nCellCount = Lay_out_cells(utf8, mode, kReformatTextCells, services, m_awCells, m_aScripting);
  for (int i = 0; i < kReformatCells; ++i) {
    const bool lower = mode == kSizeDoubleWidthHeight;
    // The lower row repeats the characters and turns each top marker into a bottom marker. In the
    // other size modes it is all zero and Build does not draw it.
    m_awLowerCells[i] = !lower ? 0 : m_awCells[i] == kCellDoubleHeightTop ? kCellDoubleHeightBottom
                                                                         : m_awCells[i];
    m_aLowerScripting[i] = lower ? m_aScripting[i] : ScriptingChars{0, 0};
  }
}

void CReformatActionText::SetText(const char* text, DisplayAttribute attribute, int sizeMode) {
  Copy_narrow(m_szText, sizeof m_szText, text);
  m_bVariable = 0;
  m_dwAttribute = attribute;
  m_nSizeMode = sizeMode;
  // Laid out from the stored copy rather than from the argument, so the cells match the text that
  // Write puts into the file.
  LayOut(m_szText);
}

// From here on m_szText holds the variable's name rather than the text to show, and m_bVariable
// tells Build to look the value up.
void CReformatActionText::SetVariable(const char* name, DisplayAttribute attribute, int sizeMode) {
  Copy_narrow(m_szText, sizeof m_szText, name);
  m_bVariable = 1;
  m_dwAttribute = attribute;
  m_nSizeMode = sizeMode;
  // Shown as "*name*" until a build finds the variable.
  char missing[sizeof m_szText + 2];
  // The buffer has two bytes more than m_szText, room for both asterisks around the longest name
  // that can be stored.
  qx_snprintf(missing, sizeof missing, "*%s*", m_szText);
  LayOut(missing);
}

int CReformatActionText::Build(const HostPlanes&) {
  CScreenModifications* layout = m_pOwner;
  if (!layout) return 0;
  if (m_bVariable) {
    // The variable's current value: string, number, then boolean lists.
    char value[4300 + 2];
    // A string variable whose text is null does not count as found, and the search goes on with
    // the numbers.
    ReformatVariable variable{};
    const ReformatServices* services = layout->m_pServices;
    if (Reformat_find_variable(services, kVariableString, m_szText, &variable) && variable.text)
      Copy_narrow(value, sizeof value, variable.text);
    else if (Reformat_find_variable(services, kVariableNumber, m_szText, &variable))
      qx_snprintf(value, sizeof value, "%d", variable.number);
    else if (Reformat_find_variable(services, kVariableBoolean, m_szText, &variable))
      Copy_narrow(value, sizeof value, variable.boolean ? "TRUE" : "FALSE");
    else
      qx_snprintf(value, sizeof value, "*%s*", m_szText);
    // This replaces the cells and the cell count of the previous build, so GetRegion afterwards
    // goes by the latest value.
    LayOut(value);
  }
  const bool lower = Size_mode(m_nSizeMode) == kSizeDoubleWidthHeight;
  // Cells left of column 0 are passed over and the first one past the right edge ends the loop. A
  // text of 5 cells at column 78 of 80 shows its first two cells. Rows are left to PutCell.
  for (int i = 0; i < m_nCellCount; ++i) {
    const int column = m_nColumn + i;
    if (column < 0) continue;
    if (column >= layout->m_wColumns) break;
    layout->PutCell(m_nRow, column, m_awCells[i], m_aScripting[i], m_dwAttribute);
    if (lower) layout->PutCell(m_nRow + 1, column, m_awLowerCells[i], m_aLowerScripting[i], m_dwAttribute);
  }
  return 1;
}

ReformatRect CReformatActionText::GetRegion() const {
  int width = m_nCellCount;
  // A value's length is not known before a build, so a variable claims at least 20 cells, or 40 in
  // double size. A 4-cell placeholder at column 5 thus reaches to column 24.
  if (m_bVariable) width = std::max(width, Size_mode(m_nSizeMode) != kSizeNormal ? 40 : 20);
  const int bottom = m_nRow + (Size_mode(m_nSizeMode) == kSizeDoubleWidthHeight ? 1 : 0);
  return {m_nColumn, m_nRow, m_nColumn + width - 1, bottom};
}

void CReformatActionText::SetPosition(int row, int column) {
  m_nRow = row;
  m_nColumn = column;
}

void CReformatActionText::Describe(WCHAR* out, int capacity) const {
  // Large enough for any stored text, since UTF-8 never takes fewer bytes than UTF-16 takes units.
  WCHAR text[sizeof m_szText + 1];
  Utf8_to_utf16(text, static_cast<int>(std::size(text)), m_szText, -1);
  if (m_bVariable) {
    // Rows and columns are kept from 0 but shown from 1.
    StringCchPrintfW(out, capacity, u"Row %d, Column %d:  Variable \"%ls\"", m_nRow + 1, m_nColumn + 1,
                     text);
  } else {
    StringCchPrintfW(out, capacity, u"Row %d, Column %d:  \"%ls\" (Length %d)", m_nRow + 1,
                     m_nColumn + 1, text, m_nCellCount);
  }
}

CReformatActionBase* CReformatActionText::Clone(CScreenModifications* owner) const {
  CReformatActionText* copy = Clone_item(*this, owner);
  // Laid out again because the new owner may have other width services. A variable is laid out at
  // its next build anyway.
  if (copy && !copy->m_bVariable) copy->LayOut(copy->m_szText);
  return copy;
}

// The cells are not compared, since they follow from the text and the services. Size modes are
// compared as stored, so an unknown one differs from normal although both are drawn alike.
bool CReformatActionText::IsEqual(const CReformatActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && o->m_nRow == m_nRow && o->m_nColumn == m_nColumn && o->m_bVariable == m_bVariable &&
         strcmp(o->m_szText, m_szText) == 0 && o->m_dwAttribute == m_dwAttribute &&
         o->m_nSizeMode == m_nSizeMode && o->m_bTyped == m_bTyped && o->m_bCursorOnly == m_bCursorOnly;
}

bool CReformatActionText::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0, variable = 0, sizeMode = 0;
    DWORD attribute = 0;
    char text[sizeof m_szText];
    // The conditions run in file order, so their sequence is the record format. Version 2 added
    // the size mode at the end, version 3 the variable flag between text and attribute. What an
    // older version lacks stays 0.
    if (!Read_version(in, owner, 1, 3, "screen text was", &version) || !Read_position(in, &m_nRow) ||
        !Read_position(in, &m_nColumn) || Read_counted(in, sizeof text - 1, text) < 0 ||
        (version >= 3 && !Read_u16(in, &variable)) || !Read_u32(in, &attribute) ||
        (version >= 2 && !Read_u16(in, &sizeMode)))
      return false;
    // Only a flag of exactly 1 makes a variable; any other value is read as plain text.
    if (variable == 1) SetVariable(text, attribute, sizeMode);
    else SetText(text, attribute, sizeMode);
    return true;
  });
}

bool CReformatActionText::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    // Version 3 is used just for variables, and the flag is written only then. A plain text stays
    // a version 2 record, which has no flag.
    return Write_u16(out, m_bVariable ? 3 : 2) && Write_position(out, m_nRow) &&
           Write_position(out, m_nColumn) && Write_counted(out, m_szText) &&
           (!m_bVariable || Write_u16(out, 1)) && Write_u32(out, m_dwAttribute) &&
           Write_u16(out, static_cast<WORD>(m_nSizeMode));
  });
}

// --- Copy region --------------------------------------------------------------------

bool CReformatActionCopyRegion::Restyled(bool underCursor) const {
  if (m_dwRestyleMode == kRestyleAlways) return true;
  // In modes 2 and 3 the region is restyled just while the host cursor maps into it; otherwise it
  // is copied plainly.
  return (m_dwRestyleMode == 2 || m_dwRestyleMode == 3) && underCursor;
}

int CReformatActionCopyRegion::Build(const HostPlanes& host) {
  CScreenModifications* layout = m_pOwner;
  if (!layout) return 0;
  bool underCursor = false;
  // Finds the host cursor before anything is drawn, because the choice between the two copies may
  // depend on it. At most one row of the region can match.
  for (int i = 0; i < m_nHeight; ++i) {
    const int targetRow = m_nTargetRow + i;
    if (targetRow < 0 || targetRow >= layout->m_wRows) continue;
    if (host.cursorRow != m_nSourceRow + i || host.cursorColumn < m_nSourceColumn ||
        host.cursorColumn >= m_nSourceColumn + m_nWidth)
      continue;
    // The cursor keeps its offset in the region: with the source at column 10, the cursor at 14
    // and the target at column 3, it lands on 7.
    const int targetColumn = m_nTargetColumn + (host.cursorColumn - m_nSourceColumn);
    if (targetColumn < 0 || targetColumn >= layout->m_wColumns) continue;
    // When several regions show the cursor, the last one in item order decides. RestyledCopy may
    // set it again, because double size moves the characters.
    layout->m_nCursorRow = targetRow;
    layout->m_nCursorColumn = targetColumn;
    underCursor = true;
  }
  if (Restyled(underCursor)) {
    RestyledCopy(host);
    return 1;
  }
  if (m_nWidth < 1) return 0;
  PlainCopy(host);
  return 1;
}

void CReformatActionCopyRegion::PlainCopy(const HostPlanes& host) {
  CScreenModifications* layout = m_pOwner;
  const size_t stride = static_cast<size_t>(host.columns) + 1;
  for (int i = 0; i < m_nHeight; ++i) {
    const int sourceRow = m_nSourceRow + i, targetRow = m_nTargetRow + i;
    // Rows rise with i, so once one is past either screen the rest are too and the loop can end. A
    // negative row may still be followed by a valid one and is just passed over.
    if (sourceRow >= host.rows || targetRow >= layout->m_wRows) break;
    if (sourceRow < 0 || targetRow < 0) continue;
    for (int j = 0; j < m_nWidth; ++j) {
      const int sourceColumn = m_nSourceColumn + j, targetColumn = m_nTargetColumn + j;
      if (sourceColumn >= host.columns || targetColumn >= layout->m_wColumns) break;
      if (sourceColumn < 0 || targetColumn < 0) continue;
      // Host rows are one cell longer than the screen: in an 80-column screen, row 2, column 5 is
      // cell 2 * 81 + 5 = 167.
      const size_t at = static_cast<size_t>(sourceRow) * stride + static_cast<size_t>(sourceColumn);
      layout->PutCell(targetRow, targetColumn, host.chars[at], host.scripting[at], host.attributes[at]);
    }
  }
}

void CReformatActionCopyRegion::RestyledCopy(const HostPlanes& host) {
  CScreenModifications* layout = m_pOwner;
  const int mode = Size_mode(m_nSizeMode);
  // Steps in the target per source row and per character. In double width and height, a region of
  // 3 rows and 10 single cells fills 6 rows and 20 columns.
  const int rowStep = mode == kSizeDoubleWidthHeight ? 2 : 1;
  const int columnStep = mode == kSizeNormal ? 1 : 2;
  const WORD marker = mode == kSizeDoubleWidth ? kCellDoubleWidthSecond : kCellDoubleHeightTop;
  // The target area in the restyle attribute, as far as it lies in the grid.
  const int firstRow = std::max(m_nTargetRow, 0);
  const int endRow = std::min(m_nTargetRow + m_nHeight * rowStep, static_cast<int>(layout->m_wRows));
  const int firstColumn = std::max(m_nTargetColumn, 0);
  const int endColumn = std::min(m_nTargetColumn + m_nWidth * columnStep, static_cast<int>(layout->m_wColumns));
  // The area is blanked first because the copy leaves gaps where source lines or marker cells are
  // passed over, and earlier items would show through there.
  for (int row = firstRow; row < endRow; ++row) {
    for (int column = firstColumn; column < endColumn; ++column)
      layout->PutCell(row, column, kBlank, {0, 0}, m_dwRestyleAttribute);
  }
  const size_t stride = static_cast<size_t>(host.columns) + 1;
  const int lastColumn = layout->m_wColumns - 1;
  for (int i = 0; i < m_nHeight; ++i) {
    const int sourceRow = m_nSourceRow + i;
    if (sourceRow < 0 || sourceRow >= host.rows) continue;
    const WORD* chars = host.chars + static_cast<size_t>(sourceRow) * stride;
    // The lower row of a double-height line repeats the upper one.
    if (host.columns > 1 && chars[1] == kCellDoubleHeightBottom) continue;
    // Counted from i, so a source row that is passed over still keeps its place in the target as a
    // blank line.
    const int targetRow = m_nTargetRow + i * rowStep;
    int targetColumn = m_nTargetColumn;
    // The target moves on once per character, while the body may advance j further over marker
    // cells. Source columns below 0 also keep their place, as `continue` still runs the step.
    for (int j = 0; j < m_nWidth; ++j, targetColumn += columnStep) {
      int from = m_nSourceColumn + j;
      if (from < 0) continue;
      if (from >= host.columns) break;
      // A region can begin on the second half of a character. That marker cell is stepped over
      // without using up a target column, and the row ends if no cell follows it.
      if (chars[from] <= kCellDoubleHeightBottom) {
        if (++j >= m_nWidth || ++from >= host.columns) break;
      }
      // A double-size character takes two source cells, so its marker is consumed here. At normal
      // size, A, marker, B, marker becomes A and B in adjacent columns.
      if (j + 1 < m_nWidth && from + 1 < host.columns && Is_copy_marker(chars[from + 1])) ++j;
      const size_t at = static_cast<size_t>(sourceRow) * stride + static_cast<size_t>(from);
      // Bits 21, 22 and 25 to 31 of the host attribute are added to the restyle attribute; the
      // other host bits are dropped.
      const DisplayAttribute attribute =
          m_dwRestyleAttribute | (host.attributes[at] & kRestyleKeptBits);
      layout->PutCell(targetRow, targetColumn, chars[from], host.scripting[at], attribute);
      // A character in the last column has no room for its second half: at column 79 of 80 the
      // marker is left out.
      const bool room = targetColumn + 1 <= lastColumn;
      if (mode != kSizeNormal && room) layout->PutCell(targetRow, targetColumn + 1, marker, {0, 0}, attribute);
      if (mode == kSizeDoubleWidthHeight) {
        layout->PutCell(targetRow + 1, targetColumn, chars[from], host.scripting[at], attribute);
        if (room) layout->PutCell(targetRow + 1, targetColumn + 1, kCellDoubleHeightBottom, {0, 0}, attribute);
      }
      // Replaces the position from Build, which assumed one target cell per source cell. The
      // cursor goes to the first cell of the character, and only if that lies in the grid.
      if (host.cursorRow == sourceRow && host.cursorColumn == from &&
          layout->InGrid(targetRow, targetColumn)) {
        layout->m_nCursorRow = targetRow;
        layout->m_nCursorColumn = targetColumn;
      }
    }
  }
}

ReformatRect CReformatActionCopyRegion::GetRegion() const {
  ReformatRect region{m_nTargetColumn, m_nTargetRow, m_nTargetColumn + m_nWidth - 1,
                      m_nTargetRow + m_nHeight - 1};
  // Gives the full restyled extent whenever a restyle mode is set, even if the cursor condition is
  // not met. A width of 10 at column 0 ends at 9 in normal size and at 19 in double width.
  if (m_dwRestyleMode != kRestyleNone) {
    const int mode = Size_mode(m_nSizeMode);
    if (mode != kSizeNormal) region.right += m_nWidth;
    if (mode == kSizeDoubleWidthHeight) region.bottom += m_nHeight;
  }
  return region;
}

ReformatRect CReformatActionCopyRegion::GetSourceRegion() const {
  return {m_nSourceColumn, m_nSourceRow, m_nSourceColumn + m_nWidth - 1, m_nSourceRow + m_nHeight - 1};
}

// Moves the target only. The source belongs to the host screen, so shrinking the layout must not
// change it.
void CReformatActionCopyRegion::SetPosition(int row, int column) {
  m_nTargetRow = row;
  m_nTargetColumn = column;
}

void CReformatActionCopyRegion::SetStyle(DWORD restyleMode, DisplayAttribute attribute, int sizeMode) {
  m_dwRestyleMode = restyleMode;
  m_dwRestyleAttribute = attribute;
  m_nSizeMode = sizeMode;
}

void CReformatActionCopyRegion::Describe(WCHAR* out, int capacity) const {
  StringCchPrintfW(out, capacity,
                   u"Row %d, Column %d:  Copy Area at Row %d, Column %d, Height %d, Width %d",
                   m_nTargetRow + 1, m_nTargetColumn + 1, m_nSourceRow + 1, m_nSourceColumn + 1,
                   m_nHeight, m_nWidth);
}

CReformatActionBase* CReformatActionCopyRegion::Clone(CScreenModifications* owner) const {
  return Clone_item(*this, owner);
}

bool CReformatActionCopyRegion::IsEqual(const CReformatActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && o->m_nSourceRow == m_nSourceRow && o->m_nSourceColumn == m_nSourceColumn &&
         o->m_nTargetRow == m_nTargetRow && o->m_nTargetColumn == m_nTargetColumn &&
         o->m_nHeight == m_nHeight && o->m_nWidth == m_nWidth && o->m_dwRestyleMode == m_dwRestyleMode &&
         o->m_dwRestyleAttribute == m_dwRestyleAttribute && o->m_nSizeMode == m_nSizeMode &&
         o->m_bCursorOnly == m_bCursorOnly;
}

bool CReformatActionCopyRegion::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0, height = 0, width = 0, sizeMode = 0;
    if (!Read_version(in, owner, 1, 3, "screen text was", &version) ||
        !Read_position(in, &m_nSourceRow) || !Read_position(in, &m_nSourceColumn) ||
        !Read_position(in, &m_nTargetRow) || !Read_position(in, &m_nTargetColumn) ||
        !Read_u16(in, &height) || !Read_u16(in, &width))
      return false;
    m_nHeight = height;
    m_nWidth = width;
    // Version 1 ends after the width, so the restyle fields get their defaults here. Version 2
    // added the restyle mode and attribute, version 3 the size mode.
    m_dwRestyleMode = kRestyleNone;
    m_dwRestyleAttribute = 0;
    if (version >= 2 && (!Read_u32(in, &m_dwRestyleMode) || !Read_u32(in, &m_dwRestyleAttribute)))
      return false;
    if (version >= 3 && !Read_u16(in, &sizeMode)) return false;
    m_nSizeMode = sizeMode;
    return true;
  });
}

bool CReformatActionCopyRegion::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    // Always written as version 3: a record read as version 1 comes out with restyling set to none
    // and size mode 0.
    return Write_u16(out, 3) && Write_position(out, m_nSourceRow) &&
           Write_position(out, m_nSourceColumn) && Write_position(out, m_nTargetRow) &&
           Write_position(out, m_nTargetColumn) && Write_u16(out, static_cast<WORD>(m_nHeight)) &&
           Write_u16(out, static_cast<WORD>(m_nWidth)) && Write_u32(out, m_dwRestyleMode) &&
           Write_u32(out, m_dwRestyleAttribute) && Write_u16(out, static_cast<WORD>(m_nSizeMode));
  });
}

// --- Field value ---------------------------------------------------------------------

void CReformatActionFieldValue::SetValue(const char* value) {
  Copy_narrow(m_szValue, sizeof m_szValue, value);
  const ReformatServices* services = m_pOwner ? m_pOwner->m_pServices : nullptr;
  // The field's length limits the cells, so m_nLength must be set before this is called. With a
  // length of 5, a value of 7 single-cell characters gives 5 cells, while m_szValue keeps all 7.
  m_nCellCount = Lay_out_cells(m_szValue, kSizeNormal, std::max(m_nLength, 0), services, m_awCells,
                               m_aScripting);
}

ReformatRect CReformatActionFieldValue::GetSourceRegion() const {
  return {m_nColumn, m_nRow, m_nColumn + m_nLength - 1, m_nRow};
}

void CReformatActionFieldValue::Describe(WCHAR* out, int capacity) const {
  WCHAR value[sizeof m_szValue + 1];
  Utf8_to_utf16(value, static_cast<int>(std::size(value)), m_szValue, -1);
  StringCchPrintfW(out, capacity, u"Field at Row %d, Column %d:  Initial value \"%ls\"", m_nRow + 1,
                   m_nColumn + 1, value);
}

CReformatActionBase* CReformatActionFieldValue::Clone(CScreenModifications* owner) const {
  return Clone_item(*this, owner);
}

bool CReformatActionFieldValue::IsEqual(const CReformatActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && o->m_nRow == m_nRow && o->m_nColumn == m_nColumn && o->m_nLength == m_nLength &&
         strcmp(o->m_szValue, m_szValue) == 0;
}

bool CReformatActionFieldValue::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0, length = 0;
    // The designer's dialog takes 999 bytes; what does not fit the field is
    // left out rather than failing the whole layout.
    char value[sizeof m_szValue];
    if (!Read_version(in, owner, 1, 1, "field value was", &version) || !Read_position(in, &m_nRow) ||
        !Read_position(in, &m_nColumn) || !Read_u16(in, &length) ||
        Read_counted_kept(in, 999, sizeof value - 1, value) < 0)
      return false;
    // Has to come before SetValue, which cuts the cells to this length.
    m_nLength = length;
    SetValue(value);
    return true;
  });
}

bool CReformatActionFieldValue::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    // The stored value is written rather than the cells, so characters beyond the field's length
    // are kept in the file.
    return Write_u16(out, 1) && Write_position(out, m_nRow) && Write_position(out, m_nColumn) &&
           Write_u16(out, static_cast<WORD>(m_nLength)) && Write_counted(out, m_szValue);
  });
}

// --- The section ------------------------------------------------------------------------

namespace {

// Null stands both for an unknown tag and for a failed allocation; the caller cannot tell the two
// apart.
CReformatActionBase* New_screen_item(WORD tag) {
  switch (tag) {
    case kTagText: return new (std::nothrow) CReformatActionText;
    case kTagCopyRegion: return new (std::nothrow) CReformatActionCopyRegion;
    case kTagFieldValue: return new (std::nothrow) CReformatActionFieldValue;
    default: return nullptr;
  }
}

}  // namespace

// On failure the layout may already have the new size and some of the items; the caller decides
// whether to keep it. Read_section deletes it.
int Load_screen_modifications(CScreenModifications* layout, ReformatStream& in, HWND owner,
                              int withTags) {
  if (!layout) return 0;
  WORD tag = 0, version = 0, rows = 0, columns = 0, fontSize = 0, count = 0;
  if (withTags && (!Read_u16(in, &tag) || tag != kTagModifications)) return 0;
  if (!Read_version(in, owner, 1, 3, "screen modifications were", &version) ||
      !Read_u16(in, &rows) || !Read_u16(in, &columns))
    return 0;
  // Checked before the resize, so that a damaged size does not lead to a huge allocation.
  if (rows > kMaxLayoutRows || columns > kMaxLayoutColumns) return 0;
  // Stored before the resize, so that the items of an earlier section of the
  // same screen keep their places.
  layout->m_wRows = rows;
  // With the size already in place, Resize_screen_modifications sees no dimension getting smaller
  // and moves no item.
  layout->m_wColumns = columns;
  if (!Resize_screen_modifications(layout, rows, columns)) return 0;
  if (version >= 2 && !Read_u16(in, &fontSize)) return 0;
  layout->m_wFontSize = fontSize;
  // The items are added behind those already in the layout, so a second section draws over the
  // first.
  if (!Read_u16(in, &count) ||
      !Read_items<CReformatActionBase>(in, owner, count, layout, New_screen_item,
                                       [layout](CReformatActionBase* item) { layout->AddItem(item); },
                                       [] {}))
    return 0;
  // Version 3 put this byte after the items, so it can be read only once they have all been taken.
  // Older records leave it 0.
  BYTE background = 0;
  if (version >= 3 && !Read_u8(in, &background)) return 0;
  layout->m_bBackground = background;
  // With tags, the section must close with 0xFFE2, the start tag plus one.
  return !withTags || (Read_u16(in, &tag) && tag == kTagModifications + 1);
}

int Write_screen_modifications(const CScreenModifications* layout, ReformatSink& out, int withTags) {
  if (!layout) return 0;
  if (withTags && !Write_u16(out, kTagModifications)) return 0;
  // The order mirrors Load_screen_modifications at version 3. The item count that the loader
  // expects before the items has to come from Write_items.
  if (!Write_u16(out, 3) || !Write_u16(out, layout->m_wRows) || !Write_u16(out, layout->m_wColumns) ||
      !Write_u16(out, layout->m_wFontSize) || !Write_items(layout->m_items, out))
    return 0;
  if (!Write_u8(out, layout->m_bBackground)) return 0;
  return !withTags || Write_u16(out, kTagModifications + 1);
}

bool Screen_modifications_equal(const CScreenModifications* a, const CScreenModifications* b) {
  if (!a || !b) return a == b;
  // The grids and the cursor are left out, as a build makes them anew from the items and the host
  // screen.
  return a->m_wRows == b->m_wRows && a->m_wColumns == b->m_wColumns &&
         a->m_wFontSize == b->m_wFontSize && a->m_bBackground == b->m_bBackground &&
         Item_lists_equal(&a->m_items, &b->m_items);
}
