// The connect screen and its prompt, centred text, the full-screen modes'
// steps, and the host's message line shown while the keyboard is locked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/terminal_display.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/shell/idle.h"
#include "client/shell/incoming_message.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/session.h"
#include "client/shell/screen_text.h"
#include "client/shell/session_emulation.h"
#include "client/shell/status_screens.h"
#include "client/shell/view_access.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

using qx::test::HostViewTest;

class StatusScreensTest : public HostViewTest {
 protected:
  // The screens as a client that may connect shows them (the fixture's
  // runtime starts without host connections).
  void SetUp() override {
    HostViewTest::SetUp();
    g_bNonHostMode = 0;
  }
  // A line of the visible width with the text centred as the screens do.
  std::string Centred(const std::string& text) {
    const int width = view_->GetVisibleColumns();
    const int indent = static_cast<int>(text.size()) < width - 1 ? (width - static_cast<int>(text.size())) / 2 : 0;
    std::string line = std::string(static_cast<size_t>(indent), ' ') + text;
    line.resize(static_cast<size_t>(view_->GetColumns()), ' ');
    return line;
  }
  std::string Blank() { return std::string(static_cast<size_t>(view_->GetColumns()), ' '); }
  static std::string Right_trimmed(const std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
  }
  std::u16string Box() {
    const WCHAR* text = view_->GetMessageText();
    return text ? std::u16string(text) : std::u16string();
  }
};

TEST_F(StatusScreensTest, TheConnectScreenShowsTheStatusAndHowToConnect) {
  TelnetSession* telnet = Get_telnet_session(0);
  strcpy(telnet->status_text, "No host connection\nSession 1");
  Show_connect_screen();
  EXPECT_EQ(Row(0), Centred("No host connection"));
  EXPECT_EQ(Row(1), Centred("Session 1"));
  EXPECT_EQ(Row(2), Blank());
  EXPECT_EQ(Row(3), Blank());
  EXPECT_EQ(Row(4), Centred("[Enter] to Connect"));
  EXPECT_TRUE(view_->CursorShown());
  // A connected session shows only its status.
  telnet->connect_state = kTelnetConnected;
  strcpy(telnet->status_text, "Connected");
  Show_connect_screen();
  EXPECT_EQ(Row(0), Centred("Connected"));
  EXPECT_EQ(Row(3), Blank());
}

// While a console holds control of a disconnected session its connect
// screen is drawn once, not on every idle pass; a changed status draws it
// again.
TEST_F(StatusScreensTest, AConsoleHoldingADisconnectedSessionHasItsConnectScreenDrawnOnlyOnChange) {
  TelnetSession* telnet = Get_telnet_session(0);
  telnet->connect_state = kTelnetNotConnected;
  strcpy(telnet->status_text, "No host connection");
  Set_monitor_control_mode(1);
  g_bDisplayUpdateRequested = 1;
  int draws = 0;
  auto idlePass = [&] {  // the idle pass's display step
    if (!g_bDisplayUpdateRequested) return;
    ++draws;
    g_bDisplayUpdateRequested = 0;
    Display();
  };
  for (int pass = 0; pass < 5; ++pass) idlePass();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(Row(0), Centred("No host connection"));
  strcpy(telnet->status_text, "Connecting");
  g_bDisplayUpdateRequested = 1;
  for (int pass = 0; pass < 5; ++pass) idlePass();
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(Row(0), Centred("Connecting"));
  Set_monitor_control_mode(0);
}

// Started with "/nohost" nothing connects: the screen says so, and how to
// start with connections, instead of offering Enter.
TEST_F(StatusScreensTest, WithoutHostConnectionsTheScreenSaysSoInsteadOfOfferingEnter) {
  TelnetSession* telnet = Get_telnet_session(0);
  strcpy(telnet->status_text, "No host connection");
  g_bNonHostMode = 1;
  Show_connect_screen();
  // The rows' words, as one line.
  std::string shown;
  for (int row = 0; row < view_->GetRows(); ++row) {
    const std::string line = Right_trimmed(Row(row));
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) shown += line.substr(start) + " ";
  }
  EXPECT_EQ(shown.find("[Enter] to Connect"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Started with /nohost"), std::string::npos) << shown;
  EXPECT_NE(shown.find("without /nohost"), std::string::npos) << shown;
}

TEST_F(StatusScreensTest, TheConfiguredPromptIsWrittenLineByLine) {
  struct Case {
    const char* prompt;
    std::vector<std::string> lines;  // from row 3 on
  } cases[] = {
      {"Scan\\nbadge", {"Scan", "badge", ""}},
      {"Scan\\Nbadge\\n", {"Scan", "badge", ""}},
      {"One\\n\\nTwo", {"One", " ", "Two", ""}},
      {"a\\\\b", {"a\\b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    strcpy(config_->ConnectScreenText, c.prompt);
    Get_telnet_session(0)->status_text[0] = 0;
    Show_connect_screen();
    int row = 2;  // after the two empty lines of an empty status text
    for (const std::string& line : c.lines) EXPECT_EQ(Row(row++), line.empty() ? Blank() : Centred(line));
    EXPECT_EQ(Row(row), Blank());
  }
}

TEST_F(StatusScreensTest, CentredTextIsCutAtTheLastBlankThatFits) {
  const int width = view_->GetVisibleColumns();
  std::string words;
  while (static_cast<int>(words.size()) < width + 10) words += "word ";
  words += "end";
  view_->ClearScreen();
  Write_centered_text(words.c_str());
  // The first line ends at a blank of the text; the rest goes on without
  // its leading blanks, centred.
  const std::string first = Right_trimmed(Row(0));
  ASSERT_LE(static_cast<int>(first.size()), width);
  EXPECT_EQ(first, words.substr(0, first.size()));
  EXPECT_EQ(words[first.size()], ' ');
  const std::string rest = words.substr(words.find_first_not_of(' ', first.size()));
  EXPECT_EQ(Row(1), Centred(rest));
  // A text without blanks is cut at the width.
  view_->ClearScreen();
  Write_centered_text(std::string(static_cast<size_t>(width) + 3, 'x').c_str());
  EXPECT_EQ(Row(0).substr(0, static_cast<size_t>(width)), std::string(static_cast<size_t>(width), 'x'));
  EXPECT_EQ(Row(1), Centred("xxx"));
}

// The client's own text redraws the whole view once at its end rather than
// after each character: the bitmap is what a full redraw makes, the window
// is asked for what shows it, and a redraw asked after the text is not held.
TEST_F(StatusScreensTest, TheClientsOwnTextLeavesTheBitmapAFullRedrawMakes) {
  struct Case {
    const char* name;
    void (*write)();
    bool asksForTheWindow;
  } cases[] = {
      {"text", [] { Write_text_to_screen("Session 1 ready"); }, true},
      {"lines", [] {
         Write_line_to_screen("First");
         Write_line_to_screen("");
         Write_line_to_screen("Third");
       }, true},
      {"centred", [] { Write_centered_text("No host connection"); }, true},
      {"connect screen", [] { Show_connect_screen(); }, true},
      {"nothing", [] { Write_text_to_screen(nullptr); }, false},
  };
  strcpy(Get_telnet_session(0)->status_text, "No host connection\nSession 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->ClearScreen();
    Redraw_screen_view();
    Paint();
    ValidateRect(window_, nullptr);
    c.write();
    const qx::gdi::Image written = Bitmap();
    RECT update{};
    EXPECT_EQ(GetUpdateRect(window_, &update, FALSE) != FALSE, c.asksForTheWindow);
    // What it asked for brings the window to what a whole paint shows.
    UpdateWindow(window_);
    const qx::gdi::Image shown = Window();
    Paint();
    EXPECT_EQ(shown.pixels, Window().pixels);
    view_->RedrawCells(1, 0, 0, 1000, 1000, 0);
    EXPECT_EQ(written.pixels, Bitmap().pixels);
    // Cells changed behind the view's back show at the next redraw.
    Write(6, 2, u"later", view_->GetDefaultAttribute());
    Redraw_screen_view();
    const qx::gdi::Image later = Bitmap();
    view_->RedrawCells(1, 0, 0, 1000, 1000, 0);
    EXPECT_EQ(later.pixels, Bitmap().pixels);
    EXPECT_NE(later.pixels, written.pixels);
  }
}

TEST_F(StatusScreensTest, AFullScreenModeEndsWhenItsStepReportsCompletion) {
  EXPECT_EQ(Run_status_screen(), 0);
  for (int mode : {kFullScreenDiagnostics, kFullScreenRadioWait, kFullScreenTestAccessCode,
                   kFullScreenLoginOptions, 7}) {
    g_nFullScreenMode = mode;
    EXPECT_EQ(Run_status_screen(), 0) << mode;
    EXPECT_EQ(g_nFullScreenMode, kFullScreenNone) << mode;
  }
}

class IncomingMessageTest : public StatusScreensTest {
 protected:
  // The session, with its message row at row 10 and no beeps.
  void Start(DWORD type, int terminalType) {
    StartSession(type, terminalType);
    config_->SilentMode = 1;
    config_->MessageLineSetting = 10;
  }
};

TEST_F(IncomingMessageTest, The5250MessageRowBecomesUpToFourLines) {
  Start(EMULATION_5250, qx::test::kTerminalType5250);
  Screen5250* screen = Get_5250_screen(0);
  const char* text = "   CPF1234 The record is in use by another job.";
  memcpy(screen->plane + 10 * 80, text, strlen(text));
  Get_session_record(0)->response_pending = 1;
  EXPECT_EQ(Display_incoming_message(0, 0), 1);
  ASSERT_EQ(g_MessageLines.count, 4) << "the wait line and three lines of text";
  EXPECT_STREQ(g_MessageLines.lines[1], "CPF1234 The record i");
  EXPECT_STREQ(g_MessageLines.lines[2], "s in use by another ");
  EXPECT_EQ(Right_trimmed(g_MessageLines.lines[3]), "job.");
  EXPECT_EQ(Get_session_record(0)->message_shown_mark, 1);
  // The acknowledge form only looks.
  Show_message_lines(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Display_incoming_message(0, 1), 1);
  EXPECT_EQ(g_MessageLines.shown, 0);
}

// Each display update of an inhibited screen shows its host message again;
// replacing the lines must not ask for yet another update.
TEST_F(IncomingMessageTest, AnInhibitedScreenIsNotDrawnOverAndOverForItsMessage) {
  Start(EMULATION_5250, qx::test::kTerminalType5250);
  memcpy(Get_5250_screen(0)->plane + 10 * 80, "CPF0001 Held", 12);
  Get_session_record(0)->response_pending = 1;
  for (int pass = 0; pass < 3; ++pass) {
    g_bDisplayUpdateRequested = 0;
    Display();
    EXPECT_EQ(g_bDisplayUpdateRequested, 0) << pass;
    EXPECT_EQ(Right_trimmed(g_MessageLines.lines[1]), "CPF0001 Held") << pass;
  }
}

TEST_F(IncomingMessageTest, HiddenTextAndTextBeyondTheScanColumnAreNotShown) {
  Start(EMULATION_5250, qx::test::kTerminalType5250);
  Screen5250* screen = Get_5250_screen(0);
  screen->keyboard_state = kKeyboardUnlocked;  // no wait line before the message
  BYTE* row = screen->plane + 10 * 80;
  // A non-display field, then visible text.
  row[2] = Host_to_display_5250(0, 0x27);
  memcpy(row + 3, "SECRET", 6);
  row[9] = Host_to_display_5250(0, 0x20);
  memcpy(row + 10, "Shown", 5);
  EXPECT_EQ(Display_incoming_message(0, 1), 1);
  Display_incoming_message(0, 0);
  EXPECT_EQ(Right_trimmed(g_MessageLines.lines[0]), "Shown");
  // Text that begins after the scan column is not a message.
  memset(row, 0, 80);
  memcpy(row + 30, "Too far", 7);
  EXPECT_EQ(Display_incoming_message(0, 0), 0);
  EXPECT_EQ(g_MessageLines.shown, 0) << "no lines: the box goes";
}

TEST_F(IncomingMessageTest, A3270NonDisplayFieldHidesItsText) {
  Start(EMULATION_3270, qx::test::kTerminalType3270);
  Unlock_3270_keyboard(0, 1);  // as the host's first data does: no wait line before the message
  Session3270* s = Get_3270_session(0);
  const int at = 10 * 80;
  s->chars[at] = 0x80 | 0x2C;  // protected, non-display
  s->attrs[at] = k3270PlaneFieldAttribute;
  memcpy(s->chars + at + 1, "HIDE", 4);
  s->chars[at + 5] = 0x80 | 0x20;
  s->attrs[at + 5] = k3270PlaneFieldAttribute;
  memcpy(s->chars + at + 6, "SEEN", 4);
  Display_incoming_message(0, 0);
  EXPECT_EQ(Right_trimmed(g_MessageLines.lines[0]), "SEEN");
  // Other emulations have no message line.
  Close_session_emulation(0);
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  EXPECT_EQ(Display_incoming_message(0, 0), 0);
}

}  // namespace
