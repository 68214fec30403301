// Tessmark as a program: copies of it run from folders of a device root
// find their package, apply it and leave the log.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/packages/package_test.h"
#include "tests/support/device_test.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line ends as they are in the file, which matters because the fixtures
// differ in them. A fixture that cannot be opened gives an empty string, not an error.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(QX_PACKAGE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Built on DeviceTest and not on PackageTest, because the program runs in a process of its own and
// the State() of this one plays no part. What the two share is the device root: its files and its
// registry.
class TessmarkProgramTest : public qx::test::DeviceTest {
 protected:
  // Copies the program to `folder` (a host path below the root) and runs
  // it there; its exit status.
  int RunFrom(const std::string& folder) {
    // The place of the copy is part of each test, since the program looks for its package starting
    // from its own folder.
    fs::create_directories(Root() + folder);
    const std::string program = Root() + folder + "/Tessmark";
    // Overwriting lets a test run the program twice from the same folder.
    fs::copy_file(QX_TESSMARK, program, fs::copy_options::overwrite_existing);
    pid_t pid = qx::test::SpawnInDeviceRoot({program}, Root(), Root() + "/../tessmark.err");
    // -1 stands for a program that did not start and, below, for one ended by a signal; a real
    // exit status is never negative.
    if (!pid) return -1;
    int status = 0;
    // Waits for the end of the program, so its log can be read as soon as RunFrom returns. A
    // program that it started in turn may still be running.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(TessmarkProgramTest, APackageBesideTheProgramIsApplied) {
  WriteDeviceFile(u"\\Apps\\Demo\\Setup\\QxPrdRst.dat", Fixture("crlf.dat"));
  // The control section is logged under its table name.
  ASSERT_EQ(RunFrom("/Apps/Demo/Setup"), 0);
  // The log shows ".\DemoData" as the package wrote it; the path is resolved only when the
  // directory is made.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"),
            "*** Processing: \\Apps\\Demo\\Setup\\QxPrdRst.dat ***\r\n\r\n"
            "Section [OSKERWIND]: Item \"BackupPackage\", Value \"No\" - Complete\r\n"
            "Section [STRINGS]: Item \"APP\", Value \"Demo\" - Complete\r\n"
            "Section [CREATEDIR]: Item \"Home\", Value \"\\Program Files\\Demo\" - Complete\r\n"
            "Section [CREATEDIR]: Item \"Data\", Value \".\\DemoData\" - Complete\r\n"
            "Section [CONDITIONAL]: Item \"If\", Value \"Anything\" - Complete\r\n"
            "\r\n*** Processing complete ***\r\n");
  EXPECT_TRUE(fs::is_directory(Root() + "/Program Files/Demo"));
  // ".\" is the install folder: the parent of the package's folder.
  EXPECT_TRUE(fs::is_directory(Root() + "/Apps/Demo/DemoData"));
}

// In the first row the package lies beside the program under its second name. In the second row
// nothing lies beside it: from /Card/Tools the program goes to the top folder, \Card, and finds
// the package under Quorvane\Sablirox\Install there.
TEST_F(TessmarkProgramTest, TheSecondNameAndTheTopFoldersInstallFolder) {
  struct Case {
    const char16_t* package;
    const char* fixture;
    const char* folder;  // where the program runs
    const char* made;
  } cases[] = {
      {u"\\Stick\\QXTERestore.dat", "lf.dat", "/Stick", "/LoneLf"},
      {u"\\Card\\Quorvane\\Sablirox\\Install\\QxPrdRst.dat", "tail.dat", "/Card/Tools", "/BeforeTail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    WriteDeviceFile(c.package, Fixture(c.fixture));
    ASSERT_EQ(RunFrom(c.folder), 0);
    EXPECT_TRUE(fs::is_directory(Root() + c.made));
    const std::string log = ReadDeviceFile(u"\\Temp\\Tessmark.txt");
    EXPECT_NE(log.find("\r\n*** Processing complete ***\r\n"), std::string::npos) << log;
    // A doubled carriage return would mean that a line end of the package had got into a logged
    // value.
    EXPECT_EQ(log.find("\r\r\n"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Root() + "/AfterTail"));
}

TEST_F(TessmarkProgramTest, NoPackageAnywhereIsLogged) {
  // The exit status is 0 although nothing was found, so only the log tells the outcome. The path
  // it names is the last place tried, below the top folder \Empty.
  ASSERT_EQ(RunFrom("/Empty/Place"), 0);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Tessmark.txt"),
            "Cannot process \\Empty\\Quorvane\\Sablirox\\Install\\QxPrdRst.dat: open failed.\r\n");
}

TEST_F(TessmarkProgramTest, AFailedEntryLeavesTheLogInTheErrFolder) {
  WriteDeviceFile(u"\\Blocker", "x");
  WriteDeviceFile(u"\\Pkg\\QxPrdRst.dat", "[MAIN]\r\n[CREATEDIR]\r\nBad=\\Blocker\r\n");
  // A failed entry does not change the exit status either; the place of the log shows it.
  ASSERT_EQ(RunFrom("/Pkg"), 0);
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\Tessmark.txt"));
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\err\\QxPrdRst.dat.err"),
            "*** Processing: \\Pkg\\QxPrdRst.dat ***\r\n\r\n"
            " !!! Section [CREATEDIR]: Item \"Bad\", Value \"\\Blocker\" - FAILED\r\n");
}

// Waits (polling) until the host file exists and has a line end; its text.
std::string WaitForReport(const std::string& path) {
  // 1000 tries 10 milliseconds apart wait for about ten seconds. After that the empty text makes
  // the caller's comparison fail, so the test does not hang.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The line end marks a finished report; a file still being written could be seen without it.
    if (bytes.str().find('\n') != std::string::npos) return bytes.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// The script writes its arguments, its folder and whether \Program Files\Made exists. It writes to
// a temporary name and then renames the file, so the polling above cannot read half a report.
TEST_F(TessmarkProgramTest, TheExecuteProgramStartsAfterTheFullPass) {
  // The program is a host script at its device path; the package names it
  // with ".exe", as a device package does.
  const std::string tool = WriteDeviceFile(
      u"\\Apps\\Demo\\Tool\\mark",
      "#!/bin/sh\n"
      "test -d \"$QX_DEVICE_ROOT/Program Files/Made\" && made=made || made=missing\n"
      "printf '%s|%s|%s\\n' \"$*\" \"$(pwd)\" \"$made\" > \"$QX_DEVICE_ROOT/report.tmp\"\n"
      "mv \"$QX_DEVICE_ROOT/report.tmp\" \"$QX_DEVICE_ROOT/report.txt\"\n");
  fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
  // [EXECUTE] stands before [CREATEDIR] on purpose: the report can say "made" only if the program
  // starts after the whole package, not when its section is read.
  WriteDeviceFile(u"\\Apps\\Demo\\Setup\\QxPrdRst.dat",
                  "[MAIN]\r\n"
                  "[STRINGS]\r\nNAME=mark\r\n"
                  "[EXECUTE]\r\nExecutable=.\\Tool\\$NAME$.exe\r\nCommandLine=-first \"two words\"\r\n"
                  "[CREATEDIR]\r\nDir=\\Program Files\\Made\r\n");
  ASSERT_EQ(RunFrom("/Apps/Demo/Setup"), 0);
  // Started with the command line, in its own folder, after the full pass.
  EXPECT_EQ(WaitForReport(Root() + "/report.txt"),
            "-first two words|" + fs::canonical(Root() + "/Apps/Demo/Tool").string() + "|made\n");
}

TEST_F(TessmarkProgramTest, ASecondRunReplaysTheRegistryRecord) {
  WriteDeviceFile(u"\\Apps\\Demo\\Files\\app.cfg", "settings");
  // The copy reads $REG:Folder$, which the section above it has just written, so the order of the
  // sections matters. The last part of the target, "x", gives way to the name of the file found:
  // app.cfg lands in \Program Files\Demo.
  WriteDeviceFile(u"\\Apps\\Demo\\Setup\\QxPrdRst.dat",
                  "[MAIN]\r\n"
                  "[REGFILE]\r\nFile=.\\Record\\reg.txt\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Demo]\r\n"
                  "Level=dword:0000000a\r\n"
                  "Folder=.\\Files\r\n"
                  "[COPY]\r\n$REG:Folder$\\*.cfg=\\Program Files\\Demo\\x\r\n");
  ASSERT_EQ(RunFrom("/Apps/Demo/Setup"), 0);
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Demo\\app.cfg"), "settings");
  // The record holds the values as they were stored: ".\Files" is already "\Apps\Demo\Files", so a
  // replay does not depend on the install folder.
  EXPECT_EQ(ReadDeviceFile(u"\\Apps\\Demo\\Record\\reg.txt"),
            "[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Demo]\r\n"
            "\"Level\"=dword:0000000a\r\n"
            "\"Folder\"=\"\\Apps\\Demo\\Files\"\r\n");
  const auto level = tessmark::test::RegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Demo", u"Level");
  // Also makes sure that the value is there; otherwise the comparison at the end could match two
  // missing values.
  ASSERT_EQ(level.first, static_cast<DWORD>(REG_DWORD));
  // The device loses its registry; the next package names the record.
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Demo"), ERROR_SUCCESS);
  // This package has no HKEY section of its own, so the values checked below can come only from
  // the record.
  WriteDeviceFile(u"\\Apps\\Demo\\Setup\\QxPrdRst.dat",
                  "[MAIN]\r\n[SYSTEM_STRINGS]\r\nSYSTEM_RegistryFile=\\Apps\\Demo\\Record\\reg.txt\r\n"
                  "SYSTEM_RegistryPath=Software\\Quorvane\\Demo\r\n");
  ASSERT_EQ(RunFrom("/Apps/Demo/Setup"), 0);
  // Compares type and bytes, so the dword 0000000a must come back exactly as the first run stored
  // it.
  EXPECT_EQ(tessmark::test::RegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Demo", u"Level"), level);
  EXPECT_EQ(tessmark::test::RegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Demo", u"Folder").first, static_cast<DWORD>(REG_SZ));
}

}  // namespace
