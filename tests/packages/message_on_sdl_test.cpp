// A [MESSAGE] box in front of a person: the sdl display on a desktop in
// memory (Xvfb), closed with the Enter key (XTest) while the package
// waits. The picture is kept beside the display's scratch files
// (message.png).
#include <thread>

#include "platform/gdi/gdi_draw.h"
#include "tests/packages/package_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#endif

namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class MessageOnSdl : public tessmark::test::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    if (!qx::test::TheSdlDesktop().up) GTEST_FAIL() << "no sdl display: " << qx::test::TheSdlDesktop().why;
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
  }
};

TEST_F(MessageOnSdl, APersonClosesTheBoxAndThePackageGoesOn) {
  WriteDeviceFile(u"\\Pkg\\pkg.dat",
                  "[MAIN]\r\n[MESSAGE]\r\nSablirox Setup=The client is being installed.\r\n"
                  "[CREATEDIR]\r\nDir=\\After\r\n");
  std::thread run([] { tessmark::ProcessPackageFile("\\Pkg\\pkg.dat", nullptr, 0, 1); });
  qx::test::SdlPerson person{&qx::test::TheSdlDesktop()};
  HWND box = person.Answer(qx::ui::ByCaption(u"Sablirox Setup"), "message.png", {XK_Return});
  if (!box) {
    // Nobody saw it: end it so that the pass can finish.
    qx::ui::ClickButton(qx::ui::FindDialog(qx::ui::AnyMessageBox()), IDOK);
  }
  run.join();
  EXPECT_NE(box, nullptr);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"),
            "*** Processing: \\Pkg\\pkg.dat ***\r\n\r\n"
            "Section [MESSAGE]: Item \"Sablirox Setup\", Value \"The client is being installed.\" - "
            "Complete\r\n"
            "Section [CREATEDIR]: Item \"Dir\", Value \"\\After\" - Complete\r\n"
            "\r\n*** Processing complete ***\r\n");
  auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_FALSE(ended.empty());
  EXPECT_EQ(ended.back().result, IDOK);
  EXPECT_FALSE(ended.back().dismissed);
}

#endif

}  // namespace
