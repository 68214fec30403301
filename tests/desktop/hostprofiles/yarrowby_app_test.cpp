// The application's whole run: command line, language, the files it reads
// and where, and what OK writes.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/common/language_dlg.h"
#include "platform/core/cmdline.h"
#include "platform/fs/fs.h"
#include "platform/ui/messagebox.h"
#include "shared/hostprofile/host_profile_files.h"
#include "tests/desktop/hostprofiles/profile_sections.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

namespace fs = std::filesystem;
using qx::ui::ClickButton;

// Each test gets a fresh current folder with a terminal type list in it. The usual pattern is to
// put files on disk, script the dialogs, run the application once or more through RunApp, then
// compare the files, m_nResult and the recorded message boxes. The dialogs are modal, so whatever
// a test wants to do in them has to be handed over before the run starts.
class YarrowbyAppTest : public YarrowbyTest {
 protected:
  void SetUp() override {
    YarrowbyTest::SetUp();
    setenv("LANG", "en_US.UTF-8", 1);
    // The list has to hold at least one type or the application stops before its main dialog. The
    // blank line in the middle is an ordinary case to be passed over. VT100 stands first, and it
    // is the type the tests below expect in a host that was just added.
    WriteHostFile(CurrentFile("termtype.dat"), "VT100\n\nIBM-3179-2\nWEB\n");
  }
  // Runs the application with the words after the program's name; `drive`
  // handles the main dialog (OK when empty).
  void RunApp(const std::u16string& arguments, std::function<void(HWND)> drive = nullptr) {
    // The program's name comes first, as in a real command line; only the words after it are
    // switches or the file name.
    qx::platform::SetCommandLine(u"Yarrowby.exe " + arguments);
    // The handler is registered before InitInstance because the main dialog opens and closes
    // inside that call. A handler that clicks nothing would leave the run waiting in the dialog.
    qx::ui::OnDialog(qx::ui::ByTemplate(118), [&](HWND dialog) {
      mainShown_ = true;
      if (drive) drive(dialog);
      else ClickButton(dialog, kOkButton);
    });
    // A test may call RunApp several times on the same app_, so the switches of the previous run
    // are put back to their defaults first. Otherwise a /nosaveold from one run could still hold
    // in the next.
    app_.m_cmdInfo = CYarrowbyCmdLineInfo();
    // FALSE is the normal end here, since a dialog-based application has no message loop left to
    // enter once its dialog is closed. Success or failure is told by m_nResult instead: 0 after a
    // save, 1 without terminal types, 2 after a failed write.
    EXPECT_FALSE(app_.InitInstance());
  }
  // RunApp sets this but never clears it, so a check for false means something only when no
  // earlier run in the same test showed the dialog.
  bool mainShown_ = false;
};

// Parses the lines directly, without starting the application, so no files or dialogs are
// involved.
TEST_F(YarrowbyAppTest, TheCommandLineSetsTheSwitchesAndThePlatform) {
  struct Case {
    std::u16string line;
    // The values in each row follow this order. The modem page and the old format are on by
    // default and have switches that turn them off, so the empty line gives 0, 0, 0, 1, 0, 1.
    BOOL cfg, language, all, modem, localize, old;
    std::u16string platform, file;
  };
  // Row three shows that either prefix and any case will do. /Lang turns on the language page and
  // all code pages, while /LangLocal turns on the page and clears the code pages, so the two in
  // that order end as 1 and 0. An empty /s: leaves the platform empty, an unknown switch is passed
  // over without being taken for the file, and CE;X is kept whole.
  const std::vector<Case> cases = {
      {u"", 0, 0, 0, 1, 0, 1, u"", u""},
      {u"\"C:\\cfg\\profiles.dat\" /cfg /langlocal /s:WINDOWS", 1, 1, 0, 1, 0, 1, u"WINDOWS",
       u"C:\\cfg\\profiles.dat"},
      {u"-CFG -Lang -NOMODEM /nosaveold /localize", 1, 1, 1, 0, 1, 0, u"", u""},
      {u"/Lang /LangLocal", 0, 1, 0, 1, 0, 1, u"", u""},
      {u"/s: /unknown other.dat", 0, 0, 0, 1, 0, 1, u"", u"other.dat"},
      {u"/S:CE;X", 0, 0, 0, 1, 0, 1, u"CE;X", u""},
  };
  for (const Case& c : cases) {
    qx::platform::SetCommandLine(u"Yarrowby.exe " + c.line);
    // A new object for each line, so that every row starts from the defaults.
    CYarrowbyCmdLineInfo info;
    QxParseCommandLine(info);
    const std::string line = qx::NarrowUtf8(c.line);
    EXPECT_EQ(info.m_bShowCfgPage, c.cfg) << line;
    EXPECT_EQ(info.m_bShowLanguagePage, c.language) << line;
    EXPECT_EQ(info.m_bAllCodePages, c.all) << line;
    EXPECT_EQ(info.m_bShowModemPage, c.modem) << line;
    EXPECT_EQ(info.m_bLocalize, c.localize) << line;
    EXPECT_EQ(info.m_bSaveOldFormat, c.old) << line;
    EXPECT_EQ(std::u16string(info.m_strPlatform.GetString()), c.platform) << line;
    EXPECT_EQ(std::u16string(info.m_strFileName.GetString()), c.file) << line;
  }
}

TEST_F(YarrowbyAppTest, EachLanguageHasItsBundleAndTheRestEnglish) {
  struct Case {
    LANGID language;
    const char16_t* bundle;
  };
  // The low ten bits of a LANGID are the primary language: 0x0407 and plain 7 both give German,
  // and 0x041D gives 29, Swedish. Chinese is the exception that needs the whole value, because
  // 2052 (0x0804) and 1028 (0x0404) share primary language 4 but need different bundles. 8 and 2
  // have no bundle of their own and get the English one.
  const std::vector<Case> cases = {{0x0409, u"ResourceENU_7_3.dll"}, {0x0407, u"ResourceDEU_7_3.dll"},
                                   {7, u"ResourceDEU_7_3.dll"},      {2052, u"ResourceCHS_7_3.dll"},
                                   {1028, u"ResourceCHT_7_3.dll"},   {0x0C04, u"ResourceCHT_7_3.dll"},
                                   {8, u"ResourceENU_7_3.dll"},      {2, u"ResourceENU_7_3.dll"},
                                   {0x041D, u"ResourceSVE_7_3.dll"}, {30, u"ResourceTHA_7_3.dll"}};
  for (const Case& c : cases) EXPECT_EQ(std::u16string(Language_library_name(c.language)), c.bundle) << c.language;
  // Only English ships beside the program: every language falls back to it.
  EXPECT_TRUE(LoadLanguageResourceDll(0x0411));
  // Reading a string proves that the fallback left a usable string table behind, which the TRUE
  // returned by the load alone would not show.
  CString text;
  text.LoadString(144);
  EXPECT_EQ(std::u16string(text.GetString()), u"New Host");
}

TEST_F(YarrowbyAppTest, LocalizeAsksForTheLanguageAndCancelMeansEnglish) {
  std::vector<std::u16string> names;
  // Two dialogs open in this run. The language dialog gets its handler here, and RunApp adds the
  // one for the main dialog. The names are collected while the dialog exists and checked after the
  // run, when its controls are gone.
  qx::ui::OnDialog(qx::ui::ByTemplate(CLanguageDlg::kTemplate), [&](HWND dialog) {
    for (int k = 0; k < qx::ui::ItemCount(dialog, CLanguageDlg::kLanguageCombo); ++k)
      names.push_back(qx::ui::ItemText(dialog, CLanguageDlg::kLanguageCombo, k));
    EXPECT_EQ(qx::ui::ControlText(dialog, CLanguageDlg::kLanguageCombo), u"Chinese Simplified");
    ClickButton(dialog, IDCANCEL);
  });
  RunApp(u"/Localize");
  // This has to be an ASSERT, since front() and back() on an empty vector are undefined if the
  // dialog never opened.
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names.front(), u"Chinese Simplified");
  EXPECT_EQ(names.back(), u"Thai");
  // Cancel in the language dialog ends only the choice of language; the application goes on to its
  // main dialog.
  EXPECT_TRUE(mainShown_);
}

TEST_F(YarrowbyAppTest, WithoutArgumentsProfilesDatOfTheCurrentFolderIsEditedAndWritten) {
  RunApp(u"", [](HWND dialog) {
    ClickButton(dialog, kAddButton);
    // Control 1015 on the page is the host's address field. The page belongs to the host just
    // added, so the button has to be clicked before the text is set.
    qx::ui::SetControlText(PageWindow(dialog), 1015, u"10.0.0.1");
    ClickButton(dialog, kOkButton);
  });
  EXPECT_EQ(app_.m_nResult, 0);
  EXPECT_THAT(ReadHostFile(CurrentFile("profiles.dat")), ::testing::HasSubstr("telnet_terminal_type=VT100"));
  // Each entry in hostcfgs.bin is a two-byte length, low byte first, followed by that many bytes.
  // Two zero bytes are therefore one host with no configuration.
  EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin")), std::string(2, '\0'));
  // The old format is written as well because /nosaveold was not given. One host comes to 2092
  // bytes.
  EXPECT_EQ(ReadHostFile(CurrentFile("s24cfg.dat")).size(), size_t(19 + 5 + 2068));
}

TEST_F(YarrowbyAppTest, AProfileFileInAFolderMakesThatTheConfigurationFolder) {
  // The fixture's drive C: lies under Root()/drives/c, so this is the folder that the command line
  // below calls C:\cfg.
  const std::string cfg = Root() + "/drives/c/cfg";
  fs::create_directories(cfg);
  // One entry of three bytes. The literal is split because C and F are hex digits and would
  // otherwise be read as part of the \x00 escape, and the length 5 is given because the text holds
  // a zero byte.
  WriteHostFile(cfg + "/hostcfgs.bin", std::string("\x03\x00" "CFG", 5));
  // A decoy: the terminal types still come from the folder the program was started in, so the new
  // host must get VT100 and not this entry.
  WriteHostFile(cfg + "/termtype.dat", "NOT-READ-HERE\n");
  RunApp(u"C:\\cfg\\profiles.dat /nosaveold", [](HWND dialog) {
    EXPECT_EQ(qx::ui::ControlText(dialog, kHostList), u"");
    ClickButton(dialog, kAddButton);
    qx::ui::SetControlText(PageWindow(dialog), 1015, u"10.0.0.1");
    ClickButton(dialog, kOkButton);
  });
  EXPECT_THAT(ReadHostFile(cfg + "/profiles.dat"), ::testing::HasSubstr("telnet_terminal_type=VT100"));
  // The blob there belonged to no host: the one added starts without one.
  EXPECT_EQ(ReadHostFile(cfg + "/hostcfgs.bin"), std::string(2, '\0'));
  EXPECT_FALSE(fs::exists(cfg + "/s24cfg.dat"));
  // Naming a file in another folder moves the output as well, so nothing may appear in the current
  // folder.
  EXPECT_FALSE(fs::exists(CurrentFile("profiles.dat")));
}

TEST_F(YarrowbyAppTest, AnOlderHostFileIsConvertedAndANewerOneWarnedAbout) {
  HostNode* hosts = nullptr;
  HostBody* body = Append_host(&hosts, u"VT100");
  std::u16string alias = u"older";
  // std::copy adds no terminating zero, so the name relies on the rest of the field being zero
  // already. The same holds for the other fields filled this way below.
  std::copy(alias.begin(), alias.end(), body->server_alias_name);
  S24cfgRecord* records = ConvertToS24CfgList(hosts);
  ASSERT_EQ(WriteS24CfgFile(CurrentFile("s24cfg.dat").c_str(), records), 0);
  // The records are a list of their own beside the hosts they were converted from, so each list is
  // released by its own function.
  Free_s24cfg_records(&records);
  Free_host_list(&hosts);
  for (bool newer : {false, true}) {
    qx::ui::ResetMessageBoxes();
    // The first pass saved a profiles.dat. It has to go, or the second pass could take the host
    // from there and prove nothing about the conversion.
    fs::remove(CurrentFile("profiles.dat"));
    if (newer) {
      std::string file = ReadHostFile(CurrentFile("s24cfg.dat"));
      // Raising byte 18 to 15 is what makes the file count as newer. The second pass patches the
      // file left by the first, which /nosaveold kept from being rewritten.
      file[18] = 15;
      WriteHostFile(CurrentFile("s24cfg.dat"), file);
    }
    std::u16string line;
    RunApp(u"/nosaveold", [&](HWND dialog) {
      line = qx::ui::ItemText(dialog, kHostList, 0);
      ClickButton(dialog, kOkButton);
    });
    EXPECT_EQ(line, u"older");
    EXPECT_THAT(ReadHostFile(CurrentFile("profiles.dat")), ::testing::HasSubstr("server_alias_name=older"));
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), newer ? 1u : 0u);
    if (newer) {
      EXPECT_EQ(boxes[0].caption, u"Newer Host File");
      // The style also carries the button flags, so it is masked before the comparison.
      EXPECT_EQ(boxes[0].style & MB_ICONWARNING, MB_ICONWARNING);
    }
  }
}

TEST_F(YarrowbyAppTest, WithoutTerminalTypesNothingIsShownOrWritten) {
  fs::remove(CurrentFile("termtype.dat"));
  // The file exists but holds only blank lines, which count as no entries. It is handled like a
  // missing one, with result 1 and a message that covers both.
  WriteHostFile(CurrentFile("termtype.dat"), "\n\n");
  RunApp(u"");
  EXPECT_FALSE(mainShown_);
  EXPECT_EQ(app_.m_nResult, 1);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Yarrowby");
  // Where it was looked for and where the list comes from.
  const std::u16string folder = app_.m_startupFolder;
  // The folder of the running test program, which for the application is the folder it ships in.
  // DevicePath turns it into the form the message uses.
  const std::string beside = fs::read_symlink("/proc/self/exe").parent_path().string();
  std::u16string shipped;
  ASSERT_TRUE(qx::fs::DevicePath(beside, shipped));
  std::u16string told = u"The terminal type list termtype.dat is missing or empty.\n\nIt was looked for as " +
                        folder + u"termtype.dat (the folder Yarrowby was started in). The list ships beside "
                        u"the program, as " + shipped + u"\\termtype.dat: copy it into this folder.";
  std::replace(told.begin(), told.end(), u'\\', u'/');  // the paths as typed on this machine
  EXPECT_EQ(boxes[0].text, told);
  EXPECT_FALSE(fs::exists(CurrentFile("profiles.dat")));
}

TEST_F(YarrowbyAppTest, CancelWritesNothingAndAFailedWriteKeepsTheOldFileAndSaysSo) {
  WriteHostFile(CurrentFile("profiles.dat"), "[profile]\nserver_alias_name=kept\ntelnet_terminal_type=VT100\n");
  // The bytes are kept so that both runs, the cancelled one and the failed one, can be compared
  // with the same starting file.
  const std::string before = ReadHostFile(CurrentFile("profiles.dat"));
  RunApp(u"", [](HWND dialog) {
    ClickButton(dialog, kAddButton);
    ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadHostFile(CurrentFile("profiles.dat")), before);
  EXPECT_FALSE(fs::exists(CurrentFile("hostcfgs.bin")));

  RunApp(u"", [](HWND dialog) {
    ClickButton(dialog, kAddButton);
    qx::ui::SetControlText(PageWindow(dialog), 1015, u"10.0.0.1");
    // Set only now, just before OK, so that the start of the run is not affected. Twenty bytes are
    // fewer than the profile needs, so the write breaks off partway.
    qx::fs::SetWriteLimit(20);
    ClickButton(dialog, kOkButton);
  });
  // The limit outlives the dialog, so it is lifted before anything else has to be written.
  qx::fs::SetWriteLimit(-1);
  EXPECT_EQ(app_.m_nResult, 2);
  EXPECT_EQ(ReadHostFile(CurrentFile("profiles.dat")), before);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, u"profiles.dat could not be written; the file as it was before is kept.");
}

// A profile file with parts the reader passes over, or none it reads at
// all, is named when it is read; OK replaces it only on the person's Yes,
// keeping it and the two files written beside it as .bak; No leaves every
// file as it was and the dialog open. (OK once wrote a random file over
// with 0 bytes, without a word and without a copy.)
TEST_F(YarrowbyAppTest, AProfileFileNotReadWholeIsNamedAndReplacedOnlyOnYesKeepingABackupOfEachFile) {
  struct Case {
    std::string file;
    const char* told;  // in the message at the start
  };
  // Built from single characters because a plain literal would end at the zero byte. It holds an
  // equals sign, a bracket and line ends, so it looks a little like a profile file without having
  // a section.
  const std::string random = {'\x7f', 'E', 'L', 'F', '\x02', '\0', '=', '\x91', '\n', '\xff', '[', '\x03', '\n', 'q'};
  // The text [prof] and a line end in UTF-16, low byte first, behind a byte order mark.
  const std::string wide = {'\xff', '\xfe', '[', '\0', 'p', '\0', 'r', '\0', 'o', '\0', 'f', '\0', ']', '\0', '\r', '\0', '\n', '\0'};
  // The counts in the messages follow from the files. In the first, the second section has an
  // address but no alias, which makes 1. In the last, the line starting with a semicolon and the
  // notes line with a colon are the 2 that fit no known form.
  const Case cases[] = {
      {"[profile]\nserver_alias_name=kept\ntelnet_terminal_type=VT100\n[profile]\nserver_ip_address=10.0.0.9\n",
       "profiles.dat was not read whole. 1 profile section has no alias"},
      {random, "profiles.dat is not a host profile file that Yarrowby reads: it holds no [profile] section."},
      {wide, "profiles.dat is not a host profile file that Yarrowby reads: it holds no [profile] section."},
      {"Host list of the third floor\r\nalpha 10.0.0.1\r\n",
       "profiles.dat is not a host profile file that Yarrowby reads: it holds no [profile] section."},
      {"; my hosts\r\n[profile]\r\nserver_alias_name=kept\r\ntelnet_terminal_type=VT100\r\nnotes: ask Bob\r\n",
       "profiles.dat was not read whole. 2 lines are neither a [profile] or [Ferrogate] section nor a key=value line "
       "and were left out."},
  };
  WriteHostFile(CurrentFile("profiles.dat.new"), "left by a killed save");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    for (int answer : {IDNO, IDYES}) {
      // All three files are written again and the backups removed before each answer, so No and
      // Yes start from the same state whatever the pass before left.
      WriteHostFile(CurrentFile("profiles.dat"), c.file);
      WriteHostFile(CurrentFile("s24cfg.dat"), "older hosts");
      WriteHostFile(CurrentFile("hostcfgs.bin"), std::string("\x03\0abc", 5));
      for (const char* left : {"profiles.dat.bak", "s24cfg.dat.bak", "hostcfgs.bin.bak"}) fs::remove(CurrentFile(left));
      qx::ui::TakeMessageBoxes();
      // Answers are used up in the order they are queued: OK goes to the notice at the start, and
      // the second to the question asked on saving. Both are queued before the run, as the boxes
      // appear during it.
      qx::ui::QueueMessageBoxAnswer(IDOK);
      qx::ui::QueueMessageBoxAnswer(answer);
      RunApp(u"", [&](HWND dialog) {
        ClickButton(dialog, kOkButton);
        if (answer == IDNO) {
          EXPECT_TRUE(IsWindow(dialog)) << "No keeps the dialog";
          // After No the dialog is still open, and without this Cancel the run would not end.
          ClickButton(dialog, IDCANCEL);
        }
      });
      EXPECT_FALSE(fs::exists(CurrentFile("profiles.dat.new"))) << "cleaned up at the start";
      const auto boxes = qx::ui::TakeMessageBoxes();
      ASSERT_GE(boxes.size(), 2u);
      EXPECT_THAT(qx::NarrowUtf8(boxes[0].text), ::testing::HasSubstr(c.told));
      EXPECT_THAT(qx::NarrowUtf8(boxes[0].text), ::testing::HasSubstr("saving over it asks first and keeps it as"));
      EXPECT_THAT(qx::NarrowUtf8(boxes[1].text), ::testing::HasSubstr("which was not read whole"));
      EXPECT_THAT(qx::NarrowUtf8(boxes[1].text), ::testing::HasSubstr("s24cfg.dat; the old one is kept as"));
      EXPECT_THAT(qx::NarrowUtf8(boxes[1].text), ::testing::HasSubstr("hostcfgs.bin; the old one is kept as"));
      if (answer == IDNO) {
        EXPECT_EQ(ReadHostFile(CurrentFile("profiles.dat")), c.file);
        EXPECT_EQ(ReadHostFile(CurrentFile("s24cfg.dat")), "older hosts");
        EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin")), std::string("\x03\0abc", 5));
        for (const char* backup : {"profiles.dat.bak", "s24cfg.dat.bak", "hostcfgs.bin.bak"})
          EXPECT_FALSE(fs::exists(CurrentFile(backup))) << backup;
      } else {
        EXPECT_EQ(ReadHostFile(CurrentFile("profiles.dat.bak")), c.file);
        EXPECT_EQ(ReadHostFile(CurrentFile("s24cfg.dat.bak")), "older hosts");
        EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin.bak")), std::string("\x03\0abc", 5));
        EXPECT_NE(ReadHostFile(CurrentFile("profiles.dat")), c.file);
        // That address stands only in the section without an alias, so finding it would mean that
        // a section passed over on reading had still reached the new file.
        EXPECT_THAT(ReadHostFile(CurrentFile("profiles.dat")), ::testing::Not(::testing::HasSubstr("10.0.0.9")));
        EXPECT_EQ(app_.m_nResult, 0);
      }
    }
  }
  // A file Yarrowby wrote, or none at all, is read whole: nothing is said.
  for (const char* file : {"", "\r\n\r\n[profile]\r\nserver_alias_name=kept\r\ntelnet_terminal_type=VT100\r\n"}) {
    // The empty file counts as read whole too, since it has no line that could be left out.
    WriteHostFile(CurrentFile("profiles.dat"), file);
    qx::ui::TakeMessageBoxes();
    RunApp(u"");
    const auto said = qx::ui::TakeMessageBoxes();
    EXPECT_TRUE(said.empty()) << file << (said.empty() ? "" : qx::NarrowUtf8(said[0].text));
  }
}

// A hostcfgs.bin cut short inside a host's configuration: the ones after
// it would be gone with the save, so it is named and replaced only on Yes,
// kept as .bak with the files written beside it.
TEST_F(YarrowbyAppTest, AHostConfigurationFileCutShortIsNamedAndReplacedOnlyOnYes) {
  WriteHostFile(CurrentFile("profiles.dat"),
                "[profile]\r\nserver_alias_name=a\r\ntelnet_terminal_type=VT100\r\n"
                "[profile]\r\nserver_alias_name=b\r\ntelnet_terminal_type=VT100\r\n");
  // The first entry is complete: 2 bytes of length and 3 of data. The second announces 16 bytes
  // but only 2 follow. Reading stops where that entry begins, at byte 5 of 9.
  const std::string cut = std::string("\x03\0abc", 5) + std::string("\x10\0xy", 4);
  for (int answer : {IDNO, IDYES}) {
    WriteHostFile(CurrentFile("hostcfgs.bin"), cut);
    qx::ui::TakeMessageBoxes();
    qx::ui::QueueMessageBoxAnswer(IDOK);
    qx::ui::QueueMessageBoxAnswer(answer);
    RunApp(u"", [&](HWND dialog) {
      ClickButton(dialog, kOkButton);
      if (answer == IDNO) ClickButton(dialog, IDCANCEL);
    });
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_THAT(qx::NarrowUtf8(boxes[0].text),
                ::testing::HasSubstr("hostcfgs.bin was not read whole. Reading stopped at byte 5 of 9"));
    EXPECT_THAT(qx::NarrowUtf8(boxes[1].text), ::testing::HasSubstr("hostcfgs.bin, which was not read whole"));
    EXPECT_THAT(qx::NarrowUtf8(boxes[1].text), ::testing::HasSubstr("profiles.dat; the old one is kept as"));
    if (answer == IDNO) {
      EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin")), cut);
      EXPECT_FALSE(fs::exists(CurrentFile("hostcfgs.bin.bak")));
    } else {
      EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin.bak")), cut);
      // The first host keeps its configuration, and the second, whose entry was cut, gets an empty
      // one: 5 + 2 = 7 bytes.
      EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin")), std::string("\x03\0abc\0\0", 7));
    }
  }
}

// The client takes a host's configuration by its place in hostcfgs.bin, so
// one past the last host belongs to none, and a host added took the first
// of them as its own settings (a new host in a folder without
// profiles.dat was given what an old host had). They go with the save,
// which keeps the old file as .bak when one of them held settings.
TEST_F(YarrowbyAppTest, AHostAddedNeverTakesTheConfigurationOfAHostThatIsGone) {
  const std::string vtHost = "[profile]\r\nserver_alias_name=a\r\ntelnet_terminal_type=VT100\r\n";
  // Entries with one byte of data, A or C, and an empty one of length 0.
  const std::string a("\x01\0A", 3), c("\x01\0C", 3), none(2, '\0');
  struct Case {
    const char* name;
    std::string profiles, blobs;
    std::string written;  // hostcfgs.bin after a host is added and OK
    // True just where an entry past the last host has data. In the second case the one host owns
    // A, the empty entry and C are left over, and C makes the backup necessary. In the third the
    // leftovers are both empty, so nothing is lost and no backup is made.
    bool kept;            // hostcfgs.bin.bak holds the old file
  } cases[] = {
      {"no profiles.dat", "", a, none, true},
      {"one host, three blobs", vtHost, a + none + c, a + none, true},
      {"one host, the blobs past it empty", vtHost, a + none + none, a + none, false},
      {"as many blobs as hosts", vtHost, a, a + none, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // s24cfg.dat goes as well, because without profiles.dat its hosts would be converted and the
    // number of hosts would no longer be the one in the table.
    for (const char* name : {"profiles.dat", "hostcfgs.bin.bak", "s24cfg.dat"}) fs::remove(CurrentFile(name));
    if (!t.profiles.empty()) WriteHostFile(CurrentFile("profiles.dat"), t.profiles);
    WriteHostFile(CurrentFile("hostcfgs.bin"), t.blobs);
    RunApp(u"/nosaveold", [](HWND dialog) {
      ClickButton(dialog, kAddButton);
      qx::ui::SetControlText(PageWindow(dialog), 1015, u"10.0.0.1");
      ClickButton(dialog, kOkButton);
    });
    EXPECT_EQ(app_.m_nResult, 0);
    EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin")), t.written);
    EXPECT_EQ(fs::exists(CurrentFile("hostcfgs.bin.bak")), t.kept);
    if (t.kept) {
      EXPECT_EQ(ReadHostFile(CurrentFile("hostcfgs.bin.bak")), t.blobs);
    }
  }
}

// Taking a host as a web host clears its terminal connection in memory
// only: Cancel leaves the file as it was, OK writes the web host.
TEST_F(YarrowbyAppTest, AWebHostLosesItsTerminalFieldsOnlyWhenOkWritesIt) {
  WriteHostFile(CurrentFile("profiles.dat"),
                "[profile]\nserver_alias_name=web\nserver_ip_address=10.1.1.1\nport_number=992\nnSslSupport=1\n"
                "telnet_terminal_type=WEB\nszWebAddress=http://shop.example/\n");
  const std::string before = ReadHostFile(CurrentFile("profiles.dat"));
  ASSERT_THAT(before, ::testing::HasSubstr("10.1.1.1"));
  // Cancel has to come first, since OK changes the file that the comparison with before relies on.
  // The cast gives both list elements the same type.
  for (const int button : {int(IDCANCEL), kOkButton}) {
    RunApp(u"", [&](HWND dialog) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      // For a web host the address field shows the web address, not the IP address that the file
      // also holds.
      EXPECT_EQ(qx::ui::ControlText(PageWindow(dialog), 1015), u"http://shop.example/");
      ClickButton(dialog, button);
    });
    const std::string after = ReadHostFile(CurrentFile("profiles.dat"));
    if (button == IDCANCEL) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_THAT(after, ::testing::HasSubstr("szWebAddress=http://shop.example/"));
      EXPECT_THAT(after, ::testing::Not(::testing::HasSubstr("10.1.1.1")));
      EXPECT_THAT(after, ::testing::Not(::testing::HasSubstr("port_number=992")));
    }
  }
}

// A long profiles.dat through the whole run: every host is listed, the
// one chosen is edited, and OK writes every other host's section as it
// was, byte for byte.
TEST_F(YarrowbyAppTest, OfManyHostsOkRewritesOnlyTheSectionOfTheOneEdited) {
  constexpr int kHosts = 300;
  HostNode* hosts = nullptr;
  for (int i = 0; i < kHosts; ++i) {
    HostBody* body = Append_host(&hosts, i % 2 ? u"IBM-3179-2" : u"VT100");
    ASSERT_NE(body, nullptr);
    const std::string digits = std::to_string(i);
    const std::u16string alias = u"host \u00e9 " + std::u16string(digits.begin(), digits.end());
    std::copy(alias.begin(), alias.end(), body->server_alias_name);
    const std::u16string address = u"10.0.0." + std::u16string(digits.begin(), digits.end());
    std::copy(address.begin(), address.end(), body->server_ip_address);
    // Every third host has a password, 100 in all, the edited host 150 among them. The comparison
    // by section therefore also covers how a stored password survives reading and writing.
    if (i % 3 == 0) std::strcpy(body->connection.szSshPassword, ("secret " + digits).c_str());
  }
  ASSERT_EQ(Write_host_list(CurrentFile("profiles.dat").c_str(), hosts), 0);
  Free_host_list(&hosts);
  const std::string before = ReadHostFile(CurrentFile("profiles.dat"));
  RunApp(u"/nosaveold", [&](HWND dialog) {
    EXPECT_EQ(qx::ui::ItemCount(dialog, kHostList), kHosts);
    // Place 299 holds host 299, so the list keeps the order of the file. Sorted by name it would
    // not, and choosing place 150 below would edit another host.
    EXPECT_EQ(qx::ui::ItemText(dialog, kHostList, 299), u"host \u00e9 299");
    qx::ui::ChooseItem(dialog, kHostList, 150);
    EXPECT_EQ(qx::ui::ControlText(PageWindow(dialog), 1015), u"10.0.0.150");
    qx::ui::SetControlText(PageWindow(dialog), 1015, u"edited.example");
    ClickButton(dialog, kOkButton);
  });
  EXPECT_EQ(app_.m_nResult, 0);
  const std::vector<std::string> was = Profile_sections(before),
                                 is = Profile_sections(ReadHostFile(CurrentFile("profiles.dat")));
  ASSERT_EQ(was.size(), size_t(kHosts));
  // Checked before the loop, which uses the same index for both lists.
  ASSERT_EQ(is.size(), was.size());
  for (size_t k = 0; k < is.size(); ++k) {
    if (k == 150)
      EXPECT_THAT(is[k], ::testing::HasSubstr("server_ip_address=edited.example"));
    else
      EXPECT_EQ(is[k], was[k]) << k;
  }
}

TEST_F(YarrowbyAppTest, TheLicencesAreWrittenAsUtf16AndShownInNotepad) {
  HKEY made;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Notepad", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &made, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(made);
  // The thread starts before View_licenses is called, so the window can be closed even while that
  // call has not returned. The search gives up after 2000 tries, which lets join() return when no
  // window appears.
  std::thread closer([] {
    HWND notepad = nullptr;
    for (int k = 0; k < 2000 && !(notepad = FindWindowW(u"Notepad", u"View_Licenses.txt - Notepad")); ++k)
      qx::kernel::WaitUntil(10, [] { return false; });
    if (notepad) PostMessageW(notepad, WM_CLOSE, 0, 0);
  });
  EXPECT_TRUE(View_licenses(u"SSH \u00e9", u"SSL"));
  closer.join();
  WCHAR self[MAX_PATH];
  // The call fills the buffer and returns the length, and both are ready before the string is
  // built from them.
  std::u16string path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  path = path.substr(0, path.find_last_of(u"\\/") + 1) + u"View_Licenses.txt";
  std::string host;
  ASSERT_TRUE(qx::fs::MapPath(path.c_str(), host));
  const std::string bytes = ReadHostFile(host);
  // The byte order mark of UTF-16 with the low byte first. iconv needs it below, where the byte
  // order is not named.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::string command = "iconv -f UTF-16 -t UTF-8 '" + host + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  // The two texts are separated by four line ends, and the accented letter arrives as its two
  // UTF-8 bytes.
  EXPECT_EQ(text, "SSH \xC3\xA9\r\n\r\n\r\n\r\nSSL");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Notepad", 0, KEY_READ, &key), ERROR_SUCCESS);
  // Starts at 0, so a value that is missing from the registry fails the check below just as a
  // wrong one does.
  DWORD wrap = 0, size = sizeof wrap;
  RegQueryValueExW(key, u"fWrap", nullptr, nullptr, reinterpret_cast<BYTE*>(&wrap), &size);
  RegCloseKey(key);
  EXPECT_EQ(wrap, 1u);
}

}  // namespace
}  // namespace yarrowby::test
