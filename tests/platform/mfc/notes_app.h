// The document framework's test program: a notes document that keeps
// lines in a small binary file, shown in a frame with a toolbar, a status
// bar and nested splitters (a tree of the lines, the page they print on,
// and a form that adds a line).
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/afx.h"

namespace notes {

inline constexpr UINT kResource = 320;
inline constexpr UINT kFormTemplate = 330;
inline constexpr UINT kAddLine = 32771;
inline constexpr UINT kRemoveLine = 32772;
inline constexpr UINT kBold = 32773;
inline constexpr UINT kLineCount = 32774;
inline constexpr UINT kUnhandled = 32775;
inline constexpr UINT kLinesPane = 32776;
inline constexpr int kFormEdit = 1201;
inline constexpr int kFormAdd = 1202;
// Update hints: a line was added (the object is none), everything changed.
inline constexpr LPARAM kHintLineAdded = 1;
inline constexpr LPARAM kHintEverything = 2;
inline constexpr int kLinesPerPage = 40;

// Commands that every level of the route handles from its own level on
// (kRouteView: view, document, frame and application; kRouteApp: only the
// application); each handler writes its level's name into RouteLog().
inline constexpr UINT kRouteView = 33001;
inline constexpr UINT kRouteDocument = 33002;
inline constexpr UINT kRouteFrame = 33003;
inline constexpr UINT kRouteApp = 33004;
inline constexpr UINT kRouteNobody = 33005;
std::vector<std::string>& RouteLog();

// What each view heard of the document: sender, hint.
struct Heard {
  std::string view;
  CView* sender;
  LPARAM hint;
};
std::vector<Heard>& UpdateLog();

class NoteDoc : public CDocument {
  DECLARE_DYNCREATE(NoteDoc)
  DECLARE_MESSAGE_MAP()
 public:
  void AddLine(const CString& text, CView* sender = nullptr);
  BOOL OnNewDocument() override;
  void DeleteContents() override;
  // "QXNT", u16 version 1, u16 count, then each line: u16 length and its
  // UTF-16 units. At most kMaxLines lines of kMaxLength units.
  void Serialize(CArchive& archive) override;

  static constexpr WORD kMaxLines = 1000;
  static constexpr WORD kMaxLength = 1024;
  std::vector<CString> lines;
  bool bold = false;
  // Set to make DeleteContents tell the views (as some programs do).
  bool updateOnDelete = false;

 protected:
  void OnAddLine();
  void OnRemoveLine();
  void OnBold();
  void OnUpdateRemoveLine(CCmdUI* ui);
  void OnUpdateBold(CCmdUI* ui);
  void OnUpdateLineCount(CCmdUI* ui);
  void OnLineCount() {}
  void OnRoute() { RouteLog().push_back("document"); }
};

// The lines as a tree, one item a line.
class NoteListView : public CTreeView {
  DECLARE_DYNCREATE(NoteListView)
 public:
  NoteDoc* GetNoteDoc() const { return static_cast<NoteDoc*>(GetDocument()); }
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
};

// The lines as they print: 16 pixels a line, 40 lines a page.
class NotePageView : public CScrollView {
  DECLARE_DYNCREATE(NotePageView)
  DECLARE_MESSAGE_MAP()
 public:
  NoteDoc* GetNoteDoc() const { return static_cast<NoteDoc*>(GetDocument()); }
  void OnDraw(CDC* dc) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  // Set to refuse printing as a tool that offers none does.
  bool refusePrinting = false;

 protected:
  void OnRoute() { RouteLog().push_back("view"); }
};

// A line typed and added.
class NoteFormView : public CFormView {
  DECLARE_DYNCREATE(NoteFormView)
  DECLARE_MESSAGE_MAP()
 public:
  NoteFormView() : CFormView(kFormTemplate) {}
  void DoDataExchange(CDataExchange* dx) override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  CString typed;

 protected:
  void OnAdd();
};

class NoteFrame : public CFrameWnd {
  DECLARE_DYNCREATE(NoteFrame)
  DECLARE_MESSAGE_MAP()
 public:
  int OnCreate(LPCREATESTRUCTW cs);
  BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;
  CToolBar toolBar;
  CStatusBar statusBar;
  CSplitterWnd outer;  // 1 x 2: the list, then the inner splitter
  CSplitterWnd inner;  // 2 x 1: the page over the form
  // Set to make the frame's first view a class that cannot be made.
  static const CRuntimeClass* listClass;

 protected:
  void OnUpdateLinesPane(CCmdUI* ui);
  void OnRoute() { RouteLog().push_back("frame"); }
};

class NoteApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  NoteApp() : CWinApp(u"Notes") {}
  BOOL InitInstance() override;
  // The frame's window, null when none.
  HWND Frame() const { return m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr; }
  NoteFrame* MainFrame() const { return dynamic_cast<NoteFrame*>(m_pMainWnd); }

 protected:
  void OnAppAbout();
  void OnRoute() { RouteLog().push_back("app"); }
};

}  // namespace notes
