/*
 * Holds one configuration as records kept under the items of a catalogue, and carries out the
 * commands that edit either. LoadDescriptionsAndDefaults reads the catalogue first, then an
 * optional defaults file; the configuration itself follows through the same Serialize. The editing
 * commands work on m_pCurrentItem and m_pCurrentRecord, plain pointers to objects the item list
 * owns, so code that removes an item or a record must also clear them before the views look again.
 * The hint given to UpdateAllViews tells the views whether the tree, one item or just the
 * selection changed.
 */
#include "desktop/cfgmanager/drovel_doc.h"

#include <algorithm>

#include "desktop/cfgmanager/drovel_app.h"
#include "desktop/cfgmanager/drovel_ids.h"
#include "desktop/cfgmanager/maker_dialogs.h"
#include "desktop/common/files.h"
#include "platform/fs/fs.h"
#include "shared/log/shared_log.h"

using namespace drovel;

namespace {

// The header, 5 digits and the largest total they can hold.
constexpr UINT kLargestFile = 42 + 99999;

std::string Host_path(const std::u16string& device) {
  std::string host;
  return qx::fs::MapPath(device.c_str(), host) ? host : std::string();
}

bool Contains_no_case(const Text& where, const CString& what) {
  return CString(where.c_str()).MakeUpper().Find(CString(what).MakeUpper()) >= 0;
}

bool Help_contains(const ItemHelp& help, const CString& text) {
  for (const Text* part : {&help.title, &help.range, &help.reference, &help.defaultText, &help.copyright}) {
    if (Contains_no_case(*part, text)) return true;
  }
  for (const auto* lines : {&help.body, &help.examples, &help.options}) {
    for (const Text& line : *lines) {
      if (Contains_no_case(line, text)) return true;
    }
  }
  return false;
}

}  // namespace

IMPLEMENT_DYNCREATE(CDrovelDoc, CDocument)

BEGIN_MESSAGE_MAP(CDrovelDoc, CDocument)
  ON_COMMAND(kCmdAddValue, OnAddValue)
  ON_COMMAND(kCmdEditValue, OnEditValue)
  ON_COMMAND(kCmdDeleteValue, OnDeleteValue)
  ON_COMMAND(kCmdToggleTreePaths, OnToggleTreePaths)
  ON_COMMAND(kCmdShowScopes, OnShowScopes)
  ON_COMMAND(ID_EDIT_FIND, OnEditFind)
  ON_COMMAND(kCmdFindNext, OnFindNext)
  ON_COMMAND(kCmdSaveCsv, OnSaveCsv)
  ON_COMMAND(kCmdEnableAccess, OnEnableAccess)
  ON_COMMAND(kCmdAddItem, OnAddItem)
  ON_COMMAND(kCmdEditItem, OnEditItem)
  ON_COMMAND(kCmdDeleteItem, OnDeleteItem)
  ON_COMMAND(kCmdDefaultValue, OnDefaultValue)
  ON_UPDATE_COMMAND_UI(kCmdAddValue, OnUpdateAddValue)
  ON_UPDATE_COMMAND_UI(kCmdEditValue, OnUpdateEditValue)
  ON_UPDATE_COMMAND_UI(kCmdDeleteValue, OnUpdateDeleteValue)
  ON_UPDATE_COMMAND_UI(kCmdToggleTreePaths, OnUpdateToggleTreePaths)
END_MESSAGE_MAP()

BOOL CDrovelDoc::LoadDescriptionsAndDefaults() {
  if (m_catalogueFolder.empty()) m_catalogueFolder = Program_folder();
  // Cleared before the items these point into are destroyed.
  m_pCurrentItem = nullptr;
  m_pCurrentRecord = nullptr;
  Items().clear();
  m_folderHelp = {};
  ++m_catalogueLoads;
  CDrovelApp* app = Drovel_app();
  const LANGID language = app ? app->m_language : GetUserDefaultUILanguage();
  m_catalogueName = Widen(Catalogue_file_name(language));
  // Without a file for the language, the English catalogue is used.
  if (Host_path(m_catalogueFolder + m_catalogueName).empty() ||
      GetFileAttributesW((m_catalogueFolder + m_catalogueName).c_str()) == INVALID_FILE_ATTRIBUTES)
    m_catalogueName = u"ENUTermCfg.xml";
  m_loadProblem.clear();
  // The ".\" changes nothing after a folder, and with an empty folder it names the current one.
  const std::string catalogue = Host_path(m_catalogueFolder + u".\\" + m_catalogueName);
  if (catalogue.empty() || !LoadItemDescriptions(catalogue, &Items())) {
    m_loadProblem = u"The item catalogue " + m_catalogueFolder + m_catalogueName +
                    u" could not be read. It ships beside the program: start Drovel from the folder it was built or "
                    u"installed in.";
    return FALSE;
  }
  for (const Text& name : Clear_invalid_defaults(&Items())) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, 0, "Drovel: the catalogue's default of \"%s\" is no valid value; taken as empty",
                           Narrow(name).c_str());
  }
  if (app) m_records.scopes = app->m_cmdInfo.m_scopes;
  m_records.haveDefaultsFile = app && !app->m_cmdInfo.m_strDefaultsFile.IsEmpty();
  if (!m_records.haveDefaultsFile) return TRUE;
  CFile file;
  // A defaults file that cannot be opened stops the load, since a host's settings start from it.
  // One that opens but is no configuration is only logged further down, and the load still
  // succeeds.
  if (!file.Open(app->m_cmdInfo.m_strDefaultsFile, CFile::modeRead | CFile::shareDenyWrite)) {
    const std::u16string named(app->m_cmdInfo.m_strDefaultsFile.GetString());
    const std::u16string where = Full_path(named);
    m_loadProblem = u"The defaults file " + named + u" (/DEF:) was looked for as " + where +
                    u" and could not be read. It holds the global terminal configuration whose values a host's "
                    u"settings start from. Make it first: start Drovel in that folder without /DEF: and save the "
                    u"configuration there as " + named + u".";
    return FALSE;
  }
  // Serialize reads defaults and configurations alike; this flag marks the records read now as
  // defaults. The catch below keeps a thrown archive exception from leaving it set when the
  // document's own file is read.
  m_records.defaultsLoading = true;
  m_records.droppedDefaults = 0;
  CArchive archive(&file, CArchive::load);
  bool read = true;
  try {
    Serialize(archive);
  } catch (CException* error) {
    error->Delete();
    read = false;
  }
  m_records.defaultsLoading = false;
  if (!read && Shared_log_enabled(LOG_WARNING))
    Shared_log().logLine(LOG_WARNING, 0, "Drovel: the defaults file is not a terminal configuration file");
  if (m_records.droppedDefaults && Shared_log_enabled(LOG_WARNING))
    Shared_log().logLine(LOG_WARNING, 0, "Drovel: %d records of the defaults file are no item's default; left out",
                         m_records.droppedDefaults);
  return TRUE;
}

void CDrovelDoc::TellLoadProblem() {
  CString text;
  text.LoadString(kStrCatalogueUnreadable);
  if (!m_loadProblem.empty()) text += CString(u"\n\n") + m_loadProblem.c_str();
  AfxMessageBox(text, MB_OK);
}

BOOL CDrovelDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  m_readProblem.clear();
  if (!LoadDescriptionsAndDefaults()) {
    TellLoadProblem();
    return FALSE;
  }
  UpdateAllViews(nullptr, kHintRebuild);
  return TRUE;
}

// The catalogue has to be loaded before the framework reads the file: the records live in the
// items, and loading clears those. A file that cannot be opened still gives TRUE, with an empty
// document under its name.
BOOL CDrovelDoc::OnOpenDocument(const WCHAR* path) {
  if (!LoadDescriptionsAndDefaults()) {
    TellLoadProblem();
    return FALSE;
  }
  // Cleared after the load and not before it: a defaults file goes through Serialize too, and one
  // cut short would leave its own note here as if it were the document's.
  m_readProblem.clear();
  if (!CDocument::OnOpenDocument(path)) {
    // The framework said why; the document opens empty under that name,
    // and a save over the file that is there asks first.
    if (!LoadDescriptionsAndDefaults()) return FALSE;
    // Only a file that exists gets the note, so a save that makes a new file asks nothing.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) m_readProblem = u"It could not be read at all.";
    SetPathName(path, FALSE);
    SetModifiedFlag(FALSE);
  } else if (!m_readProblem.empty()) {
    AfxMessageBox(Unread_file_notice(path, m_readProblem).c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
  UpdateAllViews(nullptr, kHintRebuild);
  return TRUE;
}

BOOL CDrovelDoc::OnSaveDocument(const WCHAR* path) {
  if (m_records.makerMode) {
    // The catalogue is kept whole when it cannot be written; the
    // configuration is saved all the same, the two being independent.
    const std::u16string name = m_catalogueFolder + m_catalogueName;
    const std::string catalogue = Host_path(name);
    if (catalogue.empty() || !SaveItemDescriptions(catalogue, Items())) {
      CString message;
      message.FormatMessage(kStrCatalogueNotWritten, name.c_str());
      AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
  }
  // A trial run in memory, so that a configuration too large is refused before the real save
  // begins; Serialize builds the bytes again for that.
  Bytes unused;
  if (!m_records.Write(&unused)) {
    // The header holds 5 digits: a bigger file could not be read back.
    AfxMessageBox(kStrTooLarge, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Asks only for a save over the file the problem was found in. During a Save As, GetPathName
  // still gives the old path, so another name asks nothing.
  if (!m_readProblem.empty() && GetPathName() == CString(path)) {
    CWnd* main = AfxGetMainWnd();
    if (!May_replace_unread_file(path, main ? main->GetSafeHwnd() : nullptr)) return FALSE;
  }
  const BOOL saved = CDocument::OnSaveDocument(path);
  if (saved) m_readProblem.clear();
  return saved;
}

void CDrovelDoc::SetPathName(const WCHAR* path, BOOL addToMru) {
  CDocument::SetPathName(path, addToMru);
  CDrovelApp* app = Drovel_app();
  // Full paths are compared without case: started in C:\cfg with host.bin, a later C:\cfg\HOST.BIN
  // still gets the host in its title. The base class sets a fresh title on each call, so the
  // suffix is not added twice.
  if (app && !app->m_cmdInfo.m_strHost.IsEmpty() && !app->m_cmdInfo.m_strFileName.IsEmpty() &&
      CString(Full_path(path).c_str()).CompareNoCase(Full_path(app->m_cmdInfo.m_strFileName.GetString()).c_str()) == 0)
    SetTitle(GetTitle() + u" of host " + app->m_cmdInfo.m_strHost);
  // The help names the file while nothing is selected.
  UpdateAllViews(nullptr, kHintSelection);
}

void CDrovelDoc::ReportSaveLoadException(const WCHAR* path, const CException* error, BOOL saving) {
  // Only an open that finds no file gets a message of its own, since OnOpenDocument then carries
  // on with an empty document. Saves and other failures keep the framework's message.
  const auto* file = dynamic_cast<const CFileException*>(error);
  if (saving || !file || file->m_cause != CFileException::fileNotFound) {
    CDocument::ReportSaveLoadException(path, error, saving);
    return;
  }
  WCHAR text[512] = {};
  CFileException named(file->m_cause, file->m_lOsError, file->m_strFileName.IsEmpty() ? CString(path) : file->m_strFileName);
  named.GetErrorMessage(text, 512);
  CString told(text);
  told += u" An empty configuration opens under that name; File > Save makes the file.";
  AfxMessageBox(told, MB_OK | MB_ICONINFORMATION);
}

// The framework calls this before it fills the document anew. The selection goes together with the
// records, so that it cannot point at one already destroyed.
void CDrovelDoc::DeleteContents() {
  m_records.DeleteRecords();
  m_pCurrentItem = nullptr;
  m_pCurrentRecord = nullptr;
  m_folderHelp = {};
}

void CDrovelDoc::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    Bytes file;
    if (!m_records.Write(&file)) AfxThrowArchiveException(CArchiveException::genericException);
    archive.Write(file.data(), static_cast<UINT>(file.size()));
    return;
  }
  // Reads at most 100041 bytes, the largest file the header can describe. Read may give fewer
  // bytes than asked for, so the loop goes on until it answers 0 or the buffer is full.
  Bytes file(kLargestFile);
  UINT held = 0;
  for (UINT got; held < kLargestFile && (got = archive.Read(file.data() + held, kLargestFile - held)) > 0;)
    held += got;
  file.resize(held);
  // An empty file is an empty configuration (a new host's), not a damaged one.
  if (held == 0) return;
  // A bad version throws and so fails the open. A file cut short keeps its whole records and
  // leaves a note in m_readProblem, which OnOpenDocument shows and OnSaveDocument asks about.
  switch (m_records.Read(file)) {
    case ReadResult::kBadVersion: AfxThrowArchiveException(CArchiveException::badIndex);
    case ReadResult::kCutShort: {
      if (Shared_log_enabled(LOG_WARNING))
        Shared_log().logLine(LOG_WARNING, 0, "Drovel: the file's records end before its total; the whole ones are kept");
      const std::string at = std::to_string(m_records.stoppedAt);
      m_readProblem = u"Reading stopped at byte " + std::u16string(at.begin(), at.end()) +
                      u", where its records end before the total its header gives; the records before it were kept.";
      break;
    }
    case ReadResult::kRead: break;
  }
}

BOOL CDrovelDoc::FindNext(const CString& text, bool searchHelp) {
  if (text.IsEmpty()) return FALSE;
  ItemList& items = Items();
  const size_t count = items.size();
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    // With 5 items and the third one current, start is 3 and the order is 3, 4, 0, 1, 2: the
    // search wraps and tries the current item last. With the last item current the remainder
    // brings start back to 0.
    if (items[i].get() == m_pCurrentItem) start = (i + 1) % count;
  }
  for (size_t k = 0; k < count; ++k) {
    CItemType* item = items[(start + k) % count].get();
    if (!m_records.Shows(*item)) continue;
    if (Contains_no_case(item->name, text) || (searchHelp && Help_contains(item->help, text))) {
      m_pCurrentItem = item;
      m_pCurrentRecord = nullptr;
      UpdateAllViews(nullptr, kHintItem);
      return TRUE;
    }
  }
  CString message;
  message.FormatMessage(kStrNotFound, text.GetString());
  AfxMessageBox(message, MB_OK);
  return FALSE;
}

void CDrovelDoc::OnAddValue() {
  if (!m_pCurrentItem) return;
  // The record stays apart from the item until EditValue returns true; otherwise it is dropped and
  // the item keeps the records it had.
  std::unique_ptr<CRawType> record = m_pCurrentItem->MakeDefaultRecord();
  if (!EditValue(m_pCurrentItem, record.get())) {
    m_pCurrentRecord = nullptr;
    return;
  }
  // Taken before the move, which hands over ownership but leaves the record at its address.
  m_pCurrentRecord = record.get();
  m_pCurrentItem->records.push_back(std::move(record));
  SetModifiedFlag();
  AfterEdit();
}

void CDrovelDoc::OnEditValue() {
  if (!m_pCurrentItem) return;
  // An item without records stands at its default, so editing it means adding its first record.
  // With records but none chosen, the first is edited in place.
  if (m_pCurrentItem->records.empty()) {
    OnAddValue();
    return;
  }
  if (!m_pCurrentRecord) m_pCurrentRecord = m_pCurrentItem->records.front().get();
  if (EditValue(m_pCurrentItem, m_pCurrentRecord)) SetModifiedFlag();
  AfterEdit();
}

// A record equal to the item's default is not kept, since an item without a record already stands
// for it. OnDeleteValue then does the update and sets the modified mark.
void CDrovelDoc::AfterEdit() {
  if (m_pCurrentRecord && m_pCurrentItem->IsDefaultRecord(*m_pCurrentRecord)) {
    OnDeleteValue();
    return;
  }
  UpdateAllViews(nullptr, kHintItem);
}

void CDrovelDoc::DeleteCurrentValues() {
  if (!m_pCurrentItem) return;
  auto& records = m_pCurrentItem->records;
  // No chosen record means the item as a whole, so its values all go.
  if (!m_pCurrentRecord) {
    records.clear();
    return;
  }
  for (auto at = records.begin(); at != records.end(); ++at) {
    if (at->get() == m_pCurrentRecord) {
      records.erase(at);
      break;
    }
  }
}

void CDrovelDoc::OnDeleteValue() {
  DeleteCurrentValues();
  m_pCurrentRecord = nullptr;
  UpdateAllViews(nullptr, kHintItem);
  SetModifiedFlag();
}

void CDrovelDoc::OnToggleTreePaths() {
  m_bFlatTree = !m_bFlatTree;
  UpdateAllViews(nullptr, kHintRebuild);
}

void CDrovelDoc::OnShowScopes() {
  CString text;
  text.LoadString(kStrScopes);
  bool first = true;
  for (const Text& scope : m_records.scopes) {
    if (!first) text += u", ";
    text += scope.c_str();
    first = false;
  }
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

void CDrovelDoc::OnEditFind() {
  CWnd* main = AfxGetMainWnd();
  // True when the dialog is already there. It is made once and kept, so that OnFindNext can go on
  // using its text and its help option.
  const bool made = m_pFindDialog != nullptr;
  if (!made) {
    m_pFindDialog = std::make_unique<CFindDialog>();
    if (!m_pFindDialog->Create(kFindTemplate, main)) {
      m_pFindDialog.reset();
      return;
    }
  }
  if (main) {
    RECT over{}, own{};
    main->GetWindowRect(&over);
    m_pFindDialog->GetWindowRect(&own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    m_pFindDialog->SetWindowPos(nullptr, (over.left + over.right - width) / 2, (over.top + over.bottom - height) / 2, 0,
                                0, SWP_NOSIZE | SWP_NOZORDER);
  }
  m_pFindDialog->ShowWindow(SW_SHOW);
  if (made) m_pFindDialog->GotoDlgCtrl(m_pFindDialog->GetDlgItem(kFindTextField));
}

void CDrovelDoc::OnFindNext() {
  if (m_pFindDialog) FindNext(m_pFindDialog->m_text, m_pFindDialog->m_searchHelp);
}

void CDrovelDoc::InsertByOrder(std::unique_ptr<CItemType> item) {
  ItemList& items = Items();
  // Finds the first item with a higher order, so a new item lands after those with the same one:
  // 20 put into 10, 20, 30 goes before 30. This relies on the list being sorted already.
  auto at = std::find_if(items.begin(), items.end(), [&](const auto& other) { return other->order > item->order; });
  items.insert(at, std::move(item));
}

void CDrovelDoc::OnEnableAccess() {
  CSecurityDlg dialog;
  // Cancel or Escape leaves the command: a person who closes the dialog
  // has not given a wrong password.
  if (dialog.DoModal() != IDOK) return;
  if (HashAccessPassword(dialog.m_password.GetString()) != kAccessConstant) {
    AfxMessageBox(kStrAccessRefused, MB_OK);
    return;
  }
  // The maker's entries join the second menu once, however often access
  // is granted.
  CWnd* main = AfxGetMainWnd();
  CMenu* bar = main ? main->GetMenu() : nullptr;
  CMenu* menu = bar ? bar->GetSubMenu(1) : nullptr;
  if (menu && !m_bMakerMenuAdded) {
    menu->AppendMenu(MF_SEPARATOR);
    for (const MakerCommand& command : kMakerItemCommands) menu->AppendMenu(MF_STRING, command.id, command.text);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, kCmdSaveCsv, u"&Save CSV");
    main->DrawMenuBar();
    m_bMakerMenuAdded = true;
  }
  // From here on OnSaveDocument writes the catalogue as well as the configuration.
  m_records.makerMode = true;
  AfxMessageBox(kStrAccessGranted, MB_OK);
  UpdateAllViews(nullptr, kHintRebuild);
}

void CDrovelDoc::OnAddItem() {
  auto item = std::make_unique<CItemType>();
  CItemSetupDlg dialog(*item);
  {
    ProgramResources own;
    if (dialog.DoModal() != IDOK) return;
  }
  dialog.CopyTo(item.get());
  InsertByOrder(std::move(item));
  SetModifiedFlag();
  UpdateAllViews(nullptr, kHintRebuild);
}

void CDrovelDoc::OnEditItem() {
  if (!m_pCurrentItem) return;
  CItemSetupDlg dialog(*m_pCurrentItem);
  {
    ProgramResources own;
    if (dialog.DoModal() != IDOK) return;
  }
  const int32_t order = m_pCurrentItem->order;
  dialog.CopyTo(m_pCurrentItem);
  if (m_pCurrentItem->order != order) {
    ItemList& items = Items();
    auto at = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.get() == m_pCurrentItem; });
    if (at != items.end()) {
      // The item leaves the list and comes back at its new place. Only its ownership moves, not
      // the object, so m_pCurrentItem stays valid.
      std::unique_ptr<CItemType> moved = std::move(*at);
      items.erase(at);
      InsertByOrder(std::move(moved));
    }
  }
  SetModifiedFlag();
  UpdateAllViews(nullptr, kHintRebuild);
}

void CDrovelDoc::OnDeleteItem() {
  if (!m_pCurrentItem) return;
  CString question;
  question.FormatMessage(kStrDeleteItem, m_pCurrentItem->name.c_str());
  if (AfxMessageBox(question, MB_OKCANCEL) != IDOK) return;
  ItemList& items = Items();
  // Destroys the item together with its records, so both pointers are cleared below before the
  // views update.
  items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& item) { return item.get() == m_pCurrentItem; }),
              items.end());
  m_pCurrentItem = nullptr;
  m_pCurrentRecord = nullptr;
  SetModifiedFlag();
  UpdateAllViews(nullptr, kHintRebuild);
}

void CDrovelDoc::OnDefaultValue() {
  if (!m_pCurrentItem) return;
  std::unique_ptr<CRawType> record = m_pCurrentItem->MakeDefaultRecord();
  // Starting at No sends an item without a default straight to the editor. With one, Yes clears
  // it, No edits it and Cancel changes nothing; No is the preselected button.
  int answer = IDNO;
  if (record->Length() != 0) {
    answer = AfxMessageBox(kStrClearDefault, MB_YESNOCANCEL | MB_DEFBUTTON2);
    if (answer == IDYES) {
      m_pCurrentItem->defaultText.clear();
      SetModifiedFlag();
    }
  }
  if (answer == IDNO && EditValue(m_pCurrentItem, record.get())) {
    m_pCurrentItem->defaultText = m_pCurrentItem->FormatValueText(*record);
    SetModifiedFlag();
  }
  UpdateAllViews(nullptr, kHintItem);
}

void CDrovelDoc::OnSaveCsv() {
  // ENUTermCfg.xml becomes ENUTermCfg.xml.CSV in the current folder, which need not be the
  // catalogue's.
  const std::string folder = Host_path(u".\\");
  SaveItemCsv((folder.empty() ? std::string("./") : folder + "/") + Narrow(m_catalogueName) + ".CSV", Items());
}

// Only an item that may hold several values offers Add; the first value of another comes through
// OnEditValue.
void CDrovelDoc::OnUpdateAddValue(CCmdUI* ui) { ui->Enable(m_pCurrentItem && m_pCurrentItem->multiple); }
void CDrovelDoc::OnUpdateEditValue(CCmdUI* ui) { ui->Enable(m_pCurrentItem != nullptr); }
void CDrovelDoc::OnUpdateDeleteValue(CCmdUI* ui) { ui->Enable(m_pCurrentItem && !m_pCurrentItem->records.empty()); }
// The check mark means that paths are shown, the opposite of m_bFlatTree.
void CDrovelDoc::OnUpdateToggleTreePaths(CCmdUI* ui) { ui->SetCheck(m_bFlatTree ? 0 : 1); }
