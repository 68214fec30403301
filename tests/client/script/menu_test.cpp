// The Scripting menu's queries and the chooser of menu scripts, driven as
// a person drives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "client/script/script_activation.h"
#include "client/script/script_menu.h"
#include "client/runtime/resource_ids.h"
#include "platform/ui/automation.h"
#include "tests/client/script/script_run_fixture.h"

namespace {

using namespace qx::test;

// Session 0 is the one session connected here, which is why a count for session 1 comes out as 0.
// The resource module has to be in place before a chooser opens, since the dialog is built from
// its template.
class MenuScriptsTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    Start_connect_scripts(0);
    Load_resource_module();  // the chooser's template
  }
  // The menu flag and the host are set on the builder before Load hands the script over. A script
  // given a host other than the session's is loaded but may not start there.
  QX_Macro* Load_menu_script(const char* name, const char* host = nullptr) {
    ScriptBuilder script = Looping_script(name);
    script->runFromMenu = 1;
    if (host) script.Host(host);
    return Load(script);
  }
  // What the chooser listed (and had selected) when it was opened and
  // `act` answered it.
  struct Shown {
    std::vector<std::u16string> items;
    // Stays -2 if the chooser never opened, so an unopened chooser can't pass for one with index 0
    // selected.
    int selected = -2;
    bool okEnabled = false;
  };
  // The handler is registered before Choose_menu_script opens the dialog, and it reads the list,
  // selection and OK state before `act`, which may close the dialog. It captures locals by
  // reference, so it has to run before this method returns; `opened` checks that it did.
  Shown Choose(const std::function<void(HWND)>& act) {
    Shown shown;
    bool opened = false;
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_MENU_SCRIPT), [&](HWND dialog) {
      opened = true;
      for (int i = 0; i < qx::ui::ItemCount(dialog, IDC_MENU_SCRIPT_LIST); ++i)
        shown.items.push_back(qx::ui::ItemText(dialog, IDC_MENU_SCRIPT_LIST, i));
      shown.selected = qx::ui::SelectedItem(dialog, IDC_MENU_SCRIPT_LIST);
      shown.okEnabled = qx::ui::ControlEnabled(dialog, IDOK);
      act(dialog);
    });
    Choose_menu_script(0);
    EXPECT_TRUE(opened);
    return shown;
  }
  // An empty slot gives "", so a test can compare names without a null check of its own.
  static std::string Running_in(int session, int slot) {
    const QX_Macro_Instance* instance = Slot(session, slot);
    return instance ? instance->script->name : "";
  }
};

TEST_F(MenuScriptsTest, BusySlotsCountNoMenuScripts) {
  Load_menu_script("Menu");
  EXPECT_EQ(Count_menu_scripts(0), 1);
  ScriptBuilder other = Looping_script("Other");
  QX_Macro* filler = Load(other);
  while (Find_free_script_slot(0) >= 0) ASSERT_EQ(Activate_script(filler, nullptr, 0, 0), 1);
  EXPECT_EQ(Count_menu_scripts(0), 0);
  Choose_menu_script(0);  // nothing to choose: no chooser, no start
  EXPECT_EQ(Count_menu_scripts(1), 0);  // not connected
}

TEST_F(MenuScriptsTest, OneMenuScriptThatMayStartIsActivatedWithoutTheChooser) {
  Load_menu_script("Here");
  Load_menu_script("Elsewhere", "ANOTHER HOST");
  EXPECT_EQ(Count_menu_scripts(0), 1);
  Choose_menu_script(0);
  EXPECT_EQ(Running_in(0, 0), "Here");
  EXPECT_TRUE(qx::ui::TakeEndedDialogs().empty());
}

TEST_F(MenuScriptsTest, TheChooserListsOnlyScriptsThatMayStartHere) {
  Load_menu_script("First");
  Load_menu_script("Elsewhere", "ANOTHER HOST");
  ScriptBuilder plain = Looping_script("NotInMenu");
  Load(plain);
  Load_menu_script("Second");
  const Shown shown = Choose([](HWND dialog) {
    EXPECT_TRUE(qx::ui::ChooseItemByText(dialog, IDC_MENU_SCRIPT_LIST, u"Second"));
    EXPECT_TRUE(qx::ui::ControlEnabled(dialog, IDOK));
    EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  });
  // Of four loaded scripts, the one for another host and the one without the menu flag drop out;
  // the rest keep their load order.
  EXPECT_EQ(shown.items, (std::vector<std::u16string>{u"First", u"Second"}));
  EXPECT_EQ(Running_in(0, 0), "Second");
}

// Without a last choice the first script is selected and OK enabled, so
// that Return starts it (nothing was selected, and Return did nothing).
TEST_F(MenuScriptsTest, WithoutALastChoiceReturnStartsTheFirst) {
  Load_menu_script("First");
  Load_menu_script("Second");
  const Shown shown = Choose([](HWND dialog) { qx::ui::PressKey(dialog, VK_RETURN); });
  EXPECT_EQ(shown.selected, 0);
  EXPECT_TRUE(shown.okEnabled);
  EXPECT_EQ(Running_in(0, 0), "First");
}

TEST_F(MenuScriptsTest, TheLastChoiceIsPreselectedAfterACancel) {
  Load_menu_script("First");
  Load_menu_script("Second");
  Load_menu_script("Third");
  // Items count from 0, so index 1 is "Second". The double click starts it without OK.
  Choose([](HWND dialog) { qx::ui::DoubleClickItem(dialog, IDC_MENU_SCRIPT_LIST, 1); });
  EXPECT_EQ(Running_in(0, 0), "Second");

  Shown shown = Choose([](HWND dialog) { qx::ui::ClickButton(dialog, IDCANCEL); });
  EXPECT_EQ(shown.selected, 1);
  EXPECT_TRUE(shown.okEnabled);
  // "Second" still loops in slot 0, so a start by mistake would show up in slot 1.
  EXPECT_EQ(Running_in(0, 1), "");

  shown = Choose([](HWND dialog) { qx::ui::PressKey(dialog, VK_RETURN); });
  EXPECT_EQ(shown.selected, 1);
  EXPECT_EQ(Running_in(0, 1), "Second");

  // The choice points at a loaded script: it goes with them.
  Free_all_scripts();
  Load_menu_script("First");
  Load_menu_script("Second");
  shown = Choose([](HWND dialog) { qx::ui::ClickButton(dialog, IDCANCEL); });
  // The names are the same as before, yet the selection is back at the first item: the choice is
  // not remembered by name or by index.
  EXPECT_EQ(shown.selected, 0);
}

}  // namespace
