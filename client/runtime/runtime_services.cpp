#include "client/runtime/runtime_services.h"

namespace {
// Constant-initialised: the defaults hold before any installer runs.
constinit RuntimeServices g_runtimeServices;
}  // namespace

const RuntimeServices& Runtime_services() { return g_runtimeServices; }

void Set_runtime_services(const RuntimeServices& services) { g_runtimeServices = services; }
