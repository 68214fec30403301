#include "client/shell/key_queue.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The key queue"); }

}  // namespace

void Discard_queued_keys() { Warn_once(); }

int Key_sequence_in_progress() {
  Warn_once();
  return 0;
}

int Take_queued_key_bytes(BYTE* buffer, int size) {
  Warn_once();
  return 0;
}
