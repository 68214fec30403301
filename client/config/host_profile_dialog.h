// The host profile dialogs: the choice of a session's host (a list, or
// icons), the management list (add, edit, delete) and the edit dialog of
// one telnet or WEB profile, with the checks of addresses and ports that
// the settings pages use too.
#pragma once

#include "client/config/host_profile.h"
#include "platform/windows.h"

// Dialog modes.
constexpr int kHostDialogManage = 1;
constexpr int kHostDialogEdit = 2;
constexpr int kHostDialogAdd = 3;
constexpr int kHostDialogChoose = 4;
constexpr int kHostDialogAddFirst = 5;

// Runs the dialog of the mode for the active session; the session's host
// index afterwards, -1 for none or cancel. A host index of -1 keeps the
// session's. The list-view flag (HostListIcons) shows the choice as icons.
int Run_host_profile_dialog(HWND owner, int mode, int hostIndex, int listView);
// The choice of mode 4 asked for the host whose settings are to be edited:
// its title and button say so ("Host Settings", "Edit"), and the session
// keeps the host it had. The chosen host index, -1 for none or cancel.
int Choose_host_for_settings(HWND owner, int listView);

// 1 for an acceptable host address (dotted numbers, or a name); otherwise
// the reason is shown (owned by `owner`) and 0.
int Validate_host_address(const WCHAR* address, HWND owner);
// 1 for a port from 1 to 65535; otherwise the message and 0.
int Validate_host_port(DWORD port, HWND owner);
// Takes the edit dialog's values into the edit buffer and checks them
// (with messages when `showMessages`); 1 when they may be saved.
int Validate_host_profile_fields(HWND dialog, int showMessages);

// The fill colour of a host's icon (by its index) and the colour of the
// letter on it.
COLORREF Host_icon_color(int hostIndex);
COLORREF Host_icon_text_color(COLORREF fill);
// The icon picture of a host: `size` pixels square, the first character
// of `alias` centred on the host's colour. Delete it with DeleteObject.
HBITMAP Make_host_icon_bitmap(int hostIndex, const WCHAR* alias, int size);

// The profile being edited (tests read it).
const HostProfile* Host_profile_edit_buffer();
