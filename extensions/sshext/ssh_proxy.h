// The TCP connection under an SSH session: straight to the server or
// through a SOCKS 4, SOCKS 5, HTTP or telnet proxy. The host's sockets are
// used directly (the library's own connection), so this file sees no
// platform header.
#pragma once

#include <atomic>
#include <string>

// Proxy methods of the settings block.
constexpr int kProxyNone = 0;
constexpr int kProxySocks4 = 1;
constexpr int kProxySocks5 = 2;
constexpr int kProxyHttp = 3;
constexpr int kProxyTelnet = 4;

// Who resolves the server's name: 0 the device, 1 the proxy when it can
// (SOCKS 5, HTTP, telnet), 2 the proxy.
struct SshProxy {
  int method = kProxyNone;
  int dns = 1;
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string command;  // telnet: empty means "connect %host %port\n"
};

// A connected descriptor, or -1 with the reason in `why`. Each step waits
// at most `timeoutMs`; `stop` ends the wait early.
int Ssh_connect_socket(const std::string& host, int port, const SshProxy& proxy, int timeoutMs,
                       const std::atomic<bool>& stop, std::string& why);

// The telnet proxy's command with %host, %port, %user, %pass and %%, and
// the escapes \n, \r, \t, \\ and \xHH.
std::string Ssh_telnet_proxy_command(const std::string& pattern, const std::string& host, int port,
                                     const std::string& user, const std::string& password);
