// FindFirstFile listings. The folder is read once, when the listing starts,
// and its matching names are reported in a fixed order (by name without
// case); each entry's details are read when it is reported. A host shared
// library "X.so" is listed as the device's "X.dll", the name LoadLibrary
// and GetModuleFileName use for it, unless a real "X.dll" lies beside it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/fs/fs_internal.h"

using qx::fs::detail::Fail;

namespace {

class FindObject : public qx::KernelObject {
 public:
  ~FindObject() override {
    if (folderFd >= 0) close(folderFd);
  }
  std::string folder;
  int folderFd = -1;  // the folder as the listing opened it
  struct Entry {
    std::string host;       // the name in the host folder
    std::u16string shown;   // the name the listing reports
  };
  std::vector<Entry> names;
  size_t next = 0;
};

bool SameChar(char16_t a, char16_t b) { return a == b || towlower(a) == towlower(b); }

// '*' is any run of characters, '?' exactly one.
bool Wildcard(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || SameChar(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// A pattern ending in ".*" also matches names without that extension, so
// "*.*" matches every name.
bool NameMatches(std::u16string_view pattern, std::u16string_view name) {
  if (Wildcard(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
         Wildcard(pattern.substr(0, pattern.size() - 2), name);
}

std::u16string Folded(std::u16string wide) {
  for (char16_t& c : wide) c = towlower(c);
  return wide;
}

bool Ends_with(const std::string& text, const char* tail) {
  const size_t length = strlen(tail);
  return text.size() > length && text.compare(text.size() - length, length, tail) == 0;
}

// An entry of a listed folder: a link there stands for what it names
// inside the root, found by a walk from the root; one that leads out (or
// nowhere) is no entry of the device.
bool OpenListed(int folderFd, const std::string& folder, const std::string& name, qx::fs::detail::Entry& entry) {
  if (!qx::fs::detail::OpenEntryAt(folderFd, name, entry)) return false;
  return !S_ISLNK(entry.st.st_mode) || qx::fs::detail::OpenEntry(folder + "/" + name, entry);
}

// Fills the record for one entry; false when it has gone meanwhile.
bool Fill(const FindObject& find, const FindObject::Entry& listed, WIN32_FIND_DATAW* data) {
  qx::fs::detail::Entry entry;
  if (!OpenListed(find.folderFd, find.folder, listed.host, entry)) return false;
  const struct stat& st = entry.st;
  const std::u16string& wide = listed.shown;
  *data = {};
  data->dwFileAttributes = qx::fs::detail::AttributesOf(entry.fd, st);
  data->ftCreationTime = qx::fs::detail::CreationTime(entry.fd, "", AT_EMPTY_PATH, st);
  data->ftLastAccessTime = qx::fs::detail::ToFileTime(st.st_atim);
  data->ftLastWriteTime = qx::fs::detail::ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  // Names that do not fit were left out of the listing.
  std::memcpy(data->cFileName, wide.data(), wide.size() * sizeof(char16_t));
  return true;
}

struct Listed {
  std::string name;
  bool folder;
};

// When the entry `name` of the folder was last written; zero when gone.
struct timespec WrittenAt(int folder, const std::string& name) {
  struct stat st;
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mtim : timespec{};
}

bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Of names that differ only in case (host tools can leave such twins; the
// device cannot hold them) only the one in force is an entry: the most
// recently written, as a path names it.
std::vector<Listed> InForce(std::vector<Listed> listed, int folder) {
  std::vector<std::pair<std::u16string, size_t>> keys;
  for (size_t i = 0; i < listed.size(); ++i) keys.push_back({Folded(qx::WidenUtf8(listed[i].name)), i});
  std::sort(keys.begin(), keys.end());
  std::vector<Listed> kept;
  for (size_t i = 0; i < keys.size();) {
    size_t best = keys[i].second, j = i + 1;
    if (j < keys.size() && keys[j].first == keys[i].first) {
      struct timespec newest = WrittenAt(folder, listed[best].name);
      for (; j < keys.size() && keys[j].first == keys[i].first; ++j) {
        const struct timespec written = WrittenAt(folder, listed[keys[j].second].name);
        if (Later(written, newest)) {
          best = keys[j].second;
          newest = written;
        }
      }
    }
    kept.push_back(std::move(listed[best]));
    i = j;
  }
  return kept;
}

bool ReportNext(FindObject& find, WIN32_FIND_DATAW* data) {
  while (find.next < find.names.size()) {
    if (Fill(find, find.names[find.next++], data)) return true;
  }
  return Fail(ERROR_NO_MORE_FILES);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string text(pattern);
  size_t cut = text.find_last_of(u"\\/");
  std::u16string folderPart = cut == std::u16string::npos ? u"" : text.substr(0, cut);
  std::u16string namePattern = cut == std::u16string::npos ? text : text.substr(cut + 1);
  for (char16_t c : namePattern) {
    if (c == u':' || c < 32) {
      Fail(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
  }
  auto find = std::make_shared<FindObject>();
  if (!qx::fs::detail::MapForCall(folderPart.c_str(), find->folder)) return INVALID_HANDLE_VALUE;
  const int folderFd = qx::fs::detail::OpenBeneath(find->folder, O_RDONLY | O_DIRECTORY);
  DIR* dir = folderFd < 0 ? nullptr : fdopendir(folderFd);
  if (!dir) {
    if (folderFd >= 0) close(folderFd);
    Fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                             : qx::fs::ErrorFromErrno(errno, find->folder));
    return INVALID_HANDLE_VALUE;
  }
  std::vector<Listed> listed;
  while (dirent* entry = readdir(dir)) {
    Listed one{entry->d_name, entry->d_type == DT_DIR};
    if (one.name == "." || one.name == "..") continue;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      qx::fs::detail::Entry found;
      if (!OpenListed(dirfd(dir), find->folder, one.name, found)) continue;
      one.folder = S_ISDIR(found.st.st_mode);
    }
    listed.push_back(std::move(one));
  }
  // A desktop's folder may really hold both spellings.
  if (!qx::platform::InDesktopWorld()) listed = InForce(std::move(listed), dirfd(dir));
  find->folderFd = fcntl(dirfd(dir), F_DUPFD_CLOEXEC, 0);
  closedir(dir);
  std::vector<std::u16string> folded;
  for (const Listed& one : listed) folded.push_back(Folded(qx::WidenUtf8(one.name)));
  std::sort(folded.begin(), folded.end());
  std::vector<std::pair<std::u16string, FindObject::Entry>> found;
  for (Listed& one : listed) {
    std::string& name = one.name;
    std::u16string wide = qx::WidenUtf8(name);
    if (!one.folder && Ends_with(name, ".so")) {
      std::u16string library = wide.substr(0, wide.size() - 3) + u".dll";
      if (std::binary_search(folded.begin(), folded.end(), Folded(library))) continue;
      wide = std::move(library);
    }
    if (wide.size() < MAX_PATH && NameMatches(namePattern, wide))
      found.push_back({Folded(wide), FindObject::Entry{std::move(name), wide}});
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : found) find->names.push_back(std::move(entry.second));
  if (!ReportNext(*find, data)) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return qx::NewHandle(std::move(find));
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  auto find = qx::LookupHandleAs<FindObject>(handle);
  if (!find) return FALSE;
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  return ReportNext(*find, data);
}

BOOL FindClose(HANDLE handle) {
  if (!qx::LookupHandleAs<FindObject>(handle)) return FALSE;
  return qx::ReleaseHandle(handle) || Fail(ERROR_INVALID_HANDLE);
}
