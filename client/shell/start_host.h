// The host a session starts with: the command line's "profile" or "url"
// switch (once), a profile that names the session for automatic start, or
// what the session used last (by the configuration's resume option).
#pragma once

#include <cstddef>
#include <string>

#include "platform/windows.h"

constexpr size_t kStartProfileNameMax = 99;
constexpr size_t kStartUrlMax = 2047;
constexpr const WCHAR* kCommandLineUrlProfile = u"Command-Line URL";

// What the command line asks for.
struct StartSwitch {
  enum Kind { NONE, PROFILE, URL } kind = NONE;
  std::u16string value;  // the name or the address, without quotes
  bool tooLong = false;  // longer than the switch allows
};

// The first "profile" or "url" switch after "-" or "/" (without case);
// other switches are skipped up to the next blank.
StartSwitch Parse_start_switch(const WCHAR* commandLine);

// The profile index the command line names, or -1; only the first call
// reads the command line (it is consumed).
int Start_profile_or_url();
// The profile index session `session` starts with, or -1; answers once per
// session.
int Resume_session_host(int session);

// Whether session `session` is yet to be asked for its host (the idle
// pass asks the active session): a key typed to it meanwhile waits for
// the answer.
bool Session_start_host_pending(int session);

// Test control: every session may be asked again.
void Reset_start_host_state();
