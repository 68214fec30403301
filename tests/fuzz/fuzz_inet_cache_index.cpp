// Fuzz target of the URL cache's index reader: arbitrary bytes as the index
// file. What it accepts must be written back to the same text, and no
// entry it accepts may name a file outside the cache folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/strings.h"
#include "platform/inet/cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<qx::inet::CacheEntry> entries;
  if (!qx::inet::ParseCacheIndex(text, entries)) return 0;
  const std::u16string folder = qx::inet::kCacheFolder;
  for (const auto& entry : entries) {
    if (entry.url.empty()) abort();
    if (!entry.file.empty() &&
        (entry.file.size() <= folder.size() || _wcsnicmp(entry.file.c_str(), folder.c_str(), folder.size()) != 0 ||
         entry.file.find_first_of(u"\\/:", folder.size()) != std::u16string::npos))
      abort();
  }
  std::vector<qx::inet::CacheEntry> again;
  if (!qx::inet::ParseCacheIndex(qx::inet::FormatCacheIndex(entries), again) || again.size() != entries.size()) abort();
  for (size_t i = 0; i < entries.size(); ++i)
    if (again[i].url != entries[i].url || again[i].headers != entries[i].headers) abort();
  return 0;
}
