// The round trip through the configuration manager, with drovel_probe as
// drovel.exe: the command line and folder it gets, the blob it is handed
// and the one taken back, the 2000 ms wait on activation, and what
// happens when hosts move or go while it runs.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kernel/process.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

namespace fs = std::filesystem;
using qx::ui::ClickButton;

class YarrowbyDrovelTest : public YarrowbyTest {
 protected:
  void SetUp() override {
    YarrowbyTest::SetUp();
    // The probe stands in the current folder as drovel; these tests run
    // from a folder of their own, where no real Drovel is found first.
    std::string beside;
    ASSERT_NE(qx::kernel::FindProgram(u"drovel.exe", beside), 0u) << beside << " would be started";
    fs::copy_file(fs::path(QX_BUILT_BIN_DIR) / "drovel_probe", fs::path(CurrentFolder()) / "drovel");
    options_.platform = u"WINDOWS";
  }
  void TearDown() override {
    qx::time::UseRealClock();
    WriteHostFile(CurrentFile("quit"), "");
    YarrowbyTest::TearDown();
  }
  // What the probe wrote: its command line, its folder and the blob it got.
  std::vector<std::string> Run() {
    std::ifstream in(CurrentFile("drovel_run.txt"), std::ios::binary);
    std::vector<std::string> lines(2);
    std::getline(in, lines[0]);
    std::getline(in, lines[1]);
    lines.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return lines;
  }
  // Tells the probe to end and waits for it.
  static void EndProbe(CYarrowbyDlg& dlg, const std::string& quit) {
    std::ofstream(quit).put('\n');
    EXPECT_EQ(WaitForSingleObject(dlg.m_hDrovel, 20000), WAIT_OBJECT_0);
  }
  void SetBlob(int n, const std::string& bytes) {
    WriteHostFile(CurrentFile("one.bin"), bytes);
    ASSERT_EQ(LoadHostCfgBlob(&blobs_, n, "one.bin"), 0);
  }

  PageOptions options_;
};

TEST_F(YarrowbyDrovelTest, TheResultGoesToTheHostItWasStartedForWhereverItMoved) {
  HostBody& edited = AddHost(u"edited", u"VT220");
  edited.bSshEnable = 1;
  AddHost(u"other", u"IBM-3179-2");
  SetBlob(0, "OLD CONFIG");
  SetBlob(1, "OTHER");
  WriteHostFile(CurrentFile("next_hostcfg.bin"), "NEW CONFIG");
  std::vector<UINT> beepsWhileRunning, beepsAfterWait;
  bool openAfterOk = false;
  RunDialog(
      [&](HWND dialog, CYarrowbyDlg& dlg) {
        qx::ui::ChooseItem(dialog, kHostList, 0);
        ::SendMessageW(dialog, WM_APP, kRequestEditConfiguration, 0);
        ASSERT_TRUE(dlg.ConfigurationManagerRunning());
        EXPECT_NE(dlg.m_hDrovelWindow, nullptr);
        const auto run = Run();
        EXPECT_EQ(run[0], "drovel.exe /DEF:termcfg.bin /S:VT;WINDOWS;SSH /HOST:edited hostcfg.bin");
        std::string folder = run[1];
        std::replace(folder.begin(), folder.end(), '\\', '/');
        EXPECT_EQ(folder, CurrentFolder());
        EXPECT_EQ(run[2], "OLD CONFIG");

        // Meanwhile the host moves; a second start and OK only beep.
        EXPECT_TRUE(ClickButton(dialog, kMoveBottom));
        ::SendMessageW(dialog, WM_APP, kRequestEditConfiguration, 0);
        ClickButton(dialog, kOkButton);
        openAfterOk = ::IsWindow(dialog);
        beepsWhileRunning = qx::ui::TakeBeeps();

        // Activated while it runs: at most 2000 ms of waiting, then a beep.
        qx::time::UseManualClock(0);
        std::thread clock([&] {
          ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
          qx::time::AdvanceManualClock(kDrovelWaitMs - 1);
          ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
          EXPECT_TRUE(qx::ui::TakeBeeps().empty()) << "no beep before 2000 ms";
          qx::time::AdvanceManualClock(1);
        });
        ::SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
        clock.join();
        beepsAfterWait = qx::ui::TakeBeeps();
        EXPECT_TRUE(dlg.ConfigurationManagerRunning());
        qx::time::UseRealClock();

        EndProbe(dlg, CurrentFile("quit"));
        ::SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_FALSE(dlg.ConfigurationManagerRunning());
      },
      options_);
  EXPECT_EQ(beepsWhileRunning, (std::vector<UINT>{0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(beepsAfterWait, std::vector<UINT>{0xFFFFFFFF});
  EXPECT_EQ(Aliases(hosts_), u"other,edited,");
  EXPECT_EQ(Blobs(), (std::vector<std::string>{"OTHER", "NEW CONFIG"}));
  EXPECT_FALSE(fs::exists(CurrentFile("hostcfg.bin"))) << "the working copy is left behind";
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(YarrowbyDrovelTest, AResultThatCannotBeKeptIsDroppedWithAMessage) {
  struct Case {
    const char* name;
    std::string result;  // what the probe leaves in hostcfg.bin
    bool deleteHost;
    std::vector<std::string> blobs;
    std::u16string message;
  };
  const std::vector<Case> cases = {
      {"host deleted", "NEW", true, {"KEEP"},
       u"The host whose terminal configuration was being edited has been deleted; the new configuration is not kept."},
      {"too large", std::string(65536, 'x'), false, {"OLD", "KEEP"},
       u"hostcfg.bin holds 65536 bytes or more, more than a host's terminal configuration can hold; the host keeps "
       u"its previous configuration."},
      {"emptied", "", false, {"", "KEEP"}, u""},
  };
  for (const Case& c : cases) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    fs::remove(CurrentFile("quit"));
    qx::ui::ResetMessageBoxes();
    AddHost(u"edited", u"VT100");
    AddHost(u"kept", u"VT100");
    SetBlob(0, "OLD");
    SetBlob(1, "KEEP");
    WriteHostFile(CurrentFile("next_hostcfg.bin"), c.result);
    RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          qx::ui::ChooseItem(dialog, kHostList, 0);
          ::SendMessageW(dialog, WM_APP, kRequestEditConfiguration, 0);
          ASSERT_TRUE(dlg.ConfigurationManagerRunning());
          if (c.deleteHost) ClickButton(dialog, kDeleteButton);
          EndProbe(dlg, CurrentFile("quit"));
          ::SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
        },
        options_);
    EXPECT_EQ(Blobs(), c.blobs) << c.name;
    // Taken back or dropped, the exchange file is not left behind.
    EXPECT_FALSE(fs::exists(CurrentFile("hostcfg.bin"))) << c.name;
    const auto boxes = qx::ui::TakeMessageBoxes();
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.name;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes[0].text, c.message) << c.name;
    }
  }
}

TEST_F(YarrowbyDrovelTest, AnEndedManagersResultIsTakenBackWithoutAnActivation) {
  // The dialog need not be activated again after the manager: OK, a new
  // start and the idle pass take the result back once it has ended.
  enum class Then { Ok, StartAgain, Idle };
  for (Then then : {Then::Ok, Then::StartAgain, Then::Idle}) {
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    fs::remove(CurrentFile("quit"));
    qx::ui::ResetMessageBoxes();
    AddHost(u"edited", u"VT100");
    SetBlob(0, "OLD");
    WriteHostFile(CurrentFile("next_hostcfg.bin"), "NEW");
    bool runningAfter = true;
    const INT_PTR result = RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          qx::ui::ChooseItem(dialog, kHostList, 0);
          ::SendMessageW(dialog, WM_APP, kRequestEditConfiguration, 0);
          ASSERT_TRUE(dlg.ConfigurationManagerRunning());
          EndProbe(dlg, CurrentFile("quit"));
          if (then == Then::Ok) {
            ClickButton(dialog, kOkButton);
            return;
          }
          if (then == Then::StartAgain) {
            fs::remove(CurrentFile("next_hostcfg.bin"));
            ::SendMessageW(dialog, WM_APP, kRequestEditConfiguration, 0);  // hands over the new blob
            EXPECT_EQ(Run()[2], "NEW");
            EndProbe(dlg, CurrentFile("quit"));
          } else {
            ::SendMessageW(dialog, WM_KICKIDLE, MSGF_DIALOGBOX, 0);
          }
          if (then == Then::StartAgain) ::SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
          runningAfter = dlg.ConfigurationManagerRunning();
        },
        options_);
    EXPECT_EQ(result, then == Then::Ok ? IDOK : IDCANCEL);
    EXPECT_FALSE(runningAfter && then != Then::Ok);
    EXPECT_EQ(Blobs(), std::vector<std::string>{"NEW"});
    EXPECT_TRUE(qx::ui::TakeBeeps().empty());
  }
}

// Cancel while the manager runs would leave its exchange file in the
// folder (empty, or the copy it wrote): it beeps and shows the manager, as
// OK does; once the manager has ended, Cancel takes the file away and ends.
TEST_F(YarrowbyDrovelTest, CancelWhileTheManagerRunsLeavesNoFileBehind) {
  for (const char* written : {"", "WORKING COPY"}) {
    SCOPED_TRACE(written);
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    fs::remove(CurrentFile("quit"));
    qx::ui::TakeBeeps();
    AddHost(u"edited", u"VT100");
    WriteHostFile(CurrentFile("next_hostcfg.bin"), written);
    bool openAfterCancel = false;
    std::vector<UINT> beeps;
    const INT_PTR result = RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          qx::ui::ChooseItem(dialog, kHostList, 0);
          ::SendMessageW(dialog, WM_APP, kRequestEditConfiguration, 0);
          ASSERT_TRUE(dlg.ConfigurationManagerRunning());
          ::SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
          openAfterCancel = ::IsWindow(dialog) && ::IsWindowVisible(dialog);
          beeps = qx::ui::TakeBeeps();
          EndProbe(dlg, CurrentFile("quit"));
        },
        options_);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(openAfterCancel) << "Cancel ended the dialog with the manager still running";
    EXPECT_EQ(beeps, std::vector<UINT>{0xFFFFFFFF});
    EXPECT_FALSE(fs::exists(CurrentFile("hostcfg.bin"))) << "the exchange file is left behind";
  }
}

TEST_F(YarrowbyDrovelTest, AManagerThatCannotStartIsNamedWithItsCommandLineAndLeavesNoFile) {
  fs::remove(fs::path(CurrentFolder()) / "drovel");
  AddHost(u"my web", u"WEB");
  options_.platform = u"";
  RunDialog(
      [&](HWND dialog, CYarrowbyDlg& dlg) {
        qx::ui::ChooseItem(dialog, kHostList, 0);
        ::SendMessageW(dialog, WM_APP, kRequestEditConfiguration, 0);
        EXPECT_FALSE(dlg.ConfigurationManagerRunning());
      },
      options_);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"The terminal configuration manager could not be started");
  EXPECT_EQ(boxes[0].text, u"drovel.exe /DEF:termcfg.bin /S:WEB; \"/HOST:my web\" hostcfg.bin");
  // The file handed over to a manager that never started is not left in
  // the folder (an empty hostcfg.bin once stayed, for someone to copy).
  EXPECT_FALSE(fs::exists(CurrentFile("hostcfg.bin")));
}

}  // namespace
}  // namespace yarrowby::test
