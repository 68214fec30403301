// Layout and painting of the fixture pages at 240x320, the cost of one
// typed character in a field, and how the costs of a page grow with its
// length (the README records the numbers and what they led to).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/editing.h"
#include "platform/html/layout.h"
#include "platform/html/nesting.h"
#include "platform/html/page_memory.h"
#include "platform/kernel/work_stop.h"
#include "platform/time/time.h"

namespace {

const char* const kPages[] = {"fields.html", "table.html", "long.html", "form.html"};

std::unique_ptr<qx::html::Document> Load(const char* name) {
  std::ifstream in(std::string(QX_HTML_PAGES "/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return qx::html::ParseText(qx::WidenUtf8(text.str()));
}

// A flow page of about `bytes` bytes as a host serves them: blocks of a
// heading, a paragraph with a link, and a labelled field, the first field
// named "first".
std::u16string FlowPage(size_t bytes) {
  std::string page = "<html><head><title>Stock</title></head><body><form action=\"/next\">";
  for (int block = 0; page.size() < bytes; ++block) {
    const std::string n = std::to_string(block);
    page += "<h3>Bin " + n + "</h3><p>Count the items on shelf " + n +
            " and type the number below; <a href=\"/help" + n + "\">help</a> lists the rules.</p>"
            "Quantity: <input name=\"" + (block == 0 ? std::string("first") : "q" + n) + "\" id=\"" +
            (block == 0 ? std::string("first") : "q" + n) + "\"><br>";
  }
  return qx::WidenUtf8(page + "</form></body></html>");
}

struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(240, 320, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

void Faces() {
  static const int faces = qx::gdi::RegisterMachineFonts();
  (void)faces;
}

// The page benchmarks measure how a page's costs grow with its length, so
// their pages (up to a megabyte, which takes some 150 to 220 MB laid out)
// are laid out whole, past the memory budget at which the client cuts a
// page (BM_LargePage shows that).
void WholePages() { qx::html::SetPageMemoryBudget(size_t{4} << 30); }

// A new layout of the page.
void LayOutAfresh(qx::html::Document& document) {
  qx::html::PageLayout layout;
  layout.SetDocument(&document);
  layout.SetViewport(240, 320);
  layout.Update();
  benchmark::DoNotOptimize(layout.ScrollHeight());
}

// A new layout of the page each time (the model changed).
void BM_Layout(benchmark::State& state) {
  Faces();
  auto document = Load(kPages[state.range(0)]);
  state.SetLabel(kPages[state.range(0)]);
  for (auto _ : state) LayOutAfresh(*document);
}
BENCHMARK(BM_Layout)->DenseRange(0, 3);

// Painting an unchanged page.
void BM_Paint(benchmark::State& state) {
  Faces();
  auto document = Load(kPages[state.range(0)]);
  state.SetLabel(kPages[state.range(0)]);
  qx::html::PageLayout layout;
  layout.SetDocument(document.get());
  layout.SetViewport(240, 320);
  Surface surface;
  layout.Paint(surface.dc, 0, 0);
  for (auto _ : state) layout.Paint(surface.dc, 0, 0);
}
BENCHMARK(BM_Paint)->DenseRange(0, 3);

// One character typed into the form page's first field, then the page
// brought up to date and painted, as the view does after each key.
void BM_TypeOneCharacter(benchmark::State& state) {
  Faces();
  auto document = Load("form.html");
  qx::html::PageLayout layout;
  layout.SetDocument(document.get());
  layout.SetViewport(240, 320);
  Surface surface;
  layout.Paint(surface.dc, 0, 0);
  qx::html::Node* field = qx::html::GetElementById(*document, u"who");
  qx::html::Focus(*document, field);
  for (auto _ : state) {
    qx::html::HandleChar(*document, u'x');
    if (field->value.size() > 6) field->value.clear();
    layout.Update();
    layout.Paint(surface.dc, 0, 0);
  }
}
BENCHMARK(BM_TypeOneCharacter);

// ---- the flow page at 10 KB, 100 KB and 1 MB (the argument, in KB)

// The page faults the process has taken.
long ProcessFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The page parsed into its model, which then goes, as pages follow each
// other. Warm: after a parse of the same page, so the memory a page leaves
// for the next (page_memory.h) is there. Cold: each parse on memory handed
// back to the system first (the kept blocks and all the allocator holds
// free, untimed), as a client's first page after others it gave back.
// `faults`: the page faults a parse took.
void FlowParse(benchmark::State& state, bool cold) {
  const std::u16string page = FlowPage(static_cast<size_t>(state.range(0)) * 1024);
  qx::html::ParseText(page).reset();
  long faults = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      qx::html::ReleaseKeptPageBlocks();
      state.ResumeTiming();
    }
    const long before = ProcessFaults();
    benchmark::DoNotOptimize(qx::html::ParseText(page));
    faults += ProcessFaults() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
void BM_FlowParse(benchmark::State& state) { FlowParse(state, false); }
BENCHMARK(BM_FlowParse)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);
void BM_FlowParseCold(benchmark::State& state) { FlowParse(state, true); }
BENCHMARK(BM_FlowParseCold)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// ---- deeply nested markup: the parse of a page that nests as deep as it
// may, the bound's worst, beside what nesting past the bound would cost.

std::u16string Times(const std::u16string& piece, size_t count) {
  std::u16string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// 0: 100,000 nested divs (1.1 MB); 1: nested to the bound, then 300,000
// list items (each tag walks the open elements twice); 2: the same with
// table cells; 3: 300,000 tags that nest nothing, for comparison.
std::u16string NestedPage(int shape) {
  const size_t deep = qx::html::kMaxParseDepth - 8;
  switch (shape) {
    case 0: return Times(u"<div>", 100000);
    case 1: return Times(u"<div>", deep) + u"<ul>" + Times(u"<li>x", 300000);
    case 2: return Times(u"<div>", deep) + u"<table>" + Times(u"<td>x", 300000);
    default: return Times(u"<i>x</i>", 150000);
  }
}
void BM_NestedParse(benchmark::State& state) {
  const std::u16string page = NestedPage(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qx::html::ParseText(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_NestedParse)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// How soon the parse of each shape gives up when its thread is asked (a
// navigation or a close on the browser's thread): by the clock, from the
// ask, a third of the way into the parse as BM_NestedParse times it, until
// the parse returns.
void BM_ParseGivenUp(benchmark::State& state) {
  const std::string page = qx::NarrowUtf8(NestedPage(static_cast<int>(state.range(0))));
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  qx::html::ParseBytes(page, u"text/html").reset();
  const auto third = (Clock::now() - start) / 3;
  for (auto _ : state) {
    std::atomic<bool> asked{false};
    std::atomic<bool> began{false};
    Clock::time_point returned;
    std::thread parser([&] {
      qx::kernel::SetThreadWorkStop([](const void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load(); },
                                    &asked);
      began = true;
      benchmark::DoNotOptimize(qx::html::ParseBytes(page, u"text/html"));
      returned = Clock::now();
      qx::kernel::SetThreadWorkStop(nullptr, nullptr);
    });
    while (!began) std::this_thread::yield();
    std::this_thread::sleep_for(third);
    const auto at = Clock::now();
    asked = true;
    parser.join();
    state.SetIterationTime(std::chrono::duration<double>(returned - at).count());
  }
}
BENCHMARK(BM_ParseGivenUp)->DenseRange(1, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The largest flat page allowed (300,000 tags) parsed and laid out within
// the page's memory, as the browser thread takes it before its next message.
void BM_FlatPageShown(benchmark::State& state) {
  Faces();
  qx::html::SetPageMemoryBudget(0);
  const std::u16string page = NestedPage(3);
  for (auto _ : state) {
    auto document = qx::html::ParseText(page);
    qx::html::PageLayout layout;
    layout.SetDocument(document.get());
    layout.SetViewport(240, 320);
    layout.Update();
    state.counters["nodes"] = static_cast<double>(document->LiveNodes());
    state.counters["cut"] = document->cut || layout.WasCut();
  }
}
BENCHMARK(BM_FlatPageShown)->Unit(benchmark::kMillisecond)->UseRealTime();


// The same size of page as one table (a row per item: its name, a text
// with a link, a field) and as one list (an item per entry), the shapes
// that hold most of a long page in one block.
std::u16string TablePage(size_t bytes) {
  std::string page = "<html><head><title>Stock</title></head><body><form action=\"/next\"><table border=1>";
  for (int row = 0; page.size() < bytes; ++row) {
    const std::string n = std::to_string(row), name = row == 0 ? std::string("first") : "q" + n;
    page += "<tr><td>Bin " + n + "</td><td>Count shelf " + n + ", <a href=\"/help" + n + "\">rules</a></td>"
            "<td><input name=\"" + name + "\" id=\"" + name + "\" size=4></td></tr>";
  }
  return qx::WidenUtf8(page + "</table></form></body></html>");
}

std::u16string ListPage(size_t bytes) {
  std::string page = "<html><head><title>Stock</title></head><body><form action=\"/next\"><ul>";
  for (int item = 0; page.size() < bytes; ++item) {
    const std::string n = std::to_string(item), name = item == 0 ? std::string("first") : "q" + n;
    page += "<li>Bin " + n + ": count the items, <a href=\"/help" + n + "\">rules</a> <input name=\"" + name +
            "\" id=\"" + name + "\" size=4></li>";
  }
  return qx::WidenUtf8(page + "</ul></form></body></html>");
}

// The benchmarks below take the page's shape (0 flow, 1 table, 2 list)
// and its size in KB.
std::u16string ShapedPage(int64_t shape, int64_t kilobytes) {
  const size_t bytes = static_cast<size_t>(kilobytes) * 1024;
  return shape == 1 ? TablePage(bytes) : shape == 2 ? ListPage(bytes) : FlowPage(bytes);
}

void ShapesOf(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sizes) {
  for (int64_t shape : {0, 1, 2})
    for (int64_t kilobytes : sizes) b->Args({shape, kilobytes});
  b->ArgNames({"shape", "kb"})->Unit(benchmark::kMicrosecond);
}
void Shapes(benchmark::internal::Benchmark* b) { ShapesOf(b, {10, 100, 1024}); }

struct ShapedView {
  explicit ShapedView(const benchmark::State& state) : ShapedView(state.range(0), state.range(1)) {}
  ShapedView(int64_t shape, int64_t kilobytes)
      : document((WholePages(), qx::html::ParseText(ShapedPage(shape, kilobytes)))) {
    Faces();
    layout.SetDocument(document.get());
    layout.SetViewport(240, 320);
    layout.Paint(surface.dc, 0, 0);
  }
  std::unique_ptr<qx::html::Document> document;
  qx::html::PageLayout layout;
  Surface surface;
};

// The first screen of a laid-out page painted.
void BM_PagePaintFirstScreen(benchmark::State& state) {
  ShapedView view(state);
  for (auto _ : state) view.layout.Paint(view.surface.dc, 0, 0);
}
BENCHMARK(BM_PagePaintFirstScreen)->Apply(Shapes);

// The page laid out from its model (what a load costs after the parse).
void BM_PageLayout(benchmark::State& state) {
  Faces();
  WholePages();
  auto document = qx::html::ParseText(ShapedPage(state.range(0), state.range(1)));
  for (auto _ : state) LayOutAfresh(*document);
}
BENCHMARK(BM_PageLayout)->Apply(Shapes)->Unit(benchmark::kMillisecond);

// The page faults this thread has taken.
long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// This thread's CPU time in microseconds (what the benchmarks report).
double ThreadMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The view of one shape and size kept from one repetition to the next (a
// 1 MB page's parse is not what a repetition measures); one at a time, so
// that the large pages' memory is not held at once.
ShapedView& KeptView(const benchmark::State& state) {
  static std::pair<int64_t, int64_t> kept{-1, -1};
  static std::unique_ptr<ShapedView> view;
  if (!view || kept != std::pair{state.range(0), state.range(1)}) {
    view.reset();
    view = std::make_unique<ShapedView>(state);
    kept = {state.range(0), state.range(1)};
  }
  return *view;
}

// The 10 KB page of a shape, beside whichever view is kept.
ShapedView& TenKilobyteView(int64_t shape) {
  static std::unique_ptr<ShapedView> views[3];
  if (!views[shape]) views[shape] = std::make_unique<ShapedView>(shape, 10);
  return *views[shape];
}

// The thread held to the core it is on for a repetition, so that the
// layout and the paint after it run on one core, as a view's thread does
// unless the system moves it; a move between them would cost the paint
// the caches the layout left, which is the machine's, not the page's.
class HeldToItsCore {
 public:
  HeldToItsCore() {
    held_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
    const int cpu = sched_getcpu();
    if (!held_ || cpu < 0) {
      held_ = false;
      return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    held_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~HeldToItsCore() {
    if (held_) sched_setaffinity(0, sizeof before_, &before_);
  }
  HeldToItsCore(const HeldToItsCore&) = delete;
  HeldToItsCore& operator=(const HeldToItsCore&) = delete;

 private:
  cpu_set_t before_{};
  bool held_ = false;
};

// A layout of the view's page, then its first paint; the paint's CPU time.
double FirstPaintAfterLayout(ShapedView& view) {
  view.document->Changed();
  view.layout.Update();
  const double start = ThreadMicroseconds();
  view.layout.Paint(view.surface.dc, 0, 0);
  return ThreadMicroseconds() - start;
}

// The first paint after a layout of the page: what a page's change costs
// the screen beyond its layout. Each repetition lays the page out again
// (untimed, before the timed loop) and times the one paint after it; the
// median of the repetitions is the figure, so that a paint the machine
// held up moves no figure, as a mean of a few paints let it.
//
// The same repetition first lays out and paints the 10 KB page of the
// shape the same way (`ref_us`, untimed by the benchmark's clock), so
// that each size is compared with the 10 KB page at the same moment of
// the machine: `vs_10kb` is the ratio of the two paints of a repetition,
// its median the goal's figure. Runs minutes apart see a machine that
// moved (its clock, its other work); one repetition's two paints do not.
void BM_PageFirstPaintAfterLayout(benchmark::State& state) {
  ShapedView& view = KeptView(state);
  ShapedView& tenKilobytes = TenKilobyteView(state.range(0));
  HeldToItsCore held;
  const double reference = FirstPaintAfterLayout(tenKilobytes);
  view.document->Changed();
  view.layout.Update();
  const long faults = ThreadFaults();
  const double start = ThreadMicroseconds();
  for (auto _ : state) view.layout.Paint(view.surface.dc, 0, 0);
  const double paint = ThreadMicroseconds() - start;
  // A page of memory the paint touches first costs this machine ~100 us.
  state.counters["faults"] = static_cast<double>(ThreadFaults() - faults);
  state.counters["ref_us"] = reference;
  state.counters["vs_10kb"] = reference > 0 ? paint / reference : 0;
}
// As many paints as the layouts allow in a few seconds a page, the 1 MB
// pages' layouts taking a second and more each.
BENCHMARK(BM_PageFirstPaintAfterLayout)
    ->Apply([](benchmark::internal::Benchmark* b) { ShapesOf(b, {10, 100}); })
    ->Iterations(1)
    ->Repetitions(60)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PageFirstPaintAfterLayout)
    ->Apply([](benchmark::internal::Benchmark* b) { ShapesOf(b, {1024}); })
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

// A key typed into the first field, the page brought up to date and
// painted, as the view does after each key.
void BM_PageTypedKey(benchmark::State& state) {
  ShapedView view(state);
  qx::html::Node* field = qx::html::GetElementById(*view.document, u"first");
  qx::html::Focus(*view.document, field);
  for (auto _ : state) {
    qx::html::HandleChar(*view.document, u'7');
    if (field->value.size() > 6) field->value.clear();
    view.layout.Update();
    view.layout.Paint(view.surface.dc, 0, 0);
  }
}
BENCHMARK(BM_PageTypedKey)->Apply(Shapes);

// The page scrolled by a line and painted again (down and back up).
void BM_PageScrollRepaint(benchmark::State& state) {
  ShapedView view(state);
  int top = 0;
  for (auto _ : state) {
    top = top == 0 ? 16 : 0;
    view.layout.SetScroll(0, top);
    view.layout.Paint(view.surface.dc, 0, 0);
  }
}
BENCHMARK(BM_PageScrollRepaint)->Apply(Shapes);

// A page's script rebuilding its form (a fresh form of three fields, or
// new markup through innerHTML) `range(0)` times in one run, then the
// thread's timers (the engine frees the removed nodes there): the time per
// run, and the nodes alive at the end, which must not grow with the runs.
void BM_FormRebuild(benchmark::State& state) {
  qx::time::UseManualClock(1700000000000, 1000);
  {
    qx::html::BrowserEvents events;
    qx::html::Browser browser(&events);
    browser.LoadText(
        u"<body><div id=box></div><script>var n = 0; function rebuild() {"
        u" var box = document.getElementById('box'); n++;"
        u" if (n % 2) { box.innerHTML = '<form><input name=q value=' + n + '><select name=s><option>a</select></form>';"
        u" return; }"
        u" var form = document.createElement('form');"
        u" for (var k = 0; k < 3; k++) { var f = document.createElement('input'); f.name = 'f' + k; form.appendChild(f); }"
        u" box.replaceChild(form, box.firstChild); }</script></body>",
        u"http://host.test/page.html");
    const std::u16string code = u"for (var i = 0; i < " + qx::WidenUtf8(std::to_string(state.range(0))) +
                                u"; i++) rebuild();";
    size_t runs = 0;
    for (auto _ : state) {
      browser.ExecScript(browser.Top(), code);
      qx::html::StepTimers(10, 10);
      ++runs;
    }
    state.counters["live_nodes"] = static_cast<double>(browser.Top().document->LiveNodes());
    state.counters["runs"] = static_cast<double>(runs);
  }
  qx::time::UseRealClock();
}
BENCHMARK(BM_FormRebuild)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The process's resident memory in MB.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A page of `megabytes` MB of paragraphs, as a host that sends a whole
// log or listing does, parsed and laid out within the client's memory
// budget: the nodes and boxes it keeps (bounded whatever its size),
// whether it was cut, what the allocator holds for it laid out (`page_mb`,
// the model and layout against the budget), the process's resident memory
// with the page laid out and after it went, and its peak.
void BM_LargePage(benchmark::State& state) {
  Faces();
  qx::html::SetPageMemoryBudget(0);
  std::string text = "<html><body>";
  for (int n = 0; text.size() < static_cast<size_t>(state.range(0)) * 1024 * 1024; ++n)
    text += "<p>Line " + std::to_string(n) + " of the listing, with the words a report holds.</p>";
  const std::u16string page = qx::WidenUtf8(text + "</body></html>");
  text.clear();
  text.shrink_to_fit();
  for (auto _ : state) {
    const size_t before = qx::html::HeapBytesInUse();
    auto document = qx::html::ParseText(page);
    qx::html::PageLayout layout;
    layout.SetDocument(document.get());
    layout.SetViewport(240, 320);
    layout.Update();
    state.counters["nodes"] = static_cast<double>(document->LiveNodes());
    state.counters["boxes"] = static_cast<double>(layout.Boxes());
    state.counters["cut"] = layout.WasCut();
    state.counters["page_mb"] = static_cast<double>(qx::html::HeapBytesInUse() - before) / (1024.0 * 1024.0);
    state.counters["resident_mb"] = ResidentMb();
  }
  state.counters["after_mb"] = ResidentMb();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LargePage)->Arg(1)->Arg(5)->Arg(30)->ArgName("mb")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
