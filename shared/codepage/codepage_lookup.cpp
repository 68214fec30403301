/*
 * Answers questions about a code page number from two kinds of source: rules and number lists
 * fixed in the code (script, direction, double-byte, built-in EBCDIC, family defaults) and the
 * shared tables g_CodePageList and g_HostCodePageIds. The table lookups by number go through
 * Find_code_page_entry, and the host identifiers are reached from there by the row's CCSID. The
 * functions keep no state, so they can be called in any order.
 */
#include "shared/codepage/codepage_list.h"

namespace {

struct FamilyPair {
  DWORD key;  // script family; 6 ends a table
  DWORD codePage;
};

// CPSCRIPT_OTHER is 0 and has rows of its own, so a zero key could not end a table.
constexpr DWORD kFamilyEnd = 6;
constexpr FamilyPair kFamilyIbm[] = {{CPSCRIPT_OTHER, 37}, {kFamilyEnd, 0}};
constexpr FamilyPair kFamilyIbmDoubleByte[] = {
    {CPSCRIPT_OTHER, 37},         {CPSCRIPT_SIMPLIFIED_CHINESE, 40936},
    {CPSCRIPT_TRADITIONAL_CHINESE, 40950}, {CPSCRIPT_JAPANESE, 40932},
    {CPSCRIPT_KOREAN, 20833},     {kFamilyEnd, 0}};
constexpr FamilyPair kFamilyAscii[] = {
    {CPSCRIPT_SIMPLIFIED_CHINESE, 936}, {CPSCRIPT_TRADITIONAL_CHINESE, 950},
    {CPSCRIPT_JAPANESE, 932},           {CPSCRIPT_KOREAN, 949},
    {kFamilyEnd, 0}};

// By family kind 0-5.
constexpr const FamilyPair* kFamilyTables[] = {kFamilyIbm,           kFamilyIbmDoubleByte,
                                               kFamilyIbm,           kFamilyIbmDoubleByte,
                                               kFamilyAscii,         kFamilyAscii};

bool In(DWORD value, DWORD low, DWORD high) { return value >= low && value <= high; }

template <size_t N>
bool One_of(DWORD value, const DWORD (&set)[N]) {
  for (DWORD member : set) {
    if (member == value) return true;
  }
  return false;
}

}  // namespace

const HostCodePageId* Find_host_ids(DWORD ccsid) {
  for (const HostCodePageId* row = g_HostCodePageIds; row->ccsid; ++row) {
    // One number is tried against both columns, so the first row that matches in either wins and
    // the order of the rows matters.
    if (row->ccsid == ccsid || row->cpgid == ccsid) return row;
  }
  return nullptr;
}

DWORD Get_code_page_script(DWORD codePage) {
  // The last three digits catch related pages together: 932, 20932 and 40932 all leave 932. The
  // lists below hold pages this rule misses.
  switch (codePage % 1000) {
    case 932:
      return CPSCRIPT_JAPANESE;
    case 936:
      return CPSCRIPT_SIMPLIFIED_CHINESE;
    case 949:
      return CPSCRIPT_KOREAN;
    case 950:
      return CPSCRIPT_TRADITIONAL_CHINESE;
  }
  static constexpr DWORD kUnicode[] = {1200, 1201, 12000, 12001, 65000, 65001};
  static constexpr DWORD kKorean[] = {1361, 10003, 20833, 50225, 50933};
  static constexpr DWORD kJapanese[] = {10001, 20290, 50220, 50221, 50222, 50930, 50931, 50939};
  static constexpr DWORD kTraditional[] = {10002, 20000, 50229, 50937};
  static constexpr DWORD kSimplified[] = {10008, 50227, 50935};
  if (One_of(codePage, kUnicode)) return CPSCRIPT_UNICODE;
  if (One_of(codePage, kKorean)) return CPSCRIPT_KOREAN;
  if (One_of(codePage, kJapanese)) return CPSCRIPT_JAPANESE;
  if (One_of(codePage, kTraditional)) return CPSCRIPT_TRADITIONAL_CHINESE;
  if (One_of(codePage, kSimplified)) return CPSCRIPT_SIMPLIFIED_CHINESE;
  return CPSCRIPT_OTHER;
}

DWORD Is_right_to_left_code_page(DWORD codePage) {
  static constexpr DWORD kPages[] = {862,   864,   1255,  1256,  20420, 20424, 28596,
                                     28598, 38598, 40001, 40015, 40017, 40018};
  return In(codePage, 708, 720) || One_of(codePage, kPages) ? 1 : 0;
}

DWORD Is_double_byte_code_page(DWORD codePage) {
  static constexpr DWORD kPages[] = {1200, 1201, 1361, 10008, 12000, 12001, 20000, 20261};
  // The ranges take in whole blocks of numbers and do not mirror Get_code_page_script: 51000
  // counts as double-byte here but has the script CPSCRIPT_OTHER.
  return In(codePage, 932, 950) || One_of(codePage, kPages) || In(codePage, 10001, 10003) ||
                 In(codePage, 20932, 20949) || In(codePage, 40900, 47999) ||
                 In(codePage, 50220, 56999)
             ? 1
             : 0;
}

DWORD Is_builtin_ebcdic_code_page(DWORD codePage) {
  // This does not consult the list, so it also answers for a page without a row, where
  // Is_ebcdic_code_page gives 0.
  return codePage == 37 || codePage == 500 || codePage == 1140 || codePage == 1148 ? 1 : 0;
}

const CodePageEntry* Find_code_page_entry(DWORD codePage) {
  if (!codePage) return nullptr;
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    if (entry->codePage == codePage) return entry;
  }
  return nullptr;
}

const WCHAR* Get_code_page_display_name(DWORD codePage) {
  const CodePageEntry* entry = Find_code_page_entry(codePage);
  return entry ? entry->displayName : nullptr;
}

DWORD Find_code_page_by_name(const WCHAR* displayName) {
  if (!displayName) return 0;
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    // The match is exact, case included, and every row before the end must have a display name,
    // since wcscmp cannot take null.
    if (wcscmp(entry->displayName, displayName) == 0) return entry->codePage;
  }
  return 0;
}

DWORD Find_code_page_font_charset(DWORD codePage) {
  const CodePageEntry* entry = Find_code_page_entry(codePage);
  return entry ? entry->fontCharset : 1;
}

DWORD Is_ebcdic_code_page(DWORD codePage) {
  const CodePageEntry* entry = Find_code_page_entry(codePage);
  return entry ? entry->ebcdic : 0;
}

int Get_code_page_host_ids(DWORD codePage, DWORD* cpgid, DWORD* gcsgid) {
  DWORD foundCpgid = 0;
  DWORD foundGcsgid = 0;
  const CodePageEntry* entry = Find_code_page_entry(codePage);
  // Only pages marked as EBCDIC are looked up. For others, or a CCSID without a row, the outputs
  // are still written, as 0, so callers never read stale values.
  const HostCodePageId* ids = entry && entry->ebcdic ? Find_host_ids(entry->ccsid) : nullptr;
  if (ids) {
    foundCpgid = ids->cpgid;
    foundGcsgid = ids->gcsgid;
  }
  if (cpgid) *cpgid = foundCpgid;
  if (gcsgid) *gcsgid = foundGcsgid;
  return ids ? 1 : 0;
}

DWORD Find_family_code_page(DWORD script, DWORD familyKind) {
  // CPKIND_ANY is 6, one past the last table, so it gives 0.
  if (familyKind >= sizeof kFamilyTables / sizeof kFamilyTables[0]) return 0;
  // Japanese gives 40932 for CPKIND_3270E, 932 for CPKIND_VT and 0 for CPKIND_3270, whose table
  // has only a CPSCRIPT_OTHER row. Callers must expect 0 for such pairs.
  for (const FamilyPair* pair = kFamilyTables[familyKind]; pair->key != kFamilyEnd; ++pair) {
    if (pair->key == script) return pair->codePage;
  }
  return 0;
}
