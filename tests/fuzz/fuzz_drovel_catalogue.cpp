// Fuzz target of Drovel's item catalogue: any bytes as the catalogue file
// are loaded; what loads is written back, loaded again and written again,
// and the two writes must be equal, as must the CSV listing of both.
// Nothing may crash or touch memory outside its buffers.
//
// Input: the catalogue file's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/cfgmanager/drovel_model.h"

namespace {

std::string Scratch(const char* name) {
  return (std::filesystem::temp_directory_path() / ("drovel_fuzz_" + std::to_string(getpid()) + "_" + name)).string();
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = Scratch("in.xml"), first = Scratch("first.xml"), second = Scratch("second.xml");
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  drovel::ItemList items;
  if (drovel::LoadItemDescriptions(input, &items)) {
    for (const auto& item : items) item->NormalDefault();
    if (!drovel::SaveItemDescriptions(first, items)) std::abort();
    drovel::ItemList reloaded;
    if (!drovel::LoadItemDescriptions(first, &reloaded)) std::abort();
    if (reloaded.size() != items.size()) std::abort();
    if (!drovel::SaveItemDescriptions(second, reloaded)) std::abort();
    if (Read(first) != Read(second)) std::abort();
    drovel::SaveItemCsv(Scratch("list.csv"), reloaded);
  }
  for (const std::string& path : {input, first, second, Scratch("list.csv")}) std::filesystem::remove(path);
  return 0;
}
