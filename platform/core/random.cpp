/*
 * Fills buffers with random bytes, from a replaceable source while one is set and otherwise from
 * getrandom.
 */
#include "platform/core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>

namespace qx::core {
namespace {

std::mutex g_lock;
std::function<void(BYTE*, DWORD)> g_source;

}  // namespace

void UseRandomSource(std::function<void(BYTE* buffer, DWORD length)> source) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_source = std::move(source);
}

}  // namespace qx::core

BOOL CeGenRandom(DWORD length, PBYTE buffer) {
  if (!buffer && length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    // The source runs under this lock, so it must not call CeGenRandom or UseRandomSource itself.
    std::lock_guard<std::mutex> hold(qx::core::g_lock);
    if (qx::core::g_source) {
      qx::core::g_source(buffer, length);
      return TRUE;
    }
  }
  DWORD filled = 0;
  // getrandom may deliver fewer bytes than asked, so each turn continues behind those already
  // filled.
  while (filled < length) {
    ssize_t got = getrandom(buffer + filled, length - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    filled += DWORD(got);
  }
  return TRUE;
}
