// Capture, design, client: the recorded sign-on captured by the client
// into a .qxtsc file, imported by the designer, given a text test, a field
// test, a text item and a copy region and saved; the client then loads
// that REFORMAT.BIN and, replaying the flow, recognises the screen and
// shows the layout. And the captures of the recorded 5250 and 3270 flows
// arranged in the designer's screen tree and saved.
#include <gtest/gtest.h>

#include <string>

#include "client/reformat/reformat_runtime.h"
#include "client/script/screen_capture.h"
#include "client/shell/session.h"
#include "client/net/telnet_layer.h"
#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/reformat/layout_view.h"
#include "desktop/reformatdesign/tree_view.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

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
  // The client replays the flow and captures every screen it shows into
  // the capture file at `path` until the flow's screen is shown. False
  // when the flow cannot be served (the test is then skipped).
  bool Capture(const Flow& flow, const char16_t* path);
  void Run(const Flow& flow);

  // The document's screen names in order.
  static std::vector<std::string> Names(const CGridmorphDoc& doc) {
    std::vector<std::string> names;
    for (const CScreenGroup* screen = doc.m_pFirstScreen; screen; screen = screen->m_pNext)
      names.push_back(screen->m_pCaptured->name);
    return names;
  }

  ScreenCapture* capture_ = nullptr;
};

bool DesignLoopTest::Capture(const Flow& flow, const char16_t* path) {
  if (!Serve_flow(flow.file, {"--full"})) return false;
  WriteDeviceFile(path, "");
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(Open_screen_capture_file(capture_, path, nullptr));
  Connect(flow.terminalType);
  EXPECT_TRUE(Idle_until([&] {
    Write_captured_screen(capture_, view_.get());
    return qx::test::View_rows(*view_).find(flow.shown) != std::string::npos;
  })) << qx::test::View_rows(*view_) << Peer_output();
  Write_captured_screen(capture_, view_.get());
  Close_screen_capture_file(capture_);
  Telnet_close_session(0, 1, 0);
  peer_.Stop();
  return true;
}

void DesignLoopTest::Run(const Flow& flow) {
  // 1. The client captures the sign-on.
  if (!Capture(flow, u"\\Screens.qxtsc")) GTEST_SKIP() << kWithoutPython;
  if (HasFailure()) return;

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

// The recorded flows captured by the client, imported into the designer
// and arranged in its screen tree as a person would: the 5250 capture in
// "Main Screen Collection", renamed, its screen moved into a nested
// collection; both 3270 captures merged into a collection of their own,
// where the second is dragged onto the first. After Save, REFORMAT.ALL
// reads back with the tree's names in the tree's order.
TEST_F(DesignLoopTest, CapturesOfTheRecordedFlowsAreArrangedInTheTreeAndSaved) {
  const Flow flows[] = {{"tn5250/login.yml", "IBM-3477-FC", u"Sign On", "Sign On"},
                        {"tn3270/login.yml", "IBM-3278-2", u"ENTER USERID", "ENTER USERID"},
                        {"tn3270/sscplu-login.yml", "IBM-3278-2-E", u"ENTER APPLICATION", "ENTER APPLICATION NAME"}};
  const char16_t* files[] = {u"\\5250.qxtsc", u"\\3270.qxtsc", u"\\3270e.qxtsc"};
  for (size_t i = 0; i < 3; ++i)
    if (!Capture(flows[i], files[i])) GTEST_SKIP() << kWithoutPython;
  if (HasFailure()) return;

  CreateDirectoryW(u"\\designer", nullptr);
  Set_gridmorph_startup_folder(u"\\designer");
  CGridmorphApp app;
  CGridmorphDoc doc;
  doc.m_bAutoDelete = FALSE;
  ASSERT_TRUE(doc.OnNewDocument());
  CMainFrame* frame = qx::test::gridmorph::Open_main_frame(app, doc);
  ASSERT_NE(frame, nullptr);
  struct Closing {
    CGridmorphApp& app;
    CMainFrame* frame;
    ~Closing() {
      frame->DestroyWindow();
      app.m_pMainWnd = nullptr;
    }
  } closing{app, frame};
  auto tree = [&] { return frame->TreePane(); };
  auto item = [&](const std::u16string& path) { return qx::ui::TreeItemByPath(frame->TreePaneWindow(), path); };

  // The 5250 capture: its screens without a collection go into the first one.
  ASSERT_TRUE(doc.ImportFile(files[0]));
  const std::vector<std::string> signOn = Names(doc);
  ASSERT_FALSE(signOn.empty());
  for (const std::string& name : signOn) EXPECT_EQ(name.rfind("Main Screen Collection\\", 0), 0u) << name;

  // A top-level collection for the 3270 captures, each merged into it.
  tree()->SetCurrentItem(item(u"Main Screen Collection"));
  ASSERT_TRUE(tree()->InsertCollection(CString(u"3270"), true));
  for (const char16_t* file : {files[1], files[2]}) {
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_IMPORT_CONFIRM),
                     [](HWND dialog) { qx::ui::ClickButton(dialog, IDC_IMPORT_MERGE); });
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SELECT_COLLECTION), [](HWND dialog) {
      EXPECT_TRUE(qx::ui::SelectTreePath(GetDlgItem(dialog, IDC_COLLECTION_TREE), u"3270"));
      qx::ui::ClickButton(dialog, IDOK);
    });
    ASSERT_TRUE(doc.ImportFile(file));
  }
  std::vector<std::string> names = Names(doc);
  ASSERT_GE(names.size(), signOn.size() + 2);
  const std::string first3270 = names[signOn.size()], last3270 = names.back();
  for (size_t i = signOn.size(); i < names.size(); ++i) EXPECT_EQ(names[i].rfind("3270\\", 0), 0u) << names[i];

  // The sign-on collection renamed, a collection made inside it and the
  // 5250 screens dragged into that one.
  ASSERT_TRUE(tree()->RenameItem(item(u"Main Screen Collection"), CString(u"5250")));
  tree()->SetCurrentItem(item(u"5250"));
  ASSERT_TRUE(tree()->InsertCollection(CString(u"Sign-on"), false));
  tree()->UnmarkAll();
  for (const std::string& name : signOn) {
    const std::u16string label = qx::WidenUtf8(name.substr(name.find('\\') + 1));
    tree()->Mark(item(u"5250\\" + label), true);
  }
  tree()->DropOn(item(u"5250\\Sign-on"));
  // The last 3270 screen dragged onto the first goes right after it.
  const std::u16string firstLabel = qx::WidenUtf8(first3270.substr(5)), lastLabel = qx::WidenUtf8(last3270.substr(5));
  tree()->UnmarkAll();
  tree()->Mark(item(u"3270\\" + lastLabel), true);
  tree()->DropOn(item(u"3270\\" + firstLabel));

  std::vector<std::string> expected;
  for (const std::string& name : signOn) expected.push_back("5250\\Sign-on" + name.substr(name.find('\\')));
  expected.push_back(first3270);
  expected.push_back(last3270);
  for (size_t i = signOn.size() + 1; i + 1 < names.size(); ++i) expected.push_back(names[i]);
  EXPECT_EQ(Names(doc), expected);

  qx::ui::ResetMessageBoxes();
  ASSERT_TRUE(doc.OnSaveDocument(nullptr)) << (qx::ui::TakeMessageBoxes().empty() ? "" : "a save check failed");
  CGridmorphDoc reread;
  reread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(reread.ReadProjectFile(u"\\designer\\REFORMAT.ALL", false));
  EXPECT_EQ(Names(reread), expected);
}

}  // namespace
