// Fuzz target of the resource update: arbitrary bytes as a module are read,
// given one more resource, rebuilt and read again; the rebuilt module must
// hold exactly the resources it was given, and nothing may be read or
// written outside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/loader/resource_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  using namespace qx::resource;
  std::vector<ResourceItem> items;
  DWORD error = 0;
  if (!ReadModuleResources(data, size, items, error)) return 0;
  // The change: a sound added, or replaced when the module has one of that name.
  ResourceItem added{ResourceName::Text(u"WAVE"), ResourceName::Text(u"FUZZ"), 0, 0, {'R', 'I', 'F', 'F'}};
  bool replaced = false;
  for (ResourceItem& item : items) {
    if (item.type.Matches(added.type) && item.name.Matches(added.name) && item.language == 0) {
      item.data = added.data;
      item.codePage = 0;
      replaced = true;
    }
  }
  if (!replaced) items.push_back(added);
  std::vector<BYTE> rebuilt;
  const std::vector<BYTE> image(data, data + size);
  if (!RebuildModuleImage(image, items, rebuilt, error)) return 0;
  std::vector<ResourceItem> again;
  if (!ReadModuleResources(rebuilt.data(), rebuilt.size(), again, error)) abort();
  if (again.size() != items.size()) abort();
  for (const ResourceItem& want : items) {
    bool found = false;
    for (const ResourceItem& got : again)
      found = found || (got.type == want.type && got.name == want.name && got.language == want.language &&
                        got.data == want.data);
    if (!found) abort();
  }
  return 0;
}
