// Property sheets and their pages over the platform's sheets. A page is a
// dialog: its controls exchange data with its members when it is left
// (validated; a failure keeps it) and when it becomes current again.
#pragma once

#include <vector>

#include "platform/mfc/dialog.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);

  // Refreshes the controls from the members, except the first time (the
  // page's start already filled them). FALSE refuses the page.
  virtual BOOL OnSetActive();
  // Exchange with validation; FALSE keeps the page current.
  virtual BOOL OnKillActive();
  // OK or Apply: OnOK; FALSE keeps the sheet open on this page.
  virtual BOOL OnApply();
  // Cancel asks first; FALSE keeps the sheet open.
  virtual BOOL OnQueryCancel() { return TRUE; }
  virtual void OnReset() { OnCancel(); }
  // A page's OK and Cancel end nothing: the sheet does.
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void SetModified(BOOL changed = TRUE);

  PROPSHEETPAGEW m_psp = {};

 private:
  friend class CPropertySheet;
  friend INT_PTR QxFrameworkPageProc(HWND, UINT, WPARAM, LPARAM);
  CString caption_;
  bool activatedBefore_ = false;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
  DECLARE_MESSAGE_MAP()
 public:
  explicit CPropertySheet(const WCHAR* caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);

  // The pages stay the caller's. While the sheet is open the sheet is told
  // too; the page's window is made when it is first shown.
  void AddPage(CPropertyPage* page);
  // Out of range: nothing. An open sheet's current page is left first (for
  // the next page, else the previous), and stays when it refuses. The only
  // page of an open sheet leaves the page list at once but stays on screen
  // until a page is added, since a sheet always shows one page: removing
  // every page and adding new ones rebuilds the sheet.
  void RemovePage(int index);
  void RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
  int GetActiveIndex() const;
  // FALSE when out of range or the current page refused to go.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

  // Runs the sheet modal; IDOK or IDCANCEL (-1 when it could not be made).
  virtual INT_PTR DoModal();
  // A modeless sheet; style (DWORD)-1 gives a visible pop-up with a caption.
  // With WS_CHILD it sits at the top left of `parent` without buttons of
  // its own and Tab walks into it from the parent dialog. FALSE when it
  // could not be made (no pages, a template missing).
  virtual BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
  void PostNcDestroy() override;
  // Idle passes of the modal sheet's loop, as a dialog's.
  virtual LRESULT OnKickIdle(WPARAM wParam, LPARAM lParam) { return FALSE; }

  PROPSHEETHEADERW m_psh = {};

 private:
  void Init(CWnd* parent, UINT selectPage);
  // The platform sheet for the pages, modal or modeless: its answer.
  INT_PTR MakeSheet(DWORD flags);
  static int SheetCallback(HWND sheet, UINT message, LPARAM lParam);

  CString caption_;
  CWnd* parent_ = nullptr;
  std::vector<CPropertyPage*> pages_;
  // The styles Create asked for; (DWORD)-1 keeps the platform's.
  DWORD style_ = static_cast<DWORD>(-1);
  DWORD exStyle_ = 0;
  // The removed only page, still shown until another page comes.
  CPropertyPage* leaving_ = nullptr;
};

INT_PTR QxFrameworkPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
