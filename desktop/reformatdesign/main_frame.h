// The parts of Gridmorph's main frame and application that the document
// and its dialogs call. The program (its frame, panes and editor launch)
// fills in the rest; until then the calls below are stand-ins
// (frame_standins.cpp).
#pragma once

#include "platform/mfc/afx.h"

class CScreenGroup;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  // Refills the screen tree from the document (after undo, import, new
  // layouts).
  void RefreshTreePane();
  // Empties the screen tree (before all screens go).
  void ClearTree();
  // Forgets the tree item of a screen that is about to be destroyed.
  void DetachScreenFromTree(CScreenGroup* screen);
  // The tree control of the screen pane, null while there is none.
  HWND TreePaneWindow() const { return m_hTreePane; }

  HWND m_hTreePane = nullptr;
};

// The script editor a designer left running: its process and thread.
struct EditorProcess {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  DWORD processId = 0;
  DWORD threadId = 0;
};

class CGridmorphApp : public CWinApp {
 public:
  // 1 when a script editor started earlier still runs (its record copied
  // out and its window brought to the front), else 0.
  int ActivateRunningEditor(EditorProcess* out);

  // 1 while a document is opened through the framework's file-open path;
  // the close prompt is then not shown.
  int32_t m_bOpening = 0;
};

// The running designer's frame and application, null when there is none
// (tests, or another program).
CMainFrame* Gridmorph_main_frame();
CGridmorphApp* Gridmorph_app();
