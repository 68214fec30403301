// Small pieces the libraries that use OpenSSL share: the ExtensionInfo
// record filled from a description, and the random-pool input the client
// offers them (added to OpenSSL's pool, no entropy claimed).
#pragma once

#include <openssl/rand.h>

#include <cstring>
#include <mutex>
#include <string>

#include "shared/extension/extension_contract.h"
#include "platform/loader/lazy_library.h"

// OpenSSL's RAND_add, bound at the first call; null when libcrypto cannot
// be loaded.
inline decltype(&::RAND_add) Random_pool_add() {
  static const decltype(&::RAND_add) add = [] {
    decltype(&::RAND_add) bound = nullptr;
    std::string reason;
    return Bind_library_calls(kLibcrypto, {{"RAND_add", reinterpret_cast<void**>(&bound)}}, reason) ? bound : nullptr;
  }();
  return add;
}

inline BOOL Fill_extension_info(ExtensionInfo* info, LONG major, LONG minor, const std::u16string& description) {
  if (!info) return FALSE;
  memset(info, 0, sizeof *info);
  info->majorVersion = major;
  info->minorVersion = minor;
  for (size_t i = 0; i < description.size() && i + 1 < std::size(info->description); ++i)
    info->description[i] = description[i];
  return TRUE;
}

inline void Add_random_data(const void* data, DWORD length) {
  auto add = data && length ? Random_pool_add() : nullptr;
  if (add) add(data, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), 0.0);
}

// Events are gathered and go to the pool a batch at a time: each RAND_add
// reseeds OpenSSL's generator, which costs more than a typed key's whole
// trip, and the client offers every message it pumps. Until the library
// has used OpenSSL itself (`poolInUse`), a full batch is folded into the
// next rather than added: the first addition sets OpenSSL's generator up,
// which a start that opens no secure session does not need. `add` null:
// OpenSSL's own.
constexpr size_t kRandomEventsABatch = 64;

inline void Add_random_event(UINT message, WPARAM wParam, LPARAM lParam, bool poolInUse,
                             void (*add)(const void*, int, double) = nullptr) {
  static std::mutex lock;
  static uint64_t gathered[kRandomEventsABatch][4];
  static size_t count = 0;
  std::lock_guard<std::mutex> hold(lock);
  uint64_t* values = gathered[count++ % kRandomEventsABatch];
  values[0] ^= message;
  values[1] ^= wParam;
  values[2] ^= static_cast<uint64_t>(lParam);
  values[3] ^= GetTickCount();
  if (count < kRandomEventsABatch || !poolInUse) return;
  if (!add) add = Random_pool_add();
  if (add) add(gathered, sizeof gathered, 0.0);
  memset(gathered, 0, sizeof gathered);
  count = 0;
}
