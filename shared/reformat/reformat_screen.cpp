/*
 * Reads a stream of tagged records into a list of screens plus one global record, writes such a
 * set back, and compares and frees screens. Reading is a loop over tags: a screen tag appends a
 * new CReformatScreen, which takes the sections after it until the global tag redirects them to
 * the global record. A section body goes to the loader for its kind, which fills an object the
 * screen owns. Writing uses the same tags but passes over screens without verification tests, so a
 * set that is written and read again can come back with fewer screens.
 */
#include "shared/reformat/reformat_screen.h"

#include <new>

#include "shared/reformat/reformat_internal.h"
#include "shared/text/text.h"

// --- Screens ----------------------------------------------------------------------

CReformatScreen::~CReformatScreen() { FreeMembers(); }

// The pointers are nulled at the end because Destroy without bit 0 leaves the screen alive, and
// its destructor runs this function again later.
void CReformatScreen::FreeMembers() {
  if (m_pModifications) Free_screen_modifications(m_pModifications);
  delete m_pModifications;
  Clear_verification_list(m_pVerification);
  delete m_pVerification;
  Clear_support_action_list(m_pSupport);
  delete m_pSupport;
  Clear_closing_action_list(m_pClosing);
  delete m_pClosing;
  if (m_pSpeechResults) Clear_speech_result_list(m_pSpeechResults, 1);
  m_pModifications = nullptr;
  m_pVerification = nullptr;
  m_pSupport = nullptr;
  m_pClosing = nullptr;
  m_pSpeechResults = nullptr;
}

// With bit 0 set, delete reaches FreeMembers through the destructor, and the returned pointer is
// then just the old address and must not be followed.
CReformatScreen* CReformatScreen::Destroy(unsigned flags) {
  if (flags & 1) {
    delete this;
  } else {
    FreeMembers();
  }
  return this;
}

void Free_reformat_screens(ReformatScreens* screens) {
  if (!screens) return;
  for (CReformatScreen* screen = screens->m_pHead; screen;) {
    // The link is read before Destroy, which deletes the screen that holds it.
    CReformatScreen* next = screen->m_pNext;
    screen->Destroy(1);
    screen = next;
  }
  // The global record is not linked into the list, so the loop above does not reach it.
  if (screens->m_pGlobal) screens->m_pGlobal->Destroy(1);
  *screens = ReformatScreens{};
}

// --- Reading -------------------------------------------------------------------------

namespace {

// A header text: a count without a limit of its own, kept to `units` - 1
// characters.
bool Read_header_text(ReformatStream& in, WCHAR* out, int units) {
  int length = 0;
  // The buffer belongs to this function, hence the delete[] below. Null means the read failed, and
  // `out` is then left as it was.
  char* text = Read_counted_any(in, &length);
  if (!text) return false;
  Utf8_to_utf16(out, units, text, length);
  delete[] text;
  return true;
}

bool Read_header(ReformatStream& in, CReformatScreen* screen) {
  WORD version = 0;  // written as 1; any value is taken
  return Read_u16(in, &version) &&
         Read_header_text(in, screen->m_szName, static_cast<int>(std::size(screen->m_szName))) &&
         Read_header_text(in, screen->m_szComment, static_cast<int>(std::size(screen->m_szComment)));
}

// Reads one section into the screen, creating its object when the screen
// has none. On failure the whole object of that kind goes, the items of an
// earlier section of the same kind with it.
template <class Object, class Load, class Make, class Free>
bool Read_section(Object*& object, ReformatStream& in, HWND owner, Make make, Load load, Free free) {
  // An object that is already there is reused, so a second section of the same kind is loaded into
  // the same object as the first.
  if (!object) object = make();
  if (!object) return false;
  // The 0 tells the loader to expect no tags: Read_reformat_data has already taken the start tag
  // and checks the end tag itself.
  if (load(object, in, owner, 0)) return true;
  free(object);
  // `object` refers to the screen's own member, so it must be nulled here or FreeMembers would
  // free it a second time.
  object = nullptr;
  return false;
}

template <class List>
void Free_list(List* list) {
  Clear_item_list(list);
  delete list;
}

bool Read_screen_section(WORD tag, CReformatScreen* target, ReformatStream& in, HWND owner,
                         const ReformatServices* services) {
  switch (tag) {
    case kTagModifications:
      return Read_section(
          target->m_pModifications, in, owner,
          [services] { return new (std::nothrow) CScreenModifications(services); },
          Load_screen_modifications, [](CScreenModifications* layout) { delete layout; });
    case kTagVerificationList:
      return Read_section(
          target->m_pVerification, in, owner, [] { return new (std::nothrow) VerificationList; },
          Load_verification_list, Free_list<VerificationList>);
    case kTagSupportList:
      return Read_section(
          target->m_pSupport, in, owner, [] { return new (std::nothrow) SupportActionList; },
          Load_support_action_list, Free_list<SupportActionList>);
    case kTagClosingList:
      return Read_section(
          target->m_pClosing, in, owner, [] { return new (std::nothrow) ClosingActionList; },
          Load_closing_action_list, Free_list<ClosingActionList>);
    // The caller passes just the five section tags, so what is left for this branch is the speech
    // result list.
    default:  // kTagSpeechResultList
      return Read_section(
          target->m_pSpeechResults, in, owner, [] { return new (std::nothrow) SpeechResultList; },
          Load_speech_result_list, Free_list<SpeechResultList>);
  }
}

}  // namespace

ReformatReadResult Read_reformat_data(ReformatStream& in, HWND owner, const ReformatServices* services,
                                      ReformatScreens* screens) {
  bool global = false;
  CReformatScreen* current = nullptr;
  // Tags without an end tag use `continue`. A header or a section breaks out of the switch instead
  // and reaches the end tag check at the bottom of the loop.
  for (;;) {
    WORD tag = 0;
    if (!Read_u16(in, &tag)) return kReformatReadPartial;
    switch (tag) {
      case kTagEndOfFile:
        return kReformatReadComplete;
      case kTagProjectCollection:
      case kTagProjectCollectionEnd:
        continue;
      case kTagScreen: {
        auto* screen = new (std::nothrow) CReformatScreen;
        if (!screen) return kReformatReadPartial;
        // The screen is linked before its sections are read, so after an error it stays in
        // `screens` with what was read and is freed along with the others.
        if (screens->m_pTail) screens->m_pTail->m_pNext = screen;
        else screens->m_pHead = screen;
        screens->m_pTail = screen;
        current = screen;
        continue;
      }
      case kTagGlobalSection:
        // The flag is never cleared again: sections after this tag go to the global record even if
        // another screen tag follows.
        global = true;
        continue;
      case kTagHeader:
        if (global || !current || !Read_header(in, current)) return kReformatReadPartial;
        break;
      case kTagModifications:
      case kTagVerificationList:
      case kTagSupportList:
      case kTagClosingList:
      case kTagSpeechResultList: {
        // The global record is created at its first section, so a global tag with nothing after it
        // leaves m_pGlobal null.
        if (global && !screens->m_pGlobal) screens->m_pGlobal = new (std::nothrow) CReformatScreen;
        CReformatScreen* target = global ? screens->m_pGlobal : current;
        // A section that comes before the first screen tag has no target and ends the read.
        if (!target || !Read_screen_section(tag, target, in, owner, services)) return kReformatReadPartial;
        break;
      }
      default:
        return kReformatReadPartial;
    }
    WORD end = 0;
    // An end tag is the start tag plus one: a header opened by 0xFF81 has to be closed by 0xFF82.
    if (!Read_u16(in, &end) || end != static_cast<WORD>(tag + 1)) return kReformatReadPartial;
  }
}

// --- Writing -----------------------------------------------------------------------------

bool Reformat_screen_written(const CReformatScreen* screen) {
  return screen && screen->m_pVerification && !screen->m_pVerification->Empty();
}

namespace {

template <class List, class Write>
bool Write_list_section(const List* list, ReformatSink& out, Write write) {
  // An absent or empty list writes nothing and counts as success. The 1 makes the section writer
  // put out its own start and end tags.
  return !list || list->Empty() || write(list, out, 1);
}

bool Has_sections(const CReformatScreen& screen) {
  auto listed = [](const auto* list) { return list && !list->Empty(); };
  // This has to agree with Write_sections: modifications count as soon as the object exists, even
  // without items, while a list counts once it holds an entry.
  return screen.m_pModifications || listed(screen.m_pVerification) || listed(screen.m_pSupport) ||
         listed(screen.m_pClosing) || listed(screen.m_pSpeechResults);
}

bool Write_sections(const CReformatScreen& screen, ReformatSink& out) {
  return (!screen.m_pModifications || Write_screen_modifications(screen.m_pModifications, out, 1)) &&
         Write_list_section(screen.m_pVerification, out, Write_verification_list) &&
         Write_list_section(screen.m_pSupport, out, Write_support_action_list) &&
         Write_list_section(screen.m_pClosing, out, Write_closing_action_list) &&
         Write_list_section(screen.m_pSpeechResults, out, Write_speech_result_list);
}

}  // namespace

bool Write_reformat_data(const ReformatScreens& screens, ReformatSink& out) {
  for (const CReformatScreen* screen = screens.m_pHead; screen; screen = screen->m_pNext) {
    if (!Reformat_screen_written(screen)) continue;
    if (!Write_u16(out, kTagScreen)) return false;
    // The 1 after the tag is the header version. A screen without a name gets no header, so its
    // comment is not stored.
    if (screen->m_szName[0] &&
        !(Write_u16(out, kTagHeader) && Write_u16(out, 1) && Write_counted_utf16(out, screen->m_szName) &&
          Write_counted_utf16(out, screen->m_szComment) && Write_u16(out, kTagHeader + 1)))
      return false;
    if (!Write_sections(*screen, out)) return false;
  }
  // A global record that kept nothing is left out.
  const CReformatScreen* global = screens.m_pGlobal;
  // No header is written for the global record, since the reader stops at a header after the
  // global tag.
  if (global && Has_sections(*global) && !(Write_u16(out, kTagGlobalSection) && Write_sections(*global, out)))
    return false;
  return Write_u16(out, kTagEndOfFile);
}

int Read_reformat_file(const WCHAR* path, HWND owner, const ReformatServices* services,
                       ReformatScreens* screens, ReformatReadResult* result) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  ReformatFileStream in(file);
  const ReformatReadResult read = Read_reformat_data(in, owner, services, screens);
  CloseHandle(file);
  if (result) *result = read;
  // 1 means that the file could be opened, even if the read stopped early. A caller that needs the
  // difference must pass `result`.
  return 1;
}

bool Write_reformat_file(const WCHAR* path, const ReformatScreens& screens) {
  // The whole content is built in memory first, because CREATE_ALWAYS empties an existing file. If
  // a record cannot be written, the old file is still untouched.
  ReformatStringSink bytes;
  if (!Write_reformat_data(screens, bytes)) return false;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ReformatFileSink out(file);
  const bool written = out.Write(bytes.bytes.data(), bytes.bytes.size());
  // CloseHandle stands first so that the handle is closed after a failed write too.
  return CloseHandle(file) && written;
}

// --- Equality -----------------------------------------------------------------------------

bool Reformat_screens_equal(const CReformatScreen* a, const CReformatScreen* b) {
  // Two null screens are equal, a null and a real one are not. The m_pNext links take no part in
  // the comparison.
  if (!a || !b) return a == b;
  // A comment is kept only with a name.
  return Same_wide(a->m_szName, b->m_szName) &&
         (!a->m_szName[0] || Same_wide(a->m_szComment, b->m_szComment)) &&
         Screen_modifications_equal(a->m_pModifications, b->m_pModifications) &&
         Item_lists_equal(a->m_pVerification, b->m_pVerification) &&
         Item_lists_equal(a->m_pSupport, b->m_pSupport) && Item_lists_equal(a->m_pClosing, b->m_pClosing) &&
         Item_lists_equal(a->m_pSpeechResults, b->m_pSpeechResults);
}
