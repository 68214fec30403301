// The calling thread's idle handler: the hook a class framework's modal
// loops run their idle work from.
#pragma once

#include <functional>

#include "platform/core/wintypes.h"

namespace qx::window {

// GetMessage calls the handler when it finds nothing to take, before it
// waits, with 0, 1, 2 ... for each pass of one idle time (0 again after a
// message was taken); while it answers true and the queue is still empty it
// is called again. Not called from within itself. An empty handler removes
// it. Answers the handler it replaces.
using IdleHandler = std::function<bool(LONG pass)>;
IdleHandler SetIdleHandler(IdleHandler handler);

}  // namespace qx::window
