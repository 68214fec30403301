// The SSH, proxy and Ferrogate pages of the host settings sheet and the
// Ferrogate server dialog, with the reconnect-string and custom-key rules
// they apply.
#pragma once

#include <string>

#include "client/config/host_profile.h"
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

// The reconnect string as typed: a byte below 0x20, above 0x7E or "%" as
// "%" and two upper-case hexadecimal digits.
std::u16string Escape_reconnect_string(const BYTE* bytes, int length);
enum class ReconnectParse { kOk, kBadEscape, kWideCharacter, kTooLong };
// Typed text back to bytes ("%%" a percent sign, "%XX" that byte, any
// other character up to 255 itself) into `out` of 512 bytes. On failure
// `position` is the 1-based position of the offending character.
ReconnectParse Parse_reconnect_string(const std::u16string& text, BYTE* out, int* length, int* position);
// The message for a failed parse.
std::u16string Reconnect_string_error(ReconnectParse result, int position);
// At least 8 characters, printable ASCII, no double quote.
bool Is_valid_custom_key(const std::u16string& key);
// What the profile keeps of a custom key: the SHA-1 digest of its bytes.
void Custom_key_digest(const char* bytes, int length, BYTE digest[kFerrogateKeySize]);
bool Same_ferrogate_entry(const FerrogateServerEntry& a, const FerrogateServerEntry& b);
