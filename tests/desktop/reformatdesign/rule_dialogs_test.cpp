// The rule dialogs on their own, driven through automation: what they show
// for the members they are given and what they give back.
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "platform/display/display.h"
#include "platform/mfc/help.h"
#include "platform/ui/automation.h"
#include "platform/window/window.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;

// Each test sets fields on a dialog object, opens it through Run with a callback that plays the
// person at the controls, and then checks the fields the closed dialog hands back. Checks inside
// the callback see the dialog while it is open.
class RuleDialogs : public GridmorphTest {
 protected:
  // The callback is registered before DoModal because DoModal does not return until the dialog
  // ends. The callback therefore has to close the dialog itself, with OK, Cancel or EndDialog, and
  // the code it closed with is the result.
  INT_PTR Run(CDialog& dialog, int templateId, std::function<void(HWND)> drive) {
    ui::OnDialog(ui::ByTemplate(templateId), std::move(drive));
    return dialog.DoModal();
  }
  static std::u16string Selected(HWND window, int id) {
    return ui::ItemText(window, id, ui::SelectedItem(window, id));
  }
  CGridmorphApp app_;
};

TEST_F(RuleDialogs, TextStyleShowsBoldOverFaintAndKeepsTheWidthBoxesApart) {
  CTextEdit dialog;
  dialog.m_text = u"Total";
  // The foreground index sits in the low byte, the background index in the next byte and the style
  // flags from bit 16 up. Shifts bind tighter than |, so 12 shows as Bright Blue and 1 as Red.
  // Bold and Faint are both set on purpose, to see which one the weight list prefers.
  dialog.m_dwAttribute = 0x0C | 0x01 << 8 | (kFlagBold | kFlagFaint | kFlagItalic) << 16;
  ASSERT_EQ(Run(dialog, IDD_TEXT_EDIT,
                [](HWND window) {
                  EXPECT_EQ(Selected(window, IDC_FOREGROUND), u"Bright Blue");
                  EXPECT_EQ(Selected(window, IDC_BACKGROUND), u"Red");
                  EXPECT_EQ(Selected(window, IDC_WEIGHT), u"Bold");
                  EXPECT_EQ(ui::ButtonCheck(window, IDC_ITALIC), static_cast<UINT>(BST_CHECKED));
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_VARIABLE)) << "a text, not a variable";
                  // The two size boxes exclude each other: checking one greys the other, and
                  // unchecking it frees the other again. The second click on double width is
                  // needed, or double height would still be grey when its turn comes. Double
                  // height is left checked, which comes back as size mode 2.
                  ui::ClickButton(window, IDC_DOUBLE_WIDTH);
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_DOUBLE_HEIGHT));
                  ui::ClickButton(window, IDC_DOUBLE_WIDTH);
                  EXPECT_TRUE(ui::ControlEnabled(window, IDC_DOUBLE_HEIGHT));
                  ui::ClickButton(window, IDC_DOUBLE_HEIGHT);
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_DOUBLE_WIDTH));
                  ui::ClickButton(window, IDC_HELP_STYLED);
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  // The weight list holds one choice, so OK writes back Bold without Faint. Italic has a box of
  // its own and survives, as do both colours.
  EXPECT_EQ(dialog.m_dwAttribute, 0x0C | 0x01 << 8 | (kFlagBold | kFlagItalic) << 16) << "Faint is dropped";
  EXPECT_EQ(dialog.m_nSizeMode, 2);
  const std::vector<qx::mfc::HelpRequest> help = qx::mfc::TakeHelpRequests();
  // The single click on the help button must leave exactly one request. This is an ASSERT because
  // the next line indexes the first element.
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].data, 0x200C8u);
}

TEST_F(RuleDialogs, TextOffersThePersistentVariablesOnce) {
  // The lengths are given explicitly so that the byte count does not depend on a terminator, and
  // the closing zero byte is built by count because a plain literal would end there. The literals
  // are split after the hex escapes because a following "F" or "a" is a hex digit and would be
  // read as part of the escape.
  Write(Path(u"PersistentVars.bin"), std::string("\x01", 1) + std::string("\x01\x04" "Name\x01" "a", 8) +
                                         std::string("\x03\x04" "Flag\x01\x01", 8) + std::string(1, '\0'));
  // The file has to be on disk before this load, since the dialog's list is expected to hold the
  // two names from it.
  Load_client_scripts();
  CTextEdit dialog;
  dialog.m_bUseVariable = 1;
  dialog.m_variable = u"Name";
  ASSERT_EQ(Run(dialog, IDD_TEXT_EDIT,
                [](HWND window) {
                  EXPECT_EQ(ui::ItemCount(window, IDC_VARIABLE), 2);
                  // With a variable in use the text box is grey and the focus starts on the
                  // variable list instead.
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_TEXT));
                  EXPECT_EQ(ui::FocusedControl(window), IDC_VARIABLE);
                  ui::ChooseItemByText(window, IDC_VARIABLE, u"Flag");
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(dialog.m_bUseVariable, 1);
  EXPECT_EQ(dialog.m_variable, CString(u"Flag"));
}

TEST_F(RuleDialogs, CopyAttributesWithModeThreeShowsTheCursorBoxAndKeepingGivesModeZero) {
  CCopyAttributes dialog;
  // Mode 3 is expected to check both the custom attributes button and the cursor box. Switching to
  // keep greys the options that belong to custom attributes, and the mode drops from 3 to 0.
  dialog.m_dwMode = 3;
  ASSERT_EQ(Run(dialog, IDD_COPY_ATTRIBUTES,
                [](HWND window) {
                  EXPECT_EQ(ui::ButtonCheck(window, IDC_CUSTOM_ATTRIBUTES), static_cast<UINT>(BST_CHECKED));
                  EXPECT_EQ(ui::ButtonCheck(window, IDC_CURSOR_ONLY), static_cast<UINT>(BST_CHECKED));
                  EXPECT_TRUE(ui::ControlVisible(window, IDC_APPLY_COLLECTION));
                  ui::ClickButton(window, IDC_KEEP_ATTRIBUTES);
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_CURSOR_ONLY));
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_DOUBLE_WIDTH));
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(dialog.m_dwMode, 0u);
}

// Each dialog opens over the middle of the window it belongs to, not at
// that window's corner over the cells a person is working on.
TEST_F(RuleDialogs, EveryDialogOpensCentredOverItsOwner) {
  // A desktop's screen, on which the owner and each dialog fit.
  qx::display::Use(qx::display::MakeHeadless(1024, 768));
  qx::window::ResetDisplaySettingsForTest();
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 200, 150, 640, 480, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  CWnd ownerWnd;
  ASSERT_TRUE(ownerWnd.Attach(owner));
  RECT area{};
  GetWindowRect(owner, &area);
  for (int id : {IDD_ADD_COLLECTION, IDD_SELECT_COLLECTION, IDD_IMPORT_CONFIRM, IDD_SCREEN_COMMENTS, IDD_RENAME_SCREEN,
                 IDD_ABOUTBOX, IDD_TEXT_EDIT, IDD_COPY_ATTRIBUTES, IDD_FIELD_VALUE, IDD_FONT_SIZE,
                 IDD_BACKGROUND_COLOR, IDD_TEXT_TO_SPEECH, IDD_TEXT_TO_SPEECH_COPY, IDD_SCRIPTING_SUPPORT,
                 IDD_CLOSING_SCRIPT, IDD_SCREEN_SIZE, IDD_VERIFY_TEXT_MATCHES, IDD_VERIFY_TEXT_DIFFERENT,
                 IDD_VERIFY_TEXT_NO_CHANGE, IDD_HOST_PROFILE, IDD_PERSISTENT_VARIABLE, IDD_STT_RESULT}) {
    SCOPED_TRACE(id);
    // A plain CDialog is built from each template id, so this checks the placement common to all
    // of them and runs no code of the derived dialog classes.
    CDialog dialog(id, &ownerWnd);
    RECT placed{};
    Run(dialog, id, [&](HWND window) {
      // The rectangle is read before EndDialog, while the window still exists. It is captured by
      // reference, which works because Run returns after the dialog has closed.
      GetWindowRect(window, &placed);
      EndDialog(window, IDCANCEL);
    });
    // One pixel of slack allows for odd sizes, where halving in whole numbers drops the half
    // pixel.
    EXPECT_NEAR((placed.left + placed.right) / 2, (area.left + area.right) / 2, 1);
    EXPECT_NEAR((placed.top + placed.bottom) / 2, (area.top + area.bottom) / 2, 1);
  }
  // The wrapper lets go of the handle first, so it no longer holds a window that the next line
  // destroys.
  ownerWnd.Detach();
  DestroyWindow(owner);
  // The display and its settings are process-wide, so a headless display of default size is put in
  // place for the tests that follow.
  qx::display::Use(qx::display::MakeHeadless());
  qx::window::ResetDisplaySettingsForTest();
}

TEST_F(RuleDialogs, FontSizeZeroShowsTheDefaultGreyedAndPointSizesStayWithin1To99) {
  CFontSize dialog;
  // A font size left at 0 means the default. The box shows 12 as a greyed hint, and OK still gives
  // back 0, not 12.
  dialog.m_nDefaultShown = 12;
  ASSERT_EQ(Run(dialog, IDD_FONT_SIZE,
                [](HWND window) {
                  EXPECT_EQ(ui::ControlText(window, IDC_POINT_SIZE), u"12");
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_POINT_SIZE));
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(dialog.m_nFontSize, 0);

  CFontSize sized;
  ASSERT_EQ(Run(sized, IDD_FONT_SIZE,
                [](HWND window) {
                  ui::ClickButton(window, IDC_POINT_SIZE_RADIO);
                  // The first OK meets 100, shows the message and leaves the dialog open. That is
                  // why a second value and a second OK can follow; 99 is the upper limit and is
                  // accepted.
                  ui::SetControlText(window, IDC_POINT_SIZE, u"100");
                  ui::ClickButton(window, IDOK);
                  ui::SetControlText(window, IDC_POINT_SIZE, u"99");
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Please enter a whole number from 1 to 99."});
  EXPECT_EQ(sized.m_nFontSize, 99);
}

TEST_F(RuleDialogs, HostProfileNamesDifferingOnlyInCaseSelectTheFirstEntry) {
  Write_profiles(folder_, {"Zeta", "alpha", "Main"});
  struct Case {
    const char* given;
    std::u16string selected;
  };
  // The list sorts to alpha, Main, Zeta. "Main" matches exactly, while "MAIN" and the empty name
  // match no entry exactly and fall back to the first, alpha. OK then writes the selected entry
  // over the given name, so "MAIN" comes back as "alpha".
  for (const Case& c : {Case{"Main", u"Main"}, Case{"MAIN", u"alpha"}, Case{"", u"alpha"}}) {
    CEditHostProfile dialog;
    std::snprintf(dialog.m_szName, sizeof dialog.m_szName, "%s", c.given);
    ASSERT_EQ(Run(dialog, IDD_HOST_PROFILE,
                  [&](HWND window) {
                    EXPECT_EQ(ui::ItemText(window, IDC_HOST_PROFILE, 0), u"alpha") << "sorted";
                    EXPECT_EQ(Selected(window, IDC_HOST_PROFILE), c.selected) << c.given;
                    ui::ClickButton(window, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(std::u16string(Wide_of_ansi(dialog.m_szName).GetString()), c.selected);
  }
  CEditHostProfile typed;
  ASSERT_EQ(Run(typed, IDD_HOST_PROFILE,
                [](HWND window) {
                  // The box also takes a name that is not in the list. Of the 70 characters typed,
                  // the first 59 come back.
                  ui::SetControlText(window, IDC_HOST_PROFILE, std::u16string(70, u'n'));
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(std::string(typed.m_szName), std::string(59, 'n')) << "a name keeps 59 characters";
}

TEST_F(RuleDialogs, ScriptListStandsInTheEditorsOrderWithAnOldStyleEntry) {
  Load_scripts();
  CScriptingSupport dialog(false);
  dialog.m_scriptName = "Say";
  // A name with old arguments is shown as one joined entry, "Say(hello,2)", next to the plain
  // "Say", and starts out selected. The parameter hint still describes Say itself.
  dialog.m_oldArguments = "hello,2";
  ASSERT_EQ(Run(dialog, IDD_SCRIPTING_SUPPORT,
                [](HWND window) {
                  std::vector<std::u16string> entries;
                  for (int i = 0; i < ui::ItemCount(window, IDC_SCRIPT); ++i)
                    entries.push_back(ui::ItemText(window, IDC_SCRIPT, i));
                  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Greet", u"Logoff", u"Say", u"Say(hello,2)"}));
                  EXPECT_EQ(ui::ControlText(window, IDC_SCRIPT), u"Say(hello,2)");
                  EXPECT_EQ(ui::ControlText(window, IDC_PARAMETER_HINT), u"text (String), times (Number)");
                  ui::ChooseItemByText(window, IDC_SCRIPT, u"Logoff");
                  EXPECT_FALSE(ui::ControlEnabled(window, IDC_PARAMETERS)) << "Logoff takes none";
                  // A typed name that matches no script brings up the error and keeps the dialog
                  // open. The old-style entry is then chosen again, and OK splits it back into the
                  // name and its arguments.
                  ui::SetControlText(window, IDC_SCRIPT, u"Missing(1)");
                  ui::ClickButton(window, IDOK);
                  ui::ChooseItemByText(window, IDC_SCRIPT, u"Say(hello,2)");
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Error:\nThe script does not exist."});
  EXPECT_EQ(dialog.m_scriptName, "Say");
  EXPECT_EQ(dialog.m_oldArguments, "hello,2");
}

TEST_F(RuleDialogs, ScriptsStandInNameOrderWithoutRegardToCase) {
  std::string bytes;
  // The scripts are written in an order that differs from the expected one, so the list cannot
  // pass by simply keeping the order of the file.
  for (const char* name : {"beta", "Alpha", "gamma"}) {
    ScriptBuilder script(name);
    script.Action(4);
    bytes += Script_bytes(script.get());
  }
  Write(Path(u"SCRIPTS.BIN"), bytes);
  Load_client_scripts();
  CScriptingSupport dialog(true);
  ASSERT_EQ(Run(dialog, IDD_CLOSING_SCRIPT,
                [](HWND window) {
                  std::vector<std::u16string> entries;
                  for (int i = 0; i < ui::ItemCount(window, IDC_SCRIPT); ++i)
                    entries.push_back(ui::ItemText(window, IDC_SCRIPT, i));
                  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
                  EXPECT_EQ(ui::ControlText(window, IDC_SCRIPT), u"Alpha") << "the first when none is named";
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(dialog.m_scriptName, "Alpha");
  // The test never sets the wait, so 500 is the dialog's own starting value passed through OK.
  EXPECT_EQ(dialog.m_dwWaitMilliseconds, 500u) << "the wait a new closing script starts with";
}

TEST_F(RuleDialogs, TextTestPositionsStayWithin1To10000) {
  CVerifyTextNoChange dialog;
  // The field counts from 0 and the box from 1, so a shown 10000 is stored as 9999. A starting
  // value of 10000 lies one past the end and comes back as 9999.
  dialog.m_nRow = 10000;
  ASSERT_EQ(Run(dialog, IDD_VERIFY_TEXT_NO_CHANGE,
                [](HWND window) {
                  EXPECT_EQ(ui::Spin(GetDlgItem(window, IDC_TEST_ROW_SPIN), 1), 10000);
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  EXPECT_EQ(dialog.m_nRow, 9999);
}

TEST_F(RuleDialogs, EditScriptsIsOfferedOnlyWhenTheEditorIsBesideTheProgram) {
  const std::u16string editor = Gridmorph_program_folder() + u"\\QUILLET.EXE";
  // A real editor may already stand in the program folder, so the first check expects whatever is
  // found there.
  const bool there = GetFileAttributesW(editor.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Each call opens a new dialog, so the button reflects the folder at that moment. No scripts are
  // loaded, which greys OK and leaves Cancel as the way out.
  auto enabled = [&] {
    CScriptingSupport dialog(true);
    bool on = false;
    Run(dialog, IDD_CLOSING_SCRIPT, [&](HWND window) {
      on = ui::ControlEnabled(window, IDC_EDIT_SCRIPTS);
      EXPECT_FALSE(ui::ControlEnabled(window, IDOK)) << "no scripts, nothing to choose";
      ui::ClickButton(window, IDCANCEL);
    });
    return on;
  };
  EXPECT_EQ(enabled(), there);
  // Going on would overwrite an existing editor and then delete it.
  if (there) return;
  Write(editor, "MZ");
  EXPECT_TRUE(enabled());
  DeleteFileW(editor.c_str());
}

TEST_F(RuleDialogs, BackgroundColorShowsTheColourOfTheLayout) {
  CBackgroundColor dialog;
  dialog.m_nBackground = 5;  // Blue
  ASSERT_EQ(Run(dialog, IDD_BACKGROUND_COLOR,
                [](HWND window) {
                  EXPECT_EQ(Selected(window, IDC_BACKGROUND), u"Blue");
                  EXPECT_EQ(ui::ButtonCheck(window, IDC_APPLY_TO_ITEMS), static_cast<UINT>(BST_CHECKED));
                  // Two clicks turn "apply to all" on and off again. The collection box must come
                  // out of this enabled and still checked, which is why the results are 1 for the
                  // collection and 0 for all.
                  ui::ClickButton(window, IDC_APPLY_ALL);
                  ui::ClickButton(window, IDC_APPLY_ALL);
                  EXPECT_TRUE(ui::ControlEnabled(window, IDC_APPLY_COLLECTION_BACKGROUND));
                  EXPECT_EQ(ui::ButtonCheck(window, IDC_APPLY_COLLECTION_BACKGROUND), static_cast<UINT>(BST_CHECKED))
                      << "stays checked";
                  ui::ClickButton(window, IDC_DEFAULT_RADIO);
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  // Choosing the default button replaces the 5 that was passed in with 0.
  EXPECT_EQ(dialog.m_nBackground, 0);
  EXPECT_EQ(dialog.m_bApplyToCollection, 1);
  EXPECT_EQ(dialog.m_bApplyToAll, 0);
}

}  // namespace
}  // namespace qx::test::gridmorph
