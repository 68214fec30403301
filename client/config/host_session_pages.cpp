// The session pages of the host settings sheet: code pages, device or LU
// name, automatic sign-on, login prompts and answers, telnet negotiation
// string and auto-launch. They edit the profile being edited in place and
// check nothing.
#include <cstring>
#include <string>

#include "client/config/config_services.h"
#include "client/config/host_config_sheet.h"
#include "client/config/host_dialog_ids.h"
#include "client/runtime/helpers.h"
#include "shared/codepage/codepage_list.h"

namespace {

constexpr int kMaxListedCodePages = 200;
constexpr char16_t kDefaultItem[] = u"<Default>";

// At most 255 characters come back, and a longer text is cut. The zeroed buffer makes an empty or
// missing control read as an empty string.
std::u16string Text(HWND page, int id) {
  WCHAR text[256] = {};
  GetDlgItemTextW(page, id, text, int(std::size(text)));
  return text;
}

void Show(HWND page, int id, const char* field, int fieldSize, int limit) {
  Show_page_field(page, id, field, fieldSize, limit);
}
void Store(HWND page, int id, char* field, int fieldSize, int limit) {
  Store_page_field(page, id, field, fieldSize, limit);
}

// ---------------------------------------------------------------------------
// Code pages

std::u16string CodePageName(DWORD codePage) {
  const WCHAR* name = Get_code_page_display_name(codePage);
  return name ? name : u"";
}

// A text that is not in the list selects the item at the last index, count minus one. Both callers
// add kDefaultItem after the named code pages, as the item to fall back to.
void SelectText(HWND combo, const std::u16string& text) {
  const LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  SendMessageW(combo, CB_SETCURSEL, item == CB_ERR ? WPARAM(SendMessageW(combo, CB_GETCOUNT, 0, 0) - 1) : WPARAM(item),
               0);
}

// Maps the selected display name back to its number, so the names shown must be ones
// Find_code_page_by_name can resolve. No selection, the default item and a name too long for the
// buffer give 0, which is then what the profile stores.
DWORD SelectedCodePage(HWND page, int id) {
  HWND combo = GetDlgItem(page, id);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return 0;
  WCHAR text[128] = {};
  // CB_GETLBTEXT takes no buffer size, so the length is checked first. A name of 127 characters
  // just fits with its terminator; one of 128 does not.
  if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(item), 0) >= LRESULT(std::size(text))) return 0;
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(item), LPARAM(text));
  return std::u16string(text) == kDefaultItem ? 0 : Find_code_page_by_name(text);
}

// Rebuilds the second list for the script of the first code page. The current choice survives only
// if the new list still offers it; otherwise the default item is selected and a later store writes
// 0.
void FillSecondList(HWND page, int mode, DWORD firstCodePage, DWORD current) {
  HWND combo = GetDlgItem(page, IDC_SECOND_CODE_PAGE);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  DWORD listed[kMaxListedCodePages];
  const int count = std::min(kMaxListedCodePages,
                             Config_services().list_code_pages(Get_code_page_script(firstCodePage),
                                             DWORD(mode), listed, kMaxListedCodePages));
  bool currentAdded = false;
  for (int i = 0; i < count; ++i) {
    // 1200 and 1201 are the Windows numbers for UTF-16 in its two byte orders; they are left out
    // even when the service returns them.
    if (listed[i] == 1200 || listed[i] == 1201) continue;
    const std::u16string name = CodePageName(listed[i]);
    if (name.empty()) continue;
    SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
    if (listed[i] == current) currentAdded = true;
  }
  SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(kDefaultItem));
  SelectText(combo, currentAdded ? CodePageName(current) : kDefaultItem);
  EnableWindow(combo, count > 0);
  // The list is shown in every mode (a VT or HP host's own code page is
  // chosen there too), so its label is as well: a list without one says
  // nothing of what it chooses.
  ShowWindow(GetDlgItem(page, IDC_SECOND_CODE_PAGE_LABEL), SW_SHOW);
}

// Instantiated once per mode, so that a plain function pointer to Proc carries the mode and each
// mode has its own static profile pointer.
template <int kMode>
struct CodePagesPage {
  static void Fill(HWND page, const HostProfile& profile) {
    HWND combo = GetDlgItem(page, IDC_FIRST_CODE_PAGE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    DWORD usable[kMaxListedCodePages];
    const int count =
        std::min(kMaxListedCodePages, Config_services().list_usable_code_pages(usable, kMaxListedCodePages));
    for (int i = 0; i < count; ++i) {
      // EBCDIC code pages and 65001, which is UTF-8, are not offered as the first code page in any
      // mode.
      if (Is_ebcdic_code_page(usable[i]) || usable[i] == 65001) continue;
      if ((kMode == 0 || kMode == 2) && Get_code_page_script(usable[i]) != 0) continue;
      const std::u16string name = CodePageName(usable[i]);
      if (!name.empty()) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
    }
    SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(kDefaultItem));
    const std::u16string name = CodePageName(profile.nCodePage);
    SelectText(combo, name.empty() ? kDefaultItem : name);
    FillSecondList(page, kMode, profile.nCodePage, profile.nConversionType);
  }
  static void Store(HWND page, HostProfile& profile) {
    profile.nCodePage = WORD(SelectedCodePage(page, IDC_FIRST_CODE_PAGE));
    profile.nConversionType = WORD(SelectedCodePage(page, IDC_SECOND_CODE_PAGE));
  }
  static void Command(HWND page, WORD id, WORD code) {
    // Both selections are read as arguments, before FillSecondList empties the second list.
    // Reading the second one any later would find nothing selected.
    if (id == IDC_FIRST_CODE_PAGE && code == CBN_SELCHANGE)
      FillSecondList(page, kMode, SelectedCodePage(page, IDC_FIRST_CODE_PAGE),
                     SelectedCodePage(page, IDC_SECOND_CODE_PAGE));
  }
  static INT_PTR CALLBACK Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    static HostProfile* profile = nullptr;
    static const ProfilePageKind kind = {Fill, Store, nullptr, Command};
    return Run_profile_page(page, message, wParam, lParam, profile, kind);
  }
};

// ---------------------------------------------------------------------------
// Plain texts: device name, sign-on, negotiation string, login prompts

struct TextField {
  int id;
  size_t offset;
  int size;   // of the field, with its terminator
  int limit;  // characters shown and stored
};

const TextField kDeviceNameFields[] = {{IDC_DEVICE_NAME, offsetof(HostProfile, LU_ID), 101, 100}};
// The user and password here are the same profile fields the login page edits as answers of up to
// 30 bytes. This page limits them to 10 characters, although the fields hold 31 bytes.
const TextField kSignOnFields[] = {
    {IDC_SIGN_ON_USER, offsetof(HostProfile, name_to_use), 31, 10},
    {IDC_SIGN_ON_PASSWORD, offsetof(HostProfile, password_to_use), 31, 10},
    {IDC_SIGN_ON_PROGRAM, offsetof(HostProfile, szAutologinProgram), 11, 10},
    {IDC_SIGN_ON_MENU, offsetof(HostProfile, szAutologinMenu), 11, 10},
    {IDC_SIGN_ON_LIBRARY, offsetof(HostProfile, szAutologinCurrentLibrary), 11, 10},
};
const TextField kNegotiationFields[] = {
    {IDC_NEGOTIATION, offsetof(HostProfile, telnet_negotiation_string), 21, 20}};
const TextField kLoginPrompts[] = {
    {IDC_LOGIN_PROMPT, offsetof(HostProfile, login_name_prompt), 61, 60},
    {IDC_PASSWORD_PROMPT, offsetof(HostProfile, password_prompt), 61, 60},
    {IDC_COMMAND_PROMPT, offsetof(HostProfile, command_prompt), 61, 60},
};

template <const auto& kFields>
void FillTexts(HWND page, const HostProfile& profile) {
  for (const TextField& field : kFields)
    Show(page, field.id, reinterpret_cast<const char*>(&profile) + field.offset, field.size, field.limit);
}

template <const auto& kFields>
void StoreTexts(HWND page, HostProfile& profile) {
  for (const TextField& field : kFields)
    Store(page, field.id, reinterpret_cast<char*>(&profile) + field.offset, field.size, field.limit);
}

// ---------------------------------------------------------------------------
// Login answers

struct LoginAnswer {
  int id;
  size_t offset;
  // True when a closing carriage return is implied: it is hidden from the shown text and put back
  // on storing.
  bool carriageReturn;
};
// The row order is also the index into g_shownAnswers. The command answer implies no carriage
// return, so one has to be typed as \0D.
const LoginAnswer kLoginAnswers[] = {
    {IDC_LOGIN_ANSWER, offsetof(HostProfile, name_to_use), true},
    {IDC_PASSWORD_ANSWER, offsetof(HostProfile, password_to_use), true},
    {IDC_COMMAND_ANSWER, offsetof(HostProfile, command_to_use), false},
};
constexpr int kAnswerSize = 31;

// What each answer showed when filled: an answer left as it was is kept
// byte for byte rather than parsed again.
std::u16string g_shownAnswers[3];

void FillLogin(HWND page, const HostProfile& profile) {
  FillTexts<kLoginPrompts>(page, profile);
  for (int i = 0; i < 3; ++i) {
    const LoginAnswer& answer = kLoginAnswers[i];
    const char* field = reinterpret_cast<const char*>(&profile) + answer.offset;
    // strnlen keeps the read inside the 31 bytes when the field is full and has no terminator; the
    // temporary string adds one for Escape_login_answer.
    g_shownAnswers[i] = Escape_login_answer(std::string(field, strnlen(field, kAnswerSize)).c_str(),
                                            answer.carriageReturn);
    // 30 stored bytes at three characters each, as in \0D, make 90.
    SendDlgItemMessageW(page, answer.id, EM_LIMITTEXT, 90, 0);
    SetDlgItemTextW(page, answer.id, g_shownAnswers[i].c_str());
  }
}

void StoreLogin(HWND page, HostProfile& profile) {
  StoreTexts<kLoginPrompts>(page, profile);
  for (int i = 0; i < 3; ++i) {
    const LoginAnswer& answer = kLoginAnswers[i];
    const std::u16string text = Text(page, answer.id);
    // Parsing could change an untouched answer: the bytes "ab" and "ab" with a carriage return
    // both show as ab, but parsing ab adds the carriage return.
    if (text == g_shownAnswers[i]) continue;
    char* field = reinterpret_cast<char*>(&profile) + answer.offset;
    char stored[kAnswerSize] = {};
    Unescape_login_answer(text, answer.carriageReturn, stored, kAnswerSize);
    std::memcpy(field, stored, kAnswerSize);
  }
}

// ---------------------------------------------------------------------------
// Auto-launch

void FillAutoLaunch(HWND page, const HostProfile& profile) {
  HWND combo = GetDlgItem(page, IDC_AUTO_LAUNCH);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  static const char16_t* const kItems[] = {u"No AutoLaunch", u"Session 1", u"Session 2", u"Session 3", u"Session 4"};
  for (int value = 0; value < 5; ++value) {
    const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(kItems[value]));
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), value);
  }
  // The first item stays selected when the profile holds a value outside 0 to 4.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  for (int item = 0; item < 5; ++item)
    if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0) == profile.nAutoLaunchSession)
      SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
}

void StoreAutoLaunch(HWND page, HostProfile& profile) {
  HWND combo = GetDlgItem(page, IDC_AUTO_LAUNCH);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  profile.nAutoLaunchSession = item == CB_ERR ? 0 : BYTE(SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0));
}

// One instantiation per kind gives each page its own static profile pointer. The kind is a
// reference parameter, so it must have static storage, as the constants below do.
template <const ProfilePageKind& kKind>
INT_PTR CALLBACK Profile_page(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static HostProfile* profile = nullptr;
  return Run_profile_page(page, message, wParam, lParam, profile, kKind);
}

constexpr ProfilePageKind kDeviceName = {FillTexts<kDeviceNameFields>, StoreTexts<kDeviceNameFields>, nullptr, nullptr};
constexpr ProfilePageKind kSignOn = {FillTexts<kSignOnFields>, StoreTexts<kSignOnFields>, nullptr, nullptr};
constexpr ProfilePageKind kLogin = {FillLogin, StoreLogin, nullptr, nullptr};
constexpr ProfilePageKind kNegotiation = {FillTexts<kNegotiationFields>, StoreTexts<kNegotiationFields>, nullptr,
                                          nullptr};
constexpr ProfilePageKind kAutoLaunch = {FillAutoLaunch, StoreAutoLaunch, nullptr, nullptr};

bool IsHexDigit(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

DLGPROC Code_pages_page_procedure(int mode) {
  static const DLGPROC kProcedures[6] = {CodePagesPage<0>::Proc, CodePagesPage<1>::Proc, CodePagesPage<2>::Proc,
                                         CodePagesPage<3>::Proc, CodePagesPage<4>::Proc, CodePagesPage<5>::Proc};
  // A mode outside 0 to 5 gets the page of mode 4 instead of an index past the table.
  return kProcedures[mode >= 0 && mode < 6 ? mode : 4];
}

INT_PTR CALLBACK Device_name_page_proc(HWND p, UINT m, WPARAM w, LPARAM l) { return Profile_page<kDeviceName>(p, m, w, l); }
INT_PTR CALLBACK Sign_on_page_proc(HWND p, UINT m, WPARAM w, LPARAM l) { return Profile_page<kSignOn>(p, m, w, l); }
INT_PTR CALLBACK Login_page_proc(HWND p, UINT m, WPARAM w, LPARAM l) { return Profile_page<kLogin>(p, m, w, l); }
INT_PTR CALLBACK Negotiation_page_proc(HWND p, UINT m, WPARAM w, LPARAM l) {
  return Profile_page<kNegotiation>(p, m, w, l);
}
INT_PTR CALLBACK Auto_launch_page_proc(HWND p, UINT m, WPARAM w, LPARAM l) {
  return Profile_page<kAutoLaunch>(p, m, w, l);
}

std::u16string Escape_login_answer(const char* bytes, bool carriageReturn) {
  std::u16string out;
  const size_t length = bytes ? std::strlen(bytes) : 0;
  bool escaped = false;
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte <= 0x7E) {
      out += char16_t(byte);
      if (byte == '\\') out += u'\\';
      continue;
    }
    // A final carriage return is hidden only when nothing before it was escaped, because
    // Unescape_login_answer adds one only to text without control escapes. Thus 09 0D shows as
    // \09\0D and parses back to both bytes; shown as \09 it would lose the second.
    if (carriageReturn && byte == '\r' && i + 1 == length && !escaped) break;
    WCHAR hex[4];
    qx_snwprintf(hex, std::size(hex), u"\\%02X", unsigned(byte));
    out += hex;
    escaped = true;
  }
  return out;
}

// Reverses Escape_login_answer and returns the number of bytes stored, without the terminator. The
// result is cut to size - 1 and the rest of the buffer is zeroed.
int Unescape_login_answer(const std::u16string& text, bool carriageReturn, char* out, int size) {
  if (!out || size <= 0) return 0;
  std::string bytes;
  bool controlEscaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const WCHAR c = text[i];
    // Both backslashes are taken together. Otherwise the second would start an escape of its own,
    // and \\0D would end in a carriage return instead of giving the text \0D.
    if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') {
      bytes += '\\';
      ++i;
    } else if (c == u'\\' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      const int value = Hex_digit_value(text[i + 1]) * 16 + Hex_digit_value(text[i + 2]);
      // An escape for a printable character does not count: \41 is A and still gets the implied
      // carriage return, while \09 suppresses it.
      if (value < 0x20 || value > 0x7E) controlEscaped = true;
      bytes += char(value);
      i += 2;
    } else {
      const std::string narrow = qx::Narrow(std::u16string(1, c).c_str());
      bytes += narrow.empty() ? "?" : narrow;
    }
  }
  // Empty text stays empty, so an answer can be cleared without leaving a lone carriage return.
  if (carriageReturn && !bytes.empty() && !controlEscaped) bytes += '\r';
  const int stored = std::min<int>(int(bytes.size()), size - 1);
  std::memset(out, 0, size_t(size));
  std::memcpy(out, bytes.data(), size_t(stored));
  return stored;
}
