// One script running in slot 0 of connected session 0, and actions
// executed for it one at a time through the executor with constant
// arguments, as a script would: the result and the executor's code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/script/script_activation.h"
#include "tests/client/script/script_run_fixture.h"

namespace qx::test {

struct ActionArg {
  char kind;  // 's', 'n', 'b', 'v' (a variable of the script)
  std::string text;
  int number;
  QX_Macro_Variable* variable;
};
inline ActionArg S(std::string text) { return {'s', std::move(text), 0, nullptr}; }
inline ActionArg N(int number) { return {'n', {}, number, nullptr}; }
inline ActionArg B(bool flag) { return {'b', {}, flag ? 1 : 0, nullptr}; }
inline ActionArg V(QX_Macro_Variable* variable) { return {'v', {}, 0, variable}; }

class ActionTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    Start_connect_scripts(0);
  }
  void TearDown() override {
    Free_all_scripts();
    actions_.clear();
    ScriptRunTest::TearDown();
  }

  // Loads the script (its variables as the test declared them) and starts
  // it in slot 0; its first pass runs its body (a comment).
  QX_Macro_Instance* Start(ScriptBuilder& script) {
    Add_text_action(script, kComment, "body");
    script.Action(kReturn);
    EXPECT_EQ(Activate_script(Load(script), nullptr, 0, 0), 1);
    instance_ = Slot(0, 0);
    return instance_;
  }
  QX_Macro_Instance* Start() {
    ScriptBuilder script("Actions");
    return Start(script);
  }
  QX_Macro_Instance* instance() {
    if (!instance_) Start();
    return instance_;
  }
  // The action as the script's; executed again with Again().
  QX_Macro_Action* Make(uint32_t code, const std::vector<ActionArg>& args) {
    QX_Macro_Action* action = New_script_action();
    action->code = code;
    for (size_t i = 0; i < args.size(); ++i) {
      const ActionArg& arg = args[i];
      if (arg.kind == 's') Set_text(action->values[i], arg.text.c_str());
      if (arg.kind == 'n') Set_number(action->values[i], arg.number);
      if (arg.kind == 'b') Set_boolean(action->values[i], arg.number != 0);
      if (arg.kind == 'v') Set_variable(action->values[i], arg.variable);
    }
    actions_.emplace_back(action);
    return action;
  }
  int Execute(QX_Macro_Action* action) {
    QX_Macro_Action* next = nullptr;
    return Execute_script_action(instance(), action, &next, &result_, 0, 0, 0);
  }
  int Run(uint32_t code, const std::vector<ActionArg>& args) { return Execute(Make(code, args)); }
  std::string Text(uint32_t code, const std::vector<ActionArg>& args) {
    EXPECT_EQ(Run(code, args), 0) << "action " << code;
    EXPECT_EQ(result_.type, kEvaluatedString) << "action " << code;
    return result_.text;
  }
  int Number(uint32_t code, const std::vector<ActionArg>& args) {
    EXPECT_EQ(Run(code, args), 0) << "action " << code;
    EXPECT_EQ(result_.type, kEvaluatedNumber) << "action " << code;
    return result_.number;
  }
  bool Boolean(uint32_t code, const std::vector<ActionArg>& args) {
    EXPECT_EQ(Run(code, args), 0) << "action " << code;
    EXPECT_EQ(result_.type, kEvaluatedBoolean) << "action " << code;
    return result_.boolean != 0;
  }
  const ScriptEvaluatedValue& result() const { return result_; }

 private:
  struct ActionDeleter {
    void operator()(QX_Macro_Action* action) const { Free_script_action(action, true); }
  };
  std::vector<std::unique_ptr<QX_Macro_Action, ActionDeleter>> actions_;
  QX_Macro_Instance* instance_ = nullptr;
  ScriptEvaluatedValue result_{};
};

}  // namespace qx::test
