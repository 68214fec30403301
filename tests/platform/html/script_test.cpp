// Page scripts on pages given as text: execScript's answers, javascript:
// URLs, event order, timers on the manual clock, the limits and the error
// hook.
#include "platform/html/script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "platform/com/com.h"
#include "platform/core/codepage.h"
#include "platform/html/browser.h"
#include "platform/html/editing.h"
#include "platform/html/forms.h"
#include "platform/html/layout.h"
#include "platform/inet/bind_request.h"
#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "platform/inet/wininet.h"
#include "platform/window/window.h"
#include "tests/platform/html/html_test.h"

namespace qx::html {
namespace {

class Hooks : public BrowserEvents {
 public:
  // What execScript answered while the page was being replaced.
  Browser* probe = nullptr;
  std::vector<HRESULT> duringReplacement;
  void NavigateComplete(Context& context, const std::u16string&) override {
    if (probe) duringReplacement.push_back(probe->ExecScript(context, u"1"));
  }
  ScriptErrorAnswer answer = ScriptErrorAnswer::None;
  std::vector<std::string> lines;
  bool cancel = false;
  ScriptErrorAnswer ScriptError(Context&, const ScriptErrorInfo& error) override {
    lines.push_back("error " + NarrowUtf8(error.message));
    return answer;
  }
  bool BeforeNavigate(Context&, const NavigationRequest& request) override {
    lines.push_back("navigate " + NarrowUtf8(request.url));
    return cancel;
  }
  bool NewWindow(const NavigationRequest& request) override {
    lines.push_back("new window " + NarrowUtf8(request.url) + " " + NarrowUtf8(request.target));
    return true;
  }
  void WindowClose(Context&) override { lines.push_back("close"); }
  void TitleChange(const std::u16string& title) override { lines.push_back("title " + NarrowUtf8(title)); }
  int contentChanges = 0;
  void ContentChanged(Context&) override { ++contentChanges; }
};

// The body's elements in order, each as its id or else its tag.
std::string BodyOutline(Document& document) {
  std::string out;
  for (Node* n : document.All()) {
    bool inBody = false;
    for (Node* p = n->parent; p; p = p->parent) inBody = inBody || p->IsElement("body");
    if (!inBody) continue;
    out += (out.empty() ? "" : " ") + NarrowUtf8(n->HasAttr("id") ? n->Attr("id") : n->name);
  }
  return out;
}

class PageScripts : public ::testing::Test {
 protected:
  void SetUp() override { ui::ResetMessageBoxes(); }
  void TearDown() override {
    browser_.reset();
    ui::ResetMessageBoxes();
  }
  Document& Load(const char* html) {
    browser_->LoadText(WidenUtf8(html), u"http://host.test/page.html");
    return *browser_->Top().document;
  }
  // Runs the code and gives its result as text ("" when it is no string).
  std::string Eval(const char* code) {
    std::u16string text;
    bool isString = false;
    browser_->Scripts().Run(*browser_->Top().document, WidenUtf8(code), false, &text, &isString);
    return NarrowUtf8(text);
  }
  HRESULT Exec(const char* code, const char16_t* language = u"javascript") {
    return browser_->ExecScript(browser_->Top(), WidenUtf8(code), language);
  }
  std::string Errors() {
    std::string all;
    for (const ScriptErrorInfo& e : browser_->Scripts().errors) all += NarrowUtf8(e.message) + "\n";
    return all;
  }
  Node* ById(const char16_t* id) { return GetElementById(*browser_->Top().document, id); }
  Hooks hooks_;
  std::unique_ptr<Browser> browser_ = std::make_unique<Browser>(&hooks_);
};

TEST_F(PageScripts, ExecScriptAnswersByLanguageAndErrorKind) {
  // Before any page is made there is nothing to run in.
  EXPECT_EQ(Exec("1"), E_ACCESSDENIED);
  Load("<body><p id=p>x</p></body>");
  struct Case {
    const char* code;
    const char16_t* language;
    HRESULT result;
  } cases[] = {
      {"var a = 1;", u"javascript", S_OK},
      {"var b = 2;", u"JavaScript", S_OK},
      {"var c = 3;", u"JSCRIPT", S_OK},
      {"var d = 4;", u"", S_OK},
      {"var e = ;", u"javascript", kScriptSyntaxError},
      {"undefinedFunction();", u"javascript", DISP_E_EXCEPTION},
      {"throw 'mine';", u"jscript", DISP_E_EXCEPTION},
      {"x = 1", u"vbscript", CO_E_CLASSSTRING},
      {"x = 1", u"perlscript", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) EXPECT_EQ(Exec(c.code, c.language), c.result) << c.code;
  // While the next page takes the old one's place, nothing runs.
  hooks_.probe = browser_.get();
  Load("<body>next</body>");
  hooks_.probe = nullptr;
  EXPECT_EQ(hooks_.duringReplacement, std::vector<HRESULT>{E_ACCESSDENIED});
  EXPECT_EQ(Exec("var a = 1, b = 2, c = 3, d = 4;"), S_OK);
  // The host's own code raises no page error.
  EXPECT_EQ(Errors(), "");
  for (const std::string& line : hooks_.lines) EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
  EXPECT_EQ(Eval("String(a + b + c + d)"), "10") << Errors();
}

// The engine's own script parts (the request object, an event's methods)
// are made once and given to every page: each page, of this engine or of
// another, has its own, whatever an earlier page did to its copy.
TEST_F(PageScripts, EveryPageHasItsOwnRequestAndEventParts) {
  for (int page = 0; page < 4; ++page) {
    if (page == 2) browser_ = std::make_unique<Browser>(&hooks_);
    Load("<body><a id=a href='#'>a</a></body>");
    EXPECT_EQ(Eval("typeof XMLHttpRequest.prototype.open + ' ' + XMLHttpRequest.DONE + ' ' +"
                   " new XMLHttpRequest().readyState"),
              "function 4 0")
        << page;
    EXPECT_EQ(Exec("var seen = ''; document.getElementById('a').addEventListener('click', function (e) {"
                   "  e.preventDefault(); seen = String(e.defaultPrevented);"
                   "  Object.getPrototypeOf(e).preventDefault = 0; });"),
              S_OK);
    browser_->Click(ById(u"a"));
    EXPECT_EQ(Eval("seen"), "true") << page << Errors();
    EXPECT_EQ(Exec("XMLHttpRequest.prototype.open = 0; XMLHttpRequest.DONE = 9;"), S_OK);
  }
  EXPECT_EQ(Errors(), "");
}

// A page's request type is made when a script first reads it; before that
// the window still has it as a plain property would be had: listed,
// replaced, removed or declared over by the page.
TEST_F(PageScripts, TheRequestTypeIsThereBeforeItIsMade) {
  struct Case {
    const char* first;  // run before anything reads the type
    const char* read;
    const char* expected;
  };
  const Case cases[] = {
      {"", "typeof XMLHttpRequest + ' ' + new XMLHttpRequest().readyState + ' ' + XMLHttpRequest.DONE",
       "function 0 4"},
      {"", "var listed = false; for (var k in window) listed = listed || k === 'XMLHttpRequest';"
           "listed + ' ' + ('XMLHttpRequest' in window) + ' ' + window.hasOwnProperty('XMLHttpRequest')",
       "true true true"},
      {"XMLHttpRequest = 5;", "String(XMLHttpRequest) + ' ' + window.XMLHttpRequest", "5 5"},
      {"window.XMLHttpRequest = null;", "String(window.XMLHttpRequest)", "null"},
      {"delete window.XMLHttpRequest;", "typeof XMLHttpRequest + ' ' + ('XMLHttpRequest' in window)",
       "undefined false"},
      {"function XMLHttpRequest() { this.own = 1; }", "String(new XMLHttpRequest().own)", "1"},
      {"var XMLHttpRequest;", "typeof XMLHttpRequest.prototype.send", "function"},
      // Read once, it stays the same object and takes what the page adds.
      {"var first = XMLHttpRequest; first.mine = 7;", "(first === window.XMLHttpRequest) + ' ' + XMLHttpRequest.mine",
       "true 7"},
  };
  for (const Case& c : cases) {
    Load("<body>x</body>");
    EXPECT_EQ(Exec(c.first), S_OK) << c.first << Errors();
    EXPECT_EQ(Eval(c.read), c.expected) << c.first << Errors();
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(PageScripts, InlineScriptsRunInDocumentOrderAndSeeTheModel) {
  Document& page = Load(
      "<html><head><title>T</title><script>var order = ['head'];</script></head>"
      "<body><form name=f><input name=user id=u value=ann><select name=s><option>a<option selected>b</select>"
      "<input type=checkbox name=c checked></form>"
      "<script>order.push('body:' + document.forms.f.user.value);</script>"
      "<script type='text/vbscript'>order.push('never')</script>"
      "<script language=javascript1.2>order.push(document.getElementById('u').tagName);</script></body></html>");
  EXPECT_EQ(Eval("order.join(',')"), "head,body:ann,INPUT");
  EXPECT_EQ(Eval("document.title + '|' + document.forms.length + '|' + document.forms[0].elements.length"),
            "T|1|3");
  EXPECT_EQ(Eval("var s = document.f.s; String(s.selectedIndex) + s.options.length + s.value + s.type"),
            "12bselect-one");
  EXPECT_EQ(Eval("document.forms.f.c.checked + ',' + document.getElementsByName('user')[0].defaultValue"),
            "true,ann");
  // Writes reach the model.
  Exec("document.forms.f.user.value = 'bob'; document.forms.f.s.selectedIndex = 0; "
       "document.forms.f.c.checked = false; document.getElementById('u').setAttribute('data-x', 'y');"
       "document.title = 'New';");
  Node* user = ById(u"u");
  EXPECT_EQ(GetValue(user), u"bob");
  EXPECT_EQ(user->Attr("data-x"), u"y");
  EXPECT_EQ(Title(page), u"New");
  EXPECT_EQ(GetSelectedIndex(GetElementsByName(page, u"s")[0]), 0);
  EXPECT_FALSE(GetChecked(GetElementsByName(page, u"c")[0]));
  EXPECT_EQ(hooks_.lines.back(), "title New");
  EXPECT_EQ(Eval("document.readyState + ' ' + document.URL"), "complete http://host.test/page.html");
}

TEST_F(PageScripts, StyleDisplayAndVisibilityLiveInTheStyleAttribute) {
  Load("<body><div id=d style='color: red; display: none'>x</div></body>");
  EXPECT_EQ(Eval("document.getElementById('d').style.display"), "none");
  Exec("var d = document.getElementById('d'); d.style.display = 'block'; d.style.visibility = 'hidden';");
  EXPECT_EQ(ById(u"d")->Attr("style"), u"color: red; display: block; visibility: hidden;");
  Exec("document.getElementById('d').style.display = '';");
  EXPECT_EQ(ById(u"d")->Attr("style"), u"color: red; visibility: hidden;");
  // A value that would end the declaration is not taken.
  Exec("document.getElementById('d').style.display = 'x;color:blue';");
  EXPECT_EQ(ById(u"d")->Attr("style"), u"color: red; visibility: hidden;");
}

TEST_F(PageScripts, EventOrderForLoadClickSubmitAndKeys) {
  Load(
      "<body onload=\"log.push('load')\" onkeydown=\"log.push('body keydown ' + event.keyCode)\">"
      "<script>var log = []; document.onclick = function () { log.push('document click'); };</script>"
      "<form id=f action=/go onsubmit=\"log.push('submit'); return false;\">"
      "<input id=t name=t onfocus=\"log.push('focus')\" onblur=\"log.push('blur')\" onchange=\"log.push('change')\""
      " onkeydown=\"log.push('keydown ' + window.event.keyCode)\" onkeypress=\"log.push('keypress ' + event.keyCode)\""
      " onkeyup=\"log.push('keyup ' + event.keyCode)\">"
      "<input type=checkbox id=c onclick=\"log.push('click checked=' + this.checked)\" onchange=\"log.push('c change')\">"
      "<input type=submit id=s onclick=\"log.push('click submit')\"></form></body>");
  EXPECT_EQ(Eval("log.join('|')"), "load");
  Exec("log = [];");
  browser_->Click(ById(u"t"));
  browser_->HandleKey('A', false);
  browser_->HandleChar(u'a');
  browser_->HandleKeyUp('A');
  browser_->Click(ById(u"c"));
  browser_->Click(ById(u"s"));
  EXPECT_EQ(Eval("log.join('|')"),
            "focus|document click|keydown 65|body keydown 65|keypress 97|keyup 65|change|blur|"
            "click checked=true|document click|c change|click submit|document click|submit");
  // The submit was cancelled: nothing navigated.
  for (const std::string& line : hooks_.lines) EXPECT_EQ(line.find("navigate"), std::string::npos) << line;
}

// Focus and blur stay at their target: the handlers of the elements
// around it, inline or assigned, do not hear them; click still bubbles.
TEST_F(PageScripts, FocusAndBlurHandlersRunOnTheirTargetOnly) {
  Load("<body onfocus=\"log.push('body focus')\" onblur=\"log.push('body blur')\"><script>var log = [];</script>"
       "<form id=f onfocus=\"log.push('form focus')\" onblur=\"log.push('form blur')\""
       " onclick=\"log.push('form click')\"><div id=d><input id=a onfocus=\"log.push('a focus')\""
       " onblur=\"log.push('a blur')\"><input id=b></div></form></body>");
  Exec("document.getElementById('d').onfocus = function () { log.push('div focus'); };"
       "document.onfocus = function () { log.push('document focus'); };");
  browser_->Click(ById(u"a"));
  browser_->Click(ById(u"b"));
  EXPECT_EQ(Eval("log.join('|')"), "a focus|form click|a blur|form click");
}

// A form and the document also give their controls and forms by name, but
// their on* handlers are their own: a control or form named like a handler
// is never taken for one, the attribute still runs, and a handler a script
// assigns (through the name lookup) replaces it.
TEST_F(PageScripts, FormAndDocumentHandlersAreNeverTheirNamedControls) {
  Load("<body><script>var log = [];</script>"
       "<form name=onclick id=f onclick=\"log.push('form attribute ' + (this === document.forms[0]))\">"
       "<input name=onclick id=a><input name=onkeydown id=b></form>"
       "<form name=g id=g><input name=onclick id=c></form></body>");
  EXPECT_EQ(Eval("typeof document.forms[0].onclick + ' ' + document.onclick.id + ' ' + document.g.onclick.id"),
            "object f c");
  Exec("window.addEventListener('click', function () { log.push('window'); });");
  browser_->Click(ById(u"a"));
  browser_->Click(ById(u"c"));
  browser_->HandleKey('A', false);
  Exec("document.g.onclick = function (e) { log.push('g property ' + e.target.id + ' ' + (this === document.g)); };"
       "document.onkeydown = function () { log.push('document property'); };"
       "document.forms[0].onclick = null;");
  browser_->Click(ById(u"c"));
  browser_->Click(ById(u"b"));
  browser_->HandleKey('B', false);
  EXPECT_EQ(Eval("log.join('|')"),
            "form attribute true|window|window|g property c true|window|form attribute true|window|"
            "document property");
  EXPECT_EQ(Errors(), "");
}

// Until a page adds a listener an event looks for none; one a handler adds
// while the event goes is heard from then on, in this event too.
TEST_F(PageScripts, AListenerAddedDuringAnEventIsHeardFromThen) {
  Load("<body><script>var log = [];</script><div id=d>"
       "<input id=t onclick=\"log.push('t'); if (!window.added) { window.added = 1;"
       " d.addEventListener('click', function (e) { log.push('d ' + e.eventPhase); });"
       " document.body.addEventListener('click', function (e) { log.push('body capture ' + e.eventPhase); }, true);"
       " }\"></div></body>");
  Exec("var d = document.getElementById('d');");
  browser_->Click(ById(u"t"));
  browser_->Click(ById(u"t"));
  EXPECT_EQ(Eval("log.join('|')"), "t|d 3|body capture 1|t|d 3");
  EXPECT_EQ(Errors(), "");
}

// An inline handler's text is compiled once and later events load what it
// compiled to: each event still gets a new function bound to its own page's
// window, an error in it reports the same line, and a new text runs anew.
TEST_F(PageScripts, InlineHandlersRunAsTheirTextEachTime) {
  hooks_.answer = ScriptErrorAnswer::Continue;
  const char* kPage =
      "<body><script>var log = []; var who = '%s';</script>"
      "<input id=t onclick=\"var f = arguments.callee; f.n = (f.n || 0) + 1;"
      " var inner = function () { return this === window; };"
      " log.push(who + ' ' + f.n + ' ' + inner() + ' ' + String('caaab'.match(/a+/g)) + ' ' + event.type)\">"
      "<input id=e onclick=\"log.push('e');\n\nnoSuchFunction();\"></body>";
  for (const char* who : {"first", "second"}) {
    SCOPED_TRACE(who);
    browser_ = std::make_unique<Browser>(&hooks_);
    char page[1024];
    std::snprintf(page, sizeof page, kPage, who);
    Load(page);
    for (int i = 0; i < 2; ++i) browser_->Click(ById(u"t"));
    const std::string line = std::string(who) + " 1 true aaa click";
    EXPECT_EQ(Eval("log.join('|')"), line + "|" + line);
    for (int i = 0; i < 2; ++i) browser_->Click(ById(u"e"));
    const std::vector<ScriptErrorInfo>& errors = browser_->Scripts().errors;
    ASSERT_EQ(errors.size(), 2u);
    for (const ScriptErrorInfo& error : errors) {
      EXPECT_EQ(error.line, 4);
      EXPECT_NE(error.message.find(u"noSuchFunction"), std::u16string::npos) << NarrowUtf8(error.message);
    }
    Exec("log = []; document.getElementById('t').setAttribute('onclick', \"log.push('new ' + who)\");");
    browser_->Click(ById(u"t"));
    EXPECT_EQ(Eval("log.join('|')"), "new " + std::string(who));
  }
}

TEST_F(PageScripts, HandlersCancelAndStopBubbling) {
  Load(
      "<body onkeydown=\"log.push('body')\"><script>var log = [];</script>"
      "<input id=t onkeydown=\"log.push('t'); event.cancelBubble = true; event.returnValue = false;\">"
      "<input id=u onkeypress='return false'>"
      "<a id=a href=/next onclick='return false'>x</a></body>");
  browser_->Click(ById(u"t"));
  browser_->HandleKey(VK_END, false);
  EXPECT_EQ(Eval("log.join('|')"), "t");
  browser_->Click(ById(u"u"));
  browser_->HandleChar(u'z');
  EXPECT_EQ(GetValue(ById(u"u")), u"");
  hooks_.lines.clear();
  browser_->Click(ById(u"a"));
  EXPECT_TRUE(hooks_.lines.empty());
}

TEST_F(PageScripts, JavaScriptUrlsRunInTheTargetAndAStringReplacesThePage) {
  Load("<body><a id=count href='javascript:n%2B%2B; void 0'>+</a><a id=text href=\"javascript:'<p id=new>made</p>'\">"
       "t</a><script>var n = 1;</script></body>");
  browser_->Click(ById(u"count"));
  browser_->Click(ById(u"count"));
  EXPECT_EQ(Eval("String(n)"), "3");
  NavigationRequest request;
  request.url = u"javascript:document.title='via url'";
  // A string result replaces the document; the URL stays.
  EXPECT_TRUE(browser_->Navigate(request));
  EXPECT_EQ(Title(*browser_->Top().document), u"");
  EXPECT_EQ(InnerText(browser_->Top().document->Body()), u"via url");
  EXPECT_EQ(browser_->Top().url, u"http://host.test/page.html");
  Load("<body><a id=text href=\"javascript:'<p id=new>made</p>'\">t</a></body>");
  browser_->Click(ById(u"text"));
  ASSERT_NE(ById(u"new"), nullptr);
  EXPECT_EQ(InnerText(ById(u"new")), u"made");
}

TEST_F(PageScripts, WindowNavigateReachesBeforeNavigateWhereTheHostCancels) {
  // The proxy's Password Required page.
  hooks_.cancel = true;
  Load("<html>\r\n<head>\r\n<title>Password Required</title>\r\n</head>\r\n<body>\r\nConnecting to proxy "
       "server...\r\n<script language=\"javascript\">\r\n  window.navigate(\"ida:IDA_REFRESH\");\r\n</script>\r\n"
       "</body>\r\n</html>\r\n");
  EXPECT_EQ(hooks_.lines, (std::vector<std::string>{"title Password Required", "navigate ida:IDA_REFRESH"}));
  EXPECT_EQ(Title(*browser_->Top().document), u"Password Required");
  EXPECT_TRUE(browser_->Scripts().errors.empty());
}

TEST_F(PageScripts, WindowOpenAndCloseGoToTheHost) {
  Load("<body><script>open('/other.html'); open('/named.html', 'side'); close();</script></body>");
  EXPECT_EQ(std::vector<std::string>(hooks_.lines.begin() + 1, hooks_.lines.end()),
            (std::vector<std::string>{"new window http://host.test/other.html _blank",
                                      "new window http://host.test/named.html side", "close"}));
}

TEST_F(PageScripts, AlertAndConfirmAreMessageBoxesOfTheControlWindow) {
  Load("<body></body>");
  ui::QueueMessageBoxAnswer(IDOK);
  ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(Eval("alert('Hello'); String(confirm('Sure?'))"), "false");
  auto boxes = ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Hello");
  EXPECT_EQ(boxes[0].caption, u"Page message");
  EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes[1].text, u"Sure?");
  EXPECT_EQ(boxes[1].style, MB_OKCANCEL | MB_ICONQUESTION);
}

// As a person answers them: the boxes open as dialogs of the control's
// window and the automation interface presses their buttons.
TEST_F(PageScripts, AlertAndConfirmAreAnsweredThroughAutomation) {
  Load("<body></body>");
  HWND owner = CreateWindowExW(0, u"STATIC", u"control", WS_OVERLAPPEDWINDOW, 0, 0, 240, 320, nullptr, nullptr,
                               nullptr, nullptr);
  browser_->window = owner;
  std::vector<std::u16string> texts;
  HWND seenOwner = nullptr;
  const int buttons[] = {IDOK, IDOK, IDCANCEL};
  for (int button : buttons)
    ui::OnDialog(ui::AnyMessageBox(), [&texts, &seenOwner, button](HWND box) {
      texts.push_back(ui::ControlText(box, 0xFFFF));
      seenOwner = GetWindow(box, GW_OWNER);
      ui::ClickButton(box, button);
    });
  EXPECT_EQ(Eval("alert('Saved'); confirm('Send now?') + ',' + confirm('Delete?')"), "true,false");
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Saved", u"Send now?", u"Delete?"}));
  EXPECT_EQ(seenOwner, owner);
  auto ended = ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 3u);
  for (const auto& box : ended) {
    EXPECT_TRUE(box.messageBox);
    EXPECT_FALSE(box.dismissed) << "it was answered";
    EXPECT_EQ(box.caption, u"Page message");
  }
  DestroyWindow(owner);
}

class ScriptTimers : public PageScripts {
 protected:
  void SetUp() override {
    PageScripts::SetUp();
    time::UseManualClock(1700000000000, 1000);
  }
  void TearDown() override {
    PageScripts::TearDown();
    time::UseRealClock();
  }
  // Single steps: each one is one pass of the thread's timers.
  void Step(unsigned long ms) { StepTimers(ms, ms); }
};

TEST_F(ScriptTimers, TimeoutsAndIntervalsFollowTheManualClock) {
  Load("<body><script>var log = [];"
       "setTimeout(function () { log.push('t100'); }, 100);"
       "var gone = setTimeout(function () { log.push('cleared'); }, 50); clearTimeout(gone);"
       "setTimeout(\"log.push('text')\", 150);"
       "var i = setInterval(function () { log.push('i'); if (log.length > 5) clearInterval(i); }, 40);"
       "</script></body>");
  Step(39);
  EXPECT_EQ(Eval("log.join(',')"), "");
  Step(1);
  EXPECT_EQ(Eval("log.join(',')"), "i");
  Step(40);
  Step(20);
  EXPECT_EQ(Eval("log.join(',')"), "i,i,t100");
  Step(20);
  Step(30);
  EXPECT_EQ(Eval("log.join(',')"), "i,i,t100,i,text");
  for (int k = 0; k < 5; ++k) Step(40);
  EXPECT_EQ(Eval("log.join(',')"), "i,i,t100,i,text,i");
}

// A box waiting for a person runs the thread's messages; the page's timers
// wait for the answer instead of stacking boxes on boxes.
TEST_F(ScriptTimers, TimersWaitWhileABoxWaitsForAPerson) {
  Load("<body><script>var n = 0; setInterval(function () { n++; alert(n); }, 10);"
       "setTimeout(function () { n += 100; }, 20);</script></body>");
  std::string during;
  ui::OnDialog(ui::AnyMessageBox(), [&](HWND box) {
    StepTimers(100);
    during = Eval("String(n)");
    ui::ClickButton(box, IDOK);
  });
  Exec("alert('wait')");
  EXPECT_EQ(during, "0");
  // Afterwards both run again (the boxes they open now nobody attends).
  StepTimers(20);
  EXPECT_EQ(Eval("String(n)"), "102");
}

// A page whose every timer sets a thousand more: it holds at most its
// bound of timers, the ones past it get no id and no error, and the
// storm goes on without growing.
TEST_F(ScriptTimers, APageTimerStormStaysWithinThePagesBound) {
  Load("<body><script>var fired = 0, refused = 0;"
       "function t() { fired++; for (var i = 0; i < 1000; i++) if (!setTimeout(t, 0)) refused++; }"
       "t(); var late = setTimeout(function () {}, 5);</script></body>");
  EXPECT_EQ(Eval("String(late)"), "0");
  EXPECT_EQ(Eval("String(refused)"), "0");
  for (int round = 0; round < 3; ++round) Step(10);
  EXPECT_EQ(Eval("String(fired > 1000)"), "true") << Eval("String(fired)");
  // Each that fired made room for one.
  EXPECT_EQ(Eval("String(refused == (fired - 1) * 999)"), "true") << Eval("fired + ' ' + refused");
  EXPECT_TRUE(browser_->Scripts().errors.empty());
  Load("<body><p>next</p></body>");
  Step(10);
}

TEST_F(ScriptTimers, ATimerOfAReplacedPageNeverFires) {
  Load("<body><script>setTimeout(function () { document.title = 'late'; }, 10);</script></body>");
  Load("<body><p>next</p></body>");
  Step(100);
  EXPECT_EQ(Title(*browser_->Top().document), u"");
  EXPECT_TRUE(browser_->Scripts().errors.empty());
}

// The ids of this thread's own timers that fired.
thread_local std::set<UINT_PTR> t_fired;
void CALLBACK Fired(HWND, UINT, UINT_PTR id, DWORD) { t_fired.insert(id); }

// An engine whose timers were set on one thread, freed in each order that
// can come: on another thread while the first runs on, on another after
// the first has ended, and on its own thread as that thread ends, after
// the thread's own objects (a browser kept by the thread). The freeing
// thread's own timers of the same ids keep running, and no timer reaches
// the freed engine (the sanitized build sees any that would).
TEST_F(ScriptTimers, AnEngineFreedInAnyOrderLeavesEveryThreadsTimersSound) {
  struct Case {
    const char* name;
    bool setterEnds;   // before the other thread frees the engine
    bool keptByThread;  // freed by its own thread's end instead
  };
  const Case cases[] = {{"freed elsewhere, its thread running on", false, false},
                        {"freed elsewhere after its thread ended", true, false},
                        {"freed as its own thread ends", true, true}};
  const char* page = "<body><script>var n = 0; setInterval(function () { n++; }, 10);"
                     "setTimeout(function () { n += 100; }, 10);</script></body>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hooks hooks;
    std::unique_ptr<Browser> browser;
    std::promise<void> loaded, freed;
    std::shared_future<void> freedSeen = freed.get_future().share();
    std::thread setter([&] {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, first
      struct Kept {
        std::unique_ptr<Browser> browser;
      };
      static thread_local Kept kept;
      std::unique_ptr<Browser>& mine = c.keptByThread ? kept.browser : browser;
      mine = std::make_unique<Browser>(&hooks);
      mine->LoadText(WidenUtf8(page), u"http://host.test/page.html");
      loaded.set_value();
      if (c.setterEnds) return;
      freedSeen.wait();
      StepTimers(50, 10);  // the freed engine's timers come here
    });
    loaded.get_future().wait();
    if (c.setterEnds) setter.join();
    std::set<UINT_PTR> own, fired;
    std::thread freer([&] {
      for (int i = 0; i < 8; ++i) own.insert(SetTimer(nullptr, 0, 10, &Fired));
      browser.reset();
      freed.set_value();
      StepTimers(50, 10);
      fired = t_fired;
      for (UINT_PTR id : own) KillTimer(nullptr, id);
    });
    freer.join();
    if (setter.joinable()) setter.join();
    EXPECT_EQ(fired, own) << "a timer of the freeing thread was killed";
  }
}

// A browser made after another has ended takes the engine that one
// emptied instead of making its built-in objects again: nothing the other's
// page changed or left reaches the new page, the other's timers never
// fire, and each browser's own heap limit holds.
TEST_F(ScriptTimers, ABrowserAfterAnotherGetsNothingOfItsPages) {
  hooks_.answer = ScriptErrorAnswer::Continue;
  const char* kGrow = "var s = 'x'; try { for (;;) s = s + s; } catch (e) {} String(s.length)";
  browser_->Scripts().heapLimit = 32u * 1024 * 1024;
  browser_->Scripts().timeoutMs = 600000;
  Load("<body><script>var left = 1; Object.prototype.leaked = 2; Array.prototype.push = null;"
       "Math.random = function () { return 3; }; document.title = 'old';"
       "setInterval(function () { Object.prototype.fromTimer = 1; }, 10);</script></body>");
  EXPECT_GE(std::stoul(Eval(kGrow)), 4u * 1024 * 1024);
  for (int next = 0; next < 2; ++next) {
    SCOPED_TRACE(next);
    browser_.reset();
    browser_ = std::make_unique<Browser>(&hooks_);
    browser_->Scripts().heapLimit = 2u * 1024 * 1024;
    browser_->Scripts().timeoutMs = 600000;
    Load("<body><script>var log = [];</script></body>");
    Step(50);
    const char* const kFresh[][2] = {
        {"typeof left", "undefined"},
        {"String(({}).leaked)", "undefined"},
        {"typeof [].push", "function"},
        {"String(Math.random() < 1)", "true"},
        {"String(({}).fromTimer)", "undefined"},
        {"document.title", ""},
    };
    for (const auto& [code, result] : kFresh) EXPECT_EQ(Eval(code), result) << code;
    EXPECT_LT(std::stoul(Eval(kGrow)), 2u * 1024 * 1024);
    Exec("var left = 1; Object.prototype.leaked = 2;");
  }
}

// The engine's small blocks are kept for reuse while its page lives; a
// page that made millions of bytes of them gives them back when its
// browser ends, though the engine itself is kept for the next browser.
TEST_F(ScriptTimers, APagesSmallBlocksGoWithItsBrowser) {
  hooks_.answer = ScriptErrorAnswer::Continue;
  browser_->Scripts().timeoutMs = 600000;
  Load("<body><script>var kept = [];</script></body>");
  const size_t before = ScriptHost::PooledBytes();
  struct Case {
    const char* what;
    const char* code;
  } cases[] = {
      {"objects", "for (var i = 0; i < 100000; ++i) kept.push({n: i, s: 'v' + i});"},
      {"strings", "for (var i = 0; i < 100000; ++i) kept.push('string number ' + i);"},
      {"arrays", "for (var i = 0; i < 50000; ++i) kept.push([i, i + 1, i + 2, [i]]);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exec(c.code);
    EXPECT_EQ(Eval("String(kept.length > 0)"), "true");
    EXPECT_GT(ScriptHost::PooledBytes(), before + 4u * 1024 * 1024);
    browser_.reset();
    EXPECT_LE(ScriptHost::PooledBytes(), before + 256u * 1024);
    browser_ = std::make_unique<Browser>(&hooks_);
    browser_->Scripts().timeoutMs = 600000;
    Load("<body><script>var kept = [];</script></body>");
    EXPECT_EQ(Eval("String(kept.length)"), "0");
  }
}

// The objects of a page's nodes carry a finalizer. At the browser's end it
// would do nothing: those in the page's table lose it and go with the rest
// in one collection, and those it no longer holds (out of the tree, kept by
// the script) are finalized, so a second collection frees them. Either way
// the blocks go with the browser. An object a page gave a finalizer of its
// own is freed by the heap's next collection, which the next browser's heap
// limit brings about.
TEST_F(ScriptTimers, APagesNodeObjectsGoWithItsBrowser) {
  hooks_.answer = ScriptErrorAnswer::Continue;
  browser_->Scripts().timeoutMs = 600000;
  Load("<body><script>var kept = [];</script></body>");
  const size_t before = ScriptHost::PooledBytes();
  const char* const kMake =
      "for (var i = 0; i < 6000; ++i) { var e = document.createElement('%s');"
      " e.payload = ['p' + i, {n: i}, [i, i]]; document.body.appendChild(e); %s }";
  struct Case {
    const char* what;
    const char* tag;
    const char* then;
  } cases[] = {
      {"in the tree", "div", ""},
      {"forms", "form", "e.name = 'f' + i;"},
      {"out of the tree, kept by the script", "span", "document.body.removeChild(e); kept.push(e);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char code[512];
    std::snprintf(code, sizeof code, kMake, c.tag, c.then);
    Exec(code);
    Step(10);  // the sweep leaves the nodes out of the tree to the script
    EXPECT_EQ(Errors(), "");
    EXPECT_GT(ScriptHost::PooledBytes(), before + 2u * 1024 * 1024);
    browser_.reset();
    EXPECT_LE(ScriptHost::PooledBytes(), before + 256u * 1024);
    browser_ = std::make_unique<Browser>(&hooks_);
    browser_->Scripts().timeoutMs = 600000;
    Load("<body><script>var kept = [];</script></body>");
  }
  Exec("var big = []; for (var i = 0; i < 60000; ++i) big.push('s' + i);"
       "var holder = {big: big}; Duktape.fin(holder, function () { window.finalized = 1; });");
  browser_.reset();
  browser_ = std::make_unique<Browser>(&hooks_);
  browser_->Scripts().heapLimit = 2u * 1024 * 1024;
  browser_->Scripts().timeoutMs = 600000;
  Load("<body><script>var log = [];</script></body>");
  EXPECT_EQ(Eval("typeof finalized + typeof holder"), "undefinedundefined");
  const char* kGrow = "var s = 'x'; try { for (;;) s = s + s; } catch (e) {} String(s.length)";
  EXPECT_GE(std::stoul(Eval(kGrow)), 512u * 1024);
  browser_.reset();
  EXPECT_LE(ScriptHost::PooledBytes(), before + 256u * 1024);
  browser_ = std::make_unique<Browser>(&hooks_);
}

// A page's own finalizer may run when no script of the page runs: as its
// page is replaced or its browser ends. One that never ends stops at the
// script time limit there too, and the browser goes on.
TEST_F(PageScripts, AFinalizerThatNeverEndsStopsAtTheTimeLimit) {
  const char* kPage =
      "<body><script>var o = {}; o.self = o; window.kept = o;"
      "Duktape.fin(o, function () { for (;;) {} });</script></body>";
  browser_->Scripts().timeoutMs = 200;
  Load(kPage);
  Load("<body><script>var next = 1;</script></body>");
  EXPECT_EQ(Eval("String(next + 1)"), "2");
  Load(kPage);
  browser_.reset();
  browser_ = std::make_unique<Browser>(&hooks_);
  Load("<body><script>var next = 2;</script></body>");
  EXPECT_EQ(Eval("String(next + 1)"), "3");
}

// Whatever a page's script does, it ends in a script error.
TEST_F(PageScripts, RunawayScriptsEndInScriptErrors) {
  browser_->Scripts().heapLimit = 8u * 1024 * 1024;
  hooks_.answer = ScriptErrorAnswer::Continue;
  Load("<body><input id=t><div id=d></div></body>");
  // A script that fills the heap has all the time it needs to reach the
  // limit, however slow the build: else the time-out could come first.
  constexpr unsigned kShort = 300, kLong = 600000;
  struct Case {
    const char* code;
    const char* message;
    unsigned timeoutMs = kShort;
  } cases[] = {
      {"for (;;) {}", "RangeError: execution timeout"},
      {"while (true) { try { for (;;) {} } catch (e) {} }", "RangeError: execution timeout"},
      {"function f() { return f() + 1; } f();", "RangeError"},
      {"var s = 'x'; for (;;) s = s + s;", "Error: alloc failed", kLong},
      {"var a = []; for (;;) a.push({k: [1, 2, 3]});", "Error: alloc failed", kLong},
      {"document.getElementById('t').onclick = function () { this.click(); }; "
       "document.getElementById('t').click();",
       "Error: events nested too deeply"},
      {"throw new Error('thrown')", "Error: thrown"},
  };
  for (const Case& c : cases) {
    browser_->Scripts().timeoutMs = c.timeoutMs;
    browser_->Scripts().errors.clear();
    NavigationRequest request;
    request.url = u"javascript:" + WidenUtf8(c.code);
    browser_->Navigate(request);
    ASSERT_FALSE(browser_->Scripts().errors.empty()) << c.code;
    EXPECT_EQ(NarrowUtf8(browser_->Scripts().errors[0].message).rfind(c.message, 0), 0u)
        << c.code << ": " << NarrowUtf8(browser_->Scripts().errors[0].message);
  }
  // The page still works afterwards.
  EXPECT_EQ(Exec("document.getElementById('d').innerText = 'fine'"), S_OK);
  EXPECT_EQ(InnerText(ById(u"d")), u"fine");
}

// Each box takes a person a moment: at least a millisecond here.
int AnswerAfterAMoment(HWND, LPCWSTR, LPCWSTR, UINT style) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return (style & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
}

// The time a page's boxes stay open counts against its script's budget, so
// a script that keeps opening them ends within it: each box here takes a
// millisecond at least, so no more than 300 fit a budget of 300 ms, where
// the 2000 the scripts ask for would take 2 s.
TEST_F(PageScripts, AScriptThatKeepsOpeningBoxesEndsWithinItsBudget) {
  hooks_.answer = ScriptErrorAnswer::Continue;
  Load("<body></body>");
  constexpr unsigned kBudgetMs = 300;
  browser_->Scripts().timeoutMs = kBudgetMs;
  struct Presenter {
    Presenter() { ui::SetMessageBoxPresenter(AnswerAfterAMoment); }
    ~Presenter() { ui::SetMessageBoxPresenter(nullptr); }
  } presenter;
  for (const char* code : {"for (var i = 0; i < 2000; i++) alert(i);",
                           "var n = 0; while (!confirm('again?') && n < 2000) n++;"}) {
    SCOPED_TRACE(code);
    browser_->Scripts().errors.clear();
    ui::TakeMessageBoxes();
    NavigationRequest request;
    request.url = u"javascript:" + WidenUtf8(code);
    browser_->Navigate(request);
    EXPECT_LE(ui::TakeMessageBoxes().size(), kBudgetMs);
    ASSERT_FALSE(browser_->Scripts().errors.empty());
    const std::string message = NarrowUtf8(browser_->Scripts().errors[0].message);
    EXPECT_EQ(message.rfind("RangeError: execution timeout", 0), 0u) << message;
  }
}

// The handler removes its own element, then replaces its page: the rest of
// it finds its page gone, which is a script error, and nothing bubbles on.
TEST_F(PageScripts, AHandlerThatRemovesItsElementAndReplacesItsPageWhileRunning) {
  Load("<body onclick='never()'><input id=b type=button onclick=\"document.getElementById('b').parentNode.innerText = '';"
       " location.href = 'javascript:\\'<p id=after>x</p>\\''; this.value = 'still here';\"></body>");
  Node* button = ById(u"b");
  EXPECT_TRUE(browser_->Click(button));
  ASSERT_NE(ById(u"after"), nullptr);
  EXPECT_EQ(Errors(), "TypeError: the page this object belongs to is gone\n");
}

TEST_F(PageScripts, TheErrorHookDecides) {
  const char* page = "<body><script>var runs = 0;</script>"
                     "<input id=t onclick='runs++; undefinedName();'></body>";
  // Answered yes: the page's scripts keep running, no box.
  hooks_.answer = ScriptErrorAnswer::Continue;
  Load(page);
  browser_->Click(ById(u"t"));
  browser_->Click(ById(u"t"));
  EXPECT_EQ(Eval("String(runs)"), "2");
  EXPECT_TRUE(ui::TakeMessageBoxes().empty());
  // Answered no: they stop.
  hooks_.answer = ScriptErrorAnswer::Stop;
  Load(page);
  browser_->Click(ById(u"t"));
  browser_->Click(ById(u"t"));
  EXPECT_EQ(Eval("String(runs)"), "1");
  EXPECT_TRUE(ui::TakeMessageBoxes().empty());
  // Not answered: a message box shows the error and asks.
  hooks_.answer = ScriptErrorAnswer::None;
  Load(page);
  ui::QueueMessageBoxAnswer(IDNO);
  browser_->Click(ById(u"t"));
  browser_->Click(ById(u"t"));
  auto boxes = ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Script Error");
  EXPECT_NE(boxes[0].text.find(u"ReferenceError: identifier 'undefinedName' undefined"), std::u16string::npos)
      << NarrowUtf8(boxes[0].text);
  EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONEXCLAMATION);
  EXPECT_EQ(Eval("String(runs)"), "1");
  EXPECT_EQ(browser_->Scripts().errors.size(), 4u);
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// Scripts in pages fetched from the test web server: frames, the cookie
// jar the requests share, and navigation from script.
class ServedScripts : public ServedPagesTest {
 protected:
  void DropBrowser() override { browser_.reset(); }
  bool Go(const std::string& path) {
    NavigationRequest request;
    request.url = WidenUtf8(server_.Url(path));
    return browser_->Navigate(request) && RunUntilComplete(*browser_);
  }
  std::string Eval(Context& context, const char* code) {
    std::u16string text;
    browser_->Scripts().Run(*context.document, WidenUtf8(code), false, &text);
    return NarrowUtf8(text);
  }
  Hooks hooks_;
  std::unique_ptr<Browser> browser_ = std::make_unique<Browser>(&hooks_);
};

TEST_F(ServedScripts, FramesReachEachOthersWindows) {
  ASSERT_TRUE(Go("/top.html"));
  Context& top = browser_->Top();
  ASSERT_EQ(top.frames.size(), 2u);
  Context& left = *top.frames[0];
  EXPECT_EQ(Eval(top, "frames.length + ' ' + frames.right.document.title + ' ' + frames[0].name"), "2 Right left");
  EXPECT_EQ(Eval(left, "parent.document.title + '|' + top.document.title + '|' + (parent == top) + '|' + name"),
            "Two frames|Two frames|true|left");
  EXPECT_EQ(Eval(top, "(parent == window) + ' ' + (top == self)"), "true true");
  // A frame's script reaches its sibling's fields through the parent.
  EXPECT_EQ(Eval(left, "parent.frames.right.document.getElementsByTagName('p')[0].innerText"), "right");
  // A frame's location navigates that frame only.
  size_t before = server_.Requests().size();
  browser_->ExecScript(left, u"location.href = 'other.html'");
  ASSERT_TRUE(RunUntilComplete(*browser_));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().raw.substr(0, requests.back().raw.find("\r\n")), "GET /other.html HTTP/1.1");
  EXPECT_EQ(NarrowUtf8(top.frames[0]->url), server_.Url("/other.html"));
  EXPECT_EQ(Eval(top, "frames.left.document.URL"), server_.Url("/other.html"));
}

// A frame that reads its parent's request type before the parent does
// gets the parent's own: its requests are the parent's, and the frame's
// own type is another.
TEST_F(ServedScripts, AFrameReadsItsParentsRequestTypeFirst) {
  ASSERT_TRUE(Go("/top.html"));
  Context& top = browser_->Top();
  ASSERT_EQ(top.frames.size(), 2u);
  Context& left = *top.frames[0];
  EXPECT_EQ(Eval(left, "var x = new parent.XMLHttpRequest(); x.open('GET', '/echo?fromframe', false); x.send();"
                       "x.status + ' ' + (parent.XMLHttpRequest === parent.XMLHttpRequest) + ' '"
                       " + (parent.XMLHttpRequest === XMLHttpRequest)"),
            "200 true false");
  EXPECT_EQ(Eval(top, "(XMLHttpRequest === frames.left.parent.XMLHttpRequest) + ' ' + typeof XMLHttpRequest.prototype.open"),
            "true function");
  EXPECT_EQ(server_.Requests().back().raw.substr(0, server_.Requests().back().raw.find("\r\n")),
            "GET /echo?fromframe HTTP/1.1");
}

// What the client does when it clears cookies: execScript with a cookie
// assignment in the stored form. The jar the requests use has it.
TEST_F(ServedScripts, ACookieAssignedByExecScriptGoesWithTheRequests) {
  ASSERT_TRUE(Go("/other.html"));
  std::string host = server_.Url("/").substr(7);
  host = host.substr(0, host.find(':'));
  std::u16string code = u"document.cookie=\"session=abc; path=/\"; document.cookie=\"cleared=; path=/; Domain=" +
                        WidenUtf8(host) + u"\"";
  EXPECT_EQ(browser_->ExecScript(browser_->Top(), code, u"javascript"), S_OK);
  WCHAR text[256];
  DWORD size = 256;
  ASSERT_TRUE(InternetGetCookieW(reinterpret_cast<LPCWSTR>(WidenUtf8(server_.Url("/")).c_str()), nullptr, text,
                                 &size));
  EXPECT_EQ(NarrowUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), size)), "session=abc; cleared=");
  ASSERT_TRUE(Go("/cookies/echo"));
  std::string echoed = NarrowUtf8(InnerText(browser_->Top().document->Body()));
  EXPECT_NE(echoed.find("session=abc"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("cleared="), std::string::npos) << echoed;
}

// A page on another port of the same host tries to plant an HttpOnly
// cookie and to overwrite, shadow or end the HttpOnly session cookie that
// the application's server set: the application still gets its own alone.
TEST_F(ServedScripts, APageNeitherSetsNorReplacesAnHttpOnlyCookie) {
  test::WebServer application;
  ASSERT_TRUE(application.Start()) << application.Failure();
  NavigationRequest request;
  request.url = WidenUtf8(application.Url("/cookies/set?name=sid&value=secret&httponly=1"));
  ASSERT_TRUE(browser_->Navigate(request) && RunUntilComplete(*browser_));
  ASSERT_TRUE(Go("/other.html"));
  const char* attacks[] = {"sid=evil; path=/",        "sid=evil",
                           "sid=evil; path=/cookies", "sid=evil; path=/; domain=127.0.0.1",
                           "sid=; max-age=0; path=/", "planted=1; path=/; HttpOnly"};
  for (const char* attack : attacks) {
    SCOPED_TRACE(attack);
    EXPECT_EQ(Eval(browser_->Top(), (std::string("document.cookie='") + attack + "'; document.cookie").c_str()), "");
  }
  request.url = WidenUtf8(application.Url("/cookies/echo"));
  ASSERT_TRUE(browser_->Navigate(request) && RunUntilComplete(*browser_));
  const auto requests = application.Requests();
  ASSERT_FALSE(requests.empty());
  const std::string& raw = requests.back().raw;
  const size_t line = raw.find("\r\nCookie: ");
  ASSERT_NE(line, std::string::npos) << raw;
  const std::string cookies = raw.substr(line + 10, raw.find("\r\n", line + 2) - line - 10);
  EXPECT_EQ(cookies, "sid=secret") << raw;
  application.Stop();
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// document.write while the page loads puts its text where the script
// stands, the scripts it wrote run next, a src script writes too.
TEST_F(PageScripts, DocumentWriteWhileLoadingStandsInTheScriptsPlace) {
  Document& page = Load(
      "<head><script id=h>document.write('<style id=css>p { color: red }</style><p id=fromhead>h</p>')</script>"
      "</head><body><p id=before>b</p>"
      "<script id=s1>document.write('<p id=w>writ', 'ten</p><select name=pick><option>a<option selected>b');"
      "document.writeln('</select><script id=s2>document.write(\"<i id=inner>i</i>\")</' + 'script>');</script>"
      "<p id=after>a</p></body>");
  EXPECT_EQ(BodyOutline(page), "fromhead before s1 w select option option s2 inner after");
  EXPECT_EQ(ById(u"css")->parent, page.Head());
  EXPECT_EQ(InnerText(ById(u"w")), u"written");
  EXPECT_EQ(GetSelectedIndex(GetElementsByName(page, u"pick")[0]), 1) << "written controls have their state";
  EXPECT_EQ(Errors(), "");
}

// The page model scripts build pages with: creating, inserting, moving,
// removing and replacing nodes, and innerHTML parsed as the element's
// content; wrong uses are script errors that change nothing.
TEST_F(PageScripts, ScriptsCreateInsertRemoveAndReplaceThePagesNodes) {
  Document& page = Load("<body><form name=f><div id=box><p id=one>1</p></div></form><p id=two>2</p></body>");
  EXPECT_EQ(Eval(R"(
      var box = document.getElementById('box');
      var field = document.createElement('INPUT');
      field.setAttribute('name', 'made'); field.value = 'typed';
      box.appendChild(field);
      var label = document.createElement('b'); label.id = 'label';
      label.appendChild(document.createTextNode('Label: '));
      box.insertBefore(label, box.firstChild);
      box.appendChild(document.getElementById('two'));  // moved, not copied
      box.removeChild(document.getElementById('one'));
      [box.childNodes.length, box.firstChild.tagName, label.firstChild.nodeType, label.firstChild.data,
       label.nextSibling.name, document.forms.f.elements.length, document.forms.f.made.value].join(','))"),
            "3,B,3,Label: ,made,1,typed");
  EXPECT_EQ(BodyOutline(page), "form box label input two");
  Node* box = ById(u"box");
  EXPECT_EQ(InnerHtml(box), u"<b id=\"label\">Label: </b><input name=\"made\"><p id=\"two\">2</p>");
  // innerHTML is parsed as the element's content, in its context.
  ASSERT_TRUE(Focus(page, GetElementsByName(page, u"made")[0]));
  EXPECT_EQ(Eval("box.innerHTML = '<table><tr><td id=c>cell<td><input name=q value=v type=checkbox checked>"
                 "</table>x &amp; y'; box.innerHTML"),
            "<table><tbody><tr><td id=\"c\">cell</td><td><input name=\"q\" value=\"v\" type=\"checkbox\" "
            "checked=\"\"></td></tr></tbody></table>x &amp; y");
  EXPECT_EQ(page.activeElement, nullptr) << "the focused field went with the old content";
  EXPECT_TRUE(GetChecked(GetElementsByName(page, u"q")[0]));
  EXPECT_EQ(Eval("var sel = document.createElement('select'); sel.innerHTML = '<option>x<option selected>y';"
                 "sel.replaceChild(document.createElement('option'), sel.firstChild); sel.options.length + sel.innerHTML"),
            "2<option></option><option selected=\"\">y</option>");
  // Wrong uses end the script with an error and leave the page as it was.
  std::u16string before = InnerHtml(page.Body());
  for (const char* wrong : {"box.appendChild(box)", "document.getElementById('c').appendChild(box)",
                            "box.removeChild(document.body)", "box.insertBefore(document.createElement('p'), document.body)",
                            "box.appendChild('<p>')", "document.createElement('<p>')",
                            "box.firstChild.firstChild.firstChild.appendChild(frames)"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(Exec(wrong), DISP_E_EXCEPTION);
  }
  EXPECT_EQ(InnerHtml(page.Body()), before);
}

// However many changes a run makes, the browser hears of them once, when
// the run has ended, and the layout then shows them.
TEST_F(PageScripts, AScriptsChangesReachTheLayoutOnceWhenItReturns) {
  gdi::RegisterMachineFonts();
  Load("<body><div id=list></div><button id=add onclick=\"for (var i = 0; i < 50; i++) {"
       " var p = document.createElement('p'); p.id = 'p' + i; p.innerHTML = 'line <b>' + i + '</b>';"
       " document.getElementById('list').appendChild(p); }\">add</button></body>");
  PageView view(*browser_);
  view.SetSize(240, 320);
  view.Update();
  int before = hooks_.contentChanges;
  browser_->Click(ById(u"add"));
  EXPECT_EQ(hooks_.contentChanges, before + 1);
  view.Update();
  PageLayout& layout = *view.LayoutOf(browser_->Top());
  RECT first, last;
  ASSERT_TRUE(layout.Placement(ById(u"p0"), first));
  ASSERT_TRUE(layout.Placement(ById(u"p49"), last));
  EXPECT_GT(last.top, first.bottom + 40 * (first.bottom - first.top));
  // A run that changes nothing tells nothing.
  Exec("var unchanged = document.body.innerHTML.length;");
  EXPECT_EQ(hooks_.contentChanges, before + 1);
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// XMLHttpRequest goes through the session's handler to the page's own
// origin: a GET and a POST reach the server and their replies reach the
// page, asynchronously on the page's thread or at once when synchronous;
// another origin (localhost is not 127.0.0.1) and the device's files get
// nothing, status 0 and an error event, and nothing is sent for them.
TEST_F(ServedScripts, XmlHttpRequestsReachTheirOwnOriginOnly) {
  WriteDeviceFile(u"\\secret.txt", "profile password: hunter2");
  std::string other = "http://localhost:" + std::to_string(server_.Port()) + "/echo?other";
  browser_->LoadText(WidenUtf8(
      "<body><p id=got>-</p><p id=posted>-</p><script>"
      "var log = [], ended = 0;"
      "var get = new XMLHttpRequest();"
      "get.onreadystatechange = function () { log.push('get ' + get.readyState); };"
      "get.onload = function () { document.getElementById('got').innerHTML = get.status + ' ' + get.statusText + ' '"
      "  + get.responseText.replace(/\\s+$/, '') + ' ' + get.getResponseHeader('CONTENT-type'); ended++; };"
      "get.open('GET', 'sheets/imported.css'); get.send();"
      "var post = new XMLHttpRequest();"
      "post.open('POST', '/echo?posted', true);"
      "post.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');"
      "post.setRequestHeader('X-Page', 'order');"
      "post.addEventListener('load', function () { document.getElementById('posted').innerText = post.responseText;"
      "  ended++; });"
      "post.send('item=42&qty=3');"
      "var sync = new XMLHttpRequest(); sync.open('GET', '/echo?sync', false); sync.send();"
      "log.push('sync ' + sync.readyState + ' ' + sync.status + ' ' + sync.responseText);"
      "function refused(url) { var x = new XMLHttpRequest(); x.open('GET', url);"
      "  x.onload = function () { log.push('loaded ' + url); ended++; };"
      "  x.onerror = function () { log.push('refused ' + x.status + ' ' + x.readyState + ' [' + x.responseText + ']');"
      "    ended++; };"
      "  x.send(); }"
      "refused('" + other + "'); refused('file:///secret.txt');"
      "refused('/redirect/302?to=' + encodeURIComponent('" + other + "&redirected'));"
      "try { var s = new XMLHttpRequest(); s.open('GET', 'file:///secret.txt', false); s.send(); log.push('sent'); }"
      "catch (e) { log.push('sync refused ' + s.status); }"
      "log.push('sent all');"
      "</script></body>"),
      WidenUtf8(server_.Url("/xhr.html")));
  Context& top = browser_->Top();
  EXPECT_EQ(Eval(top, "log.join('|')"), "get 1|sync 4 200 GET |sync refused 0|sent all")
      << "nothing asynchronous is delivered while the page's script runs";
  ASSERT_TRUE(inet::PumpMessagesUntil(
      [&] {
        StepTimers(1, 1);
        return Eval(top, "String(ended)") == "5";
      },
      20000));
  EXPECT_EQ(Eval(top, "log.slice(4).sort().join('|')"),
            "get 4|refused 0 4 []|refused 0 4 []|refused 0 4 []");
  Document& page = *top.document;
  EXPECT_EQ(InnerText(GetElementById(page, u"got")),
            u"200 OK #b { background-color: #00ff00; margin-top: 40px; } text/plain");
  EXPECT_EQ(InnerText(GetElementById(page, u"posted")), u"POST item=42&qty=3");
  // What the server saw: the three requests of the page's origin, none of
  // the refused ones (a redirect elsewhere is followed, but its reply does
  // not reach the page).
  std::vector<std::string> seen;
  std::string postRequest;
  for (const auto& request : server_.Requests()) {
    if (request.raw.find("redirect") != std::string::npos) continue;
    seen.push_back(request.raw.substr(0, request.raw.find("\r\n")));
    if (request.raw.starts_with("POST")) postRequest = request.raw;
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /echo?sync HTTP/1.1", "GET /sheets/imported.css HTTP/1.1",
                                            "POST /echo?posted HTTP/1.1"}));
  EXPECT_NE(postRequest.find("X-Page: order\r\n"), std::string::npos) << postRequest;
  EXPECT_NE(postRequest.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos) << postRequest;
  EXPECT_TRUE(browser_->Scripts().errors.empty()) << NarrowUtf8(browser_->Scripts().errors.front().message);
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// Listeners added with addEventListener: after the element's on* handler,
// in the order added, `this` the object they were added to and the event's
// target the element it happened at; capturing ones on the way down, and
// focus and blur reach the elements around only while capturing. One
// listener is added once; a removed one is not called, even by the event
// under way; a once-only one runs once. preventDefault cancels what an on*
// handler's false cancels, and a listener's false cancels nothing.
TEST_F(PageScripts, ListenersRunInOrderOnTheirElementAndCancelThroughPreventDefault) {
  struct Case {
    const char* name;
    const char* setup;
    std::function<void()> act;
    const char* log;
  };
  auto click = [this](const char16_t* id) {
    return [this, id] { browser_->Click(ById(id)); };
  };
  const Case cases[] = {
      {"order, this, target and phases",
       "t.onclick = function () { log.push('property'); };"
       "t.addEventListener('click', function (e) { log.push('a ' + (this === t) + ' ' + (e.target === t) + ' ' +"
       "  e.eventPhase + ' ' + (e.srcElement === t)); });"
       "t.addEventListener('click', function () { log.push('b'); }, false);"
       "box.addEventListener('click', function (e) { log.push('box ' + (this === box) + ' ' + (e.target === t) + ' ' +"
       "  e.eventPhase + ' ' + (e.currentTarget === box)); });"
       "document.addEventListener('click', function () { log.push('document ' + (this === document)); });"
       "window.addEventListener('click', function () { log.push('window'); });"
       "box.addEventListener('click', function (e) { log.push('capture ' + e.eventPhase); }, true);"
       "document.addEventListener('click', { handleEvent: function (e) { log.push('object ' + e.type); } });",
       click(u"t"), "capture 1|property|a true true 2 true|b|box true true 3 true|document true|object click|window"},
      {"added once, removed, once-only",
       "function f() { log.push('f'); } function h() { log.push('h'); }"
       "t.addEventListener('click', f); t.addEventListener('click', f);"
       "t.addEventListener('click', function () { log.push('once'); }, { once: true });"
       "t.addEventListener('click', function () { log.push('g'); t.removeEventListener('click', h); });"
       "t.addEventListener('click', h); t.addEventListener('click', null);"
       "t.addEventListener('click', function () { log.push('late'); t.addEventListener('click', f, true); });",
       [this] {
         browser_->Click(ById(u"t"));
         browser_->Click(ById(u"t"));
       },
       "f|once|g|late|f|g|late|f"},
      {"preventDefault keeps a check box",
       "c.addEventListener('click', function (e) { e.preventDefault(); log.push('prevented ' + e.defaultPrevented); });",
       [this] {
         browser_->Click(ById(u"c"));
         Exec("log.push('checked ' + c.checked)");
       },
       "prevented true|checked false"},
      {"a listener's false cancels nothing",
       "c.addEventListener('click', function () { return false; });"
       "link.addEventListener('click', function () { log.push('link'); return false; });",
       [this] {
         browser_->Click(ById(u"c"));
         browser_->Click(ById(u"link"));
         Exec("log.push('checked ' + c.checked)");
       },
       "link|navigate http://host.test/next|checked true"},
      {"preventDefault keeps a link and a form",
       "link.addEventListener('click', function (e) { e.preventDefault(); log.push('link'); });"
       "f.addEventListener('submit', function (e) { e.preventDefault(); log.push('submit ' + e.target.id); });",
       [this] {
         browser_->Click(ById(u"link"));
         browser_->Click(ById(u"s"));
       },
       "link|submit f"},
      {"stopPropagation and stopImmediatePropagation",
       "t.addEventListener('click', function (e) { e.stopPropagation(); log.push('t'); });"
       "t.addEventListener('click', function () { log.push('t again'); });"
       "box.addEventListener('click', function () { log.push('box'); });"
       "c.addEventListener('click', function (e) { e.stopImmediatePropagation(); log.push('c'); });"
       "c.addEventListener('click', function () { log.push('c again'); });",
       [this] {
         browser_->Click(ById(u"t"));
         browser_->Click(ById(u"c"));
       },
       "t|t again|c"},
      {"focus, input, change and blur",
       "['focus', 'input', 'change', 'blur'].forEach(function (type) {"
       "  t.addEventListener(type, function (e) { log.push(type + ' ' + t.value + ' ' + e.bubbles); }); });"
       "box.addEventListener('focus', function () { log.push('box focus bubbled'); });"
       "box.addEventListener('focus', function (e) { log.push('box focus captured ' + (e.target === t)); }, true);"
       "box.addEventListener('input', function () { log.push('box input'); });",
       [this] {
         browser_->Click(ById(u"t"));
         browser_->HandleChar(u'x');
         browser_->HandleChar(u'y');
         browser_->HandleKey(VK_BACK, false);
         browser_->HandleKey(VK_LEFT, false);
         browser_->Click(ById(u"c"));
       },
       "box focus captured true|focus  false|input x true|box input|input xy true|box input|input x true|box input|"
       "change x true|blur x false|box focus captured false"},
      {"an error in one listener leaves the next",
       "t.addEventListener('click', function () { throw new Error('boom'); });"
       "t.addEventListener('click', function () { log.push('next'); });",
       click(u"t"), "next"},
  };
  hooks_.answer = ScriptErrorAnswer::Continue;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("<body><form id=f action=/go><div id=box><input id=t name=t><input type=checkbox id=c>"
         "<a id=link href=/next>next</a><input type=submit id=s></div></form>"
         "<script>var log = []; var t = document.getElementById('t'), c = document.getElementById('c'),"
         " box = document.getElementById('box'), link = document.getElementById('link'),"
         " f = document.getElementById('f');</script></body>");
    ASSERT_EQ(Exec(c.setup), S_OK) << Errors();
    hooks_.lines.clear();
    hooks_.cancel = true;
    c.act();
    hooks_.cancel = false;
    std::string log = Eval("log.join('|')");
    // What reached the host (navigations), in its place: after the listeners.
    for (const std::string& line : hooks_.lines)
      if (line.starts_with("navigate")) {
        size_t at = log.find("|checked");
        log.insert(at == std::string::npos ? log.size() : at, "|" + line);
      }
    EXPECT_EQ(log, c.log);
  }
  EXPECT_EQ(Errors(), "Error: boom\n");
}

// The window's load listeners run after its onload, in order.
TEST_F(PageScripts, LoadListenersRunAfterTheWindowsOnload) {
  Load("<body onload=\"log.push('onload')\"><script>var log = [];"
       "window.addEventListener('load', function (e) { log.push('listener ' + e.type); });"
       "addEventListener('load', function () { log.push('bare'); });</script></body>");
  EXPECT_EQ(Eval("log.join('|')"), "onload|listener load|bare");
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// document.write after loading writes a new page that takes the page's
// place when the script returns, as browsers open a document anew: what
// was written, with its scripts run in a global of its own, the URL and
// the history entry staying; open starts it, close ends it (the next write
// starts anew). A written page whose onload writes again ends.
TEST_F(ScriptTimers, DocumentWriteAfterLoadingReplacesThePage) {
  struct Case {
    const char* name;
    const char* page;
    std::function<void()> act;
    const char* outline;
    const char* check;
    const char* expected;
  };
  const Case cases[] = {
      {"from a click",
       "<body><p id=old>old</p><script>var kept = 1;</script>"
       "<button id=b onclick=\"document.write('<p id=new>new', '</p>'); document.writeln('<script>var ran = typeof kept"
       " + \\' \\' + document.getElementById(\\'new\\').innerText;</' + 'script>'); log = 'after';\">b</button></body>",
       [this] { browser_->Click(ById(u"b")); }, "new script", "ran + ' ' + document.readyState", "undefined new complete"},
      {"from the page's onload",
       "<body onload=\"document.write('<title>Written</title><p id=loaded>')\"><p id=old>old</p></body>", [] {},
       "loaded", "document.title + ' ' + document.URL", "Written http://host.test/page.html"},
      {"open, close and write again from a timer",
       "<body><script>setTimeout(function () { document.open(); document.write('<p id=a>'); document.close();"
       " document.write('<p id=b>'); }, 10);</script></body>",
       [] { StepTimers(20, 10); }, "b", "String(document.getElementById('a'))", "null"},
      {"writes of one run in one page",
       "<body><p id=old>old</p></body>",
       [this] { Exec("for (var i = 0; i < 3; i++) document.write('<p id=p' + i + '>' + i); var still = 1;"); },
       "p0 p1 p2", "typeof still", "undefined"},
      {"open and close alone",
       "<body><p id=old>old</p></body>", [this] { Exec("document.open(); document.close();"); }, "", "document.body.innerHTML",
       ""},
      {"a page that writes itself on load",
       "<body><p id=old>old</p></body>",
       [this] {
         Exec("document.write('<body onload=\"document.write(document.documentElement.innerHTML)\"><p id=again>')");
       },
       "again", "String(document.getElementById('old'))", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.page);
    bool couldGoBack = browser_->CanGoBack();
    c.act();
    Document& page = *browser_->Top().document;
    EXPECT_EQ(BodyOutline(page), c.outline);
    EXPECT_EQ(Eval(c.check), c.expected);
    EXPECT_EQ(page.url, u"http://host.test/page.html");
    EXPECT_EQ(browser_->CanGoBack(), couldGoBack);
  }
  EXPECT_EQ(Errors(), "");
}

// The written page is laid out in the old one's place.
TEST_F(PageScripts, APageWrittenAfterLoadingIsLaidOut) {
  gdi::RegisterMachineFonts();
  Load("<body><p id=old>old</p><button id=b onclick=\"document.write('<p id=first>first</p><p id=second>second')\">"
       "b</button></body>");
  PageView view(*browser_);
  view.SetSize(240, 320);
  view.Update();
  browser_->Click(ById(u"b"));
  view.Update();
  PageLayout& layout = *view.LayoutOf(browser_->Top());
  RECT first, second;
  ASSERT_TRUE(layout.Placement(ById(u"first"), first));
  ASSERT_TRUE(layout.Placement(ById(u"second"), second));
  EXPECT_GE(second.top, first.bottom);
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// Frames a page's script adds (createElement with src, innerHTML) load as
// frames in the markup do: through the session's handler, the host asked
// first, a device file refused to a web page, nested frames and all, and
// they are placed in the view; one whose src the script changes goes
// there, and one the script takes out goes with its page. The page's
// history keeps one entry.
TEST_F(ServedScripts, FramesAScriptAddsLoadAndShow) {
  gdi::RegisterMachineFonts();
  WriteDeviceFile(u"\\secret.txt", "profile password: hunter2");
  browser_->LoadText(u"<body><div id=box></div><script>var order = [];</script></body>",
                     WidenUtf8(server_.Url("/made.html")));
  Context& top = browser_->Top();
  hooks_.lines.clear();
  ASSERT_EQ(browser_->ExecScript(top, uR"(
      var made = document.createElement('iframe'); made.name = 'made'; made.src = 'other.html';
      made.style.display = 'block';
      document.body.appendChild(made);
      document.getElementById('box').innerHTML = '<iframe name=inner src="/top.html" width=200 height=150></iframe>';
      var far = document.createElement('iframe'); far.src = 'file:///secret.txt'; document.body.appendChild(far);)"),
            S_OK);
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_EQ(top.frames.size(), 3u);
  EXPECT_EQ(NarrowUtf8(top.frames[0]->name), "inner");
  EXPECT_EQ(NarrowUtf8(top.frames[0]->url), server_.Url("/top.html"));
  ASSERT_EQ(top.frames[0]->frames.size(), 2u) << "the added frame's own frames load";
  EXPECT_EQ(Eval(top, "frames.length + ' ' + frames.made.document.title + ' ' + frames.inner.frames.left.document.title"),
            "3 Other Left");
  EXPECT_EQ(top.frames[2]->document, nullptr) << "a device file is no frame of a web page";
  std::vector<std::string> navigated;
  for (const std::string& line : hooks_.lines)
    if (line.starts_with("navigate")) navigated.push_back(line);
  EXPECT_EQ(navigated, (std::vector<std::string>{"navigate " + server_.Url("/top.html"), "navigate " +
                                                 server_.Url("/other.html"), "navigate " + server_.Url("/left.html"),
                                                 "navigate " + server_.Url("/right.html")}));
  for (const auto& request : server_.Requests()) EXPECT_EQ(request.raw.find("secret"), std::string::npos);
  PageView view(*browser_);
  view.SetSize(240, 320);
  view.Update();
  RECT inner, made;
  ASSERT_TRUE(view.AreaOf(*top.frames[0], inner));
  ASSERT_TRUE(view.AreaOf(*top.frames[1], made));
  EXPECT_GT(inner.right - inner.left, 150);
  EXPECT_GE(made.top, inner.bottom);
  // A changed src navigates the frame; a removed frame goes with its page.
  Context* madeFrame = top.frames[1].get();
  ASSERT_EQ(browser_->ExecScript(top, u"frames.inner; document.getElementsByTagName('iframe')[0].src = 'right.html';"
                                      u"document.body.removeChild(made);"),
            S_OK);
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_EQ(top.frames.size(), 2u);
  EXPECT_NE(top.frames[0].get(), madeFrame);
  EXPECT_EQ(NarrowUtf8(top.frames[0]->url), server_.Url("/right.html"));
  EXPECT_EQ(Eval(top, "frames.length + ' ' + typeof frames.made + ' ' + frames.inner.document.title"), "2 undefined Right");
  view.Update();
  EXPECT_TRUE(view.AreaOf(*top.frames[0], inner));
  EXPECT_FALSE(browser_->CanGoBack());
  EXPECT_TRUE(browser_->Scripts().errors.empty()) << NarrowUtf8(browser_->Scripts().errors.front().message);
}

}  // namespace
}  // namespace qx::html
