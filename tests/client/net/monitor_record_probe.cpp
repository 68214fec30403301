/*
 * Plants recognisable values in live screen records and looks for them again in the flat images
 * made of those records, at offsets taken from the image tables and constants. A mark or start
 * call has to come before the image is taken and the matching end call after it. The two checks
 * return text instead of failing, so the calling test can print what is missing, and an empty
 * string means success. To compare whole images between runs, the fields that hold addresses are
 * blanked according to the message number.
 */
#include "tests/client/net/monitor_record_probe.h"

#include <cstring>

#include "client/emulation/ds5250.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_screen.h"
#include "client/runtime/session.h"

namespace {

// Bytes between the end of the screen image and the start of the HP buffer's image; both the size
// check and the offset of the buffer in Vthp_marks_missing rest on it.
constexpr size_t kVthpBlockSize = 7406;

// Zeroes the 4 bytes of `field` of `table` in `image`, `base` bytes in.
template <class Table>
void Zero(std::string& image, const Table& table, const char* field, size_t base = 0) {
  for (const ImageField& entry : table) {
    // A name that no entry has leaves the image unchanged and gives no sign of it.
    if (std::string(entry.name) != field) continue;
    // An image too short for the four bytes is left alone, and since four bytes replace four, the
    // offsets behind them stay valid.
    if (base + entry.offset + 4 <= image.size()) image.replace(base + entry.offset, 4, 4, '\0');
  }
}

// Tests the length first, because compare throws when the start lies past the end; a cut-off image
// is thus reported as a missing mark.
std::string Expect(const std::string& image, size_t at, const std::string& wanted, const char* what) {
  if (image.size() < at + wanted.size() || image.compare(at, wanted.size(), wanted) != 0) return std::string(what) + "; ";
  return "";
}

}  // namespace

bool Mark_vthp_screen(int session) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record) return false;
  // The reset has to come before the marks, which it could otherwise wipe, and before the test for
  // the HP buffer.
  Reset_hp_terminal(record, 0);
  if (!record->hp_buffers) return false;
  strcpy(record->settings.answerback, "answer-back");
  record->hp.left_margin = 7;
  strcpy(record->hp_buffers->keys[2].label, "F3 label");
  return true;
}

std::string Vthp_marks_missing(const std::string& image) {
  std::string missing;
  // A wrong size is noted but does not end the checks, as Expect copes with an image that is too
  // short.
  if (image.size() != size_t(kScreenVthpImageSize) + kVthpBlockSize + kHpBuffersImageSize) missing += "the HP buffer after the block; ";
  const size_t settings = Image_field(kScreenVthpImage, "settings").offset;
  // The explicit length 12 takes in the 11 characters and the closing zero, so an answerback that
  // runs on is caught too.
  missing += Expect(image, settings + Image_field(kVthpSettingsImage, "answerback").offset, std::string("answer-back\0", 12),
                    "the settings' answerback");
  missing += Expect(image, Image_field(kScreenVthpImage, "hp").offset + Image_field(kHpStateImage, "left_margin").offset,
                    "\x07", "the HP state's left margin");
  const size_t buffer = kScreenVthpImageSize + kVthpBlockSize;
  // 16438 is 0x4036, stored low byte first as 36 40.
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
  // The values differ from one another, so swapped members or a wrong byte order show up in the
  // image.
  screen->fields[3] = {5, 10, 0x1234, 0x4000, 2, 1};
  return true;
}

std::string Screen5250_marks_missing(const std::string& image) {
  if (image.size() != size_t(kScreen5250ImageSize)) return "the record's 5916 bytes";
  // Index 3 is the fourth entry, hence three entry sizes past the plane; the 16-bit 0x1234 and
  // 0x4000 appear low byte first as 34 12 and 00 40.
  return Expect(image, kScreen5250ImagePlane + kPlaneSize5250 + 3 * kField5250ImageSize,
                std::string("\x05\x0A\x34\x12\x00\x40\x02\x01", 8), "the fourth field after the plane");
}

void End_5250_screen(int session) { Shutdown_5250_session(session); }

bool Start_3270_screen(int session) { return Setup_3270_session(session) == 1 && Get_3270_session(session); }

void End_3270_screen(int session) { Shutdown_3270_session(session); }

// The records are pointed at this object's own arrays, so the object must outlive every reading of
// them. A session without such a record is skipped.
HeldDataMarks::HeldDataMarks(int session5250, int session3270) : session5250_(session5250), session3270_(session3270) {
  if (DataStream5250* record = Get_5250_data_stream(session5250_)) {
    record->saved_data = saved5250_;
    record->saved_data_length = sizeof saved5250_;
  }
  if (Session3270* record = Get_3270_session(session3270_)) {
    record->held_data = held3270_;
    record->held_count = sizeof held3270_;
  }
}

// Looks the records up again, so one that has gone meanwhile is skipped, and clears pointer and
// length together before the arrays they refer to disappear.
HeldDataMarks::~HeldDataMarks() {
  if (DataStream5250* record = Get_5250_data_stream(session5250_)) {
    record->saved_data = nullptr;
    record->saved_data_length = 0;
  }
  if (Session3270* record = Get_3270_session(session3270_)) {
    record->held_data = nullptr;
    record->held_count = 0;
  }
}

// Works on its own copy of the image; a message number outside 45 to 49 gets it back unchanged.
std::string Without_addresses(unsigned long message, std::string image) {
  switch (message) {
    case 45:
      for (const char* field : {"cells", "held", "hp_buffers"}) Zero(image, kScreenVthpImage, field);
      break;
    case 46: Zero(image, kScreen5250Image, "typeahead"); break;
    case 47: Zero(image, kPassthrough5250Image, "held"); break;
    case 48:
      for (const char* field : {"saved_data", "data", "joined"}) Zero(image, kDataStream5250Image, field);
      break;
    case 49: Zero(image, kSession3270Image, "held_data"); break;
    default: break;
  }
  return image;
}
