// The reformatted layout of a recognised host screen: a grid of its own size
// that the screen view shows instead of the host screen, with its own font
// size and background colour, built from its items every time the view
// redraws it.
#pragma once

#include "client/display/display_types.h"
#include "platform/windows.h"

class CScreenModifications {
 public:
  CScreenModifications() = default;
  ~CScreenModifications();
  CScreenModifications(const CScreenModifications&) = delete;
  CScreenModifications& operator=(const CScreenModifications&) = delete;

  // Geometry and font size; allocates the three grids for rows x columns
  // cells (none for 0 cells), empties the items, background 0, and clears
  // the grid with attribute 7. False without memory (the grid is then empty).
  bool SetSize(WORD rows, WORD columns, WORD fontSize);
  void Clear(DisplayAttribute attribute);

  WORD m_wRows = 0;
  WORD m_wColumns = 0;
  WORD m_wFontSize = 0;  // 0: the view's own size
  DWORD m_dwCellCapacity = 0;
  WORD* m_pChars = nullptr;
  ScriptingChars* m_pScriptingChars = nullptr;
  DisplayAttribute* m_pAttributes = nullptr;
  // The layout items; their kinds come with the reformatting runtime. A
  // layout without items is not shown.
  DWORD m_dwItemCount = 0;
  int32_t m_nCursorRow = 0;
  int32_t m_nCursorColumn = 0;
  BYTE m_bBackground = 0;  // palette index + 1; 0: the view's own

 private:
  void FreeGrids();
};

// Clears the layout's grid with the blank attribute and lets every item
// write itself from the host planes (stride host columns + 1). Returns 1.
int Build_reformatted_screen(CScreenModifications* layout, const WORD* chars,
                             const ScriptingChars* scripting, const DisplayAttribute* attributes,
                             int cursorRow, int cursorColumn, int rows, int columns,
                             DisplayAttribute blankAttribute);
// Fills the caller's rows x (columns + 1) cells with blanks, no scripting
// characters and attribute 7, then copies the overlapping part of the grid.
void Copy_reformatted_screen(const CScreenModifications* layout, WORD* chars,
                             ScriptingChars* scripting, DisplayAttribute* attributes, int rows,
                             int columns);
