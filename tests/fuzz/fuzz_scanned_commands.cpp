// Fuzz target of scans on their way to a session: the first byte's bits
// choose the data-identifier and ISBN options, the bytes up to the first
// zero are item definitions for the scan handlers (and a strip count from
// the second byte), the rest is one scan. The handlers run alone into
// buffers of a few sizes, whose bytes past their size must stay untouched
// and whose data must stay terminated; then the scan goes the whole way
// (scanned commands included) to a VT session whose sends go nowhere.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/config/scan_config.h"
#include "client/config/terminal_config.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/scan_handlers.h"
#include "client/shell/scan_path.h"
#include "tests/fuzz/session_vt.h"

namespace {

constexpr BYTE kGuard = 0xA5;

bool Set_up() {
  if (!Set_up_vt_layer()) return false;
  Restart_vt_session_0(1, [] {});
  Get_session_record(0)->connect_state = kConnectStateConnected;
  g_nActiveSession = 0;
  return true;
}

void Handlers_in(const std::vector<BYTE>& scan, int type, int capacity) {
  std::vector<BYTE> buffer(static_cast<size_t>(capacity) + 16, kGuard);
  int length = static_cast<int>(std::min<size_t>(scan.size(), static_cast<size_t>(capacity - 1)));
  if (length > 0) memcpy(buffer.data(), scan.data(), static_cast<size_t>(length));
  buffer[static_cast<size_t>(length)] = 0;
  Apply_scan_handlers(buffer.data(), type, &length, capacity);
  if (length < 0 || length >= capacity || buffer[static_cast<size_t>(length)] != 0) abort();
  for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
    if (buffer[i] != kGuard) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up();
  if (!ready) abort();
  if (size < 2 || size > 8192) return 0;
  TerminalConfig& settings = *g_pSettings;
  settings.DataIdentifierOption = data[0] & 1;
  settings.IsbnOption = (data[0] >> 1) & 1;
  settings.IsbnHyphenate = (data[0] >> 2) & 1;
  settings.ScanStripStartAll = data[1] & 7;
  settings.ScanStripEndAll = (data[1] >> 3) & 7;
  const uint8_t* end = static_cast<const uint8_t*>(memchr(data + 2, 0, size - 2));
  const size_t itemsLength = end ? static_cast<size_t>(end - data) - 2 : size - 2;
  Free_scan_item_list(&settings.ScanItemList);
  Free_scan_item_list(&settings.RfidItemList);
  Parse_scan_item_definitions(&settings.ScanItemList, data + 2, static_cast<int>(itemsLength));
  Parse_scan_item_definitions(&settings.RfidItemList, data + 2, static_cast<int>(itemsLength));
  const std::vector<BYTE> scan(end ? end + 1 : data + size, data + size);
  const int type = data[0] >> 3;
  for (int capacity : {1, 2, 16, 61, 200}) Handlers_in(scan, type, capacity);
  Handlers_in(scan, kMagneticStripeType, 100);
  Handlers_in(scan, kRfidType, 100);
  Handlers_in(scan, 5, kScanWorkMax + 1);

  BYTE work[kKeyWorkBufferSize + 1];
  const int length = static_cast<int>(std::min<size_t>(scan.size(), kKeyWorkBufferSize));
  if (length > 0) memcpy(work, scan.data(), static_cast<size_t>(length));
  work[length] = 0;
  Process_scanned_data(work, sizeof work, length, static_cast<BYTE>(type));
  return 0;
}
