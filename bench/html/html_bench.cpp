// Layout and painting of the fixture pages at 240x320, the cost of one
// typed character in a field, and how the costs of a page grow with its
// length (the README records the numbers and what they led to).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/editing.h"
#include "platform/html/layout.h"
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

void BM_FlowParse(benchmark::State& state) {
  const std::u16string page = FlowPage(static_cast<size_t>(state.range(0)) * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(qx::html::ParseText(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_FlowParse)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// The page laid out from its model (what a load costs after the parse).
void BM_FlowLayout(benchmark::State& state) {
  Faces();
  auto document = qx::html::ParseText(FlowPage(static_cast<size_t>(state.range(0)) * 1024));
  for (auto _ : state) LayOutAfresh(*document);
}
BENCHMARK(BM_FlowLayout)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

struct FlowView {
  explicit FlowView(size_t kilobytes) : document(qx::html::ParseText(FlowPage(kilobytes * 1024))) {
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
void BM_FlowPaintFirstScreen(benchmark::State& state) {
  FlowView view(static_cast<size_t>(state.range(0)));
  for (auto _ : state) view.layout.Paint(view.surface.dc, 0, 0);
}
BENCHMARK(BM_FlowPaintFirstScreen)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A key typed into the first field, the page brought up to date and
// painted, as the view does after each key.
void BM_FlowTypedKey(benchmark::State& state) {
  FlowView view(static_cast<size_t>(state.range(0)));
  qx::html::Node* field = qx::html::GetElementById(*view.document, u"first");
  qx::html::Focus(*view.document, field);
  for (auto _ : state) {
    qx::html::HandleChar(*view.document, u'7');
    if (field->value.size() > 6) field->value.clear();
    view.layout.Update();
    view.layout.Paint(view.surface.dc, 0, 0);
  }
}
BENCHMARK(BM_FlowTypedKey)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The page scrolled by a line and painted again (down and back up).
void BM_FlowScrollRepaint(benchmark::State& state) {
  FlowView view(static_cast<size_t>(state.range(0)));
  int top = 0;
  for (auto _ : state) {
    top = top == 0 ? 16 : 0;
    view.layout.SetScroll(0, top);
    view.layout.Paint(view.surface.dc, 0, 0);
  }
}
BENCHMARK(BM_FlowScrollRepaint)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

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
