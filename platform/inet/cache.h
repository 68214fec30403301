// The URL cache: entries of URL, local file, times and response headers,
// kept in a folder of the device root with an index file that is replaced
// atomically on every change. Locks (retrievals not yet unlocked) live in
// memory only: they belong to this process's users of the files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet/wininet.h"

namespace qx::inet {

// The cache folder (device path, ending in a backslash) and its index.
inline constexpr char16_t kCacheFolder[] = u"\\Windows\\Temporary Internet Files\\";
inline constexpr char16_t kCacheIndexName[] = u"cache.idx";

// The most the content entries' files may take together (cookie entries
// and the index aside). A handheld's storage is a few tens of MB shared by
// programs and documents; 8 MiB holds the pages and images of some hundreds
// of visits and leaves the rest of the store to the device's other writers.
inline constexpr uint64_t kCacheLimit = 8ull << 20;

struct CacheEntry {
  std::u16string url;
  std::u16string file;  // device path inside the cache folder, or empty
  DWORD type = NORMAL_CACHE_ENTRY;
  uint64_t size = 0;
  FILETIME modified{}, expire{}, access{}, sync{};
  DWORD hits = 0;
  std::u16string extension;
  std::u16string headers;
  DWORD locks = 0;  // not stored
};

// The index text: a first line "QXURLCACHE 1", then one line per entry of
// tab-separated fields (see README.md). False for anything else; entries
// whose file lies outside the cache folder are refused too.
bool ParseCacheIndex(std::string_view text, std::vector<CacheEntry>& entries);
std::string FormatCacheIndex(const std::vector<CacheEntry>& entries);

// For the request module: a new file for a response being read, and its
// entry once the whole body is in it. Device paths. A content entry that
// would take the cache past its limit first drops the least recently used
// unlocked ones; one that cannot fit is refused (ERROR_DISK_FULL) and its
// file removed.
bool NewCacheFile(const std::u16string& url, const std::u16string& extension, std::u16string& file);
bool CommitCacheEntry(const CacheEntry& entry);
void DiscardCacheFile(const std::u16string& file);
// The entries whose URL begins with `prefix` (without case).
std::vector<CacheEntry> CacheEntries(const std::u16string& prefix);
// The entry of a URL (without locking it).
bool FindCacheEntry(const std::u16string& url, CacheEntry& entry);

// The limit in force (kCacheLimit unless a test set another).
uint64_t CacheLimit();

// Forgets what was read from the index (the device root may have changed).
void ResetCacheForTest();
// Another limit, so that tests fill the cache with a few bytes; it lasts
// until set again.
void SetCacheLimitForTest(uint64_t bytes);

}  // namespace qx::inet
