/*
 * Builds a single-document program around a list of text lines. Commands and the form change the
 * lines through NoteDoc, which marks itself modified and calls UpdateAllViews. The tree and the
 * page then reread the document in OnUpdate, while the form only logs the call. InitInstance has
 * to add the document template before it processes the command line, because that step makes the
 * document, the frame and its views.
 */
#include "tests/platform/mfc/notes_app.h"

namespace notes {

std::vector<std::string>& RouteLog() {
  static std::vector<std::string> log;
  return log;
}

// The sender is kept as a plain pointer, to be compared but not followed once its view may be
// gone.
std::vector<Heard>& UpdateLog() {
  static std::vector<Heard> log;
  return log;
}

// ---- the document

IMPLEMENT_DYNCREATE(NoteDoc, CDocument)

BEGIN_MESSAGE_MAP(NoteDoc, CDocument)
  ON_COMMAND(kAddLine, OnAddLine)
  ON_COMMAND(kRemoveLine, OnRemoveLine)
  ON_COMMAND(kBold, OnBold)
  ON_COMMAND(kLineCount, OnLineCount)
  ON_UPDATE_COMMAND_UI(kRemoveLine, OnUpdateRemoveLine)
  ON_UPDATE_COMMAND_UI(kBold, OnUpdateBold)
  ON_UPDATE_COMMAND_UI(kLineCount, OnUpdateLineCount)
  ON_COMMAND_RANGE(kRouteView, kRouteDocument, OnRoute)
END_MESSAGE_MAP()

void NoteDoc::AddLine(const CString& text, CView* sender) {
  // A full document drops the line silently, with no modified flag and no update.
  if (lines.size() >= kMaxLines) return;
  // Cutting here keeps each added line within the length that Serialize accepts on reading.
  lines.push_back(text.Left(kMaxLength));
  SetModifiedFlag();
  // UpdateAllViews skips the sender; a null sender means that all views hear of it.
  UpdateAllViews(sender, kHintLineAdded);
}

BOOL NoteDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  UpdateAllViews(nullptr, kHintEverything);
  return TRUE;
}

// A single-document program reuses one document object, so whatever belongs to the old file must
// be reset here. The framework also calls this before loading, which is why Serialize can simply
// append.
void NoteDoc::DeleteContents() {
  lines.clear();
  bold = false;
  if (updateOnDelete) UpdateAllViews(nullptr, kHintEverything);
}

void NoteDoc::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive << static_cast<BYTE>('Q') << static_cast<BYTE>('X') << static_cast<BYTE>('N') << static_cast<BYTE>('T');
    // The header takes 4 + 2 + 2 + 1 = 9 bytes. A line "ab" adds 2 for its length and 4 for its
    // units, so a document with that line alone takes 15.
    archive << static_cast<WORD>(1) << static_cast<WORD>(lines.size()) << static_cast<BYTE>(bold ? 1 : 0);
    for (const CString& line : lines) {
      archive << static_cast<WORD>(line.GetLength());
      for (int i = 0; i < line.GetLength(); ++i) archive << static_cast<WORD>(line[i]);
    }
    return;
  }
  BYTE magic[4] = {};
  for (BYTE& byte : magic) archive >> byte;
  WORD version = 0;
  WORD count = 0;
  BYTE boldByte = 0;
  archive >> version >> count >> boldByte;
  if (magic[0] != 'Q' || magic[1] != 'X' || magic[2] != 'N' || magic[3] != 'T' || version != 1 || count > kMaxLines)
    AfxThrowArchiveException(CArchiveException::badIndex);
  bold = boldByte != 0;
  for (WORD i = 0; i < count; ++i) {
    WORD length = 0;
    archive >> length;
    // Checked before any unit is read, so a damaged length cannot build a line longer than AddLine
    // would allow.
    if (length > kMaxLength) AfxThrowArchiveException(CArchiveException::badIndex);
    std::u16string text;
    for (WORD k = 0; k < length; ++k) {
      WORD unit = 0;
      archive >> unit;
      text += static_cast<char16_t>(unit);
    }
    lines.push_back(CString(text));
  }
}

void NoteDoc::OnAddLine() {
  CString text;
  text.Format(u"Line %d", static_cast<int>(lines.size()) + 1);
  AddLine(text);
}

void NoteDoc::OnRemoveLine() {
  // OnUpdateRemoveLine disables the item when there are no lines, but a command sent directly
  // still gets here, and pop_back needs an element.
  if (lines.empty()) return;
  lines.pop_back();
  SetModifiedFlag();
  UpdateAllViews(nullptr, kHintEverything);
}

void NoteDoc::OnBold() {
  bold = !bold;
  SetModifiedFlag();
  UpdateAllViews(nullptr, kHintEverything);
}

void NoteDoc::OnUpdateRemoveLine(CCmdUI* ui) { ui->Enable(!lines.empty()); }

void NoteDoc::OnUpdateBold(CCmdUI* ui) { ui->SetCheck(bold ? 1 : 0); }

// Uses the menu item as a label: its text follows the count and it stays disabled.
void NoteDoc::OnUpdateLineCount(CCmdUI* ui) {
  CString text;
  text.Format(u"Lines: %d", static_cast<int>(lines.size()));
  ui->SetText(text);
  ui->Enable(FALSE);
}

// ---- the views

IMPLEMENT_DYNCREATE(NoteListView, CTreeView)

BOOL NoteListView::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= TVS_HASLINES | TVS_SHOWSELALWAYS;
  return CTreeView::PreCreateWindow(cs);
}

void NoteListView::OnUpdate(CView* sender, LPARAM hint, CObject*) {
  UpdateLog().push_back({"list", sender, hint});
  CTreeCtrl& tree = GetTreeCtrl();
  // The tree is rebuilt whatever the hint says, so its selection does not survive an update.
  tree.DeleteAllItems();
  if (GetNoteDoc() == nullptr) return;
  for (const CString& line : GetNoteDoc()->lines) tree.InsertItem(line);
}

IMPLEMENT_DYNCREATE(NotePageView, CScrollView)

BEGIN_MESSAGE_MAP(NotePageView, CScrollView)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
  ON_COMMAND_RANGE(kRouteView, kRouteView, OnRoute)
END_MESSAGE_MAP()

void NotePageView::OnInitialUpdate() {
  // The scroll view needs a mapping mode and size before its first update. The base call then runs
  // OnUpdate, which sets the real height.
  SetScrollSizes(MM_TEXT, SIZE{400, 16});
  CScrollView::OnInitialUpdate();
}

void NotePageView::OnUpdate(CView* sender, LPARAM hint, CObject*) {
  UpdateLog().push_back({"page", sender, hint});
  const int count = GetNoteDoc() != nullptr ? static_cast<int>(GetNoteDoc()->lines.size()) : 0;
  // Three lines give 16 * 3 + 8 = 56 pixels, which leaves the 4 pixel margin of OnDraw above and
  // below. An empty document counts as one line, 24 pixels.
  SetScrollSizes(MM_TEXT, SIZE{400, 16 * std::max(1, count) + 8});
  Invalidate(TRUE);
}

void NotePageView::OnDraw(CDC* dc) {
  NoteDoc* doc = GetNoteDoc();
  if (doc == nullptr) return;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(doc->bold ? RGB(0, 0, 0) : RGB(0, 0, 160));
  for (size_t i = 0; i < doc->lines.size(); ++i) dc->TextOut(8, 4 + 16 * static_cast<int>(i), doc->lines[i]);
}

BOOL NotePageView::OnPreparePrinting(CPrintInfo* info) {
  if (refusePrinting) {
    AfxMessageBox(u"Printing not available.");
    return FALSE;
  }
  const int count = GetNoteDoc() != nullptr ? static_cast<int>(GetNoteDoc()->lines.size()) : 0;
  // Rounds up to whole pages: 40 lines give 79 / 40 = 1, 41 give 80 / 40 = 2, and none is raised
  // to 1. Set before DoPreparePrinting so that the print dialog can show the range.
  info->SetMaxPage(static_cast<UINT>(std::max(1, (count + kLinesPerPage - 1) / kLinesPerPage)));
  return DoPreparePrinting(info);
}

void NotePageView::OnPrint(CDC* dc, CPrintInfo* info) {
  NoteDoc* doc = GetNoteDoc();
  if (doc == nullptr) return;
  // Pages count from 1, so page 2 starts at line index 40 and its first row is again at 50.
  const size_t first = static_cast<size_t>(info->m_nCurPage - 1) * kLinesPerPage;
  for (size_t i = first; i < doc->lines.size() && i < first + kLinesPerPage; ++i)
    dc->TextOut(50, 50 + 20 * static_cast<int>(i - first), doc->lines[i]);
}

IMPLEMENT_DYNCREATE(NoteFormView, CFormView)

BEGIN_MESSAGE_MAP(NoteFormView, CFormView)
  ON_BN_CLICKED(kFormAdd, OnAdd)
END_MESSAGE_MAP()

void NoteFormView::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kFormEdit, typed);
  // Must directly follow the exchange of its own control, as a failed check returns the focus to
  // the control exchanged last.
  DDV_MaxChars(dx, typed, 40);
}

void NoteFormView::OnUpdate(CView* sender, LPARAM hint, CObject*) { UpdateLog().push_back({"form", sender, hint}); }

void NoteFormView::OnAdd() {
  // UpdateData brings typed up to date from the edit box; until then it holds the text of the last
  // exchange.
  if (!UpdateData(TRUE) || typed.IsEmpty()) return;
  static_cast<NoteDoc*>(GetDocument())->AddLine(typed, this);
  typed.Empty();
  UpdateData(FALSE);
}

// ---- the frame

IMPLEMENT_DYNCREATE(NoteFrame, CFrameWnd)

const CRuntimeClass* NoteFrame::listClass = RUNTIME_CLASS(NoteListView);

// The route ranges overlap, and the first level asked wins. The active view comes first, then the
// document, the frame and the application, so kRouteFrame passes the view and the document and
// stops here.
BEGIN_MESSAGE_MAP(NoteFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_UPDATE_COMMAND_UI(kLinesPane, OnUpdateLinesPane)
  ON_COMMAND(ID_HELP_FINDER, OnHelpFinder)
  ON_COMMAND(ID_HELP, OnHelp)
  ON_COMMAND_RANGE(kRouteView, kRouteFrame, OnRoute)
END_MESSAGE_MAP()

int NoteFrame::OnCreate(LPCREATESTRUCTW cs) {
  // The base call runs OnCreateClient, so the splitters and views exist before the bars. Returning
  // -1 makes the creation of the window fail.
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
      !toolBar.LoadToolBar(kResource))
    return -1;
  static const UINT indicators[] = {ID_SEPARATOR, kLinesPane, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
  if (!statusBar.Create(this) || !statusBar.SetIndicators(indicators, 4)) return -1;
  RecalcLayout();
  return 0;
}

BOOL NoteFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  if (!outer.CreateStatic(this, 1, 2)) return FALSE;
  if (!outer.CreateView(0, 0, listClass, SIZE{150, 0}, context)) return FALSE;
  // The inner splitter is a child of the outer one and takes the id of cell (0, 1), by which the
  // outer splitter finds its pane.
  if (!inner.CreateStatic(&outer, 2, 1, WS_CHILD | WS_VISIBLE, static_cast<UINT>(outer.IdFromRowCol(0, 1))))
    return FALSE;
  if (!inner.CreateView(0, 0, context->m_pNewViewClass, SIZE{0, 200}, context)) return FALSE;
  if (!inner.CreateView(1, 0, RUNTIME_CLASS(NoteFormView), SIZE{0, 0}, context)) return FALSE;
  outer.SetColumnInfo(0, 150, 0);
  inner.SetRowInfo(0, 200, 20);
  outer.RecalcLayout();
  // Making the page active lets the print commands and kRouteView reach it first.
  SetActiveView(static_cast<CView*>(inner.GetPane(0, 0)), FALSE);
  return TRUE;
}

void NoteFrame::OnUpdateLinesPane(CCmdUI* ui) {
  NoteDoc* doc = dynamic_cast<NoteDoc*>(GetActiveDocument());
  CString text;
  text.Format(u"Lines: %d", doc != nullptr ? static_cast<int>(doc->lines.size()) : 0);
  ui->SetText(text);
}

// ---- the application

BEGIN_MESSAGE_MAP(NoteApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
  ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND_RANGE(kRouteView, kRouteApp, OnRoute)
END_MESSAGE_MAP()

BOOL NoteApp::InitInstance() {
  InitCommonControls();
  SetRegistryKey(u"Quorvane");
  // Has to follow SetRegistryKey, since the list of up to four recent files is read from the place
  // that call chooses.
  LoadStdProfileSettings(4);
  AddDocTemplate(new CSingleDocTemplate(kResource, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(NoteFrame),
                                        RUNTIME_CLASS(NotePageView)));
  CCommandLineInfo info;
  ParseCommandLine(info);
  // This makes the main window, so m_pMainWnd can be used only after it succeeds; returning FALSE
  // ends the program.
  if (!ProcessShellCommand(info)) return FALSE;
  m_pMainWnd->SetWindowPos(nullptr, 0, 0, 640, 440, SWP_NOMOVE | SWP_NOZORDER);
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  m_pMainWnd->DragAcceptFiles();
  return TRUE;
}

void NoteApp::OnAppAbout() { AfxMessageBox(u"Notes: the document framework's test program.", MB_ICONINFORMATION); }

}  // namespace notes
