// Small pieces the libraries that link OpenSSL share: the ExtensionInfo
// record filled from a description, and the random-pool input the client
// offers them (added to OpenSSL's pool, no entropy claimed).
#pragma once

#include <openssl/rand.h>

#include <cstring>
#include <string>

#include "extensions/include/extension_contract.h"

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
  if (data && length) RAND_add(data, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), 0.0);
}

inline void Add_random_event(UINT message, WPARAM wParam, LPARAM lParam) {
  const uint64_t values[] = {message, wParam, static_cast<uint64_t>(lParam), GetTickCount()};
  RAND_add(values, sizeof values, 0.0);
}
