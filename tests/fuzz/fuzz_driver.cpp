// Runs a fuzz target without libFuzzer: every file named on the command
// line (or every file of a folder; a ".hex" file read as commented hex),
// then a bounded number of deterministic mutations of each. The normal
// build runs this as a quick test; the libFuzzer build (QX_BUILD_FUZZ)
// links the target with the fuzzer instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/hex_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> Read_inputs(int argc, char** argv, int first) {
  std::vector<std::vector<uint8_t>> inputs;
  for (int i = first; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      // The files of the folder; a folder inside it is another corpus.
      for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(argv[i]);
    }
    for (const auto& file : files) {
      if (qx::test::Is_hex_file(file.string())) {
        const std::string bytes = qx::test::Read_hex_file(file.string());
        inputs.emplace_back(bytes.begin(), bytes.end());
        continue;
      }
      std::ifstream in(file, std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return inputs;
}

}  // namespace

// fuzz_driver [-mutations N] FILE-OR-FOLDER...
int main(int argc, char** argv) {
  int mutations = 200;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "-mutations") {
    mutations = atoi(argv[2]);
    first = 3;
  }
  std::vector<std::vector<uint8_t>> inputs = Read_inputs(argc, argv, first);
  if (inputs.empty()) {
    fprintf(stderr, "no inputs\n");
    return 2;
  }
  uint32_t seed = 0x5250;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  size_t runs = 0;
  for (const auto& input : inputs) {
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
    for (int m = 0; m < mutations; ++m) {
      std::vector<uint8_t> mutated = input;
      int edits = 1 + static_cast<int>(next() % 8);
      for (int e = 0; e < edits && !mutated.empty(); ++e) {
        size_t at = next() % mutated.size();
        switch (next() % 4) {
          case 0: mutated[at] = static_cast<uint8_t>(next()); break;
          case 1: mutated.erase(mutated.begin() + static_cast<long>(at)); break;
          case 2: mutated.insert(mutated.begin() + static_cast<long>(at), static_cast<uint8_t>(next())); break;
          default: mutated.resize(at); break;
        }
      }
      LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
      ++runs;
    }
  }
  printf("%zu runs, no failure\n", runs);
  return 0;
}
