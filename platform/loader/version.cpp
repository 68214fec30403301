// Version resources: the RT_VERSION block of a PE file read through the
// resource directory reader, and the walk of its nodes. Every node's
// length, key and value is checked against its parent before it is read.
#include "platform/loader/version.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/strings.h"
#include "platform/fs/fs.h"
#include "platform/loader/loader.h"

namespace {

constexpr size_t kVersionFileLimit = 64u << 20;  // a larger file is not read
constexpr DWORD kFixedSignature = 0xFEEF04BDu;

WORD Word(const BYTE* data, size_t at) {
  return static_cast<WORD>(data[at] | (data[at + 1] << 8));
}

size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// One node of the block: its key and value, and where its children lie.
struct Node {
  std::u16string key;
  size_t value = 0;
  size_t valueBytes = 0;
  size_t children = 0;
  size_t end = 0;
  WORD type = 0;
};

// The node at `at`, which must end by `limit`.
bool ReadNode(const BYTE* data, size_t at, size_t limit, Node& node) {
  if (at > limit || limit - at < 6) return false;
  const size_t length = Word(data, at);
  if (length < 6 || length > limit - at) return false;
  node.end = at + length;
  const size_t valueLength = Word(data, at + 2);
  node.type = Word(data, at + 4);
  node.key.clear();
  size_t cursor = at + 6;
  for (;;) {
    if (node.end - cursor < 2) return false;  // the key has no terminator
    const char16_t unit = Word(data, cursor);
    cursor += 2;
    if (!unit) break;
    node.key.push_back(unit);
  }
  node.value = std::min(Align4(cursor), node.end);
  // Text values count characters, binary ones bytes.
  const size_t wanted = node.type == 1 ? valueLength * 2 : valueLength;
  node.valueBytes = std::min(wanted, node.end - node.value);
  node.children = std::min(Align4(node.value + node.valueBytes), node.end);
  return true;
}

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool ReadFileBytes(LPCWSTR path, std::vector<BYTE>& bytes) {
  std::string host;
  if (!path || !qx::fs::MapPath(path, host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Opened beneath the device root as every device file is, read through
  // that descriptor.
  const int fd = qx::fs::OpenMapped(host, O_RDONLY | O_NONBLOCK);
  std::ifstream in;
  if (fd >= 0) in.open("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
  if (fd >= 0) close(fd);
  if (!in.is_open() || !in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) > kVersionFileLimit) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  if (size && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    SetLastError(ERROR_READ_FAULT);
    return false;
  }
  return true;
}

// A library of this host keeps its resources in "X.res" beside "X.so": a
// loaded one's are the loader's, an installed one's are read beside it.
bool LibraryResourceBytes(LPCWSTR path, std::vector<BYTE>& bytes) {
  if (!path) return false;
  const std::u16string name(path);
  if (qx::loader::LoadedLibraryResources(name, bytes)) return true;
  if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, u".dll") != 0) return false;
  std::string host;
  if (qx::fs::MapPath(path, host)) {
    const int fd = qx::fs::OpenMapped(host, O_PATH);
    if (fd >= 0) {
      close(fd);
      return false;  // the file itself is there
    }
  }
  const std::u16string resources = name.substr(0, name.size() - 4) + u".res";
  return ReadFileBytes(resources.c_str(), bytes);
}

bool FileVersionBlock(LPCWSTR path, std::vector<BYTE>& block) {
  std::vector<BYTE> bytes;
  if (!LibraryResourceBytes(path, bytes) && !ReadFileBytes(path, bytes)) return false;
  DWORD error = 0;
  if (!qx::resource::ReadVersionBlock(bytes.data(), bytes.size(), block, error)) {
    SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace

namespace qx::resource {

bool ReadVersionBlock(const BYTE* data, size_t size, std::vector<BYTE>& block, DWORD& error) {
  if (size < 2 || data[0] != 'M' || data[1] != 'Z') {
    error = ERROR_BAD_EXE_FORMAT;
    return false;
  }
  std::vector<ResourceEntry> entries;
  if (!ReadResourceDirectory(data, size, entries, error)) {
    if (error == ERROR_RESOURCE_DATA_NOT_FOUND) error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return false;
  }
  for (const ResourceEntry& entry : entries) {
    if (!entry.type.isId || entry.type.id != 16) continue;
    if (entry.fileOffset > size || entry.size > size - entry.fileOffset) {
      error = ERROR_BAD_EXE_FORMAT;
      return false;
    }
    Node root;
    if (!ReadNode(data + entry.fileOffset, 0, entry.size, root)) {
      error = ERROR_BAD_EXE_FORMAT;
      return false;
    }
    block.assign(data + entry.fileOffset, data + entry.fileOffset + root.end);
    return true;
  }
  error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  return false;
}

}  // namespace qx::resource

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<BYTE> block;
  if (!FileVersionBlock(path, block)) return 0;
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<BYTE> block;
  if (!FileVersionBlock(path, block)) return FALSE;
  if (block.size() > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(block.begin(), block.end(), static_cast<BYTE*>(data));
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length) {
  if (!block || !subBlock || !value || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE* data = static_cast<const BYTE*>(block);
  // The block's own first word bounds every node in it.
  const size_t size = Word(data, 0);
  Node node;
  if (!ReadNode(data, 0, size, node)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::u16string path(subBlock);
  size_t at = 0;
  bool stepped = false;
  while (at < path.size()) {
    while (at < path.size() && path[at] == u'\\') ++at;
    if (at == path.size()) break;
    size_t next = path.find(u'\\', at);
    if (next == std::u16string::npos) next = path.size();
    const std::u16string name = path.substr(at, next - at);
    at = next;
    bool found = false;
    Node child;
    for (size_t cursor = node.children; cursor < node.end; cursor = Align4(child.end)) {
      if (!ReadNode(data, cursor, node.end, child)) break;
      if (SameNoCase(child.key, name)) {
        found = true;
        break;
      }
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    node = child;
    stepped = true;
  }
  if (!stepped) {
    // "\": the fixed information, when the block carries it whole.
    if (node.valueBytes < sizeof(VS_FIXEDFILEINFO) ||
        (data[node.value] | (data[node.value + 1] << 8) | (data[node.value + 2] << 16) |
         (static_cast<DWORD>(data[node.value + 3]) << 24)) != kFixedSignature) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    *value = const_cast<BYTE*>(data + node.value);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  *value = const_cast<BYTE*>(data + node.value);
  *length = static_cast<UINT>(node.type == 1 ? node.valueBytes / 2 : node.valueBytes);
  return TRUE;
}
