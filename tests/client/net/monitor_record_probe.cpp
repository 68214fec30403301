#include "tests/client/net/monitor_record_probe.h"

#include <cstring>

#include "client/emulation/hp_emulation.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/vt_screen.h"
#include "client/shell/session.h"

namespace {

constexpr size_t kVthpBlockSize = 7406;

std::string Expect(const std::string& image, size_t at, const std::string& wanted, const char* what) {
  if (image.size() < at + wanted.size() || image.compare(at, wanted.size(), wanted) != 0) return std::string(what) + "; ";
  return "";
}

}  // namespace

bool Mark_vthp_screen(int session) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record) return false;
  Reset_hp_terminal(record, 0);
  if (!record->hp_buffers) return false;
  strcpy(record->settings.answerback, "answer-back");
  record->hp.left_margin = 7;
  strcpy(record->hp_buffers->keys[2].label, "F3 label");
  return true;
}

std::string Vthp_marks_missing(const std::string& image) {
  std::string missing;
  if (image.size() != size_t(kScreenVthpImageSize) + kVthpBlockSize + kHpBuffersImageSize) missing += "the HP buffer after the block; ";
  const size_t settings = Image_field(kScreenVthpImage, "settings").offset;
  missing += Expect(image, settings + Image_field(kVthpSettingsImage, "answerback").offset, std::string("answer-back\0", 12),
                    "the settings' answerback");
  missing += Expect(image, Image_field(kScreenVthpImage, "hp").offset + Image_field(kHpStateImage, "left_margin").offset,
                    "\x07", "the HP state's left margin");
  const size_t buffer = kScreenVthpImageSize + kVthpBlockSize;
  missing += Expect(image, buffer, std::string("\x36\x40", 2), "the HP buffer's size 16438");
  const size_t key = buffer + Image_field(kHpBuffersImage, "keys").offset + 2 * kHpUserKeyImageSize;
  missing += Expect(image, key + Image_field(kHpUserKeyImage, "label").offset, std::string("F3 label\0", 9),
                    "the third user key's label");
  return missing;
}

bool Mark_5250_screen(int session) {
  if (Setup_5250_session(session, EMULATION_5250) != 1) return false;
  Screen5250* screen = Get_5250_screen(session);
  if (!screen) return false;
  screen->fields[3] = {5, 10, 0x1234, 0x4000, 2, 1};
  return true;
}

std::string Screen5250_marks_missing(const std::string& image) {
  if (image.size() != size_t(kScreen5250ImageSize)) return "the record's 5916 bytes";
  return Expect(image, kScreen5250ImagePlane + kPlaneSize5250 + 3 * kField5250ImageSize,
                std::string("\x05\x0A\x34\x12\x00\x40\x02\x01", 8), "the fourth field after the plane");
}

void End_5250_screen(int session) { Shutdown_5250_session(session); }
