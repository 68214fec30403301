// The registry calls over one in-memory hive that mirrors registry.txt.
// Every call first checks that the file is still the one this process read
// or wrote (device, inode, size, modification time) and reads it again
// when another process replaced it; every change rewrites it atomically
// while holding registry.lock, so two processes do not lose each other's
// changes.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <unordered_map>

#include "platform/core/strings.h"
#include "platform/fs/fs.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "platform/time/time.h"

namespace qx::registry {
namespace {

constexpr size_t kMaxValueName = 16383;

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};

  bool operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileStamp StampOf(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

FileStamp StampOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// An open key: where it is, so that it can be found again after the hive
// was read anew, and the key itself while the hive stays.
struct OpenKey {
  size_t root = 0;
  std::vector<std::u16string> path;
  std::shared_ptr<Key> key;
  uint64_t generation = 0;
};

struct Hive {
  std::mutex lock;
  bool loaded = false;
  std::vector<Problem> problems;
  std::set<std::string> damageNoted;  // the texts of damaged files already noted
  std::string file;
  FileStamp stamp;
  uint64_t generation = 0;
  Roots roots;
  std::unordered_map<uintptr_t, OpenKey> handles;
  uintptr_t nextHandle = 0x1000;
};

std::atomic<bool> g_problemsWaiting{false};

Hive& TheHive() {
  static Hive* hive = new Hive;  // outlives static destructors
  return *hive;
}

std::string HiveFile() { return qx::fs::DeviceRoot() + "/registry.txt"; }

// "registry.txt.damaged-20261212-010203", made unique when a copy of other
// bytes already has that name; the name of a copy holding these very bytes
// is used as it is.
std::string KeepDamaged(const std::string& file, const std::string& text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  const std::string base = file + ".damaged-" + stamp;
  for (int n = 0; n < 100; ++n) {
    const std::string copy = n ? base + "-" + std::to_string(n) : base;
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, qx::fs::kPrivateFileMode);
    if (fd < 0) {
      if (errno != EEXIST) return {};
      int existing = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
      std::string there(text.size() + 1, '\0');
      size_t got = 0;
      if (existing >= 0) {
        qx::fs::ReadFully(existing, there.data(), there.size(), got);
        close(existing);
      }
      if (got == text.size() && there.compare(0, got, text) == 0) return copy;
      continue;
    }
    size_t put = 0;
    const bool written = qx::fs::WriteFully(fd, text.data(), text.size(), put) && fsync(fd) == 0;
    close(fd);
    if (written) return copy;
    unlink(copy.c_str());
    return {};
  }
  return {};
}

void Load(Hive& hive, const std::string& file) {
  hive.roots = EmptyRoots();
  hive.file = file;
  hive.stamp = {};
  hive.loaded = true;
  ++hive.generation;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return;
  // The stamp is of the very file read, so a replacement is never missed.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    hive.stamp = StampOf(st);
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    qx::fs::ReadFully(fd, text.data(), text.size(), got);
    text.resize(got);
    // What does not parse is left out; the file itself stays as it is
    // until a change is made, and is kept whole beside it first.
    if (!ReadHive(text, hive.roots) && hive.damageNoted.insert(text).second)
      hive.problems.push_back({Problem::Kind::kDamaged, file, KeepDamaged(file, text)});
    g_problemsWaiting = !hive.problems.empty();
  }
  close(fd);
}

void EnsureFresh(Hive& hive) {
  std::string file = HiveFile();
  if (!hive.loaded || file != hive.file || !(StampOf(file) == hive.stamp)) Load(hive, file);
}

// A complete new file is written beside the old one and renamed over it,
// so a crash leaves one or the other. False, with the reason, when it
// could not be done.
bool Save(Hive& hive, std::string& why) {
  std::string temp = hive.file + ".tmp-" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, qx::fs::kPrivateFileMode);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  std::string text = WriteHive(hive.roots);
  size_t put = 0;
  bool written = qx::fs::WriteFully(fd, text.data(), text.size(), put) && fsync(fd) == 0 &&
                 fstat(fd, &st) == 0;
  if (!written) why = std::strerror(errno);
  close(fd);
  if (written && rename(temp.c_str(), hive.file.c_str()) != 0) {
    why = std::strerror(errno);
    written = false;
  }
  if (!written) {
    unlink(temp.c_str());
    return false;
  }
  hive.stamp = StampOf(st);
  std::string folder = hive.file.substr(0, hive.file.rfind('/'));
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// Keeps other processes' changes out between reading the file and
// replacing it.
class FileLock {
 public:
  FileLock() : fd_(open((qx::fs::DeviceRoot() + "/registry.lock").c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, qx::fs::kPrivateFileMode)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

bool IsPredefined(HKEY key, size_t& root) {
  uintptr_t value = reinterpret_cast<uintptr_t>(key);
  uintptr_t first = reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
  if (value < first || value >= first + kRootCount) return false;
  root = value - first;
  return true;
}

// The key behind a handle, found again by its path when the hive was read
// anew since.
LONG Resolve(Hive& hive, HKEY handle, std::shared_ptr<Key>& key, OpenKey* where = nullptr) {
  size_t root = 0;
  if (IsPredefined(handle, root)) {
    key = hive.roots[root];
    if (where) *where = {root, {}, key, hive.generation};
    return ERROR_SUCCESS;
  }
  auto it = hive.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == hive.handles.end()) return ERROR_INVALID_HANDLE;
  OpenKey& open = it->second;
  if (open.generation != hive.generation) {
    open.generation = hive.generation;
    open.key = hive.roots[open.root];
    for (size_t i = 0; open.key && i < open.path.size(); ++i)
      open.key = open.key->FindSubkey(open.path[i]);
  }
  if (!open.key || open.key->deleted) return ERROR_KEY_DELETED;
  key = open.key;
  if (where) *where = open;
  return ERROR_SUCCESS;
}

std::vector<std::u16string> SplitPath(LPCWSTR subKey) {
  std::vector<std::u16string> parts;
  if (!subKey) return parts;
  std::u16string text(subKey);
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find(u'\\', start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

HKEY NewKeyHandle(Hive& hive, OpenKey open) {
  uintptr_t value = hive.nextHandle;
  hive.nextHandle += 4;
  hive.handles.emplace(value, std::move(open));
  return reinterpret_cast<HKEY>(value);
}

// Runs a change under both locks and saves it; a hive that cannot be
// saved is read back from the file, so memory never holds what the file
// does not.
template <class Change>
LONG Modify(Change change) {
  Hive& hive = TheHive();
  std::lock_guard<std::mutex> hold(hive.lock);
  FileLock fileLock;
  EnsureFresh(hive);
  bool changed = false;
  LONG result = change(hive, changed);
  std::string why;
  if (result == ERROR_SUCCESS && changed && !Save(hive, why)) {
    hive.problems.push_back({Problem::Kind::kNotSaved, hive.file, why});
    g_problemsWaiting = true;
    Load(hive, hive.file);
    return ERROR_CANTWRITE;
  }
  return result;
}

template <class Query>
LONG Inspect(Query query) {
  Hive& hive = TheHive();
  std::lock_guard<std::mutex> hold(hive.lock);
  EnsureFresh(hive);
  return query(hive);
}

// Copies a value's data the way the query calls answer: the size alone
// for no buffer, ERROR_MORE_DATA and the size needed for a short one.
LONG CopyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type) *type = value.type;
  DWORD needed = static_cast<DWORD>(value.data.size());
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of *size characters; on success
// *size is its length. A short buffer leaves *size as it was.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

void MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& subkey : key.subkeys) MarkDeleted(*subkey);
}

// Opens or creates `subKey` below `handle`.
LONG OpenOrCreate(HKEY handle, LPCWSTR subKey, bool create, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string> parts = SplitPath(subKey);
  for (const std::u16string& part : parts) {
    if (part.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
  }
  auto open = [&](Hive& hive, bool& changed) -> LONG {
    std::shared_ptr<Key> key;
    OpenKey where;
    if (LONG error = Resolve(hive, handle, key, &where)) return error;
    bool madeAny = false;
    for (const std::u16string& part : parts) {
      bool created = false;
      key = create ? key->SubkeyFor(part, created) : key->FindSubkey(part);
      if (!key) return ERROR_FILE_NOT_FOUND;
      madeAny = madeAny || created;
      where.path.push_back(key->name);
    }
    changed = madeAny;
    if (disposition) *disposition = madeAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    size_t root = 0;
    if (parts.empty() && IsPredefined(handle, root)) {
      *result = handle;
      return ERROR_SUCCESS;
    }
    where.key = key;
    *result = NewKeyHandle(hive, std::move(where));
    return ERROR_SUCCESS;
  };
  if (create) return Modify(open);
  return Inspect([&](Hive& hive) {
    bool unused = false;
    return open(hive, unused);
  });
}

}  // namespace

std::vector<Problem> TakeProblems() {
  Hive& hive = TheHive();
  std::lock_guard<std::mutex> hold(hive.lock);
  g_problemsWaiting = false;
  return std::exchange(hive.problems, {});
}

bool ProblemsWaiting() { return g_problemsWaiting.load(std::memory_order_relaxed); }

void Reload() {
  Hive& hive = TheHive();
  std::lock_guard<std::mutex> hold(hive.lock);
  hive.loaded = false;
  hive.problems.clear();
  hive.damageNoted.clear();
  g_problemsWaiting = false;
}


}  // namespace qx::registry

using namespace qx::registry;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, PHKEY result) {
  return OpenOrCreate(key, subKey, false, result, nullptr);
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                     DWORD access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                     LPDWORD disposition) {
  return OpenOrCreate(key, subKey, true, result, disposition);
}

LONG RegCloseKey(HKEY key) {
  size_t root = 0;
  if (IsPredefined(key, root)) return ERROR_SUCCESS;
  Hive& hive = TheHive();
  std::lock_guard<std::mutex> hold(hive.lock);
  return hive.handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                              : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  return Inspect([&](Hive& hive) -> LONG {
    std::shared_ptr<Key> found;
    if (LONG error = Resolve(hive, key, found)) return error;
    const Value* value = found->FindValue(name ? name : u"");
    return value ? CopyData(*value, type, data, size) : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::u16string valueName = name ? name : u"";
  if (valueName.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  return Modify([&](Hive& hive, bool& changed) -> LONG {
    std::shared_ptr<Key> found;
    if (LONG error = Resolve(hive, key, found)) return error;
    Value* value = found->FindValue(valueName);
    // A value set to what it holds leaves the file as it is: a start sets
    // the same few values each time, and each rewrite is a file written,
    // synced and renamed into the device root.
    if (value && value->type == type && value->data.size() == size &&
        (size == 0 || std::memcmp(value->data.data(), data, size) == 0))
      return ERROR_SUCCESS;
    if (!value) {
      value = &found->values.emplace_back();
      value->name = valueName;
    }
    value->type = type;
    value->data.assign(data, data + size);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  return Modify([&](Hive& hive, bool& changed) -> LONG {
    std::shared_ptr<Key> found;
    if (LONG error = Resolve(hive, key, found)) return error;
    const Value* value = found->FindValue(name ? name : u"");
    if (!value) return ERROR_FILE_NOT_FOUND;
    found->values.erase(found->values.begin() + (value - found->values.data()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> parts = SplitPath(subKey);
  return Modify([&](Hive& hive, bool& changed) -> LONG {
    std::shared_ptr<Key> parent;
    OpenKey where;
    if (LONG error = Resolve(hive, key, parent, &where)) return error;
    if (parts.empty()) {
      // The handle's own key, found from its root; never a root itself.
      if (where.path.empty()) return ERROR_ACCESS_DENIED;
      parts = where.path;
      parent = hive.roots[where.root];
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      parent = parent->FindSubkey(parts[i]);
      if (!parent) return ERROR_FILE_NOT_FOUND;
    }
    auto& siblings = parent->subkeys;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (_wcsicmp((*it)->name.c_str(), parts.back().c_str()) == 0) {
        MarkDeleted(**it);
        siblings.erase(it);
        changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPWSTR className, LPDWORD classSize, FILETIME* written) {
  return Inspect([&](Hive& hive) -> LONG {
    std::shared_ptr<Key> found;
    if (LONG error = Resolve(hive, key, found)) return error;
    if (index >= found->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    if (LONG error = CopyName(found->subkeys[index]->name, name, nameSize)) return error;
    // Keys have no class and no kept write time.
    if (className && classSize && *classSize) className[0] = 0;
    if (classSize) *classSize = 0;
    if (written) *written = {};
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  return Inspect([&](Hive& hive) -> LONG {
    std::shared_ptr<Key> found;
    if (LONG error = Resolve(hive, key, found)) return error;
    if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& value = found->values[index];
    if (LONG error = CopyName(value.name, name, nameSize)) return error;
    return CopyData(value, type, data, dataSize);
  });
}

// Every change is on disk when its call returns; flushing only checks
// the handle.
LONG RegFlushKey(HKEY key) {
  return Inspect([&](Hive& hive) -> LONG {
    std::shared_ptr<Key> found;
    return Resolve(hive, key, found);
  });
}
