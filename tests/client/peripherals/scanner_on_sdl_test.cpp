// The scanner's boxes and the About pages in front of a person: the sdl
// display on a desktop in memory (Xvfb), answered with the desktop's keys
// (XTest). What the display showed with each box open is kept beside the
// test's scratch files (question.png, error.png, about-*.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "client/emulation/icu_adapter.h"
#include "client/display/terminal_display.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/resource_ids.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "platform/ui/automation.h"
#include "tests/client/peripherals/scanner_fixture.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/sdl_person.h"

namespace qx::test {
namespace {

// The machine's faces before any font is made, as the client program
// registers them at its start.
const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class ScannerOnSdl : public ScannerFixture {
 protected:
  void SetUp() override {
    ScannerFixture::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    // The display and the person work in real time.
    qx::time::UseRealClock();
  }

  // Keeps what the display shows now as `picture`.
  void Keep(const std::string& picture) { Keep_shown(*desktop_, picture); }

  // As a person: answers the dialog with the keys (SdlPerson::Answer).
  std::thread Person(qx::ui::DialogQuery query, std::string picture, std::vector<KeySym> keys,
                     std::function<bool(HWND, size_t)> took = nullptr) {
    return std::thread([this, query, picture, keys, took] { SdlPerson{desktop_}.Answer(query, picture, keys, took); });
  }

  SdlDesktop* desktop_ = nullptr;
};

TEST_F(ScannerOnSdl, ThePersonTakesAnotherScannerWithTheKeys) {
  qx::ui::HoldDialogs hold;
  // No is the default button: Tab reaches Yes and Return presses it.
  std::thread person = Person(qx::ui::AnyMessageBox(), "question.png", {XK_Tab, XK_Return},
                              [](HWND box, size_t key) {
                                return key > 0 || qx::ui::FocusedControl(box) == IDYES;
                              });
  const bool loaded = Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    c.scannerCount = 3;
    c.descriptions = {u"Imager", u"Imager", u"Ring"};
  });
  person.join();
  ASSERT_TRUE(loaded);
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].caption, u"Scanner Selection");
  EXPECT_EQ(ended[0].result, IDYES);
  EXPECT_FALSE(ended[0].dismissed);
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 2);
}

TEST_F(ScannerOnSdl, ThePersonAcknowledgesScannerErrorWithReturn) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) { c.postEvents = false; }));
  control_->failSetState = {{0, 0x1F}};
  qx::ui::HoldDialogs hold;
  std::thread person = Person(qx::ui::AnyMessageBox(), "error.png", {XK_Return});
  EXPECT_EQ(Setup_the_scanner(), 0);
  person.join();
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].caption, u"Scanner Error");
  EXPECT_EQ(ended[0].text, u"Error 1F enabling scanner.  Scanner support has been disabled.");
  EXPECT_EQ(ended[0].result, IDOK);
  EXPECT_FALSE(ended[0].dismissed);
  EXPECT_EQ(g_pScannerExtension, nullptr);
}

TEST_F(ScannerOnSdl, ThePersonReadsTheAboutPagesAndClosesThemWithReturn) {
  g_hResInstance = LoadLibraryExW(u"VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(g_hResInstance, nullptr);
  qx::ui::HoldDialogs hold;
  std::u16string notice;
  std::thread person([&] {
    HWND sheet = qx::ui::WaitForDialog(qx::ui::ByCaption(u"About"));
    if (!sheet) return;
    WaitFor([&] { return desktop_->x.Shown() != 0; });
    Keep("about-own.png");
    // The notice page, painted in full before it is kept.
    qx::ui::SelectPage(sheet, 1);
    RedrawWindow(sheet, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Keep("about-language.png");
    notice = qx::ui::ControlText(qx::ui::CurrentPage(sheet), IDC_ABOUT_NOTICE_TEXT);
    desktop_->x.Tap(XK_Escape);
  });
  ShowAboutDialog(nullptr);
  person.join();
  EXPECT_EQ(notice, Get_icu_notice());
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_FALSE(ended.empty());
  EXPECT_FALSE(ended.back().dismissed);
  FreeLibrary(g_hResInstance);
  g_hResInstance = nullptr;
}

TEST_F(ScannerOnSdl, ThePersonSeesALibrarysAboutPageAfterTheClientsOwn) {
  g_hResInstance = LoadLibraryExW(u"VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(g_hResInstance, nullptr);
  g_ExtensionManager.SetFactory(EXTENSION_DEVICE, Create_device_interface);
  ASSERT_TRUE(g_ExtensionManager.LoadExtension(u"qxtestext.dll"));
  qx::ui::HoldDialogs hold;
  std::u16string version, library;
  std::thread person([&] {
    HWND sheet = qx::ui::WaitForDialog(qx::ui::ByCaption(u"About"));
    if (!sheet) return;
    WaitFor([&] { return desktop_->x.Shown() != 0; });
    version = qx::ui::ControlText(qx::ui::CurrentPage(sheet), IDC_ABOUT_VERSION);
    qx::ui::SelectPage(sheet, 1);
    RedrawWindow(sheet, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Keep("about-library.png");
    library = qx::ui::ControlText(qx::ui::CurrentPage(sheet), 0x4321);
    desktop_->x.Tap(XK_Return);
  });
  ShowAboutDialog(nullptr);
  person.join();
  EXPECT_EQ(version.rfind(u"Sablirox Version: ", 0), 0u);
  EXPECT_EQ(library, u"Test library page");
  g_ExtensionManager.DestroyExtensions();
  g_ExtensionManager.ClearFactory(EXTENSION_DEVICE);
  FreeLibrary(g_hResInstance);
  g_hResInstance = nullptr;
}

}  // namespace
}  // namespace qx::test
