/*
 * Builds the main window around the document and switches between keyboard files. Creation runs
 * through OnCreate, which makes the toolbar, the file list and the status bar, and OnCreateClient,
 * which makes the two panes and gives them pointers to each other; LoadFrame then swaps the menu
 * in administrator mode. A choice in the list goes from OnFileChosen, which lets the document
 * save, to ChooseFile, which opens the file. remembered_ holds the last entry that opened, so a
 * refused or failed choice can be put back.
 */
#include "desktop/kbdesign/kb_frame.h"

#include <algorithm>

#include "desktop/kbdesign/kb_document.h"
#include "desktop/kbdesign/kb_ids.h"
#include "desktop/kbdesign/kb_keyview.h"
#include "desktop/kbdesign/kb_text.h"
#include "desktop/kbdesign/kb_view.h"

bool CMainFrame::administrator = false;

// A folder without matches counts as success with no names, which tells it apart from a folder
// that cannot be read. Names come without a path and hold only while the current folder stays the
// same.
bool Kb_list_keyboard_files(std::vector<std::u16string>* names) {
  names->clear();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"*.kb", &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    // "*.kb" also finds names that only start their extension with kb.
    const std::u16string name = found.cFileName;
    // Without this check size() - 3 would wrap around for a name of one or two characters.
    if (name.size() < 3) continue;
    const std::u16string ext = name.substr(name.size() - 3);
    if (ext != u".kb" && ext != u".KB" && ext != u".Kb" && ext != u".kB") continue;
    names->push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names->begin(), names->end(), [](const std::u16string& a, const std::u16string& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
  });
  return true;
}

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_CBN_SELCHANGE(IDC_KB_FILE_LIST, OnFileChosen)
  ON_MESSAGE(WM_KB_COMPILE, OnCompile)
  ON_COMMAND(ID_APP_ABOUT, OnAbout)
  ON_COMMAND(ID_HELP_FINDER, OnHelpFinder)
  ON_COMMAND(ID_HELP_INDEX, OnHelpIndex)
  ON_COMMAND(ID_HELP, OnHelp)
  ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
  ON_COMMAND(ID_DEFAULT_HELP, OnHelpFinder)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCTW cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  const UINT bar = administrator ? IDR_BRANTOME_ADMIN : IDR_BRANTOME;
  if (!toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
      !toolBar.LoadToolBar(bar))
    return -1;
  // The list takes the place of a toolbar button, so the toolbar must be loaded first; returning
  // -1 makes the window's creation fail.
  if (!administrator && !FillFileList()) return -1;
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  if (!statusBar.Create(this) || !statusBar.SetIndicators(indicators, 4)) return -1;
  EnableDocking(CBRS_ALIGN_ANY);
  RecalcLayout();
  return 0;
}

BOOL CMainFrame::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  if (!CFrameWnd::LoadFrame(id, style, parent, context)) return FALSE;
  if (administrator) {
    // The full File menu in place of the template's, which the framework
    // puts in once the window is made.
    HMENU full = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_BRANTOME_ADMIN));
    // SetMenu does not free the menu it replaces, so the old handle is taken first and destroyed
    // once it is no longer in use.
    HMENU old = ::GetMenu(m_hWnd);
    ::SetMenu(m_hWnd, full);
    if (old) DestroyMenu(old);
  }
  return TRUE;
}

bool CMainFrame::FillFileList() {
  std::vector<std::u16string> names;
  if (!Kb_list_keyboard_files(&names)) return false;
  // Position 11 becomes a place 150 pixels wide holding the list.
  HWND bar = toolBar.GetSafeHwnd();
  ::SendMessageW(bar, TB_DELETEBUTTON, 11, 0);
  // For a separator iBitmap is the width in pixels, not an image index.
  TBBUTTON place{};
  place.iBitmap = 150;
  place.idCommand = IDC_KB_FILE_LIST;
  place.fsStyle = TBSTYLE_SEP;
  ::SendMessageW(bar, TB_INSERTBUTTON, 11, reinterpret_cast<LPARAM>(&place));
  RECT rect{};
  ::SendMessageW(bar, TB_GETITEMRECT, 11, reinterpret_cast<LPARAM>(&rect));
  // A drop-down list takes its height with the list opened, so the 400 pixels are room for the
  // entries.
  rect.bottom = rect.top + 400;
  if (!fileList_.Create(u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, rect,
                        &toolBar, IDC_KB_FILE_LIST))
    return false;
  fileList_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  // CBS_SORT lets the box order the entries itself, so the indexes used elsewhere are places in
  // the box, not in names.
  for (const std::u16string& name : names) fileList_.AddString(name.c_str());
  return true;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  if (!splitter.CreateStatic(this, 1, 2)) return FALSE;
  if (!splitter.CreateView(0, 0, RUNTIME_CLASS(CKeyView), SIZE{350, 350}, context)) return FALSE;
  if (!splitter.CreateView(0, 1, RUNTIME_CLASS(CBrantomeView), SIZE{0, 0}, context)) return FALSE;
  splitter.SetColumnInfo(0, 350, 180);
  splitter.RecalcLayout();
  form_ = dynamic_cast<CKeyView*>(splitter.GetPane(0, 0));
  keyboard_ = dynamic_cast<CBrantomeView*>(splitter.GetPane(0, 1));
  if (form_ && keyboard_) {
    form_->keyboardView = keyboard_;
    keyboard_->form = form_;
  }
  SetActiveView(keyboard_, FALSE);
  return TRUE;
}

// SetCurSel sends no CBN_SELCHANGE, so setting the choice here does not lead back into
// OnFileChosen.
bool CMainFrame::ChooseFile(int index) {
  if (!fileList_.GetSafeHwnd() || index < 0 || index >= fileList_.GetCount()) return false;
  fileList_.SetCurSel(index);
  CString name;
  fileList_.GetLBText(index, name);
  if (AfxGetApp()->OpenDocumentFile(name) == nullptr) {
    fileList_.SetCurSel(remembered_);
    return false;
  }
  remembered_ = index;
  return true;
}

bool CMainFrame::ShowChosenFile(const CString& path) {
  if (!fileList_.GetSafeHwnd()) return false;
  const std::u16string whole(path.GetString());
  // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole text is the name;
  // C:\kb\Main.kb gives Main.kb.
  const CString name(whole.substr(whole.find_last_of(u"\\/") + 1).c_str());
  for (int index = 0; index < fileList_.GetCount(); ++index) {
    CString entry;
    fileList_.GetLBText(index, entry);
    if (entry.CompareNoCase(name) != 0) continue;
    fileList_.SetCurSel(index);
    remembered_ = index;
    return true;
  }
  return false;
}

void CMainFrame::OnFileChosen() {
  const int chosen = fileList_.GetCurSel();
  CDocument* doc = GetActiveDocument();
  // The box already shows the new choice by now, so a cancelled save has to put the old one back.
  if (chosen < 0 || (doc && !doc->SaveModified())) {
    fileList_.SetCurSel(remembered_);
    return;
  }
  // The question was answered: open without asking again.
  if (doc) doc->SetModifiedFlag(FALSE);
  ChooseFile(chosen);
}

LRESULT CMainFrame::OnCompile(WPARAM, LPARAM) {
  auto* doc = dynamic_cast<CBrantomeDoc*>(GetActiveDocument());
  if (doc) doc->CompileLastWritten();
  return 0;
}

void CMainFrame::OnAbout() {
  class CAboutDlg : public CDialog {
   public:
    CAboutDlg() : CDialog(IDD_KB_ABOUT) {}
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      HANDLE icon = LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_BRANTOME), IMAGE_ICON, 32, 32, 0);
      if (icon) ::SendDlgItemMessageW(m_hWnd, 1100, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
      return TRUE;
    }
  } about;
  about.DoModal();
}
