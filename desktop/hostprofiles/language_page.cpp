// The Language page: the device's code page, the host's code page and an
// IBM host's keyboard type. Which host code pages fit depends on the
// host's family, on the device's code page and on whether a double-byte
// 5250 type (IBM-5555) is known; which keyboards fit, on the host page's
// CCSID.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "desktop/hostprofiles/keyboard_types.h"
#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "shared/codepage/codepage_list.h"

namespace yarrowby {

namespace {

constexpr UINT kStrNone = 176;
constexpr size_t kMostDevicePages = 500;

// The first matching prefix wins, so the plain "IBM" must stay behind the longer ones: "IBM-5555"
// gives 3, "IBM-3278" gives 0, "IBM-3179" gives 2 and "VT220" gives 4.
int Family_of(const std::u16string& type) {
  static const std::pair<const char16_t*, int> kPrefixes[] = {{u"IBM-55", 3}, {u"IBM-32", 0}, {u"IBM", 2}, {u"HP", 5}};
  for (const auto& [prefix, family] : kPrefixes)
    if (Begins_without_case(type, prefix)) return family;
  return 4;
}

// Code page 0 (none chosen) counts as Unicode: it restricts nothing.
DWORD Script_of(DWORD codePage) { return codePage == 0 ? CPSCRIPT_UNICODE : Get_code_page_script(codePage); }

// Numbers in the fixed range count as double-byte without asking the system. For others, one of
// two probe bytes being a lead byte is enough, as 0x90 is in code page 932.
bool Is_double_byte(DWORD codePage) {
  return (codePage >= 40900 && codePage <= 47999) || IsDBCSLeadByteEx(codePage, 0x90) ||
         IsDBCSLeadByteEx(codePage, 0xF7);
}

// The enumeration callback has no parameter for user data, so the target goes through this
// pointer. It is set only while Device_source enumerates, which therefore must not run on two
// threads at once.
std::vector<UINT>* g_installed = nullptr;
BOOL Collect_installed(LPWSTR text) {
  UINT number = 0;
  // Stops once the number passes 65535, so it cannot overflow however long the digits run; such
  // numbers are then dropped.
  for (; *text >= u'0' && *text <= u'9' && number <= 65535; ++text) number = number * 10 + UINT(*text - u'0');
  if (number > 0 && number <= 65535 && g_installed->size() < kMostDevicePages) g_installed->push_back(number);
  return g_installed->size() < kMostDevicePages;
}

// The code pages the device list is made from.
std::vector<UINT> Device_source() {
  std::vector<UINT> pages;
  if (!Page_options().allCodePages) {
    g_installed = &pages;
    const BOOL listed = EnumSystemCodePagesW(Collect_installed, CP_INSTALLED);
    g_installed = nullptr;
    // A failed or empty enumeration falls through to the built-in table, reduced to the pages
    // Windows accepts. With allCodePages set, the table is used without that test.
    if (listed && !pages.empty()) return pages;
    pages.clear();
  }
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage && pages.size() < kMostDevicePages; ++entry)
    if (Page_options().allCodePages || IsValidCodePage(entry->codePage)) pages.push_back(entry->codePage);
  return pages;
}

// The host list rule.
bool Fits_host(const CodePageEntry& entry, DWORD deviceCodePage, int family, bool ibm5555) {
  if (!entry.converterName) return false;
  if (!ibm5555 && !Is_builtin_ebcdic_code_page(entry.codePage)) return false;
  const DWORD f = Script_of(entry.codePage), d = Script_of(deviceCodePage);
  if (f == CPSCRIPT_UNICODE && entry.codePage != kCodePageUtf8) return false;
  // Scripts must agree unless either side is Unicode. With no device page chosen the script is
  // Unicode, so this test rejects nothing.
  if (d != CPSCRIPT_UNICODE && f != CPSCRIPT_UNICODE && f != d) return false;
  // Families 4 and 5 take pages that are not EBCDIC; the others need EBCDIC with known host ids.
  // Only family 3 also accepts double-byte pages.
  switch (family) {
    case 4:
    case 5:
      return !entry.ebcdic;
    case 3:
      return entry.ebcdic && Find_host_ids(entry.ccsid);
    default:  // 0 and 2
      return entry.ebcdic && Find_host_ids(entry.ccsid) && !Is_double_byte(entry.codePage);
  }
}

void Add(HWND list, const WCHAR* text) { ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

// Selects the entry of that text, else the last (the none entry); true
// when the text was found.
bool Select(HWND list, const WCHAR* text) {
  const LRESULT found =
      text && *text ? ::SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text)) : CB_ERR;
  // The fallback is the last index, so callers must add the none entry last and the list must not
  // be sorted.
  const LRESULT count = ::SendMessageW(list, CB_GETCOUNT, 0, 0);
  ::SendMessageW(list, CB_SETCURSEL, WPARAM(found != CB_ERR ? found : count - 1), 0);
  return found != CB_ERR;
}

// Comparing four characters includes the terminator of a three-letter code, so a longer or shorter
// code does not match by its beginning. An empty code matches nothing.
const KeyboardTypeEntry* Keyboard_by_code(const std::string& code) {
  for (const KeyboardTypeEntry& row : g_KeyboardTypes)
    if (!code.empty() && strncasecmp(row.code, code.c_str(), 4) == 0) return &row;
  return nullptr;
}

CString Text_of(HWND list) {
  CString text;
  const int length = ::GetWindowTextLengthW(list);
  if (length > 0) {
    std::u16string buffer(size_t(length) + 1, u'\0');
    ::GetWindowTextW(list, buffer.data(), length + 1);
    text = buffer.c_str();
  }
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPropertiesLanguage, CHostPage)
  ON_CBN_SELCHANGE(1041, OnDeviceChanged)
  ON_CBN_SELCHANGE(1042, OnHostChanged)
END_MESSAGE_MAP()

BOOL CPropertiesLanguage::LoadFromProfile(HostBody* body) {
  const bool applies = body && Page_options().showLanguagePage && !Is_web_host(*body);
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  m_codePage = body->nCodePage;
  m_conversion = body->nConversionType;
  // The length is bounded by the array, so a stored code that fills it without a terminator is
  // still read correctly.
  m_keyboard.assign(body->szKeyboardType, strnlen(body->szKeyboardType, sizeof body->szKeyboardType));
  m_family = Family_of(body->telnet_terminal_type);
  m_ibm5555 = false;
  // Searches the whole list of terminal types, not this host's own type.
  for (int k = 0; m_termTypes && m_termTypes[k] && !m_ibm5555; ++k)
    m_ibm5555 = strncasecmp(m_termTypes[k], "IBM-5555", 8) == 0;
  return TRUE;
}

BOOL CPropertiesLanguage::OnInitDialog() {
  CHostPage::OnInitDialog();
  const CString none = Bundle_text(kStrNone);
  // 1.
  HWND device = GetDlgItem(1041);
  ::SendMessageW(device, CB_RESETCONTENT, 0, 0);
  for (UINT page : Device_source()) {
    const CodePageEntry* entry = Find_code_page_entry(page);
    // The device side offers only named pages that are neither EBCDIC nor UTF-8.
    if (!entry || !entry->displayName || entry->ebcdic || page == kCodePageUtf8) continue;
    // For families 0 and 2 only pages with the script CPSCRIPT_OTHER remain.
    if ((m_family == 0 || m_family == 2) && Get_code_page_script(page) != CPSCRIPT_OTHER) continue;
    Add(device, entry->displayName);
  }
  Add(device, none.GetString());
  // A stored page that the list does not offer is reset to 0. This must be settled first, because
  // the host list is filtered by the device page and the keyboard list by the host page.
  if (!Select(device, m_codePage ? Get_code_page_display_name(m_codePage) : nullptr)) m_codePage = 0;
  // 2, 3.
  FillHostList(m_codePage);
  if (!Select(GetDlgItem(1042), m_conversion ? Get_code_page_display_name(m_conversion) : nullptr)) m_conversion = 0;
  FillKeyboardList(m_conversion);
  // 4.
  const bool ibm = Begins_without_case(m_pBody ? m_pBody->telnet_terminal_type : u"", u"IBM");
  for (int id : {1044, 1103}) ::ShowWindow(GetDlgItem(id), ibm ? SW_SHOW : SW_HIDE);
  ::ShowWindow(GetDlgItem(1043), ibm && m_ibm5555 ? SW_SHOW : SW_HIDE);
  return TRUE;
}

// Leaves nothing selected, so callers follow it with Select. The none entry goes in last, where
// Select looks for its fallback, and with no fitting page the list is disabled.
void CPropertiesLanguage::FillHostList(WORD deviceCodePage) {
  HWND list = GetDlgItem(1042);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int fitting = 0;
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    if (!entry->displayName || !Fits_host(*entry, deviceCodePage, m_family, m_ibm5555)) continue;
    Add(list, entry->displayName);
    ++fitting;
  }
  Add(list, Bundle_text(kStrNone).GetString());
  ::EnableWindow(GetDlgItem(1040), fitting > 0);
  ::EnableWindow(list, fitting > 0);
}

void CPropertiesLanguage::FillKeyboardList(WORD hostCodePage) {
  HWND list = GetDlgItem(1044);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const CodePageEntry* entry = hostCodePage ? Find_code_page_entry(hostCodePage) : nullptr;
  // The keyboard table is matched by CCSID, not by code page number, so the chosen page is looked
  // up first. Without a page no row matches.
  const DWORD ccsid = entry ? entry->ccsid : 0;
  int rows = 0;
  for (const KeyboardTypeEntry& row : g_KeyboardTypes) {
    if (!entry || row.ccsid != ccsid) continue;
    Add(list, row.displayName);
    ++rows;
  }
  // Unlike the two code page lists, this one gets the none entry only when no keyboard matches.
  if (rows == 0) Add(list, Bundle_text(kStrNone).GetString());
  ::EnableWindow(list, rows > 0);
  ::EnableWindow(GetDlgItem(1103), rows > 0);
  const KeyboardTypeEntry* stored = Keyboard_by_code(m_keyboard);
  if (!Select(list, stored ? stored->displayName : nullptr)) m_keyboard.clear();
}

// The entries carry no numbers, so the shown text is translated back into a code page; display
// names must therefore be unique.
WORD CPropertiesLanguage::Chosen_code_page(int id) const {
  const CString text = Text_of(GetDlgItem(id));
  return WORD(text.IsEmpty() ? 0 : Find_code_page_by_name(text.GetString()));
}

std::string CPropertiesLanguage::Chosen_keyboard() const {
  const CString text = Text_of(GetDlgItem(1044));
  for (const KeyboardTypeEntry& row : g_KeyboardTypes)
    if (text == row.displayName) return row.code;
  return {};
}

void CPropertiesLanguage::OnDeviceChanged() {
  m_codePage = Chosen_code_page(1041);
  // The host choice is read before FillHostList empties the list, then selected again if it still
  // fits the new device page and otherwise reset to 0.
  m_conversion = Chosen_code_page(1042);
  FillHostList(m_codePage);
  if (!Select(GetDlgItem(1042), m_conversion ? Get_code_page_display_name(m_conversion) : nullptr)) m_conversion = 0;
}

void CPropertiesLanguage::OnHostChanged() {
  m_conversion = Chosen_code_page(1042);
  // Read before the refill, because FillKeyboardList selects by m_keyboard. A keyboard thus
  // survives a change between host pages with the same CCSID.
  m_keyboard = Chosen_keyboard();
  FillKeyboardList(m_conversion);
}

void CPropertiesLanguage::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  // If the page was never opened there are no controls to read, and the values from
  // LoadFromProfile are written back.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    m_codePage = Chosen_code_page(1041);
    m_conversion = Chosen_code_page(1042);
    m_keyboard = Chosen_keyboard();
  }
  body->nCodePage = m_codePage;
  body->nConversionType = m_conversion;
  // Cleared first so that a shorter code leaves no rest of the old one; copying at most size - 1
  // bytes keeps a terminator.
  std::memset(body->szKeyboardType, 0, sizeof body->szKeyboardType);
  std::memcpy(body->szKeyboardType, m_keyboard.data(), std::min(m_keyboard.size(), sizeof body->szKeyboardType - 1));
}

}  // namespace yarrowby
