// The key dialogs in front of a person: the application object's windows
// on the sdl display of a desktop in memory (Xvfb), the keys pressed on
// that desktop (XTest) as a person presses them. What the display showed is
// kept beside the test's scratch files (editor.png, sticky.png,
// keytest.png, picker.png).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "client/display/key_picker.h"
#include "client/display/key_test.h"
#include "client/display/keymap_editor.h"
#include "client/runtime/resource_ids.h"
#include "client/shell/startup.h"
#include "tests/client/shell/key_app_on_sdl.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The machine's faces before any font is made, as the client program
// registers them at its start.
const int kMachineFaces = qx::gdi::RegisterMachineFonts();

std::string Narrow(const std::u16string& text) { return qx::NarrowUtf8(text); }

// Each test drives the dialogs from both sides: setup calls reach the controls directly, while the
// keys under test go through the desktop and arrive some time later. That is why every key press
// is followed by a wait on what the dialog shows.
class KeymapOnSdl : public qx::test::KeyAppOnSdl {
 protected:
  void SetUp() override {
    KeyAppOnSdl::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it is checked
    // again here before the files are touched.
    if (IsSkipped() || HasFatalFailure()) return;
    InstallShippedFiles();
    Load_keymap_files();
  }
  // The key test walk leaves its dialog open, so it is closed here while the application still
  // stands.
  void BeforeAppTeardown() override {
    Save_device_keymap(FALSE);
    Close_key_test();
  }

  // A person's keys on the desktop: taps, and keys held around a tap.
  void Tap(KeySym key) { desktop_->x.Tap(key); }
  // The modifier goes down before the tap and up after it, so the tapped key arrives as a
  // combination.
  void Tap_with(KeySym modifier, KeySym key) {
    desktop_->x.Key(modifier, true);
    Tap(key);
    desktop_->x.Key(modifier, false);
  }
  // Keeps what the display shows now as `picture`.
  void Keep(const std::string& picture) {
    // Without RDW_INVALIDATE this paints only what is already waiting to be painted, children
    // included, so that the snapshot copied below is not behind the dialog's state.
    RedrawWindow(GetForegroundWindow(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    qx::display::WaitUntilShown(10000);
    // The copy reports its failure here instead of throwing, and nobody reads it: a picture that
    // cannot be kept does not fail the test.
    std::error_code ignored;
    std::filesystem::copy_file(desktop_->snapshot, desktop_->folder + "/" + picture,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  std::string Text(HWND dialog) { return Narrow(qx::ui::ControlText(dialog, IDC_KEYMAP_TEXT)); }
  std::string Saved() { return ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\KeyMap.asc"); }
};

TEST_F(KeymapOnSdl, TheEditorMapsAKeyCombinationPressedOnTheDesktop) {
  Open_keymap_editor(-1, 0);
  HWND editor = Keymap_editor_dialog();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_EMULATION, u"5250"));
  ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_KEY_LIST, u"Field Exit"));
  ASSERT_TRUE(qx::ui::ClickButton(editor, IDC_KEYMAP_MAP_KEY));
  // The click on the map button is worked off before the key comes, so that the editor is already
  // waiting for it.
  Pump();
  Tap_with(XK_Shift_L, XK_F1);
  // A find result of 0 means the text starts with these words.
  ASSERT_TRUE(Until([&] { return Text(editor).find("Key Detected:") == 0; })) << Text(editor);
  EXPECT_THAT(Text(editor), StartsWith("Key Detected:  Shift + F1 (Key 0x70)\r\n\r\n"));
  EXPECT_THAT(Text(editor), HasSubstr("5250 - Shift + F1 (Key 0x70)\r\n"));
  Keep("editor.png");
  ASSERT_TRUE(qx::ui::ClickButton(editor, IDOK));
  Pump();
  EXPECT_EQ(Keymap_editor_dialog(), nullptr);
  // 0x70 is VK_F1 and 0x000D the code of Field Exit. The line has to stand in the [SHIFT] section
  // of {5250}, the emulation chosen above.
  EXPECT_THAT(Saved(), HasSubstr("\r\n{5250}\r\n[SHIFT]\r\n0x70 = 0x000D // Shift + F1 -> Field Exit\r\n"));
  // The mapping is also in force in memory after OK, without loading the file again.
  EXPECT_EQ(g_KeyTables[kKeyScope5250].keys[kKeysShift][VK_F1], 0x0Du);
  EXPECT_THAT(Taken(), IsEmpty());
}

TEST_F(KeymapOnSdl, ShiftHeldThroughEnterIsADeviceStickyKey) {
  Open_keymap_editor(-1, 0);
  HWND editor = Keymap_editor_dialog();
  ASSERT_TRUE(qx::ui::ChooseItemByText(editor, IDC_KEYMAP_KEY_LIST, u"* Shift"));
  ASSERT_TRUE(qx::ui::ClickButton(editor, IDC_KEYMAP_MAP_KEY));
  Pump();
  // Tap_with would let Shift go at once; here it stays down until the editor has reported the
  // sticky key.
  desktop_->x.Key(XK_Shift_L, true);
  Tap(XK_Return);
  ASSERT_TRUE(Until([&] { return Text(editor).find("Device sticky key detected.") == 0; })) << Text(editor);
  desktop_->x.Key(XK_Shift_L, false);
  EXPECT_EQ(Text(editor), "Device sticky key detected.\r\n\r\nShift is a device sticky key.\r\n");
  Keep("sticky.png");
  ASSERT_TRUE(qx::ui::ClickButton(editor, IDOK));
  EXPECT_THAT(Saved(), HasSubstr("SHIFT = TRUE\r\n"));
}

TEST_F(KeymapOnSdl, TheKeyTestWalksItsItemsWithTheKeysOfAUsLayout) {
  // This replaces the key map loaded in SetUp, hence the second load. 0x74 is VK_F5, so Ctrl+F5
  // gives 0x2000, which the Diagnostics item below expects.
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\KeyMap.asc", "// Ours\r\n[CONTROL]\r\n0x74 = 0x2000\r\n");
  Load_keymap_files();
  Open_key_test();
  HWND test = Key_test_dialog();
  ASSERT_NE(test, nullptr);
  auto selected = [&] { return Narrow(qx::ui::ControlText(test, IDC_KEYMAP_KEY_LIST)); };
  ASSERT_TRUE(qx::ui::ChooseItemByText(test, IDC_KEYMAP_KEY_LIST, u"All - Lower-Case A"));
  ASSERT_TRUE(qx::ui::ClickButton(test, IDC_KEY_TEST_TEST));
  Pump();
  for (KeySym letter : {XK_a, XK_b, XK_c}) {
    // A right key moves the selection to the next item. Waiting for that change keeps the next
    // letter from being judged against the old item: a, b and c lead from A to D.
    const std::string before = selected();
    Tap(letter);
    ASSERT_TRUE(Until([&] { return selected() != before; })) << Text(test);
  }
  EXPECT_EQ(selected(), "All - Lower-Case D");
  EXPECT_THAT(Text(test), StartsWith("Test Succeeded!\r\nWaiting for key combination....\r\n"));
  ASSERT_TRUE(qx::ui::ChooseItemByText(test, IDC_KEYMAP_KEY_LIST, u"All - F11"));
  // Shift+F1 is accepted for the F11 item, which the move on to F12 shows.
  Tap_with(XK_Shift_L, XK_F1);
  ASSERT_TRUE(Until([&] { return selected() == "All - F12"; })) << Text(test);
  // Ctrl+F5 is Diagnostics in this device's key map.
  ASSERT_TRUE(qx::ui::ChooseItemByText(test, IDC_KEYMAP_KEY_LIST, u"All - Diagnostics"));
  Tap_with(XK_Control_L, XK_F5);
  ASSERT_TRUE(Until([&] { return selected() == "All - Keyclicks On/Off"; })) << Text(test);
  // A wrong key: the item stays and the text says what came.
  Tap_with(XK_Control_L, XK_F6);
  ASSERT_TRUE(Until([&] { return Text(test).find("Key detection failure!") == 0; })) << Text(test);
  // 0x2500 is the code of Keyclicks On/Off, the item the previous step moved on to.
  EXPECT_THAT(Text(test), StartsWith("Key detection failure!\r\nReceived 0x6300 instead of 0x2500\r\n"));
  Keep("keytest.png");
  // The euro sign is a character no key of the layout gives.
  ASSERT_TRUE(qx::ui::ChooseItemByText(test, IDC_KEYMAP_KEY_LIST, u"All - Euro Sign (U+20AC)"));
  qx::window::InjectCharacter(0x20AC);
  ASSERT_TRUE(Until([&] { return selected() == "All - Pound Sign (U+00A3)"; })) << Text(test);
  EXPECT_THAT(Taken(), IsEmpty());
}

TEST_F(KeymapOnSdl, ThePickerShowsTheKeyAndItsModifier) {
  qx::ui::HoldDialogs hold;
  // Neither value is a real choice, so the checks at the end can tell whether the picker wrote to
  // them.
  int key = -1;
  BYTE modifier = 0;
  // The picker returns only when its dialog ends, so it runs on a thread of its own while this one
  // presses the keys.
  std::thread picker([&] { Pick_key_assignment(nullptr, Get_resource_module(), u"Hot Key", &key, &modifier); });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_KEY_PICKER));
  ASSERT_NE(dialog, nullptr);
  auto shown = [&] { return Narrow(qx::ui::ControlText(dialog, IDC_KEY_PICKER_FIELD)); };
  EXPECT_EQ(shown(), "Unassigned");
  // Keys pressed before a window is on the desktop would not reach the dialog.
  qx::test::WaitFor([&] { return desktop_->x.Shown() != 0; });
  Tap_with(XK_Control_L, XK_F5);
  EXPECT_TRUE(qx::test::WaitFor([&] { return shown() == "<Ctrl><F5>"; })) << shown();
  Keep("picker.png");
  // Three modifiers held with no other key clear the <Ctrl><F5> shown before. They stay down until
  // the field has been read.
  desktop_->x.Key(XK_Shift_L, true);
  desktop_->x.Key(XK_Control_L, true);
  desktop_->x.Key(XK_Alt_L, true);
  EXPECT_TRUE(qx::test::WaitFor([&] { return shown() == "Unassigned"; })) << shown();
  desktop_->x.Key(XK_Alt_L, false);
  desktop_->x.Key(XK_Control_L, false);
  desktop_->x.Key(XK_Shift_L, false);
  qx::ui::ClickButton(dialog, IDCANCEL);
  // The thread writes through references to key and modifier, so they are read only after it has
  // ended. Cancel must leave both as they were.
  picker.join();
  EXPECT_EQ(key, -1);
  EXPECT_EQ(modifier, 0);
}

}  // namespace
