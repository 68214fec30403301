/*
 * Feeds literal command lines to the framework's parser and checks what it reports for each
 * argument and what it leaves in the info object. A test stores the line with SetCommandLine and
 * then runs QxParseCommandLine, which calls back into RecordingInfo; the recorder notes each call
 * and passes it on, so the reports and the resulting command and file name come from one run. The
 * stored line outlasts the test that set it, so the last test puts a plain one back. Telling a
 * path from a switch depends on the disk, so the second test makes a real folder and file first.
 */
#include "platform/mfc/cmdline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "tests/support/desktop_test.h"
#include "tests/support/device_test.h"

namespace {

// Records what the parser is handed, then lets the base class act.
class RecordingInfo : public CCommandLineInfo {
 public:
  // The base call is what turns arguments into the command and the file name; without it only the
  // recorded list could be checked.
  void ParseParam(const WCHAR* param, BOOL flag, BOOL last) override {
    seen.push_back({param, flag != 0, last != 0});
    CCommandLineInfo::ParseParam(param, flag, last);
  }
  struct Seen {
    std::u16string text;
    bool flag;
    bool last;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
};

TEST(CommandLineTest, FlagsPlainArgumentsAndTheFileName) {
  struct Case {
    const char16_t* line;
    std::vector<RecordingInfo::Seen> seen;
    int command;
    const char16_t* file;
  };
  // The program's own name is not reported, so a bare "tool.exe" gives no calls and still ends as
  // FileNew. The first plain argument becomes the file name: with "host cfg.bin" and "second.bin"
  // both are reported, but the first stays.
  const Case cases[] = {
      {u"tool.exe", {}, CCommandLineInfo::FileNew, u""},
      {u"tool.exe /cfg -Lang", {{u"cfg", true, false}, {u"Lang", true, true}}, CCommandLineInfo::FileNew, u""},
      {u"tool.exe s:WINDOWS /S:VT;HP",
       {{u"s:WINDOWS", false, false}, {u"S:VT;HP", true, true}},
       CCommandLineInfo::FileOpen,
       u"s:WINDOWS"},
      {u"\"C:\\Program Files\\tool.exe\" \"C:\\My Files\\host cfg.bin\" second.bin",
       {{u"C:\\My Files\\host cfg.bin", false, false}, {u"second.bin", false, true}},
       CCommandLineInfo::FileOpen,
       u"C:\\My Files\\host cfg.bin"},
      {u"tool.exe /DDE /Automation /p", {{u"DDE", true, false}, {u"Automation", true, false}, {u"p", true, true}},
       CCommandLineInfo::FileNew, u""},
  };
  for (const Case& k : cases) {
    qx::platform::SetCommandLine(k.line);
    RecordingInfo info;
    QxParseCommandLine(info);
    EXPECT_EQ(k.seen, info.seen) << CStringA(k.line).GetString();
    EXPECT_EQ(k.command, info.m_nShellCommand);
    EXPECT_EQ(std::u16string(k.file), info.m_strFileName.Str());
  }
}

TEST(CommandLineTest, AnAbsolutePathIsAPathWhereItOrItsFolderExistsAndSwitchesStaySwitches) {
  qx::test::DesktopWorld desktop;
  const std::string folder = qx::test::MakeScratchFolder("cmdline");
  {
    std::FILE* file = std::fopen((folder + "/host.bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  const std::u16string there = qx::WidenUtf8(folder);
  qx::platform::SetCommandLine(u"tool.exe /DEF:termcfg.bin /S:VT;WINDOWS " + there + u"/host.bin " + there +
                               u"/new.bin /nowhere/x.bin /L " + there);
  RecordingInfo info;
  QxParseCommandLine(info);
  // "/new.bin" does not exist, yet its folder does, so it is a path; "/nowhere/x.bin" has neither
  // and is reported as a switch without its slash.
  const std::vector<RecordingInfo::Seen> expected = {{u"DEF:termcfg.bin", true, false},
                                                     {u"S:VT;WINDOWS", true, false},
                                                     {there + u"/host.bin", false, false},
                                                     {there + u"/new.bin", false, false},
                                                     {u"nowhere/x.bin", true, false},
                                                     {u"L", true, false},
                                                     {there, false, true}};
  EXPECT_EQ(info.seen, expected);
  EXPECT_EQ(std::u16string(info.m_strFileName.Str()), there + u"/host.bin");
  qx::platform::SetCommandLine(u"tool.exe");  // the next tests' applications open no file
}

}  // namespace
