// File mappings over memory. A named mapping is the file NAME.map under
// <device root>/.kernel/mapping/, mapped shared by each process that has
// it; each such process holds a shared lock on the file, so an exclusive
// try tells whether any other process has it. A mapping that nobody has
// any more starts again empty when it is created anew. An unnamed one is
// an anonymous memory file of this process.
#include <errno.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/kernel/names.h"
#include "platform/kernel/objects.h"

namespace qx::kernel {
namespace {

using named_files::FileGuard;

constexpr uint64_t kGranularity = 65536;
// 256 MiB (268435456 bytes); CreateFileMappingW refuses anything larger before a file is touched.
constexpr uint64_t kLargestMapping = uint64_t{256} << 20;

// Owns the descriptor, which for a named mapping also carries the shared lock. The object must
// therefore live as long as any handle or view needs the mapping.
class MappingObject : public NamedObject {
 public:
  MappingObject(int fd, uint64_t size, bool writable) : fd_(fd), size_(size), writable_(writable) {}
  ~MappingObject() override { close(fd_); }
  int Fd() const { return fd_; }
  uint64_t Size() const { return size_; }
  bool Writable() const { return writable_; }

 private:
  const int fd_;
  const uint64_t size_;
  const bool writable_;
};

// Views keep their mapping alive, as on the device.
struct View {
  // With this reference the handle can be closed while the view stays in use: the descriptor
  // remains open, and other processes still see a named mapping as taken.
  std::shared_ptr<MappingObject> mapping;
  size_t length;
};
std::mutex g_viewsLock;
// Keyed by the exact start address MapViewOfFile returned; guarded by g_viewsLock.
std::map<const void*, View>& Views() {
  static auto* views = new std::map<const void*, View>;  // outlives views left at exit
  return *views;
}

std::shared_ptr<MappingObject> Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// The mapping `name` of the device root. With `create` a mapping nobody
// has is made (`size` bytes, zeroed); without, it is not found.
std::shared_ptr<MappingObject> OpenShared(const std::u16string& name, bool create, uint64_t size,
                                          bool writable, bool& existed) {
  DWORD error = ERROR_SUCCESS;
  std::string path = named_files::PathFor("mapping", name, error);
  if (path.empty()) return Fail(error);
  // Stays in scope until the function returns, so it spans the exclusive try, the resizing and the
  // change to a shared lock.
  FileGuard guard{named_files::OpenGuard(error)};
  if (guard.fd < 0) return Fail(error);
  FileGuard file{named_files::OpenFile(path + ".map")};
  if (file.fd < 0) return Fail(named_files::ErrorFromErrno(errno));
  // The non-blocking exclusive try fails while another open descriptor holds its shared lock, and
  // that failure is what marks the mapping as existing. When it succeeds, whatever the file still
  // contains is left over from earlier holders.
  existed = named_files::Lock(file.fd, LOCK_EX | LOCK_NB) != 0;
  if (!existed) {
    if (!create) return Fail(ERROR_FILE_NOT_FOUND);
    // Only a new mapping needs a size; one that exists can be created again with size 0.
    if (size == 0) return Fail(ERROR_INVALID_PARAMETER);
    // Cutting the file to 0 first discards old contents, and growing it again yields zeros.
    // Setting only the final size would keep the old bytes of a file already that long.
    if (ftruncate(file.fd, 0) != 0 || ftruncate(file.fd, static_cast<off_t>(size)) != 0)
      return Fail(named_files::ErrorFromErrno(errno));
  }
  // Turns the exclusive lock into a shared one, or takes a shared one if the mapping existed, so
  // that further processes can join.
  if (named_files::Lock(file.fd, LOCK_SH) != 0) return Fail(named_files::ErrorFromErrno(errno));
  struct stat info {};
  // The size comes from the file, because an existing mapping keeps its own size whatever the
  // caller asked for.
  if (fstat(file.fd, &info) != 0) return Fail(named_files::ErrorFromErrno(errno));
  // Release hands the descriptor to the object, whose destructor closes it.
  return std::make_shared<MappingObject>(file.Release(), static_cast<uint64_t>(info.st_size), writable);
}

std::shared_ptr<MappingObject> MakePrivate(uint64_t size, bool writable) {
  if (size == 0) return Fail(ERROR_INVALID_PARAMETER);
  FileGuard file{memfd_create("qx-mapping", MFD_CLOEXEC)};
  if (file.fd < 0 || ftruncate(file.fd, static_cast<off_t>(size)) != 0)
    return Fail(named_files::ErrorFromErrno(errno));
  return std::make_shared<MappingObject>(file.Release(), size, writable);
}

}  // namespace

}  // namespace qx::kernel

using qx::kernel::MappingObject;

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Only the low byte selects the page access, so 0x08000004 counts as PAGE_READWRITE.
  const DWORD access = protect & 0xFF;
  if (access != PAGE_READONLY && access != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A high part of 1 with a low part of 0 means 4294967296 bytes, which is over the limit. A size
  // of 0 passes here and is refused later if a new mapping has to be made.
  const uint64_t size = (uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
  if (size > qx::kernel::kLargestMapping) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool writable = access == PAGE_READWRITE;
  return qx::kernel::CreateObject<MappingObject>(
      name, [&](const std::u16string& key, bool& existed) -> std::shared_ptr<MappingObject> {
        // An empty key means no name, hence memory private to this process.
        if (key.empty()) return qx::kernel::MakePrivate(size, writable);
        return qx::kernel::OpenShared(key, true, size, writable, existed);
      });
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Decides whether views from this handle may be writable. FILE_MAP_ALL_ACCESS contains the bit;
  // FILE_MAP_READ alone does not.
  const bool writable = (access & FILE_MAP_WRITE) != 0;
  HANDLE handle = qx::kernel::CreateObject<MappingObject>(
      name, [&](const std::u16string& key, bool& existed) -> std::shared_ptr<MappingObject> {
        return qx::kernel::OpenShared(key, false, 0, writable, existed);
      });
  // A successful open implies that the mapping existed, which is no news to this caller, so the
  // last error is reset.
  if (handle) SetLastError(ERROR_SUCCESS);
  return handle;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto object = qx::LookupHandleAs<MappingObject>(mapping);
  if (!object) return nullptr;
  const bool write = (access & FILE_MAP_WRITE) != 0;
  if (write && !object->Writable()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (uint64_t{offsetHigh} << 32) | offsetLow;
  if (offset % qx::kernel::kGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. With a size of 100000 and an offset of 65536, at most 34464 bytes may be asked
  // for.
  if (offset >= object->Size() || bytes > object->Size() - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // 0 bytes means everything from the offset to the end, 34464 in that example.
  const size_t length = bytes ? bytes : static_cast<size_t>(object->Size() - offset);
  void* address = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                       object->Fd(), static_cast<off_t>(offset));
  if (address == MAP_FAILED) {
    SetLastError(qx::kernel::named_files::ErrorFromErrno(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(qx::kernel::g_viewsLock);
  qx::kernel::Views()[address] = {object, length};
  return address;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  qx::kernel::View view;
  {
    std::lock_guard<std::mutex> hold(qx::kernel::g_viewsLock);
    auto& views = qx::kernel::Views();
    auto it = views.find(address);
    // An address inside a view is not found either; only its start is accepted.
    if (it == views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(it->second);
    // The record goes before the memory is unmapped. In the other order, another thread could be
    // given the same address by mmap and register it, and this erase would remove the new record.
    views.erase(it);
  }
  // The view's reference to the mapping is dropped only on return, after the unmapping and outside
  // g_viewsLock.
  munmap(const_cast<void*>(address), view.length);
  return TRUE;
}
