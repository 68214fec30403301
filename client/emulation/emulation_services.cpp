#include "client/emulation/emulation_services.h"

namespace {

// Constant-initialised, so an installer that runs as another file's static
// initialiser finds the defaults already in place.
constinit EmulationServices g_EmulationServices;

}  // namespace

const EmulationServices& Emulation_services() { return g_EmulationServices; }

void Set_emulation_services(const EmulationServices& services) { g_EmulationServices = services; }
