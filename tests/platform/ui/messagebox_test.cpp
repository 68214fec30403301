#include "platform/ui/messagebox.h"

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

}  // namespace
