// A display update makes again only the rows whose host bytes (or the state
// carried into them) changed, and a redraw draws only the rows written
// since, invalidating only what it drew. What such a scheme risks is a
// change that never reaches the view: each step below is checked against
// every row made and drawn afresh, in the view's planes, its bitmap and
// the window as painted from what was invalidated. Steps of every
// emulation: text on one row, scrolls, clears, attribute-only changes
// (some carried into the rows below), a cursor move alone, bytes changed
// behind the parser's back and a row written by something else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/runtime/session.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/client/display/hp_record_access.h"

namespace {

using qx::test::HostViewTest;

struct Step {
  const char* name;
  std::function<void()> act;
};

class SmallChangesTest : public HostViewTest {
 protected:
  struct Shown {
    std::string planes;
    qx::gdi::Image bitmap;
    qx::gdi::Image window;
  };
  Shown Take() {
    Shown shown;
    shown.planes = qx::test::Plane_dump(*view_);
    shown.bitmap = Bitmap();
    shown.window = Window();
    return shown;
  }
  // Each step, then the idle pass's update and a paint of what it
  // invalidated, against the same screen with every row made again, the
  // bitmap drawn anew and the whole window painted.
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.act();
      Display();
      UpdateWindow(window_);
      const Shown small = Take();
      view_->ForgetHostRows();
      Display();
      view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 1);
      Paint();
      const Shown whole = Take();
      EXPECT_EQ(small.planes, whole.planes);
      const qx::gdi::ImageDifference bitmap = qx::gdi::CompareImages(small.bitmap, whole.bitmap, 0);
      EXPECT_TRUE(bitmap.sameSize && bitmap.differentPixels == 0) << bitmap.differentPixels << " pixels of the bitmap";
      const qx::gdi::ImageDifference window = qx::gdi::CompareImages(small.window, whole.window, 0);
      EXPECT_TRUE(window.sameSize && window.differentPixels == 0) << window.differentPixels << " pixels of the window";
    }
  }
  // Text the view shows at a cell, written there by something other than
  // the host update (a message, a status line).
  Step Foreign(int row) {
    return {"a row written by something else", [this, row] { Write(row, 0, u"not the host's", 0x0F); }};
  }
};

std::string Ebcdic(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c >= 'A' && c <= 'I') out += static_cast<char>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') out += static_cast<char>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z') out += static_cast<char>(0xE2 + (c - 'S'));
    else if (c >= '0' && c <= '9') out += static_cast<char>(0xF0 + (c - '0'));
    else out += static_cast<char>(0x40);
  }
  return out;
}

TEST_F(SmallChangesTest, EveryVtChangeReachesTheView) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  std::string screen = "\x1b[H\x1b[2J";
  for (int row = 1; row <= 24; ++row)
    screen += "\x1b[" + std::to_string(row) + ";1H\x1b[3" + std::to_string(row % 8) + "mrow " + std::to_string(row) +
              " of the first screen\x1b[0m";
  const auto host = [this](const std::string& bytes) { return [this, bytes] { Host(bytes, false); }; };
  Run({{"a whole screen", host(screen)},
       {"text on one row", host("\x1b[12;5Hchanged")},
       {"the same text in another rendition", host("\x1b[12;5H\x1b[7mchanged\x1b[0m")},
       {"a colour alone", host("\x1b[12;5H\x1b[41mchanged\x1b[0m")},
       {"a cursor move alone", host("\x1b[3;40H")},
       {"a line feed on the last row scrolls", host("\x1b[24;1H\nnew last row")},
       {"a scroll inside a region", host("\x1b[5;10r\x1b[10;1H\n\x1b[r")},
       {"a reverse index at the top", host("\x1b[H\x1bM")},
       {"lines inserted and deleted", host("\x1b[8;1H\x1b[2L\x1b[15;1H\x1b[3M")},
       {"characters inserted, deleted and erased", host("\x1b[4;3H\x1b[4@\x1b[6;3H\x1b[2P\x1b[7;1H\x1b[5X")},
       {"a line erased", host("\x1b[9;20H\x1b[K")},
       {"the screen erased below", host("\x1b[20;10H\x1b[J")},
       {"a double-width row", host("\x1b[2;1H\x1b#6")},
       {"a cell changed behind the parser", [] { qx::test::Set_vt_character_byte(0, 17, 3, 'Q'); }},
       {"marks combined behind the parser", [] { qx::test::Set_vt_combining_bytes(0, 18, 0, 0xB4, 0); }},
       Foreign(21),
       {"the whole screen erased", host("\x1b[2J")}});
}

TEST_F(SmallChangesTest, EveryHpChangeReachesTheView) {
  qx::test::Set_vt_configured_class(0);
  StartSession(EMULATION_VTHP, 18);
  config_->SessionInitLimit = 0;
  std::string screen = "\x1bH\x1bJ";
  for (int row = 0; row < 24; ++row) screen += "\x1b&a" + std::to_string(row) + "y0Chp row " + std::to_string(row);
  const auto host = [this](const std::string& bytes) { return [this, bytes] { Host(bytes, false); }; };
  Run({{"a whole screen", host(screen)}});
  ASSERT_EQ(Row(20).substr(0, 9), "hp row 20") << "the HP sequences were taken";
  Run({{"text on one row", host("\x1b&a6y4Cchanged")},
       {"an enhancement alone", host("\x1b&a6y4C\x1b&dBchanged\x1b&d@")},
       {"a cursor move alone", host("\x1b&a20y30C")},
       {"a line cleared", host("\x1b&a3y2C\x1bK")},
       {"lines inserted and deleted", host("\x1b&a8y0C\x1bL\x1b&a14y0C\x1bM")},
       {"rolled up and down", host("\x1bS\x1bT\x1bS")},
       {"the display cleared below", host("\x1b&a18y0C\x1bJ")},
       Foreign(2)});
}

TEST_F(SmallChangesTest, Every3270ChangeReachesTheView) {
  StartSession(EMULATION_3270, qx::test::kTerminalType3270);
  const auto address = [](int row, int column) {
    BYTE code[2];
    Encode_3270_address(row * 80 + column, code, 0);
    return std::string("\x11") + static_cast<char>(code[0]) + static_cast<char>(code[1]);
  };
  // Every row an input field holding text; odd rows a protected label
  // before it, even rows the field of the row above running on (the first
  // row the last row's, around the end).
  std::string form = "\xF5\xC3";
  for (int row = 0; row < 24; ++row)
    form += address(row, 0) + (row % 2 ? "\x1D\x60" : "") + Ebcdic("LABEL " + std::to_string(row)) +
            address(row, 20) + "\x1D\x40" + Ebcdic("FIELD TEXT OF ROW " + std::to_string(row));
  const auto host = [this](const std::string& bytes) { return [this, bytes] { Host(bytes); }; };
  Run({{"a whole form", host(form)},
       {"text on one row", host("\xF1\xC2" + address(11, 21) + Ebcdic("NEW TEXT"))},
       {"a field attribute alone, carried into the rows below", host("\xF1\xC2" + address(5, 20) + "\x1D\xF8")},
       {"a field attribute made normal again", host("\xF1\xC2" + address(5, 20) + "\x1D\x40")},
       {"a cursor move alone", host("\xF1\xC2" + address(17, 30) + "\x13")},
       {"a repeat to an address", host("\xF1\xC2" + address(8, 30) + "\x3C" + address(9, 10).substr(1) + "\x5C")},
       {"the unprotected fields erased", host("\x6F")},
       {"bytes changed behind the parser",
        [] {
          Session3270* s = Get_3270_session(0);
          s->chars[14 * 80 + 25] = 0xE7;
          s->attrs[14 * 80 + 25] = 0;
        }},
       {"the last field's attribute, which governs the first row",
        [] { Get_3270_session(0)->chars[23 * 80 + 20] = 0xF8; }},
       Foreign(19),
       {"an erase and a short write", host("\xF5\xC3" + address(2, 2) + Ebcdic("ALONE"))}});
}

TEST_F(SmallChangesTest, Every5250ChangeReachesTheView) {
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  // A Put/Get record around a 5250 body.
  const auto record = [](const std::string& body) {
    const size_t total = body.size() + 10;
    std::string bytes;
    bytes += static_cast<char>(total >> 8);
    bytes += static_cast<char>(total & 0xFF);
    bytes += std::string("\x12\xA0\x00\x00\x04\x00\x00", 7);
    bytes += static_cast<char>(OPCODE_PUT_GET);
    return bytes + body;
  };
  const auto at = [](int row, int column) {
    return std::string("\x11") + static_cast<char>(row) + static_cast<char>(column);
  };
  const std::string write = std::string("\x04\x11\x00\x08", 4);
  std::string form = std::string("\x04\x40", 2) + write;
  for (int row = 1; row <= 24; ++row)
    form += at(row, 2) + "\x22" + Ebcdic("LABEL " + std::to_string(row)) + "\x20" + at(row, 24) +
            std::string("\x1D\x40\x00\x24\x00\x20", 6) + Ebcdic("FIELD OF ROW " + std::to_string(row));
  const auto host = [this, record](const std::string& body) { return [this, body, record] { Host(record(body)); }; };
  Run({{"a whole form", host(form)},
       {"text on one row", host(write + at(12, 25) + Ebcdic("NEW TEXT"))},
       {"an attribute ending a row, carried into the row below", host(write + at(6, 80) + "\x21")},
       {"the attribute gone again", host(write + at(6, 80) + "\x40")},
       {"a cursor move alone", host(write + "\x13" + static_cast<char>(18) + static_cast<char>(30))},
       {"bytes changed behind the parser", [] { Get_5250_screen(0)->plane[15 * 80 + 40] = 0xE7; }},
       Foreign(20),
       {"the unit cleared", host(std::string("\x04\x40", 2))}});
}

}  // namespace
