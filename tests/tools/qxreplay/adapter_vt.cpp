// Replays host data into the VT/HP emulation.
//
// The dump: one line per screen row (blanks kept), "cursor R,C" and, with
// --attributes, one "attr" line per cell whose rendition or colours are not
// the defaults. Without CHARSET.BIN the national and DEC sets are the
// identity.
#include <cstring>
#include <string>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/emulation/vt_config.h"
#include "client/emulation/vt_screen.h"
#include "client/net/telnet_session.h"
#include "tests/tools/qxreplay/replay_adapter.h"
#include "tests/tools/vt_dump/vt_screen_dump.h"

namespace qx::replay {

namespace {

class AdapterVt : public EmulationAdapter {
 public:
  const char* Name() const override { return "VT/HP"; }

  bool Start(int session, const ReplayOptions& options, std::string* reason) override {
    attributes_ = options.attributes;
    if (!layerReady_) {
      Vthp_layer_init();  // a missing CHARSET.BIN leaves the identity sets
      layerReady_ = true;
    }
    if (TelnetSession* telnet = Get_telnet_session(session)) telnet->connect_state = 3;
    Reset_vthp_config();  // the settings of a VT session nobody configured
    g_VthpConfig.settings.terminal_class =
        static_cast<int16_t>(options.vtClass >= 0 ? options.vtClass : VT_CLASS_VT220);
    if (!Setup_vthp_session(session, 4)) {
      *reason = "the VT/HP session could not be set up";
      return false;
    }
    if (options.utf8Host) {
      CodePageState* page = Get_session_code_page_state(session);
      if (page && options.displayCodePage && Set_display_code_page(page, options.displayCodePage) != 1) {
        *reason = "the display code page could not be set";
        return false;
      }
      if (!page || Set_server_code_page(page, kCodePageUtf8) != 1) {
        *reason = "the UTF-8 host mode could not be set";
        return false;
      }
    } else if (options.displayCodePage) {
      CodePageState* page = Get_session_code_page_state(session);
      const DWORD server = options.serverCodePage ? options.serverCodePage : options.displayCodePage;
      if (!page || Set_display_code_page(page, options.displayCodePage) != 1 ||
          Set_server_code_page(page, server) != 1) {
        *reason = "the code pages could not be set";
        return false;
      }
    }
    return true;
  }

  void Feed(int session, const BYTE* data, int length, bool endOfRecord) override {
    // The parser changes its block in place.
    std::vector<BYTE> block(data, data + length);
    Process_vthp_data(session, block.data(), length);
  }

  std::string DumpScreen(int session) override {
    ScreenVthp* record = Get_vthp_screen(session);
    return record ? qx::vtdump::Dump(record, attributes_) : "no VT/HP session\n";
  }

  void Stop(int session) override { Shutdown_vthp_session(session); }

 private:
  bool attributes_ = false;
  bool layerReady_ = false;
};

}  // namespace

std::unique_ptr<EmulationAdapter> Make_vt_adapter() { return std::make_unique<AdapterVt>(); }

}  // namespace qx::replay
