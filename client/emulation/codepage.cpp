#include "client/emulation/codepage.h"

#include <cstdlib>
#include <cstring>

#include "client/emulation/icu_adapter.h"

namespace {

// Converter errors that are not ICU's own: a page without any converter.
constexpr int kNoConverter = 1;

struct FamilyPair {
  DWORD key;  // script family; 6 ends a table
  DWORD codePage;
};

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

const HostCodePageId* Find_host_ids(DWORD ccsid) {
  for (const HostCodePageId* row = g_HostCodePageIds; row->ccsid; ++row) {
    if (row->ccsid == ccsid || row->cpgid == ccsid) return row;
  }
  return nullptr;
}

// The converter name under which ICU opens the page, or none.
const char* Usable_converter_name(const CodePageEntry* entry) {
  return entry ? Icu_converter_name(entry->converterName) : nullptr;
}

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
  DWORD size = sizeof data - sizeof(WCHAR);
  DWORD type = 0;
  DWORD result = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, data, &size) == ERROR_SUCCESS) {
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
      result = static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
    } else if (type == REG_SZ) {
      WCHAR text[32] = {};
      memcpy(text, data, size < sizeof text - sizeof(WCHAR) ? size : sizeof text - sizeof(WCHAR));
      long value = wcstol(text, nullptr, 10);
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
    g_recordsConstructed = true;
    for (CodePageState& record : g_records) Init_code_page_state(&record);
  }
  return &g_records[index];
}

CodePageState* Get_session_code_page_state(int session) {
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

DWORD Get_code_page_script(DWORD codePage) {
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
  return In(codePage, 932, 950) || One_of(codePage, kPages) || In(codePage, 10001, 10003) ||
                 In(codePage, 20932, 20949) || In(codePage, 40900, 47999) ||
                 In(codePage, 50220, 56999)
             ? 1
             : 0;
}

DWORD Is_builtin_ebcdic_code_page(DWORD codePage) {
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
  if (familyKind >= sizeof kFamilyTables / sizeof kFamilyTables[0]) return 0;
  for (const FamilyPair* pair = kFamilyTables[familyKind]; pair->key != kFamilyEnd; ++pair) {
    if (pair->key == script) return pair->codePage;
  }
  return 0;
}

bool Platform_converts_code_page(DWORD codePage) {
  return codePage != 0 && IsValidCodePage(codePage) != FALSE;
}

int Open_code_page_converter(const CodePageState* record, DWORD codePage,
                             UConverter** converter) {
  *converter = nullptr;
  if (!record || !record->convertersAllowed) return kNoConverter;
  const char* name = Usable_converter_name(Find_code_page_entry(codePage));
  if (!name) return kNoConverter;
  return Icu_open_converter(converter, name);
}

int Is_code_page_usable(CodePageState* record, DWORD codePage, int allowConverter) {
  if (!codePage) return 0;
  if (Platform_converts_code_page(codePage)) return 1;
  if (!allowConverter) return 0;
  UConverter* converter = nullptr;
  if (Icu_failed(Open_code_page_converter(record, codePage, &converter))) return 0;
  Icu_close_converter(record, converter);
  return 1;
}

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

int List_code_pages(CodePageState* record, DWORD script, DWORD useKind, DWORD* out, int capacity) {
  int count = 0;
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    if (!Usable_converter_name(entry)) continue;
    DWORD family = Get_code_page_script(entry->codePage);
    if (family != script && family != CPSCRIPT_UNICODE && script != CPSCRIPT_UNICODE) continue;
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
  memset(record, 0, sizeof *record);
  Init_icu_data(record);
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
  Unload_icu_data();
}

int Set_display_code_page(CodePageState* record, DWORD codePage) {
  if (!record) return 0;
  if (codePage == record->displayCodePage) return 1;
  if (!Is_code_page_usable(record, codePage, 1)) return 0;
  record->displayCodePage = codePage;
  Close_converter(record, &record->displayConverter);
  record->displayConverter = Converter_where_platform_cannot(record, codePage);
  Set_display_flags(record);
  if (record->serverCodePage != codePage &&
      !Code_page_fits_use(record, record->serverCodePage, CPKIND_ANY)) {
    Set_server_code_page(record, codePage);
  }
  return 1;
}

int Set_server_code_page(CodePageState* record, DWORD codePage) {
  if (!record) return 0;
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
  record->utf8HeldLength = 0;
  if (codePage == record->serverCodePage) return 1;
  if (codePage == record->displayCodePage) {
    Close_converter(record, &record->serverConverter);
    record->serverConverter = Converter_where_platform_cannot(record, codePage);
  } else {
    UConverter* converter = nullptr;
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

DWORD Set_server_code_page_by_key(CodePageState* record, DWORD familyKind) {
  if (!record) return 0;
  DWORD page = Find_family_code_page(Get_code_page_script(record->displayCodePage), familyKind);
  if (!page || !Set_server_code_page(record, page)) {
    Set_server_code_page(record, record->displayCodePage);
  }
  return record->serverCodePage;
}

DWORD Set_display_code_page_for_server(CodePageState* record, DWORD serverCodePage) {
  if (!record) return 0;
  DWORD page = Find_family_code_page(Get_code_page_script(serverCodePage), CPKIND_VT);
  if (!page || !Set_display_code_page(record, page)) Set_default_display_code_page(record);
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

DWORD Session_is_thai(int session) {
  CodePageState* record = Get_session_code_page_state(session);
  if (!record) return 0;
  return record->displayCodePage == kCodePageThai || record->serverCodePage == kCodePageThai ? 1
                                                                                              : 0;
}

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
