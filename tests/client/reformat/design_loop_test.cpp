// Capture, design, client: the recorded sign-on captured by the client
// into a .qxtsc file, imported by the designer, given a text test, a field
// test, a text item and a copy region and saved; the client then loads
// that REFORMAT.BIN and, replaying the flow, recognises the screen and
// shows the layout.
#include <gtest/gtest.h>

#include <string>

#include "client/reformat/reformat_runtime.h"
#include "client/script/screen_capture.h"
#include "client/shell/session.h"
#include "client/net/telnet_layer.h"
#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "platform/ui/messagebox.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/reformat/layout_view.h"

namespace {

constexpr const char* kWithoutPython = "python3 with yaml is not installed (apt-get install python3-yaml)";

struct Flow {
  const char* file;
  const char* terminalType;
  std::u16string text;  // on the sign-on screen
  const char* shown;    // what the view shows once it is there
};

class DesignLoopTest : public qx::test::LoopbackHostTest {
 protected:
  void SetUp() override {
    LoopbackHostTest::SetUp();
    if (HasFatalFailure()) return;
    Reset_reformat_runtime();
    capture_ = static_cast<ScreenCapture*>(calloc(1, sizeof(ScreenCapture)));
    capture_->file = INVALID_HANDLE_VALUE;
  }
  void TearDown() override {
    Close_screen_capture_file(capture_);
    free(capture_);
    Reset_reformat_runtime();
    LoopbackHostTest::TearDown();
  }
  // The position of `text` in the captured screen; false when absent.
  static bool Find(const CapturedScreen& screen, const std::u16string& text, int* row, int* column) {
    const std::u16string cells(screen.characters.begin(), screen.characters.end());
    for (size_t at = cells.find(text); at != std::u16string::npos; at = cells.find(text, at + 1)) {
      if (at % screen.columns + text.size() > screen.columns) continue;
      *row = static_cast<int>(at / screen.columns);
      *column = static_cast<int>(at % screen.columns);
      return true;
    }
    return false;
  }
  void Run(const Flow& flow);

  ScreenCapture* capture_ = nullptr;
};

void DesignLoopTest::Run(const Flow& flow) {
  // 1. The client captures the sign-on.
  if (!Serve_flow(flow.file, {"--full"})) GTEST_SKIP() << kWithoutPython;
  WriteDeviceFile(u"\\Screens.qxtsc", "");
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(Open_screen_capture_file(capture_, u"\\Screens.qxtsc", nullptr));
  Connect(flow.terminalType);
  ASSERT_TRUE(Idle_until([&] {
    Write_captured_screen(capture_, view_.get());
    return qx::test::View_rows(*view_).find(flow.shown) != std::string::npos;
  })) << qx::test::View_rows(*view_) << Peer_output();
  Write_captured_screen(capture_, view_.get());
  Close_screen_capture_file(capture_);
  Telnet_close_session(0, 1, 0);
  peer_.Stop();

  // 2. The designer imports it and gives the sign-on screen its rules.
  CreateDirectoryW(u"\\designer", nullptr);
  Set_gridmorph_startup_folder(u"\\designer");
  CGridmorphDoc doc;
  doc.m_bAutoDelete = FALSE;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_TRUE(doc.OnOpenDocument(u"\\Screens.qxtsc"));
  CScreenGroup* signOn = nullptr;
  int row = 0;
  int column = 0;
  for (CScreenGroup* screen = doc.m_pFirstScreen; screen && !signOn; screen = screen->m_pNext)
    if (Find(*screen->m_pCaptured, flow.text, &row, &column) && !screen->m_pCaptured->fields.empty()) signOn = screen;
  ASSERT_NE(signOn, nullptr) << "no captured screen shows the sign-on";
  const CapturedScreen& captured = *signOn->m_pCaptured;
  // The first input field after the text.
  const CapturedField* field = nullptr;
  for (const CapturedField& candidate : captured.fields)
    if (!field && (candidate.row > row || (candidate.row == row && candidate.column > column))) field = &candidate;
  ASSERT_NE(field, nullptr);
  Append_text_matches(signOn->Tests(), row, column, static_cast<int>(flow.text.size()), captured);
  Append_field_test(signOn->m_pTests, field);
  CScreenModifications* layout = signOn->Layout(6, 40, 0);
  Add_text_item(layout, 0, 0, false, "Designed", 15, kSizeNormal);
  // The copied row holds the field's start, as the save checks want.
  const int from = field->column >= 30 ? field->column - 30 : 0;
  Add_copy_region(layout, field->row, from, 2, 0, 1, 40, 0, 0, kSizeNormal);
  doc.ChangeStep(false);
  qx::ui::ResetMessageBoxes();
  ASSERT_TRUE(doc.OnSaveDocument(nullptr)) << (qx::ui::TakeMessageBoxes().empty() ? "" : "a save check failed");

  // 3. The client loads it and recognises the screen on a new connection.
  ASSERT_EQ(Load_reformat_file(u"\\designer\\REFORMAT.BIN"), 1);
  if (!Serve_flow(flow.file, {"--full"})) GTEST_SKIP() << kWithoutPython;
  Connect(flow.terminalType);
  ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() != 0; })) << qx::test::View_rows(*view_) << Peer_output();
  EXPECT_EQ(qx::test::Layout_row(*view_, 0), "Designed" + std::string(32, ' '));
  std::string copied;
  for (int c = 0; c < 40; ++c) {
    const WORD character = captured.characters[static_cast<size_t>(field->row) * captured.columns + from + c];
    copied += character >= 32 && character < 127 ? static_cast<char>(character) : ' ';
  }
  EXPECT_EQ(qx::test::Layout_row(*view_, 2), copied);
}

TEST_F(DesignLoopTest, The5250SignOnIsCapturedDesignedAndRecognised) {
  Run({"tn5250/login.yml", "IBM-3477-FC", u"Sign On", "Sign On"});
}

TEST_F(DesignLoopTest, The3270LogonIsCapturedDesignedAndRecognised) {
  Run({"tn3270/login.yml", "IBM-3278-2", u"ENTER USERID", "ENTER USERID"});
}

}  // namespace
