// The on-device script editor driven as a person drives it: the script
// list, the script sheet and its pages, the action editor, and the
// variable and parameter dialogs, over the client's own templates.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/script/script_editor.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/ui/automation.h"
#include "platform/ui/treeview.h"
#include "shared/script/action_table.h"
#include "shared/script/script_editor.h"
#include "shared/script/scripts_file.h"
#include "tests/client/script/script_run_fixture.h"
#include "tests/support/sheet_clicks.h"

namespace {

using namespace qx::test;

// Pages of the script sheet.
constexpr int kGeneralPage = 0, kActivationPage = 1, kParametersPage = 2, kActionsPage = 3, kNumbersPage = 5;

std::vector<std::u16string> Tab_titles(HWND sheet) { return qx::ui::PageTitles(sheet); }

// Switches the sheet first, so that the window returned is that of page `index`. A failed switch
// is recorded but does not stop the test, and the result is then whichever page is current.
HWND Page(HWND sheet, int index) {
  EXPECT_TRUE(qx::ui::SelectPage(sheet, index)) << "page " << index;
  return qx::ui::CurrentPage(sheet);
}

// Taking the boxes also empties the record, so each call gives only those shown since the last
// one; the tests use this to match one click with the box it raised. Captions and styles are
// dropped, so a test that needs them calls TakeMessageBoxes itself.
std::vector<std::u16string> Box_texts() {
  std::vector<std::u16string> texts;
  for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
  return texts;
}

// Compares whole texts, not parts of them. An empty list gives false, and so does an empty `text`
// when each box says something, which the number cases below rely on.
bool Contains(const std::vector<std::u16string>& texts, const std::u16string& text) {
  for (const auto& t : texts)
    if (t == text) return true;
  return false;
}

// Gives the editor the client's own list of loaded scripts. A test either fills SCRIPTS.BIN and
// goes through the whole script list with Run_script_editor, or hands one loaded script straight
// to Edit_script_dialog, Run_action_editor or Edit_variable_dialog. Dialog handlers are registered
// before the call that opens the dialog, since that call returns only after the dialog has closed,
// and they hold references to the test's locals.
class ScriptEditorTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    // Has to precede the services, which take a copy of g_hResInstance as it is at that moment.
    Load_resource_module();
    ScriptEditorServices services;
    services.resources = g_hResInstance;
    // The address of the list's head, not the head itself: tests load their scripts after SetUp,
    // and the editor must see the list as it is then.
    services.loadedScripts = &g_pLoadedScripts;
    Set_script_editor_services(services);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the editor lets go of the script list and the resources before the
    // base class takes its state apart.
    Set_script_editor_services({});
    ScriptRunTest::TearDown();
  }
  // SCRIPTS.BIN made of the scripts, then loaded as at start-up.
  void Save_and_load(std::vector<ScriptBuilder*> scripts) {
    std::string bytes;
    // A failed ASSERT leaves only this helper: the file is then neither written nor loaded, and
    // the calling test runs on.
    for (ScriptBuilder* script : scripts) ASSERT_TRUE(Append_script_record(bytes, script->get()));
    WriteDeviceFile(kConfigScripts, bytes);
    Load_scripts_file(kConfigScripts, 1);
  }
  // The scripts SCRIPTS.BIN holds now.
  std::vector<ScriptPtr> File_scripts() {
    const std::string bytes = ReadDeviceFile(kConfigScripts);
    ScriptReader in(bytes);
    std::vector<ScriptPtr> scripts;
    // Reads record after record up to the end of the file. A record that cannot be read ends the
    // loop early and drops those behind it, so check the size before indexing the result.
    while (!in.AtEnd()) {
      QX_Macro* script = Read_script(in);
      if (!script) break;
      scripts.emplace_back(script);
    }
    return scripts;
  }
  std::vector<std::string> File_names() {
    std::vector<std::string> names;
    // The names are copied because the records belong to the temporary vector, which lasts only as
    // long as the loop.
    for (const ScriptPtr& script : File_scripts()) names.push_back(script->name);
    return names;
  }
  // Walks the list in memory, in list order. Set against File_names, it tells an edit that reached
  // SCRIPTS.BIN from one that is only loaded.
  static std::vector<std::string> Loaded_names() {
    std::vector<std::string> names;
    for (const QX_Macro* script = g_pLoadedScripts; script; script = script->next) names.push_back(script->name);
    return names;
  }
  // Makes a script of two lines: a message "hi" at index 0 and the final Return at index 1. Being
  // startable from the menu matters, because OK on the script sheet asks an extra question about a
  // script that nothing starts.
  static ScriptBuilder Menu_script(const char* name) {
    ScriptBuilder script(name);
    script->runFromMenu = 1;
    Set_number(Add_text_action(script, kActionMessage, "hi")->values[1], 0);
    script.Action(kReturn);
    return script;
  }
};

// ------------------------------------------------------------ the list and the sheet

TEST_F(ScriptEditorTest, AScriptRunningInSession3KeepsTheEditorClosed) {
  ScriptBuilder loop = Looping_script("Loop");
  QX_Macro* script = Load(loop);
  // The running script sits in session 3, so a check that looked at session 0 alone would let the
  // editor open.
  ASSERT_NE(Start_script_in_slot(3, 0, script, 0), nullptr);
  bool opened = false;
  // Not expected to run. It still closes the list, so that an editor opened by mistake fails the
  // test instead of leaving the call below waiting.
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    opened = true;
    qx::ui::ClickButton(list, 1011);
  });
  Run_script_editor(nullptr);
  EXPECT_FALSE(opened);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The scripts cannot be edited because a script is currently running.");
  EXPECT_EQ(boxes[0].caption, u"Edit Scripts Error");
  // The flag is 1 while the list is open, as the next test shows, so a refused start must leave it
  // at 0.
  EXPECT_EQ(g_bScriptEditorBusy, 0);
}

TEST_F(ScriptEditorTest, AnEditedActionIsInScriptsBinAfterDone) {
  // Three dialogs nest here: the list opens the script sheet, and the sheet opens the action
  // editor. A click that opens a dialog returns once that dialog has closed, so the handlers
  // finish from the innermost outwards.
  ScriptBuilder alpha = Menu_script("Alpha");
  Save_and_load({&alpha});
  BYTE busy = 0;
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    // Sampled while the list is open, because the flag is back at 0 by the time Run_script_editor
    // returns.
    busy = g_bScriptEditorBusy;
    EXPECT_EQ(qx::ui::ItemCount(list, 1207), 1);
    EXPECT_TRUE(qx::ui::ControlEnabled(list, 1008));
    EXPECT_TRUE(qx::ui::ClickButton(list, 1008));
    // Leaving the list this way writes the scripts to SCRIPTS.BIN; IDCANCEL would drop the edits.
    EXPECT_TRUE(qx::ui::ClickButton(list, 1011));
  });
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    EXPECT_EQ(Tab_titles(sheet),
              (std::vector<std::u16string>{u"General", u"Activation", u"Parameters", u"Actions", u"Boolean Variables",
                                           u"Number Variables", u"String Variables", u"Host Profiles"}));
    HWND actions = Page(sheet, kActionsPage);
    EXPECT_TRUE(qx::ui::ChooseItem(actions, 1184, 0));
    EXPECT_TRUE(qx::ui::ClickButton(actions, 1008));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    // Page 0 chooses the action and the value pages follow it, so page 1 edits values[0], which is
    // read back from the file below.
    HWND value = Page(sheet, 1);
    EXPECT_TRUE(qx::ui::SetControlText(value, 1198, u"changed"));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  Run_script_editor(nullptr);
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(g_bScriptEditorBusy, 0);
  auto scripts = File_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_STREQ(scripts[0]->actions->values[0].payload.text, "changed");
  // The temporary file of the save must not outlive a successful save.
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\Config\\tempmacros.bin"));
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(ScriptEditorTest, ANewScriptNeedsANameAndAnActivationIsAskedFor) {
  // One sheet takes OK four times: with a blank name, with a taken name, with the activation
  // question answered Yes, and with it answered No. The first three must keep the sheet open, or
  // the later steps would have no window to work on.
  ScriptBuilder alpha = Menu_script("Alpha");
  Save_and_load({&alpha});
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    EXPECT_TRUE(qx::ui::ClickButton(list, 1007));
    EXPECT_TRUE(qx::ui::ClickButton(list, 1011));
  });
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND general = qx::ui::CurrentPage(sheet);
    EXPECT_EQ(qx::ui::ControlText(general, 1208), u"");
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
    EXPECT_EQ(qx::ui::CurrentPage(sheet), general) << "a blank name keeps the page";
    // Taking the box here also clears it, so the next check sees only the box of the next OK.
    EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"The script name cannot be blank."});
    // Alpha is taken, in any case.
    qx::ui::SetControlText(general, 1208, u"ALPHA");
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
    EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"The script name is already in use by another script."});
    qx::ui::SetControlText(general, 1208, u"Fresh");
    // Nothing starts it: the question; Yes keeps the sheet on Activation.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
    HWND activation = qx::ui::CurrentPage(sheet);
    // The sheet must have moved by itself: nothing in this handler selects a page.
    EXPECT_NE(activation, general);
    auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Activation Warning");
    // MB_DEFMASK cuts the default-button bits out of the style; the second button of a Yes/No box
    // is No.
    EXPECT_EQ(boxes[0].style & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    // No: saved, to be called by other scripts only.
    qx::ui::QueueMessageBoxAnswer(IDNO);
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  Run_script_editor(nullptr);
  // Fresh stands ahead of Alpha, so the file is not in name order: the new script was put in front
  // of the one already there.
  EXPECT_EQ(File_names(), (std::vector<std::string>{"Fresh", "Alpha"}));
  auto scripts = File_scripts();
  EXPECT_EQ(scripts[0]->callable, 0);
  EXPECT_EQ(scripts[0]->runFromMenu, 0);
}

TEST_F(ScriptEditorTest, TheFinalReturnStaysLast) {
  // The list goes from message, Return to message, blank, Return; deleting the message leaves
  // blank, Return, and deleting the blank line leaves the Return alone.
  ScriptBuilder alpha = Menu_script("Alpha");
  Save_and_load({&alpha});
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    qx::ui::ClickButton(list, 1008);
    qx::ui::ClickButton(list, 1011);
  });
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND actions = Page(sheet, kActionsPage);
    ASSERT_EQ(qx::ui::ItemCount(actions, 1184), 2);
    EXPECT_TRUE(qx::ui::ChooseItem(actions, 1184, 1));
    EXPECT_FALSE(qx::ui::ControlEnabled(actions, 1012)) << "the final Return cannot be deleted";
    EXPECT_FALSE(qx::ui::ControlEnabled(actions, 1009));
    EXPECT_FALSE(qx::ui::ControlEnabled(actions, 1010));
    EXPECT_TRUE(qx::ui::ClickButton(actions, 1007));  // Insert Blank goes before it
    ASSERT_EQ(qx::ui::ItemCount(actions, 1184), 3);
    EXPECT_TRUE(qx::ui::ChooseItem(actions, 1184, 1));
    EXPECT_NE(qx::ui::ItemText(actions, 1184, 2).find(u"Return"), std::u16string::npos) << "the blank line went before it";
    // The blank line is at index 1 and the Return at index 2, so one step down would make the
    // blank line the last action.
    EXPECT_FALSE(qx::ui::ControlEnabled(actions, 1010)) << "nothing moves below the final action";
    EXPECT_TRUE(qx::ui::ChooseItem(actions, 1184, 0));
    // Deleting an action asks (default No); a blank line goes without a word.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(qx::ui::ClickButton(actions, 1012));
    EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"Are you sure you want to delete the action?"});
    // The blank line has moved up from index 1 to index 0, since the message before it is gone.
    EXPECT_TRUE(qx::ui::ChooseItem(actions, 1184, 0));
    EXPECT_TRUE(qx::ui::ClickButton(actions, 1012));
    EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "a blank line goes without a question";
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  Run_script_editor(nullptr);
  auto scripts = File_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  // The Return is now first and last at once: the head of the list, with nothing after it.
  EXPECT_EQ(scripts[0]->actions->code, static_cast<uint32_t>(kReturn));
  EXPECT_EQ(scripts[0]->actions->next, nullptr);
}

TEST_F(ScriptEditorTest, CancellingTheEditorReloadsScriptsBin) {
  ScriptBuilder alpha = Menu_script("Alpha");
  ScriptBuilder beta = Menu_script("Beta");
  Save_and_load({&alpha, &beta});
  // Kept as raw bytes, so that the last check also notices a file rewritten with the same names
  // but other contents.
  const std::string before = ReadDeviceFile(kConfigScripts);
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    EXPECT_TRUE(qx::ui::ChooseItem(list, 1207, 1));
    EXPECT_TRUE(qx::ui::ClickButton(list, 1008));
    // The answer is queued ahead of the click because the question is asked, and answered, within
    // it.
    qx::ui::QueueMessageBoxAnswer(IDNO);
    EXPECT_TRUE(qx::ui::ClickButton(list, IDCANCEL));
    EXPECT_TRUE(IsWindow(list)) << "No keeps the list open";
    qx::ui::QueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(qx::ui::ClickButton(list, IDCANCEL));
  });
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    // Renames Beta, the item at index 1, in memory only; without a change, Cancel would ask
    // nothing and the queued answers would go unused.
    qx::ui::SetControlText(qx::ui::CurrentPage(sheet), 1208, u"Gamma");
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  Run_script_editor(nullptr);
  auto boxes = qx::ui::TakeMessageBoxes();
  // One question for each Cancel: the first answered No, the second Yes.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Do you want to discard all changes?");
  EXPECT_EQ(boxes[0].caption, u"Discard Changes?");
  // Beta is back under its old name, so the edited list was replaced by what the file holds.
  EXPECT_EQ(Loaded_names(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(ReadDeviceFile(kConfigScripts), before);
}

// Insert then Cancel in the action editor, then OK: the script is as it was,
// so leaving the list asks nothing.
TEST_F(ScriptEditorTest, AnEditThatChangedNothingLeavesNothingToDiscard) {
  ScriptBuilder alpha = Menu_script("Alpha");
  Save_and_load({&alpha});
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    EXPECT_TRUE(qx::ui::ClickButton(list, 1008));
    // Meant to stay unused. If the question did come, Yes would close the list, and the test would
    // fail on the recorded box instead of being stuck in an open dialog.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(qx::ui::ClickButton(list, IDCANCEL));
  });
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND actions = Page(sheet, kActionsPage);
    EXPECT_TRUE(qx::ui::ChooseItem(actions, 1184, 0));
    // Inserting opens the action editor, whose handler cancels; the script must then hold no trace
    // of the new action, or the comparison on leaving the list would find a change.
    EXPECT_TRUE(qx::ui::ClickButton(actions, 1183));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [](HWND editor) { qx::ui::ClickButton(editor, IDCANCEL); });
  Run_script_editor(nullptr);
  EXPECT_TRUE(Box_texts().empty());
}

TEST_F(ScriptEditorTest, DeleteAsksFirstAndRemovesTheChosenScripts) {
  ScriptBuilder alpha = Menu_script("Alpha");
  ScriptBuilder beta = Menu_script("Beta");
  Save_and_load({&alpha, &beta});
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    EXPECT_TRUE(qx::ui::ChooseItem(list, 1207, 0));
    EXPECT_TRUE(qx::ui::ControlEnabled(list, 1012));
    EXPECT_TRUE(qx::ui::ClickButton(list, 1012));  // unanswered: No, the default
    // The refusal must keep the selection as well as the script, because the next click deletes
    // without choosing again.
    EXPECT_EQ(qx::ui::ItemCount(list, 1207), 2);
    qx::ui::QueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(qx::ui::ClickButton(list, 1012));
    EXPECT_EQ(qx::ui::ItemCount(list, 1207), 1);
    EXPECT_TRUE(qx::ui::ClickButton(list, 1011));
  });
  Run_script_editor(nullptr);
  auto boxes = qx::ui::TakeMessageBoxes();
  // Both clicks asked, the refused one as well as the accepted one.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Do you want to delete the selected script?");
  EXPECT_EQ(boxes[0].caption, u"Delete Scripts");
  EXPECT_EQ(boxes[0].style & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  EXPECT_EQ(File_names(), std::vector<std::string>{"Beta"});
}

TEST_F(ScriptEditorTest, ExportTakesTheScriptsChosenInTheList) {
  // The slash and the colon cannot stand in a file name, so each becomes a hyphen in the proposed
  // name: A/B:C gives A-B-C.qxs.
  ScriptBuilder alpha = Menu_script("A/B:C");
  ScriptBuilder beta = Menu_script("Beta");
  Save_and_load({&alpha, &beta});
  // The answer differs from the proposed name on purpose: the file read back below must be the one
  // chosen in the dialog.
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\one.qxs");
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    EXPECT_TRUE(qx::ui::ChooseItem(list, 1207, 0));
    EXPECT_TRUE(qx::ui::ControlEnabled(list, 1014));
    EXPECT_TRUE(qx::ui::ClickButton(list, 1014));
    EXPECT_TRUE(qx::ui::ClickButton(list, 1011));
  });
  Run_script_editor(nullptr);
  auto dialogs = qx::ui::TakeFileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].initialFile, u"A-B-C.qxs");
  const std::string file = ReadDeviceFile(u"\\Temp\\one.qxs");
  // The 15 letters of the mark and its closing zero byte make 16. The length is given because a
  // std::string built from the bare literal would stop before the zero.
  EXPECT_EQ(file.substr(0, 16), std::string("QX_Macro Export\0", 16));
}

TEST_F(ScriptEditorTest, AFailedSaveKeepsScriptsBinAndTheEditsAndSaysSo) {
  ScriptBuilder alpha = Menu_script("Alpha");
  Save_and_load({&alpha});
  const std::string before = ReadDeviceFile(kConfigScripts);
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    // A persistent name of 99 bytes cannot be written.
    auto* variable = static_cast<QX_Macro_Variable*>(std::calloc(1, sizeof(QX_Macro_Variable)));
    variable->kind = SCRIPT_NODE_NUMBER_VARIABLE;
    variable->persistent = 1;
    // One byte over the 98 that a persistent name may have. Writing straight into the loaded
    // script goes round the variable dialog, which would refuse the name.
    Copy_script_name(variable->name, std::string(99, 'p').c_str());
    // Menu_script gives Alpha no number variables, so setting the head of the list loses none; the
    // script owns the node from here on.
    g_pLoadedScripts->numbers = variable;
    // A visible edit, to show afterwards that the failed save neither stored it nor threw it away.
    Copy_script_name(g_pLoadedScripts->name, "Edited");
    qx::ui::ClickButton(list, 1011);
  });
  Run_script_editor(nullptr);
  EXPECT_EQ(ReadDeviceFile(kConfigScripts), before);
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\Config\\tempmacros.bin"));
  EXPECT_EQ(Loaded_names(), std::vector<std::string>{"Edited"}) << "the edits stay in memory";
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Edit Scripts Error");
}

TEST_F(ScriptEditorTest, OnScreenUpdateRemovesParametersOnlyWhenNoneIsUsed) {
  ScriptBuilder script("Update");
  // A parameter takes two entries: one in the parameter list and a variable of the same name with
  // `parameter` set. In these tests '"' goes with a number, '!' with a string and '$' with a
  // boolean.
  script.Parameter('"', "Count");
  QX_Macro_Variable* count = script.Number("Count");
  count->parameter = 1;
  QX_Macro_Action* plus = script.Action(kActionNumberPlus);
  Set_variable(plus->values[0], count);
  Set_number(plus->values[1], 1);
  plus->assigned = count;
  script.Action(kReturn);
  script->callable = 1;
  QX_Macro* loaded = Load(script);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND activation = Page(sheet, kActivationPage);
    // Chooses the start on a screen update, which goes with no parameters: OK then has to remove
    // Count, and finds it in use.
    qx::ui::ClickButton(activation, 1218);
    EXPECT_FALSE(qx::ui::ControlEnabled(activation, 1219));
    // The click itself succeeds even though OK is refused, so the sheet's window is looked at as
    // well.
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
    EXPECT_TRUE(IsWindow(sheet)) << "the used parameter stops OK";
    auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, u"Parameter Deletion Error");
    EXPECT_NE(boxes[0].text.find(u"The parameter \"Count\" cannot be deleted because it is being used by the action on line 1"),
              std::u16string::npos);
    // The refused choice is still pending in the sheet, so Cancel may ask whether to drop it; Yes
    // lets the sheet close.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Edit_script_dialog(loaded, nullptr), 0);
  // A 0 from the dialog is not enough: the loaded script must still have its parameter and must
  // not have taken over the new start.
  EXPECT_NE(loaded->parameters, nullptr);
  EXPECT_EQ(loaded->runOnScreenUpdate, 0);
}

// ------------------------------------------------------------ the action editor

TEST_F(ScriptEditorTest, ACallToAScriptWithTwoParametersHasTwoOptionalPages) {
  ScriptBuilder callee("Callee");
  callee.Parameter('"', "Count");
  callee.Parameter('!', "Name");
  callee.Number("Count")->parameter = 1;
  callee.String("Name")->parameter = 1;
  callee.Action(kReturn);
  ScriptBuilder caller("Caller");
  QX_Macro_Action* call = caller.Action(kCall);
  Set_text(call->values[0], "Callee");
  caller.Action(kReturn);
  // The callee is loaded as a script of its own, because the call names it only by the text in
  // values[0]; its two parameters decide how many Optional pages the editor shows.
  Load(callee);
  QX_Macro* script = Load(caller);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    EXPECT_EQ(Tab_titles(sheet),
              (std::vector<std::u16string>{u"Edit Action", u"Arguments", u"Optional 1", u"Optional 2"}));
    EXPECT_TRUE(qx::ui::SetControlText(Page(sheet, 2), 1198, u"7"));
    EXPECT_TRUE(qx::ui::SetControlText(Page(sheet, 3), 1198, u"x"));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  // The action editor returns 1 after OK and 0 after Cancel; with 1 the values are already in the
  // action passed in.
  ASSERT_EQ(Run_action_editor(script, script->actions, nullptr, false, true), 1);
  const QX_Macro_Exchange* first = script->actions->exchanges;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->next, nullptr);
  // Positional exchanges are matched by their order, so the 7 for Count must come before the x for
  // Name.
  EXPECT_TRUE(first->positional && first->next->positional);
  EXPECT_EQ(first->value.payload.number, 7);
  EXPECT_STREQ(first->next->value.payload.text, "x");
  // The arguments live in the exchanges, so behind the callee's name in values[0] the action's own
  // values stay unused.
  for (int i = 1; i < kScriptValueCount; ++i) EXPECT_EQ(script->actions->values[i].valueKind, VALUE_NONE);
}

TEST_F(ScriptEditorTest, StringAndNumberConstantsAreCheckedWhereTheyAreTyped) {
  ScriptBuilder builder("S");
  QX_Macro_Action* plus = builder.Action(kActionNumberPlus);
  QX_Macro_Variable* total = builder.Number("Total");
  plus->assigned = total;
  QX_Macro_Action* message = Add_text_action(builder, kActionMessage, "m");
  Set_number(message->values[1], 0);
  builder.Action(kReturn);
  QX_Macro* script = Load(builder);
  struct Case {
    std::u16string text;
    std::u16string refusal;  // empty: kept
  };
  const std::vector<Case> strings = {
      {u"ab\\", u"The backslash at position 3 is not followed by another backslash or 2 hexadecimal characters."},
      {u"a\\00", u"The character \"\\00\" is not allowed."},
      {u"a\\41\\\\", u""},
  };
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    HWND value = Page(sheet, 1);
    // The cases share one open sheet, so the accepted text must come last: its OK closes the
    // sheet.
    for (const Case& c : strings) {
      qx::ui::SetControlText(value, 1198, c.text);
      EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
      const auto boxes = Box_texts();
      if (c.refusal.empty()) {
        EXPECT_TRUE(boxes.empty()) << std::string(c.text.begin(), c.text.end());
      } else {
        EXPECT_EQ(boxes, std::vector<std::u16string>{c.refusal});
        EXPECT_EQ(qx::ui::FocusedControl(value), 1198) << "the keys go back to the refused text";
      }
    }
  });
  ASSERT_EQ(Run_action_editor(script, message, nullptr, false, true), 1);
  // The action holds the decoded text, not the escapes as typed.
  EXPECT_STREQ(message->values[0].payload.text, "aA\\");

  // A prefix without digits and a minus sign within the number are refused; a leading minus is
  // fine. The accepted text is last here too, as it closes the sheet.
  const std::vector<Case> numbers = {
      {u"0x", u"The constant number is not a valid decimal or hexadecimal number."},
      {u"1-2", u"The constant number is not a valid decimal or hexadecimal number."},
      {u"-12", u""},
  };
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    HWND second = Page(sheet, 2);
    // Typed once, before the refusals on the other page, so it must outlast them to be stored with
    // the final OK.
    EXPECT_TRUE(qx::ui::SetControlText(second, 1198, u"0x1F"));
    HWND value = Page(sheet, 1);
    for (const Case& c : numbers) {
      qx::ui::SetControlText(value, 1198, c.text);
      EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
      // For -12 the refusal is empty and is found in no box, so both sides are false; for the
      // other two both are true.
      EXPECT_EQ(Contains(Box_texts(), c.refusal), !c.refusal.empty());
      if (!c.refusal.empty()) {
        EXPECT_EQ(qx::ui::FocusedControl(value), 1198) << "the keys go back to the refused number";
      }
    }
  });
  ASSERT_EQ(Run_action_editor(script, plus, nullptr, false, true), 1);
  EXPECT_EQ(plus->values[0].payload.number, -12);
  // numberFlag remembers how the number was typed: 0 for the decimal -12, 1 for the hexadecimal
  // 0x1F.
  EXPECT_EQ(plus->values[0].numberFlag, 0);
  EXPECT_EQ(plus->values[1].payload.number, 0x1F);
  EXPECT_EQ(plus->values[1].numberFlag, 1);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    // The payload is 31 either way; only the flag lets the page show 0x1F again.
    EXPECT_EQ(qx::ui::ControlText(Page(sheet, 2), 1198), u"0x1F");
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Run_action_editor(script, plus, nullptr, false, true), 0);
}

TEST_F(ScriptEditorTest, AnAndOperandOfferedAsDoNotUseThisValueIsStoredTrue) {
  ScriptBuilder builder("S");
  QX_Macro_Variable* flag = builder.Boolean("Flag");
  QX_Macro_Action* both = builder.Action(ACTION_BOOLEAN_AND);
  both->assigned = flag;
  builder.Action(kReturn);
  QX_Macro* script = Load(builder);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    HWND first = Page(sheet, 1);
    qx::ui::ClickButton(first, 1204);
    HWND second = Page(sheet, 2);
    // The second operand is left as the page offers it, which is as one not used.
    EXPECT_EQ(qx::ui::ControlText(second, 1204), u"Do Not Use This Value");
    EXPECT_FALSE(qx::ui::ControlVisible(second, 1205));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  ASSERT_EQ(Run_action_editor(script, both, nullptr, false, true), 1);
  EXPECT_EQ(both->values[1].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_BOOLEAN));
  // True leaves an AND as it is: x AND true is x. A stored false would make every result false,
  // although the person asked for the operand to be ignored.
  EXPECT_EQ(both->values[1].payload.boolean, 1);
}

TEST_F(ScriptEditorTest, PagesNeverOpenedStoreTheValuesTheyShow) {
  ScriptBuilder builder("S");
  QX_Macro_Action* search = builder.Action(56);  // Search_Screen: a string, two numbers, a boolean
  search->assigned = builder.Boolean("Found");
  QX_Macro_Action* key = builder.Action(ACTION_KEYPRESS_KEY);
  builder.Action(kReturn);
  QX_Macro* script = Load(builder);
  // OK is pressed without selecting a value page, so what is stored has to come from the defaults
  // that the pages would have shown.
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) { EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK)); });
  ASSERT_EQ(Run_action_editor(script, search, nullptr, false, true), 1);
  EXPECT_EQ(search->values[0].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_STRING));
  for (int i : {1, 2}) {
    // Without a stored constant these would stay VALUE_NONE, and the action would lack the
    // operands that the editor seems to show.
    EXPECT_EQ(search->values[i].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_NUMBER)) << i;
    EXPECT_EQ(search->values[i].payload.number, 0) << i;
  }
  EXPECT_EQ(search->values[3].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_BOOLEAN));
  EXPECT_EQ(search->values[3].payload.boolean, 0);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) { EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK)); });
  ASSERT_EQ(Run_action_editor(script, key, nullptr, false, true), 1);
  EXPECT_EQ(key->values[0].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_NUMBER));
  // A key has no neutral 0 like the plain numbers above: the page starts on a real key, and that
  // key's value is what must be stored.
  EXPECT_NE(key->values[0].payload.number, 0) << "the emulation's first key, as shown";
}

TEST_F(ScriptEditorTest, TheKeyPageTakesAHexadecimalKeyValue) {
  ScriptBuilder builder("S");
  QX_Macro_Action* key = builder.Action(ACTION_KEYPRESS_KEY);
  builder.Action(kReturn);
  QX_Macro* script = Load(builder);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    HWND page = Page(sheet, 1);
    EXPECT_EQ(qx::ui::ControlText(page, 1225), u"VT220/XTERM Emulation") << "no session: the emulation last chosen";
    EXPECT_TRUE(qx::ui::ClickButton(page, 1227));
    // All four are hexadecimal digits, yet the value is refused: zero does not pass as a key.
    qx::ui::SetControlText(page, 1221, u"0000");
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
    EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"The key value is not a valid hexadecimal number."});
    qx::ui::SetControlText(page, 1221, u"000D");
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  ASSERT_EQ(Run_action_editor(script, key, nullptr, false, true), 1);
  EXPECT_EQ(key->values[0].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_NUMBER));
  EXPECT_EQ(key->values[0].payload.number, 0x0D);
  // Typed as hexadecimal, the key carries the flag that makes the editor show it that way again.
  EXPECT_EQ(key->values[0].numberFlag, 1);
}

TEST_F(ScriptEditorTest, TheFinalActionIsChosenAmongTheEndingActionsOnly) {
  ScriptBuilder builder("S");
  builder.Action(kReturn);
  QX_Macro* script = Load(builder);
  // Stays 0 if the editor does not open, and the lower bound at the end then fails.
  int listed = 0;
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    HWND page = qx::ui::CurrentPage(sheet);
    listed = qx::ui::ItemCount(page, 1185);
    for (int i = 0; i < listed; ++i) {
      const std::u16string name = qx::ui::ItemText(page, 1185, i);
      // The combo gives names only, so each is looked up in the action table to reach its flags. A
      // name found nowhere leaves this false and fails as well.
      bool ending = false;
      for (uint32_t code = 0; code < static_cast<uint32_t>(kScriptActionCount); ++code)
        if (std::string(Script_action_info(code)->name) == std::string(name.begin(), name.end()))
          ending = Get_action_flags(code) & ACTION_ENDS_SCRIPT;
      EXPECT_TRUE(ending) << std::string(name.begin(), name.end());
    }
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  Run_action_editor(script, script->actions, nullptr, false, true);
  // More than one, so there is a choice to make; fewer than half of all actions, so the list
  // really was filtered.
  EXPECT_GT(listed, 1);
  EXPECT_LT(listed, kScriptActionCount / 2);
}

// ------------------------------------------------------------ variables and parameters

TEST_F(ScriptEditorTest, AVariableInUseCannotBeDeletedAndItsLocationIsTold) {
  ScriptBuilder builder("S");
  QX_Macro_Variable* count = builder.Number("Count");
  for (int i = 0; i < 6; ++i) builder.Action(ACTION_BLANK_LINE);
  QX_Macro_Action* plus = builder.Action(kActionNumberPlus);
  plus->assigned = builder.Number("Total");
  Set_number(plus->values[0], 1);
  QX_Macro_Action* nested = Set_nested(plus->values[1], kActionNumberPlus);
  Set_number(nested->values[0], 2);
  Set_variable(nested->values[1], count);
  builder.Action(kReturn);
  builder->runFromMenu = 1;
  QX_Macro* script = Load(builder);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND numbers = Page(sheet, kNumbersPage);
    ASSERT_EQ(qx::ui::ItemCount(numbers, 1206), 2);
    // Count is listed ahead of Total, so index 0 is the variable used deep inside the action.
    EXPECT_TRUE(qx::ui::ChooseItem(numbers, 1206, 0));
    EXPECT_TRUE(qx::ui::ClickButton(numbers, 1012));
    EXPECT_EQ(Box_texts(),
              std::vector<std::u16string>{u"The variable cannot be deleted.  It is being used by the action on line 7.2.2."});
    // The refusal must not have taken the line off the page either.
    EXPECT_EQ(qx::ui::ItemCount(numbers, 1206), 2);
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Edit_script_dialog(script, nullptr), 0);
}

TEST_F(ScriptEditorTest, ParameterNamesAreCheckedAgainstEveryVariable) {
  ScriptBuilder builder("S");
  // The script has an ordinary string variable Count and one boolean parameter abc; adding count
  // collides with the first, changing abc to ABC with the second.
  builder.String("Count");
  builder.Parameter('$', "abc");
  builder.Boolean("abc")->parameter = 1;
  builder.Action(kReturn);
  builder->callable = 1;
  QX_Macro* script = Load(builder);
  std::vector<std::u16string> names = {u"count", u"ABC"};
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND parameters = Page(sheet, kParametersPage);
    // Compares only the opening words, 21 characters with the closing blank, and leaves the rest
    // of the description free to change.
    EXPECT_EQ(qx::ui::ControlText(parameters, 1205).substr(0, 21), u"Parameters types may ");
    EXPECT_TRUE(qx::ui::ClickButton(parameters, 1183));
    EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"The parameter name cannot be added because there already is a "
                                                       u"String Variable with the name Count."});
    // abc is the only parameter, so the name ABC is refused because of the very parameter being
    // edited: letter case alone makes no new name.
    EXPECT_TRUE(qx::ui::ChooseItem(parameters, 1206, 0));
    EXPECT_TRUE(qx::ui::ClickButton(parameters, 1008));
    EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"The parameter name cannot be changed because it is being used "
                                                       u"by the Boolean Parameter abc."});
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  for (int i = 0; i < 2; ++i)
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_EDIT_PARAMETER), [&, i](HWND dialog) {
      qx::ui::SetControlText(dialog, 1293, names[static_cast<size_t>(i)]);
      qx::ui::ClickButton(dialog, IDOK);
    });
  EXPECT_EQ(Edit_script_dialog(script, nullptr), 0);
  ASSERT_NE(script->parameters, nullptr);
  EXPECT_STREQ(script->parameters->name, "abc");
  EXPECT_EQ(script->parameters->next, nullptr);
}

// A parameter name refused because a variable has it leaves the script as
// it was: no parameter, and not callable from another script.
TEST_F(ScriptEditorTest, AParameterNameRefusedAsTakenLeavesTheScriptAsItWas) {
  struct Case {
    const char* what;
    const char16_t* name;
  };
  for (const Case& c : {Case{"a number variable's name in other case", u"count"},
                        Case{"a string variable's name", u"Name"}}) {
    SCOPED_TRACE(c.what);
    ScriptBuilder builder("S");
    builder.Number("Count");
    builder.String("Name");
    builder.Action(kReturn);
    builder->runFromMenu = 1;
    QX_Macro* script = Load(builder);
    // A copy taken before the sheet opens, so that the comparisons are made with the script as it
    // was loaded.
    QX_Macro* before = New_script_record();
    ASSERT_NE(before, nullptr);
    Copy_script_record(before, script);
    std::vector<std::u16string> boxes;
    // Both start at values that fail the checks, so a sheet handler that never ran cannot pass for
    // a clean refusal.
    bool sameAfterRefusal = false;
    int callableAfterRefusal = -1;
    qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
      HWND parameters = Page(sheet, kParametersPage);
      EXPECT_TRUE(qx::ui::ClickButton(parameters, 1183));
      boxes = Box_texts();
      // Sampled straight after the refusal with the sheet still open; a check after OK alone would
      // miss a change that OK undoes.
      sameAfterRefusal = Scripts_equal(script, before) != 0;
      callableAfterRefusal = script->callable;
      EXPECT_EQ(qx::ui::ItemCount(parameters, 1206), 0);
      qx::ui::ClickButton(sheet, IDOK);
    });
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_EDIT_PARAMETER), [&](HWND dialog) {
      qx::ui::SetControlText(dialog, 1293, c.name);
      qx::ui::ClickButton(dialog, IDOK);
    });
    // 1 although nothing changed: the result says that OK was accepted, not that the script
    // differs.
    EXPECT_EQ(Edit_script_dialog(script, nullptr), 1);
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the opening
    // of the text; the rest depends on the kind of variable and differs between the two cases.
    EXPECT_EQ(boxes[0].rfind(u"The parameter name cannot be added because there already is a ", 0), 0u);
    EXPECT_TRUE(sameAfterRefusal);
    EXPECT_EQ(callableAfterRefusal, 0);
    EXPECT_TRUE(Scripts_equal(script, before));
    EXPECT_EQ(script->parameters, nullptr);
    // Drops the copy and the loaded script, so that the next turn loads its own S into an empty
    // list.
    Clear_script_record(before, true);
    Free_all_scripts();
  }
}

TEST_F(ScriptEditorTest, AddIsDisabledAtFourParameters) {
  ScriptBuilder builder("S");
  // Three parameters, each with its boolean variable: one below the limit, so that a single Add
  // reaches it.
  for (const char* name : {"a", "b", "c"}) {
    builder.Parameter('$', name);
    builder.Boolean(name)->parameter = 1;
  }
  builder.Action(kReturn);
  builder->callable = 1;
  QX_Macro* script = Load(builder);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND parameters = Page(sheet, kParametersPage);
    EXPECT_TRUE(qx::ui::ControlEnabled(parameters, 1183));
    EXPECT_TRUE(qx::ui::ClickButton(parameters, 1183));
    EXPECT_EQ(qx::ui::ItemCount(parameters, 1206), 4);
    // The check follows the click because the parameter dialog has closed by then and the page has
    // its fourth line.
    EXPECT_FALSE(qx::ui::ControlEnabled(parameters, 1183));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_EDIT_PARAMETER), [](HWND dialog) {
    qx::ui::SetControlText(dialog, 1293, u"d");
    // Makes the new parameter a number, so that it turns up under `numbers` and not among the
    // three booleans.
    qx::ui::ClickButton(dialog, 1388);
    qx::ui::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(Edit_script_dialog(script, nullptr), 1);
  ASSERT_NE(script->numbers, nullptr);
  EXPECT_STREQ(script->numbers->name, "d");
  // Adding a parameter also creates its variable, and that has to carry the mark.
  EXPECT_EQ(script->numbers->parameter, 1);
}

// Each way of opening an editor from a page of the sheet and cancelling it
// (or having it refused) leaves the page's list, its selection and the
// script as they were: OK then finds nothing to store.
TEST_F(ScriptEditorTest, AnEditorCancelledFromAPageLeavesTheListAndTheScriptAsTheyWere) {
  // One row of the table: on `page`, choose `line` in `list`, then press `button`, which opens the
  // dialog matched by `editor`; `inEditor` is what is done there. `name` appears in the failure
  // trace.
  struct Case {
    const char* name;
    int page, list, line, button;
    qx::ui::DialogQuery editor;
    std::function<void(HWND)> inEditor;
  };
  const auto cancel = [](HWND editor) { qx::ui::ClickButton(editor, IDCANCEL); };
  const std::vector<Case> cases = {
      {"Insert, Cancel", kActionsPage, 1184, 0, 1183, qx::ui::ByCaption(u"Action Editor"), cancel},
      {"Insert on the final action, Cancel", kActionsPage, 1184, 1, 1183, qx::ui::ByCaption(u"Action Editor"), cancel},
      {"Insert, a value typed, Cancel", kActionsPage, 1184, 0, 1183, qx::ui::ByCaption(u"Action Editor"),
       [](HWND editor) {
         HWND first = qx::ui::CurrentPage(editor);
         EXPECT_TRUE(qx::ui::ChooseItem(first, 1185, 3));
         qx::ui::ClickButton(editor, IDCANCEL);
       }},
      {"Edit, a value typed, Cancel", kActionsPage, 1184, 0, 1008, qx::ui::ByCaption(u"Action Editor"),
       [](HWND editor) {
         qx::ui::SetControlText(Page(editor, 1), 1198, u"changed");
         qx::ui::ClickButton(editor, IDCANCEL);
       }},
      {"Parameter Add, Cancel", kParametersPage, 1206, 0, 1183, qx::ui::ByTemplate(IDD_SCRIPT_EDIT_PARAMETER),
       [](HWND editor) {
         qx::ui::SetControlText(editor, 1293, u"fresh");
         qx::ui::ClickButton(editor, IDCANCEL);
       }},
      {"Parameter Edit, Cancel", kParametersPage, 1206, 0, 1008, qx::ui::ByTemplate(IDD_SCRIPT_EDIT_PARAMETER),
       [](HWND editor) {
         qx::ui::SetControlText(editor, 1293, u"renamed");
         qx::ui::ClickButton(editor, 1388);
         qx::ui::ClickButton(editor, IDCANCEL);
       }},
      {"Variable Add, Cancel", kNumbersPage, 1206, 0, 1183, qx::ui::ByTemplate(IDD_SCRIPT_EDIT_VARIABLE),
       [](HWND editor) {
         qx::ui::SetControlText(editor, 1293, u"Fresh");
         qx::ui::ClickButton(editor, IDCANCEL);
       }},
      {"Variable Edit, Cancel", kNumbersPage, 1206, 0, 1008, qx::ui::ByTemplate(IDD_SCRIPT_EDIT_VARIABLE),
       [](HWND editor) {
         qx::ui::SetControlText(editor, 1293, u"Renamed");
         qx::ui::ClickButton(editor, 1294);
         qx::ui::ClickButton(editor, IDCANCEL);
       }},
      {"Variable Edit refused for a blank name", kNumbersPage, 1206, 0, 1008,
       qx::ui::ByTemplate(IDD_SCRIPT_EDIT_VARIABLE),
       [](HWND editor) {
         qx::ui::ClickButton(editor, 1294);
         qx::ui::SetControlText(editor, 1293, u"");
         qx::ui::ClickButton(editor, IDOK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One script serves all rows: Count for the number page, the parameter flag for the parameter
    // page, and a message with a Return for the action page. It starts from the menu, so OK does
    // not ask about activation.
    ScriptBuilder builder("S");
    builder.Number("Count");
    builder.Parameter('$', "flag");
    builder.Boolean("flag")->parameter = 1;
    Set_number(Add_text_action(builder, kActionMessage, "hi")->values[1], 0);
    builder.Action(kReturn);
    builder->runFromMenu = 1;
    builder->callable = 1;
    QX_Macro* script = Load(builder);
    QX_Macro* before = New_script_record();
    ASSERT_NE(before, nullptr);
    // The destination comes first: `before` receives the state that each editor must leave
    // untouched.
    Copy_script_record(before, script);
    std::vector<std::u16string> linesBefore, linesAfter;
    // -2 is neither a line nor the usual -1 for no selection, so a handler that did not run cannot
    // match by chance.
    int selectedAfter = -2;
    qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
      HWND page = Page(sheet, c.page);
      EXPECT_TRUE(qx::ui::ChooseItem(page, c.list, c.line));
      for (int i = 0; i < qx::ui::ItemCount(page, c.list); ++i) linesBefore.push_back(qx::ui::ItemText(page, c.list, i));
      // Registered from inside the sheet's handler, just ahead of the click that opens the editor
      // it answers.
      qx::ui::OnDialog(c.editor, c.inEditor);
      // Returns only when the inner editor has gone, so the lines and the selection read next are
      // those it left behind.
      EXPECT_TRUE(qx::ui::ClickButton(page, c.button));
      for (int i = 0; i < qx::ui::ItemCount(page, c.list); ++i) linesAfter.push_back(qx::ui::ItemText(page, c.list, i));
      selectedAfter = qx::ui::SelectedItem(page, c.list);
      // Clears what the editor itself showed, such as the refusal of a blank name, so that the
      // emptiness check after the sheet covers OK alone.
      qx::ui::TakeMessageBoxes();
      qx::ui::ClickButton(sheet, IDOK);
    });
    EXPECT_EQ(Edit_script_dialog(script, nullptr), 1);
    EXPECT_EQ(linesAfter, linesBefore);
    EXPECT_EQ(selectedAfter, c.line);
    // Catches changes that the page does not show, which comparing the list's lines would miss.
    EXPECT_TRUE(Scripts_equal(script, before)) << "the script changed";
    EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
    Clear_script_record(before, true);
    Free_all_scripts();
  }
}

TEST_F(ScriptEditorTest, RenamingAVariableRenamesItInTheScriptsCallsToItself) {
  ScriptBuilder builder("Self");
  builder.Number("Total");
  QX_Macro_Action* call = builder.Action(kCall);
  Set_text(call->values[0], "Self");
  // The exchange refers to Total by name in a call to the script itself. If the rename passed it
  // by, the call would name a variable that the script no longer has.
  Set_number(Add_exchange(call, "Total", false)->value, 1);
  builder.Action(kReturn);
  builder->runFromMenu = 1;
  QX_Macro* script = Load(builder);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    HWND numbers = Page(sheet, kNumbersPage);
    EXPECT_TRUE(qx::ui::ChooseItem(numbers, 1206, 0));
    EXPECT_TRUE(qx::ui::ClickButton(numbers, 1008));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  // An unusual name is asked about (default No: refused): the dialog stays
  // with what was typed, the keys in the name, and a plain name is taken.
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_EDIT_VARIABLE), [&](HWND dialog) {
    qx::ui::SetControlText(dialog, 1293, u"two words");
    // No answer is queued, so the question gets its default, No.
    qx::ui::ClickButton(dialog, IDOK);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "No returns to the dialog";
    EXPECT_EQ(qx::ui::ControlText(dialog, 1293), u"two words");
    EXPECT_EQ(qx::ui::FocusedControl(dialog), 1293);
    // The typed name must stay in the dialog until it is accepted; writing it into the variable
    // earlier would leave a refused name in the script.
    EXPECT_STREQ(script->numbers->name, "Total") << "the variable keeps its name meanwhile";
    qx::ui::SetControlText(dialog, 1293, u"Sum");
    qx::ui::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(Edit_script_dialog(script, nullptr), 1);
  // A single question in all: two words has a blank in it, while Sum is only letters and is taken
  // silently.
  EXPECT_EQ(Box_texts(),
            std::vector<std::u16string>{u"Using characters other than numbers and letters in the variable name is not "
                                        u"recommended.\nDo you want to keep this variable name?"});
  EXPECT_STREQ(script->numbers->name, "Sum");
  EXPECT_STREQ(script->actions->exchanges->name, "Sum");
}

TEST_F(ScriptEditorTest, APersistentNameOfMoreThan98BytesIsRefused) {
  ScriptBuilder builder("S");
  builder.Number("Old");
  builder.Action(kReturn);
  builder->runFromMenu = 1;
  QX_Macro* script = Load(builder);
  // 99 plain letters take one byte each, which is one more than the limit.
  const std::u16string longName(99, u'p');
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_EDIT_VARIABLE), [&](HWND dialog) {
    qx::ui::SetControlText(dialog, 1293, longName);
    // Makes the variable persistent, and only then does the limit of 98 bytes apply. Without this
    // click the length would not be refused for that reason.
    qx::ui::ClickButton(dialog, 1294);
    qx::ui::ClickButton(dialog, IDOK);
  });
  // Opens the variable dialog directly, without the sheet; 0 means that nothing was stored.
  EXPECT_EQ(Edit_variable_dialog(script, script->numbers, nullptr), 0);
  EXPECT_EQ(Box_texts(), std::vector<std::u16string>{u"The name of a persistent variable cannot be longer than 98 bytes."});
}

}  // namespace

namespace {

// A tap on a control's centre reaches it on every page of the script sheet
// and of the action editor.
TEST_F(ScriptEditorTest, EveryControlOfEveryPageTakesATapOnItsCentre) {
  ScriptBuilder builder = Menu_script("Alpha");
  builder.Number("Count");
  QX_Macro* script = Load(builder);
  // Starting from a dummy entry makes a sheet that never opened fail, where an empty list would
  // pass as no control missed.
  std::vector<std::string> sheetMissed{"not opened"}, editorMissed{"not opened"};
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    sheetMissed = Controls_missing_their_click(sheet);
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  Edit_script_dialog(script, nullptr);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
    editorMissed = Controls_missing_their_click(sheet);
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  Run_action_editor(script, script->actions, nullptr, false, true);
  EXPECT_EQ(sheetMissed, std::vector<std::string>{});
  EXPECT_EQ(editorMissed, std::vector<std::string>{});
}

TEST_F(ScriptEditorTest, EveryPageOfTheSheetLiesAboveItsButtons) {
  ScriptBuilder builder = Menu_script("Alpha");
  QX_Macro* script = Load(builder);
  qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    // Both rectangles are in screen coordinates, so they can be compared as they are. The buttons
    // belong to the sheet and not to a page, so one measurement serves for all pages.
    RECT ok;
    GetWindowRect(GetDlgItem(sheet, IDOK), &ok);
    // The sheet has eight tabs, as the list of titles in an earlier test shows.
    for (int index = 0; index < 8; ++index) {
      RECT page;
      GetWindowRect(Page(sheet, index), &page);
      // The bottom of a RECT lies just outside it, so equal values mean that page and button touch
      // without overlapping.
      EXPECT_LE(page.bottom, ok.top) << "page " << index;
    }
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(Edit_script_dialog(script, nullptr), 1);
}

}  // namespace

namespace {

// Inserts an item behind its siblings, so tree order is the order of the calls, and returns it for
// later clicks. In the test below `data` is 0 for a group and 1 for a script.
HTREEITEM Add_tree_item(HWND tree, HTREEITEM parent, const char16_t* text, LPARAM data) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = const_cast<LPWSTR>(text);
  insert.item.lParam = data;
  HTREEITEM item = TreeView_InsertItem(tree, &insert);
  // Done after the insertion, because an item without children has nothing to expand; items under
  // a closed parent would not be on screen to be clicked.
  TreeView_Expand(tree, parent, TVE_EXPAND);
  return item;
}

std::vector<std::string> Names_of(const std::vector<QX_Macro*>& scripts) {
  std::vector<std::string> names;
  for (const QX_Macro* script : scripts) names.push_back(script->name);
  return names;
}

TEST_F(ScriptEditorTest, TheScriptTreeSelectsWithCtrlAndShift) {
  ScriptBuilder alpha = Menu_script("Alpha"), beta = Menu_script("Beta"), gamma = Menu_script("Gamma");
  Save_and_load({&alpha, &beta, &gamma});
  // One snapshot of the selected scripts follows each gesture that matters, and all are compared
  // together once the dialog has closed.
  std::vector<std::vector<std::string>> seen;
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPT_LIST), [&](HWND list) {
    qx::ui::ClickButton(list, 1405);  // the tree instead of the list
    EXPECT_TRUE(qx::ui::ControlVisible(list, 1392));
    HWND tree = GetDlgItem(list, 1392);
    HTREEITEM top = Add_tree_item(tree, TVI_ROOT, u"Scripts", 0);
    HTREEITEM group = Add_tree_item(tree, top, u"Group", 0);
    HTREEITEM a = Add_tree_item(tree, group, u"Alpha", 1);
    HTREEITEM b = Add_tree_item(tree, group, u"Beta", 1);
    HTREEITEM c = Add_tree_item(tree, top, u"Gamma", 1);
    // Carries a name that no loaded script has, to show that such an item can be selected and
    // still yields nothing.
    HTREEITEM stray = Add_tree_item(tree, top, u"Missing", 1);
    // Asks for the selection anew each time and keeps names instead of pointers, so the snapshots
    // do not depend on the loaded list afterwards.
    const auto now = [&] { return Names_of(Get_editor_scripts_in_tree_order(g_pLoadedScripts)); };
    // A press: that item alone.
    EXPECT_TRUE(qx::ui::ClickTreeItem(list, 1392, c));
    seen.push_back(now());
    // Ctrl adds without moving the caret; a script that is not loaded is left out.
    EXPECT_TRUE(qx::ui::ClickTreeItem(list, 1392, a, MK_CONTROL));
    EXPECT_TRUE(qx::ui::ClickTreeItem(list, 1392, stray, MK_CONTROL));
    seen.push_back(now());
    EXPECT_TRUE(qx::ui::ClickTreeItem(list, 1392, a, MK_CONTROL));  // and takes away again
    seen.push_back(now());
    // Shift: from the caret (Gamma) up to Beta, in tree order.
    EXPECT_TRUE(qx::ui::ClickTreeItem(list, 1392, b, MK_SHIFT));
    seen.push_back(now());
    // A plain press elsewhere clears the rest; a group takes the scripts below it.
    EXPECT_TRUE(qx::ui::ClickTreeItem(list, 1392, group));
    seen.push_back(now());
    EXPECT_TRUE(qx::ui::ControlEnabled(list, 1012)) << "the tree's caret enables Delete";
    qx::ui::ClickButton(list, 1011);
  });
  Run_script_editor(nullptr);
  // The names come in tree order, not in the order of the clicks: Gamma was pressed first, yet
  // Alpha stands before it. In the last entry the group item itself gives no name, only the two
  // scripts below it.
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"Gamma"},
                                                         {"Alpha", "Gamma"},
                                                         {"Gamma"},
                                                         {"Beta", "Gamma"},
                                                         {"Alpha", "Beta"}}));
}

}  // namespace

namespace {

// ------------------------------------------------------------ descriptions

std::u16string Ascii_wide(const char* text) {
  std::u16string wide;
  // A null pointer gives an empty text. The step through unsigned char keeps a byte such as 0xE9
  // at 0x00E9; a signed char would turn it into 0xFFE9.
  for (const char* c = text; c && *c; ++c) wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return wide;
}

// Keeps only the low byte of each character, which is enough for the failure messages it is used
// in.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::u16string Class_of(HWND window) {
  // Holds 31 characters and the closing zero, plenty for the names compared here. It starts
  // zeroed, so a failed call gives an empty name that matches no class.
  WCHAR name[32] = {};
  GetClassNameW(window, name, 32);
  return name;
}

// Why `control` does not show the whole of `text` where a person can read
// it, as the drawing layer lays it out with the control's font; empty when
// it does. A static wraps its text at blanks into its rectangle and cuts
// what is left; a read-only multi-line edit wraps it likewise and scrolls
// the rest into view.
std::string Unreadable(HWND control, const std::u16string& text) {
  if (!control || !IsWindowVisible(control)) return "not shown";
  // One more than the length, because GetWindowTextW counts the closing zero in the size it is
  // given; the next line cuts the string back to the characters copied.
  std::u16string shown(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
  shown.resize(static_cast<size_t>(GetWindowTextW(control, shown.data(), static_cast<int>(shown.size()))));
  // Must come first: the measurements below take their characters from `text` at positions
  // reported by the control, which agree only if both hold the same text.
  if (shown != text) return "holds \"" + Narrow(shown.substr(0, 40)) + "...\", not the whole description";
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  // A fresh device context has the system font, so without the control's own font all widths and
  // heights would be wrong. From here on a fault is stored in `why` instead of returned, so that
  // the font and the context are given back at the end.
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  std::string why;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  if (Class_of(control) == u"Static") {
    RECT needed = client;
    // DT_CALCRECT measures without drawing. The width stays that of the control while the wrapped
    // text grows downwards; only a single word wider than the control pushes the right edge out,
    // which is why both edges are checked.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_WORDBREAK);
    if (needed.bottom > client.bottom || needed.right > client.right)
      why = "a static of " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " pixels cuts text that needs " +
            std::to_string(needed.right) + "x" + std::to_string(needed.bottom);
  } else if (Class_of(control) != u"Edit" || !(style & ES_MULTILINE) || !(style & ES_READONLY)) {
    why = "neither a static nor a read-only multi-line edit";
  } else {
    // The inside of an edit lies within its frame.
    const int width = client.right - 4, height = client.bottom - 2;
    const int lines = static_cast<int>(SendMessageW(control, EM_GETLINECOUNT, 0, 0));
    for (int line = 0; line < lines && why.empty(); ++line) {
      // EM_LINEINDEX turns a line number into the position of its first character, and
      // EM_LINELENGTH expects such a position, not the line number.
      const auto start = static_cast<int>(SendMessageW(control, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
      const auto length = static_cast<int>(SendMessageW(control, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str() + start, length, &size);
      if (size.cx > width) why = "line " + std::to_string(line) + " runs past the right side";
      // The last line must end exactly where the text ends, or the control has laid out less than
      // it holds.
      if (line == lines - 1 && static_cast<size_t>(start + length) != text.size()) why = "the lines leave text out";
    }
    // Counts whole lines only: a height of 40 with letters 13 high shows 3. Both lower bounds of 1
    // guard the arithmetic, the inner one against a division by zero.
    const int visible = std::max(1, height / std::max<int>(1, metric.tmHeight));
    if (why.empty() && lines > visible) {
      SCROLLINFO bar{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
      // Text that does not fit is accepted only with a scroll bar that covers it. The range
      // includes both ends, so ten lines run from 0 to 9, and the page size must equal the lines
      // in view.
      if (!(style & WS_VSCROLL) || !GetScrollInfo(control, SB_VERT, &bar))
        why = std::to_string(lines) + " lines in room for " + std::to_string(visible) + " and no scroll bar";
      else if (bar.nMax - bar.nMin + 1 < lines || static_cast<int>(bar.nPage) != visible)
        why = "the scroll bar does not reach every line";
      // Scrolling by the full line count asks for more than there is, so the edit stops at its
      // last position. With 10 lines and 3 in view the first visible line must then be 7.
      SendMessageW(control, EM_LINESCROLL, 0, lines);
      if (why.empty() && SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0) != lines - visible)
        why = "the last line cannot be scrolled into view";
      // Scrolls back to the top, so the control is left as it was for the next text.
      SendMessageW(control, EM_LINESCROLL, 0, -lines);
    }
  }
  // The old font goes back in before the context is released, as the control's font must not stay
  // selected in it.
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return why;
}

RECT Rect_in(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // Turns screen coordinates into those of the parent. The RECT is passed as its two corner
  // points, hence the count of 2.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// How wide a button's caption runs, with a radio button's or check box's
// box before it, as the drawing layer lays it out with the button's font;
// 0 for other controls.
int Caption_width(HWND control) {
  if (Class_of(control) != u"Button") return 0;
  const std::u16string caption = qx::ui::ControlText(GetParent(control), GetDlgCtrlID(control));
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  // Starts empty, because with DT_SINGLELINE the measurement itself sets the right edge to the
  // width of the text.
  RECT needed{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &needed, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  const DWORD kind = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & BS_TYPEMASK;
  const bool boxed = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON || kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX;
  // The box follows the button's height within 5 to 11 pixels, plus 4 for the gap: a height of 12
  // gives 10 + 4 = 14, and a height of 20 gives 11 + 4 = 15. Buttons without a box get 4 pixels
  // for their edges.
  const int box = std::clamp(static_cast<int>(client.bottom) - 2, 5, 11) + 4;
  return needed.right + (boxed ? box : 4);
}

// Why the shown controls of `page` do not each stand clear inside it, their
// captions whole.
std::string Crowded(HWND page) {
  RECT inside{};
  GetClientRect(page, &inside);
  std::vector<std::pair<int, RECT>> shown;
  // Faults are added up instead of ending the search, so one failure names each control that is in
  // the way. Empty means that the page is in order.
  std::string why;
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // A hidden control takes no room that a person sees, so it may share its place with a shown
    // one.
    if (!IsWindowVisible(child)) continue;
    shown.push_back({GetDlgCtrlID(child), Rect_in(page, child)});
    const RECT& at = shown.back().second;
    // Controls that are not buttons have a caption width of 0 and pass here.
    if (Caption_width(child) > at.right - at.left)
      why += " the caption of " + std::to_string(GetDlgCtrlID(child)) + " needs " + std::to_string(Caption_width(child)) +
             " of " + std::to_string(at.right - at.left) + " pixels;";
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const RECT& a = shown[i].second;
    // Rect_in gave positions relative to the page, the same system as its client rectangle, so the
    // edges compare directly.
    if (a.left < inside.left || a.top < inside.top || a.right > inside.right || a.bottom > inside.bottom)
      why += " control " + std::to_string(shown[i].first) + " leaves the page;";
    // Starts behind i, so each pair is looked at once and no control is set against itself.
    for (size_t j = i + 1; j < shown.size(); ++j) {
      RECT both{};
      // IntersectRect succeeds only for a common area, so controls that merely touch, one ending
      // at 50 and the next starting at 50, are not counted.
      if (IntersectRect(&both, &a, &shown[j].second))
        why += " controls " + std::to_string(shown[i].first) + " and " + std::to_string(shown[j].first) + " overlap;";
    }
  }
  return why;
}

// Why the sheet is not whole on the device's screen.
std::string Off_screen(HWND sheet) {
  RECT rect{};
  GetWindowRect(sheet, &rect);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // The right and bottom edges lie just outside the window, so a sheet that fills the screen
  // exactly still passes.
  if (rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height) return "";
  return "the sheet at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "-" + std::to_string(rect.right) +
         "," + std::to_string(rect.bottom) + " leaves the " + std::to_string(width) + "x" + std::to_string(height) + " screen";
}

// The action combos keep this base plus the action's code as item data; the entry for code 56,
// which is 0x38, holds 0x60038.
constexpr LPARAM kActionItemBase = 0x60000;
constexpr uint32_t kSearchScreen = 56;  // a string, two numbers, a boolean

// Reads the code from the data of the selected entry, so it does not matter in which order the
// combo lists the actions. Data below the base wraps round to a huge code, which the caller has to
// check before use.
uint32_t Chosen_code(HWND page, int combo) {
  return static_cast<uint32_t>(SendDlgItemMessageW(page, combo, CB_GETITEMDATA,
                                                   static_cast<WPARAM>(qx::ui::SelectedItem(page, combo)), 0) -
                               kActionItemBase);
}

// Each action of the list chosen in the combo `combo` of `page`: its help
// is readable whole in `help`, and the page stays uncrowded. The codes seen.
std::vector<uint32_t> Check_every_description(HWND page, int combo, int help) {
  std::vector<uint32_t> seen;
  for (int i = 0; i < qx::ui::ItemCount(page, combo); ++i) {
    // Chosen as a person would choose it, so that the page puts the new help text into its control
    // before it is measured.
    EXPECT_TRUE(qx::ui::ChooseItem(page, combo, i));
    const uint32_t code = Chosen_code(page, combo);
    const ScriptActionInfo* info = Script_action_info(code);
    // Noted as a failure and skipped, so that `info` is not read through null and the remaining
    // entries are still checked.
    if (!info) {
      ADD_FAILURE() << "item " << i << " is no action";
      continue;
    }
    // Only codes with an action behind them are returned, which lets a caller use them as indexes
    // into a table of all actions.
    seen.push_back(code);
    EXPECT_EQ(Unreadable(GetDlgItem(page, help), Ascii_wide(info->help)), "") << info->name;
    // Repeated for every action, since choosing one may change what the page shows.
    EXPECT_EQ(Crowded(page), "") << info->name;
  }
  return seen;
}

// The checks run with the faces in use (the built-in ones other tests
// measure with), then with the machine's faces that the client and the
// desktop tools draw with (DejaVu Sans as "Tahoma"), whose letters are wider
// and taller.
void With_each_face_set(const std::function<void()>& checks) {
  {
    // The braces around this block end the trace before the second run, so a failure names the
    // face set it belongs to.
    SCOPED_TRACE("the faces in use");
    checks();
  }
  // Being static, this runs on the first call only; later tests reuse the count instead of
  // registering the fonts again.
  static const int registered = qx::gdi::RegisterMachineFonts();
  // A failure here leaves only this helper, so the second run is skipped while the calling test
  // goes on.
  ASSERT_GT(registered, 0) << "the machine's fonts (fonts-dejavu-core)";
  SCOPED_TRACE("the machine's faces");
  checks();
}

TEST_F(ScriptEditorTest, EveryActionsDescriptionIsReadableWholeOnTheEditActionPage) {
  ScriptBuilder builder("S");
  QX_Macro_Action* search = builder.Action(kSearchScreen);
  search->assigned = builder.Boolean("Found");
  builder.Action(kReturn);
  QX_Macro* script = Load(builder);
  With_each_face_set([&] {
    // Declared inside the checks, so that each face set is counted from nothing; if the editor
    // does not open, it stays empty and the size check fails.
    std::vector<uint32_t> seen;
    qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
      EXPECT_EQ(Off_screen(sheet), "");
      // No taller than the script sheet's pages, whose OK and Cancel stay
      // above the soft input panel that the value pages show.
      HWND page = qx::ui::CurrentPage(sheet);
      // 130 by 100 dialog units, which MapDialogRect turns into pixels by the page's own font. The
      // limit thus grows with the larger faces instead of being a fixed pixel height.
      RECT client{}, units{0, 0, 130, 100};
      GetClientRect(page, &client);
      MapDialogRect(page, &units);
      EXPECT_LE(client.bottom, units.bottom);
      seen = Check_every_description(page, 1185, 1205);
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    Run_action_editor(script, search, nullptr, false, true);
    // One readable entry for each action in the table: a combo that left one out would otherwise
    // pass, because only listed entries are checked.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kScriptActionCount)) << "every action is offered";
  });
}

TEST_F(ScriptEditorTest, EveryNestedActionsDescriptionIsReadableWholeOnTheValuePages) {
  ScriptBuilder builder("S");
  QX_Macro_Action* search = builder.Action(kSearchScreen);
  search->assigned = builder.Boolean("Found");
  QX_Macro_Action* back = builder.Action(kReturn);
  QX_Macro* script = Load(builder);
  With_each_face_set([&] {
    // Gathers the codes from all pages and types, because a page offers only actions whose result
    // suits it and no single page shows them all.
    std::vector<bool> seen(kScriptActionCount, false);
    auto note = [&](const std::vector<uint32_t>& codes) {
      for (uint32_t code : codes) seen[code] = true;
    };
    // The string, number and boolean value pages of Search_Screen.
    qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
      // The pages are one string, two numbers and one boolean in order, so page 3 is a second
      // number page like page 2 and is left out.
      for (int index : {1, 2, 4}) {
        SCOPED_TRACE("page " + std::to_string(index));
        HWND page = Page(sheet, index);
        EXPECT_TRUE(qx::ui::ClickButton(page, 1201));
        note(Check_every_description(page, 1185, 1203));
        // A nested action whose values were never edited keeps the page.
        qx::ui::ClickButton(page, index == 4 ? 1204 : 1197);
      }
      EXPECT_EQ(Off_screen(sheet), "");
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    Run_action_editor(script, search, nullptr, false, true);
    // Return's Choose Value page, each type that offers an action.
    qx::ui::OnDialog(qx::ui::ByCaption(u"Action Editor"), [&](HWND sheet) {
      EXPECT_EQ(Off_screen(sheet), "");
      HWND page = Page(sheet, 1);
      for (int type : {1388, 1389, 1390}) {
        SCOPED_TRACE("type " + std::to_string(type));
        EXPECT_TRUE(qx::ui::ClickButton(page, type));
        // Only this type is checked for a hint. Its text is compared with itself, so the check is
        // about whether it fits.
        if (type == 1389) {
          EXPECT_EQ(Unreadable(GetDlgItem(page, 1391), qx::ui::ControlText(page, 1391)), "") << "the hint";
        }
        EXPECT_TRUE(qx::ui::ClickButton(page, 1201));
        note(Check_every_description(page, 1185, 1203));
      }
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    Run_action_editor(script, back, nullptr, false, true);
    // The opposite check to those above: they prove that what is offered can be read, this proves
    // that each action with a result was offered somewhere. Actions without a result cannot be a
    // value and are passed over.
    for (uint32_t code = 0; code < static_cast<uint32_t>(kScriptActionCount); ++code) {
      // The three setters are never offered as a value (they only assign).
      const std::string name = Script_action_info(code)->name;
      if (Get_action_result_type(code) && name != "Boolean_Set" && name != "String_Set" && name != "Number_Set") {
        EXPECT_TRUE(seen[code]) << name << " was never offered";
      }
    }
  });
}

// The Parameters page and the three variable pages of the script sheet
// describe their variables; each text reads whole on the page.
TEST_F(ScriptEditorTest, EveryVariablePagesDescriptionIsReadableWhole) {
  ScriptBuilder builder = Menu_script("Alpha");
  QX_Macro* script = Load(builder);
  With_each_face_set([&] {
    qx::ui::OnDialog(qx::ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
      // The pages next to the named ones fill the gaps: 3 + 1 is Boolean Variables and 5 + 1 is
      // String Variables.
      for (int index : {kParametersPage, kActionsPage + 1, kNumbersPage, kNumbersPage + 1}) {
        HWND page = Page(sheet, index);
        const std::u16string text = qx::ui::ControlText(page, 1205);
        // Guards the next check: an empty or cut-off description would fit its control easily and
        // pass as readable.
        EXPECT_GT(text.size(), 100u) << "page " << index;
        // The text comes from the control itself, so the comparison inside passes, and what
        // remains is whether the layout shows it all.
        EXPECT_EQ(Unreadable(GetDlgItem(page, 1205), text), "") << "page " << index;
        EXPECT_EQ(Crowded(page), "") << "page " << index;
      }
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
    Edit_script_dialog(script, nullptr);
  });
}

}  // namespace
