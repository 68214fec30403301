// The recorded host flows under tests/fixtures/tn3270 and tn5250, each
// with the page the host showed after its first `hostSteps` steps (-1:
// all of them).
#pragma once

namespace qx::test {

struct RecordedScreen {
  const char* flow;
  bool tn3270e;   // the flow negotiated TN3270E
  int hostSteps;
  const char* page;
};

inline constexpr RecordedScreen kRecorded3270Screens[] = {
    {"login.yml", false, 7, "login-welcome-screen.html"},
    {"login.yml", false, 11, "user-menu-screen.html"},
    {"login.yml", false, -1, "login-success-screen.html"},
    {"sscplu-login.yml", true, 5, "sscplu-welcome-screen.html"},
    {"login-without-fields.yml", true, 6, "login-without-fields-screen.html"},
};

inline constexpr RecordedScreen kRecorded5250Screens[] = {
    {"login.yml", false, 4, "login-welcome-screen.html"},
    {"login.yml", false, 7, "user-menu-screen.html"},
    {"login-immediate-responses.yml", false, 7, "user-menu-screen.html"},
    {"login-and-disconnect.yml", false, 7, "user-menu-screen.html"},
};

}  // namespace qx::test
