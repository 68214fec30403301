// A data-file module's resource directory read once, when the loader loads
// it: what the loader keeps beside the module's bytes and the resource
// calls look up.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/loader/loader.h"

namespace qx::resource {

// Its entries, or the error that leaves the module without resources.
struct ResourceIndex {
  bool readable = false;
  DWORD error = ERROR_BAD_EXE_FORMAT;
  std::vector<ResourceEntry> entries;
};

std::shared_ptr<const ResourceIndex> IndexResources(const BYTE* data, size_t size);

// How many directory walks the process has made (each module's one at load).
size_t DirectoryWalks();

}  // namespace qx::resource

namespace qx::loader {
// The bytes of a module loaded as a data file and the index made when it
// was loaded; false for any other module.
bool ModuleResources(HMODULE module, const BYTE*& data, size_t& size,
                     std::shared_ptr<const qx::resource::ResourceIndex>& index);
}  // namespace qx::loader
