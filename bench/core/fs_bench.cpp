// The device file layer's ordinary calls, whose path checks (case, links
// out of the root, twins) run at every open: mapping a path, opening and
// closing an existing file four folders deep, and listing a folder; and
// the walk without openat2 through a link that goes deep and climbs back.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/fs_internal.h"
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

// Without openat2 (forced, as on an older kernel) a file is opened through
// a link whose target goes down 600 folders and climbs back with 600 "..".
void BM_OpenThroughALinkThatClimbsBack(benchmark::State& state) {
  UseFreshRoot();
  std::string host;
  qx::fs::MapPath(u"\\My Documents", host);
  const std::string root = host.substr(0, host.rfind('/'));
  constexpr int kDepth = 600;
  std::string down, up;
  for (int i = 0; i < kDepth; ++i) {
    down += "d/";
    up += "../";
  }
  std::string folder = root;
  for (int i = 0; i < kDepth; ++i) {
    folder += "/d";
    mkdir(folder.c_str(), 0700);
  }
  unlink((root + "/Climb").c_str());
  if (symlink((down + up + "Program Files").c_str(), (root + "/Climb").c_str()) != 0) {
    state.SkipWithError("no link");
  }
  const bool forced = qx::fs::detail::ForceOpenFallback(true);
  for (auto _ : state) {
    HANDLE file = CreateFileW(u"\\Climb\\Sablirox\\Config\\TERMCFG.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) state.SkipWithError("open failed");
    CloseHandle(file);
  }
  qx::fs::detail::ForceOpenFallback(forced);
}
BENCHMARK(BM_OpenThroughALinkThatClimbsBack)->Unit(benchmark::kMillisecond);

}  // namespace
