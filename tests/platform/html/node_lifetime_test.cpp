// Nodes a page's script takes out of its page are freed once nothing holds
// them: a page rebuilding its form on every key or tick stays the same
// size, and whatever still holds a removed node (the script, the focus, a
// field's window, a handler or a timer) finds it whole.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/core/codepage.h"
#include "platform/gdi/gdi.h"
#include "platform/html/browser.h"
#include "platform/html/field_windows.h"
#include "platform/html/forms.h"
#include "platform/html/layout.h"
#include "platform/html/nesting.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "platform/window/window.h"
#include "tests/platform/html/html_test.h"

namespace qx::html {
namespace {

class NodeLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetMessageBoxes();
    time::UseManualClock(1700000000000, 1000);
    // The rebuild loops are long; a slow (sanitized, loaded) run must not
    // end them by the clock.
    browser_->Scripts().timeoutMs = 120000;
  }
  void TearDown() override {
    browser_.reset();
    time::UseRealClock();
    ui::ResetMessageBoxes();
  }
  Document& Load(const char* html) {
    browser_->LoadText(WidenUtf8(html), u"http://host.test/page.html");
    Settle();
    return *browser_->Top().document;
  }
  HRESULT Exec(const char* code) { return browser_->ExecScript(browser_->Top(), WidenUtf8(code)); }
  std::string Eval(const char* code) {
    std::u16string text;
    browser_->Scripts().Run(*browser_->Top().document, WidenUtf8(code), false, &text);
    return NarrowUtf8(text);
  }
  std::string Errors() {
    std::string all;
    for (const ScriptErrorInfo& e : browser_->Scripts().errors) all += NarrowUtf8(e.message) + "\n";
    return all;
  }
  Node* ById(const char16_t* id) { return GetElementById(*browser_->Top().document, id); }
  // The thread's timers run, the engine's sweep among them.
  void Settle() { StepTimers(30, 10); }
  size_t Live() { return browser_->Top().document->LiveNodes(); }

  BrowserEvents events_;
  std::unique_ptr<Browser> browser_ = std::make_unique<Browser>(&events_);
};

constexpr char kRebuild[] = R"(
  function rebuild(i) {
    var box = document.getElementById('box');
    if (i % 3 == 0) {
      box.innerHTML = '<form name=f><p>Item ' + i + ': <input name=qty value=' + i + '>' +
                      '<select name=s><option>a<option selected>b</select><input type=submit></form>';
      return;
    }
    var old = box.firstChild;
    if (old) box.removeChild(old);
    var form = document.createElement('form');
    form.name = 'f';
    for (var k = 0; k < 3; k++) {
      var field = document.createElement('input');
      field.name = k == 0 ? 'qty' : 'x' + k;
      field.value = String(i);
      field.onkeydown = function () { return true; };
      form.appendChild(document.createTextNode('Field ' + k));
      form.appendChild(field);
    }
    if (i % 3 == 1) box.replaceChild(form, box.firstChild || box.appendChild(document.createElement('p')));
    else box.appendChild(form);
  })";

TEST_F(NodeLifetime, AFormRebuiltTenThousandTimesLeavesThePageItsSize) {
  Document& page = Load((std::string("<body><div id=box><p>first</p></div><script>") + kRebuild +
                         "rebuild(0);</script></body>")
                            .c_str());
  const size_t base = Live();
  // In one run of a script.
  ASSERT_EQ(Exec("for (var i = 1; i <= 10000; i++) rebuild(i);"), S_OK) << Errors();
  Settle();
  EXPECT_LE(Live(), base + 16) << "the nodes of 10,000 forms: " << Live() - base;
  EXPECT_EQ(GetValue(GetElementsByName(page, u"qty")[0]), u"10000");
  EXPECT_EQ(Eval("document.forms.f.qty.value"), "10000");
  // And on every tick of a timer, each tick a run of its own.
  ASSERT_EQ(Exec("var n = 10000; var tick = setInterval(function () { rebuild(++n); }, 10);"), S_OK);
  StepTimers(3000, 10);
  Exec("clearInterval(tick);");
  Settle();
  EXPECT_LE(Live(), base + 16) << "the nodes of 300 forms: " << Live() - base;
  EXPECT_EQ(Eval("String(n)"), "10300");
  EXPECT_EQ(Errors(), "");
}

// The objects of a removed subtree go together or stay together: one the
// script keeps brings back the rest with what it set on them, and once in
// the page again they stay with it even when the script lets go.
TEST_F(NodeLifetime, ARemovedNodeAScriptKeepsComesBackWithWhatItCarried) {
  Load("<body><div id=box><form id=f name=f><input id=a name=user value=ann><input id=b></form></div>"
       "<p id=other>x</p></body>");
  const size_t base = Live();
  ASSERT_EQ(Exec("var kept = document.getElementById('f'); var heard = 0;"
                 "(function () { var a = document.getElementById('a'); a.mark = 'carried';"
                 "  a.addEventListener('click', function () { heard++; }); })();"
                 "kept.parentNode.removeChild(kept);"
                 "var gone = document.getElementById('other'); gone.parentNode.removeChild(gone); gone = null;"),
            S_OK);
  Settle();
  EXPECT_EQ(Live(), base - 2) << "the paragraph and its text went; the kept form stayed";
  ASSERT_EQ(Exec("document.body.appendChild(kept);"), S_OK);
  EXPECT_EQ(Eval("var back = document.getElementById('a');"
                 "[back.mark, kept.user.value, back === kept.user, document.forms.f.elements.length].join(',')"),
            "carried,ann,true,2");
  // Back in the page, the objects stay with it when the script lets go.
  ASSERT_EQ(Exec("kept = null; back = null;"), S_OK);
  Settle();
  Settle();
  EXPECT_EQ(Eval("document.getElementById('a').mark"), "carried");
  ASSERT_TRUE(browser_->Click(ById(u"a")));
  EXPECT_EQ(Eval("String(heard)"), "1");
  // Out again with nothing keeping it, the form and its fields go.
  ASSERT_EQ(Exec("var f = document.getElementById('f'); f.parentNode.removeChild(f); f = null;"), S_OK);
  Settle();
  EXPECT_EQ(Live(), base - 2 - 3);
  EXPECT_EQ(Errors(), "");
}

// Whatever holds a removed node finds it whole after the engine's sweep:
// the focus (its change event), the handler that removed its own element,
// a timer's function, a style object kept alone.
TEST_F(NodeLifetime, WhatHoldsARemovedNodeFindsItWhole) {
  Load("<body><form><input id=a value=one><input id=b><input id=t value=timer>"
       "<input type=button id=self onclick=\"this.parentNode.removeChild(this); this.value = 'still';"
       " window.removed = this;\"><p id=styled>s</p></form></body>");
  const size_t base = Live();
  // The focused field, typed into, goes.
  ASSERT_TRUE(browser_->FocusElement(ById(u"a")));
  ASSERT_TRUE(browser_->HandleChar(u'x'));
  ASSERT_EQ(Exec("var a = document.getElementById('a'); a.onchange = function () { window.changed = this.value; };"
                 "a.parentNode.removeChild(a); a = null;"),
            S_OK);
  // The handler removes its own element and goes on with it.
  ASSERT_TRUE(browser_->Click(ById(u"self")));
  // A timer's function holds a removed field and puts it back later.
  ASSERT_EQ(Exec("(function () { var t = document.getElementById('t'); t.parentNode.removeChild(t);"
                 "  setTimeout(function () { t.value = 'late'; document.forms[0].appendChild(t); }, 200); })();"
                 "var style = (function () { var p = document.getElementById('styled');"
                 "  p.parentNode.removeChild(p); return p.style; })();"),
            S_OK);
  Settle();
  Settle();
  EXPECT_EQ(Eval("[window.removed.value, window.removed.parentNode, style.display].join(',')"), "still,,");
  ASSERT_EQ(Exec("style.display = 'none';"), S_OK);
  // The focus moves on from the removed field: no change event for it, and
  // nothing of it is read after it went.
  ASSERT_TRUE(browser_->FocusElement(ById(u"b")));
  StepTimers(300, 10);
  ASSERT_NE(ById(u"t"), nullptr);
  EXPECT_EQ(GetValue(ById(u"t")), u"late");
  EXPECT_EQ(Errors(), "");
  // Once nothing holds them, they go.
  ASSERT_EQ(Exec("window.removed = null; style = null;"), S_OK);
  Settle();
  EXPECT_EQ(Live(), base - 4);  // the field a, the button, the paragraph and its text
  // A page that goes leaves nothing of its nodes to the engine's objects.
  Load("<body>next</body>");
  Settle();
}

// A field's native window holds its field: a script removing the field
// leaves the window a field to answer to until the window goes.
TEST_F(NodeLifetime, AFieldsWindowHoldsItsFieldUntilTheWindowGoes) {
  gdi::RegisterMachineFonts();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &DefWindowProcW;
  windowClass.lpszClassName = u"QxNodeLifetimePage";
  RegisterClassW(&windowClass);
  HWND page = CreateWindowExW(0, u"QxNodeLifetimePage", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  {
    PageView view(*browser_);
    view.SetSize(240, 320);
    view.SetFieldStyle(FieldStyle::Placeholder);
    FieldWindows windows(*browser_, view, page, u"QxNodeLifetimePage");
    Document& document = Load("<body><form><input id=a value=one><input id=b value=two></form></body>");
    const size_t base = Live();
    windows.Sync();
    Node* field = ById(u"a");
    HWND edit = windows.WindowOf(field);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(Exec("var a = document.getElementById('a'); a.parentNode.removeChild(a); a = null;"), S_OK);
    Settle();
    // Not synced yet: the window still stands for the removed field.
    ASSERT_TRUE(IsWindow(edit));
    EXPECT_EQ(windows.FieldOf(edit), field);
    EXPECT_EQ(field->document, &document);
    // Return in it goes to a field that is no longer the page's: nothing
    // is focused or submitted, and the window goes.
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_NE(document.activeElement, field);
    windows.Sync();
    EXPECT_FALSE(IsWindow(edit));
    ASSERT_EQ(Exec("1"), S_OK);
    Settle();
    EXPECT_EQ(Live(), base - 1);
  }
  DestroyWindow(page);
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// What a page may cost is bounded in the engine's own terms, whatever its
// length or its script: the model's nodes and the layout's boxes. Past a
// bound the page is cut and its end says so, and all of it goes with the
// page.
class PageBounds : public NodeLifetime {
 protected:
  // The page as a text display shows it, scrolled to its end.
  std::string End(PageView& view) { return PageEndAsCells(view, browser_->Top()); }
  static std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  }
};

TEST_F(PageBounds, APageOfMoreNodesOrBoxesThanItMayHoldIsCutAndSaysSoAtItsEnd) {
  const struct {
    const char* what;
    std::string page;
    bool modelCut;
  } cases[] = {
      {"elements", "<body>" + Repeat("<b>x</b> ", kMaxPageNodes) + "<p>last</p></body>", true},
      {"words", "<body><p>" + Repeat("w ", kMaxLayoutBoxes) + "last</p></body>", false},
      {"a short page", "<body><p>" + Repeat("w ", 1000) + "last</p></body>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document& document = Load(c.page.c_str());
    EXPECT_EQ(document.cut, c.modelCut);
    EXPECT_LE(document.LiveNodes(), kMaxPageNodes);
    PageView view(*browser_);
    const std::string end = End(view);
    ASSERT_NE(view.LayoutOf(browser_->Top()), nullptr);
    const size_t boxes = view.LayoutOf(browser_->Top())->Boxes();
    EXPECT_LE(boxes, kMaxLayoutBoxes);
    const bool cut = std::string(c.what) != "a short page";
    EXPECT_EQ(end.find("too large to be shown whole") != std::string::npos, cut) << end;
    EXPECT_EQ(end.find("last") != std::string::npos, !cut) << end;
  }
}

// A page nested deeper than the parse's bound ends where it went too deep,
// and says from which line its end is left out.
TEST_F(PageBounds, APageNestedTooDeepSaysFromWhichLineItIsCut) {
  Document& document = Load(("<html><body>\n" + Repeat("<div>x\n", 100000) + "</body></html>").c_str());
  EXPECT_TRUE(document.cut);
  PageView view(*browser_);
  // The notice's words, as the cells wrap them.
  std::string words;
  for (char c : End(view))
    if (c != ' ' && c != '\n') words += c;
  const std::string line = std::to_string(2 + kMaxParseDepth);
  EXPECT_NE(words.find("itsend,fromline" + line + "on,isleftout."), std::string::npos) << words;
}

// A script that adds to its page without end stops at the bound with an
// error, long before its time-out (two minutes here), by whichever call.
TEST_F(PageBounds, AScriptThatGrowsItsPageWithoutEndStopsAtTheBound) {
  const struct {
    const char* code;
    bool error;
  } cases[] = {
      {"while (true) document.body.appendChild(document.createElement('div'));", true},
      {"while (true) document.body.appendChild(document.createTextNode('x'));", true},
      {"var s = 'a\\n'; while (s.length < 1200000) s += s; document.body.innerText = s;", false},
      {"var s = '<i></i>'; while (s.length < 3000000) s += s; document.body.innerHTML = s;", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Load("<body>page</body>");
    // Room for the script objects of every node, so that the bound of
    // nodes, not of the script's memory, is what stops the script.
    browser_->Scripts().heapLimit = 512u * 1024 * 1024;
    browser_->Scripts().errors.clear();
    browser_->Scripts().Run(*browser_->Top().document, WidenUtf8(c.code), true);
    EXPECT_LE(Live(), kMaxPageNodes + 1);
    EXPECT_GE(Live(), kMaxPageNodes / 2);
    EXPECT_EQ(Errors().find("too many nodes") != std::string::npos, c.error) << Errors();
    Settle();
  }
}

TEST_F(PageBounds, ALargePagesNodesAndBoxesGoWithThePage) {
  const size_t nodesBefore = Document::NodesInAllDocuments(), boxesBefore = PageLayout::BoxesInAllLayouts();
  PageView view(*browser_);
  Load(("<body>" + Repeat("<p>a line of the listing</p>", 8000) + "</body>").c_str());
  view.SetSize(240, 320);
  view.Update();
  EXPECT_GT(Document::NodesInAllDocuments(), nodesBefore + 16000);
  EXPECT_GT(PageLayout::BoxesInAllLayouts(), boxesBefore + 70000);
  Load("<body><p>next</p></body>");
  view.Update();
  EXPECT_LT(Document::NodesInAllDocuments(), nodesBefore + 100);
  EXPECT_LT(PageLayout::BoxesInAllLayouts(), boxesBefore + 100);
}

}  // namespace
}  // namespace qx::html
