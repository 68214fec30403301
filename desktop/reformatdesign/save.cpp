// Saving: the checks every screen passes first, the two files written
// together, the list writers and the close prompt.
#include "desktop/common/files.h"
#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/screen_names.h"
#include "platform/display/display.h"
#include "shared/text/text.h"

using namespace gridmorph;

// --- Lists and the compact header -------------------------------------------------------------------

bool Write_compact_screen_header(ReformatSink& out, const CapturedScreen& screen, bool tagged) {
  // The name is written at no more than 2088 bytes: Utf8_fit_length gives the length to use, and
  // that length, not the string's size, goes into the counted write. The comment is written at its
  // full size.
  constexpr int kNameBytes = 2088;
  const int nameLength = Utf8_fit_length(screen.name.data(), static_cast<int>(screen.name.size()), kNameBytes);
  // The writes inside the lambda are chained with &&, so the first that fails skips the rest and
  // its false becomes the block's result.
  return Write_tagged(out, tagged, kTagHeader, [&] {
    return Write_u16(out, 1) && Write_counted(out, screen.name.data(), nameLength) &&
           Write_counted(out, screen.comment.data(), static_cast<int>(screen.comment.size()));
  });
}

// A null list gives false just as a failed write does, so the result alone does not tell a caller
// which it was. The four list writers below behave the same way.
bool Write_modification_list(ReformatSink& out, const CScreenModifications* layout, bool tagged) {
  return layout && Write_screen_modifications(layout, out, tagged) != 0;
}
bool Write_test_list(ReformatSink& out, const VerificationList* list, bool tagged) {
  return list && Write_verification_list(list, out, tagged) != 0;
}
bool Write_support_list(ReformatSink& out, const SupportActionList* list, bool tagged) {
  return list && Write_support_action_list(list, out, tagged) != 0;
}
bool Write_closing_list(ReformatSink& out, const ClosingActionList* list, bool tagged) {
  return list && Write_closing_action_list(list, out, tagged) != 0;
}
bool Write_result_list(ReformatSink& out, const SpeechResultList* list, bool tagged) {
  return list && Write_speech_result_list(list, out, tagged) != 0;
}

// --- The save checks -----------------------------------------------------------------------------

namespace {

// The values index kTexts, so a new finding needs its pair of texts at the same position there:
// kNoTextTest is 10 and its texts are the eleventh entry, counting the null pair for kNone.
enum Finding {
  kNone,
  kMissingHostProfile,
  kMissingScript,
  kScriptArguments,
  kMissingClosingScript,
  kClosingScriptArguments,
  kSupportWithoutTests,
  kClosingWithoutTests,
  kLayoutWithoutTests,
  kNothingToDo,
  kNoTextTest,
  kNoFieldStartCopied,
};

// The texts by finding: with the screen's name, and with its number.
struct FindingText {
  // Both forms are format strings. This one takes the wide screen name first, the other the
  // screen's number as an int; where a second placeholder follows, it is %hs, a narrow string, so
  // name.c_str() can be passed as it is.
  const WCHAR* named;
  const WCHAR* numbered;
};
const FindingText kTexts[] = {
    {nullptr, nullptr},
    {u"The screen reformatting for screen \"%s\" references the Host Profile \"%hs\" which does not exist.\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d references the Host Profile \"%hs\" which does not exist.\nDo you want to ignore this error?"},
    {u"The screen reformatting for screen \"%s\" references the script \"%hs\" which does not exist.\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d references the script \"%hs\" which does not exist.\nDo you want to ignore this error?"},
    {u"The screen reformatting for screen \"%s\" references the script \"%hs\" which has invalid arguments.\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d references the script \"%hs\" which has invalid arguments.\nDo you want to ignore this error?"},
    {u"The screen reformatting for screen \"%s\" references the closing script \"%hs\" which does not exist.\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d references the closing script \"%hs\" which does not exist.\nDo you want to ignore this error?"},
    {u"The screen reformatting for screen \"%s\" references the closing script \"%hs\" which has invalid arguments.\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d references the closing script \"%hs\" which has invalid arguments.\nDo you want to ignore this error?"},
    {u"The support actions for screen \"%s\" will never occur because it has no verification items.\n\nDo you want to ignore this error?",
     u"The support actions for screen %d will never occur because it has no verification items.\n\nDo you want to ignore this error?"},
    {u"The closing actions for screen \"%s\" will never occur because it has no verification items.\n\nDo you want to ignore this error?",
     u"The closing actions for screen %d will never occur because it has no verification items.\n\nDo you want to ignore this error?"},
    {u"The screen reformatting for screen \"%s\" will never occur because it has no verification items.\n\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d will never occur because it has no verification items.\n\nDo you want to ignore this error?"},
    {u"The screen reformatting for screen \"%s\" will never occur because it has no modification items or support actions.\n\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d will never occur because it has no modification items or support actions.\n\nDo you want to ignore this error?"},
    {u"The screen reformatting verification for screen \"%s\" never verifies any text on the screen.\nDo you want to ignore this error?",
     u"The screen reformatting verification for screen %d never verifies any text on the screen.\nDo you want to ignore this error?"},
    {u"The screen reformatting for screen \"%s\" does not copy the start of any of the fields.\n\nDo you want to ignore this error?",
     u"The screen reformatting for screen %d does not copy the start of any of the fields.\n\nDo you want to ignore this error?"},
};
// This exists only in the numbered form, as ValidateForSave chooses it only for a screen without a
// capture. It takes the place of the kNoTextTest wording there.
constexpr const WCHAR* kOnlyHostProfile =
    u"The screen reformatting verification for screen %d only verifies the host profile, so screen reformatting will "
    u"not be done for that screen.\n\nDo you want to ignore this error?";

bool Is_text_test(int type) {
  return type == kTestTextMatches || type == kTestTextDifferent || type == kTestTextNoChange;
}

// The script checks of one action list: the first script that does not
// exist or whose arguments do not fit.
template <class Item>
Finding Check_scripts(const ReformatItemList<Item>* list, int scriptType, Finding missing, Finding arguments,
                      std::string* name) {
  // A null list runs no round of the loop and ends as kNone, so callers can pass a screen's list
  // pointer untested.
  for (const Item* item = list ? list->m_pHead : nullptr; item; item = item->m_pNext) {
    if (item->GetType() != scriptType) continue;
    // The cast is valid only because GetType() has just matched scriptType. The script class
    // follows from Item alone, so the caller has to pass the type constant that belongs to that
    // list: kSupportScript with support actions, kClosingScript with closing actions.
    const ScriptCall& call = static_cast<const typename std::conditional_t<
        std::is_same_v<Item, CSupportActionBase>, CSupportActionScript, CClosingActionScript>*>(item)->m_script;
    *name = call.name;
    // The name was stored before this test, so on a finding it is the script at fault. After kNone
    // it still holds the last script looked at and means nothing.
    if (!Script_exists(call.name)) return missing;
    // An empty argument string skips the argument check; only the script's existence counts then.
    if (call.arguments[0] && !Check_script_arguments(call.name, call.arguments)) return arguments;
  }
  return kNone;
}

// True as soon as one copied region covers the first cell of one field. Both pointers are used
// without a null test, so First_finding asks for the capture and for layout items before it calls
// this.
bool Copies_a_field_start(const CScreenGroup& screen) {
  for (const CapturedField& field : screen.m_pCaptured->fields) {
    for (const CReformatActionBase* item = screen.m_pModifications->m_items.m_pHead; item; item = item->m_pNext) {
      if (item->GetType() != kActionCopyRegion) continue;
      const auto* copy = static_cast<const CReformatActionCopyRegion*>(item);
      // The region's far edges are exclusive. With source column 10 and width 20 it covers columns
      // 10 to 29: a field starting at 29 counts, one starting at 30 does not. Rows work the same
      // way with the height.
      if (field.row >= copy->m_nSourceRow && field.row < copy->m_nSourceRow + copy->m_nHeight &&
          field.column >= copy->m_nSourceColumn && field.column < copy->m_nSourceColumn + copy->m_nWidth)
        return true;
    }
  }
  return false;
}

// Returns the first finding in a fixed order: references to host profiles and scripts, then
// missing tests, then nothing to do, then weak tests or copies. The name is meaningful only for
// the reference findings, whose texts have a place for it.
Finding First_finding(const CScreenGroup& screen, bool global, std::string* name) {
  for (const CVerifyScreenTestBase* test = screen.m_pTests ? screen.m_pTests->m_pHead : nullptr; test;
       test = test->m_pNext) {
    if (test->GetType() != kTestHostProfile) continue;
    const char* profile = static_cast<const CVerifyScreenTestHostProfile*>(test)->GetName();
    // Loading here, inside the loop, means that a screen without a host profile test does not
    // trigger the load.
    Load_host_profile_list();
    if (!Host_profile_exists(profile)) {
      *name = profile;
      return kMissingHostProfile;
    }
  }
  // Support scripts come before closing scripts, and the closing list is looked at only when the
  // support list had no finding, so the stored name still belongs to the finding returned.
  Finding finding = Check_scripts(screen.m_pSupport, kSupportScript, kMissingScript, kScriptArguments, name);
  if (finding == kNone)
    finding = Check_scripts(screen.m_pClosing, kClosingScript, kMissingClosingScript, kClosingScriptArguments, name);
  // Global rules are checked for broken references only. The checks below, on tests and on what a
  // screen does, apply to single screens.
  if (finding != kNone || global) return finding;
  // Without tests, the first kind of content found decides the message: a screen with both support
  // actions and layout items is reported for its support actions. A screen with no content either
  // is accepted as kNone.
  if (!screen.HasTests()) {
    if (screen.HasSupportActions()) return kSupportWithoutTests;
    if (screen.HasClosingActions()) return kClosingWithoutTests;
    if (screen.HasLayoutItems()) return kLayoutWithoutTests;
    return kNone;
  }
  if (!screen.HasLayoutItems() && !screen.HasSupportActions() && !screen.HasClosingActions()) return kNothingToDo;
  // HasTests() has held by this point, so the test list is walked without a null check. One text
  // test anywhere in the list is enough.
  bool textTest = false;
  for (const CVerifyScreenTestBase* test = screen.m_pTests->m_pHead; test; test = test->m_pNext)
    textTest |= Is_text_test(test->GetType());
  if (!textTest) return kNoTextTest;
  // The field check needs a capture with fields to compare against and layout items that could
  // copy them; a screen lacking either passes.
  if (screen.m_pCaptured && !screen.m_pCaptured->fields.empty() && screen.HasLayoutItems() &&
      !Copies_a_field_start(screen))
    return kNoFieldStartCopied;
  return kNone;
}

}  // namespace

// kValidateIgnore means the save may go on: it is returned for a null screen, for no finding and
// for a Yes. With ask false, a finding is declined at once and no message appears.
int CGridmorphDoc::ValidateForSave(CScreenGroup* screen, bool ask, bool global) {
  if (!screen) return kValidateIgnore;
  std::string name;
  const Finding finding = First_finding(*screen, global, &name);
  if (finding == kNone) return kValidateIgnore;
  if (!ask) return kValidateDeclined;
  CString caption;
  CString text;
  if (screen->m_pCaptured) {
    const CString screenName(Wide_of(screen->m_pCaptured->name).c_str());
    caption.Format(u"Screen \"%s\" Error", screenName.GetString());
    // The name is passed for each finding, even where the text has no %hs for it; a surplus format
    // argument is simply ignored.
    text.Format(kTexts[finding].named, screenName.GetString(), name.c_str());
  } else {
    // A screen without a capture has no name to show, so it is called by its position. The index
    // counts from 0 and the user's number from 1: index 2 is shown as screen 3.
    const int number = IndexOfScreen(screen) + 1;
    caption.Format(u"Screen %d Error", number);
    const VerificationList* tests = screen->m_pTests;
    const int lastType = tests && tests->m_pTail ? tests->m_pTail->GetType() : -1;
    const bool onlyHostProfile = finding == kNoTextTest && lastType != kTestCursor && lastType != kTestPersistentVariable;
    text.Format(onlyHostProfile ? kOnlyHostProfile : kTexts[finding].numbered, number, name.c_str());
  }
  CWnd* main = AfxGetMainWnd();
  // No is the default button, so pressing Enter stops the save. Only an explicit Yes passes, and a
  // message box that cannot be shown also counts as declined.
  const int answer =
      MessageBoxW(main ? main->m_hWnd : nullptr, text, caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  return answer == IDYES ? kValidateIgnore : kValidateDeclined;
}

// --- Saving ---------------------------------------------------------------------------------------

namespace {

// The bytes into a new file beside `path`; false (nothing left) on any
// failure.
bool Write_temporary(const std::u16string& temporary, const std::string& bytes) {
  // CREATE_ALWAYS empties a temporary file left by an earlier save, and the share mode 0 keeps
  // others from opening it while it is being written.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ReformatFileSink out(file);
  // The flush pushes the bytes to the disk before the caller renames the file over a good one; a
  // flush that fails counts as a failed write.
  bool ok = out.Write(bytes.data(), bytes.size()) && FlushFileBuffers(file);
  // CloseHandle stands first in the && so that it runs even after a failed write. The file must be
  // closed before DeleteFileW, since it was opened without sharing.
  ok = CloseHandle(file) && ok;
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

}  // namespace

// Writes the bytes under a second name in the same folder and then renames, so the old file at the
// path stays whole until the new one is complete. On failure the old file remains and the
// temporary one is removed.
bool Replace_file(const std::u16string& path, const std::string& bytes) {
  const std::u16string temporary = path + u".new";
  if (!Write_temporary(temporary, bytes)) return false;
  if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}

int Remove_unfinished_saves(const std::u16string& folder) {
  std::u16string prefix = folder;
  // A folder such as C:\Data gets its missing backslash. An empty folder stays empty, so the names
  // are then looked up in the current directory.
  if (!prefix.empty() && prefix.back() != u'\\') prefix += u'\\';
  int removed = 0;
  // Only files really deleted are counted, so a missing one is no error. There is one .old name
  // because WriteBothFiles keeps a copy of the project alone.
  for (const char16_t* name : {u"REFORMAT.ALL.new", u"REFORMAT.BIN.new", u"REFORMAT.ALL.old"})
    if (DeleteFileW((prefix + name).c_str())) ++removed;
  return removed;
}

// Both files are complete in temporary files before either replaces its
// old one, so a failure leaves the old pair in step.
bool CGridmorphDoc::ClientActsOnRules() const {
  // Global rules count by being there at all; a screen counts only with tests. WriteBothFiles
  // leaves the client file untouched when this is false.
  if (m_pGlobalRules) return true;
  for (const CScreenGroup* screen = m_pFirstScreen; screen; screen = screen->m_pNext)
    if (screen->HasTests()) return true;
  return false;
}

bool CGridmorphDoc::WriteBothFiles() {
  const bool withClient = ClientActsOnRules();
  ReformatStringSink project;
  ReformatStringSink client;
  // Both contents are built in memory first, so a failure while producing them happens before the
  // disk is touched.
  if (!WriteProject(project) || (withClient && !WriteClientFile(client))) return false;
  const std::u16string projectTemporary = m_projectPath + u".new";
  const std::u16string clientTemporary = m_clientPath + u".new";
  const std::u16string projectKept = m_projectPath + u".old";
  if (!Write_temporary(projectTemporary, project.bytes)) return false;
  // Write_temporary has removed its own file on failure, so only the finished project temporary is
  // left to delete here.
  if (withClient && !Write_temporary(clientTemporary, client.bytes)) {
    DeleteFileW(projectTemporary.c_str());
    return false;
  }
  DeleteFileW(projectKept.c_str());
  // On a first save there is no old project to keep, and that must not be taken for a failed copy
  // below.
  const bool hadProject = GetFileAttributesW(m_projectPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  // The old project is copied and not moved, so its path holds a complete file up to the moment of
  // the replacement.
  const bool kept = hadProject && CopyFileW(m_projectPath.c_str(), projectKept.c_str(), FALSE);
  // An existing project is replaced only once its copy is there, as that copy is what a failed
  // client replacement is undone with.
  bool ok = (!hadProject || kept) && MoveFileExW(projectTemporary.c_str(), m_projectPath.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (ok && withClient && !MoveFileExW(clientTemporary.c_str(), m_clientPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // Put the old project back, so that the two files stay a pair.
    if (kept) MoveFileExW(projectKept.c_str(), m_projectPath.c_str(), MOVEFILE_REPLACE_EXISTING);
    ok = false;
  }
  // After a successful move the temporaries no longer exist and these deletes do nothing; they
  // matter when a move failed or was not reached.
  DeleteFileW(projectTemporary.c_str());
  DeleteFileW(clientTemporary.c_str());
  DeleteFileW(projectKept.c_str());
  return ok;
}

// The path argument is ignored: the document's own project and client paths are written. FALSE
// leaves the modified flag and the recorded read problem as they were, so the document still
// counts as unsaved.
BOOL CGridmorphDoc::OnSaveDocument(const WCHAR*) {
  for (CScreenGroup* screen = m_pFirstScreen; screen; screen = screen->m_pNext) {
    if (ValidateForSave(screen, true, false) != kValidateDeclined) continue;
    // A declined screen is made the current one, so the user lands on what needs attention.
    // Screens after it are not checked in this attempt.
    if (screen != m_pCurrentScreen) {
      m_pCurrentScreen = screen;
      CurrentChanged();
    }
    return FALSE;
  }
  if (m_pGlobalRules && ValidateForSave(m_pGlobalRules, true, true) == kValidateDeclined) return FALSE;
  CWnd* main = AfxGetMainWnd();
  const HWND owner = main ? main->GetSafeHwnd() : nullptr;
  // A project that was not read properly is replaced only after consent. The client file is named
  // in that question only when this save would replace it too.
  if (!m_projectReadProblem.empty()) {
    std::vector<std::u16string> alsoReplaced;
    if (ClientActsOnRules()) alsoReplaced.push_back(m_clientPath);
    if (!May_replace_unread_file(m_projectPath, owner, alsoReplaced)) return FALSE;
  }
  if (!WriteBothFiles()) {
    AfxMessageBox(u"An error occurred while attempting to save the data.", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  // Looked up after the write. In both cases below the text speaks of a client file already there,
  // which this save did not write.
  const bool clientThere = GetFileAttributesW(m_clientPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!HoldsRules() && clientThere) {
    const std::u16string told = u"The project holds no screen, so " + m_clientPath +
                                u" was left as it was: the client goes on reformatting with it. Delete that file to "
                                u"take the reformatting away.";
    AfxMessageBox(told.c_str(), MB_OK | MB_ICONINFORMATION);
  } else if (HoldsRules() && !ClientActsOnRules()) {
    // The client recognises a screen only by its verification items: a
    // file of screens without them would do nothing there.
    const std::u16string told =
        u"The project was saved, but no screen has a verification item, so the client would recognise none of them: " +
        m_clientPath +
        (clientThere ? u" was left as it was (the client goes on reformatting with it)."
                     : u" was not written.") +
        u"\n\nMark cells of a captured screen (drag over them, or Edit > Mark Cells and the arrows) and choose Verify "
        u"Text Matches, then save again.";
    AfxMessageBox(told.c_str(), MB_OK | MB_ICONINFORMATION);
  }
  // Reached only when the files were written, whichever notice was shown. The read problem is
  // cleared because the project on disk is now this document's, so the next save does not ask
  // about it.
  SetModifiedFlag(FALSE);
  MarkUndoStatesSaved();
  m_projectReadProblem.clear();
  return TRUE;
}

// The suffix differs from the .new and .old names that Remove_unfinished_saves deletes, so that
// cleanup leaves a recovery copy alone.
CString CGridmorphDoc::RecoveryPath() { return CString((m_projectPath + u".recovered").c_str()); }

// Writes the project alone, without checks or questions and without clearing the modified flag, so
// the document still counts as unsaved afterwards.
BOOL CGridmorphDoc::SaveRecoveryCopy(const WCHAR* path) {
  ReformatStringSink project;
  return WriteProject(project) && Replace_file(path, project.bytes);
}

// TRUE lets the close go on, FALSE keeps the document open. The order matters: the unattended case
// comes first because what follows may wait for a user.
BOOL CGridmorphDoc::SaveModified() {
  // Nobody to answer (a hang-up, SIGTERM): nothing is asked or checked.
  if (qx::display::EndingUnattended()) {
    // Unsaved work goes to a recovery copy instead of over the project, since no one has confirmed
    // it or answered the save checks.
    if (IsModified()) KeepRecoveryCopy();
    return TRUE;
  }
  if (CGridmorphApp* app = Gridmorph_app()) {
    EditorProcess editor;
    if (app->ActivateRunningEditor(&editor)) return FALSE;
    if (app->m_bOpening) return TRUE;
  }
  if (!IsModified()) return TRUE;
  const int answer = AfxMessageBox(u"Save screen reformatting changes?", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return FALSE;
  // The result is passed on, so a declined check or a failed write keeps the document open as
  // Cancel does. Answering No returns TRUE, and the changes are not written.
  if (answer == IDYES) return OnSaveDocument(m_projectPath.c_str());
  return TRUE;
}
