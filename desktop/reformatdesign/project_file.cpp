// REFORMAT.ALL and its imports: the captured-screen records, the reader
// of the project, master and capture files, and the new, open and import
// flows.
#include <cstdlib>
#include <cstring>

#include "desktop/common/files.h"
#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/item_lists.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/rule_commands.h"
#include "desktop/reformatdesign/screen_names.h"

using namespace gridmorph;

namespace {

constexpr const char* kDefaultNameFormat = "Screen %d";
// Must stay the length of the text before the number in the format above: for "Screen 12" the
// number is read from the eighth character on and gives 12.
constexpr size_t kDefaultNamePrefix = 7;  // "Screen "

HWND Owner() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

std::string Default_name(int number) {
  char text[32];
  std::snprintf(text, sizeof text, kDefaultNameFormat, number);
  return text;
}

// A number after the first seven characters of a screen name; 0 when the
// name is no longer.
long Number_after_prefix(const std::string& name) {
  return name.size() > kDefaultNamePrefix ? std::strtol(name.c_str() + kDefaultNamePrefix, nullptr, 10) : 0;
}

// Folds only the letters A to Z; accented letters stay as they are, so paths that differ in the
// case of such a letter compare as different.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// A leading backslash or a colon in second place counts as absolute and is returned untouched;
// anything else is put behind the current directory. Dots and forward slashes are not resolved, so
// two spellings of one file can give two results. A null path gives the current directory with a
// backslash.
std::u16string Full_path(const WCHAR* path) {
  std::u16string text(path ? path : u"");
  const bool absolute = (!text.empty() && text[0] == u'\\') || (text.size() > 1 && text[1] == u':');
  if (absolute) return text;
  WCHAR folder[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  std::u16string full(folder);
  if (!full.empty() && full.back() != u'\\') full += u'\\';
  return full + text;
}

bool Ends_with_no_case(const std::u16string& text, const std::u16string& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == Lower(end);
}

bool File_exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Reads one rule list (without its start tag) into a screen's list, made
// when missing. A failed read takes the whole list; items equal to ones the
// list already held are dropped.
template <class Item, class Load>
bool Read_rule_list(ReformatItemList<Item>*& list, ReformatStream& in, Load load) {
  if (!list) list = new (std::nothrow) ReformatItemList<Item>;
  if (!list) return false;
  // Marks the border between what the list held and what the load adds, so it has to be taken
  // before the load. It is null when the list was empty.
  Item* lastOld = list->m_pTail;
  if (!load(list, in, Owner(), 0)) {
    Destroy(list);
    return false;
  }
  Drop_repeated_items(list, lastOld);
  return true;
}

bool Read_layout(CScreenGroup* screen, ReformatStream& in) {
  if (!screen->m_pModifications) screen->m_pModifications = new (std::nothrow) CScreenModifications;
  CScreenModifications* layout = screen->m_pModifications;
  if (!layout) return false;
  // Same scheme as Read_rule_list: the old tail is remembered first, and a failed load drops the
  // whole layout, older items included. The pointer is cleared so that the screen does not keep a
  // deleted layout.
  CReformatActionBase* lastOld = layout->m_items.m_pTail;
  if (!Load_screen_modifications(layout, in, Owner(), 0)) {
    delete layout;
    screen->m_pModifications = nullptr;
    return false;
  }
  Drop_repeated_items(&layout->m_items, lastOld);
  return true;
}

}  // namespace

bool Read_screen_list(CScreenGroup* target, WORD tag, ReformatStream& in) {
  bool read = false;
  switch (tag) {
    case kTagModifications: read = Read_layout(target, in); break;
    case kTagVerificationList: read = Read_rule_list(target->m_pTests, in, Load_verification_list); break;
    case kTagSupportList: read = Read_rule_list(target->m_pSupport, in, Load_support_action_list); break;
    case kTagClosingList: read = Read_rule_list(target->m_pClosing, in, Load_closing_action_list); break;
    case kTagSpeechResultList: read = Read_rule_list(target->m_pResults, in, Load_speech_result_list); break;
    default: return false;
  }
  // A list is closed by its own tag plus one. A list that loads but is not followed by that value
  // counts as failed, though its items stay with the target.
  WORD end = 0;
  return read && Read_u16(in, &end) && end == static_cast<WORD>(tag + 1);
}

// --- The captured-screen record -----------------------------------------------------------------

bool Write_screen_record(ReformatSink& out, const CapturedScreen& screen, CaptureRowLayout layout) {
  return Write_captured_screen_record(out, screen, layout, kCaptureVersionNewest);
}

int Read_screen_record(ReformatStream& in, HWND owner, bool tagged, CapturedScreen& screen, CaptureRowLayout layout,
                       const std::string& importCollection, bool forced, int* defaultNumber, bool* gotDefaultName,
                       WORD* following) {
  *gotDefaultName = false;
  if (Read_captured_screen_record(in, screen, layout, tagged, owner, following) != CaptureReadResult::kRead) return 0;
  // A record may carry 2088 bytes of name; the designer keeps 260 units.
  screen.name = Cut_to_units(screen.name, kScreenNameUnits);
  // A record without a name takes the next default number, and the counter moves on for the
  // following record. With the number at 5 and no import collection the screen becomes "Screen 5".
  if (screen.name.empty()) {
    screen.name = Join_screen_path(importCollection, Default_name((*defaultNumber)++));
    *gotDefaultName = true;
  } else if (!importCollection.empty() && forced) {
    // A forced collection replaces the one in the record: only the screen's own name is kept and
    // joined to the chosen path.
    screen.name = Join_screen_path(importCollection, Screen_name(screen));
  }
  return 1;
}

// --- Reading ----------------------------------------------------------------------------------------

int CGridmorphDoc::ReadFileBody(ReformatStream& in, bool captureRows, bool* endedProperly, CScreenGroup** firstAdded,
                                bool* lastGotDefaultName) {
  // The body is a sequence of tagged parts, read until the end tag, the end of the data or the
  // first part that cannot be read. The result is 1 in each case; whether the file was whole is
  // told by endedProperly alone. Screens added before a failure stay in the document.
  const CaptureRowLayout rows = captureRows ? CaptureRowLayout::kCaptureFile : CaptureRowLayout::kDesignerFile;
  // The screen read last in the current run. The next record is read over a copy of its captured
  // data; a run's start or end clears it, and the next record then begins from an empty screen.
  const CScreenGroup* previous = nullptr;
  // Once set it stays set to the end of the file, so each rule list after the global section tag
  // goes to the global rules and none to a screen.
  bool global = false;
  // True only while the tag just handled was a run's end. A file without an end tag is whole if
  // its data stops exactly there.
  bool afterRunEnd = false;
  for (;;) {
    WORD tag = 0;
    if (!Read_u16(in, &tag)) {
      *endedProperly = afterRunEnd;
      return 1;
    }
    afterRunEnd = false;
    switch (tag) {
      case kCaptureRunStart:
      case kCaptureRunEnd:
        previous = nullptr;
        afterRunEnd = tag == kCaptureRunEnd;
        continue;
      case kTagEndOfFile:
        *endedProperly = true;
        return 1;
      case kTagGlobalSection:
        global = true;
        continue;
      case kCaptureRecordStart: {
        auto* screen = new (std::nothrow) CScreenGroup;
        if (screen) {
          screen->m_pCaptured.reset(previous && previous->m_pCaptured
                                        ? new (std::nothrow) CapturedScreen(*previous->m_pCaptured)
                                        : new (std::nothrow) CapturedScreen);
        }
        // Either allocation may have failed; deleting a null screen is harmless, so one branch
        // covers both. The same return leaves endedProperly untouched, which reports the file as
        // incomplete.
        if (!screen || !screen->m_pCaptured) {
          delete screen;
          return 1;
        }
        WORD following = 0;
        bool gotDefault = false;
        if (!Read_screen_record(in, Owner(), false, *screen->m_pCaptured, rows, m_importCollection,
                                m_bImportCollectionForced != 0, &m_nRunningDefaultNumber, &gotDefault, &following) ||
            following != kCaptureRecordEnd) {
          delete screen;
          return 1;
        }
        *lastGotDefaultName = gotDefault;
        // From here the document holds the screen, so no later failure in this function deletes
        // it. Appending also makes it the last screen, which is where the rule lists that follow
        // are stored.
        AppendScreen(screen);
        previous = screen;
        if (!*firstAdded) *firstAdded = screen;
        continue;
      }
      case kTagModifications:
      case kTagVerificationList:
      case kTagSupportList:
      case kTagClosingList:
      case kTagSpeechResultList: {
        // Rule lists carry no screen reference of their own: they belong to the screen most
        // recently appended. Without any screen to take them, reading stops.
        CScreenGroup* target = global ? GlobalRules() : m_pLastScreen;
        if (!target || !Read_screen_list(target, tag, in)) return 1;
        continue;
      }
      default:
        return 1;
    }
  }
}

void CGridmorphDoc::RemoveDuplicates(CScreenGroup* firstAdded) {
  // Only what this import added can go: each added screen without rules is
  // compared with every screen before it, earlier ones included.
  for (CScreenGroup* candidate = firstAdded; candidate;) {
    // Fetched before the candidate may be deleted, since its link is gone afterwards.
    CScreenGroup* next = candidate->m_pNext;
    bool duplicate = false;
    if (candidate->HasNoRules()) {
      // A screen with neither rules nor captured data holds nothing worth keeping and counts as a
      // duplicate without a comparison.
      duplicate = !candidate->m_pCaptured;
      for (const CScreenGroup* earlier = m_pFirstScreen; !duplicate && earlier != candidate; earlier = earlier->m_pNext)
        duplicate = earlier->m_pCaptured && Equals(*earlier->m_pCaptured, *candidate->m_pCaptured, false);
    }
    if (duplicate) {
      // Taken out of the list first, because Renumber later follows the pointers that remain in
      // it.
      std::erase(m_newScreens, candidate);
      DeleteScreen(candidate);
      ++m_nDuplicatesRemoved;
    }
    candidate = next;
  }
}

void CGridmorphDoc::Renumber() {
  // Closes the gaps that removed duplicates left. If the next free number was 5 and the import
  // gave 5, 6 and 7, removing the screen numbered 6 turns 7 into 6. Screens that already have the
  // right number are not renamed but still use it up.
  int number = m_nNextScreenNumber;
  for (CScreenGroup* screen : m_newScreens) {
    if (!screen->m_pCaptured) continue;
    if (Number_after_prefix(Screen_name(*screen->m_pCaptured)) != number)
      Set_screen_name(*screen->m_pCaptured, Default_name(number));
    ++number;
  }
}

namespace {

// The bytes a read took whole, to say where reading stopped.
class CountingStream : public ReformatStream {
 public:
  explicit CountingStream(ReformatStream& in) : in_(in) {}
  bool Read(void* to, size_t size) override {
    if (!in_.Read(to, size)) return false;
    // Counted only after a full read, so the total is the offset of the first byte that was not
    // taken, even when the file ends in the middle of a value.
    taken_ += size;
    return true;
  }
  uint64_t Taken() const { return taken_; }

 private:
  ReformatStream& in_;
  uint64_t taken_ = 0;
};

}  // namespace

int CGridmorphDoc::ReadProjectFile(const WCHAR* path, bool import) {
  // Returns 0 only when the file cannot be opened. A file that could be read in part gives 1, and
  // the person is told by message.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD size = GetFileSize(file, nullptr);
  ReformatFileStream whole(file);
  CountingStream in(whole);
  bool endedProperly = false;
  bool lastGotDefaultName = false;
  CScreenGroup* firstAdded = nullptr;
  // The extension alone decides how captured rows are laid out; its case does not matter.
  ReadFileBody(in, Ends_with_no_case(path, u".qxtsc"), &endedProperly, &firstAdded, &lastGotDefaultName);
  CloseHandle(file);
  constexpr const WCHAR* kNotWhole =
      u"An error occurred while reading the file.  Some information may not have been loaded.";
  if (!endedProperly && import) AfxMessageBox(kNotWhole, MB_OK | MB_ICONWARNING);
  if (!endedProperly && !import) {
    // The project is what a save replaces: the person learns which file
    // and where, before anything is written over it.
    const std::u16string name = Full_path(path);
    m_projectReadProblem = name + u" was read up to byte " + Wide_of(std::to_string(in.Taken())) + u" of " +
                           Wide_of(std::to_string(size)) + u"; what follows was not read.";
    const std::u16string text =
        std::u16string(kNotWhole) + u"\n\n" + m_projectReadProblem + u"\n\n" + Unread_file_kept(name);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
  }
  m_nDuplicatesRemoved = 0;
  if (import && firstAdded) {
    // The new screens are collected before duplicates are removed, because firstAdded itself may
    // be deleted. They are needed only when the last record read got a default name; otherwise the
    // list stays empty and nothing is renumbered.
    m_newScreens.clear();
    if (lastGotDefaultName)
      for (CScreenGroup* screen = firstAdded; screen; screen = screen->m_pNext) m_newScreens.push_back(screen);
    RemoveDuplicates(firstAdded);
    if (lastGotDefaultName && m_nDuplicatesRemoved > 0) Renumber();
  }
  return 1;
}

// --- New, open and import -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGridmorphDoc, CDocument)
  GRIDMORPH_SCREEN_COMMANDS
  GRIDMORPH_FILE_COMMANDS
  ON_COMMAND(ID_IMPORT_CAPTURE, OnImportCapture)
  GRIDMORPH_RULE_COMMANDS
END_MESSAGE_MAP()

BOOL CGridmorphDoc::ImportFile(const WCHAR* path) {
  // OnOpenDocument decides whether the path is the project or an import. The tree is refreshed
  // afterwards in either case, also when the person cancelled.
  const BOOL read = OnOpenDocument(path);
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->RefreshTreePane();
  return read;
}

BOOL CGridmorphDoc::OnNewDocument() {
  if (m_projectPath.empty()) {
    std::u16string folder = Gridmorph_startup_folder();
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    m_projectPath = folder + u"REFORMAT.ALL";
    m_clientPath = folder + u"REFORMAT.BIN";
    // FALSE keeps the project out of the recent file list.
    SetPathName(m_projectPath.c_str(), FALSE);
  }
  return OnOpenDocument(m_projectPath.c_str());
}

BOOL CGridmorphDoc::OnOpenDocument(const WCHAR* path) {
  if (m_projectPath.empty()) {
    std::u16string folder = Gridmorph_startup_folder();
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    m_projectPath = folder + u"REFORMAT.ALL";
    m_clientPath = folder + u"REFORMAT.BIN";
  }
  CScreenGroup* lastBefore = m_pLastScreen;
  const bool hadScreens = m_pFirstScreen != nullptr;
  if (!File_exists(m_projectPath)) {
    // A missing project is created holding nothing but the end tag, which ReadFileBody accepts as
    // a whole file without screens.
    ReformatStringSink empty;
    Write_u16(empty, kTagEndOfFile);
    // CREATE_NEW fails if the file has appeared in the meantime, so an existing project is not
    // emptied here.
    HANDLE file = CreateFileW(m_projectPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ReformatFileSink(file).Write(empty.bytes.data(), empty.bytes.size());
      CloseHandle(file);
    }
  }
  // The project is this document's own REFORMAT.ALL, by its full path; a
  // REFORMAT.ALL of another folder is imported as a master file.
  const bool project = Lower(Full_path(path)) == Lower(Full_path(m_projectPath.c_str()));
  // The project is read only into a document without screens; a second reading would add its
  // screens again.
  if (project && hadScreens) return TRUE;
  if (!project) {
    if (hadScreens) {
      m_importCollection.clear();
      m_bImportCollectionForced = 0;
      CImportConfirm confirm(AfxGetMainWnd());
      const INT_PTR answer = confirm.DoModal();
      if (answer == IDC_IMPORT_MERGE) {
        CSelectScreenCollection select(true, AfxGetMainWnd());
        select.m_pDocument = this;
        if (m_pCurrentScreen && m_pCurrentScreen->m_pCaptured)
          select.m_preselected = CString(Wide_of(Split_screen_path(*m_pCurrentScreen->m_pCaptured).collection).c_str());
        if (select.DoModal() != IDOK) return TRUE;
        m_importCollection = Utf8_of(select.m_chosen.GetString());
        // Choosing the default lets each record keep its own collection; any other choice forces
        // the chosen path on every named screen of the import.
        m_bImportCollectionForced = select.m_bUseDefault ? 0 : 1;
        if (select.m_bUseDefault) m_importCollection.clear();
      } else if (answer == IDC_IMPORT_NEW) {
        if (CMainFrame* frame = Gridmorph_main_frame()) frame->ClearTree();
        DeleteAllScreens();
        // The screen it pointed to has just been deleted; null makes the code below treat each
        // screen as added.
        lastBefore = nullptr;
      } else {
        return TRUE;
      }
    }
    SetModifiedFlag(TRUE);
  }
  const bool hadCurrent = m_pCurrentScreen != nullptr;
  int highest = 0;
  // Finds the first free default number: with "Screen 7" and "Screen 12" present it is 13. The
  // value is kept twice, as the fixed start for Renumber and as the running number that each
  // unnamed record advances.
  for (const CScreenGroup* screen = m_pFirstScreen; screen; screen = screen->m_pNext) {
    if (!screen->m_pCaptured) continue;
    const std::string name = Screen_name(*screen->m_pCaptured);
    if (name.compare(0, kDefaultNamePrefix, "Screen ") == 0)
      highest = std::max(highest, static_cast<int>(Number_after_prefix(name)));
  }
  m_nNextScreenNumber = highest + 1;
  m_nRunningDefaultNumber = m_nNextScreenNumber;
  ReadProjectFile(path, !project);

  if (hadCurrent && m_pFirstScreen) {
    // The first added screen becomes the current one. If nothing was added, the current screen
    // stays; if the old last screen is no longer found, the new last one is taken.
    if (lastBefore && IndexOfScreen(lastBefore) < 0) m_pCurrentScreen = m_pLastScreen;
    else if (CScreenGroup* added = lastBefore ? lastBefore->m_pNext : m_pFirstScreen) m_pCurrentScreen = added;
  } else if (!hadCurrent) {
    m_pCurrentScreen = m_pFirstScreen;
    const CScreenGroup* first = m_pFirstScreen;
    // A first screen smaller than 24 by 80 that has no layout items sets the default size of new
    // layouts, for example 20 by 80.
    if (first && first->m_pCaptured && !first->HasLayoutItems() &&
        (first->m_pCaptured->visibleRows < 24 || first->m_pCaptured->visibleColumns < 80)) {
      m_dwDefaultRows = first->m_pCaptured->visibleRows;
      m_dwDefaultColumns = first->m_pCaptured->visibleColumns;
    }
  }
  ++m_nChangeCounter;
  ClearSelection();
  UpdateAllViews(nullptr);
  PushUndoState(true);

  if (!project) {
    int added = 0;
    // Counting starts behind the screen that was last before the import and runs after duplicates
    // are gone, so the two numbers in the message do not overlap.
    const bool before = lastBefore && IndexOfScreen(lastBefore) >= 0;
    for (const CScreenGroup* screen = before ? lastBefore->m_pNext : m_pFirstScreen; screen; screen = screen->m_pNext)
      ++added;
    CString text;
    if (m_nDuplicatesRemoved > 0)
      text.Format(u"%d screen(s) were added.\n\n%d duplicate screen(s) were not added.", added, m_nDuplicatesRemoved);
    else
      text.Format(u"%d screen(s) were added.", added);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
  }
  return TRUE;
}

// --- Writing the project ----------------------------------------------------------------------------

bool Write_rule_lists(ReformatSink& out, const CScreenGroup& screen) {
  // Empty lists are left out altogether, and the first write that fails ends the chain. The reader
  // goes by tags and does not depend on this order.
  return (!screen.HasLayoutItems() || Write_modification_list(out, screen.m_pModifications)) &&
         (!screen.HasTests() || Write_test_list(out, screen.m_pTests)) &&
         (!screen.HasSupportActions() || Write_support_list(out, screen.m_pSupport)) &&
         (!screen.HasClosingActions() || Write_closing_list(out, screen.m_pClosing)) &&
         (!screen.HasResultActions() || Write_result_list(out, screen.m_pResults));
}

bool CGridmorphDoc::WriteProject(ReformatSink& out) const {
  // Each record is followed directly by its screen's rule lists, because the reader gives lists to
  // the screen before them.
  for (const CScreenGroup* screen = m_pFirstScreen; screen; screen = screen->m_pNext) {
    if (!screen->m_pCaptured) continue;
    if (!Write_screen_record(out, *screen->m_pCaptured) || !Write_rule_lists(out, *screen)) return false;
  }
  // The global section must come after the last screen: the reader never leaves it again.
  if (m_pGlobalRules && !(Write_u16(out, kTagGlobalSection) && Write_rule_lists(out, *m_pGlobalRules))) return false;
  return Write_u16(out, kTagEndOfFile);
}

bool CGridmorphDoc::WriteClientFile(ReformatSink& out) const {
  for (const CScreenGroup* screen = m_pFirstScreen; screen; screen = screen->m_pNext) {
    // Only screens with verification tests reach the client file; the layouts and actions of the
    // others are not written to it. The global rules go in whether or not they have tests.
    if (!screen->HasTests()) continue;
    if (!Write_u16(out, kTagScreen)) return false;
    // A screen without captured data or name still gets its tag and rule lists, but no header.
    if (screen->m_pCaptured && !screen->m_pCaptured->name.empty() &&
        !Write_compact_screen_header(out, *screen->m_pCaptured))
      return false;
    if (!Write_rule_lists(out, *screen)) return false;
  }
  if (m_pGlobalRules && !(Write_u16(out, kTagGlobalSection) && Write_rule_lists(out, *m_pGlobalRules))) return false;
  return Write_u16(out, kTagEndOfFile);
}
