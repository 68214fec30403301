/*
 * Drives the platform's property sheets from page and sheet objects. MakeSheet turns the added
 * pages into platform handles and starts the sheet; the platform then calls SheetCallback, which
 * ties the sheet window to its CPropertySheet, and QxFrameworkPageProc, which ties a page window
 * to its CPropertyPage. From then on OnNotify turns the sheet's notifications into the page's
 * virtual handlers, and their answers into the platform's results. pages_ follows the open sheet's
 * page order, except while a removed only page lingers in leaving_.
 */
#include "platform/mfc/propsheet.h"

#include <algorithm>

#include "platform/mfc/app.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

namespace {

// The sheet whose window the platform is making on this thread: its
// creation callback carries no data of ours.
thread_local CPropertySheet* t_sheetBeingMade = nullptr;

}  // namespace

// ---- CPropertyPage

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  m_psp.dwSize = sizeof(m_psp);
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.pszTemplate = MAKEINTRESOURCEW(templateId);
  m_psp.pfnDlgProc = &QxFrameworkPageProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  // pszTitle points into caption_, so that string must stay unchanged while m_psp is in use. If
  // the text cannot be loaded, the template's own title is shown.
  if (captionId != 0 && caption_.LoadString(captionId)) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = caption_;
  }
}

INT_PTR QxFrameworkPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // For a sheet's page, lParam points to the page's PROPSHEETPAGEW, whose own lParam carries the
    // object the constructor stored there.
    const PROPSHEETPAGEW* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    CPropertyPage* page = sheetPage != nullptr ? reinterpret_cast<CPropertyPage*>(sheetPage->lParam) : nullptr;
    if (page == nullptr || !page->Attach(window)) return TRUE;
    // The window is new even if the page was shown in an earlier sheet, so its first activation
    // must skip the refresh again.
    page->activatedBefore_ = false;
    return page->OnInitDialog();
  }
  return QxFrameworkDlgProc(window, message, wParam, lParam);
}

BOOL CPropertyPage::OnSetActive() {
  if (activatedBefore_) UpdateData(FALSE);
  activatedBefore_ = true;
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  // The map has the first word; the sheet's notifications come after.
  if (CDialog::OnNotify(wParam, lParam, result)) return TRUE;
  // A refusal is -1 for activation but TRUE for leaving and cancelling: there the platform asks
  // whether to prevent the step, the reverse of what the handlers return.
  switch (header->code) {
    case PSN_SETACTIVE:
      *result = OnSetActive() ? 0 : -1;
      return TRUE;
    case PSN_KILLACTIVE:
      *result = OnKillActive() ? FALSE : TRUE;
      return TRUE;
    case PSN_APPLY:
      *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
      return TRUE;
    case PSN_QUERYCANCEL:
      *result = OnQueryCancel() ? FALSE : TRUE;
      return TRUE;
    case PSN_RESET:
      OnReset();
      *result = 0;
      return TRUE;
    default:
      return FALSE;
  }
}

void CPropertyPage::SetModified(BOOL changed) {
  HWND sheet = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
  if (sheet != nullptr) ::SendMessageW(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// ---- CPropertySheet

CPropertySheet::CPropertySheet(const WCHAR* caption, CWnd* parent, UINT selectPage) : caption_(caption) {
  Init(parent, selectPage);
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) {
  caption_.LoadString(captionId);
  Init(parent, selectPage);
}

void CPropertySheet::Init(CWnd* parent, UINT selectPage) {
  parent_ = parent;
  m_psh.dwSize = sizeof(m_psh);
  m_psh.dwFlags = PSH_DEFAULT;
  m_psh.nStartPage = selectPage;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

int CPropertySheet::GetActiveIndex() const {
  // Without a window this is the page the sheet would open on; a start page out of range counts as
  // 0, such as 5 with 3 pages.
  if (m_hWnd == nullptr) return static_cast<int>(m_psh.nStartPage) < GetPageCount() ? static_cast<int>(m_psh.nStartPage) : 0;
  HWND current = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (current != nullptr && pages_[i]->m_hWnd == current) return static_cast<int>(i);
  }
  // The page on screen is not in the list, as after RemovePage took the only one.
  return -1;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (m_hWnd == nullptr) {
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  if (index == GetActiveIndex()) return TRUE;
  ::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
  // The current page may refuse in OnKillActive, so the sheet is asked again which page it shows.
  return GetActiveIndex() == index ? TRUE : FALSE;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (page == nullptr || GetPageIndex(page) >= 0) return;
  pages_.push_back(page);
  if (m_hWnd == nullptr) return;
  page->m_psp.hInstance = AfxGetResourceHandle();
  HPROPSHEETPAGE made = CreatePropertySheetPageW(&page->m_psp);
  if (made == nullptr || !::SendMessageW(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(made))) {
    // The sheet did not take it: it is not one of its pages.
    if (made != nullptr) DestroyPropertySheetPage(made);
    pages_.pop_back();
    return;
  }
  // The handle is the sheet's now: it frees it with the page.
  if (leaving_ != nullptr) {
    // The removed only page is first in the sheet: the new one takes its
    // place on screen (its window is made now, the old one goes).
    leaving_ = nullptr;
    ::SendMessageW(m_hWnd, PSM_REMOVEPAGE, 0, 0);
  }
}

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  if (m_hWnd != nullptr) {
    if (GetPageCount() == 1) {
      leaving_ = pages_.front();
      pages_.clear();
      return;
    }
    if (index == GetActiveIndex()) {
      // With 3 pages, removing current page 1 moves to 2, and removing current page 2 moves back
      // to 1. At least two pages remain here, so a neighbour exists.
      int other = index + 1 < GetPageCount() ? index + 1 : index - 1;
      if (!SetActivePage(other)) return;
    }
    ::SendMessageW(m_hWnd, PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
  }
  pages_.erase(pages_.begin() + index);
}

INT_PTR CPropertySheet::MakeSheet(DWORD flags) {
  if (pages_.empty()) return -1;
  std::vector<HPROPSHEETPAGE> handles;
  for (CPropertyPage* page : pages_) {
    page->m_psp.hInstance = AfxGetResourceHandle();
    HPROPSHEETPAGE made = CreatePropertySheetPageW(&page->m_psp);
    // Until PropertySheetW takes them the handles are ours to free, so one failure undoes those
    // already made.
    if (made == nullptr) {
      for (HPROPSHEETPAGE handle : handles) DestroyPropertySheetPage(handle);
      return -1;
    }
    handles.push_back(made);
  }
  m_psh.hInstance = AfxGetResourceHandle();
  m_psh.pszCaption = caption_;
  m_psh.nPages = static_cast<UINT>(handles.size());
  m_psh.phpage = handles.data();
  // The header is reused between runs, so a PSH_MODELESS left by an earlier Create is cleared.
  // PSH_PROPSHEETPAGE must be off because phpage holds handles, not page structures.
  m_psh.dwFlags = (m_psh.dwFlags & ~(PSH_PROPSHEETPAGE | PSH_MODELESS)) | PSH_USECALLBACK | flags;
  m_psh.pfnCallback = &CPropertySheet::SheetCallback;
  leaving_ = nullptr;
  // A modal PropertySheetW returns only when its sheet closes, and another sheet may be made
  // meanwhile; each call therefore puts back the pointer it found.
  CPropertySheet* outer = t_sheetBeingMade;
  t_sheetBeingMade = this;
  INT_PTR result = PropertySheetW(&m_psh);
  t_sheetBeingMade = outer;
  // The handles are the sheet's now, freed with their pages.
  m_psh.phpage = nullptr;
  m_psh.nPages = 0;
  return result;
}

int CPropertySheet::SheetCallback(HWND sheet, UINT message, LPARAM lParam) {
  CPropertySheet* self = t_sheetBeingMade;
  if (self == nullptr) return 0;
  // The template can still be changed at this point, before the window is made. With style -1 both
  // styles are left to the platform.
  if (message == PSCB_PRECREATE && lParam != 0 && self->style_ != static_cast<DWORD>(-1)) {
    DLGTEMPLATE* styles = reinterpret_cast<DLGTEMPLATE*>(lParam);
    styles->style = self->style_;
    styles->dwExtendedStyle = self->exStyle_;
  } else if (message == PSCB_INITIALIZED) {
    // The sheet's messages pass the map first (its idle passes among them).
    self->SubclassWindow(sheet);
  }
  return 0;
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd != nullptr) return -1;
  m_psh.hwndParent = QxOwnerFor(parent_, this);
  // A style left by an earlier Create must not shape the modal sheet.
  style_ = static_cast<DWORD>(-1);
  INT_PTR result;
  {
    // The window is made only inside MakeSheet, so the handle's address is passed, not its value.
    QxModalIdle idle(&m_hWnd);
    result = MakeSheet(0);
  }
  // No window is left by now; the object lets go of it so that it can be run again.
  m_pfnSuper = nullptr;
  Detach();
  leaving_ = nullptr;
  // The platform answers a positive number for OK, 0 for Cancel.
  return result < 0 ? -1 : (result > 0 ? IDOK : IDCANCEL);
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
  if (m_hWnd != nullptr) return FALSE;
  if (parent != nullptr) parent_ = parent;
  m_psh.hwndParent = parent_ != nullptr ? parent_->GetSafeHwnd() : nullptr;
  style_ = style;
  exStyle_ = exStyle;
  INT_PTR made = MakeSheet(PSH_MODELESS);
  // A window that was made but never tied to this object could not be managed through it, so it is
  // destroyed and the call fails.
  if (made <= 0 || m_hWnd == nullptr) {
    if (made > 0) ::DestroyWindow(reinterpret_cast<HWND>(made));
    return FALSE;
  }
  return TRUE;
}

// The lingering page left the screen with the sheet, so a later AddPage must not try to replace
// it. The sheet object is not deleted here.
void CPropertySheet::PostNcDestroy() { leaving_ = nullptr; }
