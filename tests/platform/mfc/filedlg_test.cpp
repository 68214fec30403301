/*
 * Tests CFileDialog and AfxMessageBox without a user. An answer is queued before each call, the
 * call returns at once with it, and the record of what was shown is then taken and compared.
 * Queues and records are shared between tests, so the fixture clears them first.
 */
#include "platform/mfc/filedlg.h"

#include <gtest/gtest.h>

#include "platform/mfc/app.h"
#include "tests/support/device_test.h"

namespace {

class MfcFileDialogTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The result is dropped on purpose: taking the records empties them, so the counts below start
    // from zero.
    qx::ui::TakeFileDialogs();
    qx::ui::ResetMessageBoxes();
  }
};

TEST_F(MfcFileDialogTest, FilterAndDefaultExtension) {
  struct Case {
    const char16_t* answer;
    const char16_t* path;
    const char16_t* name;
    const char16_t* ext;
    const char16_t* title;
  };
  // The default extension is added only where the answer has none: "host" becomes "host.cfg",
  // "host.bin" stays, and the bare dot of "host." counts as no extension.
  const Case cases[] = {
      {u"\\docs\\host", u"\\docs\\host.cfg", u"host.cfg", u"cfg", u"host"},
      {u"\\docs\\host.bin", u"\\docs\\host.bin", u"host.bin", u"bin", u"host"},
      {u"\\docs\\host.", u"\\docs\\host.cfg", u"host.cfg", u"cfg", u"host"},
  };
  for (const Case& k : cases) {
    CFileDialog dialog(FALSE, u"cfg", u"start.cfg", OFN_OVERWRITEPROMPT, u"Config files|*.cfg|All files|*.*||");
    qx::ui::QueueFileDialogAnswer(k.answer);
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(std::u16string(k.path), dialog.GetPathName().Str());
    EXPECT_EQ(std::u16string(k.name), dialog.GetFileName().Str());
    EXPECT_EQ(std::u16string(k.ext), dialog.GetFileExt().Str());
    EXPECT_EQ(std::u16string(k.title), dialog.GetFileTitle().Str());
    auto shown = qx::ui::TakeFileDialogs();
    ASSERT_EQ(1u, shown.size());
    EXPECT_TRUE(shown[0].save);
    // The first 32 characters are the filter without its closing bars; what follows them is left
    // open.
    EXPECT_EQ(u"Config files|*.cfg|All files|*.*", shown[0].filter.substr(0, 32));
    EXPECT_EQ(u"start.cfg", shown[0].initialFile);
  }
}

TEST_F(MfcFileDialogTest, CancelAndAnUnclosedFilter) {
  // This filter lacks the closing "||"; its ten characters must still arrive whole.
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, u"Text|*.txt");
  qx::ui::QueueFileDialogAnswer(u"");
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(dialog.GetPathName().IsEmpty());
  auto shown = qx::ui::TakeFileDialogs();
  ASSERT_EQ(1u, shown.size());
  EXPECT_FALSE(shown[0].save);
  EXPECT_EQ(u"Text|*.txt", shown[0].filter.substr(0, 10));
}

TEST_F(MfcFileDialogTest, MessageBoxesTakeTheApplicationsName) {
  // The application object must exist before the message boxes are shown, as their caption comes
  // from its name.
  CWinApp app(u"Yarrowby");
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(IDYES, AfxMessageBox(u"Save changes?", MB_YESNO));
  qx::ui::QueueMessageBoxAnswer(IDOK);
  AfxMessageBox(64999u);  // no such string: an empty text, nothing read beyond
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(u"Save changes?", boxes[0].text);
  EXPECT_EQ(u"Yarrowby", boxes[0].caption);
  // The low four bits hold the button set; the mask ignores icon or other flags added to the
  // style.
  EXPECT_EQ(static_cast<UINT>(MB_YESNO), boxes[0].style & 0xF);
  EXPECT_EQ(u"", boxes[1].text);
}

}  // namespace
