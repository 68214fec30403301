/*
 * Edits the host list that the application lends it: a list box picks the host, a property sheet
 * shows the pages that fit it, and buttons add, delete and move hosts. The list box, the host list
 * and the configuration blocks run in parallel by index, so a change to one must be made to all
 * three. Pages are stored into the shown host before the sheet is rebuilt for another, except on
 * deletion. An outside configuration manager edits one host's block through an exchange file,
 * which is taken back once it ends. OK checks all hosts first, then moves the working copies into
 * place and ends the dialog.
 */
#include "desktop/hostprofiles/yarrowby_dlg.h"

#include <string>

#include "desktop/common/files.h"
#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/yarrowby_app.h"
#include "desktop/hostprofiles/yarrowby_strings.h"
#include "platform/display/display.h"
#include "shared/text/text.h"

using namespace yarrowby;

namespace {

// The exchange file with the configuration manager. Its name is spelled out again in the
// drovel.exe command line and in the too-large message, so the three must change together.
constexpr char kHostCfgFile[] = "hostcfg.bin";
constexpr int kMoveBitmaps[4] = {131, 130, 133, 132};  // top, up, down, bottom
// Same order as kMoveBitmaps, and as the enable array in UpdateMoveButtons, which is matched to it
// by index.
constexpr int kMoveIds[4] = {kMoveTop, kMoveUp, kMoveDown, kMoveBottom};

// The alias, or the address when there is none.
std::u16string Name_of(const HostBody& body) {
  return body.server_alias_name[0] ? body.server_alias_name : body.server_ip_address;
}

bool Same_text_no_case(const WCHAR* a, const WCHAR* b) { return CString(a).CompareNoCase(b) == 0; }


// The configuration manager's top-level window, by its process.
struct WindowOfProcess {
  DWORD processId;
  HWND found;
};
// TRUE lets EnumWindows go on, FALSE stops it at the first visible window of the process. With no
// match `found` stays null and the caller chooses a substitute.
BOOL CALLBACK FindProcessWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<WindowOfProcess*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// Matches by the working copy's name; OnOK uses it to tell a copy that was never properly made
// from one that holds edits.
bool Working_copy_failed(const char16_t* working) {
  for (const WorkingCopyFailure& failure : Working_copy_failures())
    if (failure.working == working) return true;
  return false;
}

std::u16string Not_replaced_text(const char16_t* file, DWORD error) {
  return std::u16string(file) + u" could not be replaced: " + File_error_text(error) + u"\r\n\r\n";
}

}  // namespace

// ---- the About box ----

BEGIN_MESSAGE_MAP(yarrowby::CAboutDlg, CDialog)
  ON_BN_CLICKED(CAboutDlg::kLicensesButton, OnViewLicenses)
END_MESSAGE_MAP()

BOOL yarrowby::CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CYarrowbyApp* app = Yarrowby_app();
  // Either licence text is enough; with both empty the button would have nothing to show.
  const bool any = app && (!app->m_strSshLicense.IsEmpty() || !app->m_strSslLicense.IsEmpty());
  ::EnableWindow(GetDlgItem(kLicensesButton), any);
  return TRUE;
}

void yarrowby::CAboutDlg::OnViewLicenses() {
  if (CYarrowbyApp* app = Yarrowby_app()) View_licenses(app->m_strSshLicense, app->m_strSslLicense);
}

// Writes the texts beside the program as a UTF-16 file and shows it in Notepad. FALSE means that
// the file could not be written; a Notepad that does not start still gives TRUE.
BOOL yarrowby::View_licenses(const CString& sshLicense, const CString& sslLicense) {
  WCHAR program[MAX_PATH] = {};
  std::u16string path(program, GetModuleFileNameW(nullptr, program, MAX_PATH));
  // With no separator in the path, npos + 1 wraps to 0, the folder is empty and the file goes to
  // the current directory.
  path = path.substr(0, path.find_last_of(u"\\/") + 1) + u"View_Licenses.txt";
  // The byte order mark lets Notepad recognise the text as UTF-16.
  std::u16string text = u"\uFEFF";
  text += sshLicense.GetString();
  if (!sshLicense.IsEmpty() && !sslLicense.IsEmpty()) text += u"\r\n\r\n\r\n\r\n";
  text += sslLicense.GetString();
  std::string bytes;
  // Low byte first: the mark becomes FF FE and "A" becomes 41 00.
  for (char16_t unit : text) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  // A short write counts as a failure too, so a truncated file is not shown.
  const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  if (!ok) return FALSE;
  HKEY key;
  // Turns Notepad's word wrap on. It has to happen before the start below to affect that window;
  // when the key cannot be opened the text is simply shown without it.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Notepad", 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
    const DWORD wrap = 1;
    RegSetValueExW(key, u"fWrap", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wrap), sizeof wrap);
    RegCloseKey(key);
  }
  std::u16string line = u"Notepad.exe \"" + path + u"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // literal.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    // Blocks the calling thread until Notepad is closed, so the dialog does not respond meanwhile.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return TRUE;
}

// Quotes one argument so that the usual Windows argument parsing gives back the same word. There a
// backslash is special only in front of a quote, which is why runs of backslashes are counted.
std::u16string yarrowby::Command_line_word(const std::u16string& word) {
  // A word without blank, tab or quote goes through unchanged, backslashes included. An empty one
  // must be quoted or it would vanish from the command line.
  if (!word.empty() && word.find_first_of(u" \t\"") == std::u16string::npos) return word;
  std::u16string quoted = u"\"";
  size_t backslashes = 0;
  for (const char16_t c : word) {
    if (c == u'\\') {
      ++backslashes;
    } else {
      // The run of backslashes before a quote is already in the output, so adding as many again
      // doubles it, and one more escapes the quote: a\"b is written as a\\\"b.
      if (c == u'"') quoted.append(backslashes + 1, u'\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, u'\\');
  return quoted + u"\"";
}

// Builds the /S: switch from the terminal type, the platform and the security in use. A type that
// begins with IBM-32, platform "X" and SSL on a host that is not a web host give "/S:32;X;SSL".
CString yarrowby::Drovel_scope_argument(const HostBody& host, const WCHAR* platform) {
  const CString type(host.telnet_terminal_type);
  auto begins = [&](const WCHAR* prefix) {
    const CString p(prefix);
    return type.GetLength() >= p.GetLength() && type.Left(p.GetLength()).CompareNoCase(p) == 0;
  };
  // The first match wins, so the longer prefixes must stay ahead of the plain "IBM-", which would
  // take them all. The prefixes ignore case, while "WEB" must match exactly.
  const WCHAR* format = type == u"WEB"                      ? u"/S:WEB;%s"
                        : begins(u"IBM-55")                 ? u"/S:52;55;%s"
                        : begins(u"IBM-32")                 ? u"/S:32;%s"
                        : begins(u"IBM-")                   ? u"/S:52;%s"
                        : begins(u"VT") || begins(u"XTERM") ? u"/S:VT;%s"
                        : begins(u"HP")                     ? u"/S:HP;%s"
                                                            : u"/S:%s";
  CString scope;
  scope.Format(format, platform ? platform : u"");
  // A web host keeps the switches of a terminal type it had, unused.
  if (!Is_web_host(host) && host.nSslSupport) scope += u";SSL";
  if (Ssh_on(host)) scope += u";SSH";
  return scope;
}

// ---- the main dialog ----

BEGIN_MESSAGE_MAP(CYarrowbyDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_DESTROY()
  ON_WM_ACTIVATE()
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
  ON_LBN_SELCHANGE(kHostList, OnSelchangeHostList)
  ON_BN_CLICKED(kOkButton, OnOK)
  ON_BN_CLICKED(kAddButton, OnAddHost)
  ON_BN_CLICKED(kDeleteButton, OnDeleteHost)
  ON_BN_CLICKED(kMoveTop, OnMoveTop)
  ON_BN_CLICKED(kMoveUp, OnMoveUp)
  ON_BN_CLICKED(kMoveDown, OnMoveDown)
  ON_BN_CLICKED(kMoveBottom, OnMoveBottom)
  ON_MESSAGE(WM_APP, OnPageNotify)
END_MESSAGE_MAP()

CYarrowbyDlg::CYarrowbyDlg(HostNode** hosts, BlockList* blobs) : CDialog(118), m_pHosts(hosts), m_pBlobs(blobs) {}

CYarrowbyDlg::~CYarrowbyDlg() {
  // The handle is still open when an unattended ending closed the dialog while the manager ran.
  // Closing it does not end the manager.
  if (m_hDrovel) CloseHandle(m_hDrovel);
}

// The order of the tabs: RebuildSheet adds pages in this order and removes them in reverse.
std::vector<CHostPage*> CYarrowbyDlg::OrderedPages() {
  return {&m_pageInfo,     &m_pageHost,      &m_pageHostWeb,      &m_pageHttpProxy, &m_pageHttpsProxy,
          &m_pageWebFilter, &m_pageWebInsert, &m_pageServer[0],    &m_pageServer[1], &m_pageServer[2],
          &m_pageSsh,       &m_pageProxy,     &m_pageLanguage,     &m_page5250,      &m_page3270,
          &m_pageVt,        &m_pageAutoLogin, &m_pageAutoLoginIbm, &m_pageAutoLaunch, &m_pageWan,
          &m_pageSshAutoLogin, &m_pageCfg};
}

BOOL CYarrowbyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The pages work on the same host list and terminal types as the dialog, so they need these
  // pointers before any of them loads a host.
  m_pageHost.m_pHosts = m_pHosts;
  m_pageHost.m_termTypes = m_termTypes;
  m_pageLanguage.m_termTypes = m_termTypes;
  m_pageHostWeb.m_pHosts = m_pHosts;
  m_pageHostWeb.m_termTypes = m_termTypes;
  // 1.
  const CString about = Bundle_text(kStrAbout);
  // A bundle without the text gets no menu item, and not an empty one.
  if (!about.IsEmpty()) {
    if (CMenu* system = GetSystemMenu(FALSE)) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, kAboutCommand, about.GetString());
    }
  }
  HINSTANCE resources = AfxGetResourceHandle();
  m_hIcon = static_cast<HICON>(LoadImageW(resources, MAKEINTRESOURCEW(110), IMAGE_ICON, 32, 32, 0));
  m_hSmallIcon = static_cast<HICON>(LoadImageW(resources, MAKEINTRESOURCEW(110), IMAGE_ICON, 16, 16, 0));
  if (m_hIcon) SetIcon(m_hIcon, TRUE);
  if (m_hSmallIcon) SetIcon(m_hSmallIcon, FALSE);

  // 2.
  for (int n = 0; n < 3; ++n) {
    m_pageServer[n].SetServer(n);
    m_pageServer[n].m_certificateList = m_pageHost.m_certificateList;
    m_pageServer[n].m_psp.dwFlags |= PSP_USETITLE;
  }
  // A page header keeps only the pointer to its title, so the strings are static to outlive this
  // function. The proxy titles and the sheet caption below are static for the same reason.
  static CString serverTitles[3];
  for (int n = 0; n < 3; ++n) {
    serverTitles[n].Format(u"%s %d", Bundle_text(kStrServerPage).GetString(), n + 1);
    m_pageServer[n].m_psp.pszTitle = serverTitles[n].GetString();
  }
  static CString proxyTitles[2];
  proxyTitles[0] = Bundle_text(kStrHttpProxy);
  proxyTitles[1] = Bundle_text(kStrHttpsProxy);
  m_pageHttpProxy.m_nKind = 0;
  m_pageHttpsProxy.m_nKind = 1;
  m_pageHttpProxy.m_psp.dwFlags |= PSP_USETITLE;
  m_pageHttpProxy.m_psp.pszTitle = proxyTitles[0].GetString();
  m_pageHttpsProxy.m_psp.dwFlags |= PSP_USETITLE;
  m_pageHttpsProxy.m_psp.pszTitle = proxyTitles[1].GetString();

  // 3.
  static CString sheetCaption = Bundle_text(kStrSheet);
  m_sheet.m_psh.pszCaption = sheetCaption.GetString();
  // No host is chosen yet, so the sheet starts with the information page alone; RebuildSheet adds
  // the others later.
  m_pageInfo.LoadFromProfile(nullptr);
  m_sheet.AddPage(&m_pageInfo);
  if (m_sheet.Create(this, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT)) {
    RECT frame, size;
    ::GetWindowRect(GetDlgItem(kSheetFrame), &frame);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&frame), 2);
    m_sheet.GetWindowRect(&size);
    // The sheet may be wider than the frame reserved for it. Placing it directly behind the host
    // list in the window order also puts it next in the tab order.
    const int sheetWidth = size.right - size.left, frameWidth = frame.right - frame.left;
    ::SetWindowPos(m_sheet.m_hWnd, GetDlgItem(kHostList), frame.left, frame.top, sheetWidth,
                   size.bottom - size.top, SWP_NOACTIVATE);
    if (sheetWidth > frameWidth) {
      // For a frame of 400 and a sheet of 430 the window grows by 30, and OK and Cancel move right
      // by 30 to keep their distance from the edge.
      const int more = sheetWidth - frameWidth;
      RECT window;
      GetWindowRect(&window);
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left + more, window.bottom - window.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      for (int id : {kOkButton, int(IDCANCEL)}) {
        RECT button;
        ::GetWindowRect(GetDlgItem(id), &button);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&button), 2);
        ::SetWindowPos(GetDlgItem(id), nullptr, button.left + more, button.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  }

  // 4.
  m_list.SubclassDlgItem(kHostList, this);
  // Fifty characters and the terminator, the size used for aliases throughout.
  WCHAR alias[51];
  for (const HostNode* node = *m_pHosts; node; node = node->next) {
    Copy_host_alias(node, alias);
    m_list.AddString(alias);
  }
  // Makes sure that each host has a block at its own index before any is edited.
  Pad_host_cfg_blobs(m_pBlobs, Host_count(*m_pHosts));
  UpdateMoveButtons();

  // 5.
  m_tooltip.Create(this);
  for (int k = 0; k < 4; ++k) {
    m_moveButtons[k].SubclassDlgItem(kMoveIds[k], this);
    CString tip;
    GetDlgItemText(kMoveIds[k], tip);
    m_moveButtons[k].LoadBitmaps(UINT(kMoveBitmaps[k]));
    // The dialog's modal loop is the platform's and never offers messages
    // to PreTranslateMessage, so the tooltip listens to the buttons itself.
    m_tooltip.AddTool(&m_moveButtons[k], tip.GetString(), TTF_SUBCLASS);
  }
  m_tooltip.Activate(TRUE);
  ::SetFocus(m_sheet.m_hWnd);
  // The copies that could not be made are gathered into one message. OnOK later deletes those
  // working files and does not move them over the originals.
  std::u16string failed;
  for (const WorkingCopyFailure& failure : Working_copy_failures())
    failed += failure.file + u" could not be copied to " + failure.working + u" for editing: " +
              File_error_text(failure.error) + u"\r\nChanges to it will not be saved; " + failure.file +
              u" keeps its content.\r\n\r\n";
  if (!failed.empty()) MessageBoxW(m_hWnd, failed.c_str(), u"Working Copy Error", MB_OK | MB_ICONWARNING);
  // FALSE because the focus was set above; TRUE would let the dialog manager move it to the first
  // control.
  return FALSE;
}

void CYarrowbyDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, so they are masked off, and
  // kAboutCommand must have them clear to match.
  if ((id & 0xFFF0) == kAboutCommand) {
    yarrowby::CAboutDlg about;
    about.DoModal();
    return;
  }
  DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

void CYarrowbyDlg::OnPaint() {
  // Only a minimized window draws here. The 32 pixel icon is centred with rounding: a client width
  // of 36 gives (36 - 32 + 1) / 2 = 2.
  if ((::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_MINIMIZE) && m_hIcon) {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    ::DrawIcon(dc.m_hDC, (client.right - 32 + 1) / 2, (client.bottom - 32 + 1) / 2, m_hIcon);
    return;
  }
  DefWindowProc(WM_PAINT, 0, 0);
}

HICON CYarrowbyDlg::OnQueryDragIcon() { return m_hSmallIcon; }

void CYarrowbyDlg::OnDestroy() {
  if (m_sheet.m_hWnd) m_sheet.DestroyWindow();
}

LRESULT CYarrowbyDlg::OnKickIdle(WPARAM, LPARAM) {
  // The activation that takes the manager's result back may never come
  // (its window and ours need not take turns at the front): once it has
  // ended, the result is taken back at the next idle pass.
  if (ConfigurationManagerEnded()) TakeConfigurationBack();
  m_pageHost.SendPendingRequests();
  m_pageHostWeb.SendPendingRequests();
  return FALSE;
}

// Brings the page on screen into its members, then has the pages write themselves to the shown
// host. If the active page refuses its input, FALSE comes back before anything is written, and
// callers must not go on to another host.
BOOL CYarrowbyDlg::StoreAllPages(bool checked) {
  if (CPropertyPage* active = m_sheet.GetActivePage()) {
    // For an unattended ending the active page's notify counter is raised during the exchange, as
    // there is nobody to correct a refused field.
    auto* host = checked ? nullptr : dynamic_cast<CHostPage*>(active);
    if (host) ++host->m_nNotifyCounter;  // its checks are skipped
    const BOOL taken = active->UpdateData(TRUE);
    if (host) --host->m_nNotifyCounter;
    if (!taken) return FALSE;
  }
  CHostPage* order[] = {&m_pageHost,       &m_pageHostWeb, &m_pageHttpProxy, &m_pageHttpsProxy, &m_pageWebFilter,
                        &m_pageWebInsert,  &m_pageSsh,     &m_pageProxy,     &m_pageServer[0],  &m_pageServer[1],
                        &m_pageServer[2],  &m_pageLanguage, &m_page5250,     &m_page3270,       &m_pageVt,
                        &m_pageAutoLogin,  &m_pageAutoLoginIbm, &m_pageAutoLaunch, &m_pageWan, &m_pageSshAutoLogin};
  for (CHostPage* page : order) page->SaveToProfile();
  return TRUE;
}

// Swaps the pages for those of `body`, or of no host when it is null. `keep` names what stays
// untouched: -1 nothing, 0 or more the host page, and n from 1 also the first n server pages. It
// does not store anything, so edits worth keeping must be stored by the caller first.
void CYarrowbyDlg::RebuildSheet(HostBody* body, int keep, int place, bool takeFocus) {
  // 1, 2.
  m_sheet.SendMessage(WM_SETREDRAW, FALSE);
  auto kept = [&](CHostPage* page) {
    if (page == &m_pageHost) return keep >= 0;
    for (int n = 0; n < 3; ++n)
      if (page == &m_pageServer[n]) return keep >= n + 1;
    return false;
  };
  const std::vector<CHostPage*> pages = OrderedPages();
  // Removing the current page shows another one for a moment; the pages
  // were stored already, so none checks itself on the way out.
  for (CHostPage* page : pages) ++page->m_nNotifyCounter;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it)
    if (!kept(*it) && m_sheet.GetPageIndex(*it) >= 0) m_sheet.RemovePage(*it);
  for (CHostPage* page : pages) --page->m_nNotifyCounter;
  // 3.
  const PageOptions& options = Page_options();
  for (CHostPage* page : pages) {
    // A kept page is not loaded again, so its controls and the focus in it survive the rebuild.
    if (kept(page) && m_sheet.GetPageIndex(page) >= 0) continue;
    if (page == &m_pageWan && !options.showModemPage) {
      // StoreAllPages still calls SaveToProfile on this page though it is not shown, so it is
      // given no host and does not keep the previous one.
      page->LoadFromProfile(nullptr);
      continue;
    }
    // The page itself decides by its return value whether it applies to this host; those that
    // decline are loaded but not shown.
    if (page->LoadFromProfile(body)) m_sheet.AddPage(page);
  }
  // 4.
  if (place >= m_sheet.GetPageCount()) place = m_sheet.GetPageCount() - 1;
  // The place was cut to the last tab above: 5 with four pages becomes 3. With no page at all it
  // would be -1, hence the 0.
  m_sheet.SetActivePage(place < 0 ? 0 : place);
  m_sheet.SendMessage(WM_SETREDRAW, TRUE);
  m_sheet.Invalidate();
  if (place == 0 && takeFocus) {
    if (CPropertyPage* active = m_sheet.GetActivePage()) {
      if (HWND alias = active->GetDlgItem(1020)) {
        ::SetFocus(alias);
        ::SendMessageW(alias, EM_SETSEL, 0, -1);
      }
    }
  }
}

// Called when the list selection or the host's kind has changed. The pages still belong to the
// previous host at that point, so they are stored before the sheet turns to the selected one.
void CYarrowbyDlg::ShowHost(int keep, bool takeFocus) {
  const int selected = m_list.GetCurSel();
  // Read before the rebuild, which removes pages and with them the meaning of the index. Without
  // kept pages the first tab is shown.
  const int place = keep < 0 ? 0 : m_sheet.GetActiveIndex();
  if (!StoreAllPages()) {
    // The active page refused its input: the selection goes back to the host whose pages are still
    // on the sheet.
    m_list.SetCurSel(m_nShown);
    return;
  }
  HostBody* body = selected >= 0 ? Host_body(Host_at(*m_pHosts, selected)) : nullptr;
  if (!body) {
    RebuildSheet(nullptr, -1, 0, takeFocus);
    m_nShown = -1;
  } else {
    RebuildSheet(body, keep, place, takeFocus);
    m_nShown = selected;
  }
  UpdateMoveButtons();
}

void CYarrowbyDlg::SelectAndShow(int index) {
  m_list.SetCurSel(index);
  ShowHost(-1);
}

void CYarrowbyDlg::UpdateMoveButtons() {
  const int selected = m_list.GetCurSel();
  const int count = m_list.GetCount();
  // With three hosts and the first selected, top and up are off, down and bottom on. Without a
  // selection all four are off.
  const bool up = selected > 0, down = selected >= 0 && selected + 1 < count;
  const bool enable[4] = {up, up, down, down};
  for (int k = 0; k < 4; ++k) {
    HWND button = GetDlgItem(kMoveIds[k]);
    ::ShowWindow(button, SW_SHOW);
    ::EnableWindow(button, enable[k]);
  }
  // A disabled control cannot take keys, so a focus left on a button just switched off moves to
  // the next control. Only direct children of the dialog are concerned, not controls inside the
  // pages.
  HWND focus = ::GetFocus();
  if (focus && ::GetParent(focus) == m_hWnd && !::IsWindowEnabled(focus))
    SendMessage(WM_NEXTDLGCTL, 0, FALSE);
}

// The person walks the list with the arrows: the focus stays in it.
void CYarrowbyDlg::OnSelchangeHostList() { ShowHost(-1, false); }

void CYarrowbyDlg::OnAddHost() {
  // The current host is stored first, as the sheet is about to leave it. A new host also needs a
  // terminal type to start with, the first of the list.
  if (!StoreAllPages() || !m_termTypes || !m_termTypes[0]) return;
  HostBody* body = Append_host(m_pHosts, qx::Widen(m_termTypes[0], CP_ACP).c_str());
  if (!body) return;
  const CString alias = Bundle_text(kStrNewHost);
  size_t k = 0;
  // Stops at 50 characters, which leaves the last of the 51 places for the terminator.
  for (; k + 1 < 51 && k < size_t(alias.GetLength()); ++k) body->server_alias_name[k] = alias[int(k)];
  body->server_alias_name[k] = 0;
  // The row's index is used as the host's index right below, so the list box must keep rows in the
  // order they are added.
  const int index = m_list.AddString(body->server_alias_name);
  Pad_host_cfg_blobs(m_pBlobs, Host_count(*m_pHosts));
  m_list.SetCurSel(index);
  // No host counts as shown while the sheet changes over; the new index is set once its pages are
  // in place.
  m_nShown = -1;
  RebuildSheet(Host_body(Host_at(*m_pHosts, index)), -1, 0);
  m_nShown = index;
  UpdateMoveButtons();
}

void CYarrowbyDlg::OnDeleteHost() {
  const int selected = m_list.GetCurSel();
  HostBody* body = Host_body(Host_at(*m_pHosts, selected));
  if (!body) return;
  // The key and the inserts are looked up through the host's own data, so they go while the body
  // still exists. An id of 0 means there is no key to remove.
  if (body->connection.nSshPrivateKeyID != 0) m_pageSsh.RemovePrivateKey(body->connection.nSshPrivateKeyID);
  m_pageWebInsert.RemoveHostInserts(body->server_alias_name);
  // The pages let go of the host before it goes.
  CHostPage* quiet[] = {&m_pageHost, &m_pageHostWeb, &m_pageServer[0], &m_pageServer[1], &m_pageServer[2], &m_pageWan};
  for (CHostPage* page : quiet) ++page->m_nNotifyCounter;
  // Built for no host and without storing first: edits to a host about to be deleted are not
  // wanted, and the pages must not point at its body once it is freed.
  RebuildSheet(nullptr, -1, 0);
  Remove_host(m_pHosts, body);
  m_list.DeleteString(UINT(selected));
  Remove_block(m_pBlobs, selected);
  const int count = m_list.GetCount();
  // The row that moved up takes the selection: deleting index 2 of five selects 2 again. Deleting
  // the last, index 4, leaves four rows and selects 3; deleting the only host gives -1.
  const int next = selected < count ? selected : count - 1;
  if (next >= 0) {
    m_list.SetCurSel(next);
    RebuildSheet(Host_body(Host_at(*m_pHosts, next)), -1, 0);
    m_nShown = next;
  } else {
    m_nShown = -1;
  }
  for (CHostPage* page : quiet) --page->m_nNotifyCounter;
  UpdateMoveButtons();
}

// `to` is the index the host has after the move. The sheet is not rebuilt, because the same host
// stays shown and only its position changes.
void CYarrowbyDlg::MoveHost(int to) {
  const int selected = m_list.GetCurSel();
  const int count = m_list.GetCount();
  // StoreAllPages stands last so that a move that cannot happen, such as up from the first row to
  // -1, does not make the page check its input.
  if (selected < 0 || to < 0 || to >= count || to == selected || !StoreAllPages()) return;
  HostNode* node = Host_at(*m_pHosts, selected);
  if (!node || !Move_host(m_pHosts, selected, to)) return;
  // Only after the host itself has moved: the block must follow it, or the host would get another
  // one's configuration.
  MoveHostCfgBlob(m_pBlobs, selected, to);
  m_list.DeleteString(UINT(selected));
  WCHAR alias[51];
  // Copied after the pages were stored, so the row shows an alias that was just edited.
  Copy_host_alias(node, alias);
  // `count` is from before the row was deleted. Moving 1 to 3 among four leaves three rows, and
  // the host is appended.
  const int at = to == count - 1 ? m_list.AddString(alias) : m_list.InsertString(to, alias);
  m_list.SetCurSel(at);
  m_nShown = at;
  UpdateMoveButtons();
}

void CYarrowbyDlg::OnMoveTop() { MoveHost(0); }
void CYarrowbyDlg::OnMoveUp() { MoveHost(m_list.GetCurSel() - 1); }
void CYarrowbyDlg::OnMoveDown() {
  const int selected = m_list.GetCurSel();
  if (selected >= 0) MoveHost(selected + 1);
}
void CYarrowbyDlg::OnMoveBottom() {
  if (m_list.GetCurSel() >= 0) MoveHost(m_list.GetCount() - 1);
}

// The pages send their requests here. Those that change the host's kind rebuild the sheet, after
// which the focus is put back on the control that caused it, by its id, since the page was loaded
// anew.
LRESULT CYarrowbyDlg::OnPageNotify(WPARAM code, LPARAM lParam) {
  auto focus = [&](int control) {
    if (CPropertyPage* active = m_sheet.GetActivePage())
      if (HWND item = active->GetDlgItem(control)) ::SetFocus(item);
  };
  switch (code) {
    case kRequestTypeChanged:
    case kRequestSslToggled:
    case kRequestSshToggled:
    case kRequestProxyOnlyChanged: {
      const int control = code == kRequestTypeChanged ? 1014
                          : code == kRequestSslToggled ? 1002
                          : code == kRequestSshToggled ? 1044
                                                       : 1039;
      ShowHost(-1);
      focus(control);
      break;
    }
    case kRequestAliasChanged: {
      const int selected = m_list.GetCurSel();
      if (selected < 0 || !lParam) break;
      // A row is renamed by deleting and inserting it, which loses the selection, so it is set
      // again.
      m_list.DeleteString(UINT(selected));
      m_list.InsertString(selected, reinterpret_cast<const WCHAR*>(lParam));
      m_list.SetCurSel(selected);
      break;
    }
    case kRequestEditConfiguration:
      StartConfigurationManager();
      break;
    case kRequestResetConfiguration: {
      const int selected = m_list.GetCurSel();
      if (selected < 0) break;
      // A null file name in place of the exchange file resets the block to no configuration of its
      // own.
      LoadHostCfgBlob(m_pBlobs, selected, nullptr);
      MessageBoxW(m_hWnd, Bundle_text(kStrConfigurationReset).GetString(),
                  Bundle_text(kStrConfigurationResetCaption).GetString(), MB_OK);
      break;
    }
    case kRequestServerTypeSwitched: {
      const int page = int(lParam);
      // The number serves as `keep`, with the server pages counted from 1. A switch on page 2
      // keeps the host page and server pages 1 and 2 and rebuilds the rest, so the person stays on
      // the same tab.
      if (page < 1 || page > 3) break;
      ShowHost(page);
      focus(1029);
      break;
    }
    case kRequestWanCheckFailed:
      focus(1112);
      break;
    default:
      break;
  }
  return 0;
}

void CYarrowbyDlg::Warn(UINT captionId, UINT textId) {
  MessageBoxW(m_hWnd, Bundle_text(textId).GetString(), Bundle_text(captionId).GetString(), MB_OK | MB_ICONWARNING);
}

// Writes the selected host's block to the exchange file, starts drovel.exe on it and returns
// without waiting for the end. m_hDrovel marks the session as open until TakeConfigurationBack
// closes it.
void CYarrowbyDlg::StartConfigurationManager() {
  // While one runs it is brought to the front instead of a second start;
  // one that has ended gives its result back first.
  if (ConfigurationManagerEnded()) TakeConfigurationBack();
  if (m_hDrovel) {
    MessageBeep(0xFFFFFFFF);
    if (m_hDrovelWindow) SetForegroundWindow(m_hDrovelWindow);
    return;
  }
  const int selected = m_list.GetCurSel();
  const HostBody* shown = Host_body(Host_at(*m_pHosts, selected));
  if (!shown) return;
  const HostBody& host = *shown;
  // 1.
  SaveHostCfgBlob(m_pBlobs, selected, kHostCfgFile);
  // 2, 3.
  const CString scope = Drovel_scope_argument(host, Page_options().platform);
  // 4. The host is named for Drovel's caption.
  const std::u16string hostWord = Command_line_word(u"/HOST:" + Name_of(host));
  CString line;
  line.Format(u"drovel.exe /DEF:termcfg.bin %s %s hostcfg.bin", scope.GetString(), hostWord.c_str());
  std::u16string command(line.GetString());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    // The file was only ever for Drovel: none is left behind.
    DeleteFileW(qx::Widen(kHostCfgFile).c_str());
    MessageBoxW(m_hWnd, line.GetString(), Bundle_text(kStrManagerNotStarted).GetString(), MB_OK);
    return;
  }
  // The window is looked for only after the program has finished starting; before that it may have
  // none.
  WaitForInputIdle(process.hProcess, INFINITE);
  WindowOfProcess search = {process.dwProcessId, nullptr};
  EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
  m_hDrovel = process.hProcess;
  // If no visible window of the process was found, the one in front now is taken as the window to
  // bring forward later.
  m_hDrovelWindow = search.found ? search.found : GetForegroundWindow();
  // The host is remembered by its body and not by its index, since it can be moved or deleted
  // while the manager runs.
  m_pDrovelHost = &host;
  // Only the thread handle goes. The process handle is kept in m_hDrovel, to wait on later.
  CloseHandle(process.hThread);
}

void CYarrowbyDlg::OnActivate(UINT state, HWND, BOOL) {
  // Coming back to the dialog is taken as a sign that the editing may be over. If the manager is
  // still running after the wait, it is brought forward again.
  if (state != WA_INACTIVE && m_hDrovel) TakeConfigurationBack();
}

void CYarrowbyDlg::TakeConfigurationBack() {
  {
    CWaitCursor wait;
    // Gives a manager that is just closing kDrovelWaitMs to finish. On a timeout nothing is
    // changed and the session stays open.
    if (WaitForSingleObject(m_hDrovel, kDrovelWaitMs) != WAIT_OBJECT_0) {
      MessageBeep(0xFFFFFFFF);
      if (m_hDrovelWindow) SetForegroundWindow(m_hDrovelWindow);
      return;
    }
  }
  CloseHandle(m_hDrovel);
  // Cleared before the message boxes below: closing one activates the dialog again, and OnActivate
  // must then find no session to take back.
  m_hDrovel = nullptr;
  m_hDrovelWindow = nullptr;
  const HostBody* host = m_pDrovelHost;
  m_pDrovelHost = nullptr;
  // The host may have moved meanwhile, or gone.
  const int index = Host_index_of(*m_pHosts, host);
  // The index is looked up now, so a moved host gets the result at its new place. A result of -5
  // is reported below as a configuration too large to take.
  const int loaded = index < 0 ? 0 : LoadHostCfgBlob(m_pBlobs, index, kHostCfgFile);
  // The file was only the exchange with Drovel: taken back or dropped, it
  // is not left in the folder to be taken for a configuration.
  DeleteFileW(qx::Widen(kHostCfgFile).c_str());
  if (index < 0) {
    MessageBoxW(m_hWnd, Bundle_text(kStrEditedHostDeleted).GetString(), Bundle_text(kStrConfigurationResetCaption).GetString(),
                MB_OK | MB_ICONWARNING);
  } else if (loaded == -5) {
    CString text;
    text.FormatMessage(kStrConfigurationTooLarge, u"hostcfg.bin");
    MessageBoxW(m_hWnd, text.GetString(), Bundle_text(kStrConfigurationResetCaption).GetString(), MB_OK | MB_ICONWARNING);
  }
}

void CYarrowbyDlg::OnCancel() {
  // Not while the configuration manager still runs: its result would have
  // no host to go to and its exchange file would be left in the folder.
  // Closed first, it is taken back, the file deleted, and Cancel goes on.
  // With nobody left to answer (the terminal gone) it ends all the same.
  if (ConfigurationManagerEnded()) TakeConfigurationBack();
  // An unattended ending goes on with the manager still open; the destructor then closes the
  // handle.
  if (m_hDrovel && !qx::display::EndingUnattended()) {
    MessageBeep(0xFFFFFFFF);
    if (m_hDrovelWindow) SetForegroundWindow(m_hDrovelWindow);
    return;
  }
  // Ended with nobody to answer, the pages are taken as they show for
  // the recovery copy.
  if (qx::display::EndingUnattended()) StoreAllPages(false);
  CDialog::OnCancel();
}

// Checks all hosts before any file is touched, and leaves the dialog open on the first problem
// found. Only then are the working copies moved into place; the host files themselves are written
// by the application after the dialog has ended.
void CYarrowbyDlg::OnOK() {
  // Not while the configuration manager still runs: its result would be
  // lost. One that has ended gives its result back first.
  if (ConfigurationManagerEnded()) TakeConfigurationBack();
  if (m_hDrovel) {
    MessageBeep(0xFFFFFFFF);
    if (m_hDrovelWindow) SetForegroundWindow(m_hDrovelWindow);
    return;
  }
  // 1.
  if (!StoreAllPages()) return;
  // 2.
  // Each host is read from a copy, so that a long list's packed hosts stay
  // packed; a host that the checks change is made into its body.
  std::u16string sessions[5];
  // Session numbers 1 to 4 are used directly as indexes, so place 0 stays unused.
  bool taken[5] = {};
  HostBody copy;
  int index = 0;
  for (HostNode* node = *m_pHosts; node; node = node->next, ++index) {
    Copy_host_body(node, &copy);
    const bool web = Is_web_host(copy);
    // The two cases that are corrected silently: a missing alias takes the address, and a web host
    // loses the proxy-only switch.
    if (!copy.server_alias_name[0] || (web && copy.bUseFerrogateOnly)) {
      HostBody* body = Host_body(node);
      if (!body) return;
      if (!body->server_alias_name[0]) {
        for (int k = 0; k < 50; ++k) body->server_alias_name[k] = body->server_ip_address[k];
        // Fifty units are copied whatever they hold, so the terminator is set for an address that
        // fills them all.
        body->server_alias_name[50] = 0;
      }
      if (web) body->bUseFerrogateOnly = 0;
      // The checks below read the copy, so it must take over the corrections.
      copy = *body;
    }
    const HostBody& host = copy;
    if (!web) {
      // Proxy-only needs at least a first server; type 0 is an empty entry.
      if (host.bUseFerrogateOnly && host.servers[0].Ferrogate_nType == 0) {
        SelectAndShow(index);
        m_sheet.SetActivePage(&m_pageHost);
        if (HWND item = m_pageHost.GetDlgItem(1039)) ::SetFocus(item);
        Warn(kStrProxyOnlyCaption, kStrProxyOnly);
        return;
      }
      int used = 0;
      // Counting ends at the first empty entry: types 2, 0, 3 give one server in use, and the
      // third is not looked at.
      for (int n = 0; n < 3 && host.servers[n].Ferrogate_nType != 0; ++n, ++used) {
        const ServerEntry& server = host.servers[n];
        // An entry with the host's own address and port is refused, unless it is of type 1. The
        // same address with another port passes.
        if (server.Ferrogate_nType != 1 && Same_text_no_case(server.Ferrogate_szAddr, host.server_ip_address) &&
            server.Ferrogate_nPort == host.port_number) {
          SelectAndShow(index);
          m_sheet.SetActivePage(&m_pageServer[n]);
          if (HWND item = m_pageServer[n].GetDlgItem(1015)) {
            ::SetFocus(item);
            ::SendMessageW(item, EM_SETSEL, 0, -1);
          }
          Warn(kStrServerIsHostCaption, kStrServerIsHost);
          return;
        }
      }
      // Load balancing needs two servers counted above. This warning does not move the selection
      // to the host concerned.
      if (host.bUseLoadBalancing && used < 2) {
        Warn(kStrLoadBalancingCaption, kStrLoadBalancing);
        return;
      }
    }
    const int session = host.nAutoLaunchSession;
    // Other values take no part: any number of hosts may have them. Within 1 to 4 the first host
    // in list order keeps the number, and the second is shown with both names in the message.
    if (session >= 1 && session <= 4) {
      if (taken[session]) {
        SelectAndShow(index);
        m_sheet.SetActivePage(&m_pageAutoLaunch);
        if (HWND item = m_pageAutoLaunch.GetDlgItem(1091)) ::SetFocus(item);
        CString text, number;
        number.Format(u"%d", session);
        const std::u16string& first = sessions[session];
        const std::u16string second = Name_of(host);
        text.FormatMessage(kStrAutoLaunchTaken, first.c_str(), second.c_str(), number.GetString());
        MessageBoxW(m_hWnd, text.GetString(), Bundle_text(kStrAutoLaunchCaption).GetString(), MB_OK | MB_ICONWARNING);
        return;
      }
      taken[session] = true;
      sessions[session] = Name_of(host);
    }
  }
  // A profile file not read whole is replaced only on the person's Yes;
  // No leaves every file as it is and the dialog open.
  CYarrowbyApp* app = Yarrowby_app();
  // Asked before the working copies move, so that a No really leaves all files alone. A Yes is
  // remembered, and the save after the dialog does not ask again.
  if (app && !app->MayReplaceProfileFile(m_hWnd)) return;
  // 3.
  const std::u16string folder = app ? app->m_configFolder : std::u16string();
  struct WorkingFile {
    const char16_t* working;
    const char16_t* file;
    const char16_t* backup;
  };
  const WorkingFile files[] = {{u"Temp_CERTLIST.PEM", u"CERTLIST.PEM", u"CERTLIST.PEM.bak"},
                               {u"Temp_SSHAUTH.DAT", u"SSHAUTH.DAT", u"SSHAUTH.DAT.bak"},
                               {u"Temp_WEBDATA.BIN", u"WEBDATA.BIN", u"WEBDATA.BIN.bak"}};
  std::u16string refused;
  for (const WorkingFile& entry : files) {
    const std::u16string working = folder + entry.working, file = folder + entry.file, backup = folder + entry.backup;
    // No working copy means nothing to put in place. That also covers files already moved by an
    // earlier OK.
    if (GetFileAttributesW(working.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (Working_copy_failed(entry.working)) {
      DeleteFileW(working.c_str());  // told at the start: the file keeps its content
      continue;
    }
    const bool existed = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (existed) {
      // MoveFileW does not replace an existing file, so the old backup has to go before the
      // current file can take its name.
      DeleteFileW(backup.c_str());
      if (!MoveFileW(file.c_str(), backup.c_str())) {
        refused += Not_replaced_text(entry.file, GetLastError());
        continue;
      }
    }
    if (!MoveFileW(working.c_str(), file.c_str())) {
      // Taken at once, because the move that restores the backup would overwrite the error that is
      // to be reported.
      const DWORD error = GetLastError();
      // The original had already been renamed, so it is put back under its name and the working
      // copy stays for another try.
      if (existed) MoveFileW(backup.c_str(), file.c_str());
      refused += Not_replaced_text(entry.file, error);
    }
  }
  // The dialog stays, its working copies with it, so that OK can be tried
  // again once the files are free.
  if (!refused.empty()) {
    MessageBoxW(m_hWnd, (refused + u"The files named keep their previous content.").c_str(), u"Files Not Saved",
                MB_OK | MB_ICONWARNING);
    return;
  }
  // 4.
  EndDialog(IDOK);
}
