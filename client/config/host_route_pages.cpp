// The connection routes of a telnet host on the settings sheet: the SSH
// tunnel, the SSH options, a SOCKS, HTTP or telnet proxy, the SSH login,
// and up to three Ferrogate servers, each edited in a dialog of its own.
#include <cstring>
#include <string>

#include "client/config/config_services.h"
#include "client/config/host_config_sheet.h"
#include "client/config/host_dialog_ids.h"
#include "client/config/host_option_ids.h"
#include "client/config/host_profile_dialog.h"
#include "client/config/host_route_pages.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/helpers.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"

namespace {

// One row of a combo box: the text shown and the byte stored with it as item data. The byte goes
// into the profile, so rows may be listed in another order than their values, as kServerTypes
// does.
struct Choice {
  const char16_t* text;
  BYTE value;
};

// Refills the combo and selects the row whose value is `selected`. When no row has that value
// nothing is selected, and ChosenValue later reads the combo as its `none`: a proxy type of 7
// would show blank and count as 0.
void FillChoices(HWND page, int id, const Choice* choices, int count, BYTE selected) {
  HWND combo = GetDlgItem(page, id);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(choices[i].text));
    // The value is tied to the index CB_ADDSTRING returned, not to i, so it stays with its text
    // wherever the combo places the row.
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), choices[i].value);
    if (choices[i].value == selected) SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
  }
}

// The value of the chosen item, or `none` without a choice.
BYTE ChosenValue(HWND page, int id, BYTE none = 0) {
  HWND combo = GetDlgItem(page, id);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return item == CB_ERR ? none : BYTE(SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0));
}

// An edit's decimal value; 0 when it holds none.
UINT Number(HWND page, int id) {
  // Zero stands both for a typed 0 and for an empty field, so callers that need a port leave the
  // refusal to Validate_host_port.
  BOOL translated = FALSE;
  const UINT value = GetDlgItemInt(page, id, &translated, FALSE);
  return translated ? value : 0;
}

void Enable(HWND page, int id, bool on) { EnableWindow(GetDlgItem(page, id), on); }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void Check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

// ---------------------------------------------------------------------------
// SSH tunnel, SSH options and SSH login

constexpr WORD kSshPort = 22;

void FillTunnel(HWND page, const HostProfile& profile) {
  Show_page_field(page, IDC_SSH_ADDRESS, profile.szSshTunnelAddress, sizeof profile.szSshTunnelAddress, 50);
  SendDlgItemMessageW(page, IDC_SSH_PORT, EM_LIMITTEXT, 5, 0);
  // A port of 0 means none was set and is shown as 22. StoreTunnel reads the field back, so a page
  // stored untouched turns that 0 into 22.
  SetDlgItemInt(page, IDC_SSH_PORT, profile.nSshTunnelPort ? profile.nSshTunnelPort : kSshPort, FALSE);
}

// Checks the address first, then the port, and stops at the first that fails, so one field at a
// time is refused.
bool LeaveTunnel(HWND page) {
  if (!Validate_host_address(Page_text(page, IDC_SSH_ADDRESS).c_str(), page)) {
    Page_refuses(page, IDC_SSH_ADDRESS);
    return false;
  }
  if (!Validate_host_port(Number(page, IDC_SSH_PORT), page)) {
    Page_refuses(page, IDC_SSH_PORT);
    return false;
  }
  return true;
}

void StoreTunnel(HWND page, HostProfile& profile) {
  Store_page_field(page, IDC_SSH_ADDRESS, profile.szSshTunnelAddress, sizeof profile.szSshTunnelAddress, 50);
  // A WORD holds 0 to 65535, while five digits allow up to 99999; a larger number would wrap,
  // 70000 becoming 4464.
  profile.nSshTunnelPort = WORD(Number(page, IDC_SSH_PORT));
}

void FillSshOptions(HWND page, const HostProfile& profile) {
  // The box and the field have opposite senses: the field is set when passwords are not to be
  // saved. A zeroed profile therefore shows the box ticked, and StoreSshOptions turns the value
  // round again.
  Check(page, IDC_SSH_SAVE_PASSWORDS, profile.bSshNoSavePasswords == 0);
}

void StoreSshOptions(HWND page, HostProfile& profile) {
  profile.bSshNoSavePasswords = Checked(page, IDC_SSH_SAVE_PASSWORDS) ? 0 : 1;
}

// The limits of 30 and 100 characters are repeated in StoreSshLogin; change both together, or a
// text could be shown at one length and stored at another.
void FillSshLogin(HWND page, const HostProfile& profile) {
  Show_page_field(page, IDC_SSH_LOGIN_NAME, profile.szSshLoginName, sizeof profile.szSshLoginName, 30);
  Show_page_field(page, IDC_SSH_PASSWORD, profile.szSshPassword, sizeof profile.szSshPassword, 100);
}

void StoreSshLogin(HWND page, HostProfile& profile) {
  Store_page_field(page, IDC_SSH_LOGIN_NAME, profile.szSshLoginName, sizeof profile.szSshLoginName, 30);
  Store_page_field(page, IDC_SSH_PASSWORD, profile.szSshPassword, sizeof profile.szSshPassword, 100);
}

// ---------------------------------------------------------------------------
// Proxy

constexpr BYTE kProxyNone = 0, kProxySocks4 = 1, kProxyHttp = 3, kProxyTelnet = 4;
// The text ends in a backslash and the letter n, two characters and not a line break. It is shown
// when the profile has no command, and StoreProxy leaves the profile's command empty when it finds
// exactly this text.
constexpr char16_t kDefaultTelnetCommand[] = u"connect %host %port\\n";

// The values are the numbers kept in nProxyType. Their order matters: the tests for `type >
// kProxySocks4` take in SOCKS 5, HTTP and Telnet, the types that may have a password. FillProxy
// passes the row count as a plain 5, which must follow this table.
constexpr Choice kProxyTypes[] = {
    {u"None", 0}, {u"SOCKS 4", 1}, {u"SOCKS 5", 2}, {u"HTTP", 3}, {u"Telnet", 4}};
constexpr Choice kProxyDns[] = {{u"Auto", 0}, {u"No", 1}, {u"Yes", 2}};

// The usual port of a proxy type, with the message that tells the person the port was moved to it.
struct ProxyDefault {
  UINT port;
  const char16_t* message;
};

// Both SOCKS types fall through to 1080. So would None, but ApplyProxyType returns before asking
// for it.
ProxyDefault DefaultFor(BYTE type) {
  if (type == kProxyHttp) return {8080, u"The port was changed to 8080 (the HTTP proxy default)."};
  if (type == kProxyTelnet) return {23, u"The port was changed to 23 (the Telnet default)."};
  return {1080, u"The port was changed to 1080 (the SOCKS default)."};
}

// What may be edited follows the type; a port left at another type's
// default moves to this type's.
void ApplyProxyType(HWND page) {
  // The type and port are read from the controls, not from the profile, so both must be filled in
  // before this runs.
  const BYTE type = ChosenValue(page, IDC_PROXY_TYPE);
  for (int id : {IDC_PROXY_HOST, IDC_PROXY_HOST_PORT, IDC_PROXY_DNS, IDC_PROXY_USERNAME}) Enable(page, id, type != kProxyNone);
  Enable(page, IDC_PROXY_PASS, type > kProxySocks4);
  Enable(page, IDC_PROXY_COMMAND, type == kProxyTelnet);
  if (type == kProxyNone) return;
  const ProxyDefault wanted = DefaultFor(type);
  // An empty port is filled in without a message, since nothing the person entered is replaced.
  if (Page_text(page, IDC_PROXY_HOST_PORT).empty()) {
    SetDlgItemInt(page, IDC_PROXY_HOST_PORT, wanted.port, FALSE);
    return;
  }
  const UINT port = Number(page, IDC_PROXY_HOST_PORT);
  // A port that is one of the three defaults counts as not chosen by hand. Going from SOCKS 5 on
  // 1080 to HTTP gives 8080 and a message; going from SOCKS 4 to SOCKS 5 changes nothing, and a
  // port such as 3128 is kept for each type.
  if ((port == 23 || port == 8080 || port == 1080) && port != wanted.port) {
    SetDlgItemInt(page, IDC_PROXY_HOST_PORT, wanted.port, FALSE);
    Message_box(page, wanted.message, u"Port Changed", MB_OK | MB_ICONINFORMATION);
  }
}

void FillProxy(HWND page, const HostProfile& profile) {
  FillChoices(page, IDC_PROXY_TYPE, kProxyTypes, 5, profile.nProxyType);
  FillChoices(page, IDC_PROXY_DNS, kProxyDns, 3, profile.nProxyDNS);
  Show_page_field(page, IDC_PROXY_HOST, profile.szProxyHost, sizeof profile.szProxyHost, 50);
  SendDlgItemMessageW(page, IDC_PROXY_HOST_PORT, EM_LIMITTEXT, 5, 0);
  if (profile.nProxyPort) SetDlgItemInt(page, IDC_PROXY_HOST_PORT, profile.nProxyPort, FALSE);
  else SetDlgItemTextW(page, IDC_PROXY_HOST_PORT, u"");
  Show_page_field(page, IDC_PROXY_USERNAME, profile.szProxyUsername, sizeof profile.szProxyUsername, 30);
  Show_page_field(page, IDC_PROXY_PASS, profile.szProxyPassword, sizeof profile.szProxyPassword, 100);
  Show_page_field(page, IDC_PROXY_COMMAND, profile.szProxyTelnetCommand, sizeof profile.szProxyTelnetCommand, 128);
  // Show_page_field has just shown an empty command here, so the default text is put in its place.
  if (!profile.szProxyTelnetCommand[0]) SetDlgItemTextW(page, IDC_PROXY_COMMAND, kDefaultTelnetCommand);
  // Must come last. Selecting a row with CB_SETCURSEL sends no CBN_SELCHANGE, so ProxyCommand does
  // not run while the page is filled and the controls would not yet match the type.
  ApplyProxyType(page);
}

bool LeaveProxy(HWND page) {
  // Without a proxy the other fields are disabled and StoreProxy drops them, so whatever they hold
  // must not keep the person on the page.
  if (ChosenValue(page, IDC_PROXY_TYPE) == kProxyNone) return true;
  if (!Validate_host_address(Page_text(page, IDC_PROXY_HOST).c_str(), page)) {
    Page_refuses(page, IDC_PROXY_HOST);
    return false;
  }
  if (!Validate_host_port(Number(page, IDC_PROXY_HOST_PORT), page)) {
    Page_refuses(page, IDC_PROXY_HOST_PORT);
    return false;
  }
  return true;
}

// Clears each proxy field first, then writes back those the type uses. A disabled control keeps
// its text, so without the clearing a change from SOCKS 5 to SOCKS 4 would leave the old password
// in the profile, and a change to None the whole old proxy.
void StoreProxy(HWND page, HostProfile& profile) {
  const BYTE type = ChosenValue(page, IDC_PROXY_TYPE);
  profile.nProxyType = type;
  std::memset(profile.szProxyHost, 0, sizeof profile.szProxyHost);
  std::memset(profile.szProxyUsername, 0, sizeof profile.szProxyUsername);
  std::memset(profile.szProxyPassword, 0, sizeof profile.szProxyPassword);
  std::memset(profile.szProxyTelnetCommand, 0, sizeof profile.szProxyTelnetCommand);
  profile.nProxyPort = 0;
  profile.nProxyDNS = 0;
  if (type == kProxyNone) return;
  Store_page_field(page, IDC_PROXY_HOST, profile.szProxyHost, sizeof profile.szProxyHost, 50);
  profile.nProxyPort = WORD(Number(page, IDC_PROXY_HOST_PORT));
  Store_page_field(page, IDC_PROXY_USERNAME, profile.szProxyUsername, sizeof profile.szProxyUsername, 30);
  profile.nProxyDNS = ChosenValue(page, IDC_PROXY_DNS);
  if (type > kProxySocks4)
    Store_page_field(page, IDC_PROXY_PASS, profile.szProxyPassword, sizeof profile.szProxyPassword, 100);
  const std::u16string command = Page_text(page, IDC_PROXY_COMMAND);
  // The default command is not stored: an empty field stands for it, and FillProxy shows the
  // default again for an empty field.
  if (type == kProxyTelnet && !command.empty() && command != kDefaultTelnetCommand)
    Store_page_field(page, IDC_PROXY_COMMAND, profile.szProxyTelnetCommand, sizeof profile.szProxyTelnetCommand, 128);
}

void ProxyCommand(HWND page, WORD id, WORD code) {
  if (id == IDC_PROXY_TYPE && code == CBN_SELCHANGE) ApplyProxyType(page);
}

// ---------------------------------------------------------------------------
// Ferrogate server dialog

constexpr Choice kServerTypes[] = {{u"None", 0},
                                   {u"Version 2.x", 2},
                                   {u"Version 3.x", 3},
                                   {u"Version 4.x", 4},
                                   {u"Alternate Telnet Host", 1}};
constexpr Choice kDisconnects[] = {
    {u"Never", 0}, {u"On Network Error", 1}, {u"On Session Exit", 2}, {u"Always", 3}};
constexpr WORD kFerrogatePort = 4430;
// Each byte of the reconnect string may be typed as %XX, three characters, so 100 escaped bytes
// need room for 300.
constexpr int kReconnectTextLimit = 3 * kReconnectStringSize;
constexpr int kKeyTextLimit = 127;
constexpr BYTE kCustomEncryption = 1;

void Say(HWND owner, const char16_t* text, const char16_t* caption) { Message_box(owner, text, caption, MB_OK); }

// Edits one server entry, which the caller owns and which must outlive the dialog. OK collects
// straight into that entry, while Cancel collects into a copy to see whether anything changed. The
// entry's type must be set beforehand: the dialog has no control for it, yet it decides whether
// the reconnect fields and Custom Encryption apply.
class CFerrogateServerDialog : public CDialogObject {
 public:
  CFerrogateServerDialog(FerrogateServerEntry* entry, bool ssh) : entry_(entry), ssh_(ssh) {}

  INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    switch (message) {
      case WM_INITDIALOG:
        Fill(dialog);
        Center_window(dialog, GetParent(dialog));
        return TRUE;
      case WM_COMMAND: {
        const WORD id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDOK) {
          // The dialog stays open until Collect accepts the values; a refusal has already shown
          // its message and moved the focus.
          if (Collect(dialog, *entry_, true)) EndDialog(dialog, IDOK);
        } else if (id == IDCANCEL) {
          Cancel(dialog);
        } else if (id == IDC_SERVER_SSL && code == BN_CLICKED) {
          SslClicked(dialog);
        } else if (id == IDC_SERVER_ENCRYPTION && code == BN_CLICKED) {
          EnableControls(dialog);
        } else if (id == IDC_SERVER_KEY && code == EN_CHANGE) {
          KeyChanged(dialog);
        }
        return TRUE;
      }
      default: return FALSE;
    }
  }

 private:
  void Fill(HWND dialog) {
    SendDlgItemMessageW(dialog, IDC_SERVER_ADDRESS, EM_LIMITTEXT, 50, 0);
    SendDlgItemMessageW(dialog, IDC_SERVER_PORT, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageW(dialog, IDC_SERVER_RECONNECT, EM_LIMITTEXT, kReconnectTextLimit, 0);
    SendDlgItemMessageW(dialog, IDC_SERVER_KEY, EM_LIMITTEXT, kKeyTextLimit, 0);
    Show_page_field(dialog, IDC_SERVER_ADDRESS, entry_->Ferrogate_szAddr, sizeof entry_->Ferrogate_szAddr, 50);
    // A port of 0 marks an entry that has not been set up: it gets port 4430 and the disconnect
    // choice 2, On Session Exit. With a port set, the stored choice is shown, even when it is 0
    // for Never.
    SetDlgItemInt(dialog, IDC_SERVER_PORT, entry_->Ferrogate_nPort ? entry_->Ferrogate_nPort : kFerrogatePort, FALSE);
    FillChoices(dialog, IDC_SERVER_DISCONNECT, kDisconnects, 4,
                entry_->Ferrogate_nPort ? entry_->Ferrogate_nDisconnect : BYTE(2));
    if (entry_->Ferrogate_nType > 2)
      SetDlgItemTextW(dialog, IDC_SERVER_RECONNECT,
                      Escape_reconnect_string(entry_->Ferrogate_nReconnectString, entry_->reconnectLength).c_str());
    if (!Config_services().is_ssl_extension_loaded()) {
      // The SSL boxes are hidden without the extension and Collect then yields 0. Setting the
      // entry to 0 here as well keeps Cancel from seeing this as a change made by the person.
      entry_->Ferrogate_nSslSupport = 0;
    } else {
      Check(dialog, IDC_SERVER_SSL, entry_->Ferrogate_nSslSupport != 0);
      Check(dialog, IDC_SERVER_SSL_CHECK,
            entry_->Ferrogate_nSslSupport == 2 && Config_services().is_ssl_cert_list_valid());
    }
    // The entry holds the key's length and the result of Custom_key_digest, not the text, so
    // asterisks are shown in its place: a key of 8 characters appears as ********.
    maskLength_ = 0;
    if (entry_->Ferrogate_nEncryptionType == kCustomEncryption && entry_->Ferrogate_nEncryptionKeyLength != 0) {
      Check(dialog, IDC_SERVER_ENCRYPTION, true);
      maskLength_ = entry_->Ferrogate_nEncryptionKeyLength;
      SetDlgItemTextW(dialog, IDC_SERVER_KEY, std::u16string(maskLength_, u'*').c_str());
    }
    // Only a shown mask is watched: typing into it starts a new key.
    watchingKey_ = maskLength_ > 0;
    EnableControls(dialog);
  }

  // Sets the state of all dependent controls from the entry's type, the SSL extension and the two
  // boxes, so it is run again after each click on either box.
  void EnableControls(HWND dialog) {
    const bool reconnect = entry_->Ferrogate_nType > 2;
    for (int id : {IDC_SERVER_DISCONNECT, IDC_SERVER_RECONNECT, IDC_SERVER_DISCONNECT_LABEL, IDC_SERVER_RECONNECT_LABEL})
      Enable(dialog, id, reconnect);
    const bool ssl = Config_services().is_ssl_extension_loaded();
    const bool encryption = Checked(dialog, IDC_SERVER_ENCRYPTION);
    ShowWindow(GetDlgItem(dialog, IDC_SERVER_SSL), ssl ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_SERVER_SSL_CHECK), ssl ? SW_SHOW : SW_HIDE);
    if (ssl) {
      // SSL and Custom Encryption exclude each other: ticking one disables the other's box. A
      // ticked encryption box stays enabled in any case, so that it can be unticked.
      Enable(dialog, IDC_SERVER_SSL, !encryption);
      Enable(dialog, IDC_SERVER_SSL_CHECK, Checked(dialog, IDC_SERVER_SSL) && Config_services().is_ssl_cert_list_valid());
    }
    Enable(dialog, IDC_SERVER_KEY, encryption);
    Enable(dialog, IDC_SERVER_KEY_LABEL, encryption);
    Enable(dialog, IDC_SERVER_ENCRYPTION, encryption || !(ssl && Checked(dialog, IDC_SERVER_SSL)));
  }

  // Moves the port between 23 for telnet and 992 for telnet over SSL when the box is clicked. Just
  // these two are swapped; a port such as 4430 stays as it is.
  void SslClicked(HWND dialog) {
    EnableControls(dialog);
    const UINT port = Number(dialog, IDC_SERVER_PORT);
    const bool on = Checked(dialog, IDC_SERVER_SSL);
    if (on && port == 23) {
      SetDlgItemInt(dialog, IDC_SERVER_PORT, 992, FALSE);
      Error_box_by_id(dialog, IDS_PORT_SSL_ON);
    } else if (!on && port == 992) {
      SetDlgItemInt(dialog, IDC_SERVER_PORT, 23, FALSE);
      Error_box_by_id(dialog, IDS_PORT_SSL_OFF);
    }
  }

  // The first change of a shown mask: typing over it keeps the first
  // character typed, so that a new key starts clean.
  void KeyChanged(HWND dialog) {
    if (!watchingKey_) return;
    const std::u16string text = Page_text(dialog, IDC_SERVER_KEY);
    // With no or one character left, the mask was deleted or replaced in one go, so the text is
    // already a clean start and watching ends.
    if (text.size() < 2) {
      watchingKey_ = false;
      return;
    }
    if (text == std::u16string(maskLength_, u'*')) return;
    // Must be cleared before the text is set below, since that sends EN_CHANGE and enters this
    // method again.
    watchingKey_ = false;
    // With the mask ******** and a k typed in its middle, the text is cut to k. When an asterisk
    // was merely deleted there is no other character, and the field is emptied.
    const size_t first = text.find_first_not_of(u'*');
    const std::u16string kept = first == std::u16string::npos ? u"" : text.substr(first, 1);
    SetDlgItemTextW(dialog, IDC_SERVER_KEY, kept.c_str());
    // Setting the text puts the caret at the start; it is moved behind the kept character so that
    // typing goes on from there.
    SendDlgItemMessageW(dialog, IDC_SERVER_KEY, EM_SETSEL, kept.size(), kept.size());
  }

  // Returns false in every case, so that Collect can show the message, move the focus and fail in
  // one statement.
  bool Refuse(HWND dialog, int id, const char16_t* text, const char16_t* caption) {
    Say(dialog, text, caption);
    SetFocus(GetDlgItem(dialog, id));
    return false;
  }

  // The dialog's values into `entry`, each as its check passes. With
  // `checks` off (Cancel) only the reconnect string can fail.
  bool Collect(HWND dialog, FerrogateServerEntry& entry, bool checks) {
    const std::u16string address = Page_text(dialog, IDC_SERVER_ADDRESS);
    Store_page_field(dialog, IDC_SERVER_ADDRESS, entry.Ferrogate_szAddr, sizeof entry.Ferrogate_szAddr, 50);
    if (checks && address.empty())
      return Refuse(dialog, IDC_SERVER_ADDRESS, u"The Address field must contain a value.", u"Invalid Address");
    if (checks && !Validate_host_address(address.c_str(), dialog)) {
      SetFocus(GetDlgItem(dialog, IDC_SERVER_ADDRESS));
      return false;
    }
    const UINT port = Number(dialog, IDC_SERVER_PORT);
    entry.Ferrogate_nPort = WORD(port);
    if (checks && !Validate_host_port(port, dialog)) {
      SetFocus(GetDlgItem(dialog, IDC_SERVER_PORT));
      return false;
    }
    if (entry.Ferrogate_nType > 2) {
      entry.Ferrogate_nDisconnect = ChosenValue(dialog, IDC_SERVER_DISCONNECT, 2);
      // Parsed into a local buffer, so that a string with an error leaves the entry's own string
      // and length untouched.
      BYTE bytes[kReconnectStringSize];
      int length = 0, position = 0;
      const ReconnectParse parsed =
          Parse_reconnect_string(Page_text(dialog, IDC_SERVER_RECONNECT), bytes, &length, &position);
      if (parsed != ReconnectParse::kOk) {
        const std::u16string text = Reconnect_string_error(parsed, position);
        return Refuse(dialog, IDC_SERVER_RECONNECT, text.c_str(), u"Invalid String");
      }
      // Clears the whole field first, so that a shorter string leaves no bytes of the longer one
      // behind it.
      std::memset(entry.Ferrogate_nReconnectString, 0, sizeof entry.Ferrogate_nReconnectString);
      std::memcpy(entry.Ferrogate_nReconnectString, bytes, size_t(length));
      entry.reconnectLength = WORD(length);
    }
    const bool ssl = Config_services().is_ssl_extension_loaded() && Checked(dialog, IDC_SERVER_SSL);
    // 0 is no SSL, 1 is SSL and 2 is SSL with the second box ticked as well. The value 2 also
    // needs a valid certificate list; without one a ticked box gives 1.
    entry.Ferrogate_nSslSupport =
        !ssl ? 0 : (Config_services().is_ssl_cert_list_valid() && Checked(dialog, IDC_SERVER_SSL_CHECK)) ? 2 : 1;
    // Just type 4 keeps a custom key. For other types, or with the box unticked, the branch below
    // clears the key's type, length and bytes together.
    if (entry.Ferrogate_nType == 4 && Checked(dialog, IDC_SERVER_ENCRYPTION)) {
      const std::u16string key = Page_text(dialog, IDC_SERVER_KEY).substr(0, kKeyTextLimit);
      // The mask still standing means that the key was not touched. Its digest must then be left
      // alone, or the asterisks themselves would be digested as the new key. The length is read
      // from entry_ before it is written below, which matters on OK, where both are the same
      // object.
      const bool unchanged = maskLength_ > 0 && key == std::u16string(maskLength_, u'*') &&
                             key.size() == entry_->Ferrogate_nEncryptionKeyLength;
      if (checks && !Is_valid_custom_key(key))
        return Refuse(dialog, IDC_SERVER_KEY,
                      u"The key for Custom Encryption must be at least 8 characters long, consist of only ASCII "
                      u"characters, and not include any quote characters.",
                      u"Custom Encryption Error");
      entry.Ferrogate_nEncryptionType = kCustomEncryption;
      if (!unchanged) {
        const std::string bytes = qx::Narrow(key.c_str());
        // The key was cut to 127 characters above, so the length of an ASCII key fits in a BYTE.
        entry.Ferrogate_nEncryptionKeyLength = BYTE(bytes.size());
        Custom_key_digest(bytes.data(), int(bytes.size()), entry.Ferrogate_nEncryptionKey);
      }
    } else {
      entry.Ferrogate_nEncryptionType = 0;
      entry.Ferrogate_nEncryptionKeyLength = 0;
      std::memset(entry.Ferrogate_nEncryptionKey, 0, sizeof entry.Ferrogate_nEncryptionKey);
      // Reached when no custom key is in use, so for an SSH profile SSL is the one protection left
      // and may not be off.
      if (checks && ssh_ && entry.Ferrogate_nSslSupport == 0)
        return Refuse(dialog, IDC_SERVER_ENCRYPTION,
                      u"Custom Encryption or SSL must be used when connecting to a SSH server using Ferrogate.",
                      u"SSH Error");
    }
    return true;
  }

  // Collects into a copy without the checks, so that a half-filled dialog can be given up, and
  // asks before closing when the copy differs from the entry. Any answer but Yes keeps the dialog
  // open.
  void Cancel(HWND dialog) {
    FerrogateServerEntry changed = *entry_;
    if (!Collect(dialog, changed, false)) return;
    if (!Same_ferrogate_entry(changed, *entry_) &&
        Message_box(dialog, u"Do you want to discard all changes?", u"Discard Changes?", MB_YESNO) != IDYES)
      return;
    EndDialog(dialog, IDCANCEL);
  }

  FerrogateServerEntry* entry_;
  bool ssh_;
  bool watchingKey_ = false;
  size_t maskLength_ = 0;
};

// ---------------------------------------------------------------------------
// Ferrogate servers page

constexpr int kTypeCombos[kFerrogateServerCount] = {IDC_SERVER1_TYPE, IDC_SERVER2_TYPE, IDC_SERVER3_TYPE};
constexpr int kSettingsButtons[kFerrogateServerCount] = {IDC_SERVER1_SETTINGS, IDC_SERVER2_SETTINGS,
                                                         IDC_SERVER3_SETTINGS};
// The page works on a copy of the profile until the sheet is confirmed.
HostProfile g_ferrogateCopy;

// How many servers from the first on are set, as the combos show them.
int SetServers(HWND page) {
  // Counting stops at the first None: with Version 4.x, None, Version 4.x the result is 1, and the
  // third server does not count.
  int set = 0;
  while (set < kFerrogateServerCount && ChosenValue(page, kTypeCombos[set]) != 0) ++set;
  return set;
}

// Opens the servers one after another: a server's type can be chosen once the one before it is
// set, and its settings once it has a type itself. This keeps the person from leaving a gap in the
// list.
void EnableServers(HWND page) {
  const int set = SetServers(page);
  Enable(page, IDC_SERVER1_SETTINGS, set >= 1);
  Enable(page, IDC_SERVER2_LABEL, set >= 1);
  Enable(page, IDC_SERVER2_TYPE, set >= 1);
  Enable(page, IDC_FERROGATE_ONLY, set >= 1);
  Enable(page, IDC_SERVER2_SETTINGS, set >= 2);
  Enable(page, IDC_SERVER3_LABEL, set >= 2);
  Enable(page, IDC_SERVER3_TYPE, set >= 2);
  Enable(page, IDC_SERVER3_SETTINGS, set >= 3);
}

void FillFerrogate(HWND page, const HostProfile& profile) {
  // The other functions of this page work on this one copy, so the page must be filled before they
  // run, and two such pages at once would share it.
  g_ferrogateCopy = profile;
  HostProfile& copy = g_ferrogateCopy;
  for (int i = 0; i < kFerrogateServerCount; ++i) {
    HWND combo = GetDlgItem(page, kTypeCombos[i]);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const Choice& choice : kServerTypes) {
      // An SSH profile is offered just None and Version 4.x; the values 1, 2 and 3 are left out.
      // Rows and table positions then differ, so the value is read from the item data.
      if (copy.bSshEnable && choice.value != 0 && choice.value <= 3) continue;
      const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(choice.text));
      SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), choice.value);
      if (choice.value == copy.servers[i].Ferrogate_nType) SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
    }
    // A stored type that is not offered, such as 2 in an SSH profile, selects nothing; the first
    // row, None, is then chosen so that each combo has a value.
    if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR) SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  Check(page, IDC_FERROGATE_ONLY, copy.servers[0].Ferrogate_nType != 0 && copy.bUseFerrogateOnly);
  EnableServers(page);
}

// Takes the types from the combos into the copy, setting those after the first None to 0, then
// checks the servers in use. StoreFerrogate reads the copy and not the page, so a newly chosen
// type reaches the profile by way of this function.
bool LeaveFerrogate(HWND page) {
  HostProfile& copy = g_ferrogateCopy;
  const int set = SetServers(page);
  for (int i = 0; i < kFerrogateServerCount; ++i)
    copy.servers[i].Ferrogate_nType = i < set ? ChosenValue(page, kTypeCombos[i]) : 0;
  copy.bUseFerrogateOnly = set >= 1 && Checked(page, IDC_FERROGATE_ONLY) ? 1 : 0;
  for (int i = 0; i < set; ++i) {
    const FerrogateServerEntry& entry = copy.servers[i];
    // Choosing a type alone sets no address or port. A server whose settings were not filled in is
    // caught here, and its settings button is the control refused.
    if (entry.Ferrogate_szAddr[0] && entry.Ferrogate_nPort != 0) continue;
    const std::u16string text = u"The settings for Ferrogate Server " + std::u16string(1, char16_t(u'1' + i)) +
                                u" are not valid.";
    Say(page, text.c_str(), u"Error");
    Page_refuses(page, kSettingsButtons[i]);
    return false;
  }
  return true;
}

// Copies just the Ferrogate fields back. Assigning the whole copy would overwrite what other pages
// have changed in the profile since this one was filled. All three entries are copied; serverCount
// tells how many are in use.
void StoreFerrogate(HWND, HostProfile& profile) {
  const HostProfile& copy = g_ferrogateCopy;
  int count = 0;
  while (count < kFerrogateServerCount && copy.servers[count].Ferrogate_nType != 0) ++count;
  profile.bUseFerrogateOnly = copy.bUseFerrogateOnly;
  profile.serverCount = BYTE(count);
  for (int i = 0; i < kFerrogateServerCount; ++i) profile.servers[i] = copy.servers[i];
}

void FerrogateCommand(HWND page, WORD id, WORD code) {
  for (int i = 0; i < kFerrogateServerCount; ++i) {
    if (id == kTypeCombos[i] && code == CBN_SELCHANGE) EnableServers(page);
    if (id == kSettingsButtons[i] && code == BN_CLICKED) {
      FerrogateServerEntry& entry = g_ferrogateCopy.servers[i];
      // The combo's type goes into the entry before the dialog opens, since the dialog decides by
      // it which fields apply. On OK the dialog has written into the copy, so its result is not
      // needed.
      entry.Ferrogate_nType = ChosenValue(page, kTypeCombos[i]);
      Edit_ferrogate_server(page, &entry, g_ferrogateCopy.bSshEnable != 0);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The reconnect string and the custom key

std::u16string Reconnect_string_error(ReconnectParse result, int position) {
  const std::u16string at = qx::Widen(std::to_string(position).c_str());
  const std::u16string hint = u".\n(Use %XX to represent the character with a hexadecimal value of XX.)";
  switch (result) {
    case ReconnectParse::kBadEscape:
      return u"The reconnect string contains an invalid character at position " + at + hint;
    case ReconnectParse::kWideCharacter:
      return u"The reconnect string contains an invalid (UNICODE) character at position " + at + hint;
    case ReconnectParse::kTooLong:
      return u"The reconnect string is too long: it can hold at most 512 bytes.";
    case ReconnectParse::kOk: break;
  }
  return {};
}

// The length is compared before the reconnect bytes, so the memcmp reads as many bytes as both
// entries use and ignores the rest. The address is compared over its whole buffer, including what
// follows the terminator.
bool Same_ferrogate_entry(const FerrogateServerEntry& a, const FerrogateServerEntry& b) {
  return a.Ferrogate_nType == b.Ferrogate_nType && a.Ferrogate_nDisconnect == b.Ferrogate_nDisconnect &&
         a.Ferrogate_nSslSupport == b.Ferrogate_nSslSupport &&
         std::memcmp(a.Ferrogate_szAddr, b.Ferrogate_szAddr, sizeof a.Ferrogate_szAddr) == 0 &&
         a.Ferrogate_nPort == b.Ferrogate_nPort && a.reconnectLength == b.reconnectLength &&
         std::memcmp(a.Ferrogate_nReconnectString, b.Ferrogate_nReconnectString, a.reconnectLength) == 0 &&
         a.Ferrogate_nEncryptionType == b.Ferrogate_nEncryptionType &&
         std::memcmp(a.Ferrogate_nEncryptionKey, b.Ferrogate_nEncryptionKey, kFerrogateKeySize) == 0 &&
         a.Ferrogate_nEncryptionKeyLength == b.Ferrogate_nEncryptionKeyLength &&
         a.Ferrogate_nNoClientAutoReconnect == b.Ferrogate_nNoClientAutoReconnect;
}

int Edit_ferrogate_server(HWND owner, FerrogateServerEntry* entry, bool sshProfile) {
  // The dialog object lives on the stack, which is enough because the call below is modal and
  // returns after the dialog has closed.
  CFerrogateServerDialog dialog(entry, sshProfile);
  return int(Run_modal_dialog(owner, IDD_FERROGATE_SERVER, &dialog, Get_resource_module()));
}

// Makes one page procedure from its functions. The profile pointer is static so that it lasts from
// one message to the next, and each page has its own; two windows of the same page would share it.
#define QX_PROFILE_PAGE(name, fill, store, leave, command)                          \
  INT_PTR CALLBACK name(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {   \
    static HostProfile* profile = nullptr;                                         \
    static const ProfilePageKind kind = {fill, store, leave, command};             \
    return Run_profile_page(page, message, wParam, lParam, profile, kind);         \
  }

// A nullptr means that the page has no check of its own or handles no commands, as on the two SSH
// pages for options and login.
QX_PROFILE_PAGE(Ssh_tunnel_page_proc, FillTunnel, StoreTunnel, LeaveTunnel, nullptr)
QX_PROFILE_PAGE(Ssh_options_page_proc, FillSshOptions, StoreSshOptions, nullptr, nullptr)
QX_PROFILE_PAGE(Proxy_page_proc, FillProxy, StoreProxy, LeaveProxy, ProxyCommand)
QX_PROFILE_PAGE(Ssh_login_page_proc, FillSshLogin, StoreSshLogin, nullptr, nullptr)
QX_PROFILE_PAGE(Ferrogate_page_proc, FillFerrogate, StoreFerrogate, LeaveFerrogate, FerrogateCommand)
