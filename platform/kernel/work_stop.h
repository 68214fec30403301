// Long work on a thread that a request of another thread makes pointless
// (a page's parse when a navigation or a close is asked meanwhile): the
// thread names what says so, and the work asks between its steps and gives
// up when it answers true.
#pragma once

namespace qx::kernel {

using WorkStopCheck = bool (*)(const void* data);
// The calling thread's check; null (every thread's start): never.
void SetThreadWorkStop(WorkStopCheck check, const void* data);
bool ThreadWorkStopAsked();

}  // namespace qx::kernel
