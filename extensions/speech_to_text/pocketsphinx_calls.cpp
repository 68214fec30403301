/*
 * Fills one shared table of library calls on first request; concurrent first callers wait for that
 * single attempt, and its outcome, failure included, is kept.
 */
#include "extensions/speech_to_text/pocketsphinx_calls.h"

#include <mutex>

namespace {

std::once_flag g_once;
PocketsphinxCalls g_calls{};
bool g_bound = false;
std::string g_reason;

void Bind_all() {
#define QX_POCKETSPHINX_SLOT(name) QX_LAZY_SLOT(g_calls, name)
  g_bound = Bind_library_calls("libpocketsphinx.so.3", {QX_POCKETSPHINX_CALLS(QX_POCKETSPHINX_SLOT)}, g_reason);
#undef QX_POCKETSPHINX_SLOT
}

}  // namespace

bool Load_pocketsphinx(std::string& reason) {
  std::call_once(g_once, Bind_all);
  // On success reason stays untouched.
  if (!g_bound) reason = g_reason;
  return g_bound;
}

const PocketsphinxCalls& Sphinx() { return g_calls; }
