#include "client/web/web_services.h"

namespace {
// Constant-initialised, so the shell's installer may set it from a static
// initialiser of another file.
constinit WebServices g_services;
}  // namespace

const WebServices& Web_services() { return g_services; }
void Set_web_services(const WebServices& services) { g_services = services; }
