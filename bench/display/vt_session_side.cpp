// The VT session's side of the whole-road benchmark, apart because the VT
// layer's header and the view's cannot meet in one file.
#include "bench/display/vt_session_side.h"

#include "bench/vthp_bench_session.h"
#include "client/emulation/vt_config.h"

bool Start_bench_vt_session(int rows, int columns) {
  g_VthpConfig.rows = static_cast<BYTE>(rows);
  g_VthpConfig.columns = static_cast<BYTE>(columns);
  const ScreenVthp* record = qx::bench::New_vthp_bench_session();
  return record && Vthp_rows(record) == rows && Vthp_columns(record) == columns;
}

void Feed_bench_vt_session(const std::string& bytes) { qx::bench::Feed_vthp_bench_session(bytes); }
