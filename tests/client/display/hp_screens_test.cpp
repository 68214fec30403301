// The HP session's own screens on the view: the user-key labels and the
// modes menu at several visible widths, the keys while they are shown,
// host messages as message lines and the message row of a formatted
// screen.
#include <gtest/gtest.h>

#include <string>

#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_input.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/client/display/hp_record_access.h"

namespace {

using qx::test::HostViewTest;

constexpr int kHpTerminalType = 18;
constexpr WORD kLabelsKey = 0x4400;
constexpr WORD kModesKey = 0x5D00;
constexpr WORD kF1 = 0x3B00;

class HpScreensTest : public HostViewTest {
 protected:
  void StartHp() {
    qx::test::Set_vt_configured_class(0);
    StartSession(EMULATION_VTHP, kHpTerminalType);
    // No host sends anything here: the session must not time out.
    config_->SessionInitLimit = 0;
  }

  // A view showing `columns` columns: the widest window that does.
  void ViewWithColumns(int columns) {
    for (int width = 1200; width >= 60; width -= 2) {
      DestroyView();
      MakeView(width, 460);
      g_pActiveView = view_.get();
      if (view_->GetVisibleColumns() <= columns) break;
    }
    ASSERT_EQ(view_->GetVisibleColumns(), columns);
  }

  void Press(WORD key) {
    ASSERT_EQ(AddKey(key), 1);
    emulator_->OnIdle();
  }

  std::string Text(int row, int column, int length) {
    std::string text = Row(row);
    return text.substr(static_cast<size_t>(column), static_cast<size_t>(length));
  }

  std::u16string Box() {
    const WCHAR* text = view_->GetMessageText();
    return text ? std::u16string(text) : std::u16string();
  }
};

TEST_F(HpScreensTest, TheLabelsShowInTwoHalvesAtEveryWidth) {
  const char* const labels[8] = {"ONE", "TWO two", "A sixteen letter", "four", "", "x", "EIGHTCHRSecond8c", "   f8"};
  for (int columns : {20, 32, 40, 80}) {
    SCOPED_TRACE(columns);
    ViewWithColumns(columns);
    StartHp();
    qx::test::Set_hp_labels(0, labels);
    Press(kLabelsKey);
    ASSERT_EQ(g_nScreenMode, 11) << qx::test::View_rows(*view_);
    const int right = columns / 2;
    for (int k = 0; k < 8; ++k) {
      std::string label = std::string(labels[k]) + std::string(16, ' ');
      int row = (k % 4) * 2;
      int column = k < 4 ? 0 : right;
      EXPECT_EQ(Text(row, column, 2), "F" + std::to_string(k + 1)) << k;
      EXPECT_EQ(Text(row, column + 2, 8), label.substr(0, 8)) << k;
      EXPECT_EQ(Text(row + 1, column + 2, 8), label.substr(8, 8)) << k;
    }
    // The label text is inverse, the key's name is not.
    EXPECT_NE(*view_->GetAttributeCell(0, 2), *view_->GetAttributeCell(0, 0));
    // The key that shows them takes them away and is used up.
    Press(kLabelsKey);
    EXPECT_EQ(g_nScreenMode, 0);
    Close_session_emulation(0);
  }
}

TEST_F(HpScreensTest, AnotherKeyRemovesTheLabelsAndGoesToTheSession) {
  StartHp();
  Host("\x1b&k0R");
  Press(kLabelsKey);
  ASSERT_EQ(g_nScreenMode, 11);
  Press('a');
  EXPECT_EQ(g_nScreenMode, 0);
  EXPECT_EQ(qx::test::Vthp_row_bytes(0, 0), "a");
  emulator_->OnIdle();
  EXPECT_EQ(Row(0).substr(0, 1), "a");
}

TEST_F(HpScreensTest, TheModesMenuMarksStayWithTheirLabelsAndToggleTheModes) {
  for (int columns : {20, 33, 80}) {
    SCOPED_TRACE(columns);
    ViewWithColumns(columns);
    StartHp();
    Host("\x1b&k1B\x1b&s1D");
    Press(kModesKey);
    ASSERT_EQ(g_nScreenMode, 10);
    const int right = columns / 2;
    EXPECT_EQ(Text(0, 0, 10), "F1  LINE  ");
    EXPECT_EQ(Text(1, 2, 8), " MODIFY ");
    EXPECT_EQ(Text(4, 0, 10), "F3 BLOCK  ");
    EXPECT_EQ(Text(5, 2, 8), "  MODE *");
    EXPECT_EQ(Text(0, right, 10), "F5  PAGE  ");
    EXPECT_EQ(Text(1, right + 2, 8), "  MODE *");
    EXPECT_EQ(Text(7, 2, 8), "  MODE *") << "remote mode";
    EXPECT_EQ(Text(7, right + 2, 8), "   LF   ") << "auto line feed";
    // F3 turns block mode off, F8 auto line feed on; F1 only beeps.
    Press(kF1 + 0x0200);
    Press(kF1 + 0x0700);
    Reset_beep_counts();
    Press(kF1);
    EXPECT_EQ(Error_beep_count(), 1);
    EXPECT_EQ(Text(5, 2, 8), "  MODE  ");
    EXPECT_EQ(Text(7, right + 2, 8), "   LF  *");
    EXPECT_EQ(qx::test::Hp_mode_of_menu_key(0, 3), 0);
    EXPECT_EQ(qx::test::Hp_mode_of_menu_key(0, 8), 1);
    // A display update draws the menu again with the same marks.
    g_bDisplayUpdateRequested = 1;
    emulator_->OnIdle();
    EXPECT_EQ(Text(7, right + 2, 8), "   LF  *");
    Press(kModesKey);
    EXPECT_EQ(g_nScreenMode, 0);
    Close_session_emulation(0);
  }
}

TEST_F(HpScreensTest, HostMessagesAreCutIntoLinesOfTheVisibleWidth) {
  ViewWithColumns(20);
  StartHp();
  Host("\x1b&j0D");
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += static_cast<char>('a' + i % 26);
  Host("\x1b&j50L" + fifty.substr(0, 30));
  Display();
  EXPECT_EQ(Box(), u"") << "the message is not complete yet";
  Host(fifty.substr(30) + "after");
  Display();
  std::u16string expected(fifty.begin(), fifty.end());
  expected.resize(60, u' ');
  EXPECT_EQ(Box(), expected);
  EXPECT_EQ(qx::test::Vthp_row_bytes(0, 0), "after");
  // Ninety bytes: four lines, the last ten dropped; a NUL shows as a blank.
  std::string ninety(90, 'n');
  ninety[5] = '\0';
  Host("\x1b&j90L" + ninety);
  Display();
  std::u16string four(80, u'n');
  four[5] = u' ';
  EXPECT_EQ(Box(), four);
}

TEST_F(HpScreensTest, MessageModesOneAndThreeBeepAndRingAndModesZeroAndOneDropAKey) {
  ViewWithColumns(20);
  StartHp();
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    Reset_beep_counts();
    AddKey('k');
    Host("\x1b&j" + std::to_string(mode) + "D\x1b&j2Lhi");
    EXPECT_EQ(Message_beep_count(), mode % 2 == 1 ? 1 : 0);
    EXPECT_EQ(Error_beep_count(), mode % 2 == 1 ? 1 : 0);
    EXPECT_EQ(Key_queue_empty(), mode <= 1);
    while (!Key_queue_empty()) emulator_->OnIdle();
  }
}

TEST_F(HpScreensTest, TheMessageRowOfAFormattedScreenShowsAsMessageLines) {
  ViewWithColumns(20);
  StartHp();
  config_->VtMessageRowSetting = 3;
  Host("\x1b&a2y0CRow three text here and more\x1b&a0y0C\x1b[\x1b&a0y5C\x1b]\x1bW");
  Reset_beep_counts();
  Display();
  std::u16string expected = u"Row three text here and more";
  expected.resize(40, u' ');
  EXPECT_EQ(Box(), expected);
  EXPECT_EQ(Error_beep_count(), 1);
  // Outside format mode the row is not shown.
  Host("\x1bX");
  Display();
  EXPECT_EQ(Box(), u"");
}

}  // namespace
