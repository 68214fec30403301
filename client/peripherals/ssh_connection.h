// One session's SSH connection through the SSH library: the settings block
// that describes it, the proxy address form with the device's own address,
// and the three prompts the library calls back for, answered on the device
// or, while the session monitor holds it, by the monitor's console.
#pragma once

#include <cstddef>

#include "platform/windows.h"

struct TelnetSession;
struct TerminalConfig;

// The settings block is built in a buffer of this many bytes.
constexpr size_t kSshSettingsSize = 4096;
// Session s's tunnel listens on 127.0.0.1 at this port + s.
constexpr WORD kSshTunnelFirstPort = 29181;
// A tunnel that does not report its connection within this time is closed.
constexpr DWORD kSshTunnelWaitMs = 120000;

// Writes the block for session `session` into `block` (kSshSettingsSize
// bytes): the key and value strings, each NUL-terminated, ended by an empty
// string. A direct session names the host, its port and the terminal type;
// a tunnel (when `tunnelPort` is not 0) the SSH server and the forwarding
// of `tunnelPort` to the host. The block's length with its last NUL, or 0
// (logged) when it does not fit.
size_t Build_ssh_settings_block(int session, const TelnetSession* telnet, const TerminalConfig* config,
                                WORD tunnelPort, char* block, size_t size);

// `text` into `out` (`size` bytes, terminated): an address given as
// "address/bits" or "address|bits", or one that begins with "0", is
// completed from the device's own IPv4 address: its first bits (the count
// given, else 8, 16 or 24 by the given address's first nonzero octet) come
// from the device. Anything else is copied as it stands.
void Format_proxy_host_address(char* out, size_t size, const char* text);

// The prompts given to SSH_OpenConnection (8-bit texts).
int Ssh_message_box_callback(HWND owner, const char* text, const char* caption, UINT style);
// 1 with the value in `buffer` (NUL-terminated within `length`), 0 when
// cancelled (the buffer unchanged), -1 when the client is quitting.
int Ssh_user_name_callback(char* buffer, int length, const char* prompt);
int Ssh_passphrase_callback(char* buffer, int length, const char* prompt);
