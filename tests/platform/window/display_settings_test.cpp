// Turning the screen: width and height swap at 90 and 270 degrees, a work
// area of its own keeps its distance from each edge, the windows are told,
// and a refused request changes nothing.
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

// Flags the orientation as the only field in use, so the zeros left in the others ask for nothing.
// Flags of 0 apply the change at once.
LONG Turn(DWORD orientation) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
}

// Reads the orientation with CDS_TEST, which turns nothing and writes the answer into the
// structure. The 99 put in beforehand is no orientation, so a call that left the field alone would
// fail the comparison.
DWORD Asked() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = 99;
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
  return mode.dmDisplayOrientation;
}

RECT Work() {
  RECT work{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  return work;
}

class DisplaySettingsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window::ResetDisplaySettingsForTest();
    Register(u"Plain");
    top_ = Make(u"Plain", WS_POPUP | WS_VISIBLE);
    window::PumpUntilIdle();
    // Takes the messages of creating and showing the window, so Told reports only what the test
    // causes.
    Received(top_);
  }
  void TearDown() override {
    // The last test ends with turning disallowed and queries refused; the reset keeps that from
    // the tests that follow.
    window::ResetDisplaySettingsForTest();
    WindowTest::TearDown();
  }
  // The settings changes the window was told of.
  std::vector<WPARAM> Told() {
    // Pumped first, so a notice still waiting in the queue is counted too.
    window::PumpUntilIdle();
    std::vector<WPARAM> told;
    for (const auto& message : ReceivedOf(top_, {WM_SETTINGCHANGE})) told.push_back(message.wParam);
    return told;
  }
  HWND top_ = nullptr;
};

TEST_F(DisplaySettingsTest, EachOrientationSetsTheScreenSizeAndIsAnswered) {
  struct Case {
    DWORD orientation;
    int degrees, width, height;
  };
  // Each case differs from the one before, so every pass is a real turn that swaps the screen's
  // sides. The round ends at DMDO_0, which the repeat below relies on.
  for (const Case& c : {Case{DMDO_90, 90, 320, 240}, Case{DMDO_180, 180, 240, 320}, Case{DMDO_270, 270, 320, 240},
                        Case{DMDO_0, 0, 240, 320}}) {
    SCOPED_TRACE(c.degrees);
    ASSERT_EQ(Turn(c.orientation), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Asked(), c.orientation);
    EXPECT_EQ(window::DisplayRotation(), c.degrees);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.height);
    const SIZE shown = display::Current().ScreenSize();
    EXPECT_EQ(shown.cx, c.width);
    EXPECT_EQ(shown.cy, c.height);
    EXPECT_TRUE(SameRect(Work(), RECT{0, 0, c.width, c.height}));
    EXPECT_EQ(Told(), std::vector<WPARAM>{SPI_SETWORKAREA});
  }
  // The same orientation again is no turn.
  ASSERT_EQ(Turn(DMDO_0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(Told().empty());
}

TEST_F(DisplaySettingsTest, AWorkAreaKeepsItsDistanceFromEachEdge) {
  // A taskbar 26 pixels high along the bottom, 4 pixels kept on the left.
  RECT work{4, 0, 240, 294};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0));
  ASSERT_EQ(Turn(DMDO_90), DISP_CHANGE_SUCCESSFUL);
  // On the 240 by 320 screen the area keeps 4 pixels on the left and 320 - 294 = 26 at the bottom.
  // Turned to 320 by 240, the bottom edge becomes 240 - 26 = 214.
  EXPECT_TRUE(SameRect(Work(), RECT{4, 0, 320, 214}));
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 214);
  // One notice, from the turn: SystemParametersInfoW was called with flags of 0 and so announced
  // nothing.
  EXPECT_EQ(Told(), std::vector<WPARAM>{SPI_SETWORKAREA});
  ASSERT_EQ(Turn(DMDO_0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(SameRect(Work(), work));

  // Edges that do not fit the turned screen leave it whole.
  RECT narrow{0, 0, 240, 60};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &narrow, 0));
  // The bottom distance is 320 - 60 = 260, more than the turned height of 240, so no area would be
  // left.
  ASSERT_EQ(Turn(DMDO_270), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(SameRect(Work(), RECT{0, 0, 320, 240}));
}

TEST_F(DisplaySettingsTest, ARefusedRequestChangesNothing) {
  DEVMODEW both{};
  both.dmSize = sizeof both;
  both.dmFields = DM_DISPLAYORIENTATION | DM_ORIENTATION;
  both.dmDisplayOrientation = DMDO_90;
  both.dmOrientation = 7;  // no paper orientation
  // The display orientation alone would be valid; one bad field refuses the whole request.
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &both, nullptr, 0, nullptr), DISP_CHANGE_BADPARAM);
  // 3 is refused though DMDO_270 is accepted above, so the orientation values are not consecutive.
  EXPECT_EQ(Turn(3), DISP_CHANGE_BADPARAM);
  window::AllowDisplayTurning(false);
  EXPECT_EQ(Turn(DMDO_90), DISP_CHANGE_BADMODE);
  // Asking for the orientation already set is no turn, so it succeeds even while turning is
  // disallowed.
  EXPECT_EQ(Turn(DMDO_0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Asked(), DMDO_0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_TRUE(Told().empty());
  // The four are the request with both fields and the three Turn calls. Refused ones count; the
  // CDS_TEST query made by Asked does not.
  EXPECT_EQ(window::TakeDisplaySettingsRequests().size(), 4u);

  window::RefuseDisplayOrientationQuery(true);
  DEVMODEW query{};
  query.dmSize = sizeof query;
  query.dmFields = DM_DISPLAYORIENTATION;
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &query, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADMODE);
  // An unknown device name gives BADPARAM even while queries are refused, so the two failures stay
  // distinct.
  EXPECT_EQ(ChangeDisplaySettingsExW(u"DISPLAY2", &query, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
}

}  // namespace
}  // namespace qx::test
