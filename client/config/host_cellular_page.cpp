// The cellular connection page of the host settings sheet and its dialogs:
// which Connection Manager connection a host brings up before it connects,
// or a new one the client creates from the details kept in the profile.
// The dialogs edit a working copy that the page writes into the profile
// when the sheet is confirmed.
#include <algorithm>
#include <cstring>
#include <string>

#include "client/config/cellular_page_ids.h"
#include "client/config/config_services.h"
#include "client/config/host_config_sheet.h"
#include "client/runtime/helpers.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr int kNameLimit = 20;
constexpr int kDetailsLimit = 150;  // details, domain and IP address
constexpr int kUserLimit = 30;
constexpr int kPasswordLimit = 100;
constexpr int kNameServerLimit = 50;
// Item data of the name list: kListed is 0, the value a combo item has until it is set, and kNew
// marks a connection that the client itself creates.
constexpr LPARAM kListed = 0;
constexpr LPARAM kNew = 1;
// Result of Details_proc that tells Edit_details to reload the working copy from the profile; the
// other closings end with 1.
constexpr INT_PTR kChangesDiscarded = 2;
constexpr char16_t kCaption[] = u"Modem Settings";
constexpr char16_t kAddressCaption[] = u"Address Error";

struct WanWorkingCopy {
  std::u16string name;
  WORD type = 0;
  std::u16string details, user, password, domain, ipAddress;
  BYTE autoDisconnect = 0, overwrite = 0, useWlan = 0, specificIp = 0, swCompression = 0, ipHeaderCompression = 0,
       specificNameServers = 0;
  std::u16string nameServers[4];  // DNS, alternate DNS, WINS, alternate WINS
  bool modified = false;
};

// The one working copy that the page and all four dialogs edit. Run_modal hands the dialogs no
// parameter, so they reach it as a global, and two such sheets open at once would share it.
WanWorkingCopy g_wan;
HostProfile* g_pCellularProfile = nullptr;

// Index i means the same server in both tables, in nameServers and in kNameServerFields, so a
// change of order has to be made in all four.
constexpr int kNameServerEdits[4] = {IDC_WAN_DNS, IDC_WAN_ALT_DNS, IDC_WAN_WINS, IDC_WAN_ALT_WINS};
constexpr int kNameServerLabels[4] = {IDC_WAN_DNS_LABEL, IDC_WAN_ALT_DNS_LABEL, IDC_WAN_WINS_LABEL,
                                      IDC_WAN_ALT_WINS_LABEL};

// Cuts the text to what its edit control accepts, so a text that was loaded and read back
// unchanged compares equal. A stored name of 25 characters enters the working copy as its first
// 20.
std::u16string Field(const char* field, size_t size, int limit) {
  return Page_field_text(field, size).substr(0, size_t(limit));
}

// The four name server fields in the order of the working copy.
constexpr char (HostProfile::*kNameServerFields[4])[51] = {&HostProfile::szWanDnsAddr, &HostProfile::szWanAltDnsAddr,
                                                           &HostProfile::szWanWinsAddr, &HostProfile::szWanAltWinsAddr};

WanWorkingCopy From_profile(const HostProfile& p) {
  WanWorkingCopy w;
  w.name = Field(p.szWanConnectionName, sizeof p.szWanConnectionName, kNameLimit);
  w.type = p.nWanConnectionType;
  w.details = Field(p.szWanConnectionDetails, sizeof p.szWanConnectionDetails, kDetailsLimit);
  w.user = Field(p.szWanUserName, sizeof p.szWanUserName, kUserLimit);
  w.password = Field(p.szWanPassword, sizeof p.szWanPassword, kPasswordLimit);
  w.domain = Field(p.szWanDomain, sizeof p.szWanDomain, kDetailsLimit);
  w.ipAddress = Field(p.szWanIpAddr, sizeof p.szWanIpAddr, kDetailsLimit);
  w.autoDisconnect = p.bWanAutoDisconnect;
  w.overwrite = p.bWanOverwriteConnection;
  w.useWlan = p.bWanUseWlanIfAvailable;
  w.specificIp = p.bWanSpecificIpAddr;
  w.swCompression = p.bWanSwCompression;
  w.ipHeaderCompression = p.bWanIpHeaderCompression;
  w.specificNameServers = p.bWanSpecificNameServers;
  for (int i = 0; i < 4; ++i) w.nameServers[i] = Field(p.*kNameServerFields[i], 51, kNameServerLimit);
  return w;
}

// Whether the working copy differs from the profile in what the dialogs
// edit (the page's own check boxes are not among them).
bool Differs_from_profile(const WanWorkingCopy& w, const HostProfile& p) {
  // Compares with a converted copy rather than the raw fields, so both sides have gone through the
  // same cut, and a profile text beyond its limit does not count as a change.
  const WanWorkingCopy s = From_profile(p);
  if (w.type != s.type || w.overwrite != s.overwrite || w.specificIp != s.specificIp ||
      w.swCompression != s.swCompression || w.ipHeaderCompression != s.ipHeaderCompression ||
      w.specificNameServers != s.specificNameServers)
    return true;
  if (w.name != s.name || w.details != s.details || w.user != s.user || w.password != s.password ||
      w.domain != s.domain || w.ipAddress != s.ipAddress)
    return true;
  for (int i = 0; i < 4; ++i)
    if (w.nameServers[i] != s.nameServers[i]) return true;
  return false;
}

void Warn(HWND owner, const char16_t* text) { Message_box(owner, text, kCaption, MB_OK | MB_ICONEXCLAMATION); }

bool Checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
void Check(HWND window, int id, bool on) { CheckDlgButton(window, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND window, int id, bool on) { EnableWindow(GetDlgItem(window, id), on ? TRUE : FALSE); }

// Returns what the procedure passed to EndDialog, or 0 or -1 when the dialog cannot be shown.
// Neither equals kChangesDiscarded, so a failed start leaves the working copy alone.
INT_PTR Run_modal(HWND owner, int templateId, DLGPROC procedure) {
  return DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(templateId), owner, procedure, 0);
}

// ---------------------------------------------------------------------------
// Credentials

INT_PTR CALLBACK Credentials_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  const std::pair<int, int> kEdits[] = {
      {IDC_WAN_USER, kUserLimit}, {IDC_WAN_PASSWORD, kPasswordLimit}, {IDC_WAN_DOMAIN, kDetailsLimit}};
  std::u16string* texts[] = {&g_wan.user, &g_wan.password, &g_wan.domain};
  switch (message) {
    case WM_INITDIALOG:
      for (int i = 0; i < 3; ++i) {
        SendDlgItemMessageW(dialog, kEdits[i].first, EM_LIMITTEXT, WPARAM(kEdits[i].second), 0);
        SetDlgItemTextW(dialog, kEdits[i].first, texts[i]->c_str());
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        for (int i = 0; i < 3; ++i) *texts[i] = Page_control_text(dialog, kEdits[i].first, kEdits[i].second);
        EndDialog(dialog, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Name servers

std::u16string g_keptNameServers[4];

// Besides showing the mode, the enabled state of the first edit records it: Name_servers_proc asks
// for it to tell a real change of mode from a repeated click.
void Enable_name_servers(HWND dialog, bool on) {
  for (int i = 0; i < 4; ++i) {
    Enable(dialog, kNameServerEdits[i], on);
    Enable(dialog, kNameServerLabels[i], on);
  }
}

INT_PTR CALLBACK Name_servers_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const bool specific = g_wan.specificNameServers != 0;
      CheckRadioButton(dialog, IDC_WAN_NS_AUTOMATIC, IDC_WAN_NS_SPECIFIC,
                       specific ? IDC_WAN_NS_SPECIFIC : IDC_WAN_NS_AUTOMATIC);
      for (int i = 0; i < 4; ++i) {
        // Texts kept from an earlier opening must not come back in this one.
        g_keptNameServers[i].clear();
        SendDlgItemMessageW(dialog, kNameServerEdits[i], EM_LIMITTEXT, kNameServerLimit, 0);
        SetDlgItemTextW(dialog, kNameServerEdits[i], g_wan.nameServers[i].c_str());
      }
      Enable_name_servers(dialog, specific);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_WAN_NS_AUTOMATIC:
          if (!IsWindowEnabled(GetDlgItem(dialog, kNameServerEdits[0]))) return TRUE;
          for (int i = 0; i < 4; ++i) {
            g_keptNameServers[i] = Page_control_text(dialog, kNameServerEdits[i], kNameServerLimit);
            SetDlgItemTextW(dialog, kNameServerEdits[i], u"");
          }
          Enable_name_servers(dialog, false);
          return TRUE;
        case IDC_WAN_NS_SPECIFIC:
          // With the edits already enabled, going on would replace what the user has typed with
          // the kept texts.
          if (IsWindowEnabled(GetDlgItem(dialog, kNameServerEdits[0]))) return TRUE;
          Enable_name_servers(dialog, true);
          for (int i = 0; i < 4; ++i) SetDlgItemTextW(dialog, kNameServerEdits[i], g_keptNameServers[i].c_str());
          return TRUE;
        case IDOK: {
          const bool specific = Checked(dialog, IDC_WAN_NS_SPECIFIC);
          // Automatic stores empty texts, so no unused server address stays in the working copy.
          // Specific texts are taken as typed, with no check of their format.
          for (int i = 0; i < 4; ++i)
            g_wan.nameServers[i] = specific ? Page_control_text(dialog, kNameServerEdits[i], kNameServerLimit) : u"";
          g_wan.specificNameServers = specific ? 1 : 0;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return TRUE;
      }
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------
// IP settings

std::u16string g_keptAddress;

// Works like Name_servers_proc, with the enabled state of the address edit as the mode and
// g_keptAddress holding the text while Automatic is chosen, but checks the address before it
// accepts OK.
INT_PTR CALLBACK Ip_settings_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      g_keptAddress.clear();
      const bool specific = g_wan.specificIp != 0;
      SendDlgItemMessageW(dialog, IDC_WAN_IP_ADDRESS, EM_LIMITTEXT, kDetailsLimit, 0);
      SetDlgItemTextW(dialog, IDC_WAN_IP_ADDRESS, g_wan.ipAddress.c_str());
      CheckRadioButton(dialog, IDC_WAN_IP_AUTOMATIC, IDC_WAN_IP_SPECIFIC,
                       specific ? IDC_WAN_IP_SPECIFIC : IDC_WAN_IP_AUTOMATIC);
      Enable(dialog, IDC_WAN_IP_ADDRESS, specific);
      Check(dialog, IDC_WAN_SW_COMPRESSION, g_wan.swCompression != 0);
      Check(dialog, IDC_WAN_IP_HEADER_COMPRESSION, g_wan.ipHeaderCompression != 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_WAN_IP_AUTOMATIC:
          if (!IsWindowEnabled(GetDlgItem(dialog, IDC_WAN_IP_ADDRESS))) return TRUE;
          g_keptAddress = Page_control_text(dialog, IDC_WAN_IP_ADDRESS, kDetailsLimit);
          SetDlgItemTextW(dialog, IDC_WAN_IP_ADDRESS, u"");
          Enable(dialog, IDC_WAN_IP_ADDRESS, false);
          return TRUE;
        case IDC_WAN_IP_SPECIFIC:
          if (IsWindowEnabled(GetDlgItem(dialog, IDC_WAN_IP_ADDRESS))) return TRUE;
          Enable(dialog, IDC_WAN_IP_ADDRESS, true);
          SetDlgItemTextW(dialog, IDC_WAN_IP_ADDRESS, g_keptAddress.c_str());
          return TRUE;
        // The name server dialog stores into g_wan on its own OK, so Cancel here does not take its
        // choice back; a discard in the details dialog does.
        case IDC_WAN_NAME_SERVERS: Run_modal(dialog, IDD_WAN_NAME_SERVERS, Name_servers_proc); return TRUE;
        case IDOK: {
          std::u16string address;
          if (Checked(dialog, IDC_WAN_IP_SPECIFIC)) {
            address = Page_control_text(dialog, IDC_WAN_IP_ADDRESS, kDetailsLimit);
            const char16_t* problem = nullptr;
            if (address.empty()) problem = u"Please enter an address.";
            else if (Check_wan_address(address) == WanAddressCheck::Format)
              problem = u"The address must use the X.X.X.X format.";
            else if (Check_wan_address(address) == WanAddressCheck::Range)
              problem = u"The address is not a valid IP Address.";
            // g_wan has not been touched yet by this OK, so a refused address leaves the dialog
            // open with the earlier settings intact.
            if (problem) {
              Message_box(dialog, problem, kAddressCaption, MB_OK | MB_ICONEXCLAMATION);
              SetFocus(GetDlgItem(dialog, IDC_WAN_IP_ADDRESS));
              return TRUE;
            }
          }
          // The address is empty here only when Automatic is chosen, since an empty specific one
          // was refused above, so it decides the switch as well.
          g_wan.specificIp = address.empty() ? 0 : 1;
          g_wan.ipAddress = address;
          g_wan.swCompression = Checked(dialog, IDC_WAN_SW_COMPRESSION) ? 1 : 0;
          g_wan.ipHeaderCompression = Checked(dialog, IDC_WAN_IP_HEADER_COMPRESSION) ? 1 : 0;
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 2); return TRUE;
        default: return TRUE;
      }
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Connection details

void Show_details_label(HWND dialog, WORD type) {
  SetDlgItemTextW(dialog, IDC_WAN_DETAILS_LABEL,
                  type == 1 ? u"&Enter the number exactly as it should be dialed." : u"Access Point &Name (APN)");
}

WORD Selected_kind(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_WAN_KIND);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return item == CB_ERR ? 0 : WORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0));
}

INT_PTR CALLBACK Details_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND combo = GetDlgItem(dialog, IDC_WAN_KIND);
      const std::pair<const char16_t*, WORD> kKinds[] = {{u"Access Point Name", 0}, {u"Dialing Instructions", 1}};
      for (const auto& [text, value] : kKinds) {
        const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(text));
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), value);
        // A stored type other than 0 or 1 selects nothing, and unless the user picks a kind,
        // Selected_kind turns it into 0 when the dialog closes.
        if (value == g_wan.type) SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
      }
      Show_details_label(dialog, g_wan.type);
      SetDlgItemTextW(dialog, IDC_WAN_DETAILS_TEXT, g_wan.details.c_str());
      SetFocus(GetDlgItem(dialog, IDC_WAN_DETAILS_TEXT));
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_WAN_KIND:
          if (HIWORD(wParam) == CBN_SELCHANGE) Show_details_label(dialog, Selected_kind(dialog));
          return TRUE;
        case IDC_WAN_IP_SETTINGS: Run_modal(dialog, IDD_WAN_IP_SETTINGS, Ip_settings_proc); return TRUE;
        case IDC_WAN_CREDENTIALS: Run_modal(dialog, IDD_WAN_CREDENTIALS, Credentials_proc); return TRUE;
        case IDOK:
        case IDCANCEL: {
          g_wan.details = Page_control_text(dialog, IDC_WAN_DETAILS_TEXT, kDetailsLimit);
          g_wan.type = Selected_kind(dialog);
          // Worked out anew at each close, for Cancel as well as OK, so a refused discard leaves
          // no stale answer behind. The comparison also covers what the nested dialogs stored.
          g_wan.modified = g_pCellularProfile && Differs_from_profile(g_wan, *g_pCellularProfile);
          if (LOWORD(wParam) == IDCANCEL && g_wan.modified) {
            if (Message_box(dialog, u"Do you want to discard all changes?", u"Discard Changes?",
                            MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
              return TRUE;
            EndDialog(dialog, kChangesDiscarded);
            return TRUE;
          }
          EndDialog(dialog, 1);
          return TRUE;
        }
        default: return TRUE;
      }
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------
// The page

HWND Name_combo(HWND page) { return GetDlgItem(page, IDC_WAN_NAME); }

// CB_FINDSTRINGEXACT compares the whole text without regard to case, and -1 starts at the top, so
// "my connection" finds "My Connection".
bool Listed_in_combo(HWND page, const std::u16string& name) {
  return SendMessageW(Name_combo(page), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str())) != CB_ERR;
}

// Finds the name in the list or adds it there as new, and selects it.
void Select_connection(HWND page, const std::u16string& name) {
  HWND combo = Name_combo(page);
  LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str()));
  if (item == CB_ERR) {
    item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
    if (item >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), kNew);
  }
  if (item >= 0) SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
}

void Enable_page_controls(HWND page) {
  const bool on = Checked(page, IDC_WAN_USE);
  for (int id : {IDC_WAN_NAME_LABEL, IDC_WAN_NAME, IDC_WAN_DETAILS, IDC_WAN_AUTO_DISCONNECT, IDC_WAN_USE_WLAN})
    Enable(page, id, on);
}

// The order matters: the list is filled before the stored name is selected, so a name that is
// among the connections takes its existing entry and only one not found there is added as new.
void Fill_page(HWND page, const HostProfile& profile) {
  g_wan = From_profile(profile);
  g_wan.modified = false;
  HWND combo = Name_combo(page);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_LIMITTEXT, kNameLimit, 0);
  Config_services().wan_connections_add_to_combo_box(combo);
  // An empty name means the host uses no cellular connection, which is how Apply_page records the
  // cleared box. The other boxes then show off whatever the profile holds.
  const bool named = !g_wan.name.empty();
  if (named) Select_connection(page, g_wan.name);
  Check(page, IDC_WAN_AUTO_DISCONNECT, named && profile.bWanAutoDisconnect);
  Check(page, IDC_WAN_USE_WLAN, named && profile.bWanUseWlanIfAvailable);
  Check(page, IDC_WAN_USE, named);
  Enable_page_controls(page);
}

// The item chosen in the list whose text is the name shown, or CB_ERR.
LRESULT Selected_item(HWND page) {
  // The edit part can differ from the chosen item: with "Office" selected and "Office 2" typed the
  // result is CB_ERR, and callers treat the name as typed.
  HWND combo = Name_combo(page);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return CB_ERR;
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(item), 0);
  // CB_GETLBTEXT takes no buffer size, so the length has to be checked before the copy. Up to 20
  // characters fit beside the terminator; a longer item counts as not selected.
  if (length < 0 || length > kNameLimit) return CB_ERR;
  WCHAR text[kNameLimit + 1] = {};
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(item), LPARAM(text));
  return Page_control_text(page, IDC_WAN_NAME, kNameLimit) == text ? item : CB_ERR;
}

void New_connection(HWND page) {
  g_wan = WanWorkingCopy{};
  g_wan.type = 0;
  // Selecting an item by message sends no CBN_SELCHANGE, so Page_command does not set overwrite
  // for the new entry and it is set here.
  g_wan.autoDisconnect = g_wan.overwrite = g_wan.useWlan = g_wan.swCompression = 1;
  // A new connection is one the host uses.
  Check(page, IDC_WAN_USE, true);
  Enable_page_controls(page);
  auto numbered = [](int number) { return u"My Connection " + qx::Widen(std::to_string(number).c_str()); };
  std::u16string name = u"My Connection";
  if (Listed_in_combo(page, name)) {
    // Tries numbers from 1 up: with "My Connection" and "My Connection 1" listed it stops at 2.
    // The search ends at 255 even if that name is taken, and its 17 characters stay within
    // kNameLimit.
    int number = 1;
    while (number < 255 && Listed_in_combo(page, numbered(number))) ++number;
    name = numbered(number);
  }
  g_wan.name = name;
  Select_connection(page, name);
}

void Edit_details(HWND page) {
  HWND combo = Name_combo(page);
  const LRESULT item = Selected_item(page);
  // A typed name, or an entry marked kListed, may belong to a connection that exists already; if
  // wan_connection_listed confirms it, the details are not opened. Otherwise the name becomes one
  // for the client to create.
  if (item == CB_ERR || SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0) == kListed) {
    const std::u16string name = Page_control_text(page, IDC_WAN_NAME, kNameLimit);
    if (Config_services().wan_connection_listed(name.c_str())) {
      Warn(page, u"Please configure the existing connection using the Windows Connection Manager");
      return;
    }
    if (item != CB_ERR) SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), kNew);
    // The client creates what the details describe.
    g_wan.overwrite = 1;
  }
  if (Run_modal(page, IDD_WAN_DETAILS, Details_proc) == kChangesDiscarded && g_pCellularProfile) {
    // overwrite follows from the chosen name, not from the dialog, so it outlives the discard
    // while everything else returns to the profile's values.
    const bool overwrite = g_wan.overwrite;
    g_wan = From_profile(*g_pCellularProfile);
    g_wan.overwrite = overwrite;
  }
}

void Page_command(HWND page, WORD id, WORD code) {
  switch (id) {
    case IDC_WAN_USE: Enable_page_controls(page); break;
    case IDC_WAN_NEW: New_connection(page); break;
    case IDC_WAN_NAME:
      if (code == CBN_SELCHANGE) {
        HWND combo = Name_combo(page);
        const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        // While CBN_SELCHANGE is handled the edit part may still show the old text, so the item's
        // data is read by index instead of through Selected_item.
        g_wan.overwrite = item == CB_ERR ? 0 : SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0) == kNew;
      }
      break;
    case IDC_WAN_DETAILS: Edit_details(page); break;
    default: break;
  }
}

// Stores the page into the profile; false (after telling the user) when
// the page cannot be confirmed as it stands.
bool Apply_page(HWND page, HostProfile& p) {
  // Clearing the name alone switches the feature off; the other fields of the profile stay as they
  // are.
  if (!Checked(page, IDC_WAN_USE)) {
    p.szWanConnectionName[0] = '\0';
    return true;
  }
  const std::u16string name = Page_control_text(page, IDC_WAN_NAME, kNameLimit);
  if (g_wan.overwrite && !Config_services().wan_connection_listed(name.c_str()) && g_wan.details.empty()) {
    Warn(page, g_wan.type == 1 ? u"Please enter the dialing instructions." : u"Please enter an Access Point Name (APN).");
    // Posted, not sent, so the refusal returns to the sheet before the details dialog opens.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_WAN_DETAILS, BN_CLICKED), 0);
    return false;
  }
  if (name.empty()) {
    SetFocus(Name_combo(page));
    Warn(page, u"Please enter a Connection Name");
    return false;
  }
  // The name was typed, yet the list already has it. Because the search ignores case, "office" is
  // refused while "Office" is listed.
  if (Selected_item(page) == CB_ERR && Listed_in_combo(page, name)) {
    Warn(page, u"Please enter a unique Connection Name");
    return false;
  }
  // All refusals lie above, so a page that is turned back leaves the profile unchanged.
  Store_profile_text(p.szWanConnectionName, sizeof p.szWanConnectionName, name);
  p.bWanAutoDisconnect = Checked(page, IDC_WAN_AUTO_DISCONNECT) ? 1 : 0;
  p.bWanUseWlanIfAvailable = Checked(page, IDC_WAN_USE_WLAN) ? 1 : 0;
  p.nWanConnectionType = g_wan.type;
  Store_profile_text(p.szWanConnectionDetails, sizeof p.szWanConnectionDetails, g_wan.details);
  Store_profile_text(p.szWanUserName, sizeof p.szWanUserName, g_wan.user);
  Store_profile_text(p.szWanPassword, sizeof p.szWanPassword, g_wan.password);
  Store_profile_text(p.szWanDomain, sizeof p.szWanDomain, g_wan.domain);
  p.bWanOverwriteConnection = g_wan.overwrite;
  p.bWanSpecificIpAddr = g_wan.specificIp;
  p.bWanSwCompression = g_wan.swCompression;
  p.bWanIpHeaderCompression = g_wan.ipHeaderCompression;
  p.bWanSpecificNameServers = g_wan.specificNameServers;
  Store_profile_text(p.szWanIpAddr, sizeof p.szWanIpAddr, g_wan.ipAddress);
  for (int i = 0; i < 4; ++i) Store_profile_text(p.*kNameServerFields[i], 51, g_wan.nameServers[i]);
  return true;
}

void Store_page(HWND, HostProfile&) {}  // PSN_APPLY is answered by Cellular_page_proc itself

}  // namespace

WanAddressCheck Check_wan_address(const std::u16string& text) {
  if (text.empty() || text[0] < u'0' || text[0] > u'9') return WanAddressCheck::Format;
  unsigned numbers[4] = {};
  int dots = 0;
  bool digits = false;
  for (size_t i = 0; i < text.size() && i < size_t(kDetailsLimit); ++i) {
    const char16_t c = text[i];
    if (c == u'/' || c == u'|') break;
    if (c == u'.') {
      // A dot needs a digit before it, which refuses 10..0.1. The fourth dot is refused before
      // dots could index past numbers.
      if (!digits || ++dots > 3) return WanAddressCheck::Format;
      digits = false;
    } else if (c >= u'0' && c <= u'9') {
      // Capping at 1000 keeps a long run of digits from overflowing and wrapping back into range:
      // 99999 runs 9, 99, 999, 1000, 1000 and is still above 255.
      numbers[dots] = std::min(numbers[dots] * 10 + unsigned(c - u'0'), 1000u);
      digits = true;
    } else {
      return WanAddressCheck::Format;
    }
  }
  if (dots != 3 || !digits) return WanAddressCheck::Format;
  if ((numbers[0] >= 224 && numbers[0] <= 239) || numbers[0] >= 255) return WanAddressCheck::Range;
  for (int i = 1; i < 4; ++i)
    if (numbers[i] > 255) return WanAddressCheck::Range;
  return WanAddressCheck::Valid;
}

// PSN_APPLY is caught before Run_profile_page because Store_page returns nothing and so could not
// refuse. PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open on this page. Other messages go to the
// shared page procedure with the handlers in kind.
INT_PTR CALLBACK Cellular_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static const ProfilePageKind kind = {Fill_page, Store_page, nullptr, Page_command};
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
    if (g_pCellularProfile && !Apply_page(page, *g_pCellularProfile))
      return Page_answer(page, PSNRET_INVALID_NOCHANGEPAGE);
    return Page_answer(page, PSNRET_NOERROR);
  }
  return Run_profile_page(page, message, wParam, lParam, g_pCellularProfile, kind);
}
