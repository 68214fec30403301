// A tool built on qx_desktop_main is in the desktop world from its first
// line: run as a real program, it names itself by its host path.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path& Probe() {
  static const std::filesystem::path probe =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "desktop_world_probe";
  return probe;
}

// Runs the shell command; its output, and its exit code in `code`.
std::string RunShell(const std::string& command, int& code) {
  FILE* run = popen(command.c_str(), "r");
  if (!run) return {};
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, run)) out += buffer;
  const int status = pclose(run);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string DesktopName() {
  std::string name = Probe().string();
  for (char& c : name)
    if (c == '/') c = '\\';
  return name + ".exe";
}

TEST(DesktopMain, AToolStartsInTheDesktopWorld) {
  ASSERT_TRUE(std::filesystem::exists(Probe())) << Probe();
  int code = 0;
  const std::string out =
      RunShell("cd / && env -u QX_SCREEN '" + Probe().string() + "' /DEF:termcfg.bin \"two words\"", code);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(out, DesktopName() + "\n0\n\\\n/DEF:termcfg.bin \"two words\"\n" + DesktopName() +
                     " /DEF:termcfg.bin \"two words\"\n1024x768\n");
  EXPECT_EQ(RunShell("cd / && QX_SCREEN=800x600 '" + Probe().string() + "' | tail -1", code), "800x600\n");
}

TEST(DesktopMain, TheLineAParentWroteIsKeptExactly) {
  ASSERT_TRUE(std::filesystem::exists(Probe())) << Probe();
  int code = 0;
  const std::string out = RunShell("cd / && QX_COMMAND_LINE='drovel.exe  /DEF:termcfg.bin   \"a  b\" ' '" +
                                  Probe().string() + "'",
                              code);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(out.substr(0, out.rfind('\n', out.size() - 2) + 1),
            DesktopName() + "\n0\n\\\n/DEF:termcfg.bin   \"a  b\" \n" + "drovel.exe  /DEF:termcfg.bin   \"a  b\" \n");
}

}  // namespace
