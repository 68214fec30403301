#include "client/runtime/host_io_hook.h"

// Deliberately empty: the hook is a place for device builds to add to.
void Host_io_hook() {}
