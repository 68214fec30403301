/*
 * Holds the display and server code pages of each session and of the active screen, and keeps
 * their converters and flags in step with them. Records are built together on first use; the
 * session functions look up a record and pass it to the record functions, which accept null and
 * answer 0. A display change may pull the server page along, so code that sets both sets the
 * display page first. ICU is used for display text where the platform has no conversion, while a
 * differing server page needs an ICU converter or a built-in EBCDIC table.
 */
#include "client/emulation/codepage.h"
#include "shared/screenview/screen_view_host.h"

#include <cstdlib>
#include <cstring>

#include "client/emulation/icu_adapter.h"

namespace {

// Converter errors that are not ICU's own: a page without any converter.
constexpr int kNoConverter = 1;

// The converter name under which ICU opens the page, or none.
const char* Usable_converter_name(const CodePageEntry* entry) {
  return entry ? Icu_converter_name(entry->converterName) : nullptr;
}

// Takes the address of the field so that it is nulled on closing; a second call then does nothing.
void Close_converter(CodePageState* record, UConverter** converter) {
  if (*converter) Icu_close_converter(record, *converter);
  *converter = nullptr;
}

// A converter for the page only where the platform cannot convert it.
UConverter* Converter_where_platform_cannot(CodePageState* record, DWORD codePage) {
  if (Platform_converts_code_page(codePage)) return nullptr;
  UConverter* converter = nullptr;
  if (Icu_failed(Open_code_page_converter(record, codePage, &converter))) return nullptr;
  return converter;
}

// These flags are derived from displayCodePage, so this must run after each assignment to it;
// otherwise the flags describe the former page.
void Set_display_flags(CodePageState* record) {
  DWORD page = record->displayCodePage;
  record->displayRightToLeft = Is_right_to_left_code_page(page);
  record->displayDoubleByte = Is_double_byte_code_page(page);
  record->displayThai = page == kCodePageThai ? 1 : 0;
  record->displayScript = Get_code_page_script(page);
}

// ACP or OEMCP under the system's international key: a REG_DWORD as it is,
// a REG_SZ as a decimal number of at least 1; 0 when absent.
DWORD Read_international_code_page(const WCHAR* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\International", 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return 0;
  }
  BYTE data[64] = {};
  // Two bytes of the zeroed buffer are held back, so a string stored without its terminator still
  // ends. A value longer than 62 bytes fails the query and gives 0.
  DWORD size = sizeof data - sizeof(WCHAR);
  DWORD type = 0;
  DWORD result = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, data, &size) == ERROR_SUCCESS) {
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
      // The bytes are stored low first: E4 04 00 00 gives 0x04E4, page 1252.
      result = static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
    } else if (type == REG_SZ) {
      WCHAR text[32] = {};
      memcpy(text, data, size < sizeof text - sizeof(WCHAR) ? size : sizeof text - sizeof(WCHAR));
      long value = wcstol(text, nullptr, 10);
      // Text that is no number parses as 0 and so counts as absent.
      result = value >= 1 ? static_cast<DWORD>(value) : 0;
    }
  }
  RegCloseKey(key);
  return result;
}

CodePageState g_records[kSessionCodePageRecords + 1];
bool g_recordsConstructed = false;

// The records live from first use to program end.
struct RecordsAtExit {
  ~RecordsAtExit() { Release_code_page_states(); }
} g_recordsAtExit;

}  // namespace

// ---------------------------------------------------------------- records

CodePageState* Get_code_page_state(int index) {
  if (index < 0 || index > kDisplayCodePageRecord) return nullptr;
  if (!g_recordsConstructed) {
    // Set before the loop, so a lookup made while the records are being built would not start
    // building them again.
    g_recordsConstructed = true;
    for (CodePageState& record : g_records) Init_code_page_state(&record);
  }
  return &g_records[index];
}

CodePageState* Get_session_code_page_state(int session) {
  // Index 4 is refused here although the array has it: the display record cannot be reached
  // through a session number.
  if (session < 0 || session >= kSessionCodePageRecords) return nullptr;
  return Get_code_page_state(session);
}

CodePageState* Get_display_code_page_state() { return Get_code_page_state(kDisplayCodePageRecord); }

void Release_code_page_states() {
  if (!g_recordsConstructed) return;
  for (CodePageState& record : g_records) Release_code_page_state(&record);
  g_recordsConstructed = false;
}

// ---------------------------------------------------------------- classification

bool Platform_converts_code_page(DWORD codePage) {
  // 0 means unset in this model, whereas the platform takes it as its default ANSI page, so it is
  // excluded first.
  return codePage != 0 && IsValidCodePage(codePage) != FALSE;
}

// The output is nulled before any test, so callers may pass a record field and ignore the result:
// after an early refusal the field is null. A converter already held there must be closed
// beforehand, or it is lost.
int Open_code_page_converter(const CodePageState* record, DWORD codePage,
                             UConverter** converter) {
  *converter = nullptr;
  if (!record || !record->convertersAllowed) return kNoConverter;
  const char* name = Usable_converter_name(Find_code_page_entry(codePage));
  if (!name) return kNoConverter;
  return Icu_open_converter(converter, name);
}

// Tries the platform first, then proves that a converter exists by opening one and closing it
// again. The caller therefore owns nothing afterwards, but each such test costs an open.
int Is_code_page_usable(CodePageState* record, DWORD codePage, int allowConverter) {
  if (!codePage) return 0;
  if (Platform_converts_code_page(codePage)) return 1;
  if (!allowConverter) return 0;
  UConverter* converter = nullptr;
  if (Icu_failed(Open_code_page_converter(record, codePage, &converter))) return 0;
  Icu_close_converter(record, converter);
  return 1;
}

// Tests a page against a kind of host. Even a built-in EBCDIC page needs a list entry with a
// converter name; what it is spared is the convertersAllowed condition. The IBM kinds require an
// EBCDIC page with host identifiers, and 3270 and 5250 also refuse double-byte pages; VT and HP
// take the pages that are not EBCDIC.
int Code_page_fits_use(CodePageState* record, DWORD codePage, DWORD useKind) {
  if (!record) return 0;
  if (!record->convertersAllowed && !Is_builtin_ebcdic_code_page(codePage)) return 0;
  const CodePageEntry* entry = Find_code_page_entry(codePage);
  if (!Usable_converter_name(entry)) return 0;
  bool hostIds = entry->ebcdic && Find_host_ids(entry->ccsid);
  switch (useKind) {
    case CPKIND_3270:
    case CPKIND_5250:
      return !Is_double_byte_code_page(codePage) && hostIds ? 1 : 0;
    case CPKIND_3270E:
    case CPKIND_5555:
      return hostIds ? 1 : 0;
    case CPKIND_VT:
    case CPKIND_HP:
      return entry->ebcdic ? 0 : 1;
    default:
      return 1;
  }
}

// Returns the number of matches, not the number stored: with five matches and a capacity of 3,
// three are written and 5 is returned. A null `out` just counts, so a caller can size its array
// first.
int List_code_pages(CodePageState* record, DWORD script, DWORD useKind, DWORD* out, int capacity) {
  int count = 0;
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    if (!Usable_converter_name(entry)) continue;
    DWORD family = Get_code_page_script(entry->codePage);
    // Unicode works as a wildcard on both sides: a Unicode page is listed under every script, and
    // asking for the Unicode script lists all families.
    if (family != script && family != CPSCRIPT_UNICODE && script != CPSCRIPT_UNICODE) continue;
    // CPKIND_ANY skips the test instead of passing it on, so the list then does not depend on the
    // record or on its convertersAllowed.
    if (useKind != CPKIND_ANY && !Code_page_fits_use(record, entry->codePage, useKind)) continue;
    if (out && count < capacity) out[count] = entry->codePage;
    ++count;
  }
  return count;
}

int List_usable_code_pages(CodePageState* record, DWORD* out, int capacity) {
  int count = 0;
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    if (!Is_code_page_usable(record, entry->codePage, 1)) continue;
    if (out && count < capacity) out[count] = entry->codePage;
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------- record operations

void Init_code_page_state(CodePageState* record) {
  // Wipes the pointers without freeing them, so a record in use must go through
  // Release_code_page_state first.
  memset(record, 0, sizeof *record);
  Init_icu_data(record);
  // Must come before the opens below: Open_code_page_converter refuses while this is 0, as the
  // memset left it.
  record->convertersAllowed = record->converterDataPresent;
  Open_code_page_converter(record, kCodePageUtf16, &record->utf16Converter);
  Open_code_page_converter(record, kCodePageLatin1, &record->cp1252Converter);
  Set_default_display_code_page(record);
}

void Release_code_page_state(CodePageState* record) {
  Close_converter(record, &record->cp1252Converter);
  Close_converter(record, &record->utf16Converter);
  Close_converter(record, &record->displayConverter);
  Close_converter(record, &record->serverConverter);
  Close_converter(record, &record->utf8Converter);
  free(record->utf16Work);
  record->utf16Work = nullptr;
  record->utf16WorkSize = 0;
  free(record->byteWork);
  record->byteWork = nullptr;
  record->byteWorkSize = 0;
  free(record->displayByteOfUnit);
  record->displayByteOfUnit = nullptr;
  free(record->displayPairOfUnit);
  record->displayPairOfUnit = nullptr;
  // Comes last, once the record's converters are closed, since they work on the ICU data.
  Unload_icu_data();
}

namespace {
// One counter for all records. It also moves for a call that is refused or changes nothing, which
// costs a redraw but cannot hide a change.
DWORD g_dwCodePageChanges = 0;
}  // namespace

DWORD Code_page_changes() { return g_dwCodePageChanges; }
void Count_code_page_change() { ++g_dwCodePageChanges; }

// Checks the page before touching the record, so a refusal leaves the old page, converter and
// flags in place.
int Set_display_code_page(CodePageState* record, DWORD codePage) {
  if (!record) return 0;
  Count_code_page_change();
  if (codePage == record->displayCodePage) return 1;
  // The screens hold a character in one byte or a pair: UTF-8 (from a
  // profile) would leave a byte of a sequence in each cell. Refused, a VT
  // or HP host still gets it as its page (UTF-8 host mode).
  if (codePage == kCodePageUtf8) return 0;
  if (!Is_code_page_usable(record, codePage, 1)) return 0;
  record->displayCodePage = codePage;
  Close_converter(record, &record->displayConverter);
  record->displayConverter = Converter_where_platform_cannot(record, codePage);
  Set_display_flags(record);
  // A server page that is unset or has no usable converter under this record follows the display
  // page. One that still works is kept, even if it belongs to another script.
  if (record->serverCodePage != codePage &&
      !Code_page_fits_use(record, record->serverCodePage, CPKIND_ANY)) {
    Set_server_code_page(record, codePage);
  }
  return 1;
}

// UTF-8 is a mode on top of a page, not a server page of its own: asking for it sets utf8HostMode
// and makes the display page the server page. Any other page ends the mode.
int Set_server_code_page(CodePageState* record, DWORD codePage) {
  if (!record) return 0;
  Count_code_page_change();
  if (codePage == kCodePageUtf8) {
    record->utf8HostMode = 1;
    if (!record->utf8Converter) {
      Open_code_page_converter(record, kCodePageUtf8, &record->utf8Converter);
    }
    codePage = record->displayCodePage;
  } else {
    record->utf8HostMode = 0;
    Close_converter(record, &record->utf8Converter);
  }
  // Bytes held from a cut-off character belong to the former encoding and would corrupt the next
  // block. They are dropped before the early return, because the mode can change while the page
  // number stays the same.
  record->utf8HeldLength = 0;
  record->echoHeldLength = 0;
  if (codePage == record->serverCodePage) return 1;
  // Sharing the display page means sharing its way of converting, so no converter is opened if the
  // platform can do it.
  if (codePage == record->displayCodePage) {
    Close_converter(record, &record->serverConverter);
    record->serverConverter = Converter_where_platform_cannot(record, codePage);
  } else {
    UConverter* converter = nullptr;
    // A page differing from the display page needs its own converter, even where the platform
    // knows it; a built-in EBCDIC page may go on with a null one. The new converter is opened
    // before the old one is closed, so a refusal keeps the old page and its converter.
    if (Icu_failed(Open_code_page_converter(record, codePage, &converter)) &&
        !Is_builtin_ebcdic_code_page(codePage)) {
      return 0;
    }
    Close_converter(record, &record->serverConverter);
    record->serverConverter = converter;
  }
  record->serverCodePage = codePage;
  record->serverEbcdic = Is_ebcdic_code_page(codePage);
  record->serverThai = codePage == kCodePageThai ? 1 : 0;
  return 1;
}

// Picks the server page that the display page's script has for this kind of host. If there is none
// or it is refused, the server uses the display page, so the result tells which page was really
// set.
DWORD Set_server_code_page_by_key(CodePageState* record, DWORD familyKind) {
  if (!record) return 0;
  DWORD page = Find_family_code_page(Get_code_page_script(record->displayCodePage), familyKind);
  if (!page || !Set_server_code_page(record, page)) {
    Set_server_code_page(record, record->displayCodePage);
  }
  return record->serverCodePage;
}

// Works the other way round: the script of the server page picks the display page, using that
// script's VT page.
DWORD Set_display_code_page_for_server(CodePageState* record, DWORD serverCodePage) {
  if (!record) return 0;
  DWORD page = Find_family_code_page(Get_code_page_script(serverCodePage), CPKIND_VT);
  if (!page || !Set_display_code_page(record, page)) Set_default_display_code_page(record);
  // Set after the display page, because changing the display page or falling back to the default
  // may move the server page.
  Set_server_code_page(record, serverCodePage);
  return record->displayCodePage;
}

DWORD Set_default_display_code_page(CodePageState* record) {
  if (!record) return 0;
  // A first value stands without the usual checks, so that setting the
  // system's page below always has a page to come from.
  DWORD first = Is_code_page_usable(record, kCodePageOem, 1) ? kCodePageOem : kCodePageLatin1;
  record->displayCodePage = first;
  Close_converter(record, &record->displayConverter);
  record->displayConverter = Converter_where_platform_cannot(record, first);
  Set_display_flags(record);
  // The registry is read only when the system's own pages are refused.
  bool set = Set_display_code_page(record, GetACP()) || Set_display_code_page(record, GetOEMCP());
  if (!set) {
    DWORD page = Read_international_code_page(u"ACP");
    set = page && Set_display_code_page(record, page);
  }
  if (!set) {
    DWORD page = Read_international_code_page(u"OEMCP");
    if (page) Set_display_code_page(record, page);
  }
  // If every candidate was refused, the first value stays; in each case the server page ends up
  // equal to the display page.
  Set_server_code_page(record, record->displayCodePage);
  return record->displayCodePage;
}

// ---------------------------------------------------------------- selection

DWORD Family_kind_of_terminal_type(int terminalTypeIndex) {
  if (terminalTypeIndex < 0) return CPKIND_VT;
  if (terminalTypeIndex <= 7) return CPKIND_5250;
  if (terminalTypeIndex <= 9) return CPKIND_5555;
  if (terminalTypeIndex <= 13) return CPKIND_3270E;
  if (terminalTypeIndex <= 17) return CPKIND_3270;
  if (terminalTypeIndex == 18) return CPKIND_HP;
  return CPKIND_VT;
}

// Four cases: with just a server page, the display page is derived from it; with just a display
// page, the server page comes from the terminal type; with both, each is set as given; with
// neither, the default display page leads and the terminal type picks the server page.
void Select_code_page_pair(CodePageState* record, DWORD displayCodePage, DWORD serverCodePage,
                           int terminalTypeIndex) {
  if (!record) return;
  if (!displayCodePage && serverCodePage) {
    Set_display_code_page_for_server(record, serverCodePage);
    return;
  }
  if (!displayCodePage || !Set_display_code_page(record, displayCodePage)) {
    Set_default_display_code_page(record);
  }
  if (serverCodePage) {
    Set_server_code_page(record, serverCodePage);
    return;
  }
  Set_server_code_page_by_key(record, Family_kind_of_terminal_type(terminalTypeIndex));
  // A VT, HP or WEB host still gets the profile's page when the display
  // could not take it.
  if (terminalTypeIndex >= 18 && displayCodePage && displayCodePage != record->displayCodePage) {
    Set_server_code_page(record, displayCodePage);
  }
}

void Session_select_code_page_pair(int session, DWORD displayCodePage, DWORD serverCodePage,
                                   int terminalTypeIndex) {
  Select_code_page_pair(Get_session_code_page_state(session), displayCodePage, serverCodePage,
                        terminalTypeIndex);
}

// ---------------------------------------------------------------- session forms

namespace {

// A field of a session's record; 0 for a number outside the table.
DWORD Session_field(int session, DWORD CodePageState::*field) {
  CodePageState* record = Get_session_code_page_state(session);
  return record ? record->*field : 0;
}

}  // namespace

DWORD Get_display_code_page(int session) {
  return Session_field(session, &CodePageState::displayCodePage);
}

DWORD Get_server_code_page(int session) {
  return Session_field(session, &CodePageState::serverCodePage);
}

int Session_set_display_code_page(int session, DWORD codePage) {
  return Set_display_code_page(Get_session_code_page_state(session), codePage);
}

int Session_set_server_code_page(int session, DWORD codePage) {
  return Set_server_code_page(Get_session_code_page_state(session), codePage);
}

DWORD Session_set_server_code_page_by_key(int session, DWORD familyKind) {
  return Set_server_code_page_by_key(Get_session_code_page_state(session), familyKind);
}

DWORD Session_set_display_code_page_for_server(int session, DWORD serverCodePage) {
  return Set_display_code_page_for_server(Get_session_code_page_state(session), serverCodePage);
}

DWORD Session_set_default_display_code_page(int session) {
  return Set_default_display_code_page(Get_session_code_page_state(session));
}

DWORD Session_is_right_to_left(int session) {
  return Session_field(session, &CodePageState::displayRightToLeft);
}

DWORD Session_is_double_byte(int session) {
  return Session_field(session, &CodePageState::displayDoubleByte);
}

// Either side being Thai is enough here, unlike displayThai and serverThai, which each describe
// one page.
DWORD Session_is_thai(int session) {
  CodePageState* record = Get_session_code_page_state(session);
  if (!record) return 0;
  return record->displayCodePage == kCodePageThai || record->serverCodePage == kCodePageThai ? 1
                                                                                              : 0;
}

// A session outside 0-3 gives server page 0, and the identifier starts at 0 in case the lookup
// finds nothing to store.
DWORD Get_host_code_page_id(int session) {
  DWORD cpgid = 0;
  Get_code_page_host_ids(Get_server_code_page(session), &cpgid, nullptr);
  return cpgid;
}

DWORD Get_host_character_set_id(int session) {
  DWORD gcsgid = 0;
  Get_code_page_host_ids(Get_server_code_page(session), nullptr, &gcsgid);
  return gcsgid;
}

// The renderer reads the display code page through its host table.
namespace {
// Reads the display record, not that of a session, so the renderer sees the pages last applied for
// the active screen. On false, `page` is left untouched.
bool Screen_view_code_page(ScreenCodePage* page) {
  const CodePageState* state = Get_display_code_page_state();
  if (!state) return false;
  page->codePage = state->displayCodePage;
  page->doubleByte = state->displayDoubleByte != 0;
  page->thai = state->displayThai || state->serverThai;
  page->rightToLeft = state->displayRightToLeft != 0;
  return true;
}
// The variable exists for its initializer: the comma expression stores the function in the host
// table during static initialization, then yields true.
[[maybe_unused]] const bool g_screenViewCodePageEntry =
    (Screen_view_host().displayCodePage = &Screen_view_code_page, true);
}  // namespace
