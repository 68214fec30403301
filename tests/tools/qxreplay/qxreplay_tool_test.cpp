// The replay tool as a person runs it: the VT terminal class and UTF-8 host
// mode are chosen on the command line, and quoted hex in a flow is read.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class QxreplayTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/qxreplay-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The tool's standard output; `status` its exit code.
  std::string Run(const std::string& arguments, int* status = nullptr) {
    const std::string command = std::string(QX_BUILT_BIN_DIR) + "/qxreplay " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe) return output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
  }

  std::string folder_;
};

TEST_F(QxreplayTool, TheVtTerminalClassIsChosen) {
  const std::string trace = Write("da.bin", "\x1b[c");
  struct Case {
    const char* option;
    const char* reply;
  } cases[] = {{"", "reply 0: 1B5B3F36323B313B323B363B383B3963"},
               {"--vt-class vt100", "reply 0: 1B5B3F313B3263"},
               {"--vt-class vt220", "reply 0: 1B5B3F36323B313B323B363B383B3963"}};
  for (const Case& c : cases) {
    const std::string output = Run(std::string("--raw --replies ") + c.option + " " + trace);
    EXPECT_EQ(output.substr(0, output.find('\n')), c.reply) << c.option;
  }
  int status = 0;
  Run("--vt-class vt999 " + trace, &status);
  EXPECT_EQ(status, 2);
}

// In UTF-8 host mode the ellipsis is text (display byte 0x85, shown as the
// display table has it), not a next-line control.
TEST_F(QxreplayTool, TheUtf8HostModeIsChosen) {
  const std::string trace = Write("text.bin", "a\xE2\x80\xA6" "b");
  const std::string utf8 = Run("--raw --utf8 " + trace);
  EXPECT_EQ(utf8.substr(0, 4), "a\xC2\x85" "b") << utf8;
  const std::string latin = Run("--raw " + trace);
  EXPECT_EQ(latin.substr(0, 1), "a") << latin;
  EXPECT_NE(latin.substr(0, 4), utf8.substr(0, 4));
}

TEST_F(QxreplayTool, AFlowWithQuotedHexIsReplayed) {
  const std::string trace = Write("quoted.yml", "- !server {data: '6869', delayMillis: 3}\n");
  const std::string output = Run("--emulation vt " + trace);
  EXPECT_EQ(output.substr(0, 2), "hi") << output;
}

}  // namespace
