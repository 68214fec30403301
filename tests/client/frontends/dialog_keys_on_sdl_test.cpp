// The settings sheet that Emulation opens on an unconnected session, and
// the one Current Config opens on a connected one, on the sdl display
// (Xvfb), for a host of each session type: worked with the desktop's keys
// alone, it takes Tab, closes on Escape as Cancel and on Return as OK. The
// pictures the desktop showed are kept beside the test's scratch files.
#include <fstream>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#include "tests/client/frontends/loopback_hosts.h"
#include "tests/platform/inet/inet_test.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

struct SessionType {
  const char* name;
  const char* terminalType;
  const char* more;  // a line more for its profile
};

class SheetKeysOnSdl : public ClientOnSdl, public ::testing::WithParamInterface<SessionType> {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("sheet-keys-on-sdl"); }
  size_t Count(const std::string& text) {
    const std::string log = ReadWholeFile(log_);
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  std::string Log() { return ReadWholeFile(log_).substr(0, 12000); }
  // The pixels of the desktop's picture, and those of a light grey face.
  int Area() {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    return picture.width * picture.height;
  }
  int Face() {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    int face = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const uint32_t c = picture.At(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        face += r == g && g == b && r >= 0xB0 && r <= 0xF0;
      }
    return face;
  }
  void Type(const std::string& text) {
    for (char c : text) {
      const bool upper = c >= 'A' && c <= 'Z';
      if (upper) x_.Key(XK_Shift_L, true);
      x_.Tap(static_cast<KeySym>(upper ? c - 'A' + 'a' : c));
      if (upper) x_.Key(XK_Shift_L, false);
    }
  }
};

constexpr char kOpens[] = "Host settings: the sheet of host 0 opens";
constexpr char kClosed[] = "Host settings: the sheet closed";

TEST_P(SheetKeysOnSdl, TheEmulationSheetTakesTabAndClosesOnEscapeAndReturn) {
  const std::string program = Make_client_device_files(folder_, QX_SABLIROX);
  log_ = program + "/qxlog.log";
  std::ofstream(program + "/Config/profiles.dat", std::ios::binary)
      << "[profile]\r\nserver_alias_name=host\r\nserver_ip_address=127.0.0.1\r\nport_number=23\r\n"
         "telnet_terminal_type="
      << GetParam().terminalType << "\r\n"
      << GetParam().more << "\r\n";
  Run_client({"/nohost"}, "240x320");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return Count("Start-up: main loop") > 0; })) << Log();
  const struct {
    KeySym key;
    const char* result;
  } leaves[] = {{XK_Escape, "(0)"}, {XK_Return, "(1)"}};
  for (const auto& leave : leaves) {
    SCOPED_TRACE(leave.result);
    // Counted before the keys: the password dialog may open before a count
    // taken after them.
    const size_t menus = Count("Menu key: options menu"), opened = Count(kOpens), closed = Count(kClosed),
                 passwords = Count("Password dialog open");
    x_.Key(XK_Control_L, true);
    x_.Tap(XK_bracketright);
    x_.Key(XK_Control_L, false);
    ASSERT_TRUE(WaitFor([&] { return Count("Menu key: options menu") > menus; })) << Log();
    // "e" marks Emulation, the first of the items with that letter.
    x_.Tap(XK_e);
    x_.Tap(XK_Return);
    ASSERT_TRUE(WaitFor([&] { return Count("Password dialog open") > passwords || Count(kOpens) > opened; }))
        << Log();
    if (Count(kOpens) == opened) {
      Type("DRAVEN");
      x_.Tap(XK_Return);
    }
    ASSERT_TRUE(WaitFor([&] { return Count(kOpens) > opened; })) << Log();
    // The sheet fills the screen with its grey face once it waits for keys.
    ASSERT_TRUE(WaitFor([&] { return Face() * 2 > Area(); })) << "no sheet on the desktop:\n" << Log();
    x_.Tap(XK_Tab);
    Keep_picture((std::string("sheet-") + GetParam().name + ".png").c_str());
    x_.Tap(leave.key);
    EXPECT_TRUE(WaitFor([&] { return Count(kClosed) > closed; })) << "the key did nothing:\n" << Log();
    if (Count(kClosed) == closed) return;  // the sheet still holds the keys
    EXPECT_NE(ReadWholeFile(log_).rfind(std::string(kClosed) + " " + leave.result), std::string::npos) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(SessionTypes, SheetKeysOnSdl,
                         ::testing::Values(SessionType{"5250", "IBM-3179-2", ""}, SessionType{"3270", "IBM-3278-2", ""},
                                           SessionType{"VT", "VT220", ""}, SessionType{"HP", "HP", ""},
                                           SessionType{"WEB", "WEB", "szWebAddress=http://127.0.0.1:9/"}),
                         [](const auto& type) { return std::string(type.param.name); });

// "Current Config" on a connected session of each type: the sheet of the
// session's host, against loopback hosts (the recorded 5250 and 3270
// sign-ons, a shell behind telnetd as VT and as HP, a page as WEB), takes
// Tab and Ctrl+PgDn, and closes on Escape as Cancel and on Return as OK.
class CurrentConfigOnSdl : public SheetKeysOnSdl {
 protected:
  // The profile "host" of the type, connected; false when its host cannot run.
  void StartConnected() {
    const std::string name = GetParam().name;
    unsigned short port = 0;
    std::string more = GetParam().more;
    if (name == "5250" || name == "3270") {
      port = hosts_.Replay(name == "5250" ? "tn5250/login.yml" : "tn3270/login.yml");
      if (!port) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
    } else if (name == "WEB") {
      ASSERT_TRUE(web_.Start({"--root", QX_SOURCE_DIR "/tests/client/frontends/web_pages"})) << web_.Failure();
      port = web_.Port();
      more = "szWebAddress=http://127.0.0.1:" + std::to_string(port) + "/index.html";
    } else {
      port = hosts_.Telnetd("stty raw -echo\necho QX-READY\nsleep 600\n");
      if (!port) GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
    }
    const std::string program = Make_client_device_files(folder_, QX_SABLIROX);
    log_ = program + "/qxlog.log";
    std::ofstream(program + "/Config/profiles.dat", std::ios::binary)
        << "[profile]\r\nserver_alias_name=host\r\nserver_ip_address=127.0.0.1\r\nport_number=" << port
        << "\r\ntelnet_terminal_type=" << GetParam().terminalType << "\r\n"
        << more << "\r\n";
    Run_client({"/profile", "host"}, "240x320");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return Count("New emulation type: ") > 0; })) << Log() << hosts_.Log();
  }
  Hosts hosts_{MakeScratchFolder("current-config-hosts")};
  WebServer web_;
};

TEST_P(CurrentConfigOnSdl, TheSheetTakesTabAndPagesAndClosesOnEscapeAndReturn) {
  StartConnected();
  if (HasFatalFailure()) return;
  const struct {
    KeySym key;
    const char* result;
  } leaves[] = {{XK_Escape, "(0)"}, {XK_Return, "(1)"}};
  for (const auto& leave : leaves) {
    SCOPED_TRACE(leave.result);
    const size_t menus = Count("Menu key: options menu"), opened = Count(kOpens), closed = Count(kClosed);
    x_.Key(XK_Control_L, true);
    x_.Tap(XK_bracketright);
    x_.Key(XK_Control_L, false);
    ASSERT_TRUE(WaitFor([&] { return Count("Menu key: options menu") > menus; })) << Log();
    // "c" takes Current Config, the one item with that letter.
    x_.Tap(XK_c);
    ASSERT_TRUE(WaitFor([&] { return Count(kOpens) > opened; })) << Log();
    ASSERT_TRUE(WaitFor([&] { return Face() * 2 > Area(); })) << "no sheet on the desktop:\n" << Log();
    x_.Tap(XK_Tab);
    x_.Key(XK_Control_L, true);
    x_.Tap(XK_Next);
    x_.Key(XK_Control_L, false);
    x_.Tap(XK_Tab);
    Keep_picture((std::string("current-config-") + GetParam().name + ".png").c_str());
    x_.Tap(leave.key);
    EXPECT_TRUE(WaitFor([&] { return Count(kClosed) > closed; })) << "the key did nothing:\n" << Log();
    if (Count(kClosed) == closed) return;
    EXPECT_NE(ReadWholeFile(log_).rfind(std::string(kClosed) + " " + leave.result), std::string::npos) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(SessionTypes, CurrentConfigOnSdl,
                         ::testing::Values(SessionType{"5250", "IBM-3477-FC", ""}, SessionType{"3270", "IBM-3278-2", ""},
                                           SessionType{"VT", "VT220", ""}, SessionType{"HP", "HP", ""},
                                           SessionType{"WEB", "WEB", ""}),
                         [](const auto& type) { return std::string(type.param.name); });

#else

TEST(SheetKeysOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
