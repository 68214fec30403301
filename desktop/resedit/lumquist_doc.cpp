/*
 * Keeps one resource module open for editing and puts each change on disk as it is made. An open
 * file is held in two forms: m_hUpdate, the update that collects changes to the file itself, and
 * m_hModule, a loaded copy for looking resources up. Adding, renaming and removing release the
 * module and pass their UpdateResourceW result to Apply, which commits it and begins the next
 * update before the tree is changed. A new file lives at a temporary path until SaveResourceFileAs
 * copies it to the chosen one.
 */
#include "desktop/resedit/lumquist_doc.h"

#include "desktop/common/files.h"
#include "desktop/resedit/item_form.h"
#include "desktop/resedit/lumquist_ids.h"
#include "desktop/resedit/lumquist_view.h"
#include "platform/core/world.h"
#include "platform/display/display.h"

using namespace lumquist;

namespace {

constexpr int kProgramPathLimit = 400;
constexpr size_t kBitmapFileHeader = 14;

CString Coded(const WCHAR* format, DWORD code) {
  CString text;
  text.Format(format, static_cast<unsigned>(code));
  return text;
}

// EnumerateResources' walk: every type, name and language of the module.
struct Walk {
  CLumquistDoc* doc;
  HMODULE module;
};

// Innermost step of the walk: the item made here goes to the tree, or is deleted when there is
// none. A resource that cannot be found is passed over, so the walk goes on.
BOOL OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  Walk* walk = reinterpret_cast<Walk*>(param);
  HRSRC found = FindResourceExW(module, type, name, language);
  if (found == nullptr) return TRUE;
  auto* item = new CResourceItem;
  if (IS_INTRESOURCE(type))
    item->m_nType = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
  else
    item->m_strType = type;
  if (IS_INTRESOURCE(name))
    item->m_nName = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  else
    item->m_strName = name;
  item->m_nLanguage = language;
  item->m_nSize = SizeofResource(module, found);
  if (walk->doc->m_pTreeView != nullptr)
    walk->doc->m_pTreeView->InsertResource(item);
  else
    delete item;
  return TRUE;
}

BOOL OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  EnumResourceLanguagesW(module, type, name, OnLanguage, param);
  return TRUE;
}

BOOL OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  EnumResourceNamesW(module, type, OnName, param);
  return TRUE;
}

}  // namespace

CString CResourceItem::Text() const {
  if (m_nName == 0) return m_strName;
  CString text;
  text.Format(u"%u", static_cast<unsigned>(m_nName));
  return text;
}

bool CResourceItem::SameResource(const CResourceItem& other) const {
  return m_nType == other.m_nType && m_strType.CompareNoCase(other.m_strType) == 0 && m_nName == other.m_nName &&
         m_strName.CompareNoCase(other.m_strName) == 0 && m_nLanguage == other.m_nLanguage;
}

IMPLEMENT_DYNCREATE(CLumquistDoc, CDocument)

BEGIN_MESSAGE_MAP(CLumquistDoc, CDocument)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
END_MESSAGE_MAP()

CLumquistDoc::~CLumquistDoc() {
  if (!m_strPathName.IsEmpty()) ReleaseFile();
}

// Callers that change the tree repeat this first, as the views may not have been there earlier;
// with both pointers set it returns at once.
void CLumquistDoc::LinkViews() {
  if (m_pTreeView != nullptr && m_pFormView != nullptr) return;
  POSITION at = GetFirstViewPosition();
  while (CView* view = GetNextView(at)) {
    if (auto* tree = dynamic_cast<CLumquistView*>(view)) m_pTreeView = tree;
    if (auto* form = dynamic_cast<CItemFormView*>(view)) m_pFormView = form;
  }
}

HMODULE CLumquistDoc::LoadWorkingModule() const {
  if (m_strPathName.IsEmpty()) return nullptr;
  return Load_desktop_copy(m_strPathName);
}

void CLumquistDoc::ReleaseModule() {
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
  m_hModule = nullptr;
}

void CLumquistDoc::ReleaseFile() {
  // TRUE discards the pending update. Changes that went through Apply are already on disk, so they
  // are not lost.
  if (m_hUpdate != nullptr) EndUpdateResourceW(m_hUpdate, TRUE);
  m_hUpdate = nullptr;
  ReleaseModule();
  m_strPathName.Empty();
}

int CLumquistDoc::AskWithPath(const CString& error, const CString& path, const WCHAR* question, UINT style) {
  CString text;
  text.Format(u"%s\r\n\r\n%s    \r\n\r\n%s", error.GetString(), path.GetString(), question);
  return AfxMessageBox(text, style);
}

// On failure m_strError ends in a colon and a space, ready for the path to follow, and
// m_strPathName is left for the caller to show and clear. Any earlier update must be ended before
// the call, because m_hUpdate is overwritten here.
BOOL CLumquistDoc::OpenResourceFile() {
  if (GetFileAttributesW(m_strPathName) == INVALID_FILE_ATTRIBUTES) {
    m_strError = u"The resource file does not exist: ";
    return FALSE;
  }
  // The file keeps the device's machine at every moment, so that a kill
  // or a crash never leaves it as the desktop's: the loader is given a
  // copy marked i386, and the update writes the file through one that
  // takes its place whole. A file an earlier version left at i386 is set
  // back here; the write also proves the file a module Lumquist may change.
  m_strError = SetPeMachine(m_strPathName, kMachineArm);
  if (!m_strError.IsEmpty()) return FALSE;
  ReleaseModule();
  m_hModule = LoadWorkingModule();
  if (m_hModule == nullptr) {
    m_strError = Load_error_text(GetLastError());
    return FALSE;
  }
  m_hUpdate = BeginUpdateResourceW(m_strPathName, FALSE);
  if (m_hUpdate == nullptr) {
    m_strError = Update_error_text(GetLastError());
    ReleaseModule();
    return FALSE;
  }
  m_bModified = FALSE;
  m_strError.Empty();
  return TRUE;
}

// Writes the module kept in the program's own resources to a temporary file and opens it there. In
// the message, step 1 is making the file, 2 finding, 3 loading and 4 locking the resource, 5
// writing or closing it; a full disk during the write gives (5, 112).
CString CLumquistDoc::CreateResourceFile() {
  int step = 1;
  DWORD code = 0;
  WCHAR folder[MAX_PATH] = {};
  WCHAR name[MAX_PATH] = {};
  HANDLE file = INVALID_HANDLE_VALUE;
  if (GetTempPathW(MAX_PATH, folder) != 0 && GetTempFileNameW(folder, u"WAV", 0, name) != 0)
    file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    code = GetLastError();
  } else {
    HMODULE self = AfxGetResourceHandle();
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(IDR_NEWRESOURCEBIN), u"NEWRESOURCEBIN");
    HGLOBAL loaded = found != nullptr ? LoadResource(self, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    DWORD written = 0;
    const DWORD size = found != nullptr ? SizeofResource(self, found) : 0;
    if (found == nullptr) {
      step = 2;
    } else if (loaded == nullptr) {
      step = 3;
    } else if (bytes == nullptr) {
      step = 4;
    } else if (!WriteFile(file, bytes, size, &written, nullptr) || written != size) {
      step = 5;
    } else {
      step = 0;
    }
    // Read before CloseHandle, which could replace the last error; the first failure is the one
    // reported.
    if (step != 0) code = GetLastError();
    if (!CloseHandle(file) && step == 0) {
      step = 5;
      code = GetLastError();
    }
  }
  if (step != 0) {
    CString text;
    text.Format(u"Error creating a new resource file(%u, %u).\r\n\r\nTry opening an existing resource file.",
                static_cast<unsigned>(step), static_cast<unsigned>(code));
    return text;
  }
  m_strPathName = name;
  OpenResourceFile();
  return m_strError;
}

// The first call looks for an existing RESOURCE.BIN and asks what to do if it does not open;
// there, only Yes reaches the code that makes a new file. Later calls close the current file first
// and then make one. FALSE is returned for Cancel alone.
BOOL CLumquistDoc::OnNewDocument() {
  LinkViews();
  if (m_bFirstStart) {
    m_bFirstStart = FALSE;
    WCHAR program[kProgramPathLimit + 1] = {};
    GetModuleFileNameW(nullptr, program, kProgramPathLimit);
    CString path(program);
    const int slash = path.ReverseFind(u'\\');
    m_strPathName = slash >= 0 ? path.Left(slash) + u"\\RESOURCE.BIN" : CString(u"RESOURCE.BIN");
    // The current folder's RESOURCE.BIN comes first: that is where a person
    // starts the program for the file at hand.
    const std::u16string here = Full_path(u"RESOURCE.BIN");
    Tell_recovery_copy(here, nullptr);
    if (GetFileAttributesW(here.c_str()) != INVALID_FILE_ATTRIBUTES) m_strPathName = here.c_str();
    if (OpenResourceFile()) return TRUE;
    // Copies, because each try in ChooseResourceFile overwrites both members, while the question
    // goes on showing the first file and its error.
    const CString error = m_strError, looked = m_strPathName;
    // Leaving the Open dialog after No comes back to this question: only
    // its Cancel ends the program.
    for (;;) {
      const int answer = AskWithPath(error, looked,
                                     u"Select Yes to create a New file.\r\nSelect No to open an existing file.\r\n"
                                     u"Select Cancel to exit the program.\r\n",
                                     MB_YESNOCANCEL);
      m_strPathName.Empty();
      if (answer == IDCANCEL) return FALSE;
      if (answer != IDNO) break;
      if (ChooseResourceFile()) return TRUE;
    }
  }
  if (!m_strPathName.IsEmpty()) AskCloseResourceFile();
  m_bNewFile = TRUE;
  m_bNewFileChanged = FALSE;
  const CString error = CreateResourceFile();
  if (!error.IsEmpty()) AfxMessageBox(error, MB_OK);
  return TRUE;
}

BOOL CLumquistDoc::OnOpenDocument(const WCHAR* path) {
  LinkViews();
  // A file named on the command line opens here: the start is over, and
  // the next New closes it as any later New does.
  m_bFirstStart = FALSE;
  const CString previous = m_strPathName;
  AskCloseResourceFile();
  if (path != nullptr) {
    // The module loader looks for a bare name beside the program, not here.
    m_strPathName = Full_path(path).c_str();
    m_bNewFile = FALSE;
    // Failing silently would leave a person guessing why the tree
    // is empty: the reason is shown with the path.
    if (!OpenResourceFile()) {
      AfxMessageBox(m_strError + m_strPathName, MB_OK);
      m_strPathName.Empty();
    }
    return TRUE;
  }
  if (!ChooseResourceFile()) {
    m_strPathName = previous;
    if (!m_strPathName.IsEmpty() && !OpenResourceFile()) m_strPathName.Empty();
  }
  return TRUE;
}

// The caller must have closed the current file, since each choice overwrites the path. A failed
// try clears it again.
BOOL CLumquistDoc::ChooseResourceFile() {
  for (;;) {
    CFileDialog dialog(TRUE, nullptr, u"RESOURCE.BIN", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    if (dialog.DoModal() != IDOK) return FALSE;
    m_strPathName = dialog.GetPathName();
    if (OpenResourceFile()) {
      m_bModified = FALSE;
      m_bNewFile = FALSE;
      return TRUE;
    }
    const int answer = AskWithPath(m_strError, m_strPathName, u"Try to open another file?", MB_OKCANCEL);
    m_strPathName.Empty();
    if (answer == IDCANCEL) return FALSE;
  }
}

// The update must be ended before the call, so that the file on disk holds the changes being
// copied. The old file is deleted only after the copy succeeded; on cancel it stays the working
// file and m_bNewFile stays set.
void CLumquistDoc::SaveResourceFileAs() {
  for (;;) {
    CFileDialog dialog(FALSE, nullptr, u"RESOURCE.BIN", OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    if (dialog.DoModal() != IDOK) return;
    const CString chosen = dialog.GetPathName();
    DWORD code = 0;
    if (Copy_file_whole(m_strPathName, chosen, code)) {
      ReleaseModule();
      DeleteFileW(m_strPathName);
      m_strPathName = chosen;
      OpenResourceFile();
      m_bModified = FALSE;
      m_bNewFile = FALSE;
      return;
    }
    const CString error = Save_error_text(code);
    if (AskWithPath(error, chosen, u"Try to save as another file?", MB_OKCANCEL) == IDCANCEL) return;
  }
}

// With closing TRUE the file is released and the path emptied after the write; with FALSE editing
// goes on with a new update.
void CLumquistDoc::CloseResourceFile(BOOL closing) {
  DWORD code = 0;
  if (m_hUpdate != nullptr && !EndUpdateResourceW(m_hUpdate, FALSE)) code = GetLastError();
  m_hUpdate = nullptr;
  m_bModified = FALSE;
  if (code != 0) AfxMessageBox(Save_error_text(code) + m_strPathName, MB_OK);
  if (m_bNewFile) SaveResourceFileAs();
  if (closing) {
    ReleaseFile();
    return;
  }
  // SaveResourceFileAs begins an update of its own on the chosen file when it succeeds, so one is
  // begun here only if there is none yet.
  if (m_hUpdate == nullptr && !m_strPathName.IsEmpty()) m_hUpdate = BeginUpdateResourceW(m_strPathName, FALSE);
  if (code == 0 && !m_bNewFile && !m_strPathName.IsEmpty()) TellSaved();
}

void CLumquistDoc::TellSaved() {
  // Every change is written as it is made, so a save changes nothing a
  // person sees: the status bar says where the file is.
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  auto* bar = frame != nullptr ? dynamic_cast<CStatusBar*>(frame->GetControlBar(AFX_IDW_STATUS_BAR)) : nullptr;
  if (bar == nullptr) return;
  const std::u16string text = qx::platform::PathsAsTyped(u"Saved " + std::u16string(m_strPathName.GetString()) + u".");
  bar->SetPaneText(0, text.c_str());
}

void CLumquistDoc::KeepNewFileRecoveryCopy() {
  if (!m_bNewFile || !m_bNewFileChanged || m_strPathName.IsEmpty()) return;
  DWORD code = 0;
  // The copy is read from disk, so the update has to be written first. If that fails, code is not
  // 0, the copy is skipped and Note_recovery_copy is told false.
  if (m_hUpdate != nullptr && !EndUpdateResourceW(m_hUpdate, FALSE)) code = GetLastError();
  m_hUpdate = nullptr;
  const std::u16string recovered = Recovery_path(Full_path(u"RESOURCE.BIN"));
  Note_recovery_copy(recovered, code == 0 && Copy_file_whole(m_strPathName, CString(recovered.c_str()), code));
}

// The file is released and the path emptied on each way out. A new file is asked about even
// without changes, because m_bNewFile alone is enough.
void CLumquistDoc::AskCloseResourceFile() {
  if (qx::display::EndingUnattended()) {
    KeepNewFileRecoveryCopy();
    ReleaseFile();
    return;
  }
  if ((m_bModified || m_bNewFile) && !m_strPathName.IsEmpty() &&
      AfxMessageBox(u"Save the current file changes?", MB_YESNO) == IDYES) {
    CloseResourceFile(TRUE);
    return;
  }
  ReleaseFile();
}

BOOL CLumquistDoc::OnSaveDocument(const WCHAR*) {
  CloseResourceFile(FALSE);
  return TRUE;
}

void CLumquistDoc::OnFileSave() { CloseResourceFile(FALSE); }

// The module is a snapshot of the file when it was loaded. Releasing it at the end makes the next
// lookup load a copy with later changes.
void CLumquistDoc::EnumerateResources() {
  LinkViews();
  if (m_hModule == nullptr) m_hModule = LoadWorkingModule();
  if (m_hModule != nullptr) {
    Walk walk{this, m_hModule};
    EnumResourceTypesW(m_hModule, OnType, reinterpret_cast<LONG_PTR>(&walk));
  }
  ReleaseModule();
}

// GetLastError is read here for a failed UpdateResourceW, so callers must pass its result straight
// in, with no system call in between. On failure the pending update is dropped and a new one begun
// from the file on disk.
bool CLumquistDoc::Apply(bool updated, DWORD& error) {
  if (updated) return Commit(error);
  error = GetLastError();
  // What was asked of the update so far is dropped with it: the file on
  // disk is what the next update starts from.
  if (m_hUpdate != nullptr) EndUpdateResourceW(m_hUpdate, TRUE);
  m_hUpdate = BeginUpdateResourceW(m_strPathName, FALSE);
  return false;
}

bool CLumquistDoc::Commit(DWORD& error) {
  error = 0;
  if (m_hUpdate != nullptr && !EndUpdateResourceW(m_hUpdate, FALSE)) error = GetLastError();
  // Begun even after a failed write, so the next change has an update to go into.
  m_hUpdate = BeginUpdateResourceW(m_strPathName, FALSE);
  m_bModified = FALSE;
  if (error == 0 && m_bNewFile) m_bNewFileChanged = TRUE;
  return error == 0;
}

// Returns an empty text both on success and when the person declines to replace. The tree is told
// only after Apply succeeded, so it does not show a resource the file lacks.
CString CLumquistDoc::AddResource(const CString& path, bool bitmap) {
  std::vector<BYTE> file;
  DWORD code = 0;
  if (!Read_whole_file(path, 0, file, code)) return Coded(u"The file cannot be opened (%u): ", code);
  // A file that is not what it says would become an empty or unreadable
  // resource (and empty data deletes one): refused here whoever calls.
  if (bitmap && !Is_bitmap_file(file.data(), file.size())) return u"Unrecognized Bitmap file format: ";
  if (!bitmap && !Is_wave_file(file.data(), file.size())) return u"Unrecognized Wave file format: ";
  const BYTE* data = file.data() + (bitmap ? kBitmapFileHeader : 0);
  // A 1078-byte bitmap file gives 1064 bytes of data starting at offset 14; a wave file is stored
  // whole. Is_bitmap_file has made sure the file is longer than the header, so the subtraction
  // cannot wrap.
  const DWORD size = static_cast<DWORD>(file.size() - (bitmap ? kBitmapFileHeader : 0));
  const CString name = Resource_name_of(path);
  const WCHAR* type = bitmap ? RT_BITMAP : u"WAVE";
  if (name.IsEmpty()) {
    ReleaseModule();
    return Coded(u"Cannot add the resource to the file(%u): ", ERROR_INVALID_PARAMETER);
  }
  // A file named like a resource of its kind replaces that resource, the
  // one the client loads (a name of digits is the numbered one), once the
  // person says so.
  auto* item = new CResourceItem;
  if (bitmap) {
    item->m_nType = 2;
  } else {
    item->m_strType = u"WAVE";
  }
  item->m_strName = name;
  if (const ExistingResource existing = FindExisting(type, name); existing.found) {
    ReleaseModule();
    if (AfxMessageBox(u"A resource named " + name + u" already exists.\r\n\r\nReplace it with this file?",
                      MB_YESNO | MB_ICONQUESTION) != IDYES) {
      delete item;
      return CString();
    }
    // The item takes over the identity of the resource found. For 12.bmp and a bitmap numbered 12,
    // the text is emptied and m_nName is 12, so Name() gives the number. The language must match
    // too, or a second resource would be added beside the first.
    if (existing.number != 0) item->m_strName.Empty();
    item->m_nName = existing.number;
    item->m_nLanguage = existing.language;
  }
  ReleaseModule();
  if (!Apply(UpdateResourceW(m_hUpdate, type, item->Name(), item->m_nLanguage, const_cast<BYTE*>(data), size), code)) {
    delete item;
    return Add_error_text(code);
  }
  item->m_nSize = size;
  LinkViews();
  if (m_pTreeView != nullptr)
    m_pTreeView->InsertResource(item);
  else
    delete item;
  return CString();
}

// Looks for the resource by number first, then by text. The module is left loaded, also when
// nothing is found: RenameResource goes on reading from it, and the callers release it.
CLumquistDoc::ExistingResource CLumquistDoc::FindExisting(const WCHAR* type, const CString& name) {
  ExistingResource existing;
  if (m_hModule == nullptr) m_hModule = LoadWorkingModule();
  if (m_hModule == nullptr) return existing;
  unsigned number = 0;
  // Five digits are enough for 65535 and keep number from overflowing. 12 and 012 both become
  // number 12, while 0 and 70000 fall outside the range and are looked up as text.
  bool digits = !name.IsEmpty() && name.GetLength() <= 5;
  for (int i = 0; digits && i < name.GetLength(); ++i) {
    digits = name[i] >= u'0' && name[i] <= u'9';
    number = number * 10 + static_cast<unsigned>(name[i] - u'0');
  }
  const WCHAR* named = digits && number >= 1 && number <= 0xFFFF ? MAKEINTRESOURCEW(number) : name.GetString();
  if (FindResourceW(m_hModule, named, type) == nullptr) {
    named = name.GetString();
    if (FindResourceW(m_hModule, named, type) == nullptr) return existing;
  }
  existing.found = true;
  existing.number = IS_INTRESOURCE(named) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(named)) : WORD{0};
  EnumResourceLanguagesW(
      m_hModule, type, named,
      [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) -> BOOL {
        *reinterpret_cast<WORD*>(param) = language;
        return FALSE;  // the first
      },
      reinterpret_cast<LONG_PTR>(&existing.language));
  return existing;
}

CString CLumquistDoc::AddBitmapResource(const CString& path) { return AddResource(path, true); }

CString CLumquistDoc::AddSoundResource(const CString& path) { return AddResource(path, false); }

// The resource calls have no rename, so the bytes are added under the new name and the old entry
// is deleted, both in one update. If either step fails, Apply drops the two together.
void CLumquistDoc::RenameResource(const CString& oldName, CString newName, CResourceItem* item) {
  if (item == nullptr) return;
  newName.MakeUpper();
  if (newName.IsEmpty()) return;
  if (m_hModule == nullptr) m_hModule = LoadWorkingModule();
  if (m_hModule == nullptr) return;
  // Renaming onto a name in use would silently replace that resource, and
  // a name of digits would stand beside the numbered one the client loads.
  if (FindExisting(item->Type(), newName).found) {
    ReleaseModule();
    AfxMessageBox(u"A resource with this name already exists: " + newName, MB_OK);
    return;
  }
  HRSRC found = FindResourceExW(m_hModule, item->Type(), item->Name(), item->m_nLanguage);
  HGLOBAL loaded = found != nullptr ? LoadResource(m_hModule, found) : nullptr;
  const BYTE* bytes = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (bytes == nullptr) {
    ReleaseModule();
    return;
  }
  std::vector<BYTE> data(bytes, bytes + SizeofResource(m_hModule, found));
  ReleaseModule();
  DWORD code = 0;
  const bool updated = UpdateResourceW(m_hUpdate, item->Type(), newName, item->m_nLanguage, data.data(),
                                       static_cast<DWORD>(data.size())) &&
                       UpdateResourceW(m_hUpdate, item->Type(), item->Name(), item->m_nLanguage, nullptr, 0);
  if (!Apply(updated, code)) {
    AfxMessageBox(Add_error_text(code) + m_strPathName, MB_OK);
    return;
  }
  // Copied before the tree removes item. m_nName is set to 0 so that Name() uses the text, even
  // when a numbered resource was renamed, and the tree handle is cleared because it belongs to the
  // old entry.
  auto* renamed = new CResourceItem(*item);
  renamed->m_nName = 0;
  renamed->m_strName = newName;
  renamed->m_nSize = static_cast<DWORD>(data.size());
  renamed->m_hTreeItem = nullptr;
  LinkViews();
  if (m_pTreeView != nullptr) {
    m_pTreeView->RemoveResourceItem(item);
    m_pTreeView->InsertResource(renamed);
  } else {
    delete renamed;
  }
}

// The same name in another language stays. The tree entry goes only after the change is on disk,
// so a failed delete leaves it visible.
void CLumquistDoc::RemoveResource(const CString& name, CResourceItem* item) {
  if (item == nullptr) return;
  ReleaseModule();
  DWORD code = 0;
  if (!Apply(UpdateResourceW(m_hUpdate, item->Type(), item->Name(), item->m_nLanguage, nullptr, 0), code)) {
    AfxMessageBox(Save_error_text(code) + m_strPathName, MB_OK);
    return;
  }
  LinkViews();
  if (m_pTreeView != nullptr) m_pTreeView->RemoveResourceItem(item);
}
