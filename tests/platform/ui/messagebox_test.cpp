#include "platform/ui/messagebox.h"

#include "platform/windows.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/device_test.h"

namespace {

class MessageBoxTest : public qx::test::DeviceTest {};

TEST_F(MessageBoxTest, UnansweredBoxGetsItsDefaultButton) {
  struct Case {
    UINT style;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {0x0000000Eu, IDOK},  // an unknown button set behaves as OK
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.style), c.answer) << c.style;
}

TEST_F(MessageBoxTest, QueuedAnswersAreTakenInOrderAndBoxesRecorded) {
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"first", u"Init Error", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"second", nullptr, MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, u"third", MB_OK), IDOK);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"first");
  EXPECT_EQ(boxes[0].caption, u"Init Error");
  EXPECT_TRUE(boxes[0].hasCaption);
  EXPECT_FALSE(boxes[1].hasCaption);
  EXPECT_EQ(boxes[1].style, MB_OKCANCEL | MB_ICONERROR);
  EXPECT_EQ(boxes[2].text, u"");
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(MessageBoxTest, ManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([] {
      for (int j = 0; j < 50; ++j) MessageBoxW(nullptr, u"x", u"y", MB_OK);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(qx::ui::TakeMessageBoxes().size(), 400u);
}


TEST_F(MessageBoxTest, HeldBoxIsADialogThatATestDrivesFromAnotherThread) {
  qx::ui::HoldDialogs hold;
  int answer = 0;
  std::thread asker([&] { answer = MessageBoxW(nullptr, u"Delete it?", u"Confirm", MB_YESNOCANCEL | MB_DEFBUTTON2); });
  HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  ASSERT_NE(box, nullptr);
  WCHAR name[16];
  GetClassNameW(box, name, 16);
  EXPECT_EQ(std::u16string(name), u"#32770");
  EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByCaption(u"Confirm")), box);
  EXPECT_EQ(qx::ui::ControlText(box, 0xFFFF), u"Delete it?");
  for (int id : {IDYES, IDNO, IDCANCEL}) EXPECT_TRUE(qx::ui::ControlVisible(box, id)) << id;
  EXPECT_FALSE(qx::ui::ControlVisible(box, IDOK));
  EXPECT_EQ(qx::ui::FocusedControl(box), IDNO);  // the default button
  EXPECT_TRUE(qx::ui::ClickButton(box, IDYES));
  asker.join();
  EXPECT_EQ(answer, IDYES);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].answer, IDYES);
  auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].messageBox);
  EXPECT_EQ(ended[0].text, u"Delete it?");
}

TEST_F(MessageBoxTest, KeysAnswerAsTheButtonSetAllows) {
  struct Case {
    UINT style;
    int key;
    int answer;  // 0: the key leaves the box open
  } cases[] = {
      {MB_OK, VK_ESCAPE, IDOK},
      {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
      {MB_YESNO, VK_ESCAPE, 0},  // no Cancel button: Escape does nothing
      {MB_RETRYCANCEL | MB_ICONERROR, VK_RETURN, IDRETRY},
  };
  for (const Case& c : cases) {
    qx::ui::HoldDialogs hold;
    int answer = 0;
    std::thread asker([&] { answer = MessageBoxW(nullptr, u"t", u"Keys", c.style); });
    HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Keys"));
    ASSERT_NE(box, nullptr);
    qx::ui::PressKey(box, c.key);
    if (!c.answer) {
      EXPECT_TRUE(IsWindow(box)) << c.style;
      qx::ui::ClickButton(box, IDYES);
    }
    asker.join();
    EXPECT_EQ(answer, c.answer ? c.answer : IDYES) << c.style;
  }
}

TEST_F(MessageBoxTest, BoxFromAWorkerThreadTakesTheQueuedAnswer) {
  qx::ui::HoldDialogs hold;  // a queued answer wins even over a held box
  qx::ui::QueueMessageBoxAnswer(IDRETRY);
  int answer = 0;
  std::thread([&] { answer = MessageBoxW(nullptr, u"Printer error", u"Print", MB_RETRYCANCEL); }).join();
  EXPECT_EQ(answer, IDRETRY);
  EXPECT_TRUE(qx::ui::TakeEndedDialogs().empty());  // no window was needed
}

TEST_F(MessageBoxTest, HandlerAnswersABoxOnTheSameThread) {
  qx::ui::OnDialog(qx::ui::ByCaption(u"Error"), [](HWND box) { qx::ui::ClickButton(box, IDNO); });
  EXPECT_EQ(MessageBoxW(nullptr, u"No caption given", nullptr, MB_YESNO), IDNO);  // shown as "Error"
  // A handler that leaves the box open: it is dismissed with its default button.
  qx::ui::OnDialog(qx::ui::ByCaption(u"Q"), [](HWND) {});
  EXPECT_EQ(MessageBoxW(nullptr, u"?", u"Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
  auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_TRUE(ended[1].dismissed);
}

}  // namespace
