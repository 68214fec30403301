// How many times longer than asked the automation's waits for dialogs (and
// a test's own waits) last: QX_WAIT_SCALE, set where instrumented code runs
// slower; 1 when unset. A wait still ends as soon as what it waits for
// happens.
#pragma once

namespace qx::ui {

int WaitScale();

}  // namespace qx::ui
