// The seam between the replay tool and one emulation: the tool reads a
// recorded trace, hands the host's bytes to an adapter the way the
// connection layer would, and prints the adapter's dump of the screen.
// One adapter per emulation (5250, 3270, VT/HP), each in its own file.
#pragma once

#include <memory>
#include <string>

#include "platform/windows.h"

namespace qx::replay {

struct ReplayOptions {
  bool tn3270e = false;      // the trace negotiated TN3270E
  int terminalTypeIndex = -1;  // -1: the adapter's default model
  DWORD displayCodePage = 0;   // 0: the default pair
  DWORD serverCodePage = 0;
  bool attributes = false;     // the dump lists per-cell attributes (VT)
  int vtClass = -1;            // VT terminal class; -1: VT220
  bool utf8Host = false;       // VT: the host sends UTF-8
};

class EmulationAdapter {
 public:
  virtual ~EmulationAdapter() = default;
  virtual const char* Name() const = 0;
  // Sets the session's emulation up; false with a reason when it cannot run.
  virtual bool Start(int session, const ReplayOptions& options, std::string* reason) = 0;
  // One block of host data; endOfRecord when a telnet end-of-record ended it.
  virtual void Feed(int session, const BYTE* data, int length, bool endOfRecord) = 0;
  // Text dump of the session's screen: characters, attributes, fields and
  // cursor, one stable form that golden files can hold.
  virtual std::string DumpScreen(int session) = 0;
  virtual void Stop(int session) = 0;
};

std::unique_ptr<EmulationAdapter> Make_5250_adapter();
std::unique_ptr<EmulationAdapter> Make_3270_adapter();
std::unique_ptr<EmulationAdapter> Make_vt_adapter();

// The adapter of an emulation that is not built yet.
std::unique_ptr<EmulationAdapter> Make_unavailable_adapter(const char* name);

}  // namespace qx::replay
