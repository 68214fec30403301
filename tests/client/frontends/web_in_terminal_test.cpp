// A WEB session on the text display, as a person with only a terminal uses
// it: Sablirox in a tmux pane of 80x24 shows a page served on loopback by
// tests/peers/web_server.py as text, with its links and fields in their
// places; Tab, typing and Return, or clicks of the terminal's mouse and
// typing, fill and submit the form (the server receives the value), Return
// or a click follows a link, the Options menu's Web items (Ctrl+], W, B) go
// back, Zoom shows it anew, and the page is laid out again for a terminal
// of another size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/client_device.h"
#include "tests/client/frontends/client_in_terminal.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

const std::string kPages = QX_SOURCE_DIR "/tests/client/frontends/web_pages";

class WebInTerminal : public ::testing::Test {
 protected:
  explicit WebInTerminal(std::string start = "index.html", std::string shown = "Parcel desk", std::string first = "")
      : start_(std::move(start)), shown_(std::move(shown)), first_(std::move(first)) {}
  void SetUp() override {
    folder_ = MakeScratchFolder("web-in-terminal");
    // The pages of this test are served instead of the fixtures.
    ASSERT_TRUE(server_.Start({"--root", kPages})) << server_.Failure();
    const unsigned short port = server_.Port();
    const std::string program = Make_client_device_files(folder_, QX_SABLIROX);
    std::ofstream(program + "/Config/profiles.dat")
        << first_ << "[profile]\r\nserver_alias_name=Parcels\r\nserver_ip_address=127.0.0.1\r\nszWebAddress=http://127.0.0.1:"
        << port << "/" << start_ << "\r\ntelnet_terminal_type=WEB\r\n";
    log_ = program + "/qxlog.log";
    pidFile_ = folder_ + "/client.pid";
    std::string why;
    if (!tmux_.Start(folder_, Client_in_terminal(QX_SABLIROX, pidFile_, folder_ + "/device", "/profile Parcels"), 80,
                     24, why))
      GTEST_FAIL() << why;
    ASSERT_TRUE(WaitFor([&] { return tmux_.Shows(shown_); })) << tmux_.Capture() << Log();
    // The page shows before it completes (its images, its video), and
    // keys typed meanwhile may reach a page still being made; a person
    // reads it first, so each case starts once it has completed. (The
    // history takes a page once it shows, completed or not.)
    ASSERT_TRUE(WaitFor([&] { return Completed() > 0; })) << Log();
  }
  void TearDown() override {
    if (pid_t client = Client_in_terminal_pid(pidFile_); client > 0) kill(client, SIGTERM);
    WaitFor([&] { return tmux_.Shows("client ended"); }, 20);
    tmux_.Stop();
    server_.Stop();
  }
  std::string Log() const { return ReadWholeFile(log_); }
  // Whether the server was asked for this request line.
  bool Requested(const std::string& line) const {
    for (const WebServer::Logged& request : server_.Requests())
      if (request.raw.rfind(line, 0) == 0) return true;
    return false;
  }
  // Back through the browser menu: the Options menu's Web pop-up, from the
  // menu key; true once the first page shows again.
  // The browser records a page in its history once the page followed to
  // shows, whether or not it completes; a menu opened a moment before that
  // offers Back off, and is left and opened again.
  ::testing::AssertionResult GoBack(const std::string& first = "Scan a parcel or type its number.") {
    std::string failure;
    const bool offered = WaitFor([&] {
      if (!tmux_.SendKeys({"C-]"}) || !Shows("Web")) return !(failure = "no menu").empty();
      if (!tmux_.SendKeys({"w"}) || !Shows("Forward")) return !(failure = "no Web menu").empty();
      if (!tmux_.Shows("Back (off)")) return true;
      tmux_.SendKeys({"Escape"});
      tmux_.SendKeys({"Escape"});
      if (!WaitFor([&] { return !tmux_.Shows("Forward") && !tmux_.Shows("Options"); }))
        return !(failure = "the menu stays").empty();
      return false;
    });
    if (!failure.empty()) return ::testing::AssertionFailure() << failure << ":\n" << tmux_.Capture();
    if (!offered) return ::testing::AssertionFailure() << "Back stays off:\n" << tmux_.Capture() << Log();
    // Back is offered once the page left is shown, which may be before it
    // completes: counted from here, that completion would pass for the one
    // of the page gone back to.
    if (!WaitFor([&] { return Completed() >= Count(kNavigated); }))
      return ::testing::AssertionFailure() << "the page left does not complete";
    const size_t completed = Completed();
    tmux_.SendKeys({"b"});
    if (::testing::AssertionResult shown = Shows(first); !shown) return shown;
    // Keys typed next go to the page gone back to once it has completed.
    if (!WaitFor([&] { return Completed() > completed; })) return ::testing::AssertionFailure() << "not completed";
    return ::testing::AssertionSuccess();
  }
  // How many times the client's log has a line.
  size_t Count(const char* line) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }
  // How many pages the browser has completed, and shown.
  size_t Completed() const { return Count(kCompleted); }
  static constexpr const char* kCompleted = "HandleDocumentComplete - Done Processing";
  static constexpr const char* kNavigated = "HandleNavigateComplete - Done Processing";
  // How many times the server was asked for this request line.
  size_t Asked(const std::string& line) const {
    size_t count = 0;
    for (const WebServer::Logged& request : server_.Requests())
      if (request.raw.rfind(line, 0) == 0) ++count;
    return count;
  }
  std::string Requests() const {
    std::string all;
    for (const WebServer::Logged& request : server_.Requests()) all += request.raw.substr(0, request.raw.find('\r')) + "\n";
    return all;
  }
  // Waits until the pane shows a text, with what it shows when not.
  ::testing::AssertionResult Shows(const std::string& text) {
    if (WaitFor([&] { return tmux_.Shows(text); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pane does not show \"" << text << "\":\n" << tmux_.Capture();
  }

  std::string start_;
  std::string shown_;
  std::string first_;  // profiles before the page's
  std::string folder_;
  std::string log_;
  std::string pidFile_;
  WebServer server_;
  Tmux tmux_;
};

// The pane against its golden text (QX_UPDATE_GOLDENS=1 writes it, to be
// checked by eye when first made).
TEST_F(WebInTerminal, ThePageIsItsTextLinksAndFieldsInTheirPlaces) {
  ASSERT_TRUE(Shows("[video cannot be shown]"));
  std::string pane;
  for (const std::string& row : tmux_.Rows()) pane += row + "\n";
  const std::string golden = QX_SOURCE_DIR "/tests/client/frontends/goldens/web_page.txt";
  if (std::getenv("QX_UPDATE_GOLDENS")) {
    std::ofstream(golden, std::ios::binary) << pane;
    return;
  }
  EXPECT_EQ(pane, ReadWholeFile(golden));
}

// A field filled and the form submitted, first with keys (Tab to the
// field, Return), then with the terminal's mouse (a click on the field,
// one on Send) on the page the Web menu's Back brings again: the server
// receives each value.
TEST_F(WebInTerminal, APersonFillsAFieldAndSubmitsItWithKeysOrClicks) {
  struct Way {
    bool clicks;
    const char* typed;
  } ways[] = {{false, "4711"}, {true, "0815"}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.clicks ? "clicks" : "keys");
    if (way.clicks) {
      ASSERT_TRUE(Click_on_text(tmux_, "[__________]", 1));
    } else {
      // The first Tab marks the link, the second puts the cursor in the field.
      ASSERT_TRUE(tmux_.SendKeys({"Tab"}));
      EXPECT_TRUE(WaitFor([&] { return tmux_.Cursor() == "8,3"; })) << tmux_.Cursor() << "\n" << tmux_.Capture();
      ASSERT_TRUE(tmux_.SendKeys({"Tab"}));
    }
    EXPECT_TRUE(WaitFor([&] { return tmux_.Cursor() == "10,5"; })) << tmux_.Cursor() << "\n" << tmux_.Capture();
    ASSERT_TRUE(tmux_.SendKeys({"-l", way.typed}));
    EXPECT_TRUE(Shows(std::string("Number: [") + way.typed + "______]"));
    EXPECT_TRUE(WaitFor([&] { return tmux_.Cursor() == "14,5"; })) << tmux_.Cursor();
    if (way.clicks) {
      ASSERT_TRUE(Click_on_text(tmux_, "[ Send ]", 3));
    } else {
      ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
    }
    const std::string request = std::string("GET /submit?number=") + way.typed + "&signed=on&to=Back+door ";
    EXPECT_TRUE(WaitFor([&] { return Requested(request); })) << Requests();
    // Back is there once the answer is the page shown: a menu opened while
    // it is still on its way offers no Back yet, as a browser's does.
    ASSERT_TRUE(Shows("no such file"));
    ASSERT_TRUE(GoBack());
  }
}

// A click on a field that holds text puts the caret at the character
// boundary nearest the click, as a browser's field does: on a character's
// cell before it, past the text at its end, and in a field scrolled to
// keep its caret in sight before the character shown there; what is typed
// then goes there.
TEST_F(WebInTerminal, AClickInAFieldsTextPutsTheCaretBeforeTheCharacterClicked) {
  ASSERT_TRUE(Click_on_text(tmux_, "[__________]", 1));
  ASSERT_TRUE(tmux_.SendKeys({"-l", "4711"}));
  ASSERT_TRUE(Shows("Number: [4711______]"));
  const auto [row, field] = Where_in_pane(tmux_, "[4711______]");
  ASSERT_GE(row, 0) << tmux_.Capture();
  struct Case {
    const char* before;  // typed before the click
    int cell;            // clicked, in the field's cells after its "["
    int caret;           // where the cursor then stands, the same way
    const char* typed;
    const char* shown;
  } cases[] = {{"", 1, 1, "0", "[40711_____]"},
               {"", 0, 0, "9", "[940711____]"},
               {"", 4, 4, "2", "[9407211___]"},
               {"", 9, 7, "5", "[94072115__]"},
               // 12 characters in 10 cells: "72115ABCD" shown, the caret after it.
               {"ABCD", 2, 5, "x", "[94072x115A]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    if (*c.before) {
      ASSERT_TRUE(tmux_.SendKeys({"-l", c.before}));
      ASSERT_TRUE(Shows("[72115ABCD_]"));
    }
    ASSERT_TRUE(Click_in_pane(tmux_, row, field + 1 + c.cell));
    const std::string at = std::to_string(field + 1 + c.caret) + "," + std::to_string(row);
    EXPECT_TRUE(WaitFor([&] { return tmux_.Cursor() == at; })) << tmux_.Cursor() << " not " << at << "\n"
                                                               << tmux_.Capture();
    ASSERT_TRUE(tmux_.SendKeys({"-l", c.typed}));
    EXPECT_TRUE(Shows(c.shown));
  }
}

// A link followed by Return on it, then by a click on it; the Web menu's
// Back (Ctrl+], W, B) brings the page again each time.
TEST_F(WebInTerminal, ReturnOrAClickFollowsALinkAndTheWebMenuGoesBack) {
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "click" : "Return");
    if (click) {
      ASSERT_TRUE(Click_on_text(tmux_, "parcel or", 2));
    } else {
      ASSERT_TRUE(tmux_.SendKeys({"Tab"}));
      ASSERT_TRUE(WaitFor([&] { return tmux_.Cursor() == "8,3"; })) << tmux_.Capture();
      ASSERT_TRUE(tmux_.SendKeys({"Enter"}));
    }
    ASSERT_TRUE(Shows("Nothing waits."));
    EXPECT_FALSE(tmux_.Shows("Parcel desk"));
    ASSERT_TRUE(GoBack());
    EXPECT_FALSE(tmux_.Shows("Nothing waits.")) << tmux_.Capture();
  }
}

// Zoom from the Web menu, its level clicked with the terminal's mouse: the
// page is shown anew at the larger size.
TEST_F(WebInTerminal, ZoomFromTheWebMenuChangesWhatThePaneShows) {
  const std::vector<std::string> before = tmux_.Rows();
  ASSERT_TRUE(tmux_.SendKeys({"C-]"}));
  ASSERT_TRUE(Shows("Web"));
  ASSERT_TRUE(tmux_.SendKeys({"w"}));
  ASSERT_TRUE(Shows("Zoom"));
  ASSERT_TRUE(tmux_.SendKeys({"z"}));
  ASSERT_TRUE(Shows("Largest"));
  ASSERT_TRUE(Click_on_text(tmux_, "Largest", 0));
  EXPECT_TRUE(WaitFor([&] { return !tmux_.Shows("Largest") && tmux_.Rows() != before; })) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows("Parcel")) << tmux_.Capture();
}

TEST_F(WebInTerminal, ThePageIsLaidOutAgainWhenTheTerminalChangesSize) {
  auto wrapped = [&] {
    for (const std::string& row : tmux_.Rows())
      if (row == " number.") return true;
    return false;
  };
  EXPECT_FALSE(wrapped());
  ASSERT_TRUE(tmux_.Resize(30, 24));
  EXPECT_TRUE(WaitFor(wrapped)) << tmux_.Capture();
  EXPECT_TRUE(tmux_.Shows(" Scan a parcel or type its")) << tmux_.Capture();
}

// A page four screens long: Page Down, Down and End each show the part of
// the page they scroll to, every row of it.
class LongWebPageInTerminal : public WebInTerminal {
 protected:
  LongWebPageInTerminal() : WebInTerminal("long.html", "Line 1 of a long page") {}
  // The number of the line on the pane's top row, 0 when it shows none.
  int TopLine() {
    const std::vector<std::string> rows = tmux_.Rows();
    const size_t at = rows.empty() ? std::string::npos : rows[0].find("Line ");
    return at == std::string::npos ? 0 : std::atoi(rows[0].c_str() + at + 5);
  }
  // Every row from the top one on shows the line after the one above it
  // (the last line followed by the end's link and blank rows).
  ::testing::AssertionResult EveryRowDrawn() {
    const std::vector<std::string> rows = tmux_.Rows();
    const int first = TopLine();
    if (first == 0) return ::testing::AssertionFailure() << "no line on top:\n" << tmux_.Capture();
    for (size_t r = 0; r < rows.size(); ++r) {
      const int line = first + static_cast<int>(r);
      const std::string expected = line <= 80   ? " Line " + std::to_string(line) + " of a long page"
                                   : line == 81 ? " The end"
                                                : "";
      std::string row = rows[r];
      while (!row.empty() && row.back() == ' ') row.pop_back();
      if (row != expected)
        return ::testing::AssertionFailure() << "row " << r << " is \"" << row << "\":\n" << tmux_.Capture();
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(LongWebPageInTerminal, EveryPartOfThePageIsDrawnWhenScrolledTo) {
  ASSERT_TRUE(EveryRowDrawn());
  int top = TopLine();
  for (const char* key : {"PageDown", "PageDown", "Down", "End"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(tmux_.SendKeys({key}));
    ASSERT_TRUE(WaitFor([&] { return TopLine() > top; })) << tmux_.Capture();
    // Drawn whole once it has stopped moving.
    EXPECT_TRUE(WaitFor([&] { return static_cast<bool>(EveryRowDrawn()); })) << EveryRowDrawn().message();
    top = TopLine();
  }
  EXPECT_TRUE(tmux_.Shows("The end")) << tmux_.Capture();
}

// The terminal's wheel over the page scrolls it down and back up, every row
// drawn each time.
TEST_F(LongWebPageInTerminal, TheWheelScrollsThePage) {
  for (const int button : {65, 65, 64}) {
    SCOPED_TRACE(button == 65 ? "down" : "up");
    const int top = TopLine();
    ASSERT_TRUE(tmux_.SendKeys({"-l", "\x1b[<" + std::to_string(button) + ";10;5M"}));
    ASSERT_TRUE(WaitFor([&] { return button == 65 ? TopLine() > top : TopLine() < top; })) << tmux_.Capture();
    EXPECT_TRUE(WaitFor([&] { return static_cast<bool>(EveryRowDrawn()); })) << EveryRowDrawn().message();
  }
}

// Wide characters in a field take two columns each: the field keeps its
// width in columns, the text cut where the next would pass its end.
class WideFieldsInTerminal : public WebInTerminal {
 protected:
  WideFieldsInTerminal() : WebInTerminal("wide.html", "Wide fields") {}
};

TEST_F(WideFieldsInTerminal, AFieldKeepsItsWidthInColumns) {
  EXPECT_TRUE(Shows("[n\u00e9\u4e2dx_____] [ Go ]"));
  EXPECT_TRUE(Shows("[\u4e2d\u4e2d\u4e2d] End"));
}

// A page whose picture never comes never completes; a person saw it, so
// it is in the history: Back from the page after it returns to it.
class StalledPageInTerminal : public WebInTerminal {
 protected:
  StalledPageInTerminal() : WebInTerminal("stall_start.html", "To the stalled page") {}
};

TEST_F(StalledPageInTerminal, BackReturnsToAPageThatNeverCompleted) {
  ASSERT_TRUE(Click_on_text(tmux_, "To the stalled page", 2));
  ASSERT_TRUE(Shows("Onward"));
  ASSERT_TRUE(Click_on_text(tmux_, "Onward", 2));
  ASSERT_TRUE(Shows("Next parcel"));
  ASSERT_TRUE(tmux_.SendKeys({"C-]"}));
  ASSERT_TRUE(Shows("Web"));
  ASSERT_TRUE(tmux_.SendKeys({"w"}));
  ASSERT_TRUE(Shows("Forward"));
  ASSERT_FALSE(tmux_.Shows("Back (off)")) << tmux_.Capture();
  ASSERT_TRUE(tmux_.SendKeys({"b"}));
  EXPECT_TRUE(Shows("Stalled page"));
  EXPECT_FALSE(tmux_.Shows("Next parcel")) << tmux_.Capture();
}

// The page's host second in the list, after a telnet host.
class WebHostSecondInTerminal : public WebInTerminal {
 protected:
  WebHostSecondInTerminal()
      : WebInTerminal("index.html", "Parcel desk",
                      "[profile]\r\nserver_alias_name=Depot\r\nserver_ip_address=127.0.0.1\r\nport_number=1\r\n"
                      "telnet_terminal_type=VT220\r\n\r\n") {}
};

// After a WEB session's disconnect the host chooser that Return opens marks
// the session's own host, not the first of the list, so that Return shows
// the page again.
TEST_F(WebHostSecondInTerminal, TheChooserAfterADisconnectMarksTheSessionsHost) {
  // The row the cursor is on shows `text`.
  const auto cursorOn = [&](const std::string& text) {
    const std::vector<std::string> rows = tmux_.Rows();
    const std::string at = tmux_.Cursor();
    const size_t row = static_cast<size_t>(std::atoi(at.c_str() + at.find(',') + 1));
    return row < rows.size() && rows[row].find(text) != std::string::npos;
  };
  ASSERT_TRUE(tmux_.SendKeys({"C-]"}));
  ASSERT_TRUE(WaitFor([&] { return cursorOn("Disconnect Session 1"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(Shows("Are you sure you want to disconnect session 1?"));
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(Shows("[Enter] to Connect"));
  EXPECT_FALSE(tmux_.Shows(shown_)) << tmux_.Capture();
  const size_t asked = server_.Requests().size();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(Shows("\u2500 Select Host \u2500"));
  // The marked host's row holds the cursor.
  EXPECT_TRUE(WaitFor([&] { return cursorOn("Parcels"); })) << tmux_.Capture();
  tmux_.SendKeys({"Enter"});
  EXPECT_TRUE(Shows(shown_));
  EXPECT_GT(server_.Requests().size(), asked) << Requests();
}

// A page of every kind of stop, with more below the pane's foot: Tab goes
// through them all in order and Shift+Tab back, a list included, each time
// with the cursor on the stop, in sight wherever the page had to scroll.
class StopsInTerminal : public WebInTerminal {
 protected:
  StopsInTerminal() : WebInTerminal("stops.html", "Top link") {}
};

// Whether the cursor is on one of the cells of the text the pane shows.
bool Cursor_on(Tmux& tmux, const std::string& stop) {
  const auto [row, column] = Where_in_pane(tmux, stop);
  const std::string cursor = tmux.Cursor();
  const size_t comma = cursor.find(',');
  if (row < 0 || comma == std::string::npos) return false;
  const int x = std::atoi(cursor.c_str()), y = std::atoi(cursor.c_str() + comma + 1);
  return y == row && x >= column && x < column + static_cast<int>(stop.size());
}

TEST_F(StopsInTerminal, TabAndShiftTabGoThroughEveryStopInOrder) {
  // What the pane shows at each stop, the cursor on one of its cells.
  const std::vector<std::string> stops = {"Top link", "[__________]", "[ ] Tick", "[One v]",
                                          "( ) Radio", "[ Send ]",    "[______]", "Low link"};
  auto at = [&](const std::string& stop) { return Cursor_on(tmux_, stop); };
  for (size_t i = 0; i < stops.size(); ++i) {
    SCOPED_TRACE("Tab to " + stops[i]);
    ASSERT_TRUE(tmux_.SendKeys({"Tab"}));
    ASSERT_TRUE(WaitFor([&] { return at(stops[i]); })) << tmux_.Cursor() << "\n" << tmux_.Capture();
  }
  for (size_t i = stops.size() - 1; i-- > 0;) {
    SCOPED_TRACE("Shift+Tab to " + stops[i]);
    ASSERT_TRUE(tmux_.SendKeys({"BTab"}));
    ASSERT_TRUE(WaitFor([&] { return at(stops[i]); })) << tmux_.Cursor() << "\n" << tmux_.Capture();
  }
}

// Return and keypad Enter press the focused button as Space does; on a
// box Return sends the form as from a field, leaving the box as it was.
TEST_F(StopsInTerminal, ReturnPressesTheFocusedButtonAndSendsTheFormFromABox) {
  const std::string sent = "GET /submit?name=&pick=One&low= ";
  struct Way {
    int tabs;
    const char* stop;
    const char* key;
  } ways[] = {{6, "[ Send ]", "Enter"}, {6, "[ Send ]", "KPEnter"}, {6, "[ Send ]", "Space"},
              {3, "[ ] Tick", "Enter"}, {5, "( ) Radio", "Enter"}};
  for (const Way& way : ways) {
    SCOPED_TRACE(std::string(way.key) + " on " + way.stop);
    for (int tab = 0; tab < way.tabs; ++tab) ASSERT_TRUE(tmux_.SendKeys({"Tab"}));
    ASSERT_TRUE(WaitFor([&] { return Cursor_on(tmux_, way.stop); })) << tmux_.Cursor() << "\n" << tmux_.Capture();
    const size_t before = Asked(sent);
    ASSERT_TRUE(tmux_.SendKeys({way.key}));
    EXPECT_TRUE(WaitFor([&] { return Asked(sent) == before + 1; })) << Requests();
    ASSERT_TRUE(Shows("no such file"));
    ASSERT_TRUE(GoBack("Top link"));
  }
}

}  // namespace
}  // namespace qx::test
