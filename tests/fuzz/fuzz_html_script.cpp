// Fuzz target of the page scripts: bytes as script text run in a fixture
// page with the time-out and heap limits on (small ones, so a run is
// quick), then the page's events fired and its timers stepped. Whatever
// the script does, it may only end in script errors. What it fetches is
// answered from memory, and a network socket ends the run.
#include <cstdint>
#include <string>

#include "platform/html/browser.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "platform/window/window.h"
#include "tests/fuzz/fuzz_offline.h"

namespace {

constexpr const char16_t* kPage =
    u"<html><head><title>Fuzz</title></head><body onload='loaded = 1'>"
    u"<form name=f action=/go onsubmit='return window.allow'><input name=t id=t value=v onkeydown='k = event.keyCode'>"
    u"<input type=checkbox name=c id=c><select name=s id=s><option>a<option>b</select>"
    u"<input type=submit id=go></form><a id=a href='javascript:void 0'>x</a><div id=d style='display:none'>d</div>"
    u"</body></html>";

// Navigations go nowhere; frames, sheets, scripts and requests are
// answered from memory.
class NoNavigation : public qx::html::BrowserEvents {
 public:
  bool BeforeNavigate(qx::html::Context&, const qx::html::NavigationRequest& request) override {
    return request.url.rfind(u"javascript:", 0) != 0;
  }
  qx::html::ScriptErrorAnswer ScriptError(qx::html::Context&, const qx::html::ScriptErrorInfo&) override {
    return qx::html::ScriptErrorAnswer::Continue;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  static bool clock = (qx::time::UseManualClock(1700000000000, 1000), true);
  (void)clock;
  qx::fuzz::Answer_web_from_memory();
  NoNavigation events;
  qx::html::Browser browser(&events);
  browser.Scripts().timeoutMs = 50;
  browser.Scripts().heapLimit = 4u * 1024 * 1024;
  browser.LoadText(kPage, u"http://fuzz.test/page.html");
  std::u16string code;
  for (size_t i = 0; i < size; ++i) code += static_cast<char16_t>(data[i]);
  // Boxes are answered at once, headless.
  browser.ExecScript(browser.Top(), code);
  using qx::html::GetElementById;
  for (const char16_t* id : {u"t", u"c", u"go", u"a"}) {
    if (!browser.Top().document) break;
    if (qx::html::Node* element = GetElementById(*browser.Top().document, id)) browser.Click(element);
  }
  browser.HandleKey('A', false);
  browser.HandleChar(u'a');
  browser.HandleKeyUp('A');
  qx::html::StepTimers(100, 20);
  qx::html::RunUntilComplete(browser, 1000);
  qx::ui::TakeMessageBoxes();
  return 0;
}
