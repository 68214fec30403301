// The URL cache and its calls.
#include "platform/inet/cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <tuple>
#include <unordered_set>

#include "platform/core/codepage.h"
#include "platform/core/handle.h"
#include "platform/core/strings.h"
#include "platform/fs/fs.h"
#include "platform/inet/cookies.h"
#include "platform/inet/http_text.h"

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

namespace qx::inet {
namespace {

// The first line of the index must equal this text exactly. Changing it makes every existing index
// read as damaged, so Ensure would start empty and sweep the cached files away.
constexpr char kIndexMagic[] = "QXURLCACHE 1";

// Texts in the index: UTF-8 with '%', controls and tabs as %XX, and so
// are the characters of markup, so that no header a server chose reads as
// a page from the index (the reader takes any %XX, so older indexes read).
std::string EscapeField(const std::u16string& text) {
  // Works on UTF-8 bytes, so a tab becomes "%09" while bytes from 0x80 up pass unchanged. With
  // tabs and newlines escaped, the index can be split on them. The loop variable has to be
  // unsigned, or bytes from 0x80 up could compare as below 0x20.
  std::string out;
  for (unsigned char c : NarrowUtf8(text)) {
    if (c < 0x20 || c == '%' || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reverses EscapeField: "a%09b" gives a, tab, b. A '%' without two hex digits after it is refused,
// and that check also keeps std::stoi from throwing.
bool UnescapeField(std::string_view text, std::u16string& out) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  out = WidenUtf8(bytes);
  // Bytes that do not survive the trip to UTF-16 and back are not proper UTF-8, and the field is
  // refused.
  return NarrowUtf8(out) == bytes;
}

bool ParseNumber(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
    if (next < value) return false;
    value = next;
  }
  return true;
}

// Joins the two 32-bit halves into one number that can be compared and written in decimal: high 1
// and low 2 give 4294967298. FromTicks splits it again.
uint64_t Ticks(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }
FILETIME FromTicks(uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

// A name as every caseless comparison sees it.
std::u16string Folded(std::u16string text) {
  for (char16_t& c : text) c = qx::FoldUnit(c);
  return text;
}

// A file of the cache folder itself: a plain name right below it.
bool InCacheFolder(const std::u16string& file) {
  std::u16string folder = kCacheFolder;
  if (file.size() <= folder.size() || _wcsnicmp(file.c_str(), folder.c_str(), folder.size()) != 0) return false;
  std::u16string name = file.substr(folder.size());
  // A separator or colon would lead out of the folder. The index's own name is refused as well,
  // which keeps RemoveFile and SweepOrphans from deleting the index.
  return name.find_first_of(u"\\/:") == std::u16string::npos && name != u"." && name != u".." &&
         _wcsicmp(name.c_str(), kCacheIndexName) != 0;
}

std::string HostPath(const std::u16string& devicePath) {
  std::string host;
  return qx::fs::MapPath(devicePath.c_str(), host) ? host : std::string();
}

FILETIME Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return now;
}

// Either the type bit or the "cookie:" prefix is enough. Cookie entries do not count against the
// size limit and are not dropped to make room.
bool IsCookieEntry(const CacheEntry& entry) {
  return (entry.type & COOKIE_CACHE_ENTRY) || (entry.url.size() >= 7 && _wcsnicmp(entry.url.c_str(), u"cookie:", 7) == 0);
}

// Keeps the index in memory and the cache folder in step with it. A file starts in NewFile as
// pending, and Commit makes it the file of an entry or Discard removes it. When a commit replaces
// an entry that readers still hold, the old file moves to the retired list until Unlock has
// counted its locks down. The methods do not take the lock themselves: the caller holds it for the
// whole call and, before using entries, calls Ensure. Pointers from Find are good only while the
// lock is held and the entry stays in the map.
class UrlCache {
 public:
  std::mutex lock;

  // Loads the index of the current device root when not yet done.
  void Ensure() {
    std::string root = qx::fs::DeviceRoot();
    // A changed device root means another cache, so everything known of the former one is dropped
    // from memory and the new root's index is read.
    if (root == root_) return;
    root_ = root;
    entries_.clear();
    retired_.clear();
    pending_.clear();
    std::string folder = HostPath(kCacheFolder);
    qx::fs::CreatePrivateFolders(folder);
    std::string index = folder + "/" + NarrowUtf8(kCacheIndexName);
    std::string text;
    if (qx::fs::ReadMapped(index, text)) {
      std::vector<CacheEntry> loaded;
      if (ParseCacheIndex(text, loaded)) {
        // The index is written in URL order, so each entry goes at the end
        // without a search; of two entries of one URL the later wins.
        const auto byUrl = [](const CacheEntry& a, const CacheEntry& b) { return a.url < b.url; };
        // Entries of one URL count as sorted here, and the stable sort keeps them in file order.
        // That is what lets the later one win below.
        if (!std::is_sorted(loaded.begin(), loaded.end(), byUrl))
          std::stable_sort(loaded.begin(), loaded.end(), byUrl);
        for (CacheEntry& entry : loaded) {
          // With the list sorted, a duplicate can only equal the last entry put in, so one
          // comparison finds it.
          if (!entries_.empty() && entries_.rbegin()->first == entry.url)
            entries_.rbegin()->second = std::move(entry);
          else
            entries_.emplace_hint(entries_.end(), entry.url, std::move(entry));
        }
      } else {
        std::fprintf(stderr, "URL cache: the index %s is damaged; the cache starts empty\n", index.c_str());
        // Replaces the damaged index with an empty one. The sweep below then removes the cached
        // files, as no entry names them any more.
        Save();
      }
    }
    // Nothing is pending or retired right after a load, so each file that the index does not name
    // goes, including a temporary index left by a Save that was cut short.
    SweepOrphans();
  }

  // With the root cleared, the next Ensure reads the index from disk again. Hits and access times
  // changed since the last Save are lost, while the limit and the last stamp stay.
  void Forget() {
    root_.clear();
    entries_.clear();
    retired_.clear();
    pending_.clear();
  }

  uint64_t limit() const { return limit_; }
  // Drops nothing by itself: a lower limit takes effect when the next commit makes room.
  void SetLimit(uint64_t bytes) { limit_ = bytes; }

  // The access and commit times the cache gives: never the same twice in a
  // process, so that the clock's coarse steps leave no ties in the order
  // of use.
  FILETIME Stamp() {
    // If the clock reads 1000 on two calls in a row, the first gives 1000 and the second 1001.
    lastStamp_ = std::max(Ticks(Now()), lastStamp_ + 1);
    return FromTicks(lastStamp_);
  }

  // Rewrites the whole index under a temporary name, flushes it and renames it over the old one,
  // so a failure on the way leaves the former index in place. The process id in the name keeps two
  // processes from writing the same temporary file.
  bool Save() {
    std::vector<CacheEntry> all;
    for (const auto& [url, entry] : entries_) all.push_back(entry);
    std::string text = FormatCacheIndex(all);
    // Written and renamed in the folder as opened beneath the device root.
    const int folder = qx::fs::OpenMapped(HostPath(kCacheFolder), O_PATH | O_DIRECTORY);
    if (folder < 0) return false;
    const std::string index = NarrowUtf8(kCacheIndexName);
    const std::string temporary = index + ".tmp-" + std::to_string(getpid());
    int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      qx::fs::kPrivateFileMode);
    // A short write counts as a failure. The flush comes before the rename so that the new name
    // does not appear ahead of its contents.
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // The close stands before ok in the condition, so the descriptor is closed after a failed
    // write too, and an error reported by the close counts.
    ok = fd >= 0 && ::close(fd) == 0 && ok;
    if (!ok || ::renameat(folder, temporary.c_str(), folder, index.c_str()) != 0) {
      ::unlinkat(folder, temporary.c_str(), 0);
      ok = false;
    }
    ::close(folder);
    return ok;
  }

  CacheEntry* Find(const std::u16string& url) {
    auto it = entries_.find(url);
    return it == entries_.end() ? nullptr : &it->second;
  }

  // The name is random and says nothing of the URL; the two are tied together only by Commit. The
  // static generator is shared by all calls and relies on the cache lock.
  bool NewFile(const std::u16string& url, std::u16string extension, std::u16string& file) {
    // Only letters and digits of the extension, as a file name allows.
    std::u16string clean;
    // Drops other characters rather than refusing the extension, and keeps at most 8: "tar.gz"
    // becomes "targz".
    for (char16_t c : extension)
      if (iswalnum(c) && c < 0x80 && clean.size() < 8) clean += c;
    static std::mt19937 random(std::random_device{}());
    std::string folder = HostPath(kCacheFolder);
    qx::fs::CreatePrivateFolders(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[16];
      std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(random()));
      std::u16string device = std::u16string(kCacheFolder) + WidenUtf8(name) + (clean.empty() ? u"" : u"." + clean);
      // Creating the file with O_EXCL reserves the name on disk. A name already taken leads to
      // another try, up to 100 in all, and any other error ends the search at once.
      int fd = qx::fs::OpenMapped(HostPath(device), O_WRONLY | O_CREAT | O_EXCL, qx::fs::kPrivateFileMode);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      ::close(fd);
      file = device;
      // Until Commit or Discard takes the name out again, this is what keeps SweepOrphans from
      // removing a file still being written.
      pending_.insert(Folded(device));
      return true;
    }
    return false;
  }

  // Puts an entry in place of any earlier one of its URL. A locked earlier
  // file stays until its last lock goes.
  DWORD Commit(CacheEntry entry) {
    // An entry without a file is allowed and skips this check. With a file, the size found on disk
    // replaces whatever the caller put in the entry, so the limit is reckoned with real sizes.
    if (!entry.file.empty()) {
      struct stat info;
      const int fd = InCacheFolder(entry.file) ? qx::fs::OpenMapped(HostPath(entry.file), O_PATH) : -1;
      const bool there = fd >= 0 && ::fstat(fd, &info) == 0;
      if (fd >= 0) ::close(fd);
      if (!there) {
        pending_.erase(Folded(entry.file));
        return ERROR_FILE_NOT_FOUND;
      }
      entry.size = static_cast<uint64_t>(info.st_size);
    }
    // The file stays pending while room is made, so that no sweep takes it.
    const bool fits = IsCookieEntry(entry) || MakeRoom(entry);
    pending_.erase(Folded(entry.file));
    if (!fits) {
      // The new file goes, unless an entry already names it: committing an entry's own file again
      // must not take that file from the entry that remains.
      if (!Named(entry.file)) RemoveFile(entry.file);
      return ERROR_DISK_FULL;
    }
    // Access and sync share one stamp, so a fresh commit counts as the most recent use and is
    // among the last to be dropped.
    entry.access = entry.sync = Stamp();
    entry.locks = 0;
    if (CacheEntry* old = Find(entry.url)) {
      // The same file committed again must stay, as the new entry uses it. A different old file is
      // removed at once, or handed with its lock count to the retired list when readers hold it.
      if (!old->file.empty() && _wcsicmp(old->file.c_str(), entry.file.c_str()) != 0) {
        if (old->locks > 0)
          retired_[entry.url].push_back({old->file, old->locks, IsCookieEntry(*old) ? 0 : old->size});
        else
          RemoveFile(old->file);
      }
      // The hit count belongs to the URL and carries over to the new content.
      entry.hits = old->hits;
    }
    std::u16string url = entry.url;
    entries_[url] = std::move(entry);
    return Save() ? ERROR_SUCCESS : ERROR_DISK_FULL;
  }

  DWORD Delete(const std::u16string& url) {
    CacheEntry* entry = Find(url);
    if (!entry) return ERROR_FILE_NOT_FOUND;
    // A reader may still have the file open by name, so a locked entry is refused rather than
    // retired.
    if (entry->locks > 0) return ERROR_ACCESS_DENIED;
    // Deleting a cookie entry also forgets the cookies its file lists. The text has to be read
    // before the file is removed below.
    if (IsCookieEntry(*entry) && !entry->file.empty()) {
      std::string text;
      qx::fs::ReadMapped(HostPath(entry->file), text);
      ForgetPersistentCookies(text);
    }
    if (!entry->file.empty()) RemoveFile(entry->file);
    entries_.erase(url);
    Save();
    return ERROR_SUCCESS;
  }

  // Locks are counted per URL, not per reader. The current entry's count goes down first, and only
  // when it is zero does the oldest retired file lose a lock.
  DWORD Unlock(const std::u16string& url) {
    CacheEntry* entry = Find(url);
    if (entry && entry->locks > 0) {
      --entry->locks;
      return ERROR_SUCCESS;
    }
    auto it = retired_.find(url);
    if (it == retired_.end() || it->second.empty()) return ERROR_NOT_LOCKED;
    Retired& oldest = it->second.front();
    // The last lock on a retired file removes it from disk, and from then on its size no longer
    // counts against the limit.
    if (--oldest.locks == 0) {
      RemoveFile(oldest.file);
      it->second.erase(it->second.begin());
    }
    if (it->second.empty()) retired_.erase(it);
    return ERROR_SUCCESS;
  }

  // Each entry whose URL starts with the prefix (without case), in URL order.
  template <class Visit>
  void Each(const std::u16string& prefix, Visit visit) const {
    // Walks the whole map, because its order minds case and the prefix does not: matching URLs
    // need not lie side by side. The visitor must not add or erase entries.
    for (const auto& [url, entry] : entries_)
      if (prefix.empty() || (url.size() >= prefix.size() && _wcsnicmp(url.c_str(), prefix.c_str(), prefix.size()) == 0))
        visit(entry);
  }

  std::vector<std::u16string> Urls(const std::u16string& prefix) const {
    std::vector<std::u16string> urls;
    Each(prefix, [&](const CacheEntry& entry) { urls.push_back(entry.url); });
    return urls;
  }

  // Does nothing for an empty name or one outside the cache folder, so callers may pass either.
  static void RemoveFile(const std::u16string& file) {
    if (InCacheFolder(file)) qx::fs::RemoveMapped(HostPath(file));
  }

  // A file made for an entry that will not be committed.
  void Discard(const std::u16string& file) {
    pending_.erase(Folded(file));
    RemoveFile(file);
  }

 private:
  // An earlier file of a URL, replaced while readers held it. Each URL's list runs from oldest to
  // newest.
  struct Retired {
    std::u16string file;
    DWORD locks;
    uint64_t size;  // counted against the limit while it is on disk
  };

  // Whether an entry names the file (without case).
  bool Named(const std::u16string& file) const {
    // An entry without a file has nothing to remove, so the empty name counts as taken.
    if (file.empty()) return true;
    for (const auto& [url, entry] : entries_)
      if (_wcsicmp(entry.file.c_str(), file.c_str()) == 0) return true;
    return false;
  }

  // Drops least recently used content entries until `entry` fits within
  // the limit beside the rest. An earlier entry of its URL goes with the
  // commit (or stays on disk while locked, and counts). Locked entries and
  // cookies are never dropped. False, with nothing dropped, when it cannot
  // fit.
  bool MakeRoom(const CacheEntry& entry) {
    if (entry.size > limit_) return false;
    uint64_t used = entry.size;
    // Retired files still take up disk space but cannot be dropped, so they only raise the sum.
    for (const auto& [url, files] : retired_)
      for (const Retired& r : files) used += r.size;
    std::vector<const CacheEntry*> candidates;
    for (const auto& [url, other] : entries_) {
      if (IsCookieEntry(other)) continue;
      const bool replaced = url == entry.url;
      const bool sameFile = _wcsicmp(other.file.c_str(), entry.file.c_str()) == 0;
      // An unlocked earlier version goes with the commit, and a shared file is already counted in
      // the new entry's size. A locked earlier version with its own file falls through and is
      // counted, since it will stay on disk as a retired file.
      if (replaced && (other.locks == 0 || sameFile)) continue;
      if (!sameFile) used += other.size;
      // Entries of size 0 are left out because dropping them frees nothing. An entry that shares
      // the new entry's file is left out because dropping it would delete the file being
      // committed.
      if (!replaced && other.locks == 0 && other.size > 0 && !sameFile) candidates.push_back(&other);
    }
    if (used <= limit_) return true;
    // Least recent access goes first; hits, sync time and finally the URL break ties, so the order
    // is fully determined.
    std::sort(candidates.begin(), candidates.end(), [](const CacheEntry* a, const CacheEntry* b) {
      return std::tuple(Ticks(a->access), a->hits, Ticks(a->sync), a->url) <
             std::tuple(Ticks(b->access), b->hits, Ticks(b->sync), b->url);
    });
    size_t dropped = 0;
    // Only counts at this stage, so running out of candidates returns false with everything still
    // in place. The subtraction cannot wrap, as each candidate's size is part of the sum.
    for (uint64_t freed = 0; used - freed > limit_; ++dropped) {
      if (dropped == candidates.size()) return false;
      freed += candidates[dropped]->size;
    }
    // The URLs are copied first because the candidates point into the map, and erasing an entry
    // destroys what its pointer refers to.
    std::vector<std::u16string> urls;
    for (size_t i = 0; i < dropped; ++i) urls.push_back(candidates[i]->url);
    for (const std::u16string& url : urls) {
      RemoveFile(entries_[url].file);
      entries_.erase(url);
    }
    SweepOrphans();
    return true;
  }

  // Files no entry names, that are neither being written nor kept for a
  // reader, are left over from an interrupted run: they go. The names are
  // folded once, so a large cache is swept in linear time.
  void SweepOrphans() {
    // Begins with the pending names, already folded, then adds those of entries and retired files.
    // What is not in this set is removed.
    std::unordered_set<std::u16string> named = pending_;
    named.reserve(pending_.size() + entries_.size());
    for (const auto& [url, entry] : entries_) named.insert(Folded(entry.file));
    for (const auto& [url, files] : retired_)
      for (const Retired& r : files) named.insert(Folded(r.file));
    // Read and emptied through the folder as opened beneath the device
    // root: a folder swapped for a link is never swept.
    const int folder = qx::fs::OpenMapped(HostPath(kCacheFolder), O_RDONLY | O_DIRECTORY);
    // On success the directory stream owns the descriptor and closedir closes it; only after a
    // failure must it be closed by hand.
    DIR* dir = folder >= 0 ? fdopendir(folder) : nullptr;
    if (!dir) {
      if (folder >= 0) ::close(folder);
      return;
    }
    while (dirent* item = readdir(dir)) {
      if (item->d_type == DT_DIR) continue;
      std::u16string device = std::u16string(kCacheFolder) + WidenUtf8(item->d_name);
      // Passes over the index itself, and over "." and ".." on file systems that do not report an
      // item's type.
      if (!InCacheFolder(device)) continue;
      if (!named.count(Folded(device))) ::unlinkat(dirfd(dir), item->d_name, 0);
    }
    closedir(dir);
  }

  std::string root_;
  std::map<std::u16string, CacheEntry> entries_;
  std::map<std::u16string, std::vector<Retired>> retired_;
  std::unordered_set<std::u16string> pending_;  // made and not yet committed (folded)
  uint64_t limit_ = kCacheLimit;
  uint64_t lastStamp_ = 0;
};

// Created on first use and never destroyed, so calls made while the process shuts down still find
// it.
UrlCache& Cache() {
  static UrlCache* cache = new UrlCache;
  return *cache;
}

// Writes the entry's record and texts into the caller's buffer, or says
// how large it must be.
bool FillEntryInfo(const CacheEntry& entry, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size) {
  const std::u16string* texts[] = {&entry.url, &entry.file, &entry.headers, &entry.extension};
  size_t needed = sizeof(INTERNET_CACHE_ENTRY_INFOW);
  for (const std::u16string* text : texts) needed += (text->size() + 1) * sizeof(WCHAR);
  if (!size) {
    if (!info) return true;  // only asked whether it exists
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!info || *size < needed) {
    *size = static_cast<DWORD>(needed);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  INTERNET_CACHE_ENTRY_INFOW record{};
  record.dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFOW);
  record.CacheEntryType = entry.type;
  record.dwUseCount = entry.locks;
  record.dwHitRate = entry.hits;
  record.dwSizeLow = static_cast<DWORD>(entry.size);
  record.dwSizeHigh = static_cast<DWORD>(entry.size >> 32);
  record.LastModifiedTime = entry.modified;
  record.ExpireTime = entry.expire;
  record.LastAccessTime = entry.access;
  record.LastSyncTime = entry.sync;
  record.dwHeaderInfoSize = static_cast<DWORD>(entry.headers.size());
  // The record's pointers lead into this same buffer, so they hold only while the caller leaves it
  // where it is.
  WCHAR* next = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(info) + sizeof(INTERNET_CACHE_ENTRY_INFOW));
  LPWSTR* targets[] = {&record.lpszSourceUrlName, &record.lpszLocalFileName, &record.lpHeaderInfo,
                       &record.lpszFileExtension};
  for (int i = 0; i < 4; ++i) {
    *targets[i] = next;
    std::copy(texts[i]->begin(), texts[i]->end(), next);
    next[texts[i]->size()] = 0;
    next += texts[i]->size() + 1;
  }
  *info = record;
  *size = static_cast<DWORD>(needed);
  return true;
}

// A find listing: the URLs that matched when it began.
class CacheFind : public KernelObject {
 public:
  std::vector<std::u16string> urls;
  size_t next = 0;
};

// Fills the next entry of a listing that still exists; false at the end
// or for a buffer too small (the position stays).
bool FillNext(CacheFind& find, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size) {
  UrlCache& cache = Cache();
  while (find.next < find.urls.size()) {
    // An entry deleted since the listing began is skipped. One added since is not listed, but one
    // committed anew is given as it is now.
    CacheEntry* entry = cache.Find(find.urls[find.next]);
    if (!entry) {
      ++find.next;
      continue;
    }
    // Checked here because FillEntryInfo takes a null size with a null record as a mere question
    // of existence and would report success.
    if (!size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    if (!FillEntryInfo(*entry, info, size)) return false;
    ++find.next;
    return true;
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return false;
}

}  // namespace

// Accepts the index whole or not at all. On false the vector may hold entries read so far, so the
// caller must discard it.
bool ParseCacheIndex(std::string_view text, std::vector<CacheEntry>& entries) {
  entries.clear();
  size_t end = text.find('\n');
  if (end == std::string_view::npos || text.substr(0, end) != kIndexMagic) return false;
  text.remove_prefix(end + 1);
  entries.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  while (!text.empty()) {
    end = text.find('\n');
    if (end == std::string_view::npos) return false;  // a cut last line
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::vector<std::string_view> fields = SplitFields(line, '\t');
    // Eleven values are each followed by a tab, so a full line splits into 12 fields with an empty
    // last one. A line cut short or with extra fields fails.
    if (fields.size() != 12) return false;
    CacheEntry& entry = entries.emplace_back();
    uint64_t type, size, modified, expire, access, sync, hits;
    if (!UnescapeField(fields[0], entry.url) || entry.url.empty() || !UnescapeField(fields[1], entry.file) ||
        !ParseNumber(fields[2], type) || type > 0xFFFFFFFFu || !ParseNumber(fields[3], size) ||
        !ParseNumber(fields[4], modified) || !ParseNumber(fields[5], expire) || !ParseNumber(fields[6], access) ||
        !ParseNumber(fields[7], sync) || !ParseNumber(fields[8], hits) || hits > 0xFFFFFFFFu ||
        !UnescapeField(fields[9], entry.extension) || !UnescapeField(fields[10], entry.headers) ||
        !fields[11].empty())
      return false;
    if (!entry.file.empty() && !InCacheFolder(entry.file)) return false;
    entry.type = static_cast<DWORD>(type);
    entry.size = size;
    entry.modified = FromTicks(modified);
    entry.expire = FromTicks(expire);
    entry.access = FromTicks(access);
    entry.sync = FromTicks(sync);
    entry.hits = static_cast<DWORD>(hits);
  }
  return true;
}

// The field order must match ParseCacheIndex. Lock counts are not written, so locks do not outlast
// the process.
std::string FormatCacheIndex(const std::vector<CacheEntry>& entries) {
  std::string text = std::string(kIndexMagic) + "\n";
  for (const CacheEntry& e : entries) {
    text += EscapeField(e.url) + "\t" + EscapeField(e.file) + "\t" + std::to_string(e.type) + "\t" +
            std::to_string(e.size) + "\t" + std::to_string(Ticks(e.modified)) + "\t" + std::to_string(Ticks(e.expire)) +
            "\t" + std::to_string(Ticks(e.access)) + "\t" + std::to_string(Ticks(e.sync)) + "\t" +
            std::to_string(e.hits) + "\t" + EscapeField(e.extension) + "\t" + EscapeField(e.headers) + "\t\n";
  }
  return text;
}

bool NewCacheFile(const std::u16string& url, const std::u16string& extension, std::u16string& file) {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Ensure();
  return cache.NewFile(url, extension, file);
}

// The lock is held through the file checks, the dropping of other entries and the index write, so
// other threads see the cache before or after the commit. On failure the reason is left in the
// last error.
bool CommitCacheEntry(const CacheEntry& entry) {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Ensure();
  DWORD error = cache.Commit(entry);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

void DiscardCacheFile(const std::u16string& file) {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Discard(file);
}

uint64_t CacheLimit() {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  return cache.limit();
}

void SetCacheLimitForTest(uint64_t bytes) {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.SetLimit(bytes);
}

// Copies the entry out, as a pointer into the map would not hold once the lock is released. It
// takes no lock on the file and does not count as a use; when nothing is found, the caller's entry
// is untouched.
bool FindCacheEntry(const std::u16string& url, CacheEntry& entry) {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Ensure();
  CacheEntry* found = cache.Find(url);
  if (found) entry = *found;
  return found != nullptr;
}

std::vector<CacheEntry> CacheEntries(const std::u16string& prefix) {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Ensure();
  std::vector<CacheEntry> entries;
  cache.Each(prefix, [&](const CacheEntry& entry) { entries.push_back(entry); });
  return entries;
}

void ResetCacheForTest() {
  UrlCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Forget();
}

}  // namespace qx::inet

using qx::inet::Cache;
using qx::inet::CacheEntry;

namespace {

// Runs `work` on the loaded cache for a URL; its error number, when not
// ERROR_SUCCESS, becomes the last error.
template <class Work>
BOOL OnCache(LPCWSTR url, Work work) {
  if (!url) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Ensure();
  DWORD error = work(cache);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

}  // namespace

BOOL CreateUrlCacheEntryW(LPCWSTR url, DWORD expectedFileSize, LPCWSTR fileExtension, LPWSTR fileName,
                          DWORD reserved) {
  if (!url || !*url || !fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string extension = fileExtension ? fileExtension : u"";
  if (!extension.empty() && extension[0] == u'.') extension.erase(0, 1);
  std::u16string file;
  if (!qx::inet::NewCacheFile(url, extension, file)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  // The caller's buffer holds MAX_PATH characters; our names are far shorter.
  std::copy(file.begin(), file.end(), fileName);
  // The name adds at most 17 characters to the folder: 8 hex digits, a dot and 8 of the extension.
  fileName[file.size()] = 0;
  return TRUE;
}

BOOL CommitUrlCacheEntryW(LPCWSTR url, LPCWSTR localFileName, FILETIME expireTime, FILETIME lastModifiedTime,
                          DWORD cacheEntryType, LPWSTR headerInfo, DWORD headerSize, LPCWSTR fileExtension,
                          LPCWSTR originalUrl) {
  if (!url || !*url) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CacheEntry entry;
  entry.url = url;
  entry.file = localFileName ? localFileName : u"";
  entry.type = cacheEntryType ? cacheEntryType : NORMAL_CACHE_ENTRY;
  entry.expire = expireTime;
  entry.modified = lastModifiedTime;
  // A given size is an upper bound in characters, and the text still ends at an earlier
  // terminator: size 5 over "ab", a terminator and "cd" stores "ab". Size 0 reads up to the
  // terminator.
  if (headerInfo) entry.headers.assign(headerInfo, headerSize ? wcsnlen(headerInfo, headerSize) : wcslen(headerInfo));
  entry.extension = fileExtension ? fileExtension : u"";
  return qx::inet::CommitCacheEntry(entry) ? TRUE : FALSE;
}

// Only looks: no lock is taken and neither hits nor access time change. With both the record and
// the size null it just tells whether the entry exists.
BOOL GetUrlCacheEntryInfoW(LPCWSTR url, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size) {
  return OnCache(url, [&](auto& cache) -> DWORD {
    CacheEntry* entry = cache.Find(url);
    if (!entry) return ERROR_FILE_NOT_FOUND;
    return qx::inet::FillEntryInfo(*entry, info, size) ? ERROR_SUCCESS : GetLastError();
  });
}

BOOL RetrieveUrlCacheEntryFileW(LPCWSTR url, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size, DWORD reserved) {
  // Without this check a call with neither record nor size would succeed and leave a lock while
  // handing back no file name.
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return OnCache(url, [&](auto& cache) -> DWORD {
    CacheEntry* entry = cache.Find(url);
    if (!entry || entry->file.empty()) return ERROR_FILE_NOT_FOUND;
    // Locked before the record is filled so that its use count includes this caller. If the buffer
    // is too small the lock is taken back, and the caller can try again with the size it was told.
    ++entry->locks;
    if (!qx::inet::FillEntryInfo(*entry, info, size)) {
      --entry->locks;
      return GetLastError();
    }
    // Counted after the record is filled, so the caller sees the hits and access time from before
    // this call. The new values reach the disk with the next Save.
    ++entry->hits;
    entry->access = cache.Stamp();
    return ERROR_SUCCESS;
  });
}

BOOL UnlockUrlCacheEntryFileW(LPCWSTR url, DWORD reserved) {
  return OnCache(url, [&](auto& cache) { return cache.Unlock(url); });
}

BOOL DeleteUrlCacheEntryW(LPCWSTR url) {
  return OnCache(url, [&](auto& cache) { return cache.Delete(url); });
}

HANDLE FindFirstUrlCacheEntryW(LPCWSTR pattern, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size) {
  auto& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Ensure();
  std::u16string prefix = pattern ? pattern : u"";
  if (prefix == u"*") prefix.clear();
  auto find = std::make_shared<qx::inet::CacheFind>();
  find->urls = cache.Urls(prefix);
  // The handle is made only once the first entry has been delivered. After a buffer that is too
  // small there is nothing to close, and the caller starts the search again.
  if (!qx::inet::FillNext(*find, info, size)) return nullptr;
  return qx::NewHandle(find);
}

BOOL FindNextUrlCacheEntryW(HANDLE handle, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size) {
  auto find = qx::LookupHandleAs<qx::inet::CacheFind>(handle);
  if (!find) return FALSE;
  auto& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.Ensure();
  return qx::inet::FillNext(*find, info, size) ? TRUE : FALSE;
}

BOOL FindCloseUrlCache(HANDLE handle) {
  // Checks the kind of handle first, so that a handle to some other object is not released here.
  if (!qx::LookupHandleAs<qx::inet::CacheFind>(handle)) return FALSE;
  return qx::ReleaseHandle(handle) ? TRUE : FALSE;
}
