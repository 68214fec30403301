// The Edit Script Text dialog driven as a person drives it: the file it
// writes and builds, its log, the line commands, the log's clicks that
// lead to a line and to the Error Help, saving and closing with the
// commit to the loaded scripts and SCRIPTS.BIN.
#include "desktop/scriptedit/script_text_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "desktop/scriptedit/quillet_ids.h"
#include "desktop/scriptedit/script_text_form.h"
#include "platform/fs/fs.h"
#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "platform/windows.h"
#include "shared/script/action_table.h"
#include "shared/script/script_editor.h"
#include "tests/desktop/scriptedit/scripts_bin.h"
#include "tests/support/desktop_test.h"
#include "tests/support/pump_until.h"

namespace qx::test {
namespace {

std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find(u"\r\n", from);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

class ScriptTextDialogTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ui::ResetMessageBoxes();
    ScriptEditorServices services;
    services.resources = GetModuleHandleW(nullptr);
    services.loadedScripts = &store_.scripts;
    Set_script_editor_services(services);
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    folder_ = current;
    WCHAR temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    temp_ = temporary;
    CreateDirectoryW(temp_.c_str(), nullptr);
    store_.scriptsPath = folder_ + u"\\SCRIPTS.BIN";
  }
  void TearDown() override {
    if (worker_.joinable()) {
      ui::QueueMessageBoxAnswer(IDNO);
      if (dialog_) PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
      worker_.join();
    }
    qx::time::UseRealClock();
    Set_script_editor_services({});
    Free_store_contents(store_);
    SetCurrentDirectoryW(folder_.c_str());
    DesktopTest::TearDown();
  }

  void Load(const std::string& bytes) { Load_scripts_from_bytes(store_, bytes); }

  // Opens the dialog over a loaded script, a file, or neither.
  void Open(QX_Macro* script, const std::u16string& path = u"") {
    context_ = ScriptTextContext{};
    context_.store = &store_;
    context_.resources = GetModuleHandleW(nullptr);
    context_.script = script;
    context_.path = path;
    worker_ = std::thread([this] { result_ = Run_script_text_dialog(nullptr, context_); });
    dialog_ = ui::WaitForDialog(ui::ByTemplate(IDD_SCRIPT_TEXT));
    ASSERT_NE(dialog_, nullptr);
  }

  // Close (File menu) with the answers queued first; the dialog's result.
  INT_PTR Close(std::vector<int> answers = {}) {
    for (int answer : answers) ui::QueueMessageBoxAnswer(answer);
    PostMessageW(dialog_, WM_COMMAND, IDM_TX_CLOSE, 0);
    EXPECT_TRUE(ui::WaitForDialogEnd(dialog_));
    worker_.join();
    dialog_ = nullptr;
    return result_;
  }

  void Command(int id) { SendMessageW(dialog_, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  std::u16string Box() { return ui::ControlText(dialog_, IDC_TX_TEXT); }
  std::u16string Log() { return ui::ControlText(dialog_, IDC_TX_LOG); }
  std::u16string Title() {
    WCHAR title[300] = {};
    GetWindowTextW(dialog_, title, 300);
    return title;
  }
  void Caret_to_line(int line) {
    HWND box = GetDlgItem(dialog_, IDC_TX_TEXT);
    const LRESULT start = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(start), start);
  }
  std::pair<DWORD, DWORD> Selection() {
    DWORD from = 0, to = 0;
    SendDlgItemMessageW(dialog_, IDC_TX_TEXT, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
  }
  std::vector<std::u16string> Captions() {
    std::vector<std::u16string> captions;
    for (const auto& box : ui::TakeMessageBoxes()) captions.push_back(box.caption);
    return captions;
  }
  void WriteFile(const std::u16string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::string ReadFile(const std::u16string& path) {
    std::string bytes;
    Read_file_bytes(path.c_str(), bytes, 1 << 20);
    return bytes;
  }

  ui::HoldDialogs hold_;
  ScriptStore store_;
  ScriptTextContext context_;
  std::thread worker_;
  HWND dialog_ = nullptr;
  INT_PTR result_ = 0;
  std::u16string folder_, temp_;
};

TEST_F(ScriptTextDialogTest, EditAsTextWritesTheTemporaryFileAndShowsItBuilt) {
  qx::time::UseManualClock(1'781'352'000'123);  // 2026-06-13 12:00:00.123 UTC
  Load(Record("Logon") + Record("Other"));
  QX_Macro* logon = store_.scripts;
  Open(logon);
  EXPECT_EQ(ReadFile(temp_ + u"Logon.qxt").substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Box(), Script_text_of(logon));
  EXPECT_EQ(Title(), u"Logon.qxt");
  const std::vector<std::u16string> log = Lines(Log());
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], u"Building...");
  EXPECT_EQ(log[log.size() - 3], u"Logon.qxt - 0 error(s), 0 warning(s)");
  EXPECT_EQ(log[log.size() - 2], u"2026-06-13 12:00:00.123");
  EXPECT_EQ(ui::ControlText(dialog_, IDC_TX_LINE), u"Line 2");  // the caret at the Return
  // Closing commits the same script without asking whether its name is in use.
  EXPECT_EQ(Close(), 1);
  // The folder Quillet works in is current again, where Export and Import
  // open their dialogs (they opened in the temporary folder).
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  EXPECT_EQ(std::u16string(current), folder_);
  EXPECT_TRUE(Captions().empty());
  EXPECT_EQ(store_.scripts, logon);
  EXPECT_EQ(context_.entered, logon);
  EXPECT_FALSE(ReadFile(store_.scriptsPath).empty());
}

TEST_F(ScriptTextDialogTest, AddAsTextTakesTheFirstFreeNameAndSavesUtf16) {
  WriteFile(temp_ + u"Script1.qxt", "taken");
  Open(nullptr);
  EXPECT_EQ(Title(), u"Script2.qxt *");
  EXPECT_EQ(Log(), u"New file: Script2.qxt\r\n");
  EXPECT_EQ(Box(), u"Script( Script2 )\r\n\r\n    Return");
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{8, 15}));
  ui::SetControlText(dialog_, IDC_TX_TEXT, u"Script( Grüße )\r\n\r\n    Return\r\n");
  Command(IDM_TX_SAVE);
  EXPECT_EQ(Title(), u"Script2.qxt");
  EXPECT_EQ(Log(), u"Saved: Script2.qxt\r\n");
  // iconv reads the file as UTF-16LE after its mark.
  const std::string saved = ReadFile(temp_ + u"Script2.qxt");
  ASSERT_EQ(saved.substr(0, 2), "\xFF\xFE");
  const std::string body = CurrentFolder() + "/body.u16";
  WriteHostFile(body, saved.substr(2));
  FILE* pipe = popen(("iconv -f UTF-16LE -t UTF-8 '" + body + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string utf8;
  char chunk[256];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) utf8.append(chunk, got);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(utf8, "Script( Grüße )\r\n\r\n    Return\r\n");
  EXPECT_EQ(Close(), 1);
  ASSERT_NE(store_.scripts, nullptr);
  EXPECT_STREQ(store_.scripts->name, "Grüße");
}

TEST_F(ScriptTextDialogTest, NoDialogOpensWhenEveryScriptFileNameIsTaken) {
  // Written from the host side: made through CreateFileW, each new name in
  // a folder changed a moment before reads the whole folder for its
  // spellings, and 4,095 of them took most of a minute.
  std::string folder;
  ASSERT_TRUE(qx::fs::MapPath(temp_.c_str(), folder));
  for (int n = 1; n <= 4095; ++n) WriteHostFile(folder + "/Script" + std::to_string(n) + ".qxt", "x");
  context_.store = &store_;
  context_.resources = GetModuleHandleW(nullptr);
  ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(Run_script_text_dialog(nullptr, context_), 0);
  EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"Edit Script Text"}));
  EXPECT_EQ(ui::FindDialog(ui::ByTemplate(IDD_SCRIPT_TEXT)), nullptr);
}

// Trailing blank lines go and a Return ends the script, once.
TEST_F(ScriptTextDialogTest, TheBuildEndsTheScriptWithOneReturn) {
  struct Case {
    const char* text;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"Script( A )\r\n\r\n    Return\r\n\r\n\r\n", {ACTION_BLANK_LINE, ACTION_RETURN}},
      {"Script( A )\r\n\r\n\r\n", {ACTION_RETURN}},
      {"Script( A )\r\n\r\n    Comment( \"x\" )\r\n\r\n", {ACTION_BLANK_LINE, ACTION_COMMENT, ACTION_RETURN}},
  };
  for (const Case& c : cases) {
    WriteFile(u"A.qxt", c.text);
    QX_Macro* script = Build_script_text(u"A.qxt");
    ASSERT_NE(script, nullptr) << c.text;
    std::vector<uint32_t> codes;
    for (const QX_Macro_Action* action = script->actions; action; action = action->next) codes.push_back(action->code);
    EXPECT_EQ(codes, c.codes) << c.text;
    Clear_script_record(script, true);
  }
}

// Error QX2025 on line 7: one click opens its help after 550 ms and then
// selects the line; a double click only selects it.
TEST_F(ScriptTextDialogTest, TheLogLeadsToTheLineAndToTheErrorHelp) {
  WriteFile(u"Bad.qxt", "Script( Bad )\r\n\r\n\r\n\r\n\r\n\r\n    Frobnicate\r\n    Return\r\n");
  qx::time::UseManualClock(0);
  Open(nullptr, u"Bad.qxt");
  const std::vector<std::u16string> log = Lines(Log());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1].substr(0, 31), u"Bad.qxt(7) : error QX2025: unkn");
  HWND logBox = GetDlgItem(dialog_, IDC_TX_LOG);
  RECT rect{};
  GetWindowRect(logBox, &rect);
  HDC dc = GetDC(logBox);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(logBox, WM_GETFONT, 0, 0)));
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  SelectObject(dc, previous);
  ReleaseDC(logBox, dc);
  const POINT second{rect.left + 20, rect.top + 1 + metric.tmHeight + metric.tmHeight / 2};
  const HWND text = GetDlgItem(dialog_, IDC_TX_TEXT);
  const DWORD lineStart = static_cast<DWORD>(SendMessageW(text, EM_LINEINDEX, 6, 0));
  const std::pair<DWORD, DWORD> line7{lineStart, lineStart + 14};

  ui::DoubleClickAt(second);
  EXPECT_TRUE(Pump_until([&] { return Selection() == line7; }));
  qx::time::AdvanceManualClock(2000);
  SendMessageW(dialog_, WM_NULL, 0, 0);
  EXPECT_EQ(ui::FindDialog(ui::ByTemplate(IDD_ERROR_HELP)), nullptr);

  Caret_to_line(0);
  SendMessageW(logBox, EM_SETSEL, 0, 0);
  std::u16string number, shortText;
  ui::OnDialog(ui::ByTemplate(IDD_ERROR_HELP), [&](HWND help) {
    number = ui::ControlText(help, IDC_EH_NUMBER);
    shortText = ui::ControlText(help, IDC_EH_SHORT);
    ui::ClickButton(help, IDOK);
  });
  ui::ClickAt(second);
  // The manual clock moves a millisecond at a time until the help opens:
  // never before 550 ms have passed since the click.
  uint64_t waited = 0;
  ASSERT_TRUE(Pump_until([&] {
    if (ui::FindDialog(ui::ByTemplate(IDD_ERROR_HELP)) || !number.empty()) return true;
    qx::time::AdvanceManualClock(1);
    ++waited;
    return false;
  }));
  EXPECT_GE(waited, 550u);
  ASSERT_TRUE(Pump_until([&] { return !number.empty() && !ui::FindDialog(ui::ByTemplate(IDD_ERROR_HELP)); }));
  SendMessageW(dialog_, WM_NULL, 0, 0);
  EXPECT_EQ(number, u"QX2025:");
  EXPECT_EQ(shortText, u"unknown action");
  EXPECT_EQ(Selection(), line7);
  // The build failed: closing tells so, and Cancel keeps the dialog.
  ui::QueueMessageBoxAnswer(IDCANCEL);
  Command(IDM_TX_CLOSE);
  EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"Script Build Error"}));
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_EQ(Close({IDOK}), 1);
  EXPECT_EQ(store_.scripts, nullptr);
}

// "Script Name In Use" is asked only for a file opened or made here.
TEST_F(ScriptTextDialogTest, ANameInUseIsAskedOnlyForAFileOpenedHere) {
  Load(Record("Logon"));
  QX_Macro* logon = store_.scripts;
  WriteFile(u"Other.qxt", "Script( logon )\r\n\r\n    Comment( \"mine\" )\r\n    Return\r\n");
  Open(nullptr, u"Other.qxt");
  ui::QueueMessageBoxAnswer(IDCANCEL);
  Command(IDM_TX_CLOSE);
  EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"Script Name In Use"}));
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_EQ(Close({IDOK}), 1);
  EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"Script Name In Use"}));
  // The loaded record took the new content in place.
  ASSERT_EQ(store_.scripts, logon);
  EXPECT_EQ(logon->next, nullptr);
  EXPECT_STREQ(logon->name, "logon");
  EXPECT_EQ(logon->actions->next->code, ACTION_COMMENT);

  Open(logon);
  ui::SetControlText(dialog_, IDC_TX_TEXT, u"Script( logon )\r\n\r\n    Return\r\n");
  EXPECT_EQ(Close({IDYES}), 1);
  EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"Save Changes?"}));
  EXPECT_EQ(store_.scripts, logon);
  EXPECT_EQ(logon->actions->next->code, ACTION_RETURN);
}

// A text that no longer builds leaves the loaded script as it was (it used
// to be taken out of the list before the build and lost).
TEST_F(ScriptTextDialogTest, AFailedBuildOnClosingKeepsTheLoadedScript) {
  Load(Record("Logon") + Record("Other"));
  QX_Macro* logon = store_.scripts;
  const std::string before = Script_bytes(logon);
  Open(logon);
  ui::SetControlText(dialog_, IDC_TX_TEXT, u"Script( Logon )\r\n\r\n    Frobnicate\r\n");
  EXPECT_EQ(Close({IDYES, IDOK}), 1);
  EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"Save Changes?", u"Script Build Error"}));
  ASSERT_EQ(store_.scripts, logon);
  EXPECT_EQ(Script_bytes(logon), before);
  EXPECT_STREQ(logon->next->name, "Other");
}

// Closing a text that does not build says only what happened: after No
// the changes are not saved (it said the script was saved to a file), a
// listed script stays in the list (it said the script would not be
// available there), and the file is named as it is typed on this machine
// (it showed \tmp\...\Logon.qxt).
TEST_F(ScriptTextDialogTest, AFailedBuildOnClosingSaysOnlyWhatHappened) {
  const std::u16string broken = u"Script( Logon )\r\n\r\n    Frobnicate\r\n";
  std::u16string typedTemp = temp_;
  std::replace(typedTemp.begin(), typedTemp.end(), u'\\', u'/');
  ASSERT_EQ(typedTemp.front(), u'/');
  struct Case {
    const char* what;
    bool listed;     // Logon is loaded and edited; else a new script
    bool builtFirst;  // Build saved the broken text before a last change
    int answer;      // to "Save Changes?"
    const char16_t* said;
  } cases[] = {
      {"No after a build saved the text", true, true, IDNO,
       u"The script does not build correctly, so the Script Editor list keeps it as it was.\r\n\r\nYour changes are "
       u"not saved. The file keeps the text saved last:\r\n    "},
      {"Yes", true, false, IDYES,
       u"The script does not build correctly, so the Script Editor list keeps it as it was.\r\n\r\nIts text is saved "
       u"in:\r\n    "},
      {"a new script, Yes", false, false, IDYES,
       u"The script does not build correctly, so it is not added to the Script Editor list.\r\n\r\nIts text is "
       u"saved in:\r\n    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Free_store_contents(store_);
    Load(Record("Logon"));
    const std::string before = Script_bytes(store_.scripts);
    Open(c.listed ? store_.scripts : nullptr);
    ui::SetControlText(dialog_, IDC_TX_TEXT, broken);
    if (c.builtFirst) {
      Command(IDM_TX_BUILD);
      ui::SetControlText(dialog_, IDC_TX_TEXT, broken + u"    Return\r\n");
    }
    ui::TakeMessageBoxes();
    const std::u16string file = typedTemp + (c.listed ? u"Logon.qxt" : u"Script1.qxt");
    EXPECT_EQ(Close({c.answer, IDOK}), 1);
    const auto boxes = ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, c.said + file + u"\r\n\r\nSelect Cancel to correct the errors, or OK to close.");
    ASSERT_NE(store_.scripts, nullptr);
    EXPECT_EQ(store_.scripts->next, nullptr);
    EXPECT_EQ(Script_bytes(store_.scripts), before);
    DeleteFileW((temp_ + u"Script1.qxt").c_str());
  }
}

// A save that cannot be written is told in the log and the text stays
// changed (it used to log "Saved:" and forget the change).
TEST_F(ScriptTextDialogTest, AFailedSaveIsToldAndTheTextStaysChanged) {
  Open(nullptr, u"missing\\Gone.qxt");
  EXPECT_NE(Log().find(u"Error - could not open file: missing\\Gone.qxt"), std::u16string::npos);
  ui::SetControlText(dialog_, IDC_TX_TEXT, u"Script( Gone )\r\n\r\n    Return\r\n");
  EXPECT_EQ(Title(), u"Gone.qxt *");
  Command(IDM_TX_SAVE);
  EXPECT_EQ(Log(), u"Error - could not save: missing\\Gone.qxt\r\nThe folder does not exist.\r\n");
  EXPECT_EQ(Title(), u"Gone.qxt *");
  // Closing asks again; Yes fails again and the dialog stays.
  ui::QueueMessageBoxAnswer(IDYES);
  Command(IDM_TX_CLOSE);
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_EQ(Close({IDNO}), 1);
}

TEST_F(ScriptTextDialogTest, LineCommandsMoveAndDeleteTheCaretLine) {
  WriteFile(u"L.qxt", "Script( L )\r\n\r\n    Comment( \"a\" )\r\n    Comment( \"b\" )\r\n    Return\r\n");
  struct Case {
    int command, line;
    std::u16string expected;
    int caretLine;
  } cases[] = {
      {IDM_TX_MOVE_UP, 3, u"Script( L )\r\n\r\n    Comment( \"b\" )\r\n    Comment( \"a\" )\r\n    Return\r\n", 2},
      {IDM_TX_MOVE_DOWN, 2, u"Script( L )\r\n\r\n    Comment( \"b\" )\r\n    Comment( \"a\" )\r\n    Return\r\n", 3},
      {IDM_TX_MOVE_UP, 0, u"Script( L )\r\n\r\n    Comment( \"a\" )\r\n    Comment( \"b\" )\r\n    Return\r\n", 0},
      {IDM_TX_MOVE_DOWN, 5, u"Script( L )\r\n\r\n    Comment( \"a\" )\r\n    Comment( \"b\" )\r\n    Return\r\n", 5},
      {IDM_TX_DELETE_LINE, 2, u"Script( L )\r\n\r\n    Comment( \"b\" )\r\n    Return\r\n", 2},
  };
  Open(nullptr, u"L.qxt");
  const std::u16string original = Box();
  for (const Case& c : cases) {
    ui::SetControlText(dialog_, IDC_TX_TEXT, original);
    Caret_to_line(c.line);
    Command(c.command);
    EXPECT_EQ(Box(), c.expected) << c.command << " at " << c.line;
    EXPECT_EQ(SendDlgItemMessageW(dialog_, IDC_TX_TEXT, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), c.caretLine);
    EXPECT_EQ(Title(), u"L.qxt *");
  }
  // Format Script writes the text form back: the file and the box agree.
  ui::SetControlText(dialog_, IDC_TX_TEXT, u"Script( L )\r\n\r\n// a\r\n  Return;");
  Command(IDM_TX_FORMAT);
  EXPECT_EQ(Box(), u"Script( L )\r\n\r\n    Comment: a\r\n    Return\r\n");
  EXPECT_EQ(Title(), u"L.qxt");
  EXPECT_EQ(ReadFile(u"L.qxt").size(), 2 + 2 * Box().size());
  EXPECT_EQ(Close(), 1);
}

TEST_F(ScriptTextDialogTest, InsertActionOfIfAddsEndIf) {
  WriteFile(u"I.qxt", "Script( I )\r\n\r\n    Return\r\n");
  Open(nullptr, u"I.qxt");
  ui::OnDialog(ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    EXPECT_TRUE(ui::ChooseItemByText(ui::CurrentPage(sheet), 1185, u"If"));
    ui::ClickButton(sheet, IDOK);
  });
  Caret_to_line(1);
  Command(IDM_TX_INSERT_ACTION);
  const std::vector<std::u16string> lines = Lines(Box());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2].substr(0, 7), u"    If(");
  EXPECT_EQ(lines[3], u"    End_If");
  EXPECT_EQ(lines[4], u"    Return");
  EXPECT_EQ(SendDlgItemMessageW(dialog_, IDC_TX_TEXT, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 2);
  ui::TakeMessageBoxes();
  EXPECT_EQ(Close({IDNO, IDOK}), 1);
}

// Cancel in the Variables sheet leaves the script as it was.
TEST_F(ScriptTextDialogTest, CancelOfTheVariablesSheetRestoresTheScript) {
  WriteFile(u"V.qxt", "Script( V )\r\n    String( Name )\r\n\r\n    Return\r\n");
  Open(nullptr, u"V.qxt");
  const std::u16string before = Box();
  const std::string file = ReadFile(u"V.qxt");
  std::vector<std::u16string> titles;
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    titles = ui::PageTitles(sheet);
    ui::SelectPage(sheet, 2);
    ui::ChooseItem(ui::CurrentPage(sheet), 1206, 0);
    PostMessageW(ui::CurrentPage(sheet), WM_COMMAND, 1012, 0);  // Delete Name
    ui::ClickButton(sheet, IDCANCEL);
  });
  Command(IDM_TX_VARIABLES);
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Boolean Variables", u"Number Variables", u"String Variables"}));
  EXPECT_EQ(Box(), before);
  EXPECT_EQ(ReadFile(u"V.qxt"), file);
  EXPECT_EQ(Close(), 1);
}

}  // namespace
}  // namespace qx::test
