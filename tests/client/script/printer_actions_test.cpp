// Printing from a script on a serial printer (a pty): Printer_Data in
// pieces goes out as one job when the last says all data is sent,
// Printer_Repeat prints it again, Printer_Cancel forgets it.
#include <memory>
#include <string>

#include "client/script/script_executor.h"
#include "client/script/script_instance.h"
#include "tests/client/net/printer_fixture.h"
#include "tests/shared/script/script_builder.h"

namespace {

using namespace qx::test;

enum Code : uint32_t { kPrinterData = 168, kPrinterRepeat = 169, kPrinterCancel = 170 };

class PrinterActionsTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    script_ = std::make_unique<ScriptBuilder>("Printing");
    instance_ = Create_script_instance(0, script_->get());
    ASSERT_NE(instance_, nullptr);
  }
  void TearDown() override {
    Free_script_instance(instance_, true);
    PrinterTest::TearDown();
  }
  bool Run(uint32_t code, const char* data = nullptr, bool allSent = false) {
    QX_Macro_Action* action = New_script_action();
    action->code = code;
    if (data) {
      Set_text(action->values[0], data);
      Set_boolean(action->values[1], allSent);
    }
    QX_Macro_Action* next = nullptr;
    ScriptEvaluatedValue value{};
    EXPECT_EQ(Execute_script_action(instance_, action, &next, &value, 0, 0, 0), 0);
    Free_script_action(action, true);
    EXPECT_EQ(value.type, 4u);
    return value.boolean != 0;
  }

  std::unique_ptr<ScriptBuilder> script_;
  QX_Macro_Instance* instance_ = nullptr;
};

TEST_F(PrinterActionsTest, ThreePiecesPrintAsOneJobAndRepeat) {
  SerialPrinter(4);  // DUMB
  EXPECT_FALSE(Run(kPrinterRepeat)) << "nothing printed yet";
  EXPECT_TRUE(Run(kPrinterData, "first ", false));
  EXPECT_TRUE(Run(kPrinterData, "second ", false));
  EXPECT_EQ(g_PrinterJob.owner, -1) << "no job before all data is sent";
  EXPECT_TRUE(Run(kPrinterData, "third", true));
  EXPECT_EQ(pty_.Read(18), "first second third");
  EXPECT_TRUE(Run(kPrinterRepeat));
  EXPECT_EQ(pty_.Read(18), "first second third");
  // A new piece after a finished job starts a new buffer.
  EXPECT_TRUE(Run(kPrinterData, "fourth", true));
  EXPECT_EQ(pty_.Read(6), "fourth");
  EXPECT_TRUE(Run(kPrinterCancel));
  EXPECT_FALSE(Run(kPrinterRepeat)) << "cancelled: nothing to repeat";
  EXPECT_FALSE(Run(kPrinterData, "", true)) << "all sent with an empty buffer prints nothing";
}

}  // namespace
