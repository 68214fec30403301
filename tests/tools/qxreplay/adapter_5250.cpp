// Replays host data into the 5250 emulation.
#include "tests/tools/qxreplay/replay_adapter.h"

namespace qx::replay {

std::unique_ptr<EmulationAdapter> Make_5250_adapter() { return Make_unavailable_adapter("5250"); }

}  // namespace qx::replay
