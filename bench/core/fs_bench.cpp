// The device file layer's ordinary calls, whose path checks (case, links
// out of the root, twins) run at every open: mapping a path, opening and
// closing an existing file four folders deep, and listing a folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/windows.h"

namespace {

constexpr const char16_t* kFile = u"\\Program Files\\Sablirox\\Config\\TERMCFG.BIN";

void UseFreshRoot() {
  static const std::string root = [] {
    char pattern[] = "/tmp/qxbench-fs-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  qx::fs::SetDeviceRoot(root);
  HANDLE file = CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
  for (int i = 0; i < 50; ++i) {
    const std::u16string name = u"\\Program Files\\Sablirox\\File" + std::u16string(1, u'A' + i % 26) +
                                std::u16string(1, u'a' + i / 26) + u".dat";
    CloseHandle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
}

void BM_MapPath(benchmark::State& state) {
  UseFreshRoot();
  std::string host;
  for (auto _ : state) benchmark::DoNotOptimize(qx::fs::MapPath(kFile, host));
}
BENCHMARK(BM_MapPath);

// Argument 1: the name in another case than the file's.
void BM_OpenAndCloseAFile(benchmark::State& state) {
  UseFreshRoot();
  const char16_t* name = state.range(0) ? u"\\program files\\sablirox\\config\\termcfg.bin" : kFile;
  for (auto _ : state) {
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) state.SkipWithError("open failed");
    CloseHandle(file);
  }
}
BENCHMARK(BM_OpenAndCloseAFile)->Arg(0)->Arg(1);

void BM_ListAFolder(benchmark::State& state) {
  UseFreshRoot();
  for (auto _ : state) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(u"\\Program Files\\Sablirox\\*.dat", &found);
    int count = 0;
    if (find != INVALID_HANDLE_VALUE) {
      do ++count;
      while (FindNextFileW(find, &found));
      FindClose(find);
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ListAFolder);

}  // namespace
