// The VT key encoders: keys in, bytes to the host out, per terminal class,
// cursor-key and keypad mode, 7-bit and 8-bit form and block mode.
#include <string>

#include "client/emulation/vt_keys.h"
#include "client/peripherals/usage_counters.h"
#include "client/shell/screen_text.h"
#include "tests/client/emulation/vt_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

using VtKeysTest = VtTest;

// Checks the bytes that Process_vt_key sends for a key, and what the key does to the screen, the
// keyboard lock and the counters. The encoder table runs through one test that writes the modes
// straight into the session's record; the later tests mostly set them as a host or the
// configuration would. These values are single bits, so a case can join several with |, and they
// mean nothing outside this test.
enum Mode : unsigned {
  kNone = 0,
  kEightBit = 1,
  kCursorKeys = 2,
  kKeypad = 4,
  kBlock = 8,
  kNewLine = 16,
  kTermination = 32,  // DECTTC 4: CR
};

// The expected bytes are a std::string because the NUL key's answer is one zero byte, which a C
// string would show as empty. An empty string means the key sends nothing.
struct KeyCase {
  const char* name;
  int terminalClass;
  unsigned modes;
  WORD key;
  std::string bytes;
};

// Function keys of a group lie 0x0100 apart, so kVtKeyF1 + 0x0500 is F6 and kVtKeyShiftF1 + 0x0400
// is F15. In the 8-bit form 0x9B stands for ESC [ and 0x8F for ESC O. Some literals are split, as
// in "\x9b" "B", because a hex escape takes every hex digit after it and would swallow the B; page
// down spells out 6 and ~ in hex for the same reason.
const KeyCase kKeyCases[] = {
    // Cursor keys by the cursor-key mode.
    {"up", VT_CLASS_VT220, kNone, kVtKeyUp, "\x1b[A"},
    {"up, cursor keys", VT_CLASS_VT220, kCursorKeys, kVtKeyUp, "\x1bOA"},
    {"down 8-bit", VT_CLASS_VT220, kEightBit, kVtKeyDown, "\x9b" "B"},
    {"right 8-bit, cursor keys", VT_CLASS_VT220, kEightBit | kCursorKeys, kVtKeyRight, "\x8f" "C"},
    {"left on VT100", VT_CLASS_VT100, kNone, kVtKeyLeft, "\x1b[D"},
    {"left on VT100, cursor keys", VT_CLASS_VT100, kCursorKeys, kVtKeyLeft, "\x1bOD"},
    // Tab, back tab, Return and the keypad Enter.
    {"tab", VT_CLASS_VT220, kNone, kVtKeyTab, "\t"},
    {"back tab", VT_CLASS_VT220, kNone, kVtKeyBackTab, "\x1b[Z"},
    {"back tab 8-bit", VT_CLASS_VT220, kEightBit, kVtKeyBackTab, "\x9bZ"},
    {"return", VT_CLASS_VT220, kNone, kVtKeyReturn, "\r"},
    {"return in new-line mode", VT_CLASS_VT220, kNewLine, kVtKeyReturn, "\r\n"},
    {"keypad enter", VT_CLASS_VT220, kNone, kVtKeyKeypadEnter, "\r"},
    {"keypad enter, application", VT_CLASS_VT220, kKeypad, kVtKeyKeypadEnter, "\x1bOM"},
    {"keypad enter, application 8-bit", VT_CLASS_VT220, kKeypad | kEightBit, kVtKeyKeypadEnter,
     "\x8fM"},
    // The VT220 editing keypad.
    {"home", VT_CLASS_VT220, kNone, kVtKeyHome, "\x1b[1~"},
    {"insert", VT_CLASS_VT220, kNone, kVtKeyInsert, "\x1b[2~"},
    {"delete", VT_CLASS_XTERM, kNone, kVtKeyDelete, "\x1b[3~"},
    {"end", VT_CLASS_VT220, kNone, kVtKeyEnd, "\x1b[4~"},
    {"page up", VT_CLASS_VT220, kNone, kVtKeyPageUp, "\x1b[5~"},
    {"page down 8-bit", VT_CLASS_VT220, kEightBit, kVtKeyPageDown, "\x9b\x36\x7e"},
    // VT220 function keys.
    {"F1", VT_CLASS_VT220, kNone, kVtKeyF1, "\x1bOP"},
    {"F4 8-bit", VT_CLASS_VT220, kEightBit, kVtKeyF1 + 0x0300, "\x8fS"},
    {"F5 outside block mode", VT_CLASS_VT220, kNone, kVtKeyF1 + 0x0400, ""},
    {"F5 in block mode", VT_CLASS_VT220, kBlock, kVtKeyF1 + 0x0400, "\x1bOT"},
    {"F6", VT_CLASS_VT220, kNone, kVtKeyF1 + 0x0500, "\x1b[17~"},
    {"F10", VT_CLASS_VT220, kNone, kVtKeyF10, "\x1b[21~"},
    {"F11", VT_CLASS_VT220, kNone, kVtKeyShiftF1, "\x1b[23~"},
    {"F15", VT_CLASS_VT220, kNone, kVtKeyShiftF1 + 0x0400, "\x1b[28~"},
    {"F20", VT_CLASS_VT220, kNone, kVtKeyShiftF10, "\x1b[34~"},
    {"F6 8-bit in block mode with a termination", VT_CLASS_VT220, kEightBit | kBlock | kTermination,
     kVtKeyF1 + 0x0500, "\x9b" "17~\r"},
    {"F6 7-bit in block mode with a termination", VT_CLASS_VT220, kBlock | kTermination,
     kVtKeyF1 + 0x0500, "\x1b[17~"},
    // VT100 function keys.
    {"VT100 F1", VT_CLASS_VT100, kNone, kVtKeyF1, "\x1bOP"},
    {"VT100 F4", VT_CLASS_VT100, kNone, kVtKeyF1 + 0x0300, "\x1bOS"},
    {"VT100 F5", VT_CLASS_VT100, kNone, kVtKeyF1 + 0x0400, ""},
    {"VT100 shifted F1", VT_CLASS_VT100, kNone, kVtKeyShiftF1, "\x1b"},
    {"VT100 shifted F2", VT_CLASS_VT100, kNone, kVtKeyShiftF1 + 0x0100, "\x08"},
    {"VT100 shifted F3", VT_CLASS_VT100, kNone, kVtKeyShiftF1 + 0x0200, "\n"},
    {"VT100 home", VT_CLASS_VT100, kNone, kVtKeyHome, ""},
    // Characters.
    {"letter", VT_CLASS_VT220, kNone, 'a', "a"},
    {"a key with a scan code only", VT_CLASS_VT220, kNone, 0x3100, ""},
    {"the NUL key", VT_CLASS_VT220, kNone, kVtKeyNul, std::string(1, '\0')},
};

TEST_F(VtKeysTest, EncodersByClassAndMode) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    // A new session for each case keeps the modes of one case out of the next. The modes are
    // written after Start because they live in the record it returns.
    ScreenVthp* record = Start(c.terminalClass);
    record->settings.eight_bit_controls = (c.modes & kEightBit) ? 1 : 0;
    record->cursor_key_mode = (c.modes & kCursorKeys) ? 1 : 0;
    record->keypad_mode = (c.modes & kKeypad) ? 1 : 0;
    record->new_line_mode = (c.modes & kNewLine) ? 1 : 0;
    record->termination_byte = (c.modes & kTermination) ? 0x0D : 0;
    // Unlike the modes above, block mode is written only when asked for; other cases keep what
    // Start set.
    if (c.modes & kBlock) {
      record->block_mode = 1;
      record->private_mode_14 = 0;  // a Return would only ask for transfer
    }
    Process_vt_key(0, c.key);
    EXPECT_EQ(c.bytes, Sent());
  }
}

TEST_F(VtKeysTest, ModesSetByTheHostChangeTheKeys) {
  Start();
  Process_vt_key(0, kVtKeyUp);
  Feed("\x1b[?1h");
  Process_vt_key(0, kVtKeyUp);
  Feed("\x1b=");
  Process_vt_key(0, kVtKeyKeypadEnter);
  Feed("\x1b[20h");
  Feed("\x1b>");
  Process_vt_key(0, kVtKeyReturn);
  // Sent() gathers all four keys, so one comparison checks them in order: Up before and after the
  // cursor-key mode, Enter in keypad mode, then Return with the line feed that new-line mode adds.
  EXPECT_EQ("\x1b[A\x1bOA\x1bOM\r\n", Sent());
}

TEST_F(VtKeysTest, BackspaceAndDeleteSwap) {
  // Cleared before Start so that the session begins without the swap, and the first two keys go
  // out unchanged as 08 7F. Resetting mode 67 then turns the swap on, and the same keys give 7F
  // 08.
  g_VthpConfig.settings.backspace_delete_swap = 0;  // the configuration's swap off
  Start();
  Process_vt_key(0, 0x08);
  Process_vt_key(0, 0x7F);
  Feed("\x1b[?67l");
  Process_vt_key(0, 0x08);
  Process_vt_key(0, 0x7F);
  EXPECT_EQ(std::string("\x08\x7f\x7f\x08"), Sent());
}

TEST_F(VtKeysTest, KeyboardActionModeLocksTheKeyboard) {
  Start();
  Feed("\x1b[2h");
  // Counting starts after the lock is set, so the one beep expected below belongs to the refused
  // key.
  Reset_beep_counts();
  Process_vt_key(0, 'x');
  EXPECT_EQ("", Sent());
  EXPECT_EQ(1, Error_beep_count());
  EXPECT_EQ(2, Message_hold_level());
  // The soft-reset key still goes through and unlocks.
  Process_vt_key(0, kVtKeySoftReset);
  Process_vt_key(0, 'x');
  EXPECT_EQ("x", Sent());
}

TEST_F(VtKeysTest, HostLockPassesOnlyTheSoftReset) {
  ScreenVthp* record = Start();
  // Set on the record directly, this lock is separate from the keyboard action mode of the test
  // above.
  record->host_keyboard_lock = 1;
  Reset_beep_counts();
  Process_vt_key(0, 'x');
  Process_vt_key(0, kVtKeyHardReset);
  EXPECT_EQ(1, record->host_keyboard_lock);
  // Refused as by a locked keyboard, with a beep each: never dropped unseen.
  EXPECT_EQ(2, Error_beep_count());
  EXPECT_EQ("", Sent());
  Process_vt_key(0, kVtKeySoftReset);
  EXPECT_EQ(0, record->host_keyboard_lock);
  // A different letter from the refused one, so an 'x' held back and sent late would show in the
  // result.
  Process_vt_key(0, 'y');
  EXPECT_EQ("y", Sent());
}

TEST_F(VtKeysTest, HardResetClearsTheScreen) {
  Start();
  // Leaves two things for the hard reset to undo: text on row 0 and the cursor-key mode. Up
  // sending ESC [ A instead of ESC O A shows that the mode is gone too.
  Feed("TEXT\x1b[?1h");
  Process_vt_key(0, kVtKeyHardReset);
  EXPECT_EQ("", Row(0));
  Process_vt_key(0, kVtKeyUp);
  EXPECT_EQ("\x1b[A", Sent());
}

TEST_F(VtKeysTest, LineEraseKeyTakesTheHeldLineBack) {
  // With local line editing the typed characters appear on the screen but wait for Return before
  // they are sent. The erase key therefore removes "ab" from both the row and the held line, and
  // the host gets only "c" and the CR.
  g_VthpConfig.local_line_editing = 1;
  g_VthpConfig.line_erase_key = 0x15;
  Start();
  Process_vt_key(0, 'a');
  Process_vt_key(0, 'b');
  EXPECT_EQ("ab", Row(0));
  Process_vt_key(0, 0x15);
  EXPECT_EQ("", Row(0));
  Process_vt_key(0, 'c');
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("c\r", Sent());
}

TEST_F(VtKeysTest, ReturnInBlockModeTransmitsInsteadOfCr) {
  Start();
  Feed("\x1b[=1l");  // block mode; a soft reset's transfer modes send every cell
  Feed("\x1b[?11h");  // the cursor row only
  Feed("AB");
  Process_vt_key(0, kVtKeyReturn);
  // The whole 80-column row is sent: two letters, 78 blanks for the cells never written, then the
  // CR. Outside block mode Return would send the CR alone.
  EXPECT_EQ("AB" + std::string(78, ' ') + "\r", Sent());
}

TEST_F(VtKeysTest, ReturnCountsATransaction) {
  Start();
  // The count is compared with its value before the first key, so the test needs no particular
  // starting value, and a letter that counted as a transaction would make the difference 2.
  DWORD before = Get_transaction_count(0);
  Process_vt_key(0, 'a');
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ(before + 1, Get_transaction_count(0));
}

}  // namespace
}  // namespace qx::test
