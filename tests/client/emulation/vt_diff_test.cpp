// The differential run (see vt_reference.h): every recorded step of our
// parser, fed as the runtime would, against libvterm or the screen real
// xterm printed.
#include <iterator>
#include <string>
#include <vector>

#include "tests/client/emulation/vt_fixture.h"
#include "tests/client/emulation/vt_reference.h"

namespace qx::test {
namespace {

class VtDiffTest : public VtTest, public ::testing::WithParamInterface<const char*> {
 protected:
  VtScreen Our_screen(const std::string& bytes) {
    ScreenVthp* record = Start(terminalClass_);
    if (utf8_ || doubleByte_) {
      CodePageState* page = Get_session_code_page_state(0);
      EXPECT_EQ(Set_display_code_page(page, displayPage_), 1);
      EXPECT_EQ(Set_server_code_page(page, utf8_ ? kCodePageUtf8 : kVtDoubleBytePage), 1);
    }
    for (size_t offset = 0; offset < bytes.size(); offset += chunk_) Feed(bytes.substr(offset, chunk_));
    return Vt_screen_of(record, Get_vthp_default_colors());
  }

  int terminalClass_ = VT_CLASS_VT220;
  bool utf8_ = false;
  bool doubleByte_ = false;
  DWORD displayPage_ = 0;
  size_t chunk_ = kVtChunk;
};

TEST_P(VtDiffTest, MatchesTheReferenceAtEveryStep) {
  // scripts/setup installs libvterm-dev: a build without it has lost the
  // reference this run is held to.
  ASSERT_TRUE(Vt_reference_available()) << "libvterm (Debian libvterm-dev) is not installed";
  std::string name = GetParam();
  terminalClass_ = Vt_recording_class(name);
  utf8_ = Vt_recording_is_utf8(name);
  doubleByte_ = Vt_recording_is_double_byte(name);
  displayPage_ = Vt_recording_display_page(name);
  // UTF-8 and pairs are fed in blocks of every size: the network may cut
  // them anywhere.
  std::vector<size_t> chunks = {kVtChunk};
  if (utf8_ || doubleByte_) chunks.assign(std::begin(kVtUtf8Chunks), std::end(kVtUtf8Chunks));
  for (size_t chunk : chunks) {
    chunk_ = chunk;
    bool recorded = false;
    std::string failures =
        Vt_recording_differences(name, [this](const std::string& bytes) { return Our_screen(bytes); }, &recorded);
    ASSERT_TRUE(recorded) << name << " was not recorded";
    EXPECT_EQ(failures, "") << name << " in blocks of " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, VtDiffTest, ::testing::ValuesIn(kVtRecordings),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// The screen's rows stand in the planes as a ring that scrolls, IL and DL
// turn. Read through it after each kind of turn, and read again straight
// from the planes once their rows are put back in order (as the monitor's
// image and the HP emulation read them), the screen is libvterm's, in
// blocks as the network gives them and a few bytes at a time.
class VtRowRingTest : public VtTest {};

TEST_F(VtRowRingTest, EveryReadingOfTheTurnedRowsIsTheReferenceScreen) {
  ASSERT_TRUE(Vt_reference_available()) << "libvterm (Debian libvterm-dev) is not installed";
  for (const VtStreamCase& c : Vt_row_ring_cases()) {
    const VtScreen reference = Vt_reference_screen(c.bytes);
    for (size_t chunk : {size_t(kVtChunk), size_t(7)}) {
      SCOPED_TRACE(std::string(c.name) + " in blocks of " + std::to_string(chunk));
      ScreenVthp* record = Start();
      const std::string bytes = Vt_with_auto_wrap(c.bytes);
      for (size_t offset = 0; offset < bytes.size(); offset += chunk) Feed(bytes.substr(offset, chunk));
      EXPECT_EQ(record->rows_moved, 1) << "the rows were turned, not moved";
      EXPECT_EQ(Vt_screen_difference(Vt_screen_of(record, Get_vthp_default_colors()), reference), "");
      Vthp_settle_rows(record);
      const int columns = Vthp_columns(record);
      for (int row = 0; row < Vthp_rows(record); ++row) {
        ASSERT_EQ(record->row_start[row], row * columns) << "row " << row << " back in order";
        std::string text;
        for (int column = 0; column < columns; ++column) {
          const BYTE b = record->cells[(row * columns + column) * 2];
          text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : ' ';
        }
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, reference.rows[row]) << "row " << row << " read straight from the planes";
      }
      EXPECT_EQ(Vt_screen_difference(Vt_screen_of(record, Get_vthp_default_colors()), reference), "");
    }
  }
}

}  // namespace
}  // namespace qx::test
