// The file handlers over small packages: copies with their options and
// versions, an in-use destination held by another process, backups, the
// copy record, moves, deletions, text files, INI lines, shortcuts and the
// setup program's auto-run entry.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/packages/package_test.h"
#include "tests/peers/peer_process.h"
#include "tests/support/process.h"

namespace {

using namespace tessmark;
namespace fs = std::filesystem;

// The log ends with this once a run gets through. A run that an entry's failure ended lacks it, so
// the tests take its presence for success.
constexpr const char* kTail = "\r\n*** Processing complete ***\r\n";

// Each test puts its files into the device root, hands Run the sections as text, and judges the
// result by the returned log and by the files read back. The text has to carry its own \r\n line
// ends, since Run adds only the [MAIN] line in front.
class PackageFilesTest : public tessmark::test::PackageTest {
 protected:
  // Runs a package whose control section is [MAIN]; the log.
  std::string Run(const std::string& body) {
    WriteDeviceFile(u"\\Pkg\\pkg.dat", "[MAIN]\r\n" + body);
    ScanPackageSections("\\Pkg\\pkg.dat", FirstPassCallback, nullptr);
    ProcessPackageFile("\\Pkg\\pkg.dat", nullptr, 0, 1);
    const std::string log = ReadDeviceFile(u"\\Temp\\Tessmark.txt");
    // When the log in \Temp is empty, the text comes from the .err file under the package's own
    // folder, so a caller searches whichever of the two was written.
    return log.empty() ? ReadDeviceFile(u"\\Pkg\\err\\pkg.dat.err") : log;
  }
  // The bytes of a versioned fixture, read in binary from the host's fixture folder and not from
  // the device root. A name that can't be opened gives an empty string.
  std::string Version(const char* name) {
    std::ifstream in(std::string(QX_PACKAGE_FIXTURES) + "/versions/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Complete(const std::string& log) { return log.find(kTail) != std::string::npos; }
};

// The option holds for the next entry only: a.txt keeps "old", while b.txt, also there already, is
// overwritten by the second entry. The third entry shows that a missing destination folder is
// made.
TEST_F(PackageFilesTest, OverwriteNoLeavesTheDestinationForOneEntry) {
  WriteDeviceFile(u"\\src\\a.txt", "new");
  WriteDeviceFile(u"\\dst\\a.txt", "old");
  WriteDeviceFile(u"\\dst\\b.txt", "old");
  const std::string log = Run(
      "[COPY]\r\noverwrite=no\r\n\\src\\a.txt=\\dst\\a.txt\r\n\\src\\a.txt=\\dst\\b.txt\r\n"
      "\\src\\a.txt=\\dst\\deeper\\c.txt\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(ReadDeviceFile(u"\\dst\\a.txt"), "old");
  EXPECT_EQ(ReadDeviceFile(u"\\dst\\b.txt"), "new");
  EXPECT_EQ(ReadDeviceFile(u"\\dst\\deeper\\c.txt"), "new");
}

// With a wildcard source the last part of the destination is dropped and each file keeps its own
// name: \src\*.dll=\dst\ignored puts one.dll at \dst\one.dll. Pattern and exclusion both disregard
// case, so two.DLL is copied and SKIP.DLL keeps skip.dll out. A pattern that matches nothing, such
// as *.none, is no failure.
TEST_F(PackageFilesTest, AWildcardCopyLeavesOutTheExclusionsAndThePackageFiles) {
  for (const char16_t* name : {u"\\src\\one.dll", u"\\src\\two.DLL", u"\\src\\YrkSetup.dat", u"\\src\\skip.dll",
                               u"\\src\\keep.txt"})
    WriteDeviceFile(name, "x");
  // A folder whose name fits *.dll, to show that the wildcard takes files only.
  CreateDirectoryW(u"\\src\\folder.dll", nullptr);
  // Makes the folder \Pkg\rec exist before [CPYFILE] names a record in it.
  WriteDeviceFile(u"\\Pkg\\rec\\placeholder", "");
  const std::string log = Run(
      "[CPYFILE]\r\nName=\\Pkg\\rec\\copied.txt\r\n"
      "[COPY]\r\nexclude=SKIP.DLL\r\n\\src\\*.dll=\\dst\\ignored\r\n\\src\\*.dat=\\dst\\x\r\n"
      "\\src\\*.none=\\dst\\x\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_TRUE(DeviceFileExists(u"\\dst\\one.dll"));
  EXPECT_TRUE(DeviceFileExists(u"\\dst\\two.DLL"));
  EXPECT_FALSE(DeviceFileExists(u"\\dst\\skip.dll"));
  EXPECT_FALSE(DeviceFileExists(u"\\dst\\YrkSetup.dat"));
  EXPECT_FALSE(DeviceFileExists(u"\\dst\\folder.dll"));
  EXPECT_FALSE(DeviceFileExists(u"\\dst\\keep.txt"));
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\rec\\copied.txt"),
            "\\src\\one.dll > \\dst\\one.dll\r\n\\src\\two.DLL > \\dst\\two.DLL\r\n");
}

TEST_F(PackageFilesTest, VersionedCopiesOnlyNewerFiles) {
  struct Case {
    const char* source;
    const char* destination;  // null: none yet
    bool copied;
  } cases[] = {
      {"v1_2_0_0.dll", "v1_0_0_2.dll", true},
      {"v1_0_0_2.dll", "v1_2_0_0.dll", false},
      {"v1_2_0_0.dll", "dots_1_3.dll", false},
      {"v2_0_0_0.dll", nullptr, true},
      {"v1_0_0_2.dll", "plain.dll", true},    // no version counts as 0.0.0.0
      {"plain.dll", nullptr, false},          // a source without one is never copied
      {"dots_1_3.dll", "v1_2_0_0.dll", true},  // "1.3.0.0" is 1.3, not 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    WriteDeviceFile(u"\\src\\lib.dll", Version(c.source));
    // Removes what the case before left, since a case with a null destination needs the file to be
    // absent.
    DeleteFileW(u"\\dst\\lib.dll");
    if (c.destination) WriteDeviceFile(u"\\dst\\lib.dll", Version(c.destination));
    const std::string log = Run("[COPY]\r\nversioned=yes\r\n\\src\\lib.dll=\\dst\\lib.dll\r\n");
    EXPECT_TRUE(Complete(log)) << log;
    // Equal bytes stand for "copied". This works because source and destination are different
    // fixtures in each case that has both.
    EXPECT_EQ(ReadDeviceFile(u"\\dst\\lib.dll") == Version(c.source), c.copied);
  }
}

// \Blocker is a file, so no folder of that name can be made and a copy below it has to fail.
// Unlike overwrite=no, ignoreerrors=yes reaches past the next entry: the single copy and the
// wildcard copy after it both fail, and the run still completes.
TEST_F(PackageFilesTest, FailuresEndTheEntryUnlessIgnored) {
  WriteDeviceFile(u"\\src\\a.txt", "x");
  WriteDeviceFile(u"\\Blocker", "a file where a folder should be");
  EXPECT_NE(Run("[COPY]\r\n\\src\\a.txt=\\Blocker\\a.txt\r\n").find(" !!! Section [COPY]"), std::string::npos);
  EXPECT_TRUE(Complete(Run("[COPY]\r\nignoreerrors=yes\r\n\\src\\a.txt=\\Blocker\\a.txt\r\n"
                           "\\src\\*.txt=\\Blocker\\x\r\n")));
  // A missing source is nothing to copy.
  EXPECT_TRUE(Complete(Run("[COPY]\r\n\\src\\none.txt=\\dst\\none.txt\r\n")));
}

// Another process that keeps a device file open with the given share mode for as long as the
// object lives. The holder tells that it has the file by creating ready_, which lies beside the
// device root and not in it. Check Holding() before relying on the file being in use.
class HeldFile {
 public:
  HeldFile(const std::string& root, const char* devicePath, DWORD share) : ready_(root + "/../held." + std::to_string(share)) {
    // A ready file left by an earlier holder with the same share mode would end the wait below
    // before this one has opened anything.
    fs::remove(ready_);
    started_ = process_.Start({QX_FILE_HOLDER, root, devicePath, std::to_string(share), ready_});
    // Waits at most 1000 times 10 ms, about ten seconds, and gives up early when the holder has
    // ended by itself.
    for (int i = 0; started_ && i < 1000 && !fs::exists(ready_) && process_.Running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~HeldFile() { process_.Stop(); }
  bool Holding() const { return started_ && fs::exists(ready_); }

 private:
  std::string ready_;
  qx::test::PeerProcess process_;
  bool started_ = false;
};

// The holder shares deletion, which lets the file be renamed though not overwritten. The running
// program therefore moves to \Temp under its own name, the new one takes its path, and the state
// records that a reboot is due.
TEST_F(PackageFilesTest, AFileInUseIsMovedToTempAndAsksForAReboot) {
  WriteDeviceFile(u"\\src\\app.exe", "new program");
  WriteDeviceFile(u"\\App\\app.exe", "running program");
  HeldFile held(Root(), "\\App\\app.exe", FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_TRUE(held.Holding());
  // Another process's handle refuses writing over the file.
  EXPECT_FALSE(CopyFileW(u"\\src\\app.exe", u"\\App\\app.exe", FALSE));
  // Read straight after CopyFileW, before another call can replace the thread's last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  const std::string log = Run("[COPY]\r\n\\src\\app.exe=\\App\\app.exe\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(ReadDeviceFile(u"\\App\\app.exe"), "new program");
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\app.exe"), "running program");
  EXPECT_EQ(State().pendingReboot, 2);
  EXPECT_EQ(State().pendingRebootKind, 1);
}

// Without FILE_SHARE_DELETE the file can't be moved aside either, so the entry fails, the old
// program stays in place and no reboot is asked for.
TEST_F(PackageFilesTest, AHolderThatDoesNotShareDeleteFailsTheEntry) {
  WriteDeviceFile(u"\\src\\app.exe", "new program");
  WriteDeviceFile(u"\\App\\app.exe", "running program");
  HeldFile held(Root(), "\\App\\app.exe", FILE_SHARE_READ);
  ASSERT_TRUE(held.Holding());
  // Confirms that the holder really refuses deletion. Otherwise the failure expected below could
  // have another cause.
  EXPECT_FALSE(DeleteFileW(u"\\App\\app.exe"));
  const std::string log = Run("[COPY]\r\n\\src\\app.exe=\\App\\app.exe\r\n");
  EXPECT_NE(log.find(" !!! Section [COPY]: Item \"\\src\\app.exe\", Value \"\\App\\app.exe\" - FAILED"),
            std::string::npos)
      << log;
  EXPECT_EQ(ReadDeviceFile(u"\\App\\app.exe"), "running program");
  EXPECT_EQ(State().pendingReboot, 0);
}

// A source that already lies under \Backup is passed over without failing the run, as is the
// excluded b.cfg.
TEST_F(PackageFilesTest, BackupsSkipTheirOwnFolderAndExclusions) {
  WriteDeviceFile(u"\\Data\\a.cfg", "a");
  WriteDeviceFile(u"\\Data\\b.cfg", "b");
  WriteDeviceFile(u"\\Backup\\old.cfg", "kept");
  WriteDeviceFile(u"\\Backups\\c.cfg", "c");
  const std::string log = Run(
      "[CPYFILE]\r\nName=\\rec.txt\r\n"
      "[BACKUP]\r\nexclude=b.cfg\r\n\\Data\\*.cfg=\\Backup\\Data\\x\r\n"
      "\\Backup\\old.cfg=\\Backup\\again.cfg\r\n\\Backups\\c.cfg=\\Backup\\c.cfg\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(ReadDeviceFile(u"\\Backup\\Data\\a.cfg"), "a");
  EXPECT_FALSE(DeviceFileExists(u"\\Backup\\Data\\b.cfg"));
  EXPECT_FALSE(DeviceFileExists(u"\\Backup\\again.cfg"));
  // \Backups is another folder than \Backup.
  EXPECT_EQ(ReadDeviceFile(u"\\Backup\\c.cfg"), "c");
  // The record names only the copies made, in the order of the entries. Neither the excluded file
  // nor the one passed over appears.
  EXPECT_EQ(ReadDeviceFile(u"\\rec.txt"), "\\Data\\a.cfg > \\Backup\\Data\\a.cfg\r\n\\Backups\\c.cfg > \\Backup\\c.cfg\r\n");
}

// A copy record write that fails (here on a full device) is told in the
// log, fails its copy or backup entry and leaves the record of the earlier
// run in force, never a part of the new one; a record written whole takes
// its place.
TEST_F(PackageFilesTest, AFailedCopyRecordWriteKeepsTheEarlierRecord) {
  // Differs from the line this run would record, so the comparison below can tell the kept record
  // from a new one.
  const std::string earlier = "\\old\\a.txt > \\dst\\a.txt\r\n";
  const struct {
    const char* name;
    int (*handler)(const std::string&, const std::string&);
  } cases[] = {{"copy", CopyPackageFiles}, {"backup", BackupPackageFiles}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDeviceFile(u"\\src\\a.txt", "new");
    WriteDeviceFile(u"\\Pkg\\copied.txt", earlier);
    // The handlers are called directly and not through Run, because the record's stream has to be
    // exchanged between opening it and copying.
    OpenPackageLog();
    ASSERT_EQ(OpenCopyRecord("Name", "\\Pkg\\copied.txt"), 1);
    std::fclose(State().copyRecord);
    // /dev/full opens like a normal file but refuses written data with "No space left on device".
    // The real stream is closed first, as the state holds only one pointer and would lose it.
    State().copyRecord = std::fopen("/dev/full", "wb");
    ASSERT_NE(State().copyRecord, nullptr);
    EXPECT_EQ(c.handler("\\src\\a.txt", "\\dst\\a.txt"), 0);
    // The record is given up while the log is still open. Both calls come before the files are
    // read back.
    ResetFileState();
    ClosePackageLog();
    EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\copied.txt"), earlier);
    // The new record grows under the name with .new added, so the earlier one stays untouched
    // until the new one is whole. After a failure that partial file must be gone too.
    EXPECT_FALSE(DeviceFileExists(u"\\Pkg\\copied.txt.new"));
    const std::string log = ReadDeviceFile(u"\\Temp\\Tessmark.txt");
    EXPECT_NE(log.find(" !!! The copy record \\Pkg\\copied.txt could not be written (No space left on device): "
                       "the record there before is kept\r\n"),
              std::string::npos)
        << log;
  }
  // The same path works again after the failures, and the new record replaces the earlier one
  // instead of being added to it.
  const std::string log = Run("[CPYFILE]\r\nName=\\Pkg\\copied.txt\r\n[COPY]\r\n\\src\\a.txt=\\dst\\b.txt\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\copied.txt"), "\\src\\a.txt > \\dst\\b.txt\r\n");
  EXPECT_FALSE(DeviceFileExists(u"\\Pkg\\copied.txt.new"));
}

// Also shows that an entry's failure does not stop the sections after it: "other" is no known item
// of [DELETE] and fails, yet [RUNFILE] still writes its files. Item names disregard case, as FILE=
// and file= do the same.
TEST_F(PackageFilesTest, RenameDeleteAndRunFile) {
  WriteDeviceFile(u"\\old.txt", "x");
  WriteDeviceFile(u"\\Pkg\\junk.tmp", "x");
  WriteDeviceFile(u"\\Logs\\a.log", "x");
  WriteDeviceFile(u"\\Logs\\b.log", "x");
  WriteDeviceFile(u"\\Logs\\keep.txt", "x");
  // The wildcard deletion must remove read-only and hidden files as well.
  SetFileAttributesW(u"\\Logs\\b.log", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryW(u"\\Gone", nullptr);
  const std::string log = Run(
      "[RENAME]\r\n\\old.txt=\\New\\Place\\new.txt\r\n"
      "[DELETE]\r\nfile=\\Logs\\*.log\r\nFILE=junk.tmp\r\ndir=\\Gone\r\nfile=\\none\\*.x\r\nother=\\x\r\n"
      "[RUNFILE]\r\n\\Run\\cmd.txt=a.exe|-x\r\n\\Run\\one.txt=single\r\n");
  EXPECT_EQ(ReadDeviceFile(u"\\New\\Place\\new.txt"), "x");
  EXPECT_FALSE(DeviceFileExists(u"\\old.txt"));
  EXPECT_FALSE(DeviceFileExists(u"\\Logs\\a.log"));
  EXPECT_FALSE(DeviceFileExists(u"\\Logs\\b.log"));
  EXPECT_TRUE(DeviceFileExists(u"\\Logs\\keep.txt"));
  // A bare name is a file of the install folder (\Oskerwind here), not of
  // the package's folder.
  EXPECT_TRUE(DeviceFileExists(u"\\Pkg\\junk.tmp"));
  EXPECT_FALSE(DeviceFileExists(u"\\Gone"));
  EXPECT_EQ(ReadDeviceFile(u"\\Run\\cmd.txt"), "a.exe\r\n-x\r\n");
  // The bar divides the value into two lines. Without one the second line is still written, but
  // empty.
  EXPECT_EQ(ReadDeviceFile(u"\\Run\\one.txt"), "single\r\n\r\n");
  EXPECT_NE(log.find(" !!! Section [DELETE]: Item \"other\", Value \"\\x\" - FAILED\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Section [DELETE]: Item \"dir\", Value \"\\Gone\" - Complete\r\n"), std::string::npos);
  // With the install folder set to \Pkg, the same bare name now means \Pkg\junk.tmp, which the run
  // before had left alone.
  State().installFolder = "\\Pkg";
  Run("[DELETE]\r\nfile=junk.tmp\r\n");
  EXPECT_FALSE(DeviceFileExists(u"\\Pkg\\junk.tmp"));
}

// Links planted in the device root: a package copies nothing in from
// outside through them and writes nothing out.
TEST_F(PackageFilesTest, NoEntryReachesOutOfTheRootThroughALink) {
  const std::string outside = qx::test::MakeScratchFolder("outside");
  std::ofstream(outside + "/secret.txt") << "secret";
  WriteDeviceFile(u"\\src\\a.txt", "package");
  fs::create_directories(Root() + "/dst");
  // Three kinds of link are tried: a folder outside, an existing file outside, and a file outside
  // that does not exist yet, which a write through the link would create.
  fs::create_directory_symlink(outside, Root() + "/Linked");
  fs::create_symlink(outside + "/secret.txt", Root() + "/dst/out.txt");
  fs::create_symlink(outside + "/planted.txt", Root() + "/dst/new.txt");
  // [RENAME] comes last because the copies before it need \src\a.txt as their source.
  const std::string log = Run(
      "[COPY]\r\n\\Linked\\secret.txt=\\dst\\stolen.txt\r\n\\Linked\\*.txt=\\dst\\x\r\n"
      "\\src\\a.txt=\\Linked\\copied.txt\r\n\\src\\a.txt=\\dst\\out.txt\r\n"
      "[RUNFILE]\r\n\\Linked\\run.txt=text\r\n\\dst\\out.txt=text\r\n\\dst\\new.txt=text\r\n"
      "[RENAME]\r\n\\src\\a.txt=\\Linked\\moved.txt\r\n");
  EXPECT_NE(log.find(" !!! Section [RUNFILE]: Item \"\\dst\\out.txt\""), std::string::npos) << log;
  EXPECT_FALSE(DeviceFileExists(u"\\dst\\stolen.txt"));
  EXPECT_FALSE(DeviceFileExists(u"\\dst\\secret.txt"));
  // Comparing the whole listing catches a file written outside under whatever name, be it
  // copied.txt, run.txt, planted.txt or moved.txt.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(outside)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"secret.txt"});
  std::ifstream in(outside + "/secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
  EXPECT_EQ(ReadDeviceFile(u"\\src\\a.txt"), "package");
}

// A value reads section,key,value, with an optional ~ and the start of the line to insert before.
// A key that is missing goes directly below its section's header. A missing section goes to the
// top of the file, or before the line named after ~: "New,Key,v~B" lands above B=2. With section
// and key empty the value is a whole line, added at the top unless it is there already.
TEST_F(PackageFilesTest, IniLinesAreReplacedOrAdded) {
  struct Case {
    const char* before;
    const char* value;
    const char* after;
  } cases[] = {
      // The key's own line, not one that only begins with it.
      {"[Com]\r\nPortSpeed=9600\r\nPort = 1\r\n[Next]\r\nPort=7\r\n", "Com,Port,2",
       "[Com]\r\nPortSpeed=9600\r\nPort=2\r\n[Next]\r\nPort=7\r\n"},
      {"[Com]\r\nA=1\r\n", "Com,Port,2", "[Com]\r\nPort=2\r\nA=1\r\n"},
      {"A=1\r\n", "New,Key,v", "\r\n[New]\r\nKey=v\r\n\r\nA=1\r\n"},
      {"A=1\r\nB=2\r\n", "New,Key,v~B", "A=1\r\n\r\n[New]\r\nKey=v\r\n\r\nB=2\r\n"},
      {"line\r\n", ",,line", "line\r\n"},
      {"other\r\n", ",,line", "line\r\nother\r\n"},
      {"[S]", "S,K,v", "[S]\r\nK=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteDeviceFile(u"\\cfg.ini", c.before);
    const std::string log = Run(std::string("[INIFILE]\r\n\\cfg.ini=") + c.value + "\r\n");
    EXPECT_TRUE(Complete(log)) << log;
    EXPECT_EQ(ReadDeviceFile(u"\\cfg.ini"), c.after);
    EXPECT_FALSE(DeviceFileExists(u"\\cfg.ini.bak"));
  }
  // Too few fields fail the entry, and so does a file that does not exist: it is not created.
  for (const char* bad : {"\\cfg.ini=Com", "\\cfg.ini=Com,Key", "\\none.ini=S,K,v"})
    EXPECT_FALSE(Complete(Run(std::string("[INIFILE]\r\n") + bad + "\r\n"))) << bad;
}

// Checks the result with an independent INI parser, so that a file only this code could read would
// not pass.
TEST_F(PackageFilesTest, PythonReadsTheIniFileWritten) {
  if (qx::test::First_output_line("python3 -c 'import configparser; print(1)' 2>/dev/null") != "1")
    GTEST_FAIL() << "python3 is missing (Debian python3)";
  const std::string host = WriteDeviceFile(u"\\cfg.ini", "[Com]\r\nPortSpeed=9600\r\nPort=1\r\n");
  // The second entry adds [Net] in front of the existing [Com] line. Com must keep both of its
  // keys after that.
  ASSERT_TRUE(Complete(Run("[INIFILE]\r\n\\cfg.ini=Com,Port,3\r\n\\cfg.ini=Net,Host,example~[Com]\r\n")));
  EXPECT_EQ(qx::test::First_output_line(
                "python3 -c 'import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]); "
                "print(c[\"Com\"][\"Port\"], c[\"Com\"][\"PortSpeed\"], c[\"Net\"][\"Host\"])' '" + host + "'"),
            "3 9600 example");
}

TEST_F(PackageFilesTest, ShortcutsHoldTheQuotedTarget) {
  WriteDeviceFile(u"\\Windows\\Start Menu\\App.lnk", "old");
  const std::string log = Run(
      "[SHORTCUT]\r\n$START_MENU_DIR$\\App.lnk=\\Program Files\\App\\app.exe\r\n"
      "\\Windows\\Desktop\\New\\Tool.lnk=.\\tool.exe\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(ReadDeviceFile(u"\\Windows\\Start Menu\\App.lnk"), "28#\"\\Program Files\\App\\app.exe\"");
  EXPECT_EQ(ReadDeviceFile(u"\\Windows\\Desktop\\New\\Tool.lnk"), "21#\"\\Oskerwind\\tool.exe\"");
}

TEST_F(PackageFilesTest, TheAutoRunEntryStartsTheSetupProgram) {
  // The script writes its arguments to setup.tmp and then renames it, so the wait below can't read
  // a half-written setup.txt.
  const std::string setup = WriteDeviceFile(
      u"\\Program Files\\Quorvane\\Sablirox\\QXSetup",
      "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"$QX_DEVICE_ROOT/setup.tmp\"\nmv \"$QX_DEVICE_ROOT/setup.tmp\" "
      "\"$QX_DEVICE_ROOT/setup.txt\"\n");
  fs::permissions(setup, fs::perms::owner_exec, fs::perm_options::add);
  const std::string log = Run("[HHP_AUTORUN]\r\n\\Program Files\\App\\app.exe=run|quiet\r\n");
  // Each part of run|quiet becomes a switch with a slash in front. The log shows the command line
  // with the path in quotes.
  const std::string command = "/AddAutoRunEntry path=\"\\Program Files\\App\\app.exe\" /name=Sablirox /run /quiet";
  EXPECT_NE(log.find("Auto Run Path:\\Program Files\\Quorvane\\Sablirox\\QXSetup.exe, Command Line " + command +
                     ", Success\r\n"),
            std::string::npos)
      << log;
  std::string seen;
  // Run may return before the started program has written its file, hence the wait of up to about
  // ten seconds.
  for (int i = 0; i < 1000 && seen.empty(); ++i) {
    std::ifstream in(Root() + "/setup.txt");
    std::getline(in, seen);
    if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The quotes are gone here because they only kept the path with its space together as one
  // argument. The script's $* joins the arguments with single spaces.
  EXPECT_EQ(seen, "/AddAutoRunEntry path=\\Program Files\\App\\app.exe /name=Sablirox /run /quiet");
  // With the setup program removed it can't be started, which has to be logged as Failed and fail
  // the entry.
  fs::remove(setup);
  const std::string failed = Run("[HHP_AUTORUN]\r\n\\x.exe=a\r\n");
  EXPECT_NE(failed.find(", Failed\r\n"), std::string::npos) << failed;
  EXPECT_NE(failed.find(" !!! Section [HHP_AUTORUN]"), std::string::npos);
}

}  // namespace
