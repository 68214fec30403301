// Gridmorph's tests: a document in a fresh desktop folder that is the
// designer's start-up folder, files written and read there, message boxes
// taken back, and captured screens made from text rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/panes.h"
#include "desktop/reformatdesign/tree_view.h"
#include "platform/ui/messagebox.h"
#include "shared/hostprofile/host_profile_files.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/desktop_test.h"
#include "tests/support/hex_file.h"

namespace qx::test::gridmorph {

inline std::string Fixture(const std::string& relative) {
  bool ok = false;
  std::string bytes = Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/" + relative, &ok);
  EXPECT_TRUE(ok) << relative;
  return bytes;
}

// A screen of the given rows (columns: the longest row), 5250, fields as
// given.
inline CapturedScreen Screen_of(const std::vector<std::u16string>& rows, const std::string& name = "") {
  CapturedScreen screen;
  screen.name = name;
  screen.emulation = 1;
  screen.rows = static_cast<WORD>(rows.size());
  for (const std::u16string& row : rows) screen.columns = std::max<WORD>(screen.columns, static_cast<WORD>(row.size()));
  screen.visibleRows = screen.rows;
  screen.visibleColumns = screen.columns;
  screen.SizePlanes();
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < screen.columns; ++c)
      screen.characters[r * screen.columns + c] = c < rows[r].size() ? rows[r][c] : u' ';
  return screen;
}

// The program's frame over a document, 800 by 600, with its four panes
// (the screen tree among them) and as the application's main window; null
// when it could not be made.
inline CMainFrame* Open_main_frame(CGridmorphApp& app, CGridmorphDoc& doc) {
  auto* frame = new CMainFrame;
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CGridmorphView);
  context.m_pCurrentDoc = &doc;
  app.m_pMainWnd = frame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
    app.m_pMainWnd = nullptr;
    return nullptr;
  }
  frame->InitialUpdateFrame(&doc, TRUE);
  frame->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
  return frame;
}

inline void Write_file(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

class GridmorphTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    WCHAR folder[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    folder_ = folder;
    Set_gridmorph_startup_folder(folder_);
    qx::ui::ResetMessageBoxes();
    doc_.m_bAutoDelete = FALSE;
  }
  void TearDown() override {
    Free_client_scripts();
    Free_host_profile_list();
    qx::ui::ResetMessageBoxes();
    DesktopTest::TearDown();
  }
  std::u16string Path(const std::u16string& name) const { return folder_ + u"\\" + name; }
  static void Write(const std::u16string& path, const std::string& bytes) { Write_file(path, bytes); }
  static std::string Read(const std::u16string& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
  }
  // The texts of the message boxes shown since the last call.
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const qx::ui::MessageBoxRecord& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // SCRIPTS.BIN in the start-up folder, loaded: Greet (number, number,
  // boolean), Say (string, number) and Logoff (none).
  void Load_scripts() {
    ScriptBuilder greet("Greet");
    greet.Parameter('"', "count");
    greet.Parameter('"', "code");
    greet.Parameter('$', "loud");
    greet.Action(4);
    ScriptBuilder say("Say");
    say.Parameter('!', "text");
    say.Parameter('"', "times");
    say.Action(4);
    ScriptBuilder logoff("Logoff");
    logoff.Action(4);
    Write(Path(u"SCRIPTS.BIN"), Script_bytes(greet.get()) + Script_bytes(say.get()) + Script_bytes(logoff.get()));
    Load_client_scripts();
  }
  static std::string Ansi(const std::u16string& path) {
    char text[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, text, sizeof text, nullptr, nullptr);
    return text;
  }
  // profiles.dat in the folder with hosts of those aliases.
  void Write_profiles(const std::u16string& folder, const std::vector<std::string>& aliases) {
    HostProfileNode* list = nullptr;
    for (const std::string& alias : aliases) {
      HostProfile* host = Append_host_profile(&list, "VT220");
      std::snprintf(host->server_alias_name, sizeof host->server_alias_name, "%s", alias.c_str());
      std::snprintf(host->server_ip_address, sizeof host->server_ip_address, "10.1.2.3");
    }
    ASSERT_EQ(Write_host_profiles(Ansi(folder + u"\\profiles.dat").c_str(), list), 0);
    Free_profile_list(&list);
  }
  // Screen names in document order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const CScreenGroup* screen = doc_.m_pFirstScreen; screen; screen = screen->m_pNext)
      names.push_back(screen->m_pCaptured ? screen->m_pCaptured->name : "<global>");
    return names;
  }
  // A screen with a captured screen appended to the document.
  CScreenGroup* Add(const CapturedScreen& captured) {
    auto* screen = new CScreenGroup;
    screen->m_pCaptured = std::make_unique<CapturedScreen>(captured);
    doc_.AppendScreen(screen);
    return screen;
  }
  // A document command as a menu or an accelerator runs it.
  void Run(UINT command) { ASSERT_TRUE(doc_.OnCmdMsg(command, 0, nullptr)) << command; }
  // Whether the document's update handler enables the command.
  bool Enabled(UINT command) {
    CCmdUI state;
    state.m_nID = command;
    state.DoUpdate(&doc_, TRUE);
    return state.m_bEnabled != FALSE;
  }
  // A capture file of the screens (the designer's export form).
  static std::string Capture_file(const std::vector<CapturedScreen>& screens) {
    ReformatStringSink out;
    EXPECT_TRUE(Write_capture_export(out, screens));
    return out.bytes;
  }

  std::u16string folder_;
  CGridmorphDoc doc_;
};

// A designer frame whose screen tree is a bare tree control (no splitters):
// enough for the document's and the dialogs' calls into the tree.
class GridmorphTreeTest : public GridmorphTest {
 protected:
  void TearDown() override {
    app_.m_pMainWnd = nullptr;
    frame_.m_pTreePane = nullptr;
    pane_.Detach();
    if (tree_) DestroyWindow(tree_);
    GridmorphTest::TearDown();
  }
  // The frame's screen tree: collections without item data, screens with.
  HTREEITEM Insert(HTREEITEM parent, const char16_t* text, LPARAM data = 0) {
    if (!tree_) {
      tree_ = CreateWindowExW(0, WC_TREEVIEW, u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
      pane_.Attach(tree_);
      frame_.m_pTreePane = &pane_;
      app_.m_pMainWnd = &frame_;
    }
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<WCHAR*>(text);
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }

  CGridmorphApp app_;
  CMainFrame frame_;
  CTreeScreensView pane_;
  HWND tree_ = nullptr;
};

}  // namespace qx::test::gridmorph
