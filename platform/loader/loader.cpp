// Modules over dlopen, and data-file modules held as bytes. Every module
// record has a handle of its own (never the dlopen handle), so a freed or
// forged module handle is refused.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/core/sysinfo.h"
#include "platform/core/world.h"
#include "platform/fs/fs.h"
#include "platform/loader/loader.h"
#include "platform/loader/read_whole_file.h"
#include "platform/loader/resource.h"
#include "platform/loader/resource_update.h"
#include "platform/loader/resource_writer.h"
#include "platform/loader/resource_index.h"

namespace {

// A sanitized build keeps every library mapped after its last release: the
// leak check at exit must still scan the library's globals (memory it keeps
// there is not lost) and name its frames (system libraries' own leaks are
// suppressed by name). Its constructors still run once per process.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStayMapped = RTLD_NODELETE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kStayMapped = RTLD_NODELETE;
#else
constexpr int kStayMapped = 0;
#endif
#else
constexpr int kStayMapped = 0;
#endif

struct Module {
  void* library = nullptr;  // dlopen handle; null for a data file
  std::vector<BYTE> bytes;  // a data file's content
  // Its resource directory, read once at load; shared so a call that is
  // looking at it keeps it while another thread frees the module.
  std::shared_ptr<const qx::resource::ResourceIndex> resources;
  std::string realPath;     // identifies a data file
  std::u16string fileName;  // the device path GetModuleFileName reports
  int references = 1;
};

struct Loader {
  std::mutex lock;
  std::map<uintptr_t, std::unique_ptr<Module>> modules;
  uintptr_t next = 0x10010;
  std::vector<std::u16string> hidden;  // test control: file names, ".dll" form
};

Loader& Modules() {
  static Loader* loader = new Loader;  // outlives static destructors
  return *loader;
}

const uintptr_t kProgram = 0x10000;

// The program's own resources, linked into it (qx_program_resources): the
// module image, indexed on first use.
struct ProgramResources {
  std::mutex lock;
  const BYTE* data = nullptr;
  size_t size = 0;
  std::shared_ptr<const qx::resource::ResourceIndex> index;
};

ProgramResources& Own() {
  static ProgramResources* own = new ProgramResources;  // outlives static destructors
  return *own;
}

HMODULE ToHandle(uintptr_t value) { return reinterpret_cast<HMODULE>(value); }
uintptr_t FromHandle(HMODULE module) { return reinterpret_cast<uintptr_t>(module); }

bool EndsWithNoCase(const std::u16string& text, const char16_t* tail) {
  size_t length = wcslen(tail);
  return text.size() >= length && _wcsicmp(text.c_str() + text.size() - length, tail) == 0;
}

std::u16string LastComponent(const std::u16string& path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The names to try for a request, in order: "X.dll" is "X.so" first for
// code (the host's form of it) and the file as named first for data.
std::vector<std::u16string> Variants(std::u16string name, bool dataFile) {
  if (LastComponent(name).find(u'.') == std::u16string::npos) name += u".dll";
  if (!EndsWithNoCase(name, u".dll")) return {name};
  std::u16string shared = name.substr(0, name.size() - 4) + u".so";
  return dataFile ? std::vector<std::u16string>{name, shared}
                  : std::vector<std::u16string>{shared, name};
}

std::string ExecutableFolder() {
  const std::string program = qx::fs::ProgramHostPath();
  return program.empty() ? "." : program.substr(0, program.rfind('/'));
}

// Host files to try, in search order: folder by folder, each with every
// form of the name.
std::vector<std::string> Candidates(const std::u16string& name, bool dataFile) {
  std::vector<std::string> paths;
  const std::vector<std::u16string> variants = Variants(name, dataFile);
  if (name.find_first_of(u"\\/") != std::u16string::npos) {
    for (const std::u16string& variant : variants) {
      std::string host;
      if (qx::fs::MapPath(variant.c_str(), host)) paths.push_back(host);
    }
    return paths;
  }
  const std::string folder = ExecutableFolder();
  for (const std::u16string& variant : variants)
    paths.push_back(folder + "/" + qx::fs::MatchEntry(folder, qx::NarrowUtf8(variant)));
  // The install folder is the device's: mapped as any device path, so no
  // link leads out of the root.
  for (const std::u16string& variant : variants) {
    std::string host;
    if (qx::fs::MapPath((std::u16string(qx::fs::kInstallFolder) + u"\\" + variant).c_str(), host))
      paths.push_back(host);
  }
  return paths;
}

// What a candidate loads from. A host file outside the device root (the
// program's folder) is read and loaded by its path. A file of the device
// root is opened beneath it (as every device file is, so no link or
// swapped folder leads out) and runs only when no other user could have
// put it there or changed it: its folder and the file are this user's (or
// the administrator's) and writable by nobody else. Its bytes are read
// through its descriptor, and the dynamic linker gets the library's name
// in that folder through the folder's own descriptor, held open for the
// process's life: the linker knows a loaded library by that path, which
// must keep naming that folder, and a library finding its own file
// (dladdr) still finds its folder and its name.
struct Source {
  Source() = default;
  ~Source() {
    if (fd >= 0) close(fd);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  std::string host;  // the path the candidate names, reported
  std::string read;  // where its bytes are read
  std::string load;  // the name dlopen is given
  int fd = -1;
};

bool Trusted(const struct stat& st) {
  return (st.st_uid == geteuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// A device folder's descriptor, one for each folder for the process's life.
int HeldFolder(const std::string& hostFolder) {
  static std::mutex lock;
  static auto* held = new std::map<std::pair<dev_t, ino_t>, int>;  // outlives static destructors
  const int fd = qx::fs::OpenMapped(hostFolder, O_PATH | O_DIRECTORY);
  struct stat st;
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !Trusted(st)) {
    close(fd);
    return -1;
  }
  std::lock_guard<std::mutex> hold(lock);
  auto [at, added] = held->emplace(std::make_pair(st.st_dev, st.st_ino), fd);
  if (!added) close(fd);
  return at->second;
}

bool OpenSource(const std::string& path, Source& source) {
  source.host = source.read = source.load = path;
  std::u16string device;
  struct stat st;
  if (qx::platform::InDesktopWorld() || !qx::fs::DevicePath(path, device))
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const size_t slash = path.rfind('/');
  const int folder = HeldFolder(path.substr(0, slash));
  if (folder < 0) return false;
  const std::string name = path.substr(slash + 1);
  source.fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (source.fd < 0 || fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st)) return false;
  source.read = "/proc/self/fd/" + std::to_string(source.fd);
  source.load = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  return true;
}

// The device path a module reports: its own when it lies in the device
// root, else the install folder's; a host ".so" is the device's ".dll".
std::u16string ReportedName(const std::string& hostPath) {
  std::u16string name;
  if (!qx::fs::DevicePath(hostPath, name)) {
    name = std::u16string(qx::fs::kInstallFolder) + u"\\" +
           qx::WidenUtf8(hostPath.substr(hostPath.rfind('/') + 1));
  }
  if (EndsWithNoCase(name, u".so")) name = name.substr(0, name.size() - 3) + u".dll";
  return name;
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

FARPROC NoProc(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Enters a module, or counts one more use of the same one; `added` says
// which.
HMODULE Register(std::unique_ptr<Module> module, bool* added = nullptr) {
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  if (added) *added = false;
  for (auto& [value, existing] : loader.modules) {
    bool same = module->library ? existing->library == module->library
                                : !existing->library && existing->realPath == module->realPath;
    if (same) {
      ++existing->references;  // a library keeps one dlopen reference per load
      return ToHandle(value);
    }
  }
  uintptr_t value = loader.next;
  loader.next += 0x10;
  loader.modules.emplace(value, std::move(module));
  if (added) *added = true;
  return ToHandle(value);
}

// A library's entry point, as the desktop system has it: run with
// DLL_PROCESS_ATTACH when the library comes in and DLL_PROCESS_DETACH at its
// last release. The loader runs it rather than the library's constructors
// and destructors, so it runs at every load even where the code stays
// mapped after its release (the sanitized build), and sees its own handle.
using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);

EntryPoint EntryOf(void* library) {
  return reinterpret_cast<EntryPoint>(dlsym(library, "DllMain"));
}

// The whole file in one read, not a character at a time through a stream:
// the client's resource module alone is hundreds of kilobytes.
HMODULE LoadDataFile(const Source& source) {
  char real[PATH_MAX];
  if (!realpath(source.read.c_str(), real)) return nullptr;
  auto module = std::make_unique<Module>();
  if (!qx::loader::ReadWholeFile(source.read, module->bytes)) return nullptr;
  module->resources = qx::resource::IndexResources(module->bytes.data(), module->bytes.size());
  module->realPath = real;
  module->fileName = ReportedName(source.host);
  return Register(std::move(module));
}

// A library's own resources: "X.res", a resource-only module beside
// "X.so", read once at load (a damaged one leaves the library without
// resources).
void ReadOwnResources(const std::string& libraryPath, Module& module) {
  const size_t dot = libraryPath.rfind('.');
  const size_t slash = libraryPath.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
  if (!qx::loader::ReadWholeFile(libraryPath.substr(0, dot) + ".res", module.bytes)) {
    module.bytes.clear();
    return;
  }
  module.resources = qx::resource::IndexResources(module.bytes.data(), module.bytes.size());
}

// `load` is the name dlopen is given, `reported` the library's file as
// GetModuleFileName tells it.
HMODULE LoadCode(const std::string& load, const std::string& reported, bool searchHost, bool* refused) {
  // dlopen runs the library's constructors, which may load libraries
  // themselves, so it runs outside the loader's lock.
  void* library = dlopen(load.c_str(), RTLD_NOW | RTLD_LOCAL | kStayMapped);
  if (!library) return nullptr;
  std::string where = load, named = reported;
  link_map* map = nullptr;
  if (searchHost && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
    where = named = map->l_name;
  auto module = std::make_unique<Module>();
  module->library = library;
  module->fileName = ReportedName(named);
  ReadOwnResources(where, *module);
  bool added = false;
  HMODULE handle = Register(std::move(module), &added);
  EntryPoint entry = added ? EntryOf(library) : nullptr;
  if (entry && !entry(handle, DLL_PROCESS_ATTACH, nullptr)) {
    // A library that refuses to start is told of its release at once and
    // released, as on the desktop system; the load fails.
    FreeLibrary(handle);
    *refused = true;
    return Fail(ERROR_DLL_INIT_FAILED);
  }
  return handle;
}

std::unique_ptr<Module>* Find(Loader& loader, HMODULE handle) {
  auto it = loader.modules.find(FromHandle(handle));
  return it == loader.modules.end() ? nullptr : &it->second;
}

std::u16string ProgramPath() {
  if (qx::platform::InDesktopWorld()) {
    // The program's real place, in desktop form, named as a Windows program.
    const std::string real = qx::fs::ProgramHostPath();
    std::u16string path;
    if (!real.empty() && qx::fs::DevicePath(real, path)) {
      if (!EndsWithNoCase(path, u".exe")) path += u".exe";
      return path;
    }
  }
  // A program run from inside the device root is where the device sees it,
  // as libraries loaded from there are.
  const std::string host = qx::fs::ProgramHostPath();
  std::u16string device;
  if (!host.empty() && qx::fs::DevicePath(host, device)) return device;
  return std::u16string(qx::fs::kInstallFolder) + u"\\" + qx::fs::ProgramName();
}

// The device's form of a library's file name, for comparing names.
std::u16string DllName(std::u16string name) {
  name = LastComponent(name);
  if (name.find(u'.') == std::u16string::npos) name += u".dll";
  if (EndsWithNoCase(name, u".so")) name = name.substr(0, name.size() - 3) + u".dll";
  return name;
}

bool IsHidden(const std::u16string& request) {
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  const std::u16string name = DllName(request);
  for (const std::u16string& hidden : loader.hidden)
    if (_wcsicmp(hidden.c_str(), name.c_str()) == 0) return true;
  return false;
}

// A PE file (a resource-only module of the desktop or the device) rather
// than a host library: "MZ", then "PE\0\0" where the header says.
bool IsPeFile(const Source& source) {
  std::ifstream in(source.read, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

WORD LittleWord(const std::string& bytes, size_t at) {
  return static_cast<WORD>(static_cast<BYTE>(bytes[at]) | (static_cast<BYTE>(bytes[at + 1]) << 8));
}

// LoadLibrary of a PE: a module for this machine (the processor
// GetSystemInfo reports) whose headers and resources read cleanly is
// loaded as a resource module, exporting nothing; another machine's, or a
// damaged one, is ERROR_BAD_EXE_FORMAT.
HMODULE LoadPeModule(const Source& source) {
  std::ifstream in(source.read, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 0x40) return Fail(ERROR_BAD_EXE_FORMAT);
  const size_t header = LittleWord(bytes, 0x3C) | (size_t{LittleWord(bytes, 0x3E)} << 16);
  if (header > bytes.size() || bytes.size() - header < 24 || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0)
    return Fail(ERROR_BAD_EXE_FORMAT);
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const WORD wanted = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? qx::resource::kMachineX86
                                                                                   : qx::resource::kMachineArm;
  if (LittleWord(bytes, header + 4) != wanted) return Fail(ERROR_BAD_EXE_FORMAT);
  if (!qx::resource::ImageLayoutIsSound(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()))
    return Fail(ERROR_BAD_EXE_FORMAT);
  std::vector<qx::resource::ResourceEntry> entries;
  DWORD error = 0;
  if (!qx::resource::ReadResourceDirectory(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), entries,
                                           error) &&
      error != ERROR_RESOURCE_DATA_NOT_FOUND)
    return Fail(ERROR_BAD_EXE_FORMAT);
  HMODULE module = LoadDataFile(source);
  return module ? module : Fail(ERROR_MOD_NOT_FOUND);
}

}  // namespace

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  if (!*name) return Fail(ERROR_MOD_NOT_FOUND);
  const bool dataFile = flags & LOAD_LIBRARY_AS_DATAFILE;
  std::u16string request(name);
  if (IsHidden(request)) return Fail(ERROR_MOD_NOT_FOUND);
  for (const std::string& path : Candidates(request, dataFile)) {
    Source source;
    if (!OpenSource(path, source)) continue;
    if (!dataFile && IsPeFile(source)) return LoadPeModule(source);
    bool refused = false;
    if (HMODULE module = dataFile ? LoadDataFile(source) : LoadCode(source.load, source.host, false, &refused))
      return module;
    if (refused) return nullptr;
  }
  // A bare name last goes to the host's own search (LD_LIBRARY_PATH, the
  // system folders), which only knows the host's form of the name.
  if (!dataFile && request.find_first_of(u"\\/") == std::u16string::npos) {
    std::u16string shared = Variants(request, false).front();
    if (EndsWithNoCase(shared, u".so")) {
      bool refused = false;
      const std::string name = qx::NarrowUtf8(shared);
      if (HMODULE module = LoadCode(name, name, true, &refused)) return module;
      if (refused) return nullptr;
    }
  }
  return Fail(ERROR_MOD_NOT_FOUND);
}

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Exports are found by name only; a small value is an ordinal.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) return NoProc(ERROR_PROC_NOT_FOUND);
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  void* library = nullptr;
  if (FromHandle(module) == kProgram) {
    library = RTLD_DEFAULT;
  } else if (auto* entry = Find(loader, module)) {
    library = (*entry)->library;
    if (!library) return NoProc(ERROR_PROC_NOT_FOUND);
  } else {
    return NoProc(ERROR_INVALID_HANDLE);
  }
  void* symbol = dlsym(library, name);
  if (!symbol) return NoProc(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  if (reinterpret_cast<uintptr_t>(name) < 0x10000)
    return GetProcAddress(module, reinterpret_cast<LPCSTR>(name));
  return GetProcAddress(module, qx::NarrowUtf8(name).c_str());
}

BOOL FreeLibrary(HMODULE module) {
  if (FromHandle(module) == kProgram) return TRUE;
  std::unique_ptr<Module> last;
  void* library = nullptr;
  {
    Loader& loader = Modules();
    std::lock_guard<std::mutex> hold(loader.lock);
    auto* entry = Find(loader, module);
    if (!entry) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    library = (*entry)->library;
    if (--(*entry)->references == 0) {
      last = std::move(*entry);
      loader.modules.erase(FromHandle(module));
    }
  }
  // Outside the lock: the library's entry point and destructors may free
  // libraries.
  if (!library) return TRUE;
  if (last) {
    if (EntryPoint entry = EntryOf(library)) entry(module, DLL_PROCESS_DETACH, nullptr);
  }
  dlclose(library);
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return ToHandle(kProgram);
  std::u16string wanted(name);
  const bool byPath = wanted.find_first_of(u"\\/") != std::u16string::npos;
  if (LastComponent(wanted).find(u'.') == std::u16string::npos) wanted += u".dll";
  auto matches = [&](const std::u16string& fileName) {
    return _wcsicmp((byPath ? fileName : LastComponent(fileName)).c_str(), wanted.c_str()) == 0;
  };
  if (matches(ProgramPath())) return ToHandle(kProgram);
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  for (auto& [value, module] : loader.modules) {
    if (module->library && matches(module->fileName)) return ToHandle(value);
  }
  return Fail(ERROR_MOD_NOT_FOUND);
}

namespace qx::loader {

bool ModuleFileName(HMODULE module, std::u16string& path) {
  if (!module || FromHandle(module) == kProgram) {
    path = ProgramPath();
    return true;
  }
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  auto* entry = Find(loader, module);
  if (!entry) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  path = (*entry)->fileName;
  return true;
}

bool ModuleBytes(HMODULE module, const BYTE*& data, size_t& size) {
  std::shared_ptr<const qx::resource::ResourceIndex> index;
  return ModuleResources(module, data, size, index);
}

bool UseProgramResources(const BYTE* data, size_t size) {
  ProgramResources& own = Own();
  std::lock_guard<std::mutex> hold(own.lock);
  own.data = data;
  own.size = size;
  own.index.reset();
  return true;
}

bool ModuleResources(HMODULE module, const BYTE*& data, size_t& size,
                     std::shared_ptr<const qx::resource::ResourceIndex>& index) {
  if (!module || FromHandle(module) == kProgram) {
    ProgramResources& own = Own();
    std::lock_guard<std::mutex> hold(own.lock);
    if (!own.data) return false;
    if (!own.index) own.index = qx::resource::IndexResources(own.data, own.size);
    data = own.data;
    size = own.size;
    index = own.index;
    return true;
  }
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  auto* entry = Find(loader, module);
  if (!entry || ((*entry)->library && !(*entry)->resources)) return false;
  data = (*entry)->bytes.data();
  size = (*entry)->bytes.size();
  index = (*entry)->resources;
  return true;
}

bool LibrariesStayMapped() { return kStayMapped != 0; }

bool LoadedLibraryResources(const std::u16string& path, std::vector<BYTE>& bytes) {
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  for (auto& [value, module] : loader.modules) {
    if (!module->library || !module->resources) continue;
    if (_wcsicmp(module->fileName.c_str(), path.c_str()) != 0) continue;
    bytes = module->bytes;
    return true;
  }
  return false;
}

void HideLibrary(const std::u16string& name) {
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  loader.hidden.push_back(DllName(name));
}

void ShowAllLibraries() {
  Loader& loader = Modules();
  std::lock_guard<std::mutex> hold(loader.lock);
  loader.hidden.clear();
}

bool ReadWholeFile(const std::string& path, std::vector<BYTE>& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool readAll = fstat(fd, &info) == 0;
  bytes.clear();
  if (readAll) bytes.resize(static_cast<size_t>(std::max<off_t>(info.st_size, 0)));
  size_t got = 0;
  // The end is found by a read beyond the size told: into a small buffer
  // first, so that a file read whole is never moved into a larger one.
  BYTE beyond[4096];
  while (readAll) {
    const bool full = got == bytes.size();
    const ssize_t step =
        full ? read(fd, beyond, sizeof beyond) : read(fd, bytes.data() + got, bytes.size() - got);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      readAll = step == 0;
      break;
    }
    if (full) bytes.insert(bytes.end(), beyond, beyond + step);  // a file that grew, or /proc's
    got += static_cast<size_t>(step);
  }
  close(fd);
  bytes.resize(got);
  return readAll;
}

}  // namespace qx::loader
