// The files the designer exchanges besides its project: master files
// (.qxrmf, a whole project or one collection of it), templates (.qxrt, the
// rules of one screen) and screen capture exports (.qxtsc), with the file
// dialogs that choose them.
//
// Exports never touch the modified flag: REFORMAT.ALL and REFORMAT.BIN are
// still unsaved after them, and the close question must still come.
#include <cstring>
#include <memory>

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/item_lists.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/screen_names.h"

using namespace gridmorph;

namespace {

constexpr char kTemplateSignature[] = "Quorvane Reformatter Template";  // 29 characters, 3 zero bytes follow
// The 2-byte version follows at offset 32, so the tags of a template begin at offset 34.
constexpr size_t kSignatureBytes = 32;
constexpr WORD kTemplateVersion = 1;
// A template holds one screen and its lists; anything this large is not one.
constexpr DWORD kTemplateMaxBytes = 64u * 1024 * 1024;

constexpr WCHAR kSaveFailed[] = u"An error occurred while attempting to save the data.";
constexpr WCHAR kReadFailed[] = u"An error occurred while reading the file.  Some information may not have been loaded.";

HWND Owner() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

CString Loaded(UINT id, const WCHAR* fallback) {
  CString text;
  if (!text.LoadString(id)) text = fallback;
  return text;
}

// The standard open or save dialog: the read-only box hidden, an existing
// file asked about before it is replaced, an opened one required to exist.
// The chosen path, empty when cancelled.
CString Ask_file_name(bool open, const WCHAR* extension, const CString& name, UINT filterId, const WCHAR* filter,
                      UINT titleId, const WCHAR* title) {
  const DWORD flags = OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
  const CString filterText = Loaded(filterId, filter);
  // Held in a local because the dialog structure below keeps only a pointer to the title, which
  // must stay valid until DoModal returns.
  const CString titleText = Loaded(titleId, title);
  CFileDialog dialog(open ? TRUE : FALSE, extension, name.IsEmpty() ? nullptr : name.GetString(), flags,
                     filterText.GetString(), AfxGetMainWnd());
  dialog.m_ofn.lpstrTitle = titleText.GetString();
  if (dialog.DoModal() != IDOK) return CString();
  return dialog.GetPathName();
}

constexpr WCHAR kMasterFilter[] = u"Master File (*.qxrmf)|*.qxrmf|All Files (*.*)|*.*||";
constexpr WCHAR kTemplateFilter[] = u"Template File (*.qxrt)|*.qxrt|All Files (*.*)|*.*||";
constexpr WCHAR kCaptureFilter[] = u"Screen Capture File (*.qxtsc)|*.qxtsc|All Files (*.*)|*.*||";

// Folds A to Z only; other letters must match exactly when paths are compared with it.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// The whole file, when it can be opened and is not larger than `limit`.
bool Read_whole_file(const WCHAR* path, DWORD limit, std::string* bytes, bool* tooLarge) {
  *tooLarge = false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop with ok still true;
  // a real read error ends it with ok false.
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got) {
    // Checked before appending, so the result never grows past the limit.
    if (bytes->size() + got > limit) {
      *tooLarge = true;
      break;
    }
    bytes->append(buffer, got);
  }
  CloseHandle(file);
  // A file that is too large also returns true, with the part that fitted, so the caller can still
  // judge its signature. It has to look at tooLarge before using the rest.
  return ok || *tooLarge;
}

// The template's tags after its version: a captured screen that is read
// and put aside, and the lists, each read into `into` as the project
// reader reads them. True when the end tag was reached.
bool Read_template_tags(ReformatStream& in, CScreenGroup* into) {
  for (;;) {
    WORD tag = 0;
    // Running out of bytes before the end tag is a failure, which is how a cut-off template is
    // noticed. Lists read up to then stay in the target group, so callers pass one they can throw
    // away.
    if (!Read_u16(in, &tag)) return false;
    switch (tag) {
      case kTagEndOfFile:
        return true;
      case kCaptureRecordStart: {
        // The screen the template was made on; the current screen keeps its own.
        CapturedScreen scratch;
        // The record reader also hands back the tag it met after the record; anything but the
        // record's end tag means the layout does not fit.
        WORD following = 0;
        if (Read_captured_screen_record(in, scratch, CaptureRowLayout::kDesignerFile, false, Owner(), &following) !=
                CaptureReadResult::kRead ||
            following != kCaptureRecordEnd)
          return false;
        continue;
      }
      case kTagModifications:
      case kTagVerificationList:
      case kTagSupportList:
      case kTagClosingList:
      case kTagSpeechResultList:
        if (!Read_screen_list(into, tag, in)) return false;
        continue;
      // Nothing read here tells how long an unknown tag's data is, so it cannot be stepped over.
      default:
        return false;
    }
  }
}

// Takes every rule list of `from` into `to` and the other way round.
void Swap_rules(CScreenGroup& to, CScreenGroup& from) {
  // Only pointers change hands, so nothing is copied and the exchange cannot stop halfway. The
  // captured screen is not part of it and stays with its group.
  std::swap(to.m_pModifications, from.m_pModifications);
  std::swap(to.m_pTests, from.m_pTests);
  std::swap(to.m_pSupport, from.m_pSupport);
  std::swap(to.m_pClosing, from.m_pClosing);
  std::swap(to.m_pResults, from.m_pResults);
}

void Remove_rule_items(CScreenGroup& screen) {
  // Only the items go; the layout object stays with its rows, columns and font size, which
  // LoadScreenTemplate reads right after this call.
  if (screen.m_pModifications) Clear(&screen.m_pModifications->m_items);
  Clear(screen.m_pTests);
  Clear(screen.m_pSupport);
  Clear(screen.m_pClosing);
  Clear(screen.m_pResults);
}

void Set_layout_size(CScreenModifications* layout, WORD rows, WORD columns, WORD fontSize) {
  layout->m_wRows = rows;
  layout->m_wColumns = columns;
  Resize_screen_modifications(layout, rows, columns);
  layout->m_wFontSize = fontSize;
}

}  // namespace

// --- Master files ----------------------------------------------------------------------------------

void CGridmorphDoc::OnImportMaster() {
  const CString path = Ask_file_name(true, u"qxrmf", CString(), IDS_MASTER_FILTER, kMasterFilter,
                                     IDS_IMPORT_MASTER_TITLE, u"Import Master File");
  if (!path.IsEmpty()) ImportFile(path.GetString());
}

void CGridmorphDoc::OnImportCapture() {
  const CString path = Ask_file_name(true, u"qxtsc", CString(), IDS_IMPORT_CAPTURE_FILTER,
                                     u"Screen Capture Files (*.qxtsc)|*.qxtsc|All Files (*.*)|*.*||",
                                     IDS_IMPORT_CAPTURE_TITLE, u"Import Screen Capture");
  if (!path.IsEmpty()) ImportFile(path.GetString());
}

void CGridmorphDoc::OnExportMaster() {
  // The export copies the project file from disk, so pending changes have to be saved first or
  // they would be missing from the copy. If SaveModified returns false, the export ends.
  if (!m_pCurrentScreen || !SaveModified()) return;
  const CString path = Ask_file_name(false, u"qxrmf", CString(), IDS_MASTER_FILTER, kMasterFilter,
                                     IDS_EXPORT_MASTER_TITLE, u"Export Master File");
  if (path.IsEmpty()) return;
  // The project itself needs no copy (and copying a file onto itself could
  // empty it).
  if (Lower(path.GetString()) == Lower(m_projectPath)) return;
  // FALSE lets the copy replace an existing file; the save dialog has already asked about that.
  if (!CopyFileW(m_projectPath.c_str(), path.GetString(), FALSE))
    AfxMessageBox(kSaveFailed, MB_OK | MB_ICONERROR);
}

// Returns 1 only when the file was written; cancelling, a declined validation and a failed write
// all give 0. Screens are validated while they are gathered, before any output exists, so stopping
// there leaves the target file as it was.
int CGridmorphDoc::ExportCollection() {
  std::string collection;
  // The collection chosen in the main frame goes first; the current screen's own collection is
  // used only when the frame gives none.
  if (CMainFrame* frame = Gridmorph_main_frame()) collection = frame->GetCurrentCollectionPath();
  if (collection.empty() && m_pCurrentScreen && m_pCurrentScreen->m_pCaptured)
    collection = Split_screen_path(*m_pCurrentScreen->m_pCaptured).collection;
  if (collection.empty()) {
    AfxMessageBox(u"No collection found. Please try again.", MB_OK | MB_ICONERROR);
    return 0;
  }
  const CString path =
      Ask_file_name(false, u"qxrmf", CString(Wide_of(Split_screen_path(collection).name).c_str()), IDS_MASTER_FILTER,
                    kMasterFilter, IDS_EXPORT_COLLECTION_TITLE, u"Export Collection to Master File");
  if (path.IsEmpty()) return 0;
  // Every screen whose collection starts with the chosen text belongs.
  std::vector<CScreenGroup*> members;
  for (CScreenGroup* screen = m_pFirstScreen; screen; screen = screen->m_pNext) {
    if (!screen->m_pCaptured) continue;
    // A prefix comparison: choosing "Orders" takes in "Orders" and "Orders2" but not "My Orders".
    if (Split_screen_path(*screen->m_pCaptured).collection.compare(0, collection.size(), collection) != 0) continue;
    if (ValidateForSave(screen, true, false) == kValidateDeclined) {
      // The declined screen is made current so that the user is looking at the one that stopped
      // the export.
      if (screen != m_pCurrentScreen) {
        m_pCurrentScreen = screen;
        ClearSelection();
        CurrentChanged();
      }
      return 0;
    }
    members.push_back(screen);
  }
  if (m_pGlobalRules && ValidateForSave(m_pGlobalRules, true, true) == kValidateDeclined) return 0;
  // Everything is gathered in memory, and Replace_file is reached only when each write before it
  // succeeded, so a failure on the way does not touch the chosen file.
  ReformatStringSink out;
  bool ok = true;
  for (const CScreenGroup* screen : members)
    ok = ok && Write_screen_record(out, *screen->m_pCaptured) && Write_rule_lists(out, *screen);
  // The global rules come after all screens, behind their own section tag, and the end tag closes
  // the file even when there are none.
  if (ok && m_pGlobalRules) ok = Write_u16(out, kTagGlobalSection) && Write_rule_lists(out, *m_pGlobalRules);
  ok = ok && Write_u16(out, kTagEndOfFile) && Replace_file(path.GetString(), out.bytes);
  if (!ok) {
    AfxMessageBox(kSaveFailed, MB_OK | MB_ICONERROR);
    return 0;
  }
  return 1;
}

void CGridmorphDoc::OnExportCollection() {
  if (m_pCurrentScreen) ExportCollection();
}

// --- Templates -------------------------------------------------------------------------------------

int CGridmorphDoc::SaveScreenTemplate(const WCHAR* path) {
  CScreenGroup* screen = m_pCurrentScreen;
  ReformatStringSink out;
  char signature[kSignatureBytes] = {};
  // Copies the 29 characters without the terminator; the zeroed array supplies the padding up to
  // 32 bytes.
  std::memcpy(signature, kTemplateSignature, sizeof kTemplateSignature - 1);
  // The order of this chain is the file layout: signature, version, captured screen if there is
  // one, rule lists, end tag. A missing current screen makes it false at once and is reported like
  // a failed write.
  bool ok = screen && out.Write(signature, sizeof signature) && Write_u16(out, kTemplateVersion) &&
            (!screen->m_pCaptured || Write_screen_record(out, *screen->m_pCaptured)) &&
            Write_rule_lists(out, *screen) && Write_u16(out, kTagEndOfFile) && Replace_file(path, out.bytes);
  if (!ok) {
    AfxMessageBox(kSaveFailed, MB_OK | MB_ICONERROR);
    return 0;
  }
  return 1;
}

// Reads the template twice: first into a scratch group as a trial, then into a clone of the
// current screen, whose lists are swapped in at the end. Each return of 0 comes before that swap,
// so the screen keeps its rules whenever loading is refused, cancelled or fails.
int CGridmorphDoc::LoadScreenTemplate(const WCHAR* path) {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !screen->m_pCaptured) return 0;
  std::string bytes;
  bool tooLarge = false;
  if (!Read_whole_file(path, kTemplateMaxBytes, &bytes, &tooLarge)) return 0;
  // The file is checked and read whole before the screen is touched: a
  // template that cannot be read changes nothing.
  if (bytes.size() >= kSignatureBytes) {
    char signature[kSignatureBytes] = {};
    std::memcpy(signature, kTemplateSignature, sizeof kTemplateSignature - 1);
    if (std::memcmp(bytes.data(), signature, kSignatureBytes) != 0) {
      MessageBoxW(Owner(), u"The template file is corrupted.  Loading failed.", u"File Error", MB_OK | MB_ICONWARNING);
      return 0;
    }
  }
  if (bytes.size() >= kSignatureBytes + 2) {
    // Low byte first, so the bytes 01 00 give 1. The BYTE casts keep values from 0x80 up from
    // being sign-extended.
    const WORD version = static_cast<WORD>(static_cast<BYTE>(bytes[kSignatureBytes]) |
                                           static_cast<BYTE>(bytes[kSignatureBytes + 1]) << 8);
    if (version != kTemplateVersion) {
      MessageBoxW(Owner(),
                  u"The template file was generated with a newer version of Telnet.\nYou need an updated version of "
                  u"this application.",
                  u"File Error", MB_OK | MB_ICONWARNING);
      return 0;
    }
  }
  // The minimum keeps the pointer inside the buffer: a 10-byte file gives an empty body, a
  // 100-byte file a body of 66 bytes.
  const char* body = bytes.data() + std::min(bytes.size(), kSignatureBytes + 2);
  const size_t bodySize = bytes.size() - static_cast<size_t>(body - bytes.data());
  {
    CScreenGroup scratch;
    ReformatMemoryStream in(body, bodySize);
    // The size limit is judged only here, after the signature, so a huge file of another kind is
    // reported as corrupted and not as partly read.
    if (tooLarge || bytes.size() < kSignatureBytes + 2 || !Read_template_tags(in, &scratch)) {
      AfxMessageBox(kReadFailed, MB_OK | MB_ICONWARNING);
      return 0;
    }
  }
  bool replace = false;
  // Asked only once the template has proved readable, and only if there are rules that could be
  // lost. The default button is No, so pressing Enter merges and deletes nothing.
  if (screen->HasAnyRuleItem()) {
    const int answer = AfxMessageBox(
        u"Do you want to delete the screen information you already have loaded?\n\nSelect Yes if you are only "
        u"interested in the screen information to be loaded.\nSelect No if you want to merge the new screen "
        u"information with the current information.",
        MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDCANCEL) return 0;
    replace = answer == IDYES;
  }
  // The result is built on a copy, then handed to the screen whole.
  std::unique_ptr<CScreenGroup> result(screen->Clone());
  if (!result) return 0;
  if (replace) Remove_rule_items(*result);
  // The size and font are noted before the read, since reading the template's lists into the copy
  // can change them. Without a layout they stay 0, which suppresses the question further down.
  const CScreenModifications* before = result->m_pModifications;
  const WORD rows = before ? before->m_wRows : 0;
  const WORD columns = before ? before->m_wColumns : 0;
  const WORD fontSize = before ? before->m_wFontSize : 0;
  // A fresh stream over the same bytes, because the trial read has used up the first one.
  ReformatMemoryStream in(body, bodySize);
  if (!Read_template_tags(in, result.get())) return 0;
  CScreenModifications* layout = result->m_pModifications;
  // Asked only if there was a size before and the read changed it or the font. If a 24 by 80
  // layout became 27 by 132, Yes keeps 27 by 132 and No puts 24 by 80 and the old font size back.
  if (rows && columns && layout &&
      (layout->m_wRows != rows || layout->m_wColumns != columns || layout->m_wFontSize != fontSize) &&
      AfxMessageBox(u"Do you want to adjust the size and font size of the modified screen to match the template?",
                    MB_YESNO | MB_ICONQUESTION) == IDNO)
    Set_layout_size(layout, rows, columns, fontSize);
  // Has to be noted before the swap, which replaces the lists it looks at; the tree is refreshed
  // only if the answer differs afterwards.
  const bool hadLayoutItems = screen->HasLayoutItems();
  Swap_rules(*screen, *result);
  // The former lists are held by result until the return, so they still exist while the selection
  // is dropped and the view updated.
  ClearSelection();
  if (screen->HasLayoutItems() != hadLayoutItems) {
    if (CMainFrame* frame = Gridmorph_main_frame()) frame->RefreshTreePane();
  }
  ChangeStep(true);
  return 1;
}

void CGridmorphDoc::OnLoadTemplate() {
  if (!m_pCurrentScreen) return;
  const CString path = Ask_file_name(true, u"qxrt", CString(), IDS_TEMPLATE_FILTER, kTemplateFilter,
                                     IDS_LOAD_TEMPLATE_TITLE, u"Load Template File");
  if (!path.IsEmpty()) LoadScreenTemplate(path.GetString());
}

void CGridmorphDoc::OnSaveTemplate() {
  // The same condition as in OnUpdateSaveTemplate, repeated so that the command does nothing
  // without rules even if it arrives while its menu item is disabled.
  if (!m_pCurrentScreen || !m_pCurrentScreen->HasAnyRuleItem()) return;
  const CString path = Ask_file_name(false, u"qxrt", CString(), IDS_TEMPLATE_FILTER, kTemplateFilter,
                                     IDS_SAVE_TEMPLATE_TITLE, u"Save Template File");
  if (!path.IsEmpty()) SaveScreenTemplate(path.GetString());
}

void CGridmorphDoc::OnUpdateSaveTemplate(CCmdUI* ui) {
  ui->Enable(m_pCurrentScreen && m_pCurrentScreen->HasAnyRuleItem());
}

// --- Screen capture export -------------------------------------------------------------------------

int CGridmorphDoc::ExportScreenCapture() {
  const CString path = Ask_file_name(false, u"qxtsc", CString(), IDS_CAPTURE_FILTER, kCaptureFilter,
                                     IDS_EXPORT_CAPTURE_TITLE, u"Export Screen Capture");
  if (path.IsEmpty()) return 0;
  // Holds copies of the captures, in project order; screens without a capture are passed over and
  // rules are not exported.
  std::vector<CapturedScreen> screens;
  for (const CScreenGroup* screen = m_pFirstScreen; screen; screen = screen->m_pNext)
    if (screen->m_pCaptured) screens.push_back(*screen->m_pCaptured);
  ReformatStringSink out;
  // The export is built in memory first, so the chosen file is replaced only after the whole of it
  // was written there.
  if (!Write_capture_export(out, screens) || !Replace_file(path.GetString(), out.bytes)) {
    AfxMessageBox(kSaveFailed, MB_OK | MB_ICONERROR);
    return 0;
  }
  return 1;
}

void CGridmorphDoc::OnExportCapture() {
  if (m_pCurrentScreen) ExportScreenCapture();
}
