// The keys waiting in the client's key queue, taken in order.
#pragma once

#include <vector>

#include "client/runtime/key_queue.h"

namespace qx::test {

inline std::vector<WORD> Take_queued_keys() {
  std::vector<WORD> keys;
  while (Key_queue_not_empty()) {
    keys.push_back(Peek_queued_key());
    Discard_current_key();
  }
  return keys;
}

}  // namespace qx::test
