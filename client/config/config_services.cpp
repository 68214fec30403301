#include "client/config/config_services.h"

namespace {
// Constant-initialised, so the shell's installer may set it from a static
// initialiser of another file.
constinit ConfigServices g_services;
}  // namespace

const ConfigServices& Config_services() { return g_services; }
void Set_config_services(const ConfigServices& services) { g_services = services; }
