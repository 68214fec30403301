// Replays host data into the VT/HP emulation.
#include "tests/tools/qxreplay/replay_adapter.h"

namespace qx::replay {

std::unique_ptr<EmulationAdapter> Make_vt_adapter() { return Make_unavailable_adapter("VT/HP"); }

}  // namespace qx::replay
