// What the display tests read of a VT screen's ring of rows beside the
// view: libvterm's screens of the streams that turn it, and the monitor's
// image of the record. The VT/HP layer's header and the view's cannot meet
// in one file.
#include <string>
#include <vector>

#include "client/emulation/vt_screen.h"
#include "client/shell/services/net_monitor_records.h"
#include "tests/client/emulation/vt_reference.h"

namespace qx::test {

struct VtRingCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> reference;
};

std::vector<VtRingCase> Vt_row_ring_references() {
  std::vector<VtRingCase> out;
  for (const VtStreamCase& c : Vt_row_ring_cases())
    out.push_back({c.name, Vt_with_auto_wrap(c.bytes), Vt_reference_screen(c.bytes).rows});
  return out;
}

bool Vt_reference_is_available() { return Vt_reference_available(); }

std::vector<std::string> Vt_monitor_image_rows(int session) {
  std::vector<std::string> rows;
  MonitorRecordView view;
  const ScreenVthp* record = Get_vthp_screen(session);
  if (!record || !Monitor_record_view(session, MonitorRecord::VthpScreen, &view) || !view.data) return rows;
  const BYTE* buffer = view.image.data() + Image_field(kScreenVthpImage, "own_cells").offset;
  const int columns = Vthp_columns(record);
  for (int row = 0; row < Vthp_rows(record); ++row) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      const int at = (row * columns + column) * 2;
      const BYTE b = buffer[at];
      text += b != view.data[at] ? '!' : b >= 0x20 && b < 0x7F ? static_cast<char>(b) : ' ';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text.find('!') == std::string::npos ? text : "(differs)");
  }
  return rows;
}

}  // namespace qx::test
