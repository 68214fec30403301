// Static splitters: a grid of panes, each a view or another splitter, with
// bars between them that a person drags to share the room anew.
#pragma once

#include <vector>

#include "platform/mfc/doc.h"
#include "platform/mfc/ids.h"
#include "platform/mfc/wnd.h"

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
 public:
  CSplitterWnd() = default;
  ~CSplitterWnd() override = default;

  // A grid of `rows` by `columns` panes (at most 16 each) as child `id` of
  // `parent`.
  BOOL CreateStatic(CWnd* parent, int rows, int columns, DWORD style = WS_CHILD | WS_VISIBLE,
                    UINT id = AFX_IDW_PANE_FIRST);
  // A view of `viewClass` in a pane, `size` its first width and height;
  // FALSE when it cannot be made.
  virtual BOOL CreateView(int row, int column, const CRuntimeClass* viewClass, SIZE size, CCreateContext* context);
  void DeleteView(int row, int column);
  // The width (height) a column (row) takes, and the least it keeps; a
  // column whose ideal is below its least is laid out 0 wide.
  void SetColumnInfo(int column, int ideal, int minimum);
  void SetRowInfo(int row, int ideal, int minimum);
  // The laid out width (height) and the least.
  void GetColumnInfo(int column, int& current, int& minimum) const;
  void GetRowInfo(int row, int& current, int& minimum) const;
  int GetRowCount() const { return static_cast<int>(rows_.size()); }
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  CWnd* GetPane(int row, int column) const;
  int IdFromRowCol(int row, int column) const { return AFX_IDW_PANE_FIRST + row * 16 + column; }
  BOOL IsChildPane(CWnd* window, int* row, int* column) const;
  virtual void RecalcLayout();
  // The bar's width between panes.
  int m_cxSplitter = 6;
  int m_cySplitter = 6;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Track {
    int ideal = 0;
    int minimum = 0;
    int current = 0;
  };
  // The bar under a client point: its column (or row) before it; -1 none.
  int ColumnBarAt(int x) const;
  int RowBarAt(int y) const;
  static void Lay(std::vector<Track>& tracks, int room, int bar);

  std::vector<Track> rows_;
  std::vector<Track> columns_;
  int draggingColumn_ = -1;
  int draggingRow_ = -1;
};
