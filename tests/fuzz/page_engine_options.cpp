// Run options of the page-engine targets under libFuzzer.
#include <cstring>
#include <vector>

// The page-engine targets allocate and free many blocks an input. With the
// sanitizer's whole quarantine (256 MB) each input's blocks are fresh pages
// to fill and fault in, a third to a half of their time under the
// sanitizer; 16 MB still holds the blocks freed in an input and in the
// inputs just before it, so a use after free there is still caught.
// ASAN_OPTIONS given to a run win.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

// libFuzzer's entropic schedule keeps as rare every feature seen fewer than
// 256 times and looks each feature an input hits up in that list one by
// one. These targets hit 5,000 to 20,000 features an input, most of them
// rare for a long while, so that search was a fifth to a half of each
// input's time. A feature seen 32 times stops being rare (the 100 rarest
// are kept all the same): the schedule still favours inputs that reach
// rare features, at a bounded cost. A threshold given to a run wins.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static const char kThreshold[] = "-entropic_feature_frequency_threshold=";
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], kThreshold, sizeof kThreshold - 1) == 0) return 0;
  static std::vector<char*> arguments;
  static char threshold[] = "-entropic_feature_frequency_threshold=32";
  arguments.assign(*argv, *argv + *argc);
  arguments.insert(arguments.begin() + 1, threshold);
  arguments.push_back(nullptr);
  *argv = arguments.data();
  *argc += 1;
  return 0;
}
