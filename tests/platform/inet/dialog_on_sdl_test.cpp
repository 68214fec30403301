// InternetErrorDlg's two dialogs in front of a person: the sdl display on a
// desktop in memory (Xvfb), answered with keys and the stylus (XTest) as a
// person gives them, with nothing holding the dialogs open. What was painted
// while each dialog was open is kept beside the test's scratch files
// (credentials.png, credentials-typed.png, certificate.png).
#include <filesystem>

#include "platform/gdi/gdi_draw.h"
#include "tests/platform/inet/inet_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_desktop.h"
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class DialogOnSdl : public InetTest {
 protected:
  void SetUp() override {
    InetTest::SetUp();
    if (!TheSdlDesktop().up) GTEST_FAIL() << "no sdl display: " << TheSdlDesktop().why;
    // The faces a person reads, as the client registers them.
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
  }
  // What the desktop shows once a dialog is up, kept as `picture`.
  static void KeepPicture(const std::string& picture) {
    EXPECT_TRUE(display::WaitUntilShown(5000));
    EXPECT_TRUE(WaitFor([] { return TheSdlDesktop().x.Shown() != 0; }));
    const std::string& shown = TheSdlDesktop().snapshot;
    std::error_code ignored;
    std::filesystem::copy_file(shown, std::filesystem::path(shown).parent_path() / picture,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  static void Type(const std::string& text) {
    for (char c : text) TheSdlDesktop().x.Tap(static_cast<KeySym>(c));
  }
  static void Tap(KeySym key) { TheSdlDesktop().x.Tap(key); }
  // The stylus on the middle of a control.
  static void TapOn(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    XClient& x = TheSdlDesktop().x;
    POINT origin = x.Origin(x.Shown());
    Display* display = x.Get();
    XTestFakeMotionEvent(display, DefaultScreen(display), origin.x + (rect.left + rect.right) / 2,
                         origin.y + (rect.top + rect.bottom) / 2, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
  }
};

// Keys reach the control that has the focus when they are queued, so the
// person here waits, as a person does, until the Tab has moved it.
TEST_F(DialogOnSdl, APersonTypesCredentialsAndTapsToAcceptACertificate) {
  WebServer& plain = Serve({});
  HINTERNET session = Open(false);
  HINTERNET request = Request(session, plain.Port(), u"/auth/basic");
  ASSERT_EQ(Send(request), 0u);
  ASSERT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "401");
  DWORD answer = AskOnWorker(request, ERROR_INTERNET_INCORRECT_PASSWORD, qx::inet::kCredentialsCaption,
                             [&](HWND d) {
                               KeepPicture("credentials.png");
                               Type("ada");
                               EXPECT_TRUE(WaitFor([&] {
                                 return qx::ui::ControlText(d, qx::inet::kDialogUserName) == u"ada";
                               }));
                               Tap(XK_Tab);
                               EXPECT_TRUE(WaitFor(
                                   [&] { return qx::ui::FocusedControl(d) == qx::inet::kDialogPassword; }));
                               Type("secret");
                               EXPECT_TRUE(WaitFor([&] {
                                 return qx::ui::ControlText(d, qx::inet::kDialogPassword) == u"secret";
                               }));
                               KeepPicture("credentials-typed.png");
                               Tap(XK_Return);
                             },
                             false);
  EXPECT_EQ(answer, static_cast<DWORD>(ERROR_INTERNET_FORCE_RETRY));
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "200");

  const std::string certs = TestCertificates();
  if (certs.empty()) GTEST_FAIL() << "openssl is not installed (apt-get install openssl)";
  // Two problems: issued by an authority not trusted here, for another name.
  WebServer& secure = Serve({"--tls", "wrongname", "--certs", certs});
  HINTERNET tls = Request(session, secure.Port(), u"/hello.html", INTERNET_FLAG_SECURE);
  ASSERT_EQ(Send(tls), static_cast<DWORD>(ERROR_INTERNET_SEC_CERT_ERRORS));
  answer = AskOnWorker(tls, ERROR_INTERNET_SEC_CERT_ERRORS, qx::inet::kCertificateCaption,
                       [&](HWND d) {
                         KeepPicture("certificate.png");
                         EXPECT_EQ(qx::ui::ControlText(d, qx::inet::kDialogSubject), u"CN=wrong.example");
                         TapOn(GetDlgItem(d, IDYES));
                       },
                       false);
  EXPECT_EQ(answer, static_cast<DWORD>(ERROR_INTERNET_FORCE_RETRY));
  ASSERT_EQ(Send(tls), 0u);
  EXPECT_EQ(Query(tls, HTTP_QUERY_STATUS_CODE), "200");
  InternetCloseHandle(session);
}

#else

TEST(DialogOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
