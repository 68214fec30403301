// .qxs export and import: hand-made files, round trips, and the import of
// several files with their failures and name conflicts.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "shared/script/script_editor.h"
#include "shared/script/script_export.h"
#include "shared/script/script_validation.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/device_test.h"
#include "tests/support/hex_file.h"

namespace {

using qx::test::ScriptBuilder;
using qx::test::ScriptPtr;

std::string Fixture(const char* name) { return qx::test::Script_fixture(name); }

// The names the input dialog answers with, in turn; none left: cancelled.
std::deque<std::u16string> g_names;
// What each dialog showed, as "title: prompt [value]", including the dialogs that were then
// cancelled.
std::vector<std::u16string> g_prompts;

// Stands in for the input dialog. The prompt is recorded before the answer is chosen, so a
// cancelled one is seen too. A cancel returns 0 and leaves the value as it was. An answer is cut
// to maximumLength units and a terminator follows, so the buffer needs room for maximumLength + 1.
int Answer_input(HWND, const WCHAR* prompt, const WCHAR* title, WCHAR* value, UINT maximumLength) {
  g_prompts.push_back(std::u16string(title) + u": " + prompt + u" [" + value + u"]");
  if (g_names.empty()) return 0;
  std::u16string name = g_names.front();
  g_names.pop_front();
  if (name.size() > maximumLength) name.resize(maximumLength);
  std::copy(name.begin(), name.end(), value);
  value[name.size()] = 0;
  return 1;
}

// Keeps the list of loaded scripts that imports add to, and replaces the editor's dialog and beep
// for the length of a test.
class ScriptExportTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The queues are globals shared by all tests here, so what an earlier one left must go.
    g_names.clear();
    g_prompts.clear();
    ScriptEditorServices services;
    services.inputDialog = Answer_input;
    services.beep = [] {};
    Set_script_editor_services(services);
  }
  void TearDown() override {
    Set_script_editor_services({});
    // Imported scripts are linked into this list and freed with it, so a test must not free what
    // Import_script_files returns.
    Free_script_list(loaded_);
    Set_script_host_lookup(nullptr);
    DeviceTest::TearDown();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const QX_Macro* s = loaded_; s; s = s->next) names.push_back(s->name);
    return names;
  }
  // Puts the script at the head, as an import does.
  void Load(const char* name) {
    QX_Macro* script = Create_named_script(name);
    script->next = loaded_;
    loaded_ = script;
  }
  QX_Macro* loaded_ = nullptr;
};

std::string Export_bytes(const QX_Macro* script) {
  // The header is copied by its size and not as a C string, so a zero byte in it would not cut it
  // short.
  std::string bytes(kExportHeader, kExportHeaderSize);
  EXPECT_TRUE(Append_script_record(bytes, script));
  return bytes;
}

TEST_F(ScriptExportTest, AHandMadeFileImportsAndExportsToTheSameBytes) {
  const std::string bytes = Fixture("export_alpha.qxs.hex");
  WriteDeviceFile(u"\\Temp\\alpha.qxs", bytes);
  BYTE status = 9;
  ScriptPtr script(Import_script_file(u"\\Temp\\alpha.qxs", &status));
  ASSERT_NE(script, nullptr);
  EXPECT_STREQ(script->name, "Alpha");
  EXPECT_EQ(script->runFromMenu, 1);
  ASSERT_EQ(Write_export_file(script.get(), u"\\Temp\\again.qxs"), 1);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\again.qxs"), bytes);
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\again.qxs.new"));
}

TEST_F(ScriptExportTest, DamagedFilesGiveNoScript) {
  // One damaged file. The status is compared only in rows that expect no script, so in the last
  // row it plays no part.
  struct Case {
    const char* fixture;
    BYTE answer;  // to the newer-format question, 0 for none
    BYTE status;
    bool script;
  };
  const Case cases[] = {
      {"export_short.qxs.hex", 0, kReadScriptFailed, false},
      {"export_no_nul.qxs.hex", 0, kReadScriptFailed, false},
      {"export_newer.qxs.hex", IDNO, kReadScriptRefused, false},
      {"export_newer.qxs.hex", IDYES, kReadScriptFailed, true},
  };
  for (const Case& c : cases) {
    // An answer is queued only for rows where the question appears; one left over would be taken
    // by a later message box.
    if (c.answer) qx::ui::QueueMessageBoxAnswer(c.answer);
    BYTE status = 9;
    ScriptPtr script(Import_script_bytes(Fixture(c.fixture), &status));
    EXPECT_EQ(script != nullptr, c.script) << c.fixture;
    if (!c.script) {
      EXPECT_EQ(status, c.status) << c.fixture;
    }
  }
  // Every byte of the header counts.
  std::string bytes = Fixture("export_alpha.qxs.hex");
  for (size_t i = 0; i < kExportHeaderSize; ++i) {
    std::string damaged = bytes;
    // Flipping one bit guarantees that the byte differs, whatever it was. The rest of the file
    // stays good, so only that header byte can cause the refusal.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x20);
    EXPECT_EQ(ScriptPtr(Import_script_bytes(damaged, nullptr)), nullptr) << "byte " << i;
  }
  BYTE status = 9;
  EXPECT_EQ(Import_script_file(u"\\Temp\\missing.qxs", &status), nullptr);
  EXPECT_EQ(status, kReadScriptFailed);
}

TEST_F(ScriptExportTest, TheDesktopReadGoesOnPastTheFirstScriptAndKeepsTheGroups) {
  const std::string bytes = Fixture("export_with_groups.qxs.hex");
  ScriptPtr first(Import_script_bytes(bytes, nullptr));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->next, nullptr) << "the client takes the first script";
  ScriptGroupList groups;
  // Starts as true so that the false expected below must have been written by the import.
  bool damaged = true;
  // Given a place for groups and damage, the import reads on and returns a list. That is why the
  // result is a plain pointer freed with Free_script_list, while the groups are freed on their
  // own.
  QX_Macro* all = Import_script_bytes(bytes, nullptr, nullptr, &groups, &damaged);
  ASSERT_NE(all, nullptr);
  EXPECT_FALSE(damaged);
  ASSERT_NE(all->next, nullptr);
  EXPECT_STREQ(all->next->name, "Second");
  EXPECT_EQ(all->next->next, nullptr);
  ASSERT_NE(groups.first, nullptr);
  EXPECT_STREQ(groups.first->text, "Tools");
  Free_group_entries(groups.first);
  Free_script_list(all);
  // Cut inside the second record: the first script comes, the damage is told.
  ScriptGroupList none;
  // The cut keeps the header, the 12 bytes of the first record and 5 bytes of the second. The flag
  // was false after the read above, so true is news from this call.
  ScriptPtr kept(Import_script_bytes(bytes.substr(0, kExportHeaderSize + 12 + 5), nullptr, nullptr, &none, &damaged));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->next, nullptr);
  EXPECT_TRUE(damaged);
}

TEST_F(ScriptExportTest, TheProposedNameReplacesWhatAFileNameCannotHold) {
  EXPECT_EQ(Proposed_export_name("A/B:C"), u"A-B-C.qxs");
  // The quote, both angle brackets, the backslash, the bar and the control character 1 give six
  // dashes, one for each.
  EXPECT_EQ(Proposed_export_name("a\"<>\\|\x01z*?"), u"a------z*?.qxs");
  // The two UTF-8 bytes C3 A4 become the single unit U+00E4.
  EXPECT_EQ(Proposed_export_name("K\xC3\xA4se"), u"K\u00E4se.qxs");
}

TEST_F(ScriptExportTest, ExportAsksForTheFileAndAFailureLeavesTheOldFile) {
  ScriptPtr script(Create_named_script("A/B:C"));
  // One queued answer serves one dialog. The next export finds none queued and counts as
  // cancelled.
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\out.qxs");
  EXPECT_EQ(Export_script_file(script.get(), nullptr), 1);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\out.qxs"), Export_bytes(script.get()));
  auto dialogs = qx::ui::TakeFileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].save);
  EXPECT_EQ(dialogs[0].title, u"Create the Script File");
  EXPECT_EQ(dialogs[0].initialFile, u"A-B-C.qxs");
  EXPECT_EQ(dialogs[0].filter, u"Script Files (*.qxs)|*.qxs|All Files (*.*)|*.*");
  EXPECT_EQ(dialogs[0].defaultExtension, u"qxs");
  EXPECT_EQ(dialogs[0].flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST));
  // Cancelled: nothing written, nothing said.
  EXPECT_EQ(Export_script_file(script.get(), nullptr), 0);
  // A script the writer refuses (a nameless one) leaves the file there as it was.
  WriteDeviceFile(u"\\Temp\\keep.qxs", "old");
  // With an empty name the record cannot be written, so the export fails after the file has been
  // chosen.
  script->name[0] = 0;
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\keep.qxs");
  EXPECT_EQ(Export_script_file(script.get(), nullptr), 0);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\keep.qxs"), "old");
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\keep.qxs.new"));
  auto boxes = qx::ui::TakeMessageBoxes();
  // Three exports ran but only the refused one may show a box; success and cancelling stay silent.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"An error occurred while exporting the script.");
  EXPECT_EQ(boxes[0].caption, u"Export Error");
}

TEST_F(ScriptExportTest, OfThreeFilesTheDamagedSecondIsReportedAndTheOthersComeIn) {
  ScriptPtr one(Create_named_script("One")), three(Create_named_script("Three"));
  WriteDeviceFile(u"\\Temp\\in\\1.qxs", Export_bytes(one.get()));
  WriteDeviceFile(u"\\Temp\\in\\2.qxs", Fixture("export_short.qxs.hex"));
  WriteDeviceFile(u"\\Temp\\in\\3.qxs", Export_bytes(three.get()));
  Load("Loaded");
  qx::ui::QueueFileDialogAnswers(u"\\Temp\\in\\", {u"1.qxs", u"2.qxs", u"3.qxs"});
  QX_Macro* last = Import_script_files(nullptr, &loaded_);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->name, "Three");
  // Each script goes to the head as it is read, so One and then Three end up in reverse before
  // Loaded. The damaged file between them does not stop the loop.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Three", "One", "Loaded"}));
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"An error occurred while importing the file.\r\n\r\n\\Temp\\in\\2.qxs");
  EXPECT_EQ(boxes[0].caption, u"Import Error");
  auto dialogs = qx::ui::TakeFileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, u"Select the Script File");
  EXPECT_TRUE(dialogs[0].flags & OFN_ALLOWMULTISELECT);
  // One file chosen comes back as one path.
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\in\\2.qxs");
  // Null means that no script was imported, here because the one file chosen is damaged.
  EXPECT_EQ(Import_script_files(nullptr, &loaded_), nullptr);
}

TEST_F(ScriptExportTest, ANameInUseIsAskedForAgainUntilItIsFree) {
  ScriptPtr main(Create_named_script("MAIN"));
  WriteDeviceFile(u"\\Temp\\main.qxs", Export_bytes(main.get()));
  Load("main");
  // Main is still main ignoring case; an empty name is asked again; then Other.
  g_names = {u"Main", u"", u"Other"};
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\main.qxs");
  QX_Macro* imported = Import_script_files(nullptr, &loaded_);
  ASSERT_NE(imported, nullptr);
  EXPECT_STREQ(imported->name, "Other");
  // The prompt offers the name held at that moment. First it is MAIN from the file; the answer
  // Main is stored but still clashes with main, so it is offered next. The empty answer changes
  // nothing, so Main is offered again, and Other ends the questions.
  EXPECT_EQ(g_prompts, (std::vector<std::u16string>{u"Script Name Conflict: Enter a new script name: [MAIN]",
                                                     u"Script Name Conflict: Enter a new script name: [Main]",
                                                     u"Script Name Conflict: Enter a new script name: [Main]"}));
  // Cancelled: the script is dropped.
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\main.qxs");
  // The three names are used up, so the first question is cancelled. The list keeps the Other from
  // the import before.
  EXPECT_EQ(Import_script_files(nullptr, &loaded_), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Other", "main"}));
}

TEST_F(ScriptExportTest, ANewNameIsCutAtACharacterBoundary) {
  char field[kScriptNameSize] = "old";
  std::u16string longName(98, u'a');
  longName += u"\u00E4\u00E4";  // two bytes each: the second does not fit
  ASSERT_EQ(Store_script_name(field, longName.c_str()), 1);
  // One two-byte character more would make 100 bytes, and a name holds 99 before its end byte, so
  // the 98 letters are all that is stored.
  EXPECT_EQ(std::string(field), std::string(98, 'a'));
  EXPECT_EQ(Store_script_name(field, u""), 0);
  EXPECT_EQ(std::string(field), std::string(98, 'a')) << "an empty name changes nothing";
}

TEST_F(ScriptExportTest, AScriptNamingAMissingHostIsWarnedAboutAndStillImported) {
  ScriptBuilder script("Hosted");
  script.Host("Nowhere");
  // Assigned straight to the head of the body, which is empty here; the builder frees it with the
  // script.
  script->actions = New_return_action();
  WriteDeviceFile(u"\\Temp\\hosted.qxs", Export_bytes(script.get()));
  // Reports every host as missing. TearDown removes it again, so later tests are not affected.
  Set_script_host_lookup([](const char*) { return false; });
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\hosted.qxs");
  QX_Macro* imported = Import_script_files(nullptr, &loaded_);
  ASSERT_NE(imported, nullptr);
  auto boxes = qx::ui::TakeMessageBoxes();
  // The missing host brings one warning that names it, and the script is imported all the same.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"Nowhere"), std::u16string::npos);
}

}  // namespace
