// The language bundles, in a folder of their own beside this test program:
// the German test bundle and no English one.
#include <gtest/gtest.h>

#include "desktop/common/language_dlg.h"
#include "platform/core/cmdline.h"
#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

class YarrowbyLanguageTest : public qx::test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    qx::ui::ResetMessageBoxes();
    // Points resource lookup at the program's own module, so that a test does not start on a
    // bundle loaded earlier.
    AfxSetResourceHandle(GetModuleHandleW(nullptr));
    WriteHostFile(CurrentFolder() + "/termtype.dat", "VT100\n");
  }
  CYarrowbyApp app_;
};

TEST_F(YarrowbyLanguageTest, AChosenLanguageLoadsItsBundle) {
  qx::platform::SetCommandLine(u"Yarrowby.exe /Localize");
  // Both handlers must be in place before InitInstance, which runs the two dialogs before it
  // returns.
  qx::ui::OnDialog(qx::ui::ByTemplate(CLanguageDlg::kTemplate), [](HWND dialog) {
    qx::ui::ChooseItemByText(dialog, CLanguageDlg::kLanguageCombo, u"German");
    qx::ui::ClickButton(dialog, IDOK);
  });
  std::u16string caption, added;
  qx::ui::OnDialog(qx::ui::ByTemplate(118), [&](HWND dialog) {
    WCHAR text[100] = {};
    GetWindowTextW(dialog, text, 100);
    caption = text;
    qx::ui::ClickButton(dialog, 1002);
    added = qx::ui::ItemText(dialog, 1000, 0);
    qx::ui::ClickButton(dialog, IDCANCEL);
  });
  // False is also the result of a good run: it tells MFC to end the program without entering the
  // message loop. The window is gone by now, which is why its texts were copied into strings.
  EXPECT_FALSE(app_.InitInstance());
  EXPECT_EQ(caption, u"Yarrowby (Deutsch)");
  EXPECT_EQ(added, u"Neuer Host");
}

TEST_F(YarrowbyLanguageTest, WithoutAnyBundleTheProgramSaysSoAndEnds) {
  // Japanese is language 0x0411, the id the message must name; the variable is dropped right after
  // the run so later tests do not inherit it.
  setenv("LANG", "ja_JP.UTF-8", 1);
  qx::platform::SetCommandLine(u"Yarrowby.exe");
  bool shown = false;
  // The flag would turn true if the main dialog opened in spite of the missing bundle.
  qx::ui::OnDialog(qx::ui::ByTemplate(118), [&](HWND) { shown = true; });
  EXPECT_FALSE(app_.InitInstance());
  unsetenv("LANG");
  EXPECT_FALSE(shown);
  EXPECT_EQ(app_.m_nResult, 1);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].text, u"Failed to load resource DLL for language ID 0x0411: ResourceJPN_7_3.dll");
  EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_TOPMOST));
}

}  // namespace
}  // namespace yarrowby::test
