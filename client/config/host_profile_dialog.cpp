// The host profile dialogs. One edit buffer holds the profile being edited
// until the user saves it; profiles.dat, the per-host blocks and
// WEBDATA.BIN follow every saved change.
#include "client/config/host_profile_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

#include "client/config/config_services.h"
#include "client/config/host_config_files.h"
#include "client/config/host_dialog_ids.h"
#include "client/config/host_profile_files.h"
#include "client/config/host_profile_list.h"
#include "client/config/webdata_carry.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/folder_paths.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/terminal/terminal_types.h"

namespace {

constexpr int kAliasLimit = 50;
constexpr int kAddressLimit = 50;
// Besides limiting the edit control, this sizes the buffer in ControlText, so a larger limit here
// also widens what is read back.
constexpr int kWebAddressLimit = 500;
// Five digits let through values up to 99999, so Validate_host_port still has to check the range.
constexpr int kPortDigits = 5;
constexpr WORD kTelnetPort = 23;
constexpr WORD kSslPort = 992;
constexpr WORD kSshPort = 22;
constexpr WORD kKovPort = 8892;
constexpr char16_t kWebAddressStart[] = u"http://";
constexpr char16_t kSelectionError[] = u"Selection Error";
constexpr char16_t kInvalidAddress[] = u"Invalid Address";

// The mode of the dialog on show. RunEdit replaces it while the edit dialog runs and puts it back,
// because the list dialog underneath branches on its own mode.
int g_nMode = 0;
// FillEditDialog loads it, Validate_host_profile_fields copies the controls into it, and SaveEdit
// copies it to the stored profile. It keeps its contents after the dialog closes.
HostProfile g_editBuffer;
bool g_bTypeChanged = false;  // the edit dialog closed to come back in the other family
bool g_bShownAgain = false;   // ... and is being shown again
// The WEB address typed before a change to the telnet family, for a change
// back: the change clears the bytes it lies in.
std::string g_typedWebAddress;
// Whether the tunnel box was enabled after the last pass of the SSH rules. ApplySshRules compares
// with it to clear the box just when it becomes available, not on every later click.
bool g_bTunnelWasEnabled = false;
// The default type and port are what a new profile starts with; NothingEntered compares against
// both to see whether the user has changed anything.
int g_nDefaultType = 0;
WORD g_wDefaultPort = kTelnetPort;

// Returns a reference, so callers assign through it to change the session's host. The clamp keeps
// an out-of-range session inside the four entries: -1 uses entry 0 and 7 uses entry 3.
int& SessionHost() { return g_anSessionHostIndex[std::clamp(g_nActiveSession, 0, 3)]; }
// The host the chooser marks: the session's, or the one it had before it
// closed.
int MarkedHost() {
  // The earlier host stands in just in choose mode. In the other modes a negative index is
  // returned as it is, and nothing is marked for it.
  if (SessionHost() >= 0 || g_nMode != kHostDialogChoose) return SessionHost();
  return Session_last_host(std::clamp(g_nActiveSession, 0, 3));
}

bool IsWebType(int typeIndex) { return typeIndex == kWebTerminalType; }
// The table is ordered by family, so index ranges decide the family. The -1 of SelectedType or
// BufferType falls in neither this range nor the VT one.
bool IsIbmType(int typeIndex) { return typeIndex >= 0 && typeIndex < kFirstVtHpTerminalType; }
bool IsVtType(int typeIndex) { return typeIndex >= kFirstVtHpTerminalType && typeIndex <= kLastVtHpTerminalType; }

WORD DefaultPortOf(const char* typeName) {
  return Compare_no_case(typeName, "KOV-BLOCK") == 0 || Compare_no_case(typeName, "KOV-CHAR") == 0 ? kKovPort
                                                                                                     : kTelnetPort;
}

std::u16string Wide(const char* text) { return qx::Widen(text ? text : ""); }

std::u16string ControlText(HWND dialog, int id) {
  // Zero-filled, so a control that the template lacks reads as empty text. The 502 units hold the
  // longest web address with its terminator.
  WCHAR text[kWebAddressLimit + 2] = {};
  GetDlgItemTextW(dialog, id, text, int(std::size(text)));
  return text;
}

// A control's text into a narrow field of `size` bytes (cut to fit).
void TakeText(HWND dialog, int id, char* field, int size) {
  const std::u16string text = ControlText(dialog, id);
  // Clearing first leaves no tail of a longer earlier value behind the new text, and the last byte
  // is set to zero whatever the conversion wrote.
  std::memset(field, 0, size_t(size));
  Wide_to_narrow(field, text.c_str(), size);
  field[size - 1] = '\0';
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }
// The edit templates differ in their controls, so the SSL, SSH and port code asks for a control
// before acting on it.
bool HasControl(HWND dialog, int id) { return GetDlgItem(dialog, id) != nullptr; }

int Ask(HWND owner, const WCHAR* text, const WCHAR* caption) {
  // Callers compare the answer with IDYES, so any other result, a failed box included, counts as
  // no.
  return Message_box(owner, text, caption, MB_YESNO | MB_ICONQUESTION);
}
void Tell(HWND owner, const WCHAR* text, const WCHAR* caption) {
  Message_box(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

void CentreOver(HWND dialog, HWND owner) {
  RECT area, own;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // A visible owner replaces the work area as the frame to centre in. A hidden one does not, so
  // the edit dialog opened by AddProfile, which hides the list first, is centred on the screen.
  if (owner && IsWindowVisible(owner) && GetWindowRect(owner, &own)) area = own;
  RECT rect;
  GetWindowRect(dialog, &rect);
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // Half the spare space goes on either side: in an area 800 wide a dialog of 300 starts 250 from
  // the left edge.
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// profiles.dat of the configuration folder; a failure is told to the user,
// and the list in memory keeps the change.
void SaveProfiles(HWND owner) {
  char path[kFolderPathSize];
  // A path that cannot be built and a write that fails take the same way out: a warning in the log
  // and a message.
  if (Config_folder_path("profiles.dat", path, sizeof path) && Write_host_profiles(path, g_pHostProfiles) == 0)
    return;
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_SHELL, "profiles.dat could not be written");
  Tell(owner, u"The host profiles could not be saved.", u"Host Profiles");
}

// ---------------------------------------------------------------------------
// Terminal types

// The selected type of the combo box, as a table index (-1 none).
int SelectedType(HWND dialog) {
  const LRESULT item = SendDlgItemMessageW(dialog, IDC_HOST_TYPE, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return -1;
  // The item data holds the table index, because the position in the box can differ from it. The
  // entry FillTypes adds for an unknown type carries -1 and so reads as no selection.
  return int(SendDlgItemMessageW(dialog, IDC_HOST_TYPE, CB_GETITEMDATA, WPARAM(item), 0));
}

// Looks the name up anew each time, so the answer changes as soon as the type name in the buffer
// is overwritten. ChangeOfFamily depends on that order.
int BufferType() { return Terminal_type_index(g_editBuffer.telnet_terminal_type); }

void FillTypes(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_HOST_TYPE);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const int current = BufferType();
  int names = 0;
  for (int index = 0; index < kTerminalTypeCount; ++index) {
    // Unnamed table slots are left out, but index still counts them, so the item data stays a true
    // table index.
    if (!g_TerminalTypes[size_t(index)].name[0]) continue;
    const std::u16string name = Wide(g_TerminalTypes[size_t(index)].name);
    const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), LPARAM(index));
    if (index == current) SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
    ++names;
  }
  // A type the file holds that is none of these shows as it stands, marked,
  // rather than as an empty box; kept unless another is chosen.
  if (current < 0 && g_editBuffer.telnet_terminal_type[0]) {
    // One byte longer than the field and zeroed, so a name that fills the whole field still ends
    // in a terminator.
    char held[sizeof g_editBuffer.telnet_terminal_type + 1] = {};
    std::memcpy(held, g_editBuffer.telnet_terminal_type, sizeof g_editBuffer.telnet_terminal_type);
    const std::u16string shown = Wide(held) + u" (not a known type)";
    // Inserted at position 0 rather than added, which puts it at the top even if the box sorts its
    // entries.
    const LRESULT item = SendMessageW(combo, CB_INSERTSTRING, 0, LPARAM(shown.c_str()));
    // With -1 here Validate_host_profile_fields sees no chosen type and leaves the held name in
    // the buffer untouched.
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), LPARAM(-1));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
    names += 2;  // the held one and at least one to choose instead
  }
  // A single name offers no choice, so the box is greyed. One known type counts 1 and is disabled;
  // the same type beside a held unknown one counts 3 and is enabled.
  EnableWindow(combo, names > 1);
}

// ---------------------------------------------------------------------------
// The edit dialog's check boxes

WORD PortShown(HWND dialog) { return WORD(GetDlgItemInt(dialog, IDC_HOST_PORT, nullptr, FALSE)); }

void ChangePort(HWND dialog, WORD from, WORD to, UINT messageId) {
  // The port moves only if it still shows the usual number of the old setting. Going from 23 to 22
  // changes a 23, while a port the user typed, such as 2323, stays without a message.
  if (!HasControl(dialog, IDC_HOST_PORT) || PortShown(dialog) != from) return;
  SetDlgItemInt(dialog, IDC_HOST_PORT, to, FALSE);
  Error_box_by_id(dialog, messageId);
}

// SSH against SSL, the tunnel against the type, and (when the user acted)
// the port that follows SSH.
void ApplySshRules(HWND dialog, bool clicked) {
  // Runs after a click on either SSH box, after a change of type, and from ApplySslRules when SSL
  // is off. Enabled states are worked out first; the port follows last, from the marks as they
  // then stand.
  if (!HasControl(dialog, IDC_HOST_SSH)) return;
  const int type = SelectedType(dialog);
  const bool ibm = IsIbmType(type), sshExtension = Config_services().is_ssh_extension_loaded() != 0;
  const bool sslOn = HasControl(dialog, IDC_HOST_SSL) && Checked(dialog, IDC_HOST_SSL);
  if (clicked && !sshExtension && Checked(dialog, IDC_HOST_SSH))
    Tell(dialog,
         u"The SSH package must be installed to use SSH support that does not connect through Ferrogate.",
         u"SSH Support");
  bool tunnelEnabled = false;
  if (sshExtension) {
    // SSL and SSH exclude each other, so each box is enabled only while the other is clear.
    Enable(dialog, IDC_HOST_SSH, !sslOn);
    const bool sshOn = Checked(dialog, IDC_HOST_SSH);
    if (sshOn && ibm) {
      // An IBM type uses SSH only through the tunnel. The box is ticked for the user and, since
      // tunnelEnabled stays false, greyed so that it cannot be cleared.
      Check(dialog, IDC_HOST_SSH_TUNNEL, true);
    } else {
      tunnelEnabled = sshOn;
      // Ticking SSH makes the tunnel box available and clears an old mark. When the user then
      // ticks the tunnel, the saved flag is already true and the mark stays; without the flag that
      // click would undo itself.
      if (tunnelEnabled && !g_bTunnelWasEnabled) Check(dialog, IDC_HOST_SSH_TUNNEL, false);
      if (!sshOn) Check(dialog, IDC_HOST_SSH_TUNNEL, false);
    }
  } else {
    // Without the SSH package just the VT types may tick SSH, and for them the tunnel is cleared
    // and greyed as well.
    if (IsVtType(type)) {
      Enable(dialog, IDC_HOST_SSH, !sslOn);
    } else {
      Check(dialog, IDC_HOST_SSH, false);
      Enable(dialog, IDC_HOST_SSH, false);
    }
    Check(dialog, IDC_HOST_SSH_TUNNEL, false);
  }
  Enable(dialog, IDC_HOST_SSH_TUNNEL, tunnelEnabled);
  // Recorded on every pass, so that the next one can tell a box that has just become available
  // from one that already was.
  g_bTunnelWasEnabled = tunnelEnabled;
  if (HasControl(dialog, IDC_HOST_SSL) && Config_services().is_ssl_extension_loaded())
    Enable(dialog, IDC_HOST_SSL, !Checked(dialog, IDC_HOST_SSH));
  // A pass that merely refreshes the boxes must not move the port or show its message.
  if (!clicked) return;
  const bool sshOn = Checked(dialog, IDC_HOST_SSH), tunnel = Checked(dialog, IDC_HOST_SSH_TUNNEL);
  // Direct SSH goes to port 22, but with a tunnel the host itself keeps the telnet port. From 23,
  // ticking SSH gives 22, and ticking the tunnel afterwards gives 23 again.
  if (sshOn && !tunnel) ChangePort(dialog, kTelnetPort, kSshPort, IDS_PORT_SSH_ON);
  else ChangePort(dialog, kSshPort, kTelnetPort, IDS_PORT_SSH_OFF);
}

void ApplySslRules(HWND dialog, bool clicked) {
  if (!HasControl(dialog, IDC_HOST_SSL)) return;
  const bool sslOn = Checked(dialog, IDC_HOST_SSL);
  const bool certificates = Config_services().is_ssl_cert_list_valid() != 0;
  // The certificate check needs both SSL and a valid certificate list; when either is lacking, the
  // box is greyed and its mark removed.
  Enable(dialog, IDC_HOST_SSL_CHECK, sslOn && certificates);
  if (!sslOn || !certificates) Check(dialog, IDC_HOST_SSL_CHECK, false);
  // With SSL off the SSH box is not simply enabled: ApplySshRules decides, since the answer also
  // depends on the type and on the SSH package.
  if (sslOn) Enable(dialog, IDC_HOST_SSH, false);
  else ApplySshRules(dialog, false);
  if (!clicked) return;
  // Ticking SSL turns 23 into 992 and clearing it turns 992 into 23; any other port is left alone.
  if (sslOn) ChangePort(dialog, kTelnetPort, kSslPort, IDS_PORT_SSL_ON);
  else ChangePort(dialog, kSslPort, kTelnetPort, IDS_PORT_SSL_OFF);
}

// ---------------------------------------------------------------------------
// The edit dialog

bool BufferIsWeb() { return IsWebType(BufferType()); }

void FillEditDialog(HWND dialog) {
  // On a return after a change of family the buffer already holds what ChangeOfFamily prepared,
  // and loading the stored or default profile would throw it away.
  if (!g_bShownAgain) {
    if (g_nMode == kHostDialogEdit) {
      const HostProfile* stored = Get_host_profile(SessionHost());
      if (stored) g_editBuffer = *stored;
    } else {
      Init_host_profile(&g_editBuffer);
      std::strncpy(g_editBuffer.telnet_terminal_type, g_TerminalTypes[size_t(g_nDefaultType)].name,
                   sizeof g_editBuffer.telnet_terminal_type - 1);
      g_editBuffer.port_number = g_wDefaultPort;
    }
  }
  // Used up here, so a later dialog loads its profile afresh. EditDialogProc therefore reads the
  // flag before it calls this.
  g_bShownAgain = false;
  SendDlgItemMessageW(dialog, IDC_HOST_ALIAS, EM_LIMITTEXT, kAliasLimit, 0);
  SetDlgItemTextW(dialog, IDC_HOST_ALIAS, Wide(g_editBuffer.server_alias_name).c_str());
  if (BufferIsWeb()) {
    SendDlgItemMessageW(dialog, IDC_HOST_ADDRESS, EM_LIMITTEXT, kWebAddressLimit, 0);
    const std::u16string start = Wide(g_editBuffer.szWebAddress);
    // An empty address is shown as the bare scheme to type after. NothingEntered and
    // Validate_host_profile_fields both treat that bare text as no address.
    SetDlgItemTextW(dialog, IDC_HOST_ADDRESS, start.empty() ? kWebAddressStart : start.c_str());
  } else {
    SendDlgItemMessageW(dialog, IDC_HOST_ADDRESS, EM_LIMITTEXT, kAddressLimit, 0);
    SendDlgItemMessageW(dialog, IDC_HOST_PORT, EM_LIMITTEXT, kPortDigits, 0);
    SetDlgItemTextW(dialog, IDC_HOST_ADDRESS, Wide(g_editBuffer.server_ip_address).c_str());
    // Port 0, which saving a WEB profile leaves behind, is shown as 23 when such a profile is
    // changed to a telnet type.
    SetDlgItemInt(dialog, IDC_HOST_PORT, g_editBuffer.port_number ? g_editBuffer.port_number : kTelnetPort, FALSE);
  }
  FillTypes(dialog);

  const int type = BufferType();
  // Without the SSL package the buffer's SSL setting is dropped before the boxes are filled from
  // it.
  if (!Config_services().is_ssl_extension_loaded()) g_editBuffer.nSslSupport = 0;
  if (HasControl(dialog, IDC_HOST_SSL)) {
    // The field holds 0 for off, 1 for SSL alone and 2 for SSL with the certificate check.
    // Validate_host_profile_fields writes the same three values, and anything else shows as off.
    const bool sslOn = g_editBuffer.nSslSupport == 1 || g_editBuffer.nSslSupport == 2;
    Check(dialog, IDC_HOST_SSL, sslOn);
    const bool certificates = Config_services().is_ssl_cert_list_valid() != 0;
    Enable(dialog, IDC_HOST_SSL_CHECK, sslOn && certificates);
    Check(dialog, IDC_HOST_SSL_CHECK, sslOn && certificates && g_editBuffer.nSslSupport == 2);
    // SSH greys the SSL box only while SSL is off; a ticked box stays usable so that it can be
    // cleared.
    if (!sslOn) Enable(dialog, IDC_HOST_SSL, !g_editBuffer.bSshEnable);
  }
  if (HasControl(dialog, IDC_HOST_SSH)) {
    const bool sslOn = HasControl(dialog, IDC_HOST_SSL) && Checked(dialog, IDC_HOST_SSL);
    Check(dialog, IDC_HOST_SSH, g_editBuffer.bSshEnable != 0);
    if (g_editBuffer.bSshEnable) {
      const bool tunnelEnabled = Config_services().is_ssh_extension_loaded() && !IsIbmType(type);
      Enable(dialog, IDC_HOST_SSH_TUNNEL, tunnelEnabled);
      // An IBM type shows the tunnel ticked whatever the profile stores, in line with
      // ApplySshRules.
      Check(dialog, IDC_HOST_SSH_TUNNEL, IsIbmType(type) || (tunnelEnabled && g_editBuffer.bSshTunnel));
      // Seeds the flag from the loaded profile; otherwise the first click would look like the box
      // becoming available and clear a stored tunnel mark.
      g_bTunnelWasEnabled = tunnelEnabled;
    } else {
      Enable(dialog, IDC_HOST_SSH_TUNNEL, false);
      Enable(dialog, IDC_HOST_SSH, !sslOn);
      g_bTunnelWasEnabled = false;
    }
    // Comes last because it overrides the enabling above: without the package a type outside the
    // VT range cannot use SSH.
    if (!Config_services().is_ssh_extension_loaded() && !IsVtType(type)) Enable(dialog, IDC_HOST_SSH, false);
  }
}

// A change of family closes the dialog so that it comes back with the
// template of the new family; the WEB and telnet fields share bytes, so
// they are cleared. What was typed in either family comes back with it.
bool ChangeOfFamily(HWND dialog) {
  const int chosen = SelectedType(dialog);
  // No chosen type, or one of the same family, leaves the dialog open. False tells the caller to
  // apply the SSH rules instead.
  if (chosen < 0 || IsWebType(chosen) == BufferIsWeb()) return false;
  // The buffer still names the old type here, so this asks which template's controls are on show.
  // The new name may be written only after they have been read.
  if (BufferIsWeb()) {
    TakeText(dialog, IDC_HOST_ADDRESS, g_editBuffer.szWebAddress, sizeof g_editBuffer.szWebAddress);
    g_typedWebAddress = g_editBuffer.szWebAddress;
  } else {
    TakeText(dialog, IDC_HOST_ADDRESS, g_editBuffer.server_ip_address, sizeof g_editBuffer.server_ip_address);
    BOOL translated = FALSE;
    const UINT port = GetDlgItemInt(dialog, IDC_HOST_PORT, &translated, FALSE);
    // A port that is not a number or does not fit 16 bits is passed over, and the buffer keeps the
    // one it had.
    if (translated && port <= 65535) g_editBuffer.port_number = WORD(port);
  }
  std::memset(g_editBuffer.telnet_terminal_type, 0, sizeof g_editBuffer.telnet_terminal_type);
  std::strncpy(g_editBuffer.telnet_terminal_type, g_TerminalTypes[size_t(chosen)].name,
               sizeof g_editBuffer.telnet_terminal_type - 1);
  TakeText(dialog, IDC_HOST_ALIAS, g_editBuffer.server_alias_name, sizeof g_editBuffer.server_alias_name);
  // Clears by address everything from bSshEnable up to and including szHttpsProxyPassword. The
  // order of the fields in HostProfile therefore matters: a field moved into this span is lost on
  // a change of family.
  auto* first = reinterpret_cast<BYTE*>(&g_editBuffer.bSshEnable);
  auto* last = reinterpret_cast<BYTE*>(&g_editBuffer.szHttpsProxyPassword) + sizeof g_editBuffer.szHttpsProxyPassword;
  std::memset(first, 0, size_t(last - first));
  // Put back after the clearing, which would otherwise wipe it. On the first change to WEB the
  // remembered text is empty, and FillEditDialog shows the bare scheme.
  if (IsWebType(chosen))
    std::strncpy(g_editBuffer.szWebAddress, g_typedWebAddress.c_str(), sizeof g_editBuffer.szWebAddress - 1);
  g_bTypeChanged = true;
  // Ends like a cancel, but without the question about discarding changes. RunEdit tells the two
  // apart by g_bTypeChanged, not by the result.
  EndDialog(dialog, IDCANCEL);
  return true;
}

// What a WEB profile does not use: the editor keeps it empty.
void Clear_telnet_fields(HostProfile& profile) {
  // Validation applies this to the edit buffer and CancelEdit to a copy of the stored profile.
  // Both must clear the same fields, or an untouched WEB profile would seem changed.
  std::memset(profile.server_ip_address, 0, sizeof profile.server_ip_address);
  profile.port_number = 0;
  profile.serverCount = 0;
  profile.nSslSupport = 0;
  profile.bSshEnable = 0;
}

bool SameProfile(const HostProfile& a, const HostProfile& b) {
  // The comparison is of the images Host_profile_to_image makes, not of the structs, so a
  // difference that the image does not carry is no change. The buffers are static and shared, so
  // calls must not overlap.
  static BYTE left[kHostProfileImageSize], right[kHostProfileImageSize];
  Host_profile_to_image(&a, left);
  Host_profile_to_image(&b, right);
  return std::memcmp(left, right, sizeof left) == 0;
}

bool NothingEntered() {
  // For a new WEB profile the bare scheme counts as nothing typed. The changed type alone does not
  // count either, whereas a telnet profile must also still have the default type and port.
  if (BufferIsWeb())
    return (!g_editBuffer.szWebAddress[0] || Compare_no_case(g_editBuffer.szWebAddress, "http://") == 0) &&
           !g_editBuffer.server_alias_name[0];
  return !g_editBuffer.server_ip_address[0] && !g_editBuffer.server_alias_name[0] &&
         g_editBuffer.port_number == g_wDefaultPort && BufferType() == g_nDefaultType;
}

void SaveEdit(HWND dialog) {
  // Copies the controls into the buffer and stops at the first bad one with a message. Nothing is
  // stored before this has passed, and the dialog stays open for a correction.
  if (!Validate_host_profile_fields(dialog, 1)) return;
  // A tunnel needs an address that begins with a letter or digit and a port other than 0. The cast
  // is needed because isalnum is undefined for negative char values.
  if (g_editBuffer.bSshEnable && g_editBuffer.bSshTunnel &&
      (!std::isalnum(static_cast<unsigned char>(g_editBuffer.szSshTunnelAddress[0])) ||
       g_editBuffer.nSshTunnelPort == 0)) {
    Tell(dialog,
         u"The SSH Tunnel information needs to be added.  Press the \"Config\" button and enter the information on "
         u"the \"SSH Tunnel\" page.",
         u"SSH Error");
    return;
  }
  if (g_nMode == kHostDialogEdit) {
    HostProfile* stored = Get_host_profile(SessionHost());
    if (!stored) return;
    // Page insertion items follow a WEB profile's alias, once it is saved.
    const std::string oldAlias = stored->server_alias_name;
    *stored = g_editBuffer;
    // Compares with the copy taken before the assignment, since stored now holds the new alias.
    // Telnet profiles and unchanged aliases carry nothing over.
    if (BufferIsWeb() && oldAlias != g_editBuffer.server_alias_name)
      Carry_webdata_alias(oldAlias.c_str(), g_editBuffer.server_alias_name);
  } else {
    HostProfile* added = Append_host_profile(&g_pHostProfiles, g_editBuffer.telnet_terminal_type);
    if (!added) {
      Tell(dialog, u"The host profiles could not be saved.", u"Host Profiles");
      return;
    }
    *added = g_editBuffer;
    // The count is kept by hand beside the list and must change with it: the lists, the limit on
    // adding and the index of the next profile all come from it.
    ++g_nHostProfileCount;
  }
  SaveProfiles(dialog);
  // Sent for an edited profile but not for an added one, and only after the file has been written
  // or the failure told.
  if (g_nMode == kHostDialogEdit) Config_services().host_profile_saved(SessionHost());
  // RunAdd looks for exactly this result; with any other it takes the new host's blocks away
  // again.
  EndDialog(dialog, IDC_HOST_SAVE);
}

void CancelEdit(HWND dialog) {
  // Called without messages, purely to bring the controls into the buffer for the comparison.
  // Half-typed or invalid values must not stop a cancel.
  Validate_host_profile_fields(dialog, 0);
  bool unchanged;
  if (g_nMode == kHostDialogEdit) {
    const HostProfile* stored = Get_host_profile(SessionHost());
    // A WEB profile is compared as the editor keeps one: telnet fields
    // that another path left in it (a start with /url) are no change.
    HostProfile kept;
    if (stored) {
      kept = *stored;
      if (BufferIsWeb()) Clear_telnet_fields(kept);
    }
    // If the stored profile cannot be found there is nothing to compare with, and the dialog
    // closes without asking.
    unchanged = !stored || SameProfile(kept, g_editBuffer);
  } else {
    unchanged = NothingEntered();
  }
  if (unchanged || Ask(dialog, u"Do you want to discard all changes?", u"Discard Changes?") == IDYES)
    EndDialog(dialog, IDCANCEL);
}

void OpenSettings(HWND dialog) {
  // Brings what is typed so far into the buffer, without checks, because the settings pages work
  // on the buffer and not on the controls.
  Validate_host_profile_fields(dialog, 0);
  DWORD pages = 0x8FFF0000;
  const int type = SelectedType(dialog);
  // Each condition adds its bit to the page mask: a VT type gives 0x8FFF0201, an IBM type
  // 0x8FFF0202, and no chosen type leaves the starting value.
  if (type >= 0) pages |= 0x200;
  if (IsIbmType(type)) pages |= 0x2;
  if (IsVtType(type)) pages |= 0x1;
  ShowWindow(dialog, SW_HIDE);
  // The pages are given the edit buffer rather than the stored profile, so Save or Cancel in this
  // dialog still decides what is kept.
  Config_services().edit_host_settings(dialog, pages, SessionHost(), &g_editBuffer);
  ShowWindow(dialog, SW_SHOW);
}

// The settings this host recorded on the device are dropped; its profile
// stays as it is.
void ResetSettings(HWND dialog) {
  if (Ask(dialog, u"Do you want to reset the settings for this host?", u"Reset Settings") != IDYES) return;
  if (Reset_host_dff(SessionHost()) < 0)
    Tell(dialog, u"The settings of this host could not be reset.", u"Reset Settings");
}

INT_PTR CALLBACK EditDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Read now because FillEditDialog clears the flag.
      const bool typeChanged = g_bShownAgain;
      FillEditDialog(dialog);
      CentreOver(dialog, GetParent(dialog));
      // Its Save and Cancel would lie under the input panel it is shown with.
      Keep_above_sip(dialog);
      // Shown again for a change of type: the person is still in the list.
      if (!typeChanged) return TRUE;
      SetFocus(GetDlgItem(dialog, IDC_HOST_TYPE));
      // FALSE tells the dialog manager that the focus has been set; with TRUE it would move it to
      // the first control.
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDC_HOST_SAVE: SaveEdit(dialog); return TRUE;
        case IDCANCEL: CancelEdit(dialog); return TRUE;
        case IDC_HOST_CONFIG: OpenSettings(dialog); return TRUE;
        case IDC_HOST_RESET: ResetSettings(dialog); return TRUE;
        case IDC_HOST_SSL:
          // Buttons can send other notifications under the same id, and only a real click may run
          // the rules that change the port.
          if (HIWORD(wParam) == BN_CLICKED) ApplySslRules(dialog, true);
          return TRUE;
        case IDC_HOST_SSH:
        case IDC_HOST_SSH_TUNNEL:
          if (HIWORD(wParam) == BN_CLICKED) ApplySshRules(dialog, true);
          return TRUE;
        case IDC_HOST_TYPE:
          // The family is checked first, since a dialog that is closing needs no rules. Within the
          // telnet family the port can follow the type: with the SSH package, going from VT with
          // SSH on port 22 to IBM forces the tunnel and gives 23.
          if (HIWORD(wParam) == CBN_SELCHANGE && !ChangeOfFamily(dialog)) ApplySshRules(dialog, true);
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

int EditTemplate() {
  // Reads the type from the buffer, so the name ChangeOfFamily wrote there is what brings up the
  // other template.
  if (BufferIsWeb()) return IDD_HOST_EDIT_WEB;
  return Config_services().is_ssl_extension_loaded() ? IDD_HOST_EDIT_SSL : IDD_HOST_EDIT;
}

// The edit dialog of modes 2, 3 and 5; shown again while the user switches
// between the WEB and the telnet family. 1010 when saved.
INT_PTR RunEdit(HWND owner, int mode) {
  const int previousMode = g_nMode;
  g_nMode = mode;
  g_bShownAgain = false;
  g_typedWebAddress.clear();
  // The buffer must hold the right type before the dialog exists, because EditTemplate chooses
  // from it. FillEditDialog then loads the profile in full.
  if (mode == kHostDialogEdit) {
    if (const HostProfile* stored = Get_host_profile(SessionHost())) g_editBuffer = *stored;
  } else {
    std::strncpy(g_editBuffer.telnet_terminal_type, g_TerminalTypes[size_t(g_nDefaultType)].name,
                 sizeof g_editBuffer.telnet_terminal_type - 1);
  }
  INT_PTR result;
  do {
    g_bTypeChanged = false;
    // One round per template shown. A change of family closes the dialog and sets g_bTypeChanged,
    // which the next round receives as g_bShownAgain; a save, a cancel or a dialog that could not
    // be created (-1) ends the loop.
    result = DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(EditTemplate()), owner, EditDialogProc, 0);
    g_bShownAgain = g_bTypeChanged;
  } while (g_bTypeChanged && result != -1);
  // If the dialog could not be created, FillEditDialog did not clear the flag, so it is cleared
  // here too.
  g_bShownAgain = false;
  g_nMode = previousMode;
  return result;
}

// An added profile gets its (empty) blocks in the per-host files first;
// they go again when the user does not save it.
INT_PTR RunAdd(HWND owner, int mode, int index, int previous) {
  const bool blocksAdded = Add_host_cfg_blocks() == 0;
  // The session names the new host before its profile exists, so that the settings pages opened
  // from the edit dialog already work with its index.
  SessionHost() = index;
  const INT_PTR result = RunEdit(owner, mode);
  if (result != IDC_HOST_SAVE) {
    SessionHost() = previous;
    // Takes back just the blocks this call added. If adding them failed, there is nothing of the
    // new host's to remove.
    if (blocksAdded) Remove_host_cfg_blocks(index);
  }
  return result;
}

// ---------------------------------------------------------------------------
// The lists

int SelectedHost(HWND dialog) {
  const LRESULT item = SendDlgItemMessageW(dialog, IDC_HOST_LIST, LB_GETCURSEL, 0, 0);
  // The profile index is in the item data, because a sorted list box need not show the profiles in
  // index order.
  return item == LB_ERR ? -1 : int(SendDlgItemMessageW(dialog, IDC_HOST_LIST, LB_GETITEMDATA, WPARAM(item), 0));
}

void EnableListButtons(HWND dialog) {
  // Taken before the buttons change, to be checked afterwards for having been greyed.
  HWND focus = GetFocus();
  const bool selected = SelectedHost(dialog) >= 0;
  Enable(dialog, IDC_HOST_SELECT, selected);
  Enable(dialog, IDC_HOST_EDIT, selected);
  Enable(dialog, IDC_HOST_DELETE, selected);
  // Adding depends on the number of profiles, not on the selection, and stops at the limit.
  Enable(dialog, IDC_HOST_ADD, g_nHostProfileCount < kMaxHostProfiles);
  // The keys would go nowhere from a button just greyed (Delete of the last
  // host): the focus goes on to a control that acts, Add or the list.
  if (focus && GetParent(focus) == dialog && !IsWindowEnabled(focus)) {
    HWND add = GetDlgItem(dialog, IDC_HOST_ADD);
    SetFocus(add && IsWindowEnabled(add) ? add : GetDlgItem(dialog, IDC_HOST_LIST));
  }
}

void FillList(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_HOST_LIST);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const int marked = MarkedHost();
  for (int index = 0; index < g_nHostProfileCount; ++index) {
    const LRESULT item = SendMessageW(list, LB_ADDSTRING, 0, LPARAM(Host_profile_display_name(index)));
    SendMessageW(list, LB_SETITEMDATA, WPARAM(item), LPARAM(index));
    if (index == marked) SendMessageW(list, LB_SETCURSEL, WPARAM(item), 0);
  }
  // A session without a host yet: the line the list shows focused is the
  // one selected, so that Return and the buttons take what the person sees
  // (in the management list too, where Edit and Delete did nothing until
  // an arrow key had selected a line).
  if (g_nHostProfileCount > 0 && SendMessageW(list, LB_GETCURSEL, 0, 0) == LB_ERR)
    SendMessageW(list, LB_SETCURSEL, 0, 0);
  // Comes after the selection is settled, as the buttons are enabled according to it.
  EnableListButtons(dialog);
}

void ChooseSelected(HWND dialog) {
  const int host = SelectedHost(dialog);
  if (host < 0) {
    Tell(dialog, u"Please select a Host Profile.", kSelectionError);
  } else if (host >= kMaxHostProfiles) {
    Tell(dialog, u"Invalid host index, Please select a different Host Profile.", kSelectionError);
  } else {
    // The choice travels in the session's index: Run_host_profile_dialog returns that and ignores
    // the result of the dialog.
    SessionHost() = host;
    EndDialog(dialog, IDC_HOST_SELECT);
  }
}

void EditSelected(HWND dialog) {
  if (SelectedHost(dialog) < 0) {
    Tell(dialog, u"Select a host, then press edit.", kSelectionError);
    return;
  }
  // RunEdit takes no index. It, SaveEdit and the settings pages work on the session's host, so
  // that has to be set first.
  SessionHost() = SelectedHost(dialog);
  RunEdit(dialog, kHostDialogEdit);
  // Filled anew whether or not the edit was saved, since a new alias or address can change a
  // line's name and place.
  FillList(dialog);
}

// Sessions keep naming the same hosts after one before them is deleted.
void ForgetDeletedHost(int deleted) {
  // Goes through every session, not just the active one. With hosts 2, 0 and 3 in three sessions,
  // deleting host 2 leaves them with none, 0 and 2.
  for (int& host : g_anSessionHostIndex) {
    if (host == deleted) host = kNoHostProfile;
    else if (host > deleted) --host;
  }
}

void DeleteSelected(HWND dialog) {
  const int host = SelectedHost(dialog);
  HostProfile* profile = Get_host_profile(host);
  if (host < 0 || !profile) {
    Tell(dialog, u"No host profile selected.", kSelectionError);
    return;
  }
  // The WEB and telnet addresses share bytes in the profile, so the one that is in use must be
  // picked by its kind.
  const char* address = Host_profile_uses_web_fields(profile) ? profile->szWebAddress : profile->server_ip_address;
  // Large enough for a web address at its 500-character limit, an alias of 50 and the words around
  // them.
  WCHAR text[700];
  if (profile->server_alias_name[0])
    qx_snwprintf(text, std::size(text), u"Do you want to delete this Host Profile?\n\n  Address: %hs\n  Alias: %hs\n",
                 address, profile->server_alias_name);
  else
    qx_snwprintf(text, std::size(text), u"Do you want to delete this Host Profile?\n\n  Address: %hs\n", address);
  if (Ask(dialog, text, u"Confirm Delete") != IDYES) return;
  // A profile whose per-host blocks cannot go stays, so that every later
  // host keeps its own settings.
  if (Remove_host_cfg_blocks(host) < 0) {
    Tell(dialog, u"The settings of this host could not be removed, so the profile was not deleted.",
         u"Confirm Delete");
    return;
  }
  // The line must be read before FillList empties the list and marks the session's host instead.
  const LRESULT line = SendDlgItemMessageW(dialog, IDC_HOST_LIST, LB_GETCURSEL, 0, 0);
  Remove_host_profile(&g_pHostProfiles, profile);
  --g_nHostProfileCount;
  // Comes before FillList, which marks a line by the session's index and would otherwise mark the
  // wrong host.
  ForgetDeletedHost(host);
  SaveProfiles(dialog);
  FillList(dialog);
  // The line that took the deleted one's place (or the new last) is the
  // next one a person deleting several meets.
  if (line != LB_ERR && g_nHostProfileCount > 0) {
    SendDlgItemMessageW(dialog, IDC_HOST_LIST, LB_SETCURSEL, WPARAM(std::min<LRESULT>(line, g_nHostProfileCount - 1)), 0);
    EnableListButtons(dialog);
  }
}

void AddProfile(HWND dialog) {
  if (g_nHostProfileCount >= kMaxHostProfiles) return;
  ShowWindow(dialog, SW_HIDE);
  // The new index is the present count, the place after the last profile. The session's old host
  // goes along to be restored if the user does not save.
  RunAdd(dialog, kHostDialogAdd, g_nHostProfileCount, SessionHost());
  FillList(dialog);
  ShowWindow(dialog, SW_SHOW);
}

// In the choice list the list box's own keys choose: Enter and Space take
// the selection, the arrows move round from one end to the other.
LRESULT CALLBACK ChoiceListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  // ListDialogProc left the list's own window procedure in this property; whatever is not handled
  // here is passed on to it.
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(list, u"QxHostListProc"));
  if (message == WM_GETDLGCODE) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // Claims Enter and Space from the dialog manager, which would otherwise use Enter to press the
    // default button, so that they arrive below as WM_KEYDOWN. The message pointer may be null
    // when no particular key is meant.
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE))
      return DLGC_WANTALLKEYS | CallWindowProcW(previous, list, message, wParam, lParam);
  }
  if (message == WM_KEYDOWN) {
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    LRESULT item = SendMessageW(list, LB_GETCURSEL, 0, 0);
    HWND dialog = GetParent(list);
    switch (wParam) {
      case VK_RETURN:
      case VK_SPACE: ChooseSelected(dialog); return 0;
      case VK_LEFT:
      case VK_UP: item = item == LB_ERR || item <= 0 ? count - 1 : item - 1; break;
      case VK_RIGHT:
      case VK_DOWN: item = item == LB_ERR || item >= count - 1 ? 0 : item + 1; break;
      default: return CallWindowProcW(previous, list, message, wParam, lParam);
    }
    if (count > 0) {
      SendMessageW(list, LB_SETCURSEL, WPARAM(item), 0);
      // LB_SETCURSEL sends no notification of its own, so the dialog is told here; its handler
      // moves the session's host and updates the buttons.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_HOST_LIST, LBN_SELCHANGE), LPARAM(list));
    }
    // The key ends here. If it were passed on, the list box would move the selection a second
    // time.
    return 0;
  }
  if (message == WM_NCDESTROY) {
    // The property and the replaced procedure are undone with the last message the window gets,
    // which still goes on to the old procedure through the local copy.
    RemovePropW(list, u"QxHostListProc");
    SetWindowLongPtrW(list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  return CallWindowProcW(previous, list, message, wParam, lParam);
}

// The choice is for the host whose settings are edited, not for connecting.
bool g_choosingForSettings = false;

void SayWhatTheChoiceIsFor(HWND dialog) {
  // Changes wording alone: the button keeps its id, and the choice is made just as when
  // connecting.
  if (!g_choosingForSettings) return;
  SetWindowTextW(dialog, u"Host Settings");
  SetDlgItemTextW(dialog, IDC_HOST_SELECT, u"&Edit");
}

INT_PTR CALLBACK ListDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      if (g_nMode == kHostDialogChoose) SayWhatTheChoiceIsFor(dialog);
      FillList(dialog);
      CentreOver(dialog, GetParent(dialog));
      if (g_nMode == kHostDialogChoose) {
        HWND list = GetDlgItem(dialog, IDC_HOST_LIST);
        // The old procedure must be in the property before the new one is installed, because
        // ChoiceListProc calls through it from its first message. The management list keeps its
        // ordinary keys.
        SetPropW(list, u"QxHostListProc", reinterpret_cast<HANDLE>(GetWindowLongPtrW(list, GWL_WNDPROC)));
        SetWindowLongPtrW(list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ChoiceListProc));
      }
      // An empty list does nothing: the person starts on Add.
      if (g_nHostProfileCount == 0 && IsWindowEnabled(GetDlgItem(dialog, IDC_HOST_ADD))) {
        SetFocus(GetDlgItem(dialog, IDC_HOST_ADD));
        return FALSE;
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_HOST_LIST:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            // Moving the selection changes the session's host at once, so leaving with Close
            // returns the host last selected.
            if (SelectedHost(dialog) >= 0) SessionHost() = SelectedHost(dialog);
            EnableListButtons(dialog);
          } else if (HIWORD(wParam) == LBN_DBLCLK) {
            if (g_nMode == kHostDialogChoose) ChooseSelected(dialog);
            else EditSelected(dialog);
          }
          return TRUE;
        case IDOK:
        case IDC_HOST_SELECT:
          if (g_nMode == kHostDialogChoose) ChooseSelected(dialog);
          else if (LOWORD(wParam) == IDOK) EditSelected(dialog);
          return TRUE;
        case IDC_HOST_EDIT: EditSelected(dialog); return TRUE;
        case IDC_HOST_DELETE: DeleteSelected(dialog); return TRUE;
        case IDC_HOST_ADD: AddProfile(dialog); return TRUE;
        case IDC_HOST_CLOSE: EndDialog(dialog, IDC_HOST_CLOSE); return TRUE;
        case IDCANCEL:
          // Cancel clears the host that moving through the list may have set, so the caller gets
          // no profile; Close keeps it.
          SessionHost() = kNoHostProfile;
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------
// The icons

int SelectedIcon(HWND dialog) {
  HWND view = GetDlgItem(dialog, IDC_HOST_ICONS);
  const LRESULT item = SendMessageW(view, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
  if (item < 0) return -1;
  LVITEMW read{};
  read.mask = LVIF_PARAM;
  read.iItem = int(item);
  // FillIcons stored the profile index as the item's parameter. A failed read counts as no
  // selection, which EndWithIcon answers with a message.
  return SendMessageW(view, LVM_GETITEMW, 0, LPARAM(&read)) ? int(read.lParam) : -1;
}

void FillIcons(HWND dialog) {
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int width = area.right - area.left, height = area.bottom - area.top;
  // A wide screen gets a window of half its size: 800 by 600 becomes 400 by 300 in the middle. At
  // 600 or less the dialog fills the work area.
  if (width > 600) {
    width /= 2;
    height /= 2;
  }
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client;
  GetClientRect(dialog, &client);
  HWND view = GetDlgItem(dialog, IDC_HOST_ICONS);
  MoveWindow(view, 4, 4, client.right - 8, client.bottom - 8, FALSE);

  const int size = GetSystemMetrics(SM_CXICON);
  HIMAGELIST icons = ImageList_Create(size, size, ILC_COLOR24, g_nHostProfileCount, 0);
  bool inserted = icons != nullptr;
  for (int index = 0; icons && index < g_nHostProfileCount; ++index) {
    HBITMAP picture = Make_host_icon_bitmap(index, Host_profile_alias_text(index), size);
    // ImageList_Add copies the picture, so the bitmap is deleted in each round. A failure is
    // logged once after the loop, and the list is still shown.
    if (!picture || ImageList_Add(icons, picture, nullptr) < 0) inserted = false;
    if (picture) DeleteObject(picture);
  }
  if (!inserted && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SHELL, "Unable to insert icons into host profile list view.");
  if (icons) SendMessageW(view, LVM_SETIMAGELIST, LVSIL_NORMAL, LPARAM(icons));
  // Read back to see whether the view took the image list; if it did not, the names are still
  // inserted below.
  if (!icons || SendMessageW(view, LVM_GETIMAGELIST, LVSIL_NORMAL, 0) != LRESULT(icons)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Unable to set image list for host profile list view.");
  }
  // Without a host of its own the session's choice starts on the first, so
  // that Return takes what the person sees.
  const int marked = MarkedHost() >= 0 && MarkedHost() < g_nHostProfileCount ? MarkedHost() : 0;
  for (int index = 0; index < g_nHostProfileCount; ++index) {
    // A copy of the name that can be written to, since pszText is not a pointer to const.
    std::u16string name = Host_profile_display_name(index);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = name.data();
    item.lParam = index;
    // Pictures were added in profile order, so the profile index is also the picture's index.
    item.iImage = index;
    const LRESULT at = SendMessageW(view, LVM_INSERTITEMW, 0, LPARAM(&item));
    if (index == marked && at >= 0) {
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(view, LVM_SETITEMSTATE, WPARAM(at), LPARAM(&state));
    }
  }
  // Keeps the handle with the dialog until WM_DESTROY takes it out and destroys the image list.
  SetPropW(dialog, u"QxHostIcons", icons);
}

void EndWithIcon(HWND dialog, int host) {
  if (host < 0) {
    Tell(dialog, u"Please select a Host Profile.", kSelectionError);
    return;
  }
  if (host >= kMaxHostProfiles) return;
  SessionHost() = host;
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK IconDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SayWhatTheChoiceIsFor(dialog);
      FillIcons(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_HOST_ICONS && header->code == NM_RETURN) EndWithIcon(dialog, SelectedIcon(dialog));
      if (header->idFrom == IDC_HOST_ICONS && header->code == NM_DBLCLK) {
        const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        // A double click beside the icons reports item -1 and is passed over without a message.
        if (activate->iItem >= 0 && activate->lParam >= 0 && activate->lParam < kMaxHostProfiles)
          EndWithIcon(dialog, int(activate->lParam));
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndWithIcon(dialog, SelectedIcon(dialog));
      else if (LOWORD(wParam) == IDCANCEL) {
        SessionHost() = kNoHostProfile;
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    case WM_DESTROY:
      if (auto icons = static_cast<HIMAGELIST>(RemovePropW(dialog, u"QxHostIcons"))) ImageList_Destroy(icons);
      return FALSE;
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------

void ReadTerminalTypes() {
  char path[kFolderPathSize];
  // Without an install folder, or with a path that does not fit, the table of types stays as it
  // is.
  if (g_pszInstallFolder && Make_folder_path(g_pszInstallFolder, "termtype.dat", path, sizeof path))
    Read_termtype_file(path);
  g_nDefaultType = 0;
  // Worked out after the file has been read, since that may change the first entry: a first type
  // of KOV-CHAR makes the default port 8892, and one outside the KOV pair makes it 23.
  g_wDefaultPort = DefaultPortOf(g_TerminalTypes[0].name);
}

int AddFirstProfile(HWND owner, int previous) {
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // On a work area less than 200 high the user is told that there are no profiles but is not
  // offered to add one.
  if (area.bottom - area.top < 200) {
    Tell(owner, u"No Host Profiles have been configured.", u"No Host Profile");
    return kNoHostProfile;
  }
  if (Ask(owner, u"  No Host Profiles have been configured.  Would you like to add a Host Profile?",
          u"No Host Profile") != IDYES)
    return kNoHostProfile;
  Config_services().show_sip(1);
  // The list is empty, so the new profile has index 0. The input panel is shown around the dialog
  // and hidden again whether or not it is saved.
  RunAdd(owner, kHostDialogAddFirst, 0, previous);
  Config_services().show_sip(0);
  // RunAdd leaves 0 here after a save and the previous host otherwise, so the index itself tells
  // the caller how it went.
  return SessionHost();
}

}  // namespace

int Run_host_profile_dialog(HWND owner, int mode, int hostIndex, int listView) {
  // Must come first, because the profile count it brings up to date decides the checks and
  // branches below.
  Load_host_profiles();
  ReadTerminalTypes();
  g_nMode = mode;
  // Taken before the next lines change the session's host, so that an add which is not saved can
  // go back to it.
  const int previous = SessionHost();
  // A given index is used as it stands. Otherwise an index past the end, or in the modes other
  // than adding an empty list, leaves the session without a host.
  if (hostIndex != kNoHostProfile) SessionHost() = hostIndex;
  else if (SessionHost() >= g_nHostProfileCount ||
           (g_nHostProfileCount == 0 && mode != kHostDialogAdd && mode != kHostDialogAddFirst))
    SessionHost() = kNoHostProfile;

  switch (mode) {
    case kHostDialogChoose:
      if (g_nHostProfileCount == 0) return AddFirstProfile(owner, kNoHostProfile);
      // With a single profile there is nothing to choose: it becomes the session's host without a
      // dialog.
      if (g_nHostProfileCount == 1) return SessionHost() = 0;
      DialogBoxParamW(Get_resource_module(),
                      MAKEINTRESOURCEW(listView ? IDD_HOST_SELECT_ICONS : IDD_HOST_SELECT_LIST), owner,
                      listView ? IconDialogProc : ListDialogProc, 0);
      break;
    case kHostDialogManage:
      DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_HOST_MANAGE), owner, ListDialogProc, 0);
      break;
    case kHostDialogEdit: RunEdit(owner, mode); break;
    case kHostDialogAdd:
    case kHostDialogAddFirst:
      // Without a given index the new profile goes after the last: with three profiles it gets
      // index 3.
      RunAdd(owner, mode, hostIndex >= 0 ? hostIndex : g_nHostProfileCount, previous);
      break;
    default: break;
  }
  // The session's index is the answer in every mode. The dialogs report through it, so each way of
  // closing them must leave the right value there.
  return SessionHost();
}

int Choose_host_for_settings(HWND owner, int listView) {
  Load_host_profiles();
  int& host = SessionHost();
  // An index that no longer names a profile is not worth restoring. The profiles are loaded before
  // this so that the count can be compared.
  const int kept = host < g_nHostProfileCount ? host : kNoHostProfile;
  g_choosingForSettings = true;
  const int chosen = Run_host_profile_dialog(owner, kHostDialogChoose, kNoHostProfile, listView);
  g_choosingForSettings = false;
  // The dialog moves the session's host while the user looks around. Putting it back keeps a
  // choice made for settings from changing what the session connects to.
  SessionHost() = kept;
  return chosen;
}

int Validate_host_address(const WCHAR* address, HWND owner) {
  auto fail = [owner](const WCHAR* text) {
    Message_box(owner, text, u"Address Error", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  };
  if (!address || !address[0]) return fail(u"Please enter a host address.");
  // A leading digit commits the text to the four-number form, so a host name such as 3host is
  // refused at its first letter.
  if (address[0] >= u'0' && address[0] <= u'9') {
    DWORD numbers[4] = {};
    int count = 1;
    for (const WCHAR* at = address; *at && *at != u'/' && *at != u'|'; ++at) {
      if (*at == u'.') {
        if (count == 4) return fail(u"The host address must use the X.X.X.X format or start with a character.");
        ++count;
      } else if (*at >= u'0' && *at <= u'9') {
        DWORD& number = numbers[count - 1];
        // The cap is far above 255, so a capped number is still refused, and one more step from
        // it, 100000 * 10 + 9, fits easily in a DWORD.
        number = std::min<DWORD>(number * 10 + DWORD(*at - u'0'), 100000);  // no overflow on long runs
      } else {
        return fail(u"The host address must use the X.X.X.X format or start with a character.");
      }
    }
    if (count < 4) return fail(u"The host address must use the X.X.X.X format or start with a character.");
    // The first number may be 0 to 223 or 240 to 254, which shuts out the multicast range and 255;
    // the other three go up to 255.
    if ((numbers[0] >= 224 && numbers[0] <= 239) || numbers[0] > 254 || numbers[1] > 255 || numbers[2] > 255 ||
        numbers[3] > 255)
      return fail(u"The host address is not a valid IP Address.");
    return 1;
  }
  const std::u16string text = address;
  // These placeholders are let through before the character check, which would refuse their
  // percent signs. The first must match in full, the second just at its start.
  if (text == u"%DHCPServer%" || text.rfind(u"%MinusOne", 0) == 0) return 1;
  for (WCHAR c : text) {
    const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                         c == u'-' || c == u'.' || c == u'_';
    if (allowed) continue;
    WCHAR message[128];
    qx_snwprintf(message, std::size(message), u"The character '%c' (0x%02X) cannot be included in a host address.",
                 c, unsigned(c));
    return fail(message);
  }
  return 1;
}

int Validate_host_port(DWORD port, HWND owner) {
  // The port comes as a DWORD so that a value such as 70000 is refused here rather than cut to 16
  // bits first.
  if (port >= 1 && port <= 65535) return 1;
  Message_box(owner, u"Please enter a host port between 1 and 65535.", u"Port Error", MB_OK | MB_ICONEXCLAMATION);
  return 0;
}

int Validate_host_profile_fields(HWND dialog, int showMessages) {
  // With showMessages this stops at the first bad field and returns 0; without it the fields are
  // taken as they are and the result is 1. Either way the buffer is changed as it goes, so a
  // refused save leaves the fields read so far in it.
  const int type = SelectedType(dialog);
  if (type >= 0) {
    std::memset(g_editBuffer.telnet_terminal_type, 0, sizeof g_editBuffer.telnet_terminal_type);
    std::strncpy(g_editBuffer.telnet_terminal_type, g_TerminalTypes[size_t(type)].name,
                 sizeof g_editBuffer.telnet_terminal_type - 1);
  }
  // Asked after the type has been taken over, since the family decides which address field is
  // filled and which checks apply.
  const bool web = BufferIsWeb();
  const std::u16string address = ControlText(dialog, IDC_HOST_ADDRESS);
  if (web) {
    TakeText(dialog, IDC_HOST_ADDRESS, g_editBuffer.szWebAddress, sizeof g_editBuffer.szWebAddress);
    // Fewer than seven characters cannot even hold the bare scheme, and the scheme alone is no
    // address.
    if (showMessages &&
        (address.size() < 7 || Compare_no_case(g_editBuffer.szWebAddress, "http://") == 0)) {
      Tell(dialog, u"The Web Address field must contain a value.", kInvalidAddress);
      return 0;
    }
  } else {
    TakeText(dialog, IDC_HOST_ADDRESS, g_editBuffer.server_ip_address, sizeof g_editBuffer.server_ip_address);
    if (showMessages && address.empty()) {
      Tell(dialog, u"The Host Address field must contain a value.", kInvalidAddress);
      return 0;
    }
    // Checks the full text of the control, not the copy that was cut to fit the narrow field.
    if (showMessages && !Validate_host_address(address.c_str(), dialog)) return 0;
  }
  TakeText(dialog, IDC_HOST_ALIAS, g_editBuffer.server_alias_name, sizeof g_editBuffer.server_alias_name);

  if (!web) {
    BOOL translated = FALSE;
    const UINT port = GetDlgItemInt(dialog, IDC_HOST_PORT, &translated, FALSE);
    if (showMessages) {
      // The servers are compared with the port as it is now entered.
      for (int n = 0; n < kFerrogateServerCount && g_editBuffer.servers[n].Ferrogate_nType; ++n) {
        const FerrogateServerEntry& server = g_editBuffer.servers[n];
        if (server.Ferrogate_nType != 1 && server.Ferrogate_nPort == port &&
            Compare_no_case(server.Ferrogate_szAddr, g_editBuffer.server_ip_address) == 0) {
          WCHAR text[96];
          qx_snwprintf(text, std::size(text), u"Ferrogate Server %d cannot have the same port and address as the Host",
                       n + 1);
          Tell(dialog, text, kInvalidAddress);
          return 0;
        }
      }
      // Text that is no number is passed as 0, which the check refuses with the same message as a
      // port out of range.
      if (!Validate_host_port(translated ? port : 0, dialog)) return 0;
    }
    g_editBuffer.port_number = WORD(port);
    const bool sslOn = Config_services().is_ssl_extension_loaded() && HasControl(dialog, IDC_HOST_SSL) &&
                       Checked(dialog, IDC_HOST_SSL);
    g_editBuffer.nSslSupport =
        !sslOn ? 0 : (Config_services().is_ssl_cert_list_valid() && Checked(dialog, IDC_HOST_SSL_CHECK) ? 2 : 1);
    g_editBuffer.bSshEnable = Checked(dialog, IDC_HOST_SSH) ? 1 : 0;
    // An IBM type with SSH is stored as tunnelled whatever its greyed box shows, and without SSH
    // the tunnel is stored as off.
    g_editBuffer.bSshTunnel =
        g_editBuffer.bSshEnable && (IsIbmType(type) || Checked(dialog, IDC_HOST_SSH_TUNNEL)) ? 1 : 0;
    return 1;
  }
  // An alias is required for WEB profiles alone; the telnet branch has already returned.
  if (showMessages && !g_editBuffer.server_alias_name[0]) {
    Tell(dialog, u"The Alias field must contain a value.", u"Invalid Alias");
    return 0;
  }
  Clear_telnet_fields(g_editBuffer);
  return 1;
}

COLORREF Host_icon_color(int hostIndex) {
  static const COLORREF kColors[10] = {RGB(102, 102, 102), RGB(181, 0, 0),  RGB(0, 92, 148), RGB(255, 102, 0),
                                       RGB(0, 145, 0),     RGB(186, 0, 255), RGB(128, 77, 0), RGB(45, 45, 45),
                                       RGB(0, 132, 200),   RGB(92, 53, 102)};
  // Taking the remainder twice keeps the index within the ten colours for negative numbers too: -3
  // becomes 7, and 13 becomes 3, the same colour as host 3.
  return kColors[((hostIndex % 10) + 10) % 10];
}

COLORREF Host_icon_text_color(COLORREF fill) {
  // Green counts for half, red and blue for a quarter each. The orange (255, 102, 0) gives 63 + 51
  // + 0 = 114, not above 128, and so gets white text.
  const int brightness = GetBValue(fill) / 4 + GetGValue(fill) / 2 + GetRValue(fill) / 4;
  return brightness > 128 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

// The caller owns the bitmap and must delete it, as FillIcons does once it is in the image list. A
// size of 0 or less, or a failure to create the context or the bitmap, gives null.
HBITMAP Make_host_icon_bitmap(int hostIndex, const WCHAR* alias, int size) {
  if (size <= 0) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's context, because a fresh memory context holds a monochrome bitmap and
  // would give a picture without colour.
  HBITMAP picture = CreateCompatibleBitmap(screen, size, size);
  ReleaseDC(nullptr, screen);
  if (!dc || !picture) {
    if (dc) DeleteDC(dc);
    if (picture) DeleteObject(picture);
    return nullptr;
  }
  HGDIOBJ previous = SelectObject(dc, picture);
  const COLORREF fill = Host_icon_color(hostIndex);
  HBRUSH brush = CreateSolidBrush(fill);
  RECT rect{0, 0, size, size};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  if (alias && alias[0]) {
    LOGFONTW log{};
    // Three quarters of the icon: a size of 32 gives a letter height of 24.
    log.lfHeight = size - size / 4;
    log.lfWeight = FW_BOLD;
    log.lfPitchAndFamily = FF_SWISS;
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Host_icon_text_color(fill));
    // Draws the first character of the alias alone. DT_NOPREFIX lets an ampersand appear as itself
    // instead of marking an underline.
    DrawTextW(dc, alias, 1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (previousFont) SelectObject(dc, previousFont);
    if (font) DeleteObject(font);
  }
  // The picture has to leave the context before it is handed out, since a bitmap still selected
  // into one cannot be added to an image list or deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  return picture;
}

// Points at the one shared buffer, so its contents change with the next edit; a caller that needs
// them longer must copy them.
const HostProfile* Host_profile_edit_buffer() { return &g_editBuffer; }
