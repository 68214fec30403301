// Multi-tap sets: the .kmt reader, the taps of one set on the manual clock
// (pending characters, commits by pause, by another key and at once, wrap,
// exit mode), and the sets in the terminal window's key path, where their
// committed characters reach the session's key queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/display/key_tap_sequence.h"
#include "client/runtime/modifier_keys.h"
#include "client/shell/static_objects.h"
#include "tests/client/shell/key_app_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr DWORD kU = kTapUnicode;

std::vector<int> g_toggles;
void Record_toggle(int forceOff) { g_toggles.push_back(forceOff); }

std::unique_ptr<CKeyTapSequence> Set_from(const std::string& text) {
  auto set = std::make_unique<CKeyTapSequence>(u"\\Nowhere\\none.kmt", Record_toggle, 500);
  set->Parse(text.data(), text.size());
  return set;
}

// A set's keys and their lists, as "key:entry,entry".
std::vector<std::string> Keys_of(const CKeyTapSequence& set) {
  std::vector<std::string> keys;
  for (int i = 0; i < set.KeyCount(); ++i) {
    char line[128];
    int at = std::snprintf(line, sizeof line, "%02X:", set.Key(i));
    for (int p = 0; p < kTapMaxCharacters && set.Character(i, p); ++p)
      at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), p ? ",%X" : "%X", set.Character(i, p));
    keys.push_back(line);
  }
  return keys;
}

TEST(KeyTapFile, SettingsAndKeysAreReadAsTheFileGivesThem) {
  const auto set = Set_from(
      "; Alpha keys\r\n"
      "modekey = 0x70 ; F1\r\n"
      "ModeKeyShift = yes\n"
      "ModeKeyCtrl=TRUE\n"
      "ModeKeyAlt = no\n"
      "EvaluateWithModifier = 0\n"
      "Wrap = 1st\n"
      "TimeOut = 800\n"
      "ExitMode = True\n"
      "0x32 = 0x41, 0x42 0x43 // abc\n"
      "51 = U0x00E4 u246 300 0 65\n"
      "0x34 = 1,2,3,4,5,6,7,8\n"
      "no equals sign\n"
      "0 = 0x41\n"
      "0x35 =\n"
      "0x36 = 0\n"
      "0x137 = 0x41\n");
  EXPECT_TRUE(set->IsActive());
  EXPECT_EQ(set->ModeKey(), 0x70);
  EXPECT_TRUE(set->NeedsShift());
  EXPECT_TRUE(set->NeedsCtrl());
  EXPECT_FALSE(set->NeedsAlt());
  EXPECT_FALSE(set->AllowsModifiers());
  EXPECT_TRUE(set->Wraps());
  EXPECT_EQ(set->Timeout(), 800u);
  EXPECT_TRUE(set->ExitsMode());
  EXPECT_THAT(Keys_of(*set), ElementsAre("32:41,42,43", "33:800000E4,800000F6,8000012C", "34:1,2,3,4,5,6"));
}

TEST(KeyTapFile, WhatLeavesASetInactiveOrALineUnread) {
  struct Case {
    const char* what;
    std::string text;
    bool active;
    std::vector<std::string> keys;
  } cases[] = {
      {"no ModeKey line", "0x32 = 0x41,0x42\n", false, {}},
      {"a mode key but no key", "ModeKey = 0x70\n", false, {}},
      {"a mode key beyond the 256 keys", "ModeKey = 0x170\n0x32 = 0x41\n", false, {}},
      {"defaults", "ModeKey = 112\n0x32 = 0x41\n", true, {"32:41"}},
      {"a line of 1000 characters counts; a longer one is no key line, in any of its pieces",
       "ModeKey = 0x70\n0x32 = 0x41" + std::string(989, ' ') + "\n0x33 = 0x44" + std::string(1000, ' ') +
           "0x34 = 0x47\n0x35 = 0x4A\n",
       true, {"32:41", "35:4A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto set = Set_from(c.text);
    EXPECT_EQ(set->IsActive() != 0, c.active);
    if (c.active) {
      EXPECT_EQ(Keys_of(*set), c.keys);
    }
  }
  const auto defaults = Set_from("ModeKey = 112\n0x32 = 0x41\n");
  EXPECT_TRUE(defaults->AllowsModifiers());
  EXPECT_FALSE(defaults->Wraps());
  EXPECT_FALSE(defaults->ExitsMode());
  EXPECT_EQ(defaults->Timeout(), 500u);
}

TEST(KeyTapFile, ReadingStopsAtFiftyKeys) {
  std::string text = "ModeKey = 0x70\n";
  for (int key = 1; key <= 60; ++key) text += std::to_string(key) + " = 0x41\n";
  text += "Wrap = yes\n";
  const auto set = Set_from(text);
  EXPECT_EQ(set->KeyCount(), kTapMaxKeys);
  EXPECT_EQ(set->Key(kTapMaxKeys - 1), kTapMaxKeys);
  EXPECT_TRUE(set->Wraps());
}

TEST(KeyTapFile, TheSetsOfTheProgramTakeTheirTimersInOrder) {
  EXPECT_EQ(g_pFunctionTaps, &g_FunctionTaps);
  EXPECT_EQ(g_pAlphaTaps, &g_AlphaTaps);
  EXPECT_EQ(g_pCustomTaps, &g_CustomTaps);
  EXPECT_EQ(g_FunctionTaps.TimerId(), 211u);
  EXPECT_EQ(g_AlphaTaps.TimerId(), 212u);
  EXPECT_EQ(g_CustomTaps.TimerId(), 213u);
}

// ---------------------------------------------------------------------------
// One set, tapped

class KeyTapTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 1000);
    g_toggles.clear();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Window_proc;
    windowClass.lpszClassName = u"TapTarget";
    RegisterClassW(&windowClass);
    window_ = CreateWindowW(u"TapTarget", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    g_committed.clear();
  }
  void TearDown() override {
    DestroyWindow(window_);
    g_set = nullptr;
    DeviceTest::TearDown();
  }

  void Use(const std::string& text) {
    set_ = Set_from(text);
    g_set = set_.get();
  }
  // What a tap does: 0 taken, 1 passed on.
  int Tap(WORD key) {
    const int result = set_->OnKey(key, nullptr, window_, nullptr);
    qx::window::PumpUntilIdle();
    return result;
  }
  void Wait(uint64_t ms) {
    qx::time::AdvanceManualClock(ms);
    qx::window::PumpUntilIdle();
  }
  std::vector<DWORD> Committed() {
    std::vector<DWORD> committed;
    committed.swap(g_committed);
    return committed;
  }

  static LRESULT CALLBACK Window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && g_set) g_set->OnTimer(wParam);
    // Each commit is a key-down and then its key-up; the set sees its own
    // character come back, as the key path gives it the key-down.
    if (message == kMsgTapKeyDown) {
      g_committed.push_back(static_cast<DWORD>(wParam));
      if (g_set) {
        EXPECT_EQ(g_set->OnKey(static_cast<WORD>(wParam), nullptr, window, nullptr), 1);
      }
    }
    if (message == kMsgTapKeyUp) {
      EXPECT_EQ(lParam, 1);
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static inline CKeyTapSequence* g_set = nullptr;
  static inline std::vector<DWORD> g_committed;
  std::unique_ptr<CKeyTapSequence> set_;
  HWND window_ = nullptr;
};

constexpr char kAbc[] = "ModeKey = 0x70\n0x32 = 0x41, 0x42, 0x43\n0x33 = 0x44,0x45,0x46\n0x31 = 0xBE\n0x30 = U0x00E4\n";

TEST_F(KeyTapTest, APauseCommitsThePendingCharacter) {
  Use(kAbc);
  EXPECT_EQ(Tap('2'), 0);
  EXPECT_EQ(set_->PendingCharacter(), 0x41u);
  EXPECT_EQ(Tap('2'), 0);
  EXPECT_EQ(set_->PendingCharacter(), 0x42u);
  // Less than half the time-out since the last tap is not yet a pause.
  Wait(200);
  EXPECT_THAT(Committed(), IsEmpty());
  Wait(300);
  EXPECT_THAT(Committed(), ElementsAre(0x42u));
  EXPECT_EQ(set_->PendingCharacter(), 0u);
  Wait(2000);
  EXPECT_THAT(Committed(), IsEmpty());
}

TEST_F(KeyTapTest, TapsPastTheLastCharacterDropItOrWrap) {
  struct Case {
    const char* what;
    const char* wrap;
    std::vector<DWORD> pending;  // after each of five taps of 2
  } cases[] = {
      {"without Wrap the fourth tap drops it and the fifth starts again", "no", {0x41, 0x42, 0x43, 0, 0x41}},
      {"with Wrap the fourth tap is the first again", "yes", {0x41, 0x42, 0x43, 0x41, 0x42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(std::string(kAbc) + "Wrap = " + c.wrap + "\n");
    for (DWORD pending : c.pending) {
      EXPECT_EQ(Tap('2'), 0);
      EXPECT_EQ(set_->PendingCharacter(), pending);
    }
    Wait(500);
    EXPECT_THAT(Committed(), ElementsAre(c.pending.back()));
  }
}

TEST_F(KeyTapTest, TwoKeysInTurnCommitTheFirstAtOnceAndTheSecondWhenItIsDone) {
  Use(kAbc);
  Tap('2');
  Tap('3');
  // The first character has come back through the key path meanwhile: it
  // left the pending one alone.
  EXPECT_THAT(Committed(), ElementsAre(0x41u));
  EXPECT_EQ(set_->PendingCharacter(), 0x44u);
  Tap('3');
  EXPECT_EQ(set_->PendingCharacter(), 0x45u);
  Wait(500);
  EXPECT_THAT(Committed(), ElementsAre(0x45u));
}

TEST_F(KeyTapTest, SingleCharacterKeysCommitAtOnceAndOtherKeysPassOn) {
  Use(kAbc);
  EXPECT_EQ(Tap('1'), 0);
  EXPECT_THAT(Committed(), ElementsAre(0xBEu));
  // After a pending character too, without waiting.
  Tap('2');
  EXPECT_EQ(Tap('0'), 0);
  EXPECT_THAT(Committed(), ElementsAre(0x41u, kU | 0xE4));
  // A key outside the set goes on, and commits what was pending first.
  Tap('3');
  EXPECT_EQ(Tap('X'), 1);
  EXPECT_THAT(Committed(), ElementsAre(0x44u));
  EXPECT_EQ(Tap('X'), 1);
  EXPECT_THAT(g_toggles, IsEmpty());
}

TEST_F(KeyTapTest, ExitModeLeavesTheModeAfterEachCommit) {
  Use(std::string(kAbc) + "ExitMode = yes\n");
  Tap('2');
  Wait(500);
  EXPECT_THAT(Committed(), ElementsAre(0x41u));
  EXPECT_THAT(g_toggles, ElementsAre(1));
  Tap('1');
  EXPECT_THAT(g_toggles, ElementsAre(1, 1));
  // Another key commits and leaves; it is not a tap itself.
  Tap('2');
  EXPECT_EQ(Tap('3'), 1);
  EXPECT_THAT(Committed(), ElementsAre(0xBEu, 0x41u));
  EXPECT_THAT(g_toggles, ElementsAre(1, 1, 1));
  EXPECT_EQ(set_->PendingCharacter(), 0u);
}

TEST_F(KeyTapTest, ASetWithoutAModeKeyPassesEveryKey) {
  Use("0x32 = 0x41, 0x42\n");
  EXPECT_FALSE(set_->IsActive());
  EXPECT_EQ(Tap('2'), 1);
  Wait(1000);
  EXPECT_THAT(Committed(), IsEmpty());
}

// ---------------------------------------------------------------------------
// The sets in the terminal window's key path

class KeyTapPathTest : public qx::test::KeyAppTest {
 protected:
  void SetUp() override {
    KeyAppTest::SetUp();
    if (HasFatalFailure()) return;
    alpha_ = Set_from(kAbc);
    savedAlpha_ = g_pAlphaTaps;
    g_pAlphaTaps = alpha_.get();
  }
  void BeforeAppTeardown() override { g_pAlphaTaps = savedAlpha_; }

  std::unique_ptr<CKeyTapSequence> alpha_;
  CKeyTapSequence* savedAlpha_ = nullptr;
};

TEST_F(KeyTapPathTest, InAlphaModeTapsBecomeTheCommittedLetters) {
  Press(VK_F1);
  EXPECT_EQ(app_->ModifierKeys() & kAlphaModeBit, kAlphaModeBit);
  Press('2');
  Press('2');
  EXPECT_THAT(Taken(), IsEmpty());
  qx::time::AdvanceManualClock(500);
  Pump();
  // Virtual key 0x42 through the key tables: "b".
  EXPECT_THAT(Taken(), ElementsAre(WORD{'b'}));
  // Upper case is the alpha mode's second step.
  Press(VK_F1);
  Press('3');
  Press('2');
  Press('1');
  EXPECT_THAT(Taken(), ElementsAre(WORD{'D'}, WORD{'A'}, WORD{'.'}));
  // A digit outside the set is the digit.
  Press('5');
  EXPECT_THAT(Taken(), ElementsAre(WORD{'5'}));
  Press(VK_F1);
  EXPECT_EQ(app_->ModifierKeys() & kAlphaModeBit, 0);
  Press('2');
  EXPECT_THAT(Taken(), ElementsAre(WORD{'2'}));
}

}  // namespace
