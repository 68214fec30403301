// The host settings property sheet: the pages of one host, chosen by a
// page set and the host's terminal type, and the protocol every page
// follows. Profile pages edit the HostProfile handed in; terminal
// configuration pages turn what differs from g_BaseSettings into records
// of HostDff.bin.
#pragma once

#include <string>

#include "client/config/host_profile.h"
#include "platform/windows.h"

constexpr int kMaxSheetPages = 30;

// Builds and runs the sheet; above 0 when the user confirmed.
int Show_host_config_sheet(HWND owner, DWORD pageSet, int hostIndex, HostProfile* profile);

// One page of the sheet as the page table gives it.
struct HostSheetPage {
  WORD templateId;
  DLGPROC procedure;
  const WCHAR* title;  // null: the template's caption
  LPARAM parameter;    // the profile, 1 or 0
};
// The pages the sheet would show, in order; their number.
int Build_host_sheet_pages(DWORD pageSet, HostProfile* profile, HostSheetPage* pages, int capacity);

// What a profile page does at each step of the protocol.
struct ProfilePageKind {
  void (*fill)(HWND page, const HostProfile& profile);
  void (*store)(HWND page, HostProfile& profile);
  bool (*leave)(HWND page);                     // PSN_KILLACTIVE checks; null: none
  void (*command)(HWND page, WORD id, WORD code);  // the page's own buttons; null: none
};
// The protocol of a profile page: keeps the profile (`slot`) on
// WM_INITDIALOG, fills on WM_APP, tells the sheet of changes, checks on
// PSN_KILLACTIVE, stores on PSN_APPLY and refills on PSN_RESET.
INT_PTR Run_profile_page(HWND page, UINT message, WPARAM wParam, LPARAM lParam, HostProfile*& slot,
                         const ProfilePageKind& kind);
// A narrow profile field (of `size` bytes, not always terminated) as text.
std::u16string Page_field_text(const char* field, size_t size);
// The text of a control, at most `limit` characters.
std::u16string Page_control_text(HWND page, int id, int limit);
// Text into a narrow profile field, cut to the field; the rest of the field
// cleared.
void Store_profile_text(char* field, size_t size, const std::u16string& text);
// A control's whole text.
std::u16string Page_text(HWND page, int id);
// A narrow field shown in an edit with the given limit.
void Show_page_field(HWND page, int id, const char* field, int fieldSize, int limit);
// An edit's text back into its field, cut to `limit` characters; an empty
// edit clears the whole field.
void Store_page_field(HWND page, int id, char* field, int fieldSize, int limit);
// Answers a notification through DWL_MSGRESULT.
INT_PTR Page_answer(HWND page, LRESULT result);
// A failed check: the message, the focus on the control, and the page stays.
INT_PTR Page_refuses(HWND page, int controlId);

// For a terminal configuration page on PSN_APPLY: a setting that differs
// from the base is recorded in HostDff.bin, one that equals the base but
// not the value shown marks a change. False, after telling the user, when
// the record could not be kept; the page then answers
// PSNRET_INVALID_NOCHANGEPAGE so that the sheet stays open.
bool Apply_setting_difference(HWND page, BYTE command, BYTE subcommand, const BYTE* value, const BYTE* base,
                              const BYTE* shown, int length);
// The same when the record's data is not the setting's own bytes: whether
// the new value differs from the base and from the value shown decides,
// `data` is what the record holds.
bool Apply_setting_change(HWND page, BYTE command, BYTE subcommand, bool differsFromBase, bool differsFromShown,
                          const BYTE* data, int length);

// Session pages (host_session_pages.cpp) and WEB pages (host_web_pages.cpp).
DLGPROC Code_pages_page_procedure(int mode);
INT_PTR CALLBACK Device_name_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Sign_on_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Login_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Negotiation_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Auto_launch_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Http_proxy_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Https_proxy_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Web_filters_page_proc(HWND, UINT, WPARAM, LPARAM);
// The cellular connection page (host_cellular_page.cpp).
INT_PTR CALLBACK Cellular_page_proc(HWND, UINT, WPARAM, LPARAM);

// The check of the IP settings' address: a decimal number, three "." and
// three more numbers, ended by the text, "/" or "|"; the first number
// outside 224 to 239 and below 255, the others at most 255.
enum class WanAddressCheck { Valid, Format, Range };
WanAddressCheck Check_wan_address(const std::u16string& text);

// The login answers: bytes shown as text (printable characters as they
// are, a backslash doubled, others as a backslash and two hexadecimal
// digits; with the carriage-return option a last CR after no other
// escaped byte is left out), and text stored as at most `size` - 1 bytes
// (with the option a CR is added unless an escape gave a control or
// non-ASCII byte). The number of bytes stored.
std::u16string Escape_login_answer(const char* bytes, bool carriageReturn);
int Unescape_login_answer(const std::u16string& text, bool carriageReturn, char* out, int size);
