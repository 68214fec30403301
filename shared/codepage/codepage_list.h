// The code pages the client knows and what can be looked up in their list
// without converting anything: the script family, right-to-left and
// double-byte pages, EBCDIC, display names, font character sets, IBM host
// identifiers and the default page of a family. Shared with the desktop
// tools' code-page choice.
#pragma once

#include "platform/windows.h"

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
// The row of the host identifiers whose CCSID or CPGID is `ccsid`; none
// when the list has no such row.
const HostCodePageId* Find_host_ids(DWORD ccsid);
