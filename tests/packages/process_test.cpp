// The full pass, the first pass and the run's passes over small packages,
// in this process: log bytes, files, message boxes and reboot state.
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/ui/automation.h"
#include "tests/packages/package_test.h"

namespace {

using namespace tessmark;

// Adds one helper to the fixture. The base resets the state before and after a test but not
// between two Run calls, so what one package leaves in State() carries over to the next unless the
// test calls ResetState itself. Tests that need only one of the passes, or a thread, call the
// functions directly.
class PackageProcessTest : public tessmark::test::PackageTest {
 protected:
  // Writes the package at \Pkg\pkg.dat, runs the first pass and the full
  // pass, and gives back the log.
  std::string Run(const std::string& package) {
    // Every call uses the same path, so a later package replaces the earlier one and its log goes
    // to the same places.
    WriteDeviceFile(u"\\Pkg\\pkg.dat", package);
    // The first pass must come first: it notes the control section and the registry settings in
    // State(), where the full pass finds them.
    ScanPackageSections("\\Pkg\\pkg.dat", FirstPassCallback, nullptr);
    ProcessPackageFile("\\Pkg\\pkg.dat", nullptr, 0, 1);
    // Gives "" after a pass with a failed entry, because the log is then no longer in \Temp but in
    // \Pkg\err\pkg.dat.err.
    return ReadDeviceFile(u"\\Temp\\Tessmark.txt");
  }
};

constexpr const char* kHead = "*** Processing: \\Pkg\\pkg.dat ***\r\n\r\n";
// Expected only after a pass without failures: the .err logs below are compared whole and end
// without it, and so does a log that reached its limit.
constexpr const char* kTail = "\r\n*** Processing complete ***\r\n";

// One package with many reader rules. "[Strings]" is logged in capitals, the "//" remark is cut
// from the ServerReconnect value, and lone line feeds end lines as CR LF does. "Two" ends in a
// backslash, so the next line that is not blank joins it without its indent: "C:\Made\" and
// "Deeper" give "C:\MadeDeeper", and the drive goes too, leaving "\MadeDeeper". The byte 0x1a ends
// the package, so the [MESSAGE] after it is not read.
TEST_F(PackageProcessTest, LogsEveryEntryWithItsSection) {
  const std::string log = Run(
      "[OSKERWIND]\r\n"
      "BackupPackage = No\r\n"
      "  ServerReconnect=yes   // the reconnect\r\n"
      "\r\n"
      "[Strings]\n"
      "NAME=x\n"
      "[CREATEDIR]\r\n"
      "Dir=$WINDOWS_DIR$\\$NAME$\r\n"
      "Two=C:\\Made\\\r\n"
      "\r\n"
      "    Deeper\r\n"
      "[CONDITIONAL]\r\n"
      "If=Anything\r\n"
      "[COPYX]\r\n"
      "Skipped=entry\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Kept]\r\n"
      "Value=1\r\n"
      "[EXECUTE]\r\n"
      "Reboot=Yes\r\n"
      "Url=http://host\r\n"
      "\x1a" "[MESSAGE]\r\nAfter=the end\r\n");
  // There is no line for [COPYX], a section the tool does not know, nor for [EXECUTE], whose
  // entries take effect without being logged.
  EXPECT_EQ(log, std::string(kHead) +
                     "Section [OSKERWIND]: Item \"BackupPackage\", Value \"No\" - Complete\r\n"
                     "Section [OSKERWIND]: Item \"ServerReconnect\", Value \"yes\" - Complete\r\n"
                     "Section [STRINGS]: Item \"NAME\", Value \"x\" - Complete\r\n"
                     "Section [CREATEDIR]: Item \"Dir\", Value \"\\Windows\\x\" - Complete\r\n"
                     "Section [CREATEDIR]: Item \"Two\", Value \"\\MadeDeeper\" - Complete\r\n"
                     "Section [CONDITIONAL]: Item \"If\", Value \"Anything\" - Complete\r\n"
                     "Section [HKEY_LOCAL_MACHINE\\Software\\Kept]: Item \"Value\", Value \"1\" - "
                     "Complete\r\n" +
                     kTail);
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/Windows/x"));
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/MadeDeeper"));
  EXPECT_EQ(State().backup, 0);
  EXPECT_EQ(State().reconnect, 1);
  // The path is the section header without its root key.
  EXPECT_EQ(State().registryPath, "Software\\Kept");
  // Comes from Reboot=Yes in [EXECUTE], which shows that the section was read although the log is
  // silent about it.
  EXPECT_EQ(State().pendingReboot, 1);
  // A box here would mean that reading went on past the 0x1a byte.
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

// Whatever its name, the first header opens the control section, and its entries are logged as
// [OSKERWIND]. So this [COPY] copies nothing, although its source exists and a real copy could
// have worked.
TEST_F(PackageProcessTest, TheFirstHeaderIsTheControlSection) {
  WriteDeviceFile(u"\\src.txt", "data");
  const std::string log = Run(
      "[COPY]\r\n"
      "\\dst.txt=\\src.txt\r\n"
      "[EXECUTE]\r\n"
      "Executable=\\x.exe\r\n");
  EXPECT_EQ(State().controlSection, "[COPY]");
  EXPECT_EQ(log, std::string(kHead) +
                     "Section [OSKERWIND]: Item \"\\dst.txt\", Value \"\\src.txt\" - Complete\r\n" +
                     kTail);
  EXPECT_FALSE(DeviceFileExists(u"\\dst.txt"));
}

// A directory cannot be made where a file of that name stands, so \Blocker gives a sure failure.
// One failed entry is enough to move the whole log, good lines included, to the err folder beside
// the package.
TEST_F(PackageProcessTest, AFailingLastEntryKeepsTheLogAsErr) {
  WriteDeviceFile(u"\\Blocker", "a file, not a folder");
  std::string log = Run(
      "[MAIN]\r\n"
      "[CREATEDIR]\r\n"
      "Good=\\Fine\r\n"
      "Reg=$REG:Missing$\r\n"
      "Bad=\\Blocker\r\n");
  EXPECT_EQ(log, "");
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\Tessmark.txt"));
  // An unreadable "$REG:" macro is a failed entry too.
  std::string kept = ReadDeviceFile(u"\\Pkg\\err\\pkg.dat.err");
  // A failed line starts with " !!! " and shows the macro as written, since there is no expanded
  // value to show.
  EXPECT_EQ(kept, std::string(kHead) +
                      "Section [CREATEDIR]: Item \"Good\", Value \"\\Fine\" - Complete\r\n"
                      " !!! Section [CREATEDIR]: Item \"Reg\", Value \"$REG:Missing$\" - FAILED\r\n"
                      " !!! Section [CREATEDIR]: Item \"Bad\", Value \"\\Blocker\" - FAILED\r\n");
  // A later failure replaces the kept log.
  Run("[MAIN]\r\n[CREATEDIR]\r\nBad=\\Blocker\r\n");
  // The comparison is of the whole file, so a log appended to the older one would not match.
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\err\\pkg.dat.err"),
            std::string(kHead) +
                " !!! Section [CREATEDIR]: Item \"Bad\", Value \"\\Blocker\" - FAILED\r\n");
}

// An entry whose macros fail keeps its continuation lines: they were read
// as entries of their own, and applied.
TEST_F(PackageProcessTest, AFailedEntryTakesItsContinuationLinesWithIt) {
  // Five of these make 1250 characters, too long for a value, while the line that defines the
  // string has 5 + 250 = 255 and still fits the reader's 259.
  const std::string longString(250, 's');
  struct {
    const char* why;
    std::string entry;   // ends in a backslash: continued by the lines below
    std::string logged;  // its value as the log shows it
  } cases[] = {
      {"an unreadable $REG: macro", "Reg=$REG:Missing$\\", "$REG:Missing$MoreEvil=\\Planted"},
      {"a value too long once expanded", "Reg=$LONG$$LONG$$LONG$$LONG$$LONG$\\",
       "$LONG$$LONG$$LONG$$LONG$$LONG$MoreEvil=\\Planted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The entry goes on through "More\", over the blank line, and takes in "Evil=\Planted", which
    // has no closing backslash and so ends it. "Fine" is then an entry of its own. If the reader
    // dropped the failed entry at its first line, "Evil" would become an entry of [CREATEDIR] and
    // make \Planted.
    Run("[MAIN]\r\n[STRINGS]\r\nLONG=" + longString + "\r\n[CREATEDIR]\r\n" + c.entry +
        "\r\n  More\\\r\n\r\nEvil=\\Planted\r\nFine=\\Fine\r\n");
    // The logged value holds the joined lines with the macros unexpanded, and the pass goes on to
    // "Fine" after the failure.
    EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\err\\pkg.dat.err"),
              std::string(kHead) + "Section [STRINGS]: Item \"LONG\", Value \"" + longString +
                  "\" - Complete\r\n !!! Section [CREATEDIR]: Item \"Reg\", Value \"" + c.logged +
                  "\" - FAILED\r\nSection [CREATEDIR]: Item \"Fine\", Value \"\\Fine\" - Complete\r\n");
    EXPECT_FALSE(DeviceFileExists(u"\\Planted"));
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "/Fine"));
  }
}

// A line longer than the reader takes came back as two entries, the
// second of the package's choosing: it is now one refused line.
TEST_F(PackageProcessTest, ALineTooLongForTheReaderIsNeverCutIntoEntries) {
  // "Dir=\" and 254 letters are exactly 259 characters, so a reader that cut the line at its limit
  // would find "Evil=\Planted" as the next entry.
  const std::string tooLong = "Dir=\\" + std::string(254, 'a') + "Evil=\\Planted";
  const std::string log = Run("[MAIN]\r\n[CREATEDIR]\r\n" + tooLong + "\r\nFine=\\Fine\r\n");
  EXPECT_EQ(log, "");
  // The refused line is quoted by its first 40 characters only, and it counts as a failure: the
  // log is kept in the err folder although the entry after it succeeds.
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\err\\pkg.dat.err"),
            std::string(kHead) + " !!! A line longer than 259 characters, \"" + tooLong.substr(0, 40) +
                "...\" - FAILED\r\n" + "Section [CREATEDIR]: Item \"Fine\", Value \"\\Fine\" - Complete\r\n");
  EXPECT_FALSE(DeviceFileExists(u"\\Planted"));
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/Fine"));
  // A line of 259 characters is still taken whole.
  const std::string longest = "Dir=\\" + std::string(254, 'b');
  // Guards the test itself: with another length the check below would not stand at the edge of the
  // limit.
  ASSERT_EQ(longest.size(), 259u);
  // The closing line is in the log only if no entry failed, so finding it shows that the line was
  // accepted.
  EXPECT_NE(Run("[MAIN]\r\n[CREATEDIR]\r\n" + longest + "\r\n").find(kTail), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/" + std::string(254, 'b')));

  // The execute reader (199 characters) takes no piece of a longer line.
  WriteDeviceFile(u"\\Pkg\\run.dat", "[MAIN]\r\n[EXECUTE]\r\nExecutable=\\good.exe\r\nCommandLine=" +
                                           std::string(187, 'x') + "Executable=\\evil.exe\r\n");
  // "CommandLine=" and 187 letters make 199 characters, so a cut at the limit would leave
  // "Executable=\evil.exe" as a line that replaces the good program.
  std::string executable, commandLine;
  ReadExecuteSection("\\Pkg\\run.dat", executable, commandLine);
  EXPECT_EQ(executable, "\\good.exe");
  // The long line is dropped whole; its first 199 characters are not kept as a shortened command
  // line.
  EXPECT_EQ(commandLine, "");
}

// The log is bounded as the client's is: a package of many entries cannot
// fill the device with it.
TEST_F(PackageProcessTest, ThePackageLogStopsAtItsLimit) {
  // Each entry takes at least 296 bytes in the log, so 5000 of them come to more than 1,480,000
  // bytes, well over the limit of 1048576.
  std::string package = "[MAIN]\r\n[CONDITIONAL]\r\n";
  const std::string value(240, 'v');
  for (int i = 0; i < 5000; ++i) package += "If" + std::to_string(i) + "=" + value + "\r\n";
  const std::string log = Run(package);
  // The closing notice of 69 bytes may go over the limit, hence the 100. The 400 below is more
  // than one entry line, which has at most 299 bytes, so the log must have been filled as far as
  // whole lines allow.
  EXPECT_LE(log.size(), kPackageLogLimit + 100);
  EXPECT_GT(log.size(), kPackageLogLimit - 400);
  // Holds the value of kPackageLogLimit as text, so a change of that constant needs a change here.
  // This notice takes the place of the usual closing line.
  const std::string stop = "\r\n*** The log stops here: it reached its limit of 1048576 bytes ***\r\n";
  ASSERT_GE(log.size(), stop.size());
  EXPECT_EQ(log.substr(log.size() - stop.size()), stop);
}

// The result is 0 and the log has this one line without the usual head. It stays in \Temp: no err
// folder is used for a package that cannot be opened.
TEST_F(PackageProcessTest, AMissingPackageIsLogged) {
  EXPECT_EQ(ProcessPackageFile("\\Pkg\\none.dat", nullptr, 0, 1), 0);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"), "Cannot process \\Pkg\\none.dat: open failed.\r\n");
}

TEST_F(PackageProcessTest, MessageAndAttribEntries) {
  WriteDeviceFile(u"\\f.txt", "x");
  // Boxes recorded earlier would upset the count of exactly one below.
  qx::ui::ResetMessageBoxes();
  Run("[MAIN]\r\n"
      "[MESSAGE]\r\n"
      "Caption \xe9=Text \xe9\r\n"
      "[ATTRIB]\r\n"
      "Read=\\f.txt\r\n");
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  // The package holds the single byte 0xE9, which reaches the box as the character U+00E9, in the
  // text and in the caption.
  EXPECT_EQ(boxes[0].text, u"Text \u00e9");
  EXPECT_EQ(boxes[0].caption, u"Caption \u00e9");
  // The low four bits of the style hold the button set; the mask leaves icons and other flags out
  // of the comparison.
  EXPECT_EQ(boxes[0].style & 0xF, static_cast<UINT>(MB_OK));
  EXPECT_TRUE(GetFileAttributesW(u"\\f.txt") & FILE_ATTRIBUTE_READONLY);
  // Write= takes the read-only attribute away again, and the key "Other" after it leaves the file
  // normal.
  Run("[MAIN]\r\n[ATTRIB]\r\nWrite=\\f.txt\r\nOther=\\f.txt\r\n");
  EXPECT_EQ(GetFileAttributesW(u"\\f.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST_F(PackageProcessTest, AMessageBoxHoldsTheProcessingUntilItIsClosed) {
  // Keeps the box open until it is clicked. Without this a box ends by itself, as in the test
  // above, where Run returns with nobody to close it.
  qx::ui::HoldDialogs hold;
  WriteDeviceFile(u"\\Pkg\\pkg.dat",
                  "[MAIN]\r\n[MESSAGE]\r\nInstall=Please wait\r\n[CREATEDIR]\r\nDir=\\After\r\n");
  std::atomic<bool> done = false;
  // The pass blocks inside the message box, so it needs its own thread while this one finds the
  // box and clicks it.
  std::thread run([&] {
    ProcessPackageFile("\\Pkg\\pkg.dat", nullptr, 0, 1);
    done = true;
  });
  HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Install"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(qx::ui::ControlText(box, 0xFFFF), u"Please wait");
  EXPECT_TRUE(qx::ui::ControlVisible(box, IDOK));
  EXPECT_FALSE(qx::ui::ControlVisible(box, IDCANCEL));
  // These two checks must come before the click: they show that the pass stands still at the box
  // and that the entry after it has not been applied.
  EXPECT_FALSE(done);
  EXPECT_FALSE(std::filesystem::exists(Root() + "/After"));
  EXPECT_TRUE(qx::ui::ClickButton(box, IDOK));
  run.join();
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/After"));
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"),
            std::string(kHead) +
                "Section [MESSAGE]: Item \"Install\", Value \"Please wait\" - Complete\r\n"
                "Section [CREATEDIR]: Item \"Dir\", Value \"\\After\" - Complete\r\n" +
                kTail);
}

// Each row runs its packages in order and checks what is left at the end. Auto gives request 2,
// which a later Yes does not lower to 1. RebootType=Cold after Yes brings the request back to 0. A
// registry merge, by RegMerge=YES or by WarmWithRegMerge, gives kind 2, and a plain Yes in a later
// file keeps it. Unknown words such as Hard and Maybe ask for nothing.
TEST_F(PackageProcessTest, RebootRequestsCombineAcrossFiles) {
  struct Case {
    std::vector<const char*> executes;  // one package file each
    int request;
    int kind;
  } cases[] = {
      {{"Reboot=Auto", "Reboot=Yes"}, 2, 1},
      {{"Reboot=Yes\r\nRebootType=Cold"}, 0, 1},
      {{"Reboot=yes\r\nRegMerge=YES"}, 1, 2},
      {{"Reboot=Yes\r\nRebootType=WarmWithRegMerge", "Reboot=Yes"}, 1, 2},
      {{"RebootType=Hard"}, 0, 1},
      {{"Reboot=Maybe"}, 0, 1},
  };
  for (const Case& c : cases) {
    // The reset stands between rows but not between the files of a row, since those are meant to
    // combine.
    ResetState();
    for (const char* execute : c.executes) Run(std::string("[MAIN]\r\n[EXECUTE]\r\n") + execute + "\r\n");
    EXPECT_EQ(State().pendingReboot, c.request) << c.executes[0];
    EXPECT_EQ(State().pendingRebootKind, c.kind) << c.executes[0];
  }
  Run("[MAIN]\r\n[EXECUTE]\r\nCabFiles=LaunchAndRemove\r\n");
  EXPECT_EQ(State().cabinet, 2);
}

TEST_F(PackageProcessTest, TheFirstPassNotesTheRegistrySettings) {
  WriteDeviceFile(u"\\Pkg\\pkg.dat",
                  "[FIRST]\r\n"
                  "[STRINGS]\r\n"
                  "F=rec.dat\r\n"
                  "[SYSTEM_STRINGS]\r\n"
                  "SYSTEM_RegistryFile=\\Pkg\\$F$\r\n"
                  "SYSTEM_RegistryPath=Software\\Set\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\FromHeader]\r\n");
  // Only the first pass runs here, so all that is checked below was noted before any entry is
  // applied.
  ScanPackageSections("\\Pkg\\pkg.dat", FirstPassCallback, nullptr);
  EXPECT_EQ(State().controlSection, "[FIRST]");
  // $F$ was defined in [STRINGS] above, so the first pass must collect strings as it goes to
  // expand this path.
  EXPECT_EQ(State().registryFile, "\\Pkg\\rec.dat");
  // The HKEY header comes after SYSTEM_RegistryPath and replaces its value.
  EXPECT_EQ(State().registryPath, "Software\\FromHeader");
  // The strings are dropped at the end of the pass, so the next pass does not start with them.
  EXPECT_TRUE(State().userStrings.empty());
}

// The result is 2 for a package that was read, 1 for an empty one and 0 for one that does not
// open. ".\" becomes the install folder and $P$ its string, so ".\$P$.exe" gives "\Apps\run.exe".
// In the third row [EXECUTE] is the first header and thus the control section: the result is still
// 2, but no program is named.
TEST_F(PackageProcessTest, TheExecuteSectionNamesTheProgram) {
  State().installFolder = "\\Apps";
  struct Case {
    const char* package;
    int result;
    const char* executable;
    const char* commandLine;
  } cases[] = {
      {"[MAIN]\r\n[STRINGS]\r\nP=run\r\n[EXECUTE]\r\nExecutable=.\\$P$.exe\r\nCommandLine=-a b\r\n", 2,
       "\\Apps\\run.exe", "-a b"},
      {"[MAIN]\r\n[EXECUTE]\r\nCommandLine=x\r\n", 2, "", "x"},
      {"[EXECUTE]\r\nExecutable=\\x.exe\r\n", 2, "", ""},
      {"", 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    // Otherwise a row would start with the control section of the row before, and the empty
    // package has no header to replace it.
    State().controlSection.clear();
    WriteDeviceFile(u"\\Pkg\\pkg.dat", c.package);
    ScanPackageSections("\\Pkg\\pkg.dat", FirstPassCallback, nullptr);
    std::string executable, commandLine;
    EXPECT_EQ(ReadExecuteSection("\\Pkg\\pkg.dat", executable, commandLine), c.result);
    EXPECT_EQ(executable, c.executable);
    EXPECT_EQ(commandLine, c.commandLine);
  }
  std::string executable, commandLine;
  EXPECT_EQ(ReadExecuteSection("\\Pkg\\none.dat", executable, commandLine), 0);
}

TEST_F(PackageProcessTest, TheFullPassWaitsWhileTheWelcomeShortcutExists) {
  // Set before the thread starts, so that its waiting follows this clock and the hour below takes
  // no real time.
  qx::time::UseManualClock(0);
  // An empty file will do: what holds the pass back is that the shortcut exists.
  WriteDeviceFile(u"\\Windows\\Startup\\Welcome.lnk", "");
  WriteDeviceFile(u"\\Pkg\\Install\\QxPrdRst.dat", "[MAIN]\r\n[CONDITIONAL]\r\nA=b\r\n");
  std::atomic<bool> done = false;
  std::thread run([&] {
    ProcessRestorePackage(u"\\Pkg\\", u"\\Pkg\\Install\\QxPrdRst.dat");
    done = true;
  });
  // An hour of the device's time passes without the full pass.
  for (int i = 0; i < 100; ++i) qx::time::AdvanceManualClock(36000);
  EXPECT_FALSE(done);
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\Tessmark.txt"));
  // The clock still moves only when told to, so the loop below goes on adding time until the
  // waiting thread has noticed the deletion and finished.
  ASSERT_TRUE(DeleteFileW(u"\\Windows\\Startup\\Welcome.lnk"));
  while (!done) qx::time::AdvanceManualClock(200);
  run.join();
  // The first argument becomes the install folder, without its closing backslash.
  EXPECT_EQ(State().installFolder, "\\Pkg");
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"),
            "*** Processing: \\Pkg\\Install\\QxPrdRst.dat ***\r\n\r\n"
            "Section [CONDITIONAL]: Item \"A\", Value \"b\" - Complete\r\n" +
                std::string(kTail));
}

// The replay skips everything before the first HKEY section, applies the HKEY sections that follow
// one another, and stops at the next header of another kind. Here it takes Replay and Later, and
// neither [CREATEDIR] nor Beyond.
TEST_F(PackageProcessTest, TheRegistryReplayRunsItsHkeySectionsInARow) {
  WriteDeviceFile(u"\\Pkg\\rec.dat",
                  "[REC]\r\n"
                  "[CREATEDIR]\r\nSkipped=\\NotMade\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Replay]\r\nA=1\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Later]\r\nB=2\r\n"
                  "[CREATEDIR]\r\nAfter=\\NotMadeEither\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Beyond]\r\nC=3\r\n");
  WriteDeviceFile(u"\\Pkg\\Install\\QxPrdRst.dat",
                  "[MAIN]\r\n[REGFILE]\r\nFile=\\Pkg\\rec.dat\r\n");
  // The replay made the key of its last section, so the full pass follows.
  EXPECT_EQ(ProcessRestorePackage(u"\\Pkg\\", u"\\Pkg\\Install\\QxPrdRst.dat"), 1);
  // The log tells of the full pass only; the replayed values A and B do not appear in it.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"),
            "*** Processing: \\Pkg\\Install\\QxPrdRst.dat ***\r\n\r\n"
            "Section [REGFILE]: Item \"File\", Value \"\\Pkg\\rec.dat\" - Complete\r\n" +
                std::string(kTail));
  EXPECT_FALSE(std::filesystem::exists(Root() + "/NotMade"));
  EXPECT_FALSE(std::filesystem::exists(Root() + "/NotMadeEither"));
  // A missing value would have type 0. Data without a type prefix, such as "1", is stored as a
  // string.
  EXPECT_EQ(tessmark::test::RegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Replay", u"A").first,
            static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(tessmark::test::RegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Later", u"B").first,
            static_cast<DWORD>(REG_SZ));
  // The pass ended at the header after its sections.
  EXPECT_EQ(tessmark::test::RegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Beyond", u"C").first, 0u);
}

TEST_F(PackageProcessTest, ARegistryPathMissingAfterTheReplayStopsTheRun) {
  // HKEY_USERS takes no values: the key of the last header is not made.
  WriteDeviceFile(u"\\Pkg\\rec.dat", "[HKEY_USERS\\Software\\Elsewhere]\r\nA=1\r\n");
  // SYSTEM_RegistryFile is the other way to name a record, beside the File entry of [REGFILE] used
  // above.
  WriteDeviceFile(u"\\Pkg\\Install\\QxPrdRst.dat",
                  "[MAIN]\r\n[SYSTEM_STRINGS]\r\nSYSTEM_RegistryFile=\\Pkg\\rec.dat\r\n"
                  "[CREATEDIR]\r\nDir=\\NotMade\r\n");
  // The result 0 means that the run stopped before the full pass, so the package's own [CREATEDIR]
  // is not applied.
  EXPECT_EQ(ProcessRestorePackage(u"\\Pkg\\", u"\\Pkg\\Install\\QxPrdRst.dat"), 0);
  // The log is kept beside the record, not beside the package. The section has its own name in it
  // although its header is the first in the file: a replay has no control section there.
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\err\\rec.dat.err"),
            "*** Processing: \\Pkg\\rec.dat ***\r\n\r\n"
            " !!! Section [HKEY_USERS\\Software\\Elsewhere]: Item \"A\", Value \"1\" - FAILED\r\n");
  EXPECT_FALSE(std::filesystem::exists(Root() + "/NotMade"));
}

TEST_F(PackageProcessTest, AMissingPackageStopsAfterLoggingIt) {
  // The result is 1 even so: it tells that the run reached the full pass, not that the package was
  // applied. With no record named, no registry check stops it earlier.
  EXPECT_EQ(ProcessRestorePackage(u"\\Pkg\\", u"\\Pkg\\Install\\QxPrdRst.dat"), 1);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"),
            "Cannot process \\Pkg\\Install\\QxPrdRst.dat: open failed.\r\n");
}

TEST_F(PackageProcessTest, AMissingProgramIsNotStarted) {
  EXPECT_EQ(LaunchPackageExecutable(u"\\Apps\\none.exe", nullptr), 0);
  EXPECT_EQ(State().launchedProcess, nullptr);
}

TEST_F(PackageProcessTest, TheStartedProgramsProcessIsKept) {
  // The script ends with its second argument only if the first is "-code", and with 1 otherwise.
  // The code 7 below therefore shows that the command line arrived as two separate arguments. The
  // file has no extension, while the launch names it with ".exe".
  const std::string tool =
      WriteDeviceFile(u"\\Apps\\Bin\\exit", "#!/bin/sh\ntest \"$1\" = \"-code\" && exit \"$2\"\nexit 1\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  ASSERT_EQ(LaunchPackageExecutable(u"\\Apps\\Bin\\exit.exe", u"-code 7"), 1);
  ASSERT_NE(State().launchedProcess, nullptr);
  // The exit code is final only once the process has ended; asked earlier, it would read as still
  // active.
  ASSERT_EQ(WaitForSingleObject(State().launchedProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(State().launchedProcess, &code));
  EXPECT_EQ(code, 7u);
}

}  // namespace
