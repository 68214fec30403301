// Frame windows: the main window of a document program with its menu,
// accelerators, toolbar, status bar and panes; the bars; and the command
// routing that runs from the active view through its document and the
// frame to the application, with the update handlers that enable, check
// and name menu items, toolbar buttons and status panes.
#pragma once

#include <vector>

#include "platform/mfc/common_controls.h"
#include "platform/mfc/doc.h"
#include "platform/mfc/ids.h"
#include "platform/mfc/wnd.h"

// Sent to every window of a frame after its document is set up.
#define WM_INITIALUPDATE 0x0364
// Sent to a frame's bars in idle time so that they update their states.
#define WM_IDLEUPDATECMDUI 0x0363

// Bar styles (the window style's bits for bars beside WS_CHILD and
// WS_VISIBLE). Bars dock at their edge; floating is not offered.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_TOP 0x0400L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_SIZE_DYNAMIC 0x0080L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

class CFrameWnd;
class CView;

// A bar along an edge of its frame.
class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  // The states of its items, from the frame's route.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {}
  // Its height along the edge; 0 while hidden.
  virtual int CalcHeight() const;
  // Told its width after the frame laid it out.
  virtual void OnLayout(int width) {}
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style) { m_dwStyle = style; }
  void EnableDocking(DWORD style) {}

  DWORD m_dwStyle = 0;

 protected:
  // Splits `style` into the window's part and the bar's.
  DWORD WindowStyle(DWORD style);
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  ~CToolBar() override;
  using CWnd::Create;
  using CWnd::CreateEx;
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* parent, DWORD controlStyle = TBSTYLE_FLAT,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, RECT borders = {}, UINT id = AFX_IDW_TOOLBAR);
  // Its buttons and pictures from toolbar resource `id` of the resource
  // handle.
  BOOL LoadToolBar(UINT id);
  CToolBarCtrl& GetToolBarCtrl() const;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

 private:
  mutable CToolBarCtrl control_;
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  ~CStatusBar() override;
  using CWnd::Create;
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  // One pane per id: ID_SEPARATOR for a pane of the program's own (the
  // first stretches), else a command whose string (or the framework's
  // word for the key indicators) sizes the pane.
  BOOL SetIndicators(const UINT* ids, int count);
  BOOL SetPaneText(int index, const WCHAR* text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  int GetCount() const { return static_cast<int>(panes_.size()); }
  CStatusBarCtrl& GetStatusBarCtrl() const;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
  void OnLayout(int width) override;

 private:
  struct Pane {
    UINT id;
    int width;
    CString text;
  };
  std::vector<Pane> panes_;
  mutable CStatusBarCtrl control_;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CFrameWnd() = default;
  ~CFrameWnd() override;

  // Makes the frame from resource `id`: its title from the document string
  // (or string `id`), its menu, accelerators and icon; `context` makes its
  // view. FALSE when it could not be made; the object is gone then when
  // it deletes itself (m_bAutoDelete).
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  using CWnd::Create;
  BOOL Create(const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect, CWnd* parent,
              const WCHAR* menuName, DWORD exStyle, CCreateContext* context);
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  int OnCreate(LPCREATESTRUCTW cs);
  // The panes: by default the context's view as pane AFX_IDW_PANE_FIRST.
  virtual BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context);
  // A view of the context's class as child `id`; null (after nothing
  // else) when it cannot be made.
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  // Bars along their edges, the first pane in what is left.
  virtual void RecalcLayout(BOOL notify = TRUE);

  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CDocument* GetActiveDocument();
  // The first update of every view, then the frame shown.
  void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  virtual void ActivateFrame(int command = -1);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  void SetTitle(const WCHAR* title) { m_strTitle = title; }
  CString GetTitle() const { return m_strTitle; }

  CControlBar* GetControlBar(UINT id) const;
  void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay = FALSE);
  void EnableDocking(DWORD style) {}
  void DockControlBar(CControlBar* bar) {}
  // The bars' states from their update handlers (idle time).
  void OnIdleUpdateCmdUI();
  // The prompt of command `id`: its string up to the line feed.
  virtual void GetMessageString(UINT id, CString& text) const;
  void SetMessageText(const WCHAR* text);
  // The views of the frame's panes, nested splitters included, in pane
  // order.
  std::vector<CView*> GetPaneViews() const;

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* update = nullptr) override;
  BOOL PreTranslateMessage(MSG* message) override;
  void PostNcDestroy() override;
  // Its toolbars' tips (the text after the line feed of the command's
  // string) and, for a bar with CBRS_FLYBY, the prompt of the button under
  // the pointer in the status bar.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // Handlers a program names in its own map where it wants them.
  void OnHelp();
  void OnHelpFinder();
  void OnHelpIndex();
  void OnContextHelp();

  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;
  BOOL m_bAutoMenuEnable = TRUE;
  BOOL m_bAutoDelete = TRUE;
  CString m_strTitle;

 protected:
  void OnClose();
  void OnDestroy();
  void OnSize(UINT type, int width, int height);
  void OnSetFocus(CWnd* old);
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  void OnMenuSelect(UINT id, UINT flags, HMENU menu);
  void OnDropFiles(HDROP drop);
  void OnViewToolBar();
  void OnViewStatusBar();
  void OnUpdateViewToolBar(CCmdUI* ui);
  void OnUpdateViewStatusBar(CCmdUI* ui);
  void OnUpdateKeyIndicator(CCmdUI* ui);
  void OnNextPane();
  void OnPrevPane();
  LRESULT OnIdleUpdateMessage(WPARAM, LPARAM);

  CView* m_pViewActive = nullptr;

 private:
  void ToggleBar(UINT id);
  void ActivatePane(bool previous);

  CCreateContext* creating_ = nullptr;
  bool* gone_ = nullptr;  // set when the object deletes itself
  bool menuPrompt_ = false;
};
