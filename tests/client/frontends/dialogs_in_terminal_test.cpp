// The client's dialogs on the text display, in the terminal a person most
// often has (80x24, tmux), used with keys alone (and the mouse where the
// terminal reports it): every item of the options
// menu on a connected session shows its dialog and gives the session back
// on Escape, a host profile is added through Host Profiles and connected
// through the host chooser, a key changed in the Keymap Editor takes
// effect, and three dialogs are drawn as their golden panes show.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/config/termcfg_writer.h"
#include "tests/client/frontends/dialogs_in_terminal.h"

namespace qx::test {
namespace {

// A VT host that keeps on its top line every byte it has read, in hex.
constexpr char kByteHost[] =
    "stty raw -echo\nclear\necho QX-READY\nall=\n"
    "while :; do all=$all$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
    "printf '\\033[H\\033[KQX-BYTES[%s]' \"$all\"; done\n";
// A Linux shell's prompt (bash with its line editing, or sh with the
// terminal's own), as a person logs in to.
constexpr char kBashHost[] = "echo QX-READY\nPS1='QX-PROMPT$ ' exec bash --norc --noprofile -i\n";
constexpr char kShHost[] = "echo QX-READY\nPS1='QX-PROMPT$ ' exec sh -i\n";
// A VT host that does not echo, and says each line it reads.
constexpr char kLineHost[] = "stty -echo\necho QX-READY\nwhile read l; do echo \"QX-GOT[$l]\"; done\n";

// Every item of the options menu on a connected session: a dialog shows its
// title and controls in the pane (after the password where the item asks
// for one), and Escape gives the session back, so that the next key typed
// reaches the host; an item that shows no dialog of its own (the on-screen
// keyboard, Fixed Origin) leaves the keys with the host too.
TEST_F(DialogsInTerminal, EveryItemOfTheOptionsMenuShowsItselfAndEscapeGivesTheSessionBack) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  struct Item {
    const char* name;
    const char* password;  // asked once: the client remembers it a while
    std::vector<std::string> shown;
    int escapes;  // how many Escapes close what it shows (a pop-up's and the menu's)
    std::string typed = {};  // typed at the start of the field showing shown[2], clicked: wide characters take two cells
  } items[] = {
      {"Emulation", "DRAVEN", {"\u2500 vt Settings \u2500", "[VT Options]", "[ ] Auto wrap", "< OK >", "[ Cancel ]"}, 1},
      {"Current Config", nullptr, {"\u2500 vt Settings \u2500", "[Screen Font]", "Font:", "Margins"}, 1},
      {"Host Settings", nullptr, {"\u2500 vt Settings \u2500", "[Screen Font]", "Size:"}, 1},
      {"Host Profiles", "PLUMOX", {"\u2500 Host Profiles \u2500", "vt", "[ Add ]", "[ Delete ]", "[ Close ]"}, 1},
      {"Scripting", "PLUMOX", {"\u2500 Scripts \u2500", "List view", "[ Import ]", "< Done >"}, 1},
      {"Screen Capture", nullptr, {"\u2500 Screen Capture File \u2500", "Name:", "ScreenCapture.qxtsc", "< Save >"}, 1,
       "\u6F22\u5B57"},
      {"Modify Keymaps", nullptr, {"\u2500 Keymap Editor \u2500", "Emulation Type:", "[ Map Key ]", "Show All Keys"}, 1},
      {"Test Keymaps", nullptr, {"\u2500 Key Test \u2500", "[ Test Key ]", "[ Skip Key ]", "[ Close ]"}, 1},
      {"About", nullptr, {"\u2500 About \u2500", "[About]", "Sablirox Version:", "< OK >"}, 1},
      {"Emulation Keyboard", nullptr, {"\u2500 Telnet VT \u2500", "Ctrl+\\ choose a key"}, 0},
      {"Emulation Keyboard", nullptr, {}, 0},
      {"Numeric Keyboard", nullptr, {"\u2500 Numeric \u2500", "Ctrl+\\ choose a key"}, 0},
      {"Numeric Keyboard", nullptr, {}, 0},
      {"Fixed Origin", nullptr, {}, 0},
      {"Terminal Settings", "DRAVEN", {"\u2500 vt Settings \u2500", "[Printer]", "Model:", "[x] RTS/CTS", "< OK >"}, 1},
      {"Scripts", nullptr, {"Run Script", "Running Scripts", "Start Capture", "Capture Fields"}, 2},
  };
  char key = 'a';
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    ASSERT_TRUE(Choose(item.name));
    // The client remembers a password a while: asked for or not.
    if (item.password && WaitFor([&] {
          return tmux_.Shows("\u2500 Password \u2500") || tmux_.Shows(item.shown.front());
        }) && tmux_.Shows("\u2500 Password \u2500")) {
      ASSERT_TRUE(Password(item.password));
    }
    for (const std::string& text : item.shown)
      EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(text); })) << text << "\n" << tmux_.Capture() << device_.Log();
    if (!item.typed.empty()) {
      // A click on the field's text gives it the focus, as a tap does.
      const auto [row, column] = Where_in_pane(tmux_, item.shown[2]);
      ASSERT_GE(row, 0) << tmux_.Capture();
      Click_in_pane(tmux_, row, column);
      tmux_.SendKeys({"Home"});
      const std::string start = std::to_string(column) + "," + std::to_string(row);
      EXPECT_TRUE(WaitFor([&] { return tmux_.Cursor() == start; })) << tmux_.Cursor() << "\n" << tmux_.Capture();
      tmux_.SendKeys({"-l", item.typed});
      EXPECT_TRUE(WaitFor([&] { return tmux_.Shows(item.typed + item.shown[2]); })) << tmux_.Capture();
      EXPECT_EQ(tmux_.Cursor(), std::to_string(column + 4) + "," + std::to_string(row))
          << "the cursor after two wide characters:\n" << tmux_.Capture();
    }
    for (int i = 0; i < item.escapes; ++i) {
      // A person sees each Escape taken before pressing the next: two at
      // once reach the client as one Alt+Escape, as in any terminal.
      tmux_.SendKeys({"Escape"});
      if (i == 0) {
        EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows(item.shown.front()); })) << tmux_.Capture();
      }
    }
    EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2500 Options \u2500"); })) << tmux_.Capture();
    EXPECT_TRUE(KeyReachesTheHost(key++));
  }
}

// The terminal's mouse where a stylus would tap: a click on the host screen
// places the cursor there, one on a menu line takes that item, one on a
// dialog's button presses it, and one on an item of a combo box's dropped
// list chooses it.
TEST_F(DialogsInTerminal, AClickGoesWhereATapWould) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(Click_in_pane(tmux_, 10, 20));
  EXPECT_TRUE(WaitFor([&] { return tmux_.Cursor() == "20,10"; })) << tmux_.Cursor() << "\n" << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"C-]"}));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Options \u2500"); })) << tmux_.Capture();
  const auto [itemRow, itemColumn] = Where_in_pane(tmux_, " Screen Capture ");
  ASSERT_GE(itemRow, 0) << tmux_.Capture();
  Click_in_pane(tmux_, itemRow, itemColumn + 1);
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Screen Capture File \u2500") && tmux_.Shows("[ Cancel ]"); }))
      << tmux_.Capture();
  const auto [cancelRow, cancelColumn] = Where_in_pane(tmux_, "[ Cancel ]");
  Click_in_pane(tmux_, cancelRow, cancelColumn + 2);
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2500 Screen Capture File \u2500"); })) << tmux_.Capture();
  EXPECT_TRUE(KeyReachesTheHost('m'));

  // vt Settings from Host Settings fills the device's screen down to the
  // input panel: its combo box's dropped list takes the item clicked, and a
  // click beside the list closes it as it was.
  ASSERT_TRUE(Choose("Host Settings"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Size:") && tmux_.Shows("[ Cancel ]"); })) << tmux_.Capture();
  const int sizeRow = RowWith({"Size:", " 12 ", "\u25BC"});
  ASSERT_GE(sizeRow, 0) << tmux_.Capture();
  const int sizeColumn = Where_in_pane(tmux_, "Size:").second + 16;
  for (const bool choose : {true, false}) {
    SCOPED_TRACE(choose ? "an item" : "beside the list");
    ASSERT_TRUE(Click_in_pane(tmux_, sizeRow, sizeColumn));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2502  9 "); })) << tmux_.Capture();
    ASSERT_TRUE(choose ? Click_on_text(tmux_, "\u2502  9 ", 3) : Click_on_text(tmux_, "Margins", 2));
    EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2502  9 "); })) << tmux_.Capture();
    EXPECT_TRUE(WaitFor([&] { return RowWith({"Size:", " 9 ", "\u25BC"}) == sizeRow; })) << tmux_.Capture();
  }
  // A button is pressed where the pane shows it, wherever it lies on the
  // screen: vt Settings' Cancel just above the input panel, About's OK past
  // the screen's left edge.
  struct Press {
    const char* item;  // what opens the dialog, when it is not open yet
    const char* title;
    const char* button;
    char then;  // a key that reaches the host once the dialog is gone
  } presses[] = {{nullptr, "\u2500 vt Settings \u2500", "[ Cancel ]", 'n'}, {"About", "\u2500 About \u2500", "< OK >", 'o'}};
  for (const Press& press : presses) {
    SCOPED_TRACE(press.title);
    if (press.item) {
      ASSERT_TRUE(Choose(press.item));
    }
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(press.title) && tmux_.Shows(press.button); })) << tmux_.Capture();
    ASSERT_TRUE(Click_on_text(tmux_, press.button, 2));
    EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows(press.title); })) << tmux_.Capture();
    EXPECT_TRUE(KeyReachesTheHost(press.then));
  }
}

// A host profile added through Host Profiles with keys alone, then reached
// through the host chooser that Return on "[Enter] to Connect" opens when
// there are several.
TEST_F(DialogsInTerminal, AHostAddedWithKeysIsConnectedThroughTheHostChooser) {
  const unsigned short port = hosts_.Telnetd(kEchoingHost);
  if (!port) GTEST_FAIL() << kMissingHost;
  const RefusingLoopbackPort elsewhere;
  device_.Profiles({{"elsewhere", "127.0.0.1", elsewhere.Port(), "VT220"}});
  StartAddingAHost();
  if (HasFatalFailure() || IsSkipped()) return;
  tmux_.SendKeys({"-l", "loop"});
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"-l", "127.0.0.1"});
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"-l", std::to_string(port)});
  // The terminal type from its dropped list, by its letter.
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"M-Down"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("IBM-3477-FG"); })) << tmux_.Capture();
  tmux_.SendKeys({"V"});
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("VT220"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Host Profiles \u2500") && tmux_.Shows("loop"); }))
      << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("Host Profiles"); })) << tmux_.Capture();
  EXPECT_NE(ReadWholeFile(device_.ProgramFolder() + "/Config/profiles.dat").find("server_alias_name=loop"),
            std::string::npos);

  // With two profiles, Return on "[Enter] to Connect" opens the chooser.
  ASSERT_TRUE(tmux_.Shows("[Enter] to Connect")) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Select Host \u2500"); })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("elsewhere")) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("< Select >")) << tmux_.Capture();
  // "loop" follows "elsewhere".
  tmux_.SendKeys({"Down"});
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  EXPECT_TRUE(KeyReachesTheHost('k'));
}

// Arrowing through the host types past WEB and back, as a person looks
// through the list, keeps the address and port typed and leaves the keys in
// the list; the profile is saved with them.
TEST_F(DialogsInTerminal, ArrowingThroughTheTypesPastWebKeepsWhatWasTyped) {
  StartAddingAHost();
  if (HasFatalFailure() || IsSkipped()) return;
  tmux_.SendKeys({"-l", "loop"});
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"-l", "127.0.0.9"});
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"-l", "2424"});
  tmux_.SendKeys({"Tab"});
  // VT220 by its letter, then down the list: VT100, then WEB (the last).
  tmux_.SendKeys({"V"});
  ASSERT_TRUE(WaitFor([&] { return CursorRow().find("VT220") != std::string::npos; })) << tmux_.Capture();
  tmux_.SendKeys({"Down"});
  ASSERT_TRUE(WaitFor([&] { return CursorRow().find("VT100") != std::string::npos; })) << tmux_.Capture();
  tmux_.SendKeys({"Down"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("http://"); })) << tmux_.Capture();
  EXPECT_TRUE(WaitFor([&] { return CursorRow().find("WEB") != std::string::npos; }))
      << "the keys left the list:\n" << tmux_.Capture();
  // Back up to VT100: what was typed is there, and the keys stay in the list.
  tmux_.SendKeys({"Up"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("http://"); })) << tmux_.Capture();
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("127.0.0.9") && tmux_.Shows("2424") && tmux_.Shows("loop"); }))
      << tmux_.Capture();
  EXPECT_TRUE(WaitFor([&] { return CursorRow().find("VT100") != std::string::npos; })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Host Profiles \u2500") && tmux_.Shows("loop"); }))
      << tmux_.Capture();
  const std::string saved = ReadWholeFile(device_.ProgramFolder() + "/Config/profiles.dat");
  EXPECT_NE(saved.find("server_ip_address=127.0.0.9"), std::string::npos) << saved;
  EXPECT_NE(saved.find("port_number=2424"), std::string::npos) << saved;
  EXPECT_NE(saved.find("telnet_terminal_type=VT100"), std::string::npos) << saved;
}

// A host being added (the Host Profile dialog up, a name typed) when the
// terminal goes away, or when SIGTERM comes: nobody is left to answer, so
// the client ends, without asking its exit password, and saves no profile
// that nobody confirmed.
TEST_F(DialogsInTerminal, TheClientWithADialogUpEndsOnAHangUpOrSigterm) {
  std::ofstream(device_.ProgramFolder() + "/Config/TERMCFG.BIN", std::ios::binary) << Termcfg_file({{0, 139, "Bye"}});
  for (const bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp ? "hang-up" : "SIGTERM");
    std::remove((device_.Folder() + "/client.pid").c_str());  // the last client's
    StartAddingAHost();
    if (HasFatalFailure() || IsSkipped()) return;
    tmux_.SendKeys({"-l", "halfway"});
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("halfway"); })) << tmux_.Capture();
    const std::string profiles = device_.ProgramFolder() + "/Config/profiles.dat";
    const std::string before = ReadWholeFile(profiles);
    const pid_t client = Client_in_terminal_pid(pidFile_);
    if (hangUp) tmux_.Stop();
    else ASSERT_EQ(kill(client, SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(client); })) << "the client outlives its terminal or SIGTERM";
    if (!ProcessEnded(client)) kill(client, SIGKILL);
    EXPECT_EQ(ReadWholeFile(profiles), before);
  }
}

// While a message box waits for its answer the menu key opens no menu over
// it: the next key answers the box.
TEST_F(DialogsInTerminal, TheMenuKeyOpensNoMenuOverAWaitingBox) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(Choose("Disconnect Session 1"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Are you sure you want to disconnect session 1?"); }))
      << tmux_.Capture();
  tmux_.SendKeys({"C-]"});
  // Return: Yes in the box; in a menu opened over it, the marked item.
  tmux_.SendKeys({"Enter"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("Are you sure") && tmux_.Shows("[Enter] to Connect"); }))
      << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("\u2500 Options \u2500")) << tmux_.Capture();
  // What the screen says after Disconnect, as docs/connecting.md has it.
  EXPECT_TRUE(tmux_.Shows("No host connection")) << tmux_.Capture();
}

// A person at a terminal gets out of a running key test with the keyboard:
// Escape failing twice in a row cancels it (the dialog says so), and
// Escape then closes the dialog.
TEST_F(DialogsInTerminal, EscapeTwiceCancelsARunningKeyTest) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(Choose("Test Keymaps"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Key Test \u2500") && tmux_.Shows("[ Test Key ]"); }))
      << tmux_.Capture();
  tmux_.SendKeys({"M-t"});
  ASSERT_TRUE(WaitFor([&] {
    return tmux_.Shows("Waiting for key combination") && tmux_.Shows("(Escape twice cancels the test.)");
  })) << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Received Escape (0x001B)"); })) << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Test cancelled."); })) << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2500 Key Test \u2500"); })) << tmux_.Capture();
  EXPECT_TRUE(KeyReachesTheHost('e'));
}

// The Keymap Editor's sticky-key question in a terminal, which never sends
// a modifier alone: it says what to do there instead, and Enter does it.
TEST_F(DialogsInTerminal, TheStickyKeyQuestionSaysWhatATerminalCanDo) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(Choose("Modify Keymaps"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Keymap Editor \u2500"); })) << tmux_.Capture();
  // The value list's first item of "All" is the Ctrl key itself; Map Key.
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"Space"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("cannot send the Ctrl key alone"); })) << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("Press and release")) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Normal key assumed.") && tmux_.Shows("Ctrl is not a device sticky key."); }))
      << tmux_.Capture();
}

// Letters in the Scripts dialog's list do what the buttons' underlined
// letters say: "a" adds a script, "o" is Done.
TEST_F(DialogsInTerminal, LettersInTheScriptListTakeTheButtons) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(Choose("Scripting"));
  ASSERT_TRUE(Password("PLUMOX"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Scripts \u2500") && tmux_.Shows("< Done >"); }))
      << tmux_.Capture();
  tmux_.SendKeys({"a"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Script name:"); })) << tmux_.Capture();
  tmux_.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("Script name:") && tmux_.Shows("< Done >"); })) << tmux_.Capture();
  tmux_.SendKeys({"o"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("\u2500 Scripts \u2500"); })) << tmux_.Capture();
  EXPECT_TRUE(KeyReachesTheHost('s'));
}

// After a refused connection the host chooser marks the session's own host,
// so that Return tries it again, not the first of the list.
TEST_F(DialogsInTerminal, TheChooserMarksTheHostARefusedSessionHad) {
  const RefusingLoopbackPort first, second;
  device_.Profiles({{"first", "127.0.0.1", first.Port(), "VT220"}, {"second", "127.0.0.1", second.Port(), "VT220"}});
  Start({"/profile", "second"});
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string refused = "(127.0.0.1 port " + std::to_string(second.Port()) + ")";
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(refused) && tmux_.Shows("[Enter] to Connect"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Select Host \u2500"); })) << tmux_.Capture();
  EXPECT_TRUE(WaitFor([&] { return CursorRow().find("second") != std::string::npos; })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("Select Host") && tmux_.Shows(refused); })) << tmux_.Capture();
}

// Text typed at once behind the key that closes a dialog reaches the host
// whole, each key a single time: the Screen Capture file chooser's Save,
// the Yes that stops the capture, About's OK.
TEST_F(DialogsInTerminal, TextTypedBehindTheKeyThatClosesADialogReachesTheHostOnce) {
  StartConnected(kLineHost);
  if (HasFatalFailure() || IsSkipped()) return;
  const struct {
    const char* item;
    const char* shown;
    const char* text;
  } dialogs[] = {
      {"Screen Capture", "< Save >", "echo hello"},
      {"Screen Capture", "Do you want to stop screen capturing?", "echo again"},
      {"About", "Sablirox Version:", "echo about"},
  };
  size_t lines = 0;
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog.text);
    ASSERT_TRUE(Choose(dialog.item));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(dialog.shown); })) << tmux_.Capture();
    // Return and the text in one write, as type-ahead reaches the client.
    std::vector<std::string> keys = {"Enter"};
    for (const char* c = dialog.text; *c; ++c) keys.push_back(*c == ' ' ? "Space" : std::string(1, *c));
    keys.push_back("Enter");
    tmux_.SendKeys(keys);
    EXPECT_TRUE(WaitFor([&] { return Count("QX-GOT[") > lines; })) << tmux_.Capture();
    EXPECT_TRUE(tmux_.Shows("QX-GOT[" + std::string(dialog.text) + "]")) << tmux_.Capture();
    lines = Count("QX-GOT[");
  }
}

// What a capture took is said on the screen: the screens saved and the
// file, and the cursor position a script capture recorded. The 80-column
// screen sets the notice's lines side by side as one text: their words
// stay apart by one blank.
TEST_F(DialogsInTerminal, ACaptureSaysWhatItTookAndWhere) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(Choose("Screen Capture"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Screen Capture File \u2500") && tmux_.Shows("< Save >"); }))
      << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Saving screens in ScreenCapture.qxtsc"); }))
      << tmux_.Capture();
  ASSERT_TRUE(Choose("Screen Capture"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Do you want to stop screen capturing?"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("1 screen saved in ScreenCapture.qxtsc"); }))
      << tmux_.Capture();

  // A script capture, without the screen check: the cursor it takes.
  ASSERT_TRUE(Choose("Scripts"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Start Capture"); })) << tmux_.Capture();
  tmux_.SendKeys({"c"});
  if (WaitFor([&] { return tmux_.Shows("\u2500 Password \u2500") || tmux_.Shows("verify the current screen"); }) &&
      tmux_.Shows("\u2500 Password \u2500")) {
    ASSERT_TRUE(Password("PLUMOX"));
  }
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("verify the current screen"); })) << tmux_.Capture();
  tmux_.SendKeys({"n"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("verify the current screen"); })) << tmux_.Capture();
  const std::string at = tmux_.Cursor();
  const int column = std::atoi(at.c_str()), row = std::atoi(at.c_str() + at.find(',') + 1);
  ASSERT_TRUE(Choose("Scripts"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Capture Cursor Position"); })) << tmux_.Capture();
  tmux_.SendKeys({"p"});
  EXPECT_TRUE(WaitFor([&] {
    return tmux_.Shows("Cursor captured at row " + std::to_string(row + 1) + ", column " +
                       std::to_string(column + 1));
  })) << at << "\n" << tmux_.Capture();
}

// A key changed in the Keymap Editor with keys alone takes effect at once:
// F5 of the VT emulation mapped to Line Feed reaches the host as LF.
TEST_F(DialogsInTerminal, AKeyChangedInTheKeymapEditorTakesEffect) {
  const unsigned short port = hosts_.Telnetd(
      "stty raw -echo\necho QX-READY\n"
      "while :; do printf 'QX-BYTE[%s]\\r\\n' \"$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' ')\"; done\n");
  if (!port) GTEST_FAIL() << kMissingHost;
  device_.Profiles({{"vt", "127.0.0.1", port, "VT220"}});
  Start({"/profile", "vt"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-READY"); })) << tmux_.Capture() << device_.Log();
  ASSERT_TRUE(Choose("Modify Keymaps"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("\u2500 Keymap Editor \u2500"); })) << tmux_.Capture();
  // The emulation: All, 5250, 3270, VT.
  tmux_.SendKeys({"Down"});
  tmux_.SendKeys({"Down"});
  tmux_.SendKeys({"Down"});
  ASSERT_TRUE(WaitFor([&] { return CursorRow().find("VT") != std::string::npos; })) << tmux_.Capture();
  // The value, by its letter; then Map Key.
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"L"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Line Feed"); })) << tmux_.Capture();
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"Space"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Press the key combination desired"); })) << tmux_.Capture();
  tmux_.SendKeys({"F5"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Key Detected:  F5"); })) << tmux_.Capture();
  // Undo, then OK, which saves.
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"Tab"});
  ASSERT_TRUE(WaitFor([&] { return CursorRow().find("< OK >") != std::string::npos; })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("Keymap Editor"); })) << tmux_.Capture();
  tmux_.SendKeys({"F5"});
  EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("QX-BYTE[0a]"); })) << tmux_.Capture();
  EXPECT_FALSE(tmux_.Shows("QX-BYTE[1b]")) << "F5 sent its own sequence:\n" << tmux_.Capture();
}

// Three dialogs as a person saw and approved them in an 80x24 terminal
// (QX_UPDATE_GOLDEN=1 takes them again): the host chooser, the password
// prompt, and a new host profile.
TEST_F(DialogsInTerminal, ThreeDialogsAreDrawnAsTheirGoldenPanesShow) {
  device_.Profiles({{"alpha", "127.0.0.1", 23, "VT220"}, {"beta", "127.0.0.1", 23, "IBM-3179-2"}});
  Start({"/profile", "nobody"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  // The screen as it stays: the session's name on the last row is a banner
  // held for a moment from the start, gone before the box closes when the
  // person (or a busy machine) takes longer over it.
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("[Enter] to Connect") && !tmux_.Shows("Session 1"); }))
      << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  EXPECT_TRUE(ShowsGolden("text_select_host_80x24.txt", "< Select >"));
  tmux_.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("Select Host"); })) << tmux_.Capture();
  ASSERT_TRUE(Choose("Host Profiles"));
  EXPECT_TRUE(ShowsGolden("text_password_80x24.txt", "< OK >"));
  ASSERT_TRUE(Password("PLUMOX"));
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("[ Add ]"); })) << tmux_.Capture();
  tmux_.SendKeys({"Tab"});
  tmux_.SendKeys({"Enter"});
  EXPECT_TRUE(ShowsGolden("text_host_profile_80x24.txt", "< Save >"));
}

// The on-screen keyboards in the terminal: their keys' labels row by row,
// keys pressed with Ctrl+\, the arrows and Return reaching the host, Escape
// giving the keys back, and the menu's item closing the keyboard again.
TEST_F(DialogsInTerminal, TheOnScreenKeyboardsShowTheirKeysAndPressThemForTheHost) {
  StartConnected();
  if (HasFatalFailure() || IsSkipped()) return;
  struct Board {
    const char* item;
    std::vector<std::vector<std::string>> rows;  // labels in a row of the pane, in order
    std::vector<std::pair<std::string, char>> presses;  // a move (or none), Return, the key the host gets
  } boards[] = {
      {"Emulation Keyboard",
       {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
        {"a", "s", "d", "f", "g", "h", "j", "k", "l", "Bks"},
        {"Shf", "z", "x", "c", "v", "b", "n", "m", "Ent"},
        {"abc", "ABC", "123", "Ctl", "Fn", "Alt", "Pun", "Off"}},
       {{"", 'q'}, {"Right", 'w'}, {"Down", 's'}}},
      {"Numeric Keyboard",
       {{"7", "8", "9", "Bks"}, {"4", "5", "6", "Tab"}, {"1", "2", "3", "-"}, {"0", ".", ",", "Ent"}, {"Spc", "Off"}},
       {{"", '7'}, {"Right", '8'}, {"Down", '5'}}},
  };
  char typed = 'A';
  for (const Board& board : boards) {
    SCOPED_TRACE(board.item);
    ASSERT_TRUE(Choose(board.item));
    for (const std::vector<std::string>& labels : board.rows)
      EXPECT_TRUE(WaitFor([&] { return RowWith(labels) >= 0; })) << labels.front() << "\n" << tmux_.Capture();
    EXPECT_TRUE(tmux_.Shows("Ctrl+\\ choose a key")) << tmux_.Capture();
    // Within the terminal: the frame's foot on the last row at most.
    EXPECT_TRUE(WaitFor([&] { return tmux_.Rows().size() <= 24 && !tmux_.Shows("\u2191\u2193"); })) << tmux_.Capture();
    tmux_.SendKeys({"C-\\"});
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Return: press"); })) << tmux_.Capture();
    for (const auto& [move, sent] : board.presses) {
      const std::string said = std::string("QX-KEY[") + sent + "]";
      const size_t before = Count(said);
      if (!move.empty()) tmux_.SendKeys({move});
      tmux_.SendKeys({"Enter"});
      EXPECT_TRUE(WaitFor([&] { return Count(said) > before; })) << sent << "\n" << tmux_.Capture();
    }
    // Escape ends choosing; typed keys go to the host with the keyboard up.
    tmux_.SendKeys({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Ctrl+\\ choose a key"); })) << tmux_.Capture();
    EXPECT_TRUE(KeyReachesTheHost(typed++));
    // The menu's item again closes it.
    ASSERT_TRUE(Choose(board.item));
    EXPECT_TRUE(WaitFor([&] { return RowWith(board.rows.front()) < 0 && !tmux_.Shows("choose a key"); }))
        << tmux_.Capture();
    EXPECT_TRUE(KeyReachesTheHost(typed++));
  }
}

// The arrow keys of the on-screen keyboards, drawn as lines, show as their
// arrows in the terminal and are chosen and pressed like any other key,
// sending the arrow to the host.
TEST_F(DialogsInTerminal, TheOnScreenKeyboardsShowTheirArrowKeysAndPressThemForTheHost) {
  StartConnected(kByteHost);
  if (HasFatalFailure() || IsSkipped()) return;
  struct Board {
    const char* item;
    const char* title;
    const char* switchTo;  // the key that shows the keyboard with the arrows, or null
    std::vector<std::pair<std::string, char>> arrows;  // the arrow and the last byte the host gets
  } boards[] = {
      {"Numeric Keyboard", "\u2500 Numeric \u2500", nullptr, {{"\u2190", 'D'}, {"\u2192", 'C'}}},
      {"Emulation Keyboard", "\u2500 Telnet VT \u2500", "123",
       {{"\u2191", 'A'}, {"\u2193", 'B'}, {"\u2192", 'C'}, {"\u2190", 'D'}}},
  };
  std::string sent;  // what the host has read, in hex
  for (const Board& board : boards) {
    SCOPED_TRACE(board.item);
    ASSERT_TRUE(Choose(board.item));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Ctrl+\\ choose a key"); })) << tmux_.Capture();
    tmux_.SendKeys({"C-\\"});
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Return: press"); })) << tmux_.Capture();
    if (board.switchTo) {
      ASSERT_TRUE(ChooseKey(board.title, board.switchTo));
      tmux_.SendKeys({"Enter"});
    }
    for (const auto& arrowAndLast : board.arrows) {
      const std::string& arrow = arrowAndLast.first;
      const char last = arrowAndLast.second;
      SCOPED_TRACE(arrow);
      EXPECT_TRUE(WaitFor([&] { return RowWith({" " + arrow + " "}) >= 0; })) << tmux_.Capture();
      ASSERT_TRUE(ChooseKey(board.title, arrow));
      // ESC [ and the arrow's letter.
      char sequence[8];
      std::snprintf(sequence, sizeof sequence, "1b5b%02x", last);
      sent += sequence;
      tmux_.SendKeys({"Enter"});
      EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("QX-BYTES[" + sent + "]"); })) << sent << "\n" << tmux_.Capture();
    }
    tmux_.SendKeys({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("Ctrl+\\ choose a key"); })) << tmux_.Capture();
    ASSERT_TRUE(Choose(board.item));
    EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("choose a key"); })) << tmux_.Capture();
  }
}

// In a 132x43 terminal the on-screen keyboards have rows for their keys'
// edges: each is drawn whole across the keyboard, meeting the edges between
// keys, and no piece of a key's picture stands beside its label.
TEST_F(DialogsInTerminal, TheOnScreenKeyboardsEdgesAreWholeIn132x43) {
  Start({"/profile", "nobody"}, 132, 43);
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("[Enter] to Connect"); })) << tmux_.Capture();
  for (const char* item : {"Numeric Keyboard", "Emulation Keyboard"}) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(Choose(item));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Ctrl+\\ choose a key") && tmux_.Shows("Off"); })) << tmux_.Capture();
    // Drawn whole once the terminal has taken all of it.
    EXPECT_TRUE(WaitFor([&] { return static_cast<bool>(KeysBetweenTheirEdges(true)); }))
        << KeysBetweenTheirEdges(true).message();
    ASSERT_TRUE(Choose(item));
    ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("choose a key"); })) << tmux_.Capture();
  }
}

// A VT session's keyboards, whose letters' strokes and the Tab and Enter
// keys' labels once stood as bars beside them, in both terminal sizes: each
// key's label has its edges on both sides and nothing else.
class KeyboardsInTerminal : public DialogsInTerminal, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(KeyboardsInTerminal, TheOnScreenKeyboardsOfAVtSessionShowEachKeyBetweenItsEdges) {
  const int columns = GetParam().first, rows = GetParam().second;
  StartConnected(kEchoingHost, columns, rows);
  if (HasFatalFailure() || IsSkipped()) return;
  for (const char* item : {"Emulation Keyboard", "Numeric Keyboard"}) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(Choose(item));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("Ctrl+\\ choose a key") && tmux_.Shows("Off"); }))
        << tmux_.Capture();
    EXPECT_TRUE(WaitFor([&] { return static_cast<bool>(KeysBetweenTheirEdges(columns > 80)); }))
        << KeysBetweenTheirEdges(columns > 80).message();
    ASSERT_TRUE(Choose(item));
    ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("choose a key"); })) << tmux_.Capture();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeyboardsInTerminal, ::testing::Values(std::pair{132, 43}, std::pair{80, 24}),
                         [](const auto& size) {
                           return std::to_string(size.param.first) + "x" + std::to_string(size.param.second);
                         });

// Backspace erases the character before it at a Linux shell's prompt,
// whether the shell edits the line itself (bash) or the terminal does (sh).
class BackspaceInTerminal : public DialogsInTerminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackspaceInTerminal, BackspaceErasesAtALinuxPrompt) {
  StartConnected(GetParam());
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-PROMPT$"); })) << tmux_.Capture();
  tmux_.SendKeys({"-l", "echo QX-abcX"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("echo QX-abcX"); })) << tmux_.Capture();
  tmux_.SendKeys({"BSpace"});
  ASSERT_TRUE(WaitFor([&] { return !tmux_.Shows("QX-abcX"); })) << tmux_.Capture();
  tmux_.SendKeys({"-l", "d"});
  tmux_.SendKeys({"Enter"});
  // The echo's own line.
  EXPECT_TRUE(WaitFor([&] {
    for (std::string row : tmux_.Rows())
      if (row.rfind("QX-abcd", 0) == 0 && row.find_first_not_of(' ', 7) == std::string::npos) return true;
    return false;
  })) << tmux_.Capture();
}

INSTANTIATE_TEST_SUITE_P(Shells, BackspaceInTerminal, ::testing::Values(kBashHost, kShHost),
                         [](const auto& shell) { return std::string(shell.param == kBashHost ? "Bash" : "Sh"); });

// The VT Options page's settings, ticked in the Emulation item's sheet in
// the middle of a session, take effect in it at once: before and after the
// tick, what the host's output shows or what the host reads.
enum class VtOption { kAutoWrap, kLocalEcho, kNewLineOnEnter };

class VtOptionsInTerminal : public DialogsInTerminal, public ::testing::WithParamInterface<VtOption> {
 protected:
  // Ticks `label` on the VT Options page and closes the sheet with OK.
  ::testing::AssertionResult Tick(const std::string& label) {
    if (!Choose("Emulation") || !Password("DRAVEN") || !WaitFor([&] { return tmux_.Shows("[VT Options]"); }))
      return ::testing::AssertionFailure() << "no VT Options:\n" << tmux_.Capture();
    for (int step = 0; step < 10 && CursorRow().find("] " + label) == std::string::npos; ++step) {
      const std::string at = tmux_.Cursor();
      tmux_.SendKeys({"Tab"});
      WaitFor([&] { return tmux_.Cursor() != at; });
    }
    tmux_.SendKeys({"Space"});
    if (!WaitFor([&] { return tmux_.Shows("[x] " + label); }))
      return ::testing::AssertionFailure() << label << " is not ticked:\n" << tmux_.Capture();
    tmux_.SendKeys({"Enter"});
    if (!WaitFor([&] { return !tmux_.Shows("[VT Options]"); }))
      return ::testing::AssertionFailure() << "the sheet stays:\n" << tmux_.Capture();
    return ::testing::AssertionSuccess();
  }
  // The row below the last that shows `text`, trailing blanks dropped.
  std::string RowAfterLast(const std::string& text) {
    const std::vector<std::string> rows = tmux_.Rows();
    for (size_t r = rows.size(); r-- > 1;)
      if (rows[r - 1].find(text) != std::string::npos) {
        std::string row = rows[r];
        while (!row.empty() && row.back() == ' ') row.pop_back();
        return row;
      }
    return {};
  }
};

TEST_P(VtOptionsInTerminal, ATickedOptionTakesEffectInTheRunningSession) {
  const VtOption option = GetParam();
  StartConnected(option == VtOption::kAutoWrap ? kBashHost : option == VtOption::kLocalEcho ? kLineHost : kByteHost);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string zeros(80, '0');
  switch (option) {
    case VtOption::kAutoWrap:
      // A hundred characters: without the wrap the last lands on column 80.
      tmux_.SendKeys({"-l", "printf \"%0100d\\n\" 7"});
      tmux_.SendKeys({"Enter"});
      ASSERT_TRUE(WaitFor([&] { return RowAfterLast("printf") == zeros.substr(1) + "7"; })) << tmux_.Capture();
      ASSERT_TRUE(Tick("Auto wrap"));
      tmux_.SendKeys({"-l", "printf \"%0100d\\n\" 7"});
      tmux_.SendKeys({"Enter"});
      EXPECT_TRUE(WaitFor([&] { return RowAfterLast("printf") == zeros && RowAfterLast(zeros) == zeros.substr(61) + "7"; }))
          << tmux_.Capture();
      break;
    case VtOption::kLocalEcho:
      // The host does not echo: what is typed shows only in its answer.
      tmux_.SendKeys({"-l", "hello"});
      tmux_.SendKeys({"Enter"});
      ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-GOT[hello]"); })) << tmux_.Capture();
      EXPECT_EQ(Count("hello"), 1u) << tmux_.Capture();
      ASSERT_TRUE(Tick("Local echo"));
      tmux_.SendKeys({"-l", "world"});
      EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("world"); })) << tmux_.Capture();
      tmux_.SendKeys({"Enter"});
      EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("QX-GOT[world]"); })) << tmux_.Capture();
      break;
    case VtOption::kNewLineOnEnter:
      tmux_.SendKeys({"-l", "a"});
      tmux_.SendKeys({"Enter"});
      ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("QX-BYTES[610d]"); })) << tmux_.Capture();
      ASSERT_TRUE(Tick("New line on Enter"));
      tmux_.SendKeys({"-l", "b"});
      tmux_.SendKeys({"Enter"});
      EXPECT_TRUE(WaitFor([&] { return tmux_.Shows("QX-BYTES[610d620d0a]"); })) << tmux_.Capture();
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Options, VtOptionsInTerminal,
                         ::testing::Values(VtOption::kAutoWrap, VtOption::kLocalEcho, VtOption::kNewLineOnEnter),
                         [](const auto& option) {
                           return std::string(option.param == VtOption::kAutoWrap    ? "AutoWrap"
                                              : option.param == VtOption::kLocalEcho ? "LocalEcho"
                                                                                     : "NewLineOnEnter");
                         });

// The numeric keyboard as a person saw and approved it in an 80x24
// terminal (QX_UPDATE_GOLDEN=1 takes it again).
TEST_F(DialogsInTerminal, TheNumericKeyboardIsDrawnAsItsGoldenPaneShows) {
  Start({"/profile", "nobody"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("< OK >"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return tmux_.Shows("[Enter] to Connect"); })) << tmux_.Capture();
  ASSERT_TRUE(Choose("Numeric Keyboard"));
  EXPECT_TRUE(ShowsGolden("text_numeric_keyboard_80x24.txt", "Off"));
}

}  // namespace
}  // namespace qx::test
