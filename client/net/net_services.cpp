#include "client/net/net_services.h"

namespace {

// Constant-initialised, so an installer that runs as another file's static
// initialiser finds the defaults already in place.
constinit NetServices g_NetServices;

}  // namespace

const NetServices& Net_services() { return g_NetServices; }

void Set_net_services(const NetServices& services) { g_NetServices = services; }
