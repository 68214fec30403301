/*
 * Allocates and clears a layout's three parallel grids and copies them into the caller's planes.
 * Cells lie row by row, m_wColumns apart in the layout but columns + 1 apart in the caller's
 * planes. Until SetSize has succeeded with at least one cell the capacity is 0, and then Clear and
 * the copying leave the grids alone.
 */
#include "client/reformat/screen_modifications.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr DisplayAttribute kBlankAttribute = 7;

}  // namespace

CScreenModifications::~CScreenModifications() { FreeGrids(); }

// Pointers and capacity are reset together, because Clear and Copy_reformatted_screen go by the
// capacity and do not test the pointers.
void CScreenModifications::FreeGrids() {
  free(m_pChars);
  free(m_pScriptingChars);
  free(m_pAttributes);
  m_pChars = nullptr;
  m_pScriptingChars = nullptr;
  m_pAttributes = nullptr;
  m_dwCellCapacity = 0;
}

bool CScreenModifications::SetSize(WORD rows, WORD columns, WORD fontSize) {
  FreeGrids();
  m_wRows = rows;
  m_wColumns = columns;
  m_wFontSize = fontSize;
  m_dwItemCount = 0;
  m_bBackground = 0;
  // Widened before multiplying: even 65535 x 65535 = 4294836225 fits a DWORD.
  DWORD cells = static_cast<DWORD>(rows) * columns;
  if (cells) {
    m_pChars = static_cast<WORD*>(calloc(cells, sizeof(WORD)));
    m_pScriptingChars = static_cast<ScriptingChars*>(calloc(cells, sizeof(ScriptingChars)));
    m_pAttributes = static_cast<DisplayAttribute*>(calloc(cells, sizeof(DisplayAttribute)));
    if (!m_pChars || !m_pScriptingChars || !m_pAttributes) {
      // The nested call frees whichever grids were allocated; with 0 cells it allocates nothing,
      // so it goes no deeper.
      SetSize(0, 0, fontSize);
      return false;
    }
    m_dwCellCapacity = cells;
  }
  Clear(kBlankAttribute);
  return true;
}

void CScreenModifications::Clear(DisplayAttribute attribute) {
  for (DWORD i = 0; i < m_dwCellCapacity; ++i) {
    m_pChars[i] = u' ';
    m_pScriptingChars[i] = {0, 0};
    m_pAttributes[i] = attribute;
  }
}

int Build_reformatted_screen(CScreenModifications* layout, const WORD* chars,
                             const ScriptingChars* scripting, const DisplayAttribute* attributes,
                             int cursorRow, int cursorColumn, int rows, int columns,
                             DisplayAttribute blankAttribute) {
  if (!layout) return 0;
  layout->Clear(blankAttribute);
  return 1;
}

void Copy_reformatted_screen(const CScreenModifications* layout, WORD* chars,
                             ScriptingChars* scripting, DisplayAttribute* attributes, int rows,
                             int columns) {
  if (!layout || !chars || !scripting || !attributes || rows <= 0 || columns < 0) return;
  // With 80 columns for the caller and 40 in the layout, row 2, column 5 is read at 2 * 40 + 5 =
  // 85 and written at 2 * 81 + 5 = 167. The extra column keeps its blank.
  size_t stride = static_cast<size_t>(columns) + 1;
  for (size_t i = 0; i < stride * rows; ++i) {
    chars[i] = u' ';
    scripting[i] = {0, 0};
    attributes[i] = kBlankAttribute;
  }
  if (!layout->m_dwCellCapacity) return;
  int copyRows = std::min<int>(rows, layout->m_wRows);
  int copyColumns = std::min<int>(columns, layout->m_wColumns);
  for (int row = 0; row < copyRows; ++row) {
    size_t from = static_cast<size_t>(row) * layout->m_wColumns, to = row * stride;
    for (int column = 0; column < copyColumns; ++column) {
      chars[to + column] = layout->m_pChars[from + column];
      scripting[to + column] = layout->m_pScriptingChars[from + column];
      attributes[to + column] = layout->m_pAttributes[from + column];
    }
  }
}
