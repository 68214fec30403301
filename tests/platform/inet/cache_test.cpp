// The URL cache: entries written, listed, locked, rewritten and deleted;
// the index on disk.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/inet/cache.h"
#include "platform/windows.h"
#include "tests/platform/inet/cache_files.h"
#include "tests/support/device_test.h"

namespace {

// Gives each test a cache that starts from its own device folder, and wraps the calls of the cache
// API that need two steps or a buffer. ResetForTest makes the cache forget what it holds in
// memory, so the next call loads the index from disk. That is why it runs after the device is set
// up and before it is taken down, and why tests call it midway to stand for a restart.
class UrlCacheTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::inet::ResetForTest();
  }
  void TearDown() override {
    qx::inet::ResetForTest();
    DeviceTest::TearDown();
  }

  // Creates, fills and commits an entry; whether the commit took it, and
  // the local file name in `file`.
  BOOL Store(const std::u16string& url, const std::string& bytes, std::u16string& file,
             const std::u16string& headers = u"", DWORD type = NORMAL_CACHE_ENTRY) {
    WCHAR name[MAX_PATH] = {};
    // The cache chooses the local name. The bytes must be written to that file before the commit,
    // which accepts only a file inside the cache folder.
    EXPECT_TRUE(CreateUrlCacheEntryW(url.c_str(), static_cast<DWORD>(bytes.size()), u"htm", name, 0));
    file = name;
    WriteDeviceFile(name, bytes);
    // Four different values, low half first, so that a swap of the two times or of their halves
    // would show when the entry is read back.
    FILETIME expire{1, 2}, modified{3, 4};
    // The commit takes a pointer to characters it could change, so the const headers are copied
    // first.
    std::u16string header = headers;
    return CommitUrlCacheEntryW(url.c_str(), name, expire, modified, type, header.data(),
                                static_cast<DWORD>(header.size()), u"htm", nullptr);
  }

  // The same, expected to be taken; its local file name.
  std::u16string Put(const std::u16string& url, const std::string& bytes, const std::u16string& headers = u"",
                     DWORD type = NORMAL_CACHE_ENTRY) {
    std::u16string file;
    EXPECT_TRUE(Store(url, bytes, file, headers, type)) << GetLastError();
    return file;
  }

  // A retrieval and its unlock: the entry is the most recently used.
  void Use(const std::u16string& url) {
    // Info calls Retrieve twice, but the first call is refused for want of a buffer and takes no
    // lock. One unlock therefore balances it.
    Info(url, Retrieve);
    EXPECT_TRUE(UnlockUrlCacheEntryFileW(url.c_str(), 0));
  }

  // Follows the usual two calls: the first passes no buffer and must fail with the size needed,
  // the second passes exactly that size and must succeed. The strings that the returned info
  // points to lie in this buffer, so a caller has to keep the vector for as long as it uses them.
  std::vector<BYTE> Info(const std::u16string& url, BOOL (*call)(LPCWSTR, LPINTERNET_CACHE_ENTRY_INFOW, LPDWORD)) {
    DWORD size = 0;
    EXPECT_FALSE(call(url.c_str(), nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(size);
    DWORD exact = size;
    EXPECT_TRUE(call(url.c_str(), reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data()), &exact));
    return buffer;
  }

  // Drops the reserved fourth argument, so that Info can take either this or GetUrlCacheEntryInfoW
  // through one type of function pointer.
  static BOOL Retrieve(LPCWSTR url, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size) {
    return RetrieveUrlCacheEntryFileW(url, info, size, 0);
  }

  // Lists the URLs that start with the pattern, or all of them for null or "*". The buffer starts
  // at 64 bytes, less than the fixed part of an entry, so a listing that finds anything goes
  // through the refusal and growth first.
  std::vector<std::u16string> List(const char16_t* pattern) {
    std::vector<std::u16string> urls;
    std::vector<BYTE> buffer(64);
    DWORD size = static_cast<DWORD>(buffer.size());
    auto* info = reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data());
    HANDLE find = FindFirstUrlCacheEntryW(pattern, info, &size);
    if (!find && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      // The spare 1000 bytes let later, somewhat longer entries fit without another refusal.
      // Resizing can move the storage, so info is taken anew after it.
      buffer.resize(size + 1000);
      info = reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data());
      size = static_cast<DWORD>(buffer.size());
      find = FindFirstUrlCacheEntryW(pattern, info, &size);
    }
    if (!find) return urls;
    while (true) {
      urls.push_back(info->lpszSourceUrlName);
      // The size is both input and output: each call leaves its own figure there, so the full
      // capacity has to be put back before the next.
      size = static_cast<DWORD>(buffer.size());
      if (FindNextUrlCacheEntryW(find, info, &size)) continue;
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      // A refused entry is not skipped: after growing to the size named, the same step is repeated
      // and must give the entry that did not fit.
      buffer.resize(size);
      info = reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data());
      size = static_cast<DWORD>(buffer.size());
      EXPECT_TRUE(FindNextUrlCacheEntryW(find, info, &size));
      urls.push_back(info->lpszSourceUrlName);
      size = static_cast<DWORD>(buffer.size());
      if (!FindNextUrlCacheEntryW(find, info, &size)) break;
      urls.push_back(info->lpszSourceUrlName);
    }
    // The error is read before the handle is closed, because closing could change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(FindCloseUrlCache(find));
    return urls;
  }
};

TEST_F(UrlCacheTest, EntryComesBackWhollyInsideTheCallersBuffer) {
  std::u16string file = Put(u"http://h/page.htm", "<html>12345</html>", u"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_EQ(ReadDeviceFile(file.c_str()), "<html>12345</html>");
  std::vector<BYTE> buffer = Info(u"http://h/page.htm", GetUrlCacheEntryInfoW);
  auto* info = reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data());
  const BYTE* begin = buffer.data();
  const BYTE* end = begin + buffer.size();
  // Each string, its closing zero included, must lie within the size that was asked for. The 1
  // added to the length stands for that zero.
  for (LPWSTR text : {info->lpszSourceUrlName, info->lpszLocalFileName, info->lpHeaderInfo, info->lpszFileExtension}) {
    ASSERT_GE(reinterpret_cast<const BYTE*>(text), begin);
    ASSERT_LE(reinterpret_cast<const BYTE*>(text + std::char_traits<char16_t>::length(text) + 1), end);
  }
  EXPECT_EQ(std::u16string(info->lpszSourceUrlName), u"http://h/page.htm");
  EXPECT_EQ(std::u16string(info->lpszLocalFileName), file);
  // The header size counts characters without the closing zero, so building the string from
  // pointer and size gives exactly what was committed.
  EXPECT_EQ(std::u16string(info->lpHeaderInfo, info->dwHeaderInfoSize),
            u"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
  // The markup is 6 + 5 + 7 = 18 bytes.
  EXPECT_EQ(info->dwSizeLow, 18u);
  EXPECT_EQ(info->CacheEntryType, NORMAL_CACHE_ENTRY);
  EXPECT_EQ(info->ExpireTime.dwLowDateTime, 1u);
  EXPECT_EQ(info->LastModifiedTime.dwHighDateTime, 4u);
  // Asking for the info takes no lock, unlike retrieving the file, so the use count stays at 0.
  EXPECT_EQ(info->dwUseCount, 0u);
  // One byte short is refused with the size, and nothing is written.
  std::vector<BYTE> small(buffer.size() - 1, 0xEE);
  DWORD size = static_cast<DWORD>(small.size());
  EXPECT_FALSE(GetUrlCacheEntryInfoW(u"http://h/page.htm", reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(small.data()),
                                     &size));
  // The refusal replaces the 1 byte too few in size with the full need. The fill of 0xEE then
  // shows that not even part of an entry was written.
  EXPECT_EQ(size, buffer.size());
  for (BYTE b : small) ASSERT_EQ(b, 0xEE);
  EXPECT_TRUE(GetUrlCacheEntryInfoW(u"http://h/page.htm", nullptr, nullptr));  // exists
  EXPECT_FALSE(GetUrlCacheEntryInfoW(u"http://h/other.htm", nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(UrlCacheTest, LockedEntryIsNotDeletedAndARewriteKeepsTheLockedFile) {
  std::u16string first = Put(u"http://h/a", "one");
  // Each retrieval takes a lock of its own, so two unlocks are needed before the file is free.
  Info(u"http://h/a", Retrieve);
  Info(u"http://h/a", Retrieve);
  std::vector<BYTE> buffer = Info(u"http://h/a", GetUrlCacheEntryInfoW);
  EXPECT_EQ(reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data())->dwUseCount, 2u);
  EXPECT_FALSE(DeleteUrlCacheEntryW(u"http://h/a"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Rewritten while locked: the new entry is there, the old file stays for its readers.
  std::u16string second = Put(u"http://h/a", "two");
  // The rewrite has to go to a new file name. Sharing the old one would change the bytes under the
  // two readers that still hold it.
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadDeviceFile(first.c_str()), "one");
  EXPECT_EQ(ReadDeviceFile(second.c_str()), "two");
  // The locks belong to the old file, although unlocking names only the URL. The first unlock
  // leaves one reader and the file stays; the second removes it, since no entry names it any more.
  EXPECT_TRUE(UnlockUrlCacheEntryFileW(u"http://h/a", 0));
  EXPECT_TRUE(DeviceFileExists(first.c_str()));
  EXPECT_TRUE(UnlockUrlCacheEntryFileW(u"http://h/a", 0));
  EXPECT_FALSE(DeviceFileExists(first.c_str()));
  // The new entry was never retrieved, so there is no third lock to release and the entry can be
  // deleted at once.
  EXPECT_FALSE(UnlockUrlCacheEntryFileW(u"http://h/a", 0));
  EXPECT_TRUE(DeleteUrlCacheEntryW(u"http://h/a"));
  EXPECT_FALSE(DeviceFileExists(second.c_str()));
  EXPECT_FALSE(DeleteUrlCacheEntryW(u"http://h/a"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(UrlCacheTest, ListingFindsEveryEntryOrOnlyThoseOfAPrefixAndSurvivesDeletion) {
  Put(u"http://h/1", "1");
  Put(u"http://h/2", "2");
  Put(u"cookie:h/", "h\tFALSE\t/\tFALSE\t4102444800\tc\t1\n", u"", COOKIE_CACHE_ENTRY);
  EXPECT_EQ(List(nullptr).size(), 3u);
  EXPECT_EQ(List(u"*").size(), 3u);
  // The prefix is matched without regard to case, as "Cookie:" finds "cookie:h/".
  EXPECT_EQ(List(u"Cookie:"), std::vector<std::u16string>{u"cookie:h/"});
  // Deleting what was listed, as the client's cache clearing does.
  std::vector<BYTE> buffer(4096);
  DWORD size = static_cast<DWORD>(buffer.size());
  auto* info = reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data());
  HANDLE find = FindFirstUrlCacheEntryW(nullptr, info, &size);
  ASSERT_NE(find, nullptr);
  int deleted = 0;
  do {
    // The URL passed in lies in the caller's buffer and so outlives the entry being deleted. The
    // count of 3 below shows that deleting the current entry makes the listing skip none.
    deleted += DeleteUrlCacheEntryW(info->lpszSourceUrlName) ? 1 : 0;
    size = static_cast<DWORD>(buffer.size());
  } while (FindNextUrlCacheEntryW(find, info, &size));
  FindCloseUrlCache(find);
  EXPECT_EQ(deleted, 3);
  EXPECT_TRUE(List(nullptr).empty());
  // With nothing to list there is no handle to close: the first call itself reports the end.
  EXPECT_EQ(FindFirstUrlCacheEntryW(nullptr, info, &size), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
}

TEST_F(UrlCacheTest, IndexSurvivesARestartAndADamagedOneIsRebuiltEmpty) {
  // The tab and the percent sign matter here: tabs separate the fields of an index line and
  // percent begins an escape, so both have to be escaped to come back unchanged.
  std::u16string file = Put(u"http://h/kept", "kept", u"HTTP/1.1 200 OK\r\n\tTabbed%\r\n\r\n");
  qx::inet::ResetForTest();  // as a new process
  std::vector<BYTE> buffer = Info(u"http://h/kept", GetUrlCacheEntryInfoW);
  auto* info = reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data());
  EXPECT_EQ(std::u16string(info->lpHeaderInfo), u"HTTP/1.1 200 OK\r\n\tTabbed%\r\n\r\n");
  EXPECT_EQ(std::u16string(info->lpszLocalFileName), file);

  std::u16string index = std::u16string(qx::inet::kCacheFolder) + qx::inet::kCacheIndexName;
  std::string text = ReadDeviceFile(index.c_str());
  // Three characters off the end remove the closing newline and part of the last line.
  WriteDeviceFile(index.c_str(), text.substr(0, text.size() - 3));  // cut mid-line
  qx::inet::ResetForTest();
  // The index is loaded by the first cache call after a reset, not by the reset, so capturing has
  // to begin before that call to see the message.
  testing::internal::CaptureStderr();
  DWORD size = 0;
  EXPECT_FALSE(GetUrlCacheEntryInfoW(u"http://h/kept", nullptr, &size));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeviceFileExists(file.c_str()));  // no entry names it any more
  // What is left is the heading line alone. The damaged index is replaced on disk as well, so the
  // next start finds a valid, empty one.
  EXPECT_EQ(ReadDeviceFile(index.c_str()), "QXURLCACHE 1\n");
}

// The client writes its index in URL order; one out of order, or naming a
// URL twice, still loads every URL once, the later line winning, and lists
// in URL order.
TEST_F(UrlCacheTest, AnIndexOutOfOrderOrWithAURLTwiceLoadsEachURLOnceTheLaterWinning) {
  const std::u16string index = std::u16string(qx::inet::kCacheFolder) + qx::inet::kCacheIndexName;
  // The fields between the URL and the hits: an empty file name, type 1 (a normal entry), then
  // zeros for the size, the times, the last access and the sync.
  const std::string line = "\t\t1\t0\t0\t0\t0\t0\t";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, int>> lines;  // URL and hits
    std::vector<std::pair<std::u16string, DWORD>> loaded;
  } cases[] = {
      {"in order", {{"http://h/a", 1}, {"http://h/b", 2}}, {{u"http://h/a", 1}, {u"http://h/b", 2}}},
      {"out of order", {{"http://h/c", 3}, {"http://h/a", 1}, {"http://h/b", 2}},
       {{u"http://h/a", 1}, {u"http://h/b", 2}, {u"http://h/c", 3}}},
      {"twice in order", {{"http://h/a", 1}, {"http://h/a", 5}, {"http://h/b", 2}},
       {{u"http://h/a", 5}, {u"http://h/b", 2}}},
      {"twice apart", {{"http://h/b", 7}, {"http://h/a", 1}, {"http://h/b", 2}},
       {{u"http://h/a", 1}, {u"http://h/b", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "QXURLCACHE 1\n";
    for (const auto& [url, hits] : c.lines) text += url + line + std::to_string(hits) + "\t\t\t\n";
    WriteDeviceFile(index.c_str(), text);
    qx::inet::ResetForTest();  // as a new process
    const std::vector<qx::inet::CacheEntry> entries = qx::inet::CacheEntries(u"");
    std::vector<std::pair<std::u16string, DWORD>> loaded;
    for (const auto& entry : entries) loaded.emplace_back(entry.url, entry.hits);
    EXPECT_EQ(loaded, c.loaded);
  }
}

// An index written before markup was escaped in it reads as it was.
TEST_F(UrlCacheTest, AnIndexWithMarkupInItsHeadersStillReads) {
  std::vector<qx::inet::CacheEntry> entries;
  // Only percent escapes are decoded: %0D%0A becomes a line end, while &amp;amp; stays as those
  // five characters, since the index is not read as HTML.
  ASSERT_TRUE(qx::inet::ParseCacheIndex(
      "QXURLCACHE 1\nhttp://h/a?b=<c>&d=\"e\"\t\t1\t0\t0\t0\t0\t0\t0\t\tX: <b>'&amp;'</b>%0D%0A\t\n", entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].url, u"http://h/a?b=<c>&d=\"e\"");
  EXPECT_EQ(entries[0].headers, u"X: <b>'&amp;'</b>\r\n");
  std::string written = qx::inet::FormatCacheIndex(entries);
  // Writing is stricter than reading: the same entry is written with these five characters
  // escaped, and reading it again must still give the same URL and headers.
  EXPECT_EQ(written.find_first_of("<>&\"'"), std::string::npos) << written;
  std::vector<qx::inet::CacheEntry> again;
  ASSERT_TRUE(qx::inet::ParseCacheIndex(written, again));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].url, entries[0].url);
  EXPECT_EQ(again[0].headers, entries[0].headers);
}

// At load, the files of the cache folder that no entry names are left over
// from an interrupted run and go; a file an entry names in another case is
// the entry's and stays.
TEST_F(UrlCacheTest, LoadingSweepsTheFilesNoEntryNamesWhateverTheCaseOfTheNames) {
  std::u16string kept = Put(u"http://h/kept", "kept");
  const std::u16string folder = qx::inet::kCacheFolder;
  const std::u16string stray = folder + u"stray.htm";
  WriteDeviceFile(stray.c_str(), "stray");
  std::u16string upper = kept;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  // If the name had no letters, the index would not change below and the test would pass without
  // trying anything.
  ASSERT_NE(upper, kept) << "the name has letters to change";
  const std::u16string index = folder + qx::inet::kCacheIndexName;
  std::string text = ReadDeviceFile(index.c_str());
  // The index is bytes and the path is UTF-16. Narrowing character by character is enough for a
  // path in ASCII.
  const std::string narrowKept(kept.begin(), kept.end()), narrowUpper(upper.begin(), upper.end());
  const size_t at = text.find(narrowKept);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, narrowKept.size(), narrowUpper);
  WriteDeviceFile(index.c_str(), text);
  qx::inet::ResetForTest();  // as a new process
  DWORD size = 0;
  // This call also makes the cache load its index, and with that the sweep takes place, so it must
  // come before the files are checked. Without a buffer, the insufficient-buffer error means that
  // the entry exists.
  EXPECT_FALSE(GetUrlCacheEntryInfoW(u"http://h/kept", nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << "the entry is there";
  EXPECT_FALSE(DeviceFileExists(stray.c_str()));
  EXPECT_EQ(ReadDeviceFile(kept.c_str()), "kept");
}

TEST_F(UrlCacheTest, IndexReaderRefusesFilesOutsideTheCacheFolder) {
  std::vector<qx::inet::CacheEntry> entries;
  const std::string fields = "\t1\t0\t0\t0\t0\t0\t0\t\t\t\n";
  EXPECT_TRUE(qx::inet::ParseCacheIndex(
      "QXURLCACHE 1\nhttp://h/\t\\Windows\\Temporary Internet Files\\A.htm" + fields, entries));
  // A path must name a file directly in the cache folder: one elsewhere, one that climbs out with
  // "..", one in a subfolder and the index itself are each refused. Otherwise deleting an entry
  // could delete such a file.
  for (const char* file : {"\\Windows\\win.ini", "\\Windows\\Temporary Internet Files\\..\\x",
                           "\\Windows\\Temporary Internet Files\\sub\\x", "\\Windows\\Temporary Internet Files\\cache.idx"})
    EXPECT_FALSE(qx::inet::ParseCacheIndex("QXURLCACHE 1\nhttp://h/\t" + std::string(file) + fields, entries)) << file;
  // The other refusals are an unknown version in the heading, an escape cut short ("%4" with one
  // digit), and a type of 99999999999, which does not fit in 32 bits.
  EXPECT_FALSE(qx::inet::ParseCacheIndex("QXURLCACHE 2\n", entries));
  EXPECT_FALSE(qx::inet::ParseCacheIndex("QXURLCACHE 1\nhttp://h/\t\t1\t0\t0\t0\t0\t0\t0\t\t%4\t\n", entries));
  EXPECT_FALSE(qx::inet::ParseCacheIndex("QXURLCACHE 1\nhttp://h/\t\t99999999999\t0\t0\t0\t0\t0\t0\t\t\t\n", entries));
}

TEST_F(UrlCacheTest, CommitRefusesAFileOutsideTheCache) {
  WriteDeviceFile(u"\\Temp\\elsewhere.htm", "x");
  FILETIME none{};
  EXPECT_FALSE(CommitUrlCacheEntryW(u"http://h/x", u"\\Temp\\elsewhere.htm", none, none, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The refusal must leave the file alone. It is not the cache's to delete, unlike the cache file
  // of a commit refused for lack of room.
  EXPECT_TRUE(DeviceFileExists(u"\\Temp\\elsewhere.htm"));
}

// The cache with a limit of 1000 bytes, so that a few small entries fill it.
class UrlCacheLimitTest : public UrlCacheTest {
 protected:
  static constexpr uint64_t kLimit = 1000;
  // As a member it is set before SetUp runs and puts the usual limit back after TearDown, so no
  // other fixture sees the small one.
  qx::test::CacheLimitForTest limit_{kLimit};
  using Urls = std::vector<std::u16string>;
};

TEST_F(UrlCacheLimitTest, CommittingPastTheLimitDropsTheLeastRecentlyUsedEntriesAndTheirFiles) {
  std::map<std::u16string, std::u16string> files;
  for (const char16_t* url : {u"http://h/a", u"http://h/b", u"http://h/c", u"http://h/d"})
    files[url] = Put(url, std::string(250, 'x'));
  EXPECT_EQ(List(nullptr).size(), 4u) << "entries that make up the limit exactly all stay";
  // Using a makes b the least recently used. Adding e brings the total to 1250, and dropping b
  // alone brings it back to 1000.
  Use(u"http://h/a");
  files[u"http://h/e"] = Put(u"http://h/e", std::string(250, 'e'));
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/a", u"http://h/c", u"http://h/d", u"http://h/e"}));
  EXPECT_FALSE(DeviceFileExists(files[u"http://h/b"].c_str()));
  // With f the total is 1400. Dropping c leaves 1150, still too much, so d goes as well and 900
  // remain. The use of a saves it again, though it was committed first.
  files[u"http://h/f"] = Put(u"http://h/f", std::string(400, 'f'));
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/a", u"http://h/e", u"http://h/f"}));
  for (const char16_t* gone : {u"http://h/c", u"http://h/d"}) EXPECT_FALSE(DeviceFileExists(files[gone].c_str()));
  EXPECT_EQ(ReadDeviceFile(files[u"http://h/f"].c_str()), std::string(400, 'f'));
  EXPECT_EQ(qx::test::CacheFolderBytes(), 900u);
  qx::inet::ResetForTest();  // as a new process: the index says the same
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/a", u"http://h/e", u"http://h/f"}));
}

// Of entries loaded from the index, the one dropped is the least recently
// accessed; at the same access the one of fewer hits; at the same hits too
// the one committed first.
TEST_F(UrlCacheLimitTest, ScavengingOrdersByAccessThenHitsThenAge) {
  const std::u16string folder = qx::inet::kCacheFolder;
  const std::u16string index = folder + qx::inet::kCacheIndexName;
  // The three keys in a form short enough for a table. Each case makes the earlier keys equal, or
  // sets the later ones against them, so that only one key can explain which entry goes.
  struct Times {
    int access, hits, sync;
  };
  const struct {
    const char* name;
    Times x, y;
    const char16_t* dropped;
  } cases[] = {
      {"less recently accessed, though more hit", {10, 9, 1}, {20, 0, 1}, u"http://h/x"},
      {"same access, fewer hits", {10, 5, 1}, {10, 2, 1}, u"http://h/y"},
      {"same access and hits, committed first", {10, 2, 7}, {10, 2, 3}, u"http://h/y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "QXURLCACHE 1\n";
    // x and y take 400 bytes each, written as files and index lines by hand so that the access,
    // sync and hits are exactly those of the case.
    for (const auto& [name, times] : {std::pair{"x", c.x}, std::pair{"y", c.y}}) {
      const std::u16string file = folder + std::u16string(name, name + 1) + u".htm";
      WriteDeviceFile(file.c_str(), std::string(400, name[0]));
      text += std::string("http://h/") + name + "\t\\Windows\\Temporary Internet Files\\" + name + ".htm\t1\t400\t0\t0\t" +
              std::to_string(times.access) + "\t" + std::to_string(times.sync) + "\t" + std::to_string(times.hits) +
              "\thtm\t\t\n";
    }
    WriteDeviceFile(index.c_str(), text);
    qx::inet::ResetForTest();  // as a new process
    // 800 bytes and these 300 exceed the limit by 100, so a single drop of 400 is enough and 700
    // remain.
    Put(u"http://h/z", std::string(300, 'z'));
    Urls kept = {u"http://h/x", u"http://h/y", u"http://h/z"};
    kept.erase(std::find(kept.begin(), kept.end(), c.dropped));
    EXPECT_EQ(List(nullptr), kept);
    EXPECT_EQ(qx::test::CacheFolderBytes(), 700u);
  }
}

TEST_F(UrlCacheLimitTest, ALockedEntryOutlivesScavengingAndStaysReadable) {
  Put(u"http://h/a", std::string(400, 'a'));
  Put(u"http://h/b", std::string(400, 'b'));
  std::vector<BYTE> locked = Info(u"http://h/a", Retrieve);  // and a is now the least recently used
  Use(u"http://h/b");
  Put(u"http://h/c", std::string(400, 'c'));
  // 1200 bytes are too many and a is the oldest, but its lock protects it, so b goes although it
  // was used later.
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/a", u"http://h/c"}));
  const std::u16string lockedFile = reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(locked.data())->lpszLocalFileName;
  EXPECT_EQ(ReadDeviceFile(lockedFile.c_str()), std::string(400, 'a'));
  // What is unlocked is not enough room: refused, and nothing is dropped.
  std::u16string refused;
  // a and c hold 800. Even without c, the locked 400 and the new 700 make 1100, so the commit is
  // refused before anything is dropped, and its own file is removed.
  EXPECT_FALSE(Store(u"http://h/d", std::string(700, 'd'), refused));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(DeviceFileExists(refused.c_str()));
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/a", u"http://h/c"}));
  // Rewritten while locked, its old file stays for the reader and counts:
  // 300 beside a's 100 and c's 400 fit only once c goes.
  Put(u"http://h/a", std::string(100, 'A'));
  // Before this, the old file of a, its new one and c make 900. The 300 bring it to 1200, and
  // dropping c leaves 800.
  Put(u"http://h/d", std::string(300, 'd'));
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/a", u"http://h/d"}));
  EXPECT_EQ(ReadDeviceFile(lockedFile.c_str()), std::string(400, 'a'));
  // The unlock frees the 400 bytes of the old file, which leaves 100 for a and 300 for d.
  EXPECT_TRUE(UnlockUrlCacheEntryFileW(u"http://h/a", 0));
  EXPECT_FALSE(DeviceFileExists(lockedFile.c_str()));
  EXPECT_EQ(qx::test::CacheFolderBytes(), 400u);
}

// Cookies are their own container: their entries count for nothing against
// the limit and are never dropped to make room.
TEST_F(UrlCacheLimitTest, CookieEntriesAreNeitherCountedNorDropped) {
  // One cookie line in tab-separated fields, complete but for the value, which each use adds at
  // the length it needs.
  const std::string jar = "h\tFALSE\t/\tFALSE\t4102444800\tc\t";
  Put(u"cookie:h/", jar + std::string(300, '1') + "\n", u"", COOKIE_CACHE_ENTRY);  // the oldest
  // a and b make 1000 exactly, so both stay only if the cookie's bytes are left out of the sum.
  Put(u"http://h/a", std::string(600, 'a'));
  Put(u"http://h/b", std::string(400, 'b'));
  EXPECT_EQ(List(nullptr), (Urls{u"cookie:h/", u"http://h/a", u"http://h/b"}));
  // The total of 1600 costs a, the oldest entry that is not a cookie. The jar is older still and
  // stays.
  Put(u"http://h/c", std::string(600, 'c'));
  EXPECT_EQ(List(nullptr), (Urls{u"cookie:h/", u"http://h/b", u"http://h/c"}));
  // More than the whole limit in one cookie entry is accepted, and it pushes out nothing.
  Put(u"cookie:big/", jar + std::string(1500, '2') + "\n", u"", COOKIE_CACHE_ENTRY);
  EXPECT_EQ(List(u"cookie:"), (Urls{u"cookie:big/", u"cookie:h/"}));
  EXPECT_EQ(List(u"http:"), (Urls{u"http://h/b", u"http://h/c"}));
}

TEST_F(UrlCacheLimitTest, AnEntryLargerThanTheLimitIsRefusedAndLeavesNoFile) {
  const std::u16string kept = Put(u"http://h/a", std::string(500, 'a'));
  for (const char16_t* url : {u"http://h/b", u"http://h/a"}) {  // a new URL, and one in the cache
    SCOPED_TRACE(std::string(url, url + std::char_traits<char16_t>::length(url)));
    std::u16string file;
    // One byte over the limit can never fit, whatever is dropped. For the URL already in the
    // cache, the failed rewrite must leave the old entry and its file in place, because a commit
    // replaces them only when it succeeds.
    EXPECT_FALSE(Store(url, std::string(kLimit + 1, 'x'), file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_FALSE(DeviceFileExists(file.c_str()));
    EXPECT_EQ(List(nullptr), Urls{u"http://h/a"}) << "nothing dropped for it";
    EXPECT_EQ(ReadDeviceFile(kept.c_str()), std::string(500, 'a'));
  }
}

// Files no entry names count for nothing and go when the cache scavenges;
// a file made for an entry and not yet committed is being written and stays.
TEST_F(UrlCacheLimitTest, ScavengingSweepsOrphanFilesButNotOneBeingWritten) {
  Put(u"http://h/a", std::string(600, 'a'));
  const std::u16string stray = std::u16string(qx::inet::kCacheFolder) + u"STRAY.htm";
  WriteDeviceFile(stray.c_str(), std::string(5000, 's'));
  // 900 bytes of entries fit, so nothing is scavenged yet. Had the stray's 5000 been counted, a
  // would have gone here.
  Put(u"http://h/b", std::string(300, 'b'));
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/a", u"http://h/b"}));
  WCHAR writing[MAX_PATH] = {};
  ASSERT_TRUE(CreateUrlCacheEntryW(u"http://h/c", 200, u"htm", writing, 0));
  WriteDeviceFile(writing, std::string(200, 'c'));
  // Now the entries come to 1300, so a is dropped, leaving 700, and the stray is swept in the same
  // pass. The file of c has no entry either, but the cache remembers having handed out its name.
  Put(u"http://h/d", std::string(400, 'd'));
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/b", u"http://h/d"}));
  EXPECT_FALSE(DeviceFileExists(stray.c_str()));
  EXPECT_EQ(ReadDeviceFile(writing), std::string(200, 'c'));
  FILETIME none{};
  // The commit after the sweep still finds its file, and 700 + 200 = 900 fits without another
  // drop.
  EXPECT_TRUE(CommitUrlCacheEntryW(u"http://h/c", writing, none, none, 0, nullptr, 0, u"htm", nullptr));
  EXPECT_EQ(List(nullptr), (Urls{u"http://h/b", u"http://h/c", u"http://h/d"}));
  EXPECT_EQ(qx::test::CacheFolderBytes(), 900u);
}

}  // namespace
