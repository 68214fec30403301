// Gridmorph's main frame and application. The frame splits its client
// area into the screen tree, the modified and initial screens and the
// details pane, carries the toolbar and status bar, keeps the tree's
// display preferences in the profile, completes the Edit and View menus
// before they open, and falls back to the main help topic. The application
// starts the program and owns the launch of the script editor.
#pragma once

#include <string>

#include "platform/mfc/afx.h"

class CInitialScreenView;
class CScreenGroup;
class CTreeScreensView;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  DECLARE_MESSAGE_MAP()
 public:
  CMainFrame();

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  int OnCreate(LPCREATESTRUCTW cs);
  BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;
  void HtmlHelp(DWORD_PTR data, UINT command = 0x000F) override;

  // Refills the screen tree from the document (after undo, import, new
  // layouts).
  void RefreshTreePane();
  // Empties the screen tree (before all screens go).
  void ClearTree();
  // Forgets the tree item of a screen that is about to be destroyed.
  void DetachScreenFromTree(CScreenGroup* screen);
  void DeleteCollectionByPath(const std::string& path);
  std::string GetCurrentCollectionPath() const;
  // "Screen - %s" in the title bar, and the project file's path.
  void SetScreenTitle(const CString& name);
  int GetThumbnailFontSize() const { return m_bSmallThumbnails ? 3 : 5; }
  void FitTreeToThumbnails(HIMAGELIST list);
  void KeepDetailsPaneShown();
  void AskForThumbnails();
  // The tree control of the screen pane, null while there is none.
  HWND TreePaneWindow() const;
  CTreeScreensView* TreePane() const { return m_pTreePane; }
  CSplitterWnd& OuterSplitter() { return m_wndOuter; }

  // The tree commands (the tree pane passes its own to these).
  void OnViewTree();
  void OnViewTreeThumbnails();
  void OnViewTreeButtons();
  void OnViewLargeThumbnails();
  void OnViewSmallThumbnails();
  void OnAddCollection();
  void OnRenameCollection();
  void OnDeleteCollection();
  void OnUpdateViewTree(CCmdUI* ui);
  void OnUpdateViewTreeThumbnails(CCmdUI* ui);
  void OnUpdateViewTreeButtons(CCmdUI* ui);
  void OnUpdateViewLargeThumbnails(CCmdUI* ui);
  void OnUpdateViewSmallThumbnails(CCmdUI* ui);
  void OnUpdateAddCollection(CCmdUI* ui);
  void OnUpdateRenameCollection(CCmdUI* ui);
  void OnUpdateDeleteCollection(CCmdUI* ui);
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  // Edit > Mark Cells: the captured pane takes the keys to mark cells.
  void OnMarkCells();
  void OnUpdateMarkCells(CCmdUI* ui);
  // The captured-screen pane, null before the panes are made.
  CInitialScreenView* CapturedPane() const;

  CSplitterWnd m_wndOuter;
  CSplitterWnd m_wndInner;
  CSplitterWnd m_wndMiddle;
  CTreeScreensView* m_pTreePane = nullptr;
  bool m_bShowThumbnails = true;
  int m_nSavedTreeWidth = 0;
  bool m_bThumbnailsBuilt = false;
  bool m_bSmallThumbnails = true;
  bool m_bShowTreeButtons = false;
  bool m_bShowTree = true;
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;

 private:
  void RebuildTreePane();
  void ApplyTreeButtons();
  int TreePaneWidth() const;
  void SetTreeColumn(int width);
  void WriteFlag(const WCHAR* entry, bool value);
};

// The script editor a designer left running: its process and thread.
struct EditorProcess {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  DWORD processId = 0;
  DWORD threadId = 0;
};

class CGridmorphApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  CGridmorphApp();
  ~CGridmorphApp() override;
  BOOL InitInstance() override;
  int ExitInstance() override;

  // 1 when a script editor started earlier still runs (its record copied
  // out and its window brought to the front), else 0.
  int ActivateRunningEditor(EditorProcess* out);
  // 1 when the editor ended, 0 when the designer now keeps it running in
  // the background (with `mayDetach`).
  int WaitForEditor(const CString& script, const CString& commandLine, EditorProcess* process, HWND owner,
                    bool mayDetach);
  void ResetEditor();
  void OnAppAbout();
  // The help topic shown for a requested one.
  static DWORD_PTR HelpTopicFor(DWORD_PTR topic) { return topic == 0x1E143 ? 0x1E142 : topic; }

  // 1 while a document is opened through the framework's file-open path;
  // the close prompt is then not shown.
  int32_t m_bOpening = 0;
  CString m_editorScript;
  CString m_editorCommandLine;
  EditorProcess m_editor;
};

// Whether the command line asks for the installed-for-Windows set-up:
// "-WinInstall" anywhere, also inside another word.
bool Is_win_install(const WCHAR* commandLine);
extern bool g_bInstalledForWindows;

// The running designer's frame and application, null when there is none
// (tests, or another program).
CMainFrame* Gridmorph_main_frame();
CGridmorphApp* Gridmorph_app();
