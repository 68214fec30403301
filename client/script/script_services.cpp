#include "client/script/script_services.h"

namespace {
// Constant-initialised, so the shell's installer may set it from a static
// initialiser of another file.
constinit ScriptServices g_services;
}  // namespace

const ScriptServices& Script_services() { return g_services; }
void Set_script_services(const ScriptServices& services) { g_services = services; }
