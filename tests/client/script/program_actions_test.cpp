// Run_Application from a script: a real program in the device root started
// with its flags, waited for until it ends with its exit code, started
// without a wait, and a missing program's -1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "client/script/script_executor.h"
#include "client/script/script_instance.h"
#include "tests/client/script/action_fixture.h"
#include "tests/support/wait_scale.h"

namespace {

using namespace qx::test;

constexpr uint32_t kRunApplication = 146;

class ProgramActionsTest : public ActionTest {
 protected:
  // Runs the waiting action again until it is done; its executor code.
  int Until_done(QX_Macro_Action* action) {
    // The limit keeps a program that never ends from hanging the test: the last code is then still
    // SCRIPT_WAIT, which the caller's check reports.
    const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
    int code;
    // The same action object is executed on each round, as a waiting script would do; once the
    // program has started, a further call only asks whether it has ended.
    while ((code = Execute(action)) == SCRIPT_WAIT && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return code;
  }
};

TEST_F(ProgramActionsTest, WaitUntilExitGivesTheProgramsExitCode) {
  WriteArgumentsProgram(u"\\Programs\\exit3", 3, true);
  const std::u16string log = Log_to(instance(), "run.log");
  // The quotes group `b c` into one argument, so the program gets two and writes them as the lines
  // "-a" and "b c".
  QX_Macro_Action* action = Make(kRunApplication, {S("\\Programs\\exit3.exe"), S("-a \"b c\""), B(true)});
  EXPECT_EQ(Execute(action), SCRIPT_WAIT);
  EXPECT_EQ(result().number, 0);
  // The handle kept in the instance ties the later calls to this start. It stays set while the
  // program runs and is null again once the exit code has been fetched.
  ASSERT_NE(instance()->application, nullptr);
  ASSERT_TRUE(WaitDeviceFile(u"\\Programs\\args.txt"));
  EXPECT_EQ(Execute(action), SCRIPT_WAIT) << "the program waits for its go";
  // The file's presence is the signal, so it can be empty. Until now the program could not end,
  // which makes the two SCRIPT_WAIT results above certain rather than a matter of timing.
  WriteDeviceFile(u"\\Programs\\go", "");
  EXPECT_EQ(Until_done(action), SCRIPT_NEXT);
  EXPECT_EQ(result().type, kEvaluatedNumber);
  EXPECT_EQ(result().number, 3);
  EXPECT_EQ(instance()->application, nullptr) << "the handle is closed";
  EXPECT_EQ(ReadDeviceFile(u"\\Programs\\args.txt"), "-a\nb c\n");
  Close_log(instance());
  const std::string text = Log_text(log);
  for (const char* line : {"Application started successfully\n", "Wait for the application to exit.\n\n",
                           "Application is still running.\n", "Application closed with an exit code of 3.\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  EXPECT_LT(text.find("started successfully"), text.find("closed with"));
}

TEST_F(ProgramActionsTest, WithoutAWaitTheProgramRunsOnAndTheResultIsZero) {
  WriteArgumentsProgram(u"\\Programs\\exit3", 3, false);
  // Without the wait one call finishes the action, and the result is 0 although the program exits
  // with 3. The path also works without ".exe".
  EXPECT_EQ(Number(kRunApplication, {S("\\Programs\\exit3"), S(""), B(false)}), 0);
  EXPECT_EQ(instance()->application, nullptr);
  // The action returned without waiting, so the program may not have written its file yet.
  ASSERT_TRUE(WaitDeviceFile(u"\\Programs\\args.txt")) << "the program ran";
  EXPECT_EQ(ReadDeviceFile(u"\\Programs\\args.txt"), "") << "empty flags are no parameters";
}

TEST_F(ProgramActionsTest, AProgramThatCannotStartGivesMinusOne) {
  const std::u16string log = Log_to(instance(), "run.log");
  // The file exists but its extension has no program, which gives error 1155 (no association); the
  // missing program gives error 2 (file not found).
  WriteDeviceFile(u"\\notes.zzz", "no program opens this");
  // A failed start ends the action at once even with the wait asked for, as there is no process to
  // wait on.
  EXPECT_EQ(Number(kRunApplication, {S("\\Programs\\missing.exe"), S(""), B(true)}), -1);
  EXPECT_EQ(Number(kRunApplication, {S("\\notes.zzz"), S(""), B(false)}), -1);
  EXPECT_EQ(instance()->application, nullptr);
  Close_log(instance());
  const std::string text = Log_text(log);
  EXPECT_NE(text.find("ShellExecuteEx() failed with error 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ShellExecuteEx() failed with error 1155\n"), std::string::npos) << text;
}

}  // namespace
