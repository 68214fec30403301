/*
 * Takes the next key from the queue and logs it at verbose level.
 */
#include "client/runtime/next_key.h"

#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"

WORD Get_next_key() {
  const WORD key = Take_queued_key();
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "Key hit: <%04X>", key);
  return key;
}
