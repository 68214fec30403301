// Automation of the document framework for tests (and the session
// monitor's prompts later): the active view and document of a frame, menu
// items' states as update handlers leave them, the bars' idle update and
// the splitters' pane sizes. Toolbar buttons and status panes are read
// and driven through platform/ui/automation.h (ClickToolbarButton,
// ToolbarButtonState, StatusPaneText); menu commands are chosen through
// its ChooseMenu.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/doc.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/splitter.h"
#include "platform/mfc/view.h"

namespace qx::mfc {

CFrameWnd* FrameOf(HWND frame);
CView* ActiveView(HWND frame);
CDocument* ActiveDocument(HWND frame);

struct MenuItemState {
  bool found = false;
  UINT id = 0;
  bool enabled = false;
  bool checked = false;
  std::u16string text;  // as shown, with its accelerator after a tab
};
// The item at `path` ("&Edit", "&Bold") of the window's menu bar after
// the menus on the way were opened as for a person (WM_INITMENU and
// WM_INITMENUPOPUP, so their update handlers ran); the menus are closed
// again without choosing. Texts as written, without the part after a tab.
MenuItemState MenuItem(HWND window, const std::vector<std::u16string>& path);

// The idle pass's update of the frame's toolbar and status bar.
void UpdateBars(HWND frame);

struct PaneSizes {
  std::vector<int> columns;  // laid out widths
  std::vector<int> rows;     // laid out heights
};
PaneSizes SplitterPaneSizes(HWND splitter);

}  // namespace qx::mfc
