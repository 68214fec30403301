// Choosing a host for a script's host page: one host without a dialog, the
// chooser, and no host at all, which offers the
// host profile editor (here the stand-in program that writes two hosts)
// and loads the list again when it has ended.
#include "desktop/scriptedit/host_select.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/scriptedit/host_list.h"
#include "platform/ui/automation.h"
#include "platform/windows.h"
#include "shared/hostprofile/host_profile.h"
#include "shared/hostprofile/host_profile_files.h"
#include "shared/script/script_editor.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/desktop_test.h"
#include "tests/support/other_windows.h"
#include "tests/support/pump_until.h"

namespace qx::test {
namespace {

class HostSelectTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ui::ResetMessageBoxes();
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    configuration_ = current;
    quillet::Set_host_profile_folder(configuration_);
    Set_host_editor_folders(WidenUtf8(QX_YARROWBY_STANDIN_DIR), configuration_);
  }
  void TearDown() override {
    quillet::Free_host_profiles();
    SetCurrentDirectoryW(configuration_.c_str());
    DesktopTest::TearDown();
  }

  void WriteHosts(const std::vector<std::pair<const char*, const char*>>& hosts) {
    HostProfileNode* head = nullptr;
    HostProfileNode** tail = &head;
    for (const auto& [alias, address] : hosts) {
      *tail = New_host_profile_node();
      HostProfile& profile = *Host_profile_record(*tail);
      std::snprintf(profile.server_alias_name, sizeof profile.server_alias_name, "%s", alias);
      std::snprintf(profile.server_ip_address, sizeof profile.server_ip_address, "%s", address);
      std::snprintf(profile.telnet_terminal_type, sizeof profile.telnet_terminal_type, "IBM-3179-2");
      tail = &(*tail)->next;
    }
    ASSERT_EQ(Write_host_profiles(Narrow((configuration_ + u"\\profiles.dat").c_str(), CP_ACP).c_str(), head), 0);
    Free_profile_list(&head);
  }

  std::vector<std::u16string> Captions() {
    std::vector<std::u16string> captions;
    for (const auto& box : ui::TakeMessageBoxes()) captions.push_back(box.caption);
    return captions;
  }

  std::u16string configuration_;
};

TEST_F(HostSelectTest, OneHostIsChosenWithoutADialog) {
  WriteHosts({{"Alpha", "10.0.0.1"}});
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), 0);
  EXPECT_TRUE(ui::TakeEndedDialogs().empty());
}

// The chooser lists every host and starts on the first, OK enabled, so
// that Return takes what the person sees (nothing was selected and OK was
// greyed, so Return did nothing until an arrow had picked a line).
TEST_F(HostSelectTest, TheChooserListsEveryHostAndStartsOnTheFirst) {
  WriteHosts({{"Alpha", "10.0.0.1"}, {"Beta", "10.0.0.2"}, {"Gamma", "10.0.0.3"}});
  struct Case {
    int choose;  // the line chosen before OK, or -1 for Return at once
    int result;
  };
  for (const Case c : {Case{-1, 0}, Case{1, 1}}) {
    SCOPED_TRACE(c.choose);
    std::vector<std::u16string> listed;
    bool okAtFirst = false;
    int selectedAtFirst = -1;
    ui::OnDialog(ui::ByTemplate(IDD_SELECT_HOST), [&](HWND dialog) {
      for (int i = 0; i < ui::ItemCount(dialog, IDC_SELECT_HOST_LIST); ++i)
        listed.push_back(ui::ItemText(dialog, IDC_SELECT_HOST_LIST, i));
      okAtFirst = ui::ControlEnabled(dialog, IDC_SELECT_HOST_OK);
      selectedAtFirst = ui::SelectedItem(dialog, IDC_SELECT_HOST_LIST);
      if (c.choose < 0) {
        ui::PressKey(dialog, VK_RETURN);
      } else {
        ui::ChooseItem(dialog, IDC_SELECT_HOST_LIST, c.choose);
        ui::ClickButton(dialog, IDC_SELECT_HOST_OK);
      }
    });
    EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), c.result);
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    EXPECT_TRUE(okAtFirst);
    EXPECT_EQ(selectedAtFirst, 0);
    EXPECT_TRUE(ui::TakeMessageBoxes().empty());
  }
}

// A host's name taken for a script is cut to the name field at a
// character boundary: names are UTF-8.
TEST_F(HostSelectTest, AHostNameIsCutForTheScriptAtACharacter) {
  const std::string alias = std::string(48, 'a') + "\xC3\xA4";  // 50 bytes, the last character two
  WriteHosts({{alias.c_str(), "10.0.0.1"}});
  char name[50] = {};
  ASSERT_EQ(quillet::Host_profile_name(0, name, sizeof name), 1);
  EXPECT_EQ(std::string(name), std::string(48, 'a'));
  char whole[100] = {};
  ASSERT_EQ(quillet::Host_profile_name(0, whole, sizeof whole), 1);
  EXPECT_EQ(std::string(whole), alias);
}

TEST_F(HostSelectTest, CancelChoosesNothing) {
  WriteHosts({{"Alpha", "10.0.0.1"}, {"Beta", "10.0.0.2"}});
  ui::OnDialog(ui::ByTemplate(IDD_SELECT_HOST), [](HWND dialog) { ui::ClickButton(dialog, IDCANCEL); });
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), -1);
}

TEST_F(HostSelectTest, NoHostAnsweredNoStartsNothing) {
  ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), -1);
  const auto boxes = ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"  No Host Profiles have been configured.  Would you like to add a Host Profile?");
  EXPECT_EQ(boxes[0].caption, u"No Host Profile");
  EXPECT_EQ(GetFileAttributesW(u"yarrowby_run.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(quillet::Load_host_profiles(), 0);
}

TEST_F(HostSelectTest, HostsAddedInYarrowbyAreOfferedByTheNextAdd) {
  ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), -1);  // the user chooses again later
  ASSERT_TRUE(Pump_until([] { return quillet::Load_host_profiles() == 2; })) << "the host list was not reloaded";
  const std::string run = ReadHostFile(CurrentFolder() + "/yarrowby_run.txt");
  const std::string expected = "yarrowby.exe \"" + NarrowUtf8(configuration_) +
                               "\\profiles.dat\" /cfg /langlocal /s:WINDOWS\n";
  EXPECT_EQ(run.substr(0, expected.size()), expected);
  WCHAR folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);  // the program folder, made current for the start
  EXPECT_EQ(run.substr(expected.size()), NarrowUtf8(folder) + "\n");

  std::vector<std::u16string> listed;
  ui::OnDialog(ui::ByTemplate(IDD_SELECT_HOST), [&](HWND dialog) {
    for (int i = 0; i < ui::ItemCount(dialog, IDC_SELECT_HOST_LIST); ++i)
      listed.push_back(ui::ItemText(dialog, IDC_SELECT_HOST_LIST, i));
    ui::DoubleClickItem(dialog, IDC_SELECT_HOST_LIST, 0);
  });
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), 0);
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"Alpha", u"Beta"}));
}

// The real Yarrowby, built beside the tests, in a program folder of its own
// with the terminal types it needs. It is held, and this test is the person
// who adds two hosts and presses OK, typing each address after Yarrowby
// asked for it.
TEST_F(HostSelectTest, TheRealYarrowbyAddsHostsThatTheNextAddOffers) {
  const std::string program = CurrentFolder() + "/program";
  std::filesystem::create_directories(program);
  std::filesystem::create_symlink(QX_BUILT_BIN_DIR "/Yarrowby", program + "/yarrowby");
  WriteHostFile(program + "/termtype.dat", "IBM-3179-2\r\n");
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  Set_host_editor_folders(std::u16string(current) + u"\\program", configuration_);
  setenv("QX_HOLD_DIALOGS", "1", 1);
  ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), -1);
  HWND yarrowby = nullptr;
  const bool started = Pump_until([&] {
    const auto dialogs = Windows_of_others(u"#32770");
    yarrowby = dialogs.size() == 1 ? dialogs.front() : nullptr;
    return yarrowby != nullptr;
  });
  unsetenv("QX_HOLD_DIALOGS");
  ASSERT_TRUE(started) << "Yarrowby showed no window";
  // A failed step leaves no Yarrowby waiting for its person.
  DWORD child = 0;
  GetWindowThreadProcessId(yarrowby, &child);
  struct Ender {
    pid_t pid;
    ~Ender() { kill(pid, SIGKILL); }
  } ender{static_cast<pid_t>(child)};
  // Yarrowby's message box answered; when Yarrowby takes the next message
  // the focus is in the field the message named.
  auto answerTheMessage = [&] {
    auto box = [&] {
      for (HWND dialog : Windows_of_others(u"#32770"))
        if (dialog != yarrowby) return dialog;
      return HWND{};
    };
    HWND shown = nullptr;
    if (!Pump_until([&] { return (shown = box()) != nullptr; })) return false;
    PostMessageW(shown, WM_COMMAND, IDOK, 0);
    if (!Pump_until([&] { return box() == nullptr; })) return false;
    SendMessageW(yarrowby, WM_NULL, 0, 0);
    return true;
  };
  // Add, and Add again: the first new host has no address yet.
  PostMessageW(yarrowby, WM_COMMAND, 1002, 0);
  PostMessageW(yarrowby, WM_COMMAND, 1002, 0);
  ASSERT_TRUE(answerTheMessage()) << "no message for the first host's address";
  ASSERT_TRUE(Type_text(yarrowby, u"10.0.0.1"));
  // The second new host has the first one's alias.
  PostMessageW(yarrowby, WM_COMMAND, 1002, 0);
  PostMessageW(yarrowby, WM_COMMAND, 1002, 0);
  ASSERT_TRUE(answerTheMessage()) << "no message for the second host's alias";
  ASSERT_TRUE(Type_text(yarrowby, u"Beta"));
  Press_key(VK_RETURN);  // OK, before the second host has an address
  ASSERT_TRUE(answerTheMessage()) << "no message for the second host's address";
  ASSERT_TRUE(Type_text(yarrowby, u"10.0.0.2"));
  Press_key(VK_RETURN);
  ASSERT_TRUE(Pump_until([] { return quillet::Load_host_profiles() == 2; })) << "the host list was not reloaded";
  std::vector<std::u16string> offered;
  ui::OnDialog(ui::ByTemplate(IDD_SELECT_HOST), [&](HWND dialog) {
    for (int i = 0; i < ui::ItemCount(dialog, IDC_SELECT_HOST_LIST); ++i)
      offered.push_back(ui::ItemText(dialog, IDC_SELECT_HOST_LIST, i));
    ui::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), -1);
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"New Host", u"Beta"}));
  HostProfileNode* head = nullptr;
  Read_host_profiles(Narrow((configuration_ + u"\\profiles.dat").c_str(), CP_ACP).c_str(), &head);
  std::vector<std::string> addresses;
  for (HostProfileNode* node = head; node; node = node->next) addresses.push_back(Host_profile_record(node)->server_ip_address);
  Free_profile_list(&head);
  EXPECT_EQ(addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(HostSelectTest, AMissingYarrowbyIsALaunchFailure) {
  CreateDirectoryW(u"empty", nullptr);
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  Set_host_editor_folders(std::u16string(current) + u"\\empty", configuration_);
  ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Select_host_profile(nullptr, kSelectHostSelecting, -1, 0), -1);
  std::vector<ui::MessageBoxRecord> boxes;
  ASSERT_TRUE(Pump_until([&] {
    for (auto& box : ui::TakeMessageBoxes()) boxes.push_back(box);
    return boxes.size() >= 2;
  }));
  EXPECT_EQ(boxes[1].text, u"The Yarrowby configuration utility could not be launched.");
  EXPECT_EQ(boxes[1].caption, u"Launch Failure");
  EXPECT_EQ(boxes[1].style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(boxes[1].owner, nullptr);
  EXPECT_EQ(quillet::Load_host_profiles(), 0);
}

// A host that no longer exists stays listed and Apply keeps it until it is
// deleted (the page used to list only hosts it found, so Apply dropped it).
TEST_F(HostSelectTest, TheHostPageKeepsAHostThatIsGone) {
  WriteHosts({{"Alpha", "10.0.0.1"}, {"Beta", "10.0.0.2"}});
  ScriptBuilder script("Logon");
  script.Host("Gone");
  script.Host("Alpha");
  script.Action(ACTION_RETURN);
  ScriptEditorServices services;
  services.resources = GetModuleHandleW(nullptr);
  services.hostProfileCount = quillet::Load_host_profiles;
  services.hostProfileName = quillet::Host_profile_name;
  Set_script_editor_services(services);
  std::vector<std::u16string> listed;
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    ASSERT_TRUE(ui::SelectPage(sheet, 7));
    HWND page = ui::CurrentPage(sheet);  // list 1214 of template 232
    for (int i = 0; i < ui::ItemCount(page, 1214); ++i) listed.push_back(ui::ItemText(page, 1214, i));
    ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(Edit_script_dialog(script.get(), nullptr), 1);
  Set_script_editor_services({});
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"Alpha", u"Gone"}));
  std::vector<std::string> kept;
  for (const QX_Macro_Host* host = script->hosts; host; host = host->next) kept.emplace_back(host->name);
  EXPECT_EQ(kept, (std::vector<std::string>{"Alpha", "Gone"}));
}

}  // namespace
}  // namespace qx::test
