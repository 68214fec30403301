// The password dialog (template 3004 of the resource module, compiled here
// from its script) driven as a person would through the automation layer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "client/config/terminal_config.h"
#include "client/net/password_ids.h"
#include "client/net/password_prompt.h"
#include "client/shell/startup.h"
#include "platform/ui/automation.h"
#include "resources/compiler/script.h"
#include "tests/support/device_test.h"

namespace {

// Runs the password prompt against a real dialog template: the resource script is compiled, built
// into a module, written to the device and loaded as the library the prompt takes its dialog from.
// Ask queues an answer for the next dialog and then calls the prompt, while tests that expect no
// dialog call the prompt directly. The kept prompt texts thus count the dialogs that Ask answered.
// Manual time lets the remembering be tested to the millisecond.
class PasswordTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::ifstream in(QX_SOURCE_DIR "/resources/password.rsc");
    std::stringstream script;
    script << in.rdbuf();
    qx::rc::Options options;
    options.searchPaths.push_back(QX_SOURCE_DIR);
    qx::rc::Output output;
    std::string error;
    ASSERT_TRUE(qx::rc::CompileScript(script.str(), QX_SOURCE_DIR "/resources/password.rsc", options, output, error))
        << error;
    std::vector<BYTE> image;
    ASSERT_TRUE(qx::resource::BuildResourceModule(output.items, qx::resource::kMachineArm, image, error)) << error;
    WriteDeviceFile(u"\\Windows\\VUDidaduv.sbx", std::string(image.begin(), image.end()));
    g_hResInstance = LoadLibraryExW(u"\\Windows\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
    Reset_terminal_config();
    Reset_password_memory();
    qx::time::UseManualClock(1709294400000, 1000);
    strcpy(g_pSettings->AdvancedConfigPassword, "Adv");
    strcpy(g_pSettings->TerminalConfigPassword, "Secret");
    strcpy(g_pSettings->ExitPassword, "Bye");
    strcpy(g_pSettings->CurrentConfigPassword, "");
    // Both lists are emptied here because tests later expect them to be empty or to hold one box;
    // an entry left from before would be counted as this test's own.
    qx::ui::TakeEndedDialogs();
    qx::ui::TakeMessageBoxes();
  }
  void TearDown() override {
    Reset_password_memory();
    Reset_terminal_config();
    FreeLibrary(g_hResInstance);
    g_hResInstance = nullptr;
    DeviceTest::TearDown();
  }
  // Asks with a dialog expected: the entry is typed and OK pressed (no
  // entry: Cancel); the prompt shown is kept.
  int Ask(int kind, const char* entry, const WCHAR* prompt = nullptr, const char* password = nullptr) {
    // The answer must be registered before the prompt is called, since the call returns only with
    // the dialog's result. A null entry means Cancel, while an empty string still presses OK on an
    // empty field.
    if (entry) {
      qx::ui::OnDialog(qx::ui::ByTemplate(IDD_PASSWORD_DIALOG), [this, text = std::string(entry)](HWND dialog) {
        prompts_.push_back(qx::ui::ControlText(dialog, IDC_PASSWORD_PROMPT));
        qx::ui::TypeText(dialog, IDC_PASSWORD_EDIT, std::u16string(text.begin(), text.end()));
        qx::ui::ClickButton(dialog, IDOK);
      });
    } else {
      qx::ui::OnDialog(qx::ui::ByTemplate(IDD_PASSWORD_DIALOG), [this](HWND dialog) {
        prompts_.push_back(qx::ui::ControlText(dialog, IDC_PASSWORD_PROMPT));
        qx::ui::ClickButton(dialog, IDCANCEL);
      });
    }
    return Prompt_for_password(nullptr, kind, prompt, password);
  }
  size_t asked() const { return prompts_.size(); }
  std::vector<std::u16string> prompts_;
};

TEST_F(PasswordTest, EachKindWithItsPromptAndMemory) {
  EXPECT_EQ(Ask(kPasswordTerminalConfig, "sECRET"), 1) << "any letter case";
  EXPECT_EQ(prompts_.back(), u"Input Terminal Config Password:");
  qx::time::AdvanceManualClock(kPasswordRememberedMs - 1);
  EXPECT_EQ(Prompt_for_password(nullptr, kPasswordTerminalConfig, nullptr, nullptr), 1);
  EXPECT_EQ(asked(), 1u) << "remembered for 15 minutes";
  EXPECT_EQ(Ask(kPasswordAdvancedConfig, "Adv"), 1) << "each kind keeps its own time";
  EXPECT_EQ(prompts_.back(), u"Input Advanced Config Password:");
  EXPECT_EQ(asked(), 2u);
  // The first entry is now exactly kPasswordRememberedMs old, and that is already too old. The
  // remembered call one millisecond earlier did not renew the time, or no dialog would appear
  // here.
  qx::time::AdvanceManualClock(1);
  EXPECT_EQ(Ask(kPasswordTerminalConfig, "Secret"), 1);
  EXPECT_EQ(asked(), 3u) << "asked again after 15 minutes";

  EXPECT_EQ(Ask(kPasswordExit, "bye"), 1);
  EXPECT_EQ(prompts_.back(), u"Input Password To Exit:");
  EXPECT_EQ(Ask(kPasswordExit, "bye"), 1);
  EXPECT_EQ(asked(), 5u) << "the exit password is asked every time";

  // Kind 7 has no stored password, so the prompt text and the password both come from the caller.
  // "tool" against "TOOL" shows that letter case is ignored here too.
  EXPECT_EQ(Ask(7, "tool", u"Script password:", "TOOL"), 1);
  EXPECT_EQ(prompts_.back(), u"Script password:");
  EXPECT_EQ(Ask(7, "tool", u"Script password:", "TOOL"), 1);
  EXPECT_EQ(asked(), 7u) << "a caller's password is not remembered";
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(PasswordTest, NothingIsAskedWithoutAPassword) {
  // The exit password is emptied here and the current config password was left empty by SetUp.
  // With nothing to compare against, the prompt returns 1, as if the right password had been
  // entered.
  g_pSettings->ExitPassword[0] = '\0';
  EXPECT_EQ(Prompt_for_password(nullptr, kPasswordExit, nullptr, nullptr), 1);
  EXPECT_EQ(Prompt_for_password(nullptr, kPasswordCurrentConfig, nullptr, nullptr), 1);
  EXPECT_EQ(Prompt_for_password(nullptr, 9, u"?", nullptr), 1) << "no caller's text";
  EXPECT_EQ(Prompt_for_password(nullptr, 9, u"?", ""), 1);
  EXPECT_TRUE(qx::ui::TakeEndedDialogs().empty());
}

TEST_F(PasswordTest, WrongEntriesAndCancels) {
  // One letter more than the stored "Secret": the whole entry has to match, not just its
  // beginning.
  EXPECT_EQ(Ask(kPasswordTerminalConfig, "Secrets"), 0);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The password is not correct.");
  EXPECT_EQ(boxes[0].caption, u"Invalid Password");
  EXPECT_EQ(boxes[0].style, UINT(MB_OK));

  EXPECT_EQ(Ask(kPasswordTerminalConfig, ""), 0) << "OK on an empty field counts as Cancel";
  EXPECT_EQ(Ask(kPasswordTerminalConfig, nullptr), 0);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "no error box for either";

  EXPECT_EQ(Ask(kPasswordTerminalConfig, "secret"), 1);
  EXPECT_EQ(Prompt_for_password(nullptr, kPasswordTerminalConfig, nullptr, nullptr), 1) << "remembered";
  // Four dialogs: the wrong entry, the empty one, the cancelled one and the right one. The
  // failures left nothing remembered, or the right entry would not have been asked for.
  EXPECT_EQ(asked(), 4u) << "not asked once remembered";
}

TEST_F(PasswordTest, WithoutItsTemplateTheActionDoesNotGoOn) {
  FreeLibrary(g_hResInstance);
  // Cleared so that TearDown does not free the same module a second time. The exit password is
  // still set, so the prompt has to ask, cannot, and answers 0 like a cancel.
  g_hResInstance = nullptr;
  EXPECT_EQ(Prompt_for_password(nullptr, kPasswordExit, nullptr, nullptr), 0);
}

}  // namespace
