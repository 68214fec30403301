#include "client/reformat/reformat_layer_services.h"

namespace {
// Constant-initialised, so the shell's installer may set it from a static
// initialiser of another file.
constinit ReformatLayerServices g_services;
}  // namespace

const ReformatLayerServices& Reformat_layer_services() { return g_services; }
void Set_reformat_layer_services(const ReformatLayerServices& services) { g_services = services; }
