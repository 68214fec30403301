// The web page inserts page: the inserts of the shown "WEB" host out of the
// set of all hosts' inserts, which lives in the working copy of WEBDATA.BIN
// while the dialog runs; the insert dialog; the .wif export and import.
#include <algorithm>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "platform/mfc/filedlg.h"
#include "shared/script/scripts_file.h"

namespace yarrowby {

namespace {

// Manages the web inserts of the shown host, held in m_set together with those of the other hosts.
// LoadFromProfile reads the set from the working file, the list shows the rows that belong to
// m_alias, and the handlers change m_set and mark it modified. SaveToProfile moves the inserts to
// a new alias if it has changed, writes the set and empties it. Rows carry pointers to items in
// m_set, so an item must stay in the set as long as its row is in use. Import and adding from a
// file meet in AddInsert, which shortens, stores and shows the new item.
constexpr UINT kStrInsertCaption = 183, kStrFileUnreadable = 184, kStrNoText = 185;
constexpr UINT kStrWifFilter = 187, kStrTextFilter = 188, kStrAddTitle = 189, kStrFirstColumn = 191;
constexpr UINT kStrFirstLocation = 201;
constexpr UINT kStrDescriptionCut = 905, kStrAliasCut = 906;
constexpr char16_t kWorkingFile[] = u"Temp_WEBDATA.BIN";
// Larger files are no insert a page could carry.
constexpr size_t kLargestFile = 16u * 1024 * 1024;

CString Location_text(DWORD location) {
  // The captions have consecutive string numbers that start at kStrFirstLocation, in the order of
  // the location values. A value past the last one gets a fixed text.
  return location <= WIL_BODY_BOTTOM ? Bundle_text(kStrFirstLocation + location) : CString(u"UNKNOWN");
}

CString Ansi_shown(const std::string& text) {
  std::u16string wide;
  // A zero byte is shown as a space, because the CString is built from a terminated string and
  // would end there.
  for (unsigned char byte : text) wide += byte ? qx::Cp1252ToWide(byte) : u' ';
  return CString(wide.c_str());
}

// The dialog's text in code page 1252, "?" for what it cannot hold.
std::string Ansi_of(const CString& text) { return qx::Narrow(text.GetString(), 1252); }

// The alias as the inserts carry it: as much as WEBDATA.BIN holds.
std::u16string Insert_alias(const WCHAR* alias) {
  // A throwaway item goes through Fit_web_insert, so the alias is shortened by the same code as in
  // stored inserts and comparisons between the two hold.
  WebInsertItem item;
  item.hostName = alias ? alias : u"";
  Fit_web_insert(item);
  return item.hostName;
}

}  // namespace

// ---- the insert dialog ----

BOOL CWebPageInsert::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND list = GetDlgItem(1148);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (DWORD location = WIL_HEAD_TOP; location <= WIL_BODY_BOTTOM; ++location) {
    const CString text = Location_text(location);
    // The location travels as item data, so the choice is read back correctly whatever index the
    // entry gets.
    const LRESULT index = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    ::SendMessageW(list, CB_SETITEMDATA, WPARAM(index), LPARAM(location));
    if (location == m_location) ::SendMessageW(list, CB_SETCURSEL, WPARAM(index), 0);
  }
  return TRUE;
}

void CWebPageInsert::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  Exchange_text(dx, 1146, m_description, int(kInsertDescriptionUnits));
  DDX_Text(dx, 1149, m_match);
  DDX_Text(dx, 1150, m_extra);
  if (!dx->m_bSaveAndValidate) return;
  HWND list = GetDlgItem(1148);
  const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  // Without a selection m_location keeps the value it was given.
  if (index >= 0) m_location = DWORD(::SendMessageW(list, CB_GETITEMDATA, WPARAM(index), 0));
}

// ---- .wif files ----

bool ExportWebInsert(const WCHAR* path, const WebInsertItem& item) {
  // A null path and a failed write end in the same message and a false result.
  const std::vector<BYTE> bytes = Encode_wif(item);
  if (path && Write_file_replacing(path, std::string(bytes.begin(), bytes.end()))) return true;
  ::MessageBoxW(nullptr, u"Unable to write to file", u"Export Error", MB_OK | MB_ICONERROR);
  return false;
}

std::unique_ptr<WebInsertItem> ImportWebInsert(const WCHAR* path) {
  std::string bytes;
  // The read limit is one byte above kLargestFile, so that a file over the limit can be told from
  // one of exactly that size by the test below.
  if (!path || !Read_file_bytes(path, bytes, kLargestFile + 1)) {
    ::MessageBoxW(nullptr, u"Failed to open file for reading", u"Import Error", MB_OK | MB_ICONERROR);
    return nullptr;
  }
  auto item = std::make_unique<WebInsertItem>();
  if (bytes.size() > kLargestFile ||
      !Decode_wif(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), item.get())) {
    const std::u16string text = u"The file '" + std::u16string(path) + u"' is not a valid Web Insert import file";
    ::MessageBoxW(nullptr, text.c_str(), u"Import Error", MB_OK | MB_ICONERROR);
    return nullptr;
  }
  return item;
}

// ---- the page ----

BEGIN_MESSAGE_MAP(CPropertiesWebInsert, CHostPage)
  ON_BN_CLICKED(1083, OnAddFromFile)
  ON_BN_CLICKED(1145, OnEdit)
  ON_BN_CLICKED(1084, OnDelete)
  ON_BN_CLICKED(1151, OnImport)
  ON_BN_CLICKED(1152, OnExport)
END_MESSAGE_MAP()

CPropertiesWebInsert::CPropertiesWebInsert() : CHostPage(141, "CPropertiesWebInsert") {
  m_workingFile = Make_working_copy(u"WEBDATA.BIN", kWorkingFile);
}

// The working file is deleted with the page, so its contents must have been put in place before.
CPropertiesWebInsert::~CPropertiesWebInsert() { DeleteFileW(m_workingFile.c_str()); }

BOOL CPropertiesWebInsert::LoadFromProfile(HostBody* body) {
  if (!body || !Is_web_host(*body)) {
    m_pBody = nullptr;
    return FALSE;
  }
  m_pBody = body;
  // The alias is remembered as it was at loading, so that SaveToProfile can notice a change of
  // name.
  m_alias = Insert_alias(body->server_alias_name);
  LoadWebData();
  return TRUE;
}

void CPropertiesWebInsert::SaveToProfile() {
  if (!m_pBody) {
    // What an earlier store could not write goes now.
    if (m_set.m_bModified) SaveWebData();
    return;
  }
  const std::u16string alias = Insert_alias(m_pBody->server_alias_name);
  // Inserts are tied to their host by name. If the alias was edited in the meantime, the items
  // under the old one must be renamed or the host would lose them.
  if (alias != m_alias && m_set.RenameHost(m_alias, alias) > 0) m_set.m_bModified = true;
  SaveWebData();
  m_pBody = nullptr;
}

// Writes the set if it has changed and then empties it. A later use has to call LoadWebData first.
void CPropertiesWebInsert::SaveWebData() {
  if (m_set.m_bModified) {
    const std::vector<BYTE> bytes = Encode_web_inserts(m_set);
    // A file that cannot be written keeps the set, so that nothing typed is
    // lost and the next store tries again.
    if (!Write_file_replacing(m_workingFile.c_str(), std::string(bytes.begin(), bytes.end()))) return;
    m_set.m_bModified = false;
  }
  m_set.Clear();
}

void CPropertiesWebInsert::LoadWebData() {
  // A set that still has items may hold changes that could not be written, so it is kept and not
  // replaced from the file.
  if (!m_set.Empty()) return;
  m_set.m_bModified = false;
  std::string bytes;
  if (!Read_file_bytes(m_workingFile.c_str(), bytes, kLargestFile * 16)) return;
  // A positive result from the decoder marks the set as modified, so the next save rewrites the
  // file.
  if (Decode_web_inserts(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), m_set) > 0)
    m_set.m_bModified = true;
}

void CPropertiesWebInsert::RemoveHostInserts(const WCHAR* alias) {
  // The page may not hold the set now: the removal goes to the file at once.
  LoadWebData();
  if (m_set.RemoveHost(Insert_alias(alias)) > 0) m_set.m_bModified = true;
  SaveWebData();
  // SaveWebData has emptied the set, so it is read again when the page is still holding a host.
  if (m_pBody) LoadWebData();
}

BOOL CPropertiesWebInsert::OnInitDialog() {
  CHostPage::OnInitDialog();
  // The member may still be tied to a window from before; Attach needs it free.
  if (m_list.m_hWnd) m_list.Detach();  // the window of an earlier display
  m_list.Attach(GetDlgItem(1143));
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  RECT client = {};
  ::GetClientRect(m_list.m_hWnd, &client);
  // The five columns share the width equally, and the division drops up to four pixels.
  const int width = (client.right - client.left) / 5;
  for (int column = 0; column < 5; ++column)
    m_list.InsertColumn(column, Bundle_text(kStrFirstColumn + column).GetString(), LVCFMT_LEFT, width);
  for (const auto& held : m_set.Items()) {
    // m_set covers the hosts together, so rows of other hosts are passed over here.
    if (!Same_insert_host(held->hostName, m_alias)) continue;
    const int row = m_list.InsertItem(m_list.GetItemCount(), u"");
    if (row < 0) continue;
    // The row borrows the item, and m_set stays its owner. SelectedInsert turns this value back
    // into a pointer.
    m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(held.get()));
    ShowRow(row, *held);
  }
  if (m_list.GetItemCount() > 0 && m_list.GetNextItem(-1, LVNI_SELECTED) < 0)
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EnableCommands();
  return TRUE;
}

void CPropertiesWebInsert::ShowRow(int row, const WebInsertItem& item) {
  CString length;
  // The length is that of the stored text in bytes, not in characters, which can differ for UTF-8.
  length.Format(u"%u", unsigned(item.insertText.size()));
  m_list.SetItemText(row, 0, item.description.c_str());
  m_list.SetItemText(row, 1, Location_text(item.location).GetString());
  m_list.SetItemText(row, 2, Ansi_shown(item.matchText).GetString());
  m_list.SetItemText(row, 3, Ansi_shown(item.extraText).GetString());
  m_list.SetItemText(row, 4, length.GetString());
}

// Returns null when the list has no window or no selection. The pointer is borrowed from m_set and
// must not be deleted; row, if given, receives -1 in these cases.
WebInsertItem* CPropertiesWebInsert::SelectedInsert(int* row) {
  const int selected = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (row) *row = selected;
  return selected < 0 ? nullptr : reinterpret_cast<WebInsertItem*>(m_list.GetItemData(selected));
}

void CPropertiesWebInsert::EnableCommands() {
  const bool any = m_list.GetItemCount() > 0;
  for (int id : {1145, 1084, 1152}) ::EnableWindow(GetDlgItem(id), any);
}

// Shortens the item in place and tells the user what was cut. The alias counts as cut when the
// item belongs to the shown host and m_alias, already shortened, is smaller than the full alias in
// the profile. The number in a message is the length that was kept.
void CPropertiesWebInsert::FitAndTell(WebInsertItem& item) {
  const bool descriptionCut = Fit_web_insert(item);
  const bool aliasCut = m_pBody && item.hostName == m_alias &&
                        m_alias.size() < std::char_traits<char16_t>::length(m_pBody->server_alias_name);
  CString text, count;
  if (aliasCut) {
    count.Format(u"%u", unsigned(item.hostName.size()));
    text.FormatMessage(kStrAliasCut, count.GetString());
    ::MessageBoxW(m_hWnd, text.GetString(), Bundle_text(kStrInsertCaption).GetString(), MB_OK | MB_ICONINFORMATION);
  }
  if (descriptionCut) {
    count.Format(u"%u", unsigned(item.description.size()));
    text.FormatMessage(kStrDescriptionCut, count.GetString());
    ::MessageBoxW(m_hWnd, text.GetString(), Bundle_text(kStrInsertCaption).GetString(), MB_OK | MB_ICONINFORMATION);
  }
}

void CPropertiesWebInsert::AddInsert(WebInsertItem item) {
  // Shortening comes before Add, so the set receives the item in the form in which it will be
  // stored.
  FitAndTell(item);
  WebInsertItem* held = m_set.Add(item);
  m_set.m_bModified = true;
  if (!held) return;  // the host has this very insert already
  // Old selections are cleared so that the new row is the one the commands act on.
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
  const int row = m_list.InsertItem(m_list.GetItemCount(), u"");
  if (row < 0) return;
  m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(held));
  ShowRow(row, *held);
  m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(row, FALSE);
  EnableCommands();
}

void CPropertiesWebInsert::OnAddFromFile() {
  // 1.
  CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                   Bundle_text(kStrTextFilter).GetString(), this);
  // lpstrTitle keeps only a pointer, so the title needs a variable that lives until DoModal has
  // returned.
  const CString title = Bundle_text(kStrAddTitle);
  open.m_ofn.lpstrTitle = title.GetString();
  if (open.DoModal() != IDOK) return;
  const CString caption = Bundle_text(kStrInsertCaption);
  // 2.
  std::string bytes;
  if (!Read_file_bytes(open.GetPathName().GetString(), bytes, kLargestFile + 1) || bytes.empty() ||
      bytes.size() > kLargestFile) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrFileUnreadable).GetString(), caption.GetString(), MB_OK | MB_ICONERROR);
    return;
  }
  // 3, 4. A file that holds only a byte order mark has no text either.
  std::string text = Insert_text_to_utf8(bytes);
  // A search from the end limited to position 0 tests for a prefix; the three bytes are the UTF-8
  // byte order mark.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (text.empty()) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrNoText).GetString(), caption.GetString(), MB_OK | MB_ICONERROR);
    return;
  }
  // 5, 6.
  std::u16string description;
  CWebPageInsert dialog(this);
  // The text itself supplies a first description and location, which the user can change in the
  // dialog.
  Propose_web_insert(text, &description, &dialog.m_location);
  dialog.m_description = description.c_str();
  if (dialog.DoModal() != IDOK) return;
  WebInsertItem item;
  // A new insert belongs to the host shown on the page.
  item.hostName = m_alias;
  item.description = dialog.m_description.GetString();
  item.insertText = std::move(text);
  item.location = dialog.m_location;
  item.matchText = Ansi_of(dialog.m_match);
  item.extraText = Ansi_of(dialog.m_extra);
  AddInsert(std::move(item));
}

void CPropertiesWebInsert::OnEdit() {
  int row = -1;
  WebInsertItem* item = SelectedInsert(&row);
  if (!item) return;
  CWebPageInsert dialog(this);
  dialog.m_description = item->description.c_str();
  dialog.m_location = item->location;
  dialog.m_match = Ansi_shown(item->matchText);
  dialog.m_extra = Ansi_shown(item->extraText);
  if (dialog.DoModal() != IDOK) return;
  // The changes are made on a copy and assigned over the item in the set at the end. The item
  // keeps its address, so the pointer in its row stays good.
  WebInsertItem edited = *item;
  edited.description = dialog.m_description.GetString();
  edited.location = dialog.m_location;
  edited.matchText = Ansi_of(dialog.m_match);
  edited.extraText = Ansi_of(dialog.m_extra);
  FitAndTell(edited);
  *item = std::move(edited);
  ShowRow(row, *item);
  m_set.m_bModified = true;
}

void CPropertiesWebInsert::OnDelete() {
  int row = -1;
  WebInsertItem* item = SelectedInsert(&row);
  if (!item) return;
  // The copy keeps the argument of Remove apart from the item in the set that is being taken out.
  // The row goes first, so no row is left with a pointer to that item.
  const WebInsertItem gone = *item;
  m_list.DeleteItem(row);
  m_set.Remove(gone);
  m_set.m_bModified = true;
  // Moves the selection to the first row, so that the commands still have an item to act on after
  // a deletion.
  if (m_list.GetItemCount() > 0 && m_list.GetNextItem(-1, LVNI_SELECTED) < 0)
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EnableCommands();
}

void CPropertiesWebInsert::OnImport() {
  CFileDialog open(TRUE, u"wif", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, Bundle_text(kStrWifFilter).GetString(),
                   this);
  if (open.DoModal() != IDOK) return;
  std::unique_ptr<WebInsertItem> item = ImportWebInsert(open.GetPathName().GetString());
  if (!item) return;
  // The host name from the file is replaced, so an insert exported from one host joins the shown
  // one.
  item->hostName = m_alias;
  AddInsert(std::move(*item));
}

void CPropertiesWebInsert::OnExport() {
  const WebInsertItem* item = SelectedInsert(nullptr);
  if (!item) return;
  CFileDialog save(FALSE, u"wif", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   Bundle_text(kStrWifFilter).GetString(), this);
  if (save.DoModal() != IDOK) return;
  // ExportWebInsert reports a failure itself, so its result is not needed here.
  ExportWebInsert(save.GetPathName().GetString(), *item);
}

}  // namespace yarrowby
