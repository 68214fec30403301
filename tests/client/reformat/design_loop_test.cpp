// Capture, design, client: the recorded sign-on captured by the client
// into a .qxtsc file, imported by the designer, given a text test, a field
// test, a text item and a copy region and saved; the client then loads
// that REFORMAT.BIN and, replaying the flow, recognises the screen and
// shows the layout, cell for cell as the designer's modified pane shows
// it. And the captures of the recorded 5250 and 3270 flows
// arranged in the designer's screen tree and saved. The third form builds
// the layout and the actions through the designer's commands and dialogs,
// as a person does; the fourth a speech-to-text action in the designer's
// sheet, heard by the client with the real speech engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "client/reformat/reformat_runtime.h"
#include "client/script/screen_capture.h"
#include "client/runtime/session.h"
#include "client/net/telnet_layer.h"
#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/initial_view.h"
#include "desktop/reformatdesign/modified_view.h"
#include "desktop/reformatdesign/rule_commands.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "desktop/reformatdesign/screen_names.h"
#include "desktop/reformatdesign/speech_dialogs.h"
#include "client/peripherals/speech_engines.h"
#include "client/reformat/screen_actions.h"
#include "client/shell/static_objects.h"
#include "tests/support/real_speech_engines.h"
#include "client/config/host_profile_list.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/script/script_values.h"
#include "client/net/telnet_session.h"
#include "client/shell/key_input.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "shared/hostprofile/host_profile_files.h"
#include "tests/shared/script/script_builder.h"
#include "platform/ui/messagebox.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/reformat/layout_view.h"
#include "desktop/reformatdesign/tree_view.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/desktop/common/tool_in_terminal.h"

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
    // The machine's faces before anything is drawn, so that the pictures
    // compared show real glyphs.
    qx::gdi::RegisterMachineFonts();
    view_->SetFontSize(view_->GetFontSize());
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
  // when the flow cannot be served (the test then fails).
  bool Capture(const Flow& flow, const char16_t* path);
  void Run(const Flow& flow);
  // A modified pane over the designer's screen shows the cells and attributes
  // of the client's reformatted planes, and draws them as the client did.
  void Expect_modified_pane_as_client(CGridmorphDoc& doc, CScreenGroup* screen);
  // What the client's view draws of the planes in use.
  void Client_picture(qx::gdi::Image& picture) {
    view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
    ASSERT_TRUE(qx::gdi::CaptureBitmap(view_->GetOffscreenBitmap(), picture));
  }
  // The cells of a picture: the off-screen bitmap has a cell more each way,
  // filled with the renderer's default background, which the client takes
  // from the layout and the designer from its configuration.
  static qx::gdi::Image Cells_of(const qx::gdi::Image& picture, int width, int height) {
    qx::gdi::Image cells;
    cells.width = std::min(width, picture.width);
    cells.height = std::min(height, picture.height);
    for (int y = 0; y < cells.height; ++y)
      for (int x = 0; x < cells.width; ++x) cells.pixels.push_back(picture.At(x, y));
    return cells;
  }
  // A designer's renderer drawn at the client view's cell size paints the
  // client's cells.
  void Expect_drawn_as_client(qx::screenview::CScreenView& renderer, const qx::gdi::Image& client) {
    ASSERT_FALSE(client.pixels.empty());
    ASSERT_EQ(renderer.GetRows(), view_->GetRows());
    ASSERT_EQ(renderer.GetColumns(), view_->GetColumns());
    // The client's view draws a layout at the layout's own size, if it has one.
    const CScreenModifications* layout = view_->GetReformattedLayout();
    renderer.SetFitToWindow(0);
    renderer.SetFontSize(layout && layout->m_wFontSize ? layout->m_wFontSize : view_->GetFontSize());
    ASSERT_EQ(renderer.GetCellWidth(), view_->GetCellWidth());
    ASSERT_EQ(renderer.GetCellHeight(), view_->GetCellHeight());
    renderer.RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
    qx::gdi::Image designer;
    ASSERT_TRUE(qx::gdi::CaptureBitmap(renderer.GetOffscreenBitmap(), designer));
    const int width = renderer.GetColumns() * renderer.GetCellWidth();
    const int height = renderer.GetRows() * renderer.GetCellHeight();
    ASSERT_GE(client.width, width);
    ASSERT_GE(client.height, height);
    const qx::gdi::ImageDifference difference =
        qx::gdi::CompareImages(Cells_of(client, width, height), Cells_of(designer, width, height), 0);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_EQ(difference.differentPixels, 0u);
  }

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
  // The host's next screen comes only when asked for, never during the
  // capture: one within a second of the last kept would take its place.
  if (!Serve_flow(flow.file, {"--full", "--patience", "120"})) return false;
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
  if (!Capture(flow, u"\\Screens.qxtsc")) GTEST_FAIL() << kWithoutPython;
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
  if (!Serve_flow(flow.file, {"--full"})) GTEST_FAIL() << kWithoutPython;
  Connect(flow.terminalType);
  ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() != 0; })) << qx::test::View_rows(*view_) << Peer_output();
  EXPECT_EQ(qx::test::Layout_row(*view_, 0), "Designed" + std::string(32, ' '));
  std::string copied;
  for (int c = 0; c < 40; ++c) {
    const WORD character = captured.characters[static_cast<size_t>(field->row) * captured.columns + from + c];
    copied += character >= 32 && character < 127 ? static_cast<char>(character) : ' ';
  }
  EXPECT_EQ(qx::test::Layout_row(*view_, 2), copied);

  // 4. The designer's modified pane shows the same cells and attributes.
  Expect_modified_pane_as_client(doc, signOn);
}

void DesignLoopTest::Expect_modified_pane_as_client(CGridmorphDoc& doc, CScreenGroup* screen) {
  doc.m_pCurrentScreen = screen;
  ++doc.m_nChangeCounter;
  CCreateContext context;
  context.m_pCurrentDoc = &doc;
  auto* pane = static_cast<CModifiedScreenView*>(RUNTIME_CLASS(CModifiedScreenView)->CreateObject());
  ASSERT_TRUE(pane->CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr, 0, &context));
  pane->UpdateWindow();
  qx::screenview::CScreenView* designed = pane->ModifiedRenderer();
  ASSERT_NE(designed, nullptr);
  view_->SelectReformattedPlanes();
  ASSERT_EQ(designed->GetRows(), view_->GetRows());
  ASSERT_EQ(designed->GetColumns(), view_->GetColumns());
  int differing = 0;
  for (int row = 0; row < view_->GetRows(); ++row)
    for (int column = 0; column < view_->GetColumns(); ++column) {
      // A blank the layout leaves shows only its background: the designer
      // gives it colour 7, the client its view's default foreground.
      const WORD character = *view_->GetCharCell(row, column);
      const DisplayAttribute attribute = *view_->GetAttributeCell(row, column);
      const DisplayAttribute shown = character == u' ' && (attribute >> 16) == 0 ? 0xFFFFFF00u : 0xFFFFFFFFu;
      const bool same = *designed->GetCharCell(row, column) == character &&
                        (*designed->GetAttributeCell(row, column) & shown) == (attribute & shown) &&
                        std::memcmp(designed->GetScriptingCharCell(row, column), view_->GetScriptingCharCell(row, column),
                                    sizeof(ScriptingChars)) == 0;
      if (!same && differing++ < 5)
        ADD_FAILURE() << "cell " << row << "," << column << ": pane " << *designed->GetCharCell(row, column) << "/"
                      << std::hex << *designed->GetAttributeCell(row, column) << ", client " << std::dec
                      << *view_->GetCharCell(row, column) << "/" << std::hex << *view_->GetAttributeCell(row, column);
    }
  EXPECT_EQ(differing, 0);

  // At the client's cell size the pictures agree, blanks too: their
  // foregrounds differ (above) but only their backgrounds are drawn.
  qx::gdi::Image client;
  Client_picture(client);
  Expect_drawn_as_client(*designed, client);
  view_->RestoreHostPlanes();
  pane->DestroyWindow();
}

TEST_F(DesignLoopTest, The5250SignOnIsCapturedDesignedAndRecognised) {
  Run({"tn5250/login.yml", "IBM-3477-FC", u"Sign On", "Sign On"});
}

TEST_F(DesignLoopTest, The3270LogonIsCapturedDesignedAndRecognised) {
  Run({"tn3270/login.yml", "IBM-3278-2", u"ENTER USERID", "ENTER USERID"});
}

// The designer's captured-screen pane draws the captures of the recorded
// flows with the client's renderer: its planes dump as the client's view's
// golden files, and at the client's cell size its drawn cells are the
// client view's pixels.
// The whole round as a person makes it with keys alone: the client's
// capture of the 5250 sign-on given to the Gridmorph program on the text
// display (tmux); there "Sign On" marked with the arrows and made a Verify
// Text Matches test, the User row's field copied into the modified screen,
// Ctrl+S; the REFORMAT.BIN it wrote put in the device, and the client,
// connected anew, draws the reformatted screen.
TEST_F(DesignLoopTest, ARuleMadeByKeysInGridmorphOnTheTextDisplayIsDrawnByTheClient) {
  const Flow flow{"tn5250/login.yml", "IBM-3477-FC", u"Sign On", "Sign On"};
  if (!Capture(flow, u"\\Screens.qxtsc")) GTEST_FAIL() << kWithoutPython;
  if (HasFailure()) return;
  // Where the texts stand, read as the designer reads the capture.
  CGridmorphDoc doc;
  doc.m_bAutoDelete = FALSE;
  ASSERT_TRUE(doc.OnOpenDocument(u"\\Screens.qxtsc"));
  CScreenGroup* last = doc.m_pFirstScreen;
  while (last && last->m_pNext) last = last->m_pNext;
  ASSERT_NE(last, nullptr);
  const CapturedScreen captured = *last->m_pCaptured;
  int row = 0, column = 0, userRow = 0, userColumn = 0;
  ASSERT_TRUE(Find(captured, u"Sign On", &row, &column));
  ASSERT_TRUE(Find(captured, u"User  . .", &userRow, &userColumn));
  const CapturedField* field = nullptr;
  for (const CapturedField& candidate : captured.fields)
    if (!field && candidate.row == userRow) field = &candidate;
  ASSERT_NE(field, nullptr);
  // Twenty cells (the modified screen's width) that end at the field's tenth.
  const int from = field->column + 10 - 20;

  const std::string folder = qx::test::MakeScratchFolder("keysloop");
  {
    std::ifstream in(Root() + "/Screens.qxtsc", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream(folder + "/flow.qxtsc", std::ios::binary) << in.rdbuf();
  }
  qx::test::Tmux tmux;
  std::string why;
  ASSERT_TRUE(qx::test::StartToolInTerminal(tmux, "Gridmorph", "flow.qxtsc", {100, 40}, why, folder)) << why;
  ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows("screen(s) were added."); })) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(qx::test::WaitFor([&] { return !tmux.Shows("screen(s) were added."); })) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"End"}));  // the last screen: the sign-on
  ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows("Sign On") && tmux.Shows("Password"); })) << tmux.Capture();
  // Marks `width` cells from (r, c) with Edit > Mark Cells and the arrows,
  // and chooses the item `down` rows below the first of their menu.
  const auto mark = [&](int r, int c, int width, int down) {
    ASSERT_TRUE(tmux.SendKeys({"M-e"}));
    ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows("Mark Cells"); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"k"}));
    ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows("Marked: row 1, column 1, 1 x 1"); })) << tmux.Capture();
    std::vector<std::string> keys(static_cast<size_t>(r), "Down");
    keys.insert(keys.end(), static_cast<size_t>(c), "Right");
    keys.insert(keys.end(), static_cast<size_t>(width - 1), "S-Right");
    ASSERT_TRUE(tmux.SendKeys(keys));
    const std::string marked = "Marked: row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ", " +
                               std::to_string(width) + " x 1";
    ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows(marked); })) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows("Verify Text Matches") && tmux.Shows("Copy Region"); }))
        << tmux.Capture();
    std::vector<std::string> choice(static_cast<size_t>(down), "Down");
    choice.push_back("Enter");
    ASSERT_TRUE(tmux.SendKeys(choice));
  };
  ASSERT_NO_FATAL_FAILURE(mark(row, column, 7, 1));
  ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows("Text is \"Sign On\""); })) << tmux.Capture();
  ASSERT_NO_FATAL_FAILURE(mark(userRow, from, 20, 0));
  ASSERT_TRUE(qx::test::WaitFor([&] { return tmux.Shows("Copy Attributes"); })) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(qx::test::WaitFor([&] { return !tmux.Shows("Copy Attributes") && !tmux.Shows("Marked:"); }))
      << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"C-s"}));
  std::string client;
  ASSERT_TRUE(qx::test::WaitFor([&] {
    std::ifstream in(folder + "/REFORMAT.BIN", std::ios::binary);
    client.assign(std::istreambuf_iterator<char>(in), {});
    return client.size() > 2;
  })) << tmux.Capture();

  // The file in the device, the client on a new connection.
  WriteDeviceFile(u"\\Program Files\\Sablirox\\REFORMAT.BIN", client);
  ASSERT_EQ(Load_reformat_file(u"\\Program Files\\Sablirox\\REFORMAT.BIN"), 1);
  if (!Serve_flow(flow.file, {"--full"})) GTEST_FAIL() << kWithoutPython;
  Connect(flow.terminalType);
  ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() != 0; })) << qx::test::View_rows(*view_) << Peer_output();
  std::string copied;
  for (int c = 0; c < 20; ++c) {
    const WORD character = captured.characters[static_cast<size_t>(userRow) * captured.columns + from + c];
    copied += character >= 32 && character < 127 ? static_cast<char>(character) : ' ';
  }
  // The copy's twenty cells at the top left of the modified screen.
  EXPECT_EQ(qx::test::Layout_row(*view_, 0).substr(0, 20), copied);
  EXPECT_NE(copied.find(". . ."), std::string::npos);
}

TEST_F(DesignLoopTest, TheCapturedScreenPaneShowsTheRecordedScreensAsTheClientDid) {
  struct Reference {
    Flow flow;
    const char* golden;
  } references[] = {{{"tn5250/login.yml", "IBM-3477-FC", u"Sign On", "Sign On"}, "e2e_5250_sign_on"},
                    {{"tn3270/login.yml", "IBM-3278-2", u"ENTER USERID", "ENTER USERID"}, "e2e_3270_welcome"}};
  for (const Reference& reference : references) {
    SCOPED_TRACE(reference.golden);
    if (!Capture(reference.flow, u"\\Screens.qxtsc")) GTEST_FAIL() << kWithoutPython;
    if (HasFailure()) return;
    qx::gdi::Image client;
    ASSERT_NO_FATAL_FAILURE(Client_picture(client));
    CreateDirectoryW(u"\\designer", nullptr);
    Set_gridmorph_startup_folder(u"\\designer");
    CGridmorphApp app;
    CGridmorphDoc doc;
    doc.m_bAutoDelete = FALSE;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\Screens.qxtsc"));
    // The last capture is the screen the golden files hold.
    CScreenGroup* last = doc.m_pFirstScreen;
    while (last && last->m_pNext) last = last->m_pNext;
    ASSERT_NE(last, nullptr);
    doc.m_pCurrentScreen = last;
    CMainFrame* frame = qx::test::gridmorph::Open_main_frame(app, doc);
    ASSERT_NE(frame, nullptr);
    auto* pane = dynamic_cast<CInitialScreenView*>(frame->m_wndMiddle.GetPane(1, 0));
    ASSERT_NE(pane, nullptr);
    ++doc.m_nChangeCounter;
    ::InvalidateRect(pane->m_hWnd, nullptr, FALSE);
    ::UpdateWindow(pane->m_hWnd);
    qx::screenview::CScreenView* renderer = pane->Renderer();
    ASSERT_NE(renderer, nullptr);
    std::ifstream golden(std::string(QX_SOURCE_DIR) + "/tests/fixtures/display/" + reference.golden + ".txt",
                         std::ios::binary);
    std::ostringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(qx::test::Plane_dump(*renderer), expected.str());

    // At the client's cell size the cells are drawn alike.
    Expect_drawn_as_client(*renderer, client);
    frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
  }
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
    if (!Capture(flows[i], files[i])) GTEST_FAIL() << kWithoutPython;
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
  // The last 3270 screen dragged onto the first goes right after it (with
  // only the two, they swap).
  const std::u16string firstLabel = qx::WidenUtf8(first3270.substr(5)), lastLabel = qx::WidenUtf8(last3270.substr(5));
  tree()->UnmarkAll();
  tree()->Mark(item(u"3270\\" + lastLabel), true);
  tree()->DropOn(item(u"3270\\" + firstLabel));

  std::vector<std::string> expected;
  for (const std::string& name : signOn) expected.push_back("5250\\Sign-on" + name.substr(name.find('\\')));
  if (names.size() == signOn.size() + 2) {
    // The captures kept two 3270 screens: the last directly follows the
    // first, and a screen dropped on the one before it swaps with it.
    expected.push_back(last3270);
    expected.push_back(first3270);
  } else {
    expected.push_back(first3270);
    expected.push_back(last3270);
    for (size_t i = signOn.size() + 1; i + 1 < names.size(); ++i) expected.push_back(names[i]);
  }
  EXPECT_EQ(Names(doc), expected);

  qx::ui::ResetMessageBoxes();
  ASSERT_TRUE(doc.OnSaveDocument(nullptr)) << (qx::ui::TakeMessageBoxes().empty() ? "" : "a save check failed");
  CGridmorphDoc reread;
  reread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(reread.ReadProjectFile(u"\\designer\\REFORMAT.ALL", false));
  EXPECT_EQ(Names(reread), expected);
}

// --- Built through the commands ---------------------------------------------------------------------

namespace ui = qx::ui;

constexpr WORD kKey5250Enter = 0x000A;
constexpr DWORD kBlue = 4;
constexpr DWORD kYellow = 3;

class CommandsLoopTest : public DesignLoopTest {
 protected:
  void TearDown() override {
    Free_client_scripts();
    Free_host_profile_list();
    Free_persistent_lists(g_PersistentVariables);
    Free_all_scripts();
    Free_host_profiles();
    DesignLoopTest::TearDown();
  }
  // Runs a command of the document with `drive` answering its dialog.
  void Command(CGridmorphDoc& doc, void (CGridmorphDoc::*command)(), int templateId,
               std::function<void(HWND)> drive) {
    bool shown = false;
    ui::OnDialog(ui::ByTemplate(templateId), [&](HWND window) {
      shown = true;
      drive(window);
    });
    (doc.*command)();
    EXPECT_TRUE(shown) << "dialog " << templateId;
  }
  // The scripts both sides know: Greet (number, number, boolean) and
  // Logoff, which runs on so that a closing step waits its whole time.
  static qx::test::ScriptBuilder Script(const std::string& name) {
    qx::test::ScriptBuilder script(name.c_str());
    if (name == "Greet") {
      script.Number("count");
      script.Number("code");
      script.Boolean("loud");
      script.Parameter('"', "count");
      script.Parameter('"', "code");
      script.Parameter('$', "loud");
    } else {
      qx::test::Set_boolean(script.Action(13)->values[0], true);  // While TRUE
      qx::test::Set_text(script.Action(1)->values[0], "tick");    // Comment
      script.Action(15);                                          // End_While
    }
    script.Action(4);  // Return
    return script;
  }
  // The capture opened in the designer with the screen that shows the
  // flow's text and has fields made current; null when there is none.
  // `row` and `column` tell where the text stands.
  static CScreenGroup* Open_sign_on(CGridmorphDoc& doc, const Flow& flow, int* row, int* column) {
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnNewDocument() || !doc.OnOpenDocument(u"\\Screens.qxtsc")) return nullptr;
    for (CScreenGroup* screen = doc.m_pFirstScreen; screen && !doc.m_pCurrentScreen; screen = screen->m_pNext)
      if (Find(*screen->m_pCaptured, flow.text, row, column) && !screen->m_pCaptured->fields.empty())
        doc.m_pCurrentScreen = screen;
    return doc.m_pCurrentScreen;
  }
  static std::string Script_file() {
    return qx::test::Script_bytes(Script("Greet").get()) + qx::test::Script_bytes(Script("Logoff").get());
  }
};

TEST_F(CommandsLoopTest, ALayoutBuiltThroughTheCommandsIsRecognisedAndShownAndItsClosingScriptWaits) {
  // One clock from the start: the view's waits compare its ticks.
  qx::time::UseManualClock(1700000000000LL, 5000);
  const Flow flow{"tn5250/login.yml", "IBM-3477-FC", u"Sign On", "Sign On"};
  if (!Capture(flow, u"\\Screens.qxtsc")) GTEST_FAIL() << kWithoutPython;
  ASSERT_FALSE(HasFailure());

  // The designer's folder: the client's scripts, a persistent variable and
  // the host profile the loopback session uses.
  CreateDirectoryW(u"\\designer", nullptr);
  Set_gridmorph_startup_folder(u"\\designer");
  WriteDeviceFile(u"\\designer\\SCRIPTS.BIN", Script_file());
  WriteDeviceFile(u"\\designer\\PersistentVars.bin",
                  std::string("\x01\x01\x08" "OPERATOR\x03" "Ann", 15) + std::string(1, '\0'));
  HostProfileNode* hosts = nullptr;
  std::strcpy(Append_host_profile(&hosts, "IBM-3477-FC")->server_alias_name, "loopback");
  const int written = Write_host_profiles("\\designer\\profiles.dat", hosts);
  Free_profile_list(&hosts);
  ASSERT_EQ(written, 0);
  Load_client_scripts();

  CGridmorphDoc doc;
  int row = 0;
  int column = 0;
  CScreenGroup* signOn = Open_sign_on(doc, flow, &row, &column);
  ASSERT_NE(signOn, nullptr);
  const CapturedScreen& captured = *signOn->m_pCaptured;
  const CapturedField* user = nullptr;
  for (const CapturedField& candidate : captured.fields)
    if (!user && candidate.row > row) user = &candidate;
  ASSERT_NE(user, nullptr);

  Command(doc, &CGridmorphDoc::OnScreenSize, IDD_SCREEN_SIZE, [](HWND window) {
    ui::SetControlText(window, IDC_ROWS, u"16");
    ui::SetControlText(window, IDC_COLUMNS, u"40");
    ui::ClickButton(window, IDOK);
  });
  Command(doc, &CGridmorphDoc::OnFontSize, IDD_FONT_SIZE, [](HWND window) {
    ui::ClickButton(window, IDC_POINT_SIZE_RADIO);
    ui::SetControlText(window, IDC_POINT_SIZE, u"10");
    ui::ClickButton(window, IDOK);
  });
  Command(doc, &CGridmorphDoc::OnAddText, IDD_TEXT_EDIT, [](HWND window) {
    ui::SetControlText(window, IDC_TEXT, u"Welcome");
    ui::ChooseItemByText(window, IDC_WEIGHT, u"Bold");
    ui::ClickButton(window, IDC_UNDERLINED);
    ui::ClickButton(window, IDC_DOUBLE_WIDTH);
    ui::ClickButton(window, IDOK);
  });
  // A copy of the user and password rows and the user field's value, as
  // the modified pane appends them; the field test keeps the screen from
  // being taken before its fields have come.
  const int from = 20;
  doc.m_pSelectedLayoutItem =
      Add_copy_region(signOn->m_pModifications, user->row, from, 2, 0, 2, 40, 0, 15, kSizeNormal);
  Command(doc, &CGridmorphDoc::OnEditCopyAttributes, IDD_COPY_ATTRIBUTES, [](HWND window) {
    ui::ClickButton(window, IDC_CUSTOM_ATTRIBUTES);
    ui::ClickButton(window, IDC_CURSOR_ONLY);
    ui::ChooseItemByText(window, IDC_FOREGROUND, u"Yellow");
    ui::ClickButton(window, IDOK);
  });
  doc.m_pSelectedLayoutItem = Add_field_value_item(signOn->m_pModifications, user->row, user->column, user->length, "");
  Command(doc, &CGridmorphDoc::OnEditFieldValue, IDD_FIELD_VALUE, [](HWND window) {
    ui::SetControlText(window, IDC_FIELD_VALUE, u"TESTUSR");
    ui::ClickButton(window, IDOK);
  });
  Command(doc, &CGridmorphDoc::OnBackgroundColor, IDD_BACKGROUND_COLOR, [](HWND window) {
    ui::ClickButton(window, IDC_CHOSEN_BACKGROUND);
    ui::ChooseItemByText(window, IDC_BACKGROUND, u"Blue");
    ui::ClickButton(window, IDOK);
  });
  Append_text_matches(signOn->Tests(), row, column, static_cast<int>(flow.text.size()), captured);
  Append_field_test(signOn->m_pTests, user);
  Command(doc, &CGridmorphDoc::OnAddVerifyHostProfile, IDD_HOST_PROFILE, [](HWND window) {
    ui::ChooseItemByText(window, IDC_HOST_PROFILE, u"loopback");
    ui::ClickButton(window, IDOK);
  });
  Command(doc, &CGridmorphDoc::OnAddVerifyVariable, IDD_PERSISTENT_VARIABLE, [](HWND window) {
    ui::ChooseItemByText(window, IDC_VARIABLE_NAME, u"OPERATOR");
    ui::SetControlText(window, IDC_VARIABLE_VALUE, u"Ann");
    ui::ClickButton(window, IDOK);
  });
  Command(doc, &CGridmorphDoc::OnAddScript, IDD_SCRIPTING_SUPPORT, [](HWND window) {
    ui::ChooseItemByText(window, IDC_SCRIPT, u"Greet");
    ui::SetControlText(window, IDC_PARAMETERS, u"12, 0x1F, y");
    ui::ClickButton(window, IDOK);
  });
  Command(doc, &CGridmorphDoc::OnAddClosingScript, IDD_CLOSING_SCRIPT, [](HWND window) {
    ui::ChooseItemByText(window, IDC_SCRIPT, u"Logoff");
    ui::SetControlText(window, IDC_WAIT_SECONDS, u"1.234");
    ui::ClickButton(window, IDOK);
  });
  qx::ui::ResetMessageBoxes();
  ASSERT_TRUE(doc.OnSaveDocument(nullptr));
  for (const qx::ui::MessageBoxRecord& box : qx::ui::TakeMessageBoxes())
    ADD_FAILURE() << "a save check: " << gridmorph::Utf8_of(box.text);

  // The client: the designer's REFORMAT.BIN in a device root, the scripts,
  // the variable and the host profile of the session.
  std::string file;
  {
    HANDLE in = CreateFileW(u"\\designer\\REFORMAT.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got) file.append(buffer, got);
    CloseHandle(in);
  }
  WriteDeviceFile(u"\\REFORMAT.BIN", file);
  ASSERT_EQ(Load_reformat_file(u"\\REFORMAT.BIN"), 1);
  for (const char* name : {"Greet", "Logoff"}) {
    QX_Macro** tail = &g_pLoadedScripts;
    while (*tail) tail = &(*tail)->next;
    *tail = Script(name).Take().release();
  }
  QX_Macro_Variable operatorName{};
  operatorName.kind = kVariableString;
  std::strcpy(operatorName.name, "OPERATOR");
  std::strcpy(Add_persistent_string(g_PersistentVariables, operatorName)->value, "Ann");
  HostProfile loopback;
  Init_host_profile(&loopback);
  std::strcpy(loopback.server_alias_name, "loopback");
  *Append_host_profile(&g_pHostProfiles, "IBM-3477-FC") = loopback;
  const int index = g_nHostProfileCount++;

  if (!Serve_flow(flow.file, {"--full"})) GTEST_FAIL() << kWithoutPython;
  Connect(flow.terminalType);
  Get_telnet_session(0)->host_profile_index = index;
  ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() != 0; })) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until([&] { return qx::test::Layout_row(*view_, 2).find("TESTUSR") != std::string::npos; }))
      << qx::test::Layout_row(*view_, 2) << Peer_output();

  // The layout's size, font and background, and its planes: the text
  // doubled in width, bold and underlined on blue; the copied rows with the
  // field's value, restyled while the host cursor is inside.
  const CScreenModifications* layout = view_->GetReformattedLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->m_wRows, 16);
  EXPECT_EQ(layout->m_wColumns, 40);
  EXPECT_EQ(layout->m_wFontSize, 10);
  EXPECT_EQ(layout->m_bBackground, kBlue + 1);
  const std::string top = qx::test::Layout_row(*view_, 0);
  EXPECT_EQ(top[0], 'W');
  EXPECT_EQ(top[2], 'e') << top << ": every character takes two cells";
  const DisplayAttribute text = qx::test::Layout_attribute(*view_, 0, 0);
  EXPECT_EQ(text & 0xFFFF, 15 | kBlue << 8);
  EXPECT_EQ(text >> 16 & (kFlagBold | kFlagUnderlined), kFlagBold | kFlagUnderlined);
  EXPECT_EQ(qx::test::Layout_row(*view_, 2).substr(0, 30), Row(user->row).substr(from, 30));
  EXPECT_EQ(qx::test::Layout_row(*view_, 2).substr(user->column - from, 7), "TESTUSR");
  EXPECT_EQ(qx::test::Layout_attribute(*view_, 2, 0) & 0xFFFF, kYellow | kBlue << 8);
  EXPECT_NE(Log().find("Starting script \"Greet\""), std::string::npos);
  Expect_modified_pane_as_client(doc, signOn);

  // Leaving the screen starts the closing script, and the next closing
  // step waits 1234 ms of the clock.
  for (char character : std::string("TESTPSW")) AddKey(static_cast<WORD>(character));
  Idle_until_keys_taken();
  EXPECT_EQ(AddKey(kKey5250Enter), 1);
  Idle_until_keys_taken();
  ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() == 0; })) << qx::test::View_rows(*view_);
  ASSERT_TRUE(Idle_until([&] { return Log().find("Starting script \"Logoff\"") != std::string::npos; }));
  qx::time::AdvanceManualClock(1233);
  for (int pass = 0; pass < 20; ++pass) emulator_->OnIdle();
  EXPECT_EQ(Log().find("Reformatter moving to the next closing action"), std::string::npos) << "1233 ms is too soon";
  qx::time::AdvanceManualClock(1);
  EXPECT_TRUE(Idle_until([&] { return Log().find("Reformatter moving to the next closing action") != std::string::npos; }));
}

// The speech-to-text sheet over the speech engine's own grammar.gcf (which
// the engines' install names in the registry): an action on the command
// grammar verified with YesNoPolite whose result starts the script Hear
// with "#R#", local results "cancel" and "restart" and a global "beep".
// The client hears espeak-ng files one after the other: "restart" starts
// the screen's actions again, "beep" is taken from the global list, "help"
// (no result of a list) is confirmed by "yes please" and starts Hear with
// it; on a second visit "cancel" drops the recognition.
TEST_F(CommandsLoopTest, SpeechActionsBuiltInTheSheetAreHeardByTheClient) {
  const std::string why = qx::test::Install_real_speech_engines(Root(), QX_BUILT_BIN_DIR, QX_SOURCE_DIR);
  if (!why.empty()) GTEST_FAIL() << why;
  if (std::system("command -v espeak-ng > /dev/null 2>&1") != 0)
    GTEST_FAIL() << "espeak-ng is not installed (apt-get install espeak-ng)";
  const Flow flow{"tn5250/login.yml", "IBM-3477-FC", u"Sign On", "Sign On"};
  if (!Capture(flow, u"\\Screens.qxtsc")) GTEST_FAIL() << kWithoutPython;
  ASSERT_FALSE(HasFailure());

  CreateDirectoryW(u"\\designer", nullptr);
  Set_gridmorph_startup_folder(u"\\designer");
  // Hear(said): both sides know it; the client's copy keeps what it was given.
  const auto hear = [] {
    qx::test::ScriptBuilder script("Hear");
    script.String("said");
    script.Parameter('!', "said");
    script.Action(4);
    return script;
  };
  WriteDeviceFile(u"\\designer\\SCRIPTS.BIN", qx::test::Script_bytes(hear().get()));
  Load_client_scripts();
  CGridmorphDoc doc;
  int row = 0;
  int column = 0;
  CScreenGroup* signOn = Open_sign_on(doc, flow, &row, &column);
  ASSERT_NE(signOn, nullptr);
  Append_text_matches(signOn->Tests(), row, column, static_cast<int>(flow.text.size()), *signOn->m_pCaptured);

  // Adds a result row on the current actions page.
  const auto add = [](HWND page, const char16_t* result, const std::function<void(HWND)>& choose) {
    ui::OnDialog(ui::ByTemplate(IDD_STT_RESULT), [&](HWND editor) {
      ui::SetControlText(editor, IDC_STT_RESULT, result);
      choose(editor);
      ui::ClickButton(editor, IDOK);
    });
    ui::ClickButton(page, IDC_STT_ADD);
  };
  bool shown = false;
  ui::OnDialog(ui::ByCaption(u"Speech-to-Text"), [&](HWND sheet) {
    shown = true;
    HWND general = ui::CurrentPage(sheet);
    EXPECT_EQ(ui::ItemCount(general, IDC_STT_ENGINE_LIST), 2) << "the engine's YesNoPolite and Commands";
    EXPECT_TRUE(ui::ChooseItemByText(general, IDC_STT_ENGINE_LIST, u"Commands"));
    ui::ClickButton(general, IDC_STT_VERIFY);
    ui::ClickButton(general, IDC_STT_SCRIPT_RADIO);
    EXPECT_TRUE(ui::ChooseItemByText(general, IDC_SCRIPT, u"Hear"));
    ui::SetControlText(general, IDC_PARAMETERS, u"#R#");
    ASSERT_TRUE(ui::SelectPage(sheet, 1));
    ui::SetControlText(ui::CurrentPage(sheet), IDC_STT_VERIFY_GRAMMAR, u"YesNoPolite");
    ui::SetControlText(ui::CurrentPage(sheet), IDC_STT_RESPONSE, u"yes please");
    ASSERT_TRUE(ui::SelectPage(sheet, 2));
    HWND local = ui::CurrentPage(sheet);
    add(local, u"cancel", [](HWND editor) { ui::ClickButton(editor, IDC_STT_CANCEL_RADIO); });
    add(local, u"restart", [](HWND editor) { ui::ClickButton(editor, IDC_STT_RESTART_RADIO); });
    ASSERT_TRUE(ui::SelectPage(sheet, 3));
    add(ui::CurrentPage(sheet), u"beep", [](HWND editor) { ui::ClickButton(editor, IDC_STT_BEEP_RADIO); });
    ui::ClickButton(sheet, IDOK);
  });
  doc.OnAddSpeechToText();
  ASSERT_TRUE(shown);
  ASSERT_NE(signOn->m_pResults, nullptr);
  std::vector<std::u16string> actions;
  for (const CSpeechToTextResultToAction* item = signOn->m_pResults->m_pHead; item; item = item->m_pNext)
    actions.push_back(item->GetAction());
  EXPECT_EQ(actions, (std::vector<std::u16string>{u"action:cancel", u"action:restart"}));
  qx::ui::ResetMessageBoxes();
  ASSERT_TRUE(doc.OnSaveDocument(nullptr));
  for (const qx::ui::MessageBoxRecord& box : qx::ui::TakeMessageBoxes())
    ADD_FAILURE() << "a save check: " << gridmorph::Utf8_of(box.text);

  // The client with the engines. Each file is taken by the one recognition
  // that starts next, and the engine then has none (it would listen to a
  // microphone), so the next file is given as soon as the one before is
  // taken: the client hears them in order however its steps fall.
  ASSERT_EQ(Load_reformat_file(u"\\designer\\REFORMAT.BIN"), 1);
  // The verification's deadline never passes on its own.
  qx::time::UseManualClock(1700000000000LL, 5000);
  g_pLoadedScripts = hear().Take().release();
  BOOL reboot = FALSE;
  Load_text_to_speech_engine(&reboot);
  Load_speech_to_text_engine(&reboot);
  int spoken = 0;
  const auto say = [&](const char* words) {
    const std::u16string name = u"\\said" + qx::WidenUtf8(std::to_string(++spoken)) + u".wav";
    const std::string path = WriteDeviceFile(name.c_str(), "");
    if (std::system(("espeak-ng -w '" + path + "' '" + words + "'").c_str()) != 0) return false;
    return Stt_engine_set_audio_test_file(0, name.c_str(), 0, 0) != 0;
  };
  // Hears `said` in order on a new visit of the sign-on; the log shows
  // `shown` in order and the screen's actions come to their end.
  const auto listen = [&](const std::vector<const char*>& said, const std::vector<std::string>& shown) {
    if (!Serve_flow(flow.file, {"--full"})) GTEST_FAIL() << kWithoutPython;
    size_t next = 0;
    ASSERT_TRUE(say(said[next++]));
    Connect(flow.terminalType);
    ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() != 0; })) << qx::test::View_rows(*view_) << Peer_output();
    size_t step = 0;
    bool failed = false;
    EXPECT_TRUE(Idle_until([&] {
      Continue_screen_actions();
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      if (next < said.size() && !Stt_engine_available(0) && !say(said[next++])) failed = true;
      for (size_t at = 0; step < shown.size() && (at = Log().find(shown[step], at)) != std::string::npos;) ++step;
      const ScreenActionState* state = Get_screen_action_state(0);
      return failed || (step == shown.size() && state && state->next == nullptr);
    })) << "waiting for " << (step < shown.size() ? shown[step] : "the end of the actions") << "\n" << Log();
    EXPECT_FALSE(failed) << "espeak-ng or the engine's test file failed";
    Telnet_close_session(0, 1, 0);
    peer_.Stop();
  };
  listen({"restart", "beep", "help", "yes please"},
         {"Converted Speech-to-Text result \"restart\" into local action \"action:restart\".",
          "Converted Speech-to-Text result \"beep\" into global action \"action:beep\".",
          "Reformatter playing text: \"Is help correct?",
          "Reformatter Speech-to-Text Verify Result: \"yes please\"",
          "Reformatter Speech-to-Text Verification Succeeded",
          "Reformatter Speech-to-Text Result: \"help\"",
          "Starting script \"Hear\""});
  if (HasFailure() || IsSkipped()) return;
  listen({"cancel"}, {"Converted Speech-to-Text result \"cancel\" into local action \"action:cancel\"."});
  Shutdown_speech_engines();
  g_ExtensionManager.UnloadExtensions(EXTENSION_TEXT_TO_SPEECH);
  g_ExtensionManager.UnloadExtensions(EXTENSION_SPEECH_TO_TEXT);
}

}  // namespace
