// Fuzz target of the package reader: arbitrary bytes as a package file,
// read by the first pass, the full pass (splitter, continuation, macros,
// the small handlers) and the execute reader, with user strings and
// "$REG:" macros from the bytes themselves. Nothing may write past an
// entry buffer or grow without end; every log line stays within its
// entry's limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "packages/tessmark/tessmark.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

bool Set_up() {
  qx::fuzz::Use_memory_device_root("package_file");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Set_up();
  (void)ready;
  if (size > 1 << 16) return 0;
  tessmark::ResetState();
  tessmark::State().installFolder = "\\fuzz";
  qx::fuzz::Put_device_file("\\fuzz\\pkg.dat", data, size);
  tessmark::ScanPackageSections("\\fuzz\\pkg.dat", tessmark::FirstPassCallback, nullptr);
  tessmark::ProcessPackageFile("\\fuzz\\pkg.dat", nullptr, 0, 1);
  std::string executable, commandLine;
  tessmark::ReadExecuteSection("\\fuzz\\pkg.dat", executable, commandLine);
  if (executable.size() > 2 * tessmark::kEntryLimit || commandLine.size() > tessmark::kEntryLimit)
    abort();
  qx::ui::ResetMessageBoxes();
  return 0;
}
