// The differential run (see vt_reference.h): every recorded step of our
// parser, fed as the runtime would, against libvterm or the screen real
// xterm printed.
#include <string>

#include "tests/client/emulation/vt_fixture.h"
#include "tests/client/emulation/vt_reference.h"

namespace qx::test {
namespace {

class VtDiffTest : public VtTest, public ::testing::WithParamInterface<const char*> {
 protected:
  VtScreen Our_screen(const std::string& bytes) {
    ScreenVthp* record = Start(VT_CLASS_VT220);
    for (size_t offset = 0; offset < bytes.size(); offset += kVtChunk) {
      Feed(bytes.substr(offset, kVtChunk));
    }
    return Vt_screen_of(record, Get_vthp_default_colors());
  }
};

TEST_P(VtDiffTest, MatchesTheReferenceAtEveryStep) {
  // scripts/setup installs libvterm-dev: a build without it has lost the
  // reference this run is held to.
  ASSERT_TRUE(Vt_reference_available()) << "libvterm (Debian libvterm-dev) is not installed";
  std::string name = GetParam();
  bool recorded = false;
  std::string failures =
      Vt_recording_differences(name, [this](const std::string& bytes) { return Our_screen(bytes); }, &recorded);
  ASSERT_TRUE(recorded) << name << " was not recorded";
  EXPECT_EQ(failures, "") << name;
}

INSTANTIATE_TEST_SUITE_P(Recordings, VtDiffTest, ::testing::ValuesIn(kVtRecordings),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace qx::test
