// Replays host data into the 3270 emulation.
#include "tests/tools/qxreplay/replay_adapter.h"

namespace qx::replay {

std::unique_ptr<EmulationAdapter> Make_3270_adapter() { return Make_unavailable_adapter("3270"); }

}  // namespace qx::replay
