// The code-page model: every session converts between the server code page
// (the bytes its host sends and expects) and the display code page (the
// bytes the client keeps screen text in). A CodePageState holds the pair
// with its converters; the fixed list of known code pages, the IBM host
// identifiers and the per-family default server pages choose the pair.
//
// Operations come in two forms: on a record, and on a session number 0-3
// (each session has its own record; a fifth one, the display record, serves
// the active screen, the host-profile code-page page and the key paths).
#pragma once

#include "platform/windows.h"

struct UConverter;

// Script families of code pages.
enum CodePageScript : DWORD {
  CPSCRIPT_OTHER = 0,
  CPSCRIPT_SIMPLIFIED_CHINESE = 1,
  CPSCRIPT_TRADITIONAL_CHINESE = 2,
  CPSCRIPT_JAPANESE = 3,
  CPSCRIPT_KOREAN = 4,
  CPSCRIPT_UNICODE = 5,
};

// Terminal families; the same numbers are the use kinds of the choice lists.
enum CodePageFamilyKind : DWORD {
  CPKIND_3270 = 0,
  CPKIND_3270E = 1,  // 3270 with TN3270E
  CPKIND_5250 = 2,
  CPKIND_5555 = 3,   // double-byte 5250
  CPKIND_VT = 4,     // VT and anything else
  CPKIND_HP = 5,
  CPKIND_ANY = 6,    // use kind only: every page with a converter fits
};

constexpr DWORD kCodePageUtf16 = 1200;
constexpr DWORD kCodePageUtf8 = 65001;
constexpr DWORD kCodePageThai = 874;
constexpr DWORD kCodePageLatin1 = 1252;
constexpr DWORD kCodePageOem = 437;

// One per code-page user; fields in their record order. Converter fields are
// null or owned by the record.
struct CodePageState {
  BYTE converterDataPresent;
  UConverter* leadByteOwner;      // converter whose lead bytes the cache holds
  BYTE leadBytes[256];            // 1 = lead byte of a double-byte character
  BYTE leadBytesValid;
  DWORD convertersAllowed;        // 0 forbids opening any converter
  UConverter* utf16Converter;     // code page 1200
  UConverter* cp1252Converter;
  DWORD displayCodePage;          // 0 while unset
  UConverter* displayConverter;   // only where the platform cannot convert
  DWORD displayRightToLeft;
  DWORD displayDoubleByte;        // also turns the ambiguous-width set on
  DWORD displayThai;
  DWORD displayScript;            // CodePageScript
  DWORD serverCodePage;
  UConverter* serverConverter;    // none: built-in EBCDIC table or platform
  DWORD serverEbcdic;
  DWORD serverThai;
  UConverter* utf8Converter;      // open while UTF-8 host mode lasts
  DWORD utf8HostMode;
  BYTE utf8Held[4];               // a character the last block cut off
  BYTE utf8HeldLength;
  WCHAR* utf16Work;               // grown on demand by UTF-8 host mode
  DWORD utf16WorkSize;            // in units
  BYTE* byteWork;
  DWORD byteWorkSize;
  // Display characters that the last translation-table build gave to this
  // record's display bytes (0 = the shared IBM display table's entry). Kept
  // per record so that two IBM sessions with different server pages each
  // show their own characters.
  WORD ibmDisplayOverride[256];
};

struct CodePageEntry {
  DWORD codePage;
  DWORD ccsid;          // 0 when the page has none
  DWORD fontCharset;
  DWORD ebcdic;
  const char* converterName;   // none when no converter exists
  const WCHAR* displayName;
};

struct HostCodePageId {
  DWORD ccsid;
  DWORD cpgid;
  DWORD gcsgid;
};

// The list of known code pages, ended by a row whose number is 0.
extern const CodePageEntry g_CodePageList[];
// IBM host identifiers, ended by a row of zeros.
extern const HostCodePageId g_HostCodePageIds[];

constexpr int kSessionCodePageRecords = 4;
constexpr int kDisplayCodePageRecord = 4;  // index of the display record
// The five records: sessions 0-3, then the display record. Constructed in
// array order on first use.
CodePageState* Get_code_page_state(int index);
// A session's record; none for a number outside 0-3.
CodePageState* Get_session_code_page_state(int session);
CodePageState* Get_display_code_page_state();
// Releases the five records (program end); the next use constructs them
// again (tests start from fresh records this way).
void Release_code_page_states();

// Classification.
DWORD Get_code_page_script(DWORD codePage);
DWORD Is_right_to_left_code_page(DWORD codePage);
DWORD Is_double_byte_code_page(DWORD codePage);
DWORD Is_builtin_ebcdic_code_page(DWORD codePage);
const CodePageEntry* Find_code_page_entry(DWORD codePage);
const WCHAR* Get_code_page_display_name(DWORD codePage);
DWORD Find_code_page_by_name(const WCHAR* displayName);
DWORD Find_code_page_font_charset(DWORD codePage);
DWORD Is_ebcdic_code_page(DWORD codePage);
int Get_code_page_host_ids(DWORD codePage, DWORD* cpgid, DWORD* gcsgid);
DWORD Find_family_code_page(DWORD script, DWORD familyKind);
// Whether the platform converts the page itself.
bool Platform_converts_code_page(DWORD codePage);
// Opens a converter for a code page of the list (or 1200, 1252, 65001);
// returns the ICU error code, or a failure code for a page without one.
int Open_code_page_converter(const CodePageState* record, DWORD codePage,
                             UConverter** converter);

int Is_code_page_usable(CodePageState* record, DWORD codePage, int allowConverter);
int Code_page_fits_use(CodePageState* record, DWORD codePage, DWORD useKind);
int List_code_pages(CodePageState* record, DWORD script, DWORD useKind, DWORD* out, int capacity);
int List_usable_code_pages(CodePageState* record, DWORD* out, int capacity);

// Record operations.
void Init_code_page_state(CodePageState* record);
void Release_code_page_state(CodePageState* record);
int Set_display_code_page(CodePageState* record, DWORD codePage);  // 1 done, 0 refused
int Set_server_code_page(CodePageState* record, DWORD codePage);   // 1 done, 0 refused
DWORD Set_server_code_page_by_key(CodePageState* record, DWORD familyKind);
DWORD Set_display_code_page_for_server(CodePageState* record, DWORD serverCodePage);
DWORD Set_default_display_code_page(CodePageState* record);

// The pair of a session from its host profile's display page (nCodePage)
// and server page (nConversionType), 0 meaning the default in both, and
// the session's terminal type index. The connection layer applies it to a
// session's record when the session connects; the runtime applies it to the
// display record when a session becomes the active one.
DWORD Family_kind_of_terminal_type(int terminalTypeIndex);
void Select_code_page_pair(CodePageState* record, DWORD displayCodePage, DWORD serverCodePage,
                           int terminalTypeIndex);
void Session_select_code_page_pair(int session, DWORD displayCodePage, DWORD serverCodePage,
                                   int terminalTypeIndex);

// Session forms (session 0-3; another number answers 0 and changes nothing).
DWORD Get_display_code_page(int session);
DWORD Get_server_code_page(int session);
int Session_set_display_code_page(int session, DWORD codePage);
int Session_set_server_code_page(int session, DWORD codePage);
DWORD Session_set_server_code_page_by_key(int session, DWORD familyKind);
DWORD Session_set_display_code_page_for_server(int session, DWORD serverCodePage);
DWORD Session_set_default_display_code_page(int session);
DWORD Session_is_right_to_left(int session);
DWORD Session_is_double_byte(int session);
DWORD Session_is_thai(int session);
DWORD Get_host_code_page_id(int session);
DWORD Get_host_character_set_id(int session);
