#include "client/peripherals/peripherals_services.h"

namespace {
// Constant-initialised, so the shell's installer may set it from a static
// initialiser of another file.
constinit PeripheralsServices g_services;
}  // namespace

const PeripheralsServices& Peripherals_services() { return g_services; }
void Set_peripherals_services(const PeripheralsServices& services) { g_services = services; }
