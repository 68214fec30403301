// The host list in front of a known host key of SSHAUTH.DAT, as known_hosts
// files and ssh-keyscan write it.
#pragma once

#include <string>
#include <vector>

// Whether the host list applies to the server `host` on `port`. The list is
// patterns joined by commas: "name" (port 22), "name:port" or
// "[name]:port"; `*` and `?` in a name stand for any characters and any one
// character (a name pattern without a port also matches "[host]:port" as a
// whole, so "*" names every server); a pattern after "!" excludes the
// servers it matches. A pattern not understood (a hashed name "|1|...", a
// bracket not closed, a port that is not a number) matches nothing and is
// added to `notUnderstood` when given.
bool Host_list_names_server(const std::string& list, const std::string& host, int port,
                            std::vector<std::string>* notUnderstood);
