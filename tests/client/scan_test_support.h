// What the scan tests share: the scans the scan input gave the active
// session (its key queue), and the scanner libraries let go again.
#pragma once

#include <string>
#include <vector>

#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/key_queue.h"
#include "client/shell/static_objects.h"

namespace qx::test {

struct QueuedScan {
  std::string data;
  int type;  // bar-code type
  bool operator==(const QueuedScan&) const = default;
};

// Empties the key queue into scans, oldest first.
inline std::vector<QueuedScan> Take_queued_scans() {
  std::vector<QueuedScan> scans;
  while (Key_queue_not_empty()) {
    const int type = Get_queued_key_flags();
    std::string data(static_cast<size_t>(Queued_key_length()), '\0');
    data.resize(static_cast<size_t>(
        Take_queued_key_bytes(reinterpret_cast<BYTE*>(data.data()), static_cast<int>(data.size()))));
    scans.push_back({data, type});
  }
  return scans;
}

// The scanner shut down and every extension library freed.
inline void Unload_scanner_libraries() {
  if (g_pScannerExtension) g_pScannerExtension->Shutdown();
  g_pScannerExtension = nullptr;
  g_ExtensionManager.DestroyExtensions();
  g_ExtensionManager.ClearFactory(EXTENSION_SCANNER);
  qx::window::PumpUntilIdle();
}

}  // namespace qx::test
