#include "client/display/display_services.h"

namespace {

// Constant-initialised: an installer running before this file's
// initialisers would otherwise be overwritten.
constinit DisplayServices g_DisplayServices;

}  // namespace

const DisplayServices& Display_services() { return g_DisplayServices; }

void Set_display_services(const DisplayServices& services) { g_DisplayServices = services; }
