/*
 * Runs a modal dialog in which the selected host decides what pages a child property sheet holds.
 * OnInitDialog attaches the controls, creates the sheet and shows the first host. After that a new
 * selection, a move or OK must pass StorePages before it takes effect. The member shown records
 * whose pages are up, so handlers can detect a change and undo it.
 */
#include "tests/platform/mfc/hosts_dialog.h"

#include "platform/mfc/app.h"

namespace qx::test {

BEGIN_MESSAGE_MAP(HostsDialog, CDialog)
  ON_LBN_SELCHANGE(kHostList, OnSelchangeHostList)
  ON_BN_CLICKED(kMoveUp, OnMoveUp)
  ON_WM_SYSCOMMAND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL HostsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CMenu* system = GetSystemMenu(FALSE)) {
    system->AppendMenu(MF_SEPARATOR);
    system->AppendMenu(MF_STRING, kAboutCommand, u"&About Hosts...");
  }
  list.SubclassDlgItem(kHostList, this);
  for (const Host& host : hosts) list.AddString(host.name.c_str());
  moveUp.SubclassDlgItem(kMoveUp, this);
  moveUp.LoadBitmaps(400, 401);
  moveUp.SizeToContent();

  // The sheet takes the frame's place, after the list in the tab order.
  sheet.AddPage(&hostPage);
  if (!sheet.Create(this, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT)) return TRUE;
  RECT frame;
  ::GetWindowRect(GetDlgItem(kSheetFrame), &frame);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&frame), 2);
  RECT size;
  sheet.GetWindowRect(&size);
  ::SetWindowPos(sheet, GetDlgItem(kHostList), frame.left, frame.top, size.right - size.left,
                 size.bottom - size.top, SWP_NOACTIVATE);
  list.SetCurSel(0);
  // SetCurSel sends no selection message, so the first pages are put up by hand.
  ShowHost(0);
  return TRUE;
}

BOOL HostsDialog::StorePages() {
  CPropertyPage* page = sheet.GetActivePage();
  return page == nullptr || page->UpdateData(TRUE);
}

void HostsDialog::ShowHost(int index) {
  // Every page goes and the host's pages come, as the host editor does.
  while (sheet.GetPageCount() > 0) sheet.RemovePage(sheet.GetPageCount() - 1);
  sheet.AddPage(&hostPage);
  // With nothing selected the index is LB_ERR, -1, and only the host page is added.
  if (index >= 0 && index < static_cast<int>(hosts.size())) {
    sheet.AddPage(hosts[static_cast<size_t>(index)].web ? &webPage : &terminalPage);
  }
  sheet.SetActivePage(0);
  shown = index;
}

void HostsDialog::OnSelchangeHostList() {
  int selected = list.GetCurSel();
  if (selected == shown) return;
  if (!StorePages()) {
    list.SetCurSel(shown);
    return;
  }
  ShowHost(selected);
}

void HostsDialog::OnMoveUp() {
  int selected = list.GetCurSel();
  if (selected <= 0 || !StorePages()) return;
  // With row 2 selected, hosts 2 and 1 trade places and the moved name goes in at row 1. Its pages
  // stay up, so shown only has to follow.
  std::swap(hosts[static_cast<size_t>(selected)], hosts[static_cast<size_t>(selected - 1)]);
  list.DeleteString(static_cast<UINT>(selected));
  list.InsertString(selected - 1, hosts[static_cast<size_t>(selected - 1)].name.c_str());
  list.SetCurSel(selected - 1);
  shown = selected - 1;
}

void HostsDialog::OnSysCommand(UINT id, LPARAM lParam) {
  // The system uses the low four bits of the id itself; 16 has them clear, so it survives the
  // mask.
  if ((id & 0xFFF0) == kAboutCommand) {
    ++aboutShown;
    AfxMessageBox(u"Hosts, the framework's test dialog.", MB_OK | MB_ICONINFORMATION);
    return;
  }
  DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

void HostsDialog::OnOK() {
  if (StorePages()) EndDialog(IDOK);
}

void HostsDialog::OnDestroy() { sheet.DestroyWindow(); }

}  // namespace qx::test
