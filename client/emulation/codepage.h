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
#include "shared/codepage/codepage_list.h"  // the list and its lookups

struct UConverter;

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
  BYTE echoHeld[4];               // the same of the typed bytes shown locally
  BYTE echoHeldLength;
  WCHAR* utf16Work;               // grown on demand by UTF-8 host mode
  DWORD utf16WorkSize;            // in units
  BYTE* byteWork;
  DWORD byteWorkSize;
  // UTF-8 host mode on a single-byte page the platform converts: the
  // display byte of each BMP unit (0xD800-0xDFFF unused), built on first
  // use for displayByteOfUnitPage.
  BYTE* displayByteOfUnit;
  DWORD displayByteOfUnitPage;
  // The same on a double-byte page: one byte as itself, two as lead << 8 |
  // trail.
  WORD* displayPairOfUnit;
  DWORD displayPairOfUnitPage;
  // Display characters that the last translation-table build gave to this
  // record's display bytes (0 = the shared IBM display table's entry). Kept
  // per record so that two IBM sessions with different server pages each
  // show their own characters.
  WORD ibmDisplayOverride[256];
};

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

// Counts every change of a record's pages and of the tables built from
// them: what the screens' cells are made from. A display update that finds
// the count moved makes every row of the screen again.
DWORD Code_page_changes();
void Count_code_page_change();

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
