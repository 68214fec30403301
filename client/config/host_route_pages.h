// The SSH, proxy and Ferrogate pages of the host settings sheet and the
// Ferrogate server dialog, with the reconnect-string and custom-key rules
// they apply.
#pragma once

#include <string>

#include "client/config/host_profile.h"
#include "shared/hostprofile/ferrogate_text.h"
#include "platform/windows.h"

INT_PTR CALLBACK Ssh_tunnel_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Ssh_options_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Proxy_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Ssh_login_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Ferrogate_page_proc(HWND, UINT, WPARAM, LPARAM);

// Runs the server dialog (template 218) on one entry; IDOK when confirmed.
// Only "None" and version 4.x servers suit an SSH profile, which also
// needs SSL or custom encryption.
int Edit_ferrogate_server(HWND owner, FerrogateServerEntry* entry, bool sshProfile);

// The reconnect string and the custom key follow the shared rules
// (shared/hostprofile/ferrogate_text.h). The message for a failed parse.
std::u16string Reconnect_string_error(ReconnectParse result, int position);
bool Same_ferrogate_entry(const FerrogateServerEntry& a, const FerrogateServerEntry& b);
