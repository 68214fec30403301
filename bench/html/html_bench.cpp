// Layout and painting of the fixture pages at 240x320, and the cost of one
// typed character in a field (the README records the numbers and what
// they led to).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/editing.h"
#include "platform/html/layout.h"

namespace {

const char* const kPages[] = {"fields.html", "table.html", "long.html", "form.html"};

std::unique_ptr<qx::html::Document> Load(const char* name) {
  std::ifstream in(std::string(QX_HTML_PAGES "/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return qx::html::ParseText(qx::WidenUtf8(text.str()));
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

// A new layout of the page each time (the model changed).
void BM_Layout(benchmark::State& state) {
  Faces();
  auto document = Load(kPages[state.range(0)]);
  state.SetLabel(kPages[state.range(0)]);
  for (auto _ : state) {
    qx::html::PageLayout layout;
    layout.SetDocument(document.get());
    layout.SetViewport(240, 320);
    layout.Update();
    benchmark::DoNotOptimize(layout.ScrollHeight());
  }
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

}  // namespace
