// Loading the files that grow with their user's work, at 100 to 100,000
// entries: a SCRIPTS.BIN script whose actions each use their own
// variables, the same script as Quillet's text form, profiles.dat with that
// many profiles, and the URL cache's index with that many entries and
// files. A loader that is linear takes ten times as long for each step.
// SCRIPTS.BIN and profiles.dat load warm (each load in the memory the one
// before freed, as a loop of loads does) and cold (cold:1, that memory
// handed back to the kernel first, as a client's first load meets it);
// `faults` is a load's page faults; for profiles.dat, `held_per_profile`
// is what the loaded list holds of the heap a profile, and
// `file_per_profile` the file's bytes a profile; Yarrowby's own list of
// the same file beside it (`held_per_host`).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "desktop/hostprofiles/host_body.h"
#include "desktop/scriptedit/script_text_form.h"
#include "platform/fs/fs.h"
#include "platform/inet/cache.h"
#include "shared/hostprofile/host_profile.h"
#include "shared/hostprofile/host_profile_files.h"
#include "shared/script/action_table.h"
#include "shared/script/script_model.h"
#include "shared/script/scripts_file.h"

namespace {

constexpr uint32_t kActionStringLength = 96;

long Page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Before each cold load, untimed: the memory the last load freed goes back
// to the kernel, so this load faults in what it takes, as a first one does.
class Loads {
 public:
  Loads(benchmark::State& state, bool cold) : state_(state), cold_(cold), faults_(Page_faults()) {}
  void Before() {
    if (!cold_) return;
    state_.PauseTiming();
    malloc_trim(0);
    state_.ResumeTiming();
  }
  ~Loads() {
    if (state_.iterations() > 0)
      state_.counters["faults"] = static_cast<double>(Page_faults() - faults_) / static_cast<double>(state_.iterations());
  }

 private:
  benchmark::State& state_;
  const bool cold_;
  const long faults_;
};

// A device root of the benchmark's own, made once.
const std::string& Bench_root() {
  static const std::string root = [] {
    char folder[] = "/tmp/qx-bench-loaders-XXXXXX";
    const std::string made = mkdtemp(folder) ? folder : "/tmp";
    qx::fs::SetDeviceRoot(made);
    return made;
  }();
  return root;
}

template <class Node>
Node* New_named(uint32_t kind, const char* format, int number) {
  auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
  node->kind = kind;
  std::snprintf(node->name, sizeof node->name, format, number);
  return node;
}

// One script of `count` string and number variables and `count` actions
// "Number i = String_Length(String i)". A person's script rarely uses its
// variables in the order it declared them: `shuffled` has action i use the
// variables of a fixed random index instead.
QX_Macro* Generated_script(int count, bool shuffled = false) {
  QX_Macro* script = New_script_record();
  Copy_script_name(script->name, "Generated");
  QX_Macro_Variable** strings = &script->strings;
  QX_Macro_Variable** numbers = &script->numbers;
  QX_Macro_Action** actions = &script->actions;
  std::vector<QX_Macro_Variable*> texts(count);
  std::vector<QX_Macro_Variable*> lengths(count);
  for (int i = 0; i < count; ++i) {
    texts[i] = New_named<QX_Macro_Variable>(SCRIPT_NODE_STRING_VARIABLE, "Text%d", i);
    lengths[i] = New_named<QX_Macro_Variable>(SCRIPT_NODE_NUMBER_VARIABLE, "Length%d", i);
    *strings = texts[i];
    strings = &texts[i]->next;
    *numbers = lengths[i];
    numbers = &lengths[i]->next;
  }
  std::vector<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(20261215));
  for (int i : order) {
    QX_Macro_Action* action = New_script_action();
    action->code = kActionStringLength;
    action->values[0].valueKind = VALUE_STRING_VARIABLE;
    action->values[0].payload.variable = texts[i];
    action->assigned = lengths[i];
    *actions = action;
    actions = &action->next;
  }
  return script;
}

// The script as SCRIPTS.BIN holds it.
std::string Script_bytes(int count, bool shuffled) {
  QX_Macro* script = Generated_script(count, shuffled);
  std::string bytes;
  if (!Append_script_record(bytes, script)) bytes.clear();
  Clear_script_record(script, true);
  return bytes;
}

void BM_LoadScriptsFile(benchmark::State& state) {
  const std::string bytes = Script_bytes(static_cast<int>(state.range(0)), state.range(1) != 0);
  if (bytes.empty()) {
    state.SkipWithError("the script was not written");
    return;
  }
  Loads loads(state, state.range(2) != 0);
  for (auto _ : state) {
    loads.Before();
    ScriptReader in(bytes);
    QX_Macro* script = Read_script(in);
    if (!script) {
      state.SkipWithError("the script did not load");
      return;
    }
    Clear_script_record(script, true);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadScriptsFile)
    ->ArgNames({"lines", "shuffled", "cold"})
    ->ArgsProduct({{100, 1000, 10000, 100000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same script as Quillet writes its text form (UTF-16LE with its
// mark, a line per declaration and action: three lines for each step of
// `count`), built back and validated as Quillet opens it.
void BM_BuildScriptText(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QX_Macro* script = Generated_script(lines / 3);
  const std::u16string text = Script_text_of(script);
  Clear_script_record(script, true);
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  for (auto _ : state) {
    QX_Macro* built = Build_script_text_bytes(bytes, u"bench.qxt");
    if (!built) {
      state.SkipWithError("the text did not build");
      return;
    }
    Clear_script_record(built, true);
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_BuildScriptText)->ArgName("lines")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// profiles.dat of `count` profiles of an alias and a terminal type; false
// when it was not written.
bool Write_profiles_file(int count) {
  Bench_root();
  HostProfileNode* head = nullptr;
  HostProfileNode** tail = &head;
  for (int i = 0; i < count; ++i) {
    HostProfileNode* node = New_host_profile_node();
    HostProfile& profile = *Host_profile_record(node);
    std::snprintf(profile.server_alias_name, sizeof profile.server_alias_name, "Host %d", i);
    std::snprintf(profile.telnet_terminal_type, sizeof profile.telnet_terminal_type, "VT220");
    *tail = node;
    tail = &node->next;
  }
  const bool written = Write_host_profiles("\\profiles.dat", head) == 0;
  Free_profile_list(&head);
  return written;
}

// Loads profiles.dat of range(0) profiles, warm or cold by range(1):
// `load` reads it into a list (null when it did not take every profile)
// and `drop` frees the list. What the loaded list holds of the heap goes
// to `held_MB` and `held_per` (a profile), the file's size beside it.
template <class Load, class Drop>
void Load_profiles_file(benchmark::State& state, const char* heldPer, Load load, Drop drop) {
  const int count = static_cast<int>(state.range(0));
  if (!Write_profiles_file(count)) {
    state.SkipWithError("profiles.dat was not written");
    return;
  }
  Loads loads(state, state.range(1) != 0);
  size_t held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    loads.Before();
    auto* loaded = load(count);
    if (!loaded) {
      state.SkipWithError("the profiles did not load");
      return;
    }
    state.PauseTiming();
    held = mallinfo2().uordblks - before;
    state.ResumeTiming();
    drop(loaded);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters[heldPer] = static_cast<double>(held) / count;
  std::string host;
  std::error_code ignored;
  if (qx::fs::MapPath("\\profiles.dat", host))
    state.counters["file_per_profile"] = static_cast<double>(std::filesystem::file_size(host, ignored)) / count;
}

void BM_LoadHostProfiles(benchmark::State& state) {
  Load_profiles_file(
      state, "held_per_profile",
      [](int count) {
        HostProfileNode* loaded = nullptr;
        if (Read_host_profiles("\\profiles.dat", &loaded) != count) Free_profile_list(&loaded);
        return loaded;
      },
      [](HostProfileNode* loaded) { Free_profile_list(&loaded); });
}
BENCHMARK(BM_LoadHostProfiles)
    ->ArgNames({"profiles", "cold"})
    ->ArgsProduct({{100, 1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same profiles.dat read by Yarrowby into its own host list, as its
// start does (the file's shape checked, the hosts kept for editing).
void BM_LoadYarrowbyHosts(benchmark::State& state) {
  Load_profiles_file(
      state, "held_per_host",
      [](int count) {
        yarrowby::HostNode* hosts = nullptr;
        std::string problem;
        if (yarrowby::Read_host_list("\\profiles.dat", &hosts, &problem) != count) yarrowby::Free_host_list(&hosts);
        return hosts;
      },
      [](yarrowby::HostNode* hosts) { yarrowby::Free_host_list(&hosts); });
}
BENCHMARK(BM_LoadYarrowbyHosts)
    ->ArgNames({"hosts", "cold"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The index and a file for each entry; the load reads the index and
// sweeps the folder for files no entry names.
void BM_LoadUrlCacheIndex(benchmark::State& state) {
  const std::string root = Bench_root();
  const int count = static_cast<int>(state.range(0));
  std::string folder;
  if (!qx::fs::MapPath(qx::inet::kCacheFolder, folder)) {
    state.SkipWithError("no cache folder");
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
  std::vector<qx::inet::CacheEntry> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string name = "page" + std::to_string(i) + ".htm";
    entries[i].url = u"http://host/" + std::u16string(name.begin(), name.end());
    entries[i].file = std::u16string(qx::inet::kCacheFolder) + std::u16string(name.begin(), name.end());
    entries[i].extension = u"htm";
    std::ofstream(folder + "/" + name) << "x";
  }
  // In URL order, as the client writes its index.
  std::sort(entries.begin(), entries.end(),
            [](const qx::inet::CacheEntry& a, const qx::inet::CacheEntry& b) { return a.url < b.url; });
  std::ofstream(folder + "/cache.idx", std::ios::binary) << qx::inet::FormatCacheIndex(entries);
  // The first load meets the files' write-back and is not timed: a client
  // starts on a cache an earlier run left.
  qx::inet::ResetCacheForTest();
  qx::inet::CacheEntries(u"");
  for (auto _ : state) {
    qx::inet::ResetCacheForTest();
    if (qx::inet::CacheEntries(u"").size() != static_cast<size_t>(count)) {
      state.SkipWithError("the index did not load");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  qx::inet::ResetCacheForTest();
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_LoadUrlCacheIndex)->ArgName("entries")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
