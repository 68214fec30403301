// The script fixture pages run the same steps in jsdom (Debian's
// node-jsdom) and in our engine, both fetching them from the test web
// server: the form values, title and cookies they end with, and the
// submissions they ask for, must be equal; the server must receive ours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/html/browser.h"
#include "platform/time/time.h"
#include "platform/window/window.h"
#include "tests/platform/html/html_test.h"

namespace qx::html {
namespace {

// SetUp probes both paths, this one for execution and kJsdom for reading, and Reference starts the
// reference engine from this one.
constexpr const char* kNode = "/usr/bin/node";
constexpr const char* kJsdom = "/usr/share/nodejs/jsdom/package.json";

// What both engines report at the end: every named control, the title, the
// cookies (double quotes only: it travels on a command line).
constexpr const char* kSnapshot =
    "(function () { var out = []; for (var i = 0; i < document.forms.length; i++) { var f = document.forms[i];"
    " for (var j = 0; j < f.elements.length; j++) { var e = f.elements[j]; if (!e.name) continue;"
    " out.push(e.name + \"=\" + (e.type == \"checkbox\" || e.type == \"radio\" ? e.checked : e.value)); } }"
    " return out.join(\"&\") + \"|\" + document.title + \"|\" + document.cookie; })()";

// Each kind reads either text or number, never both. The scenarios fill the fields by position, so
// Key and Advance steps pass "" to get to number.
struct Step {
  enum Kind { Key, Click, Eval, Advance } kind;
  std::string text;  // the element's id or the code
  unsigned number = 0;  // the key code or the milliseconds
};

// Escapes only quotes and backslashes, so the text must hold no line breaks or other control
// characters, which JSON does not allow raw in a string.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Gives one single-key object per step, in order: keys 65 and 13 become [{"key":65},{"key":13}].
std::string StepsJson(const std::vector<Step>& steps) {
  std::string out = "[";
  for (const Step& s : steps) {
    // The opening bracket alone has size 1, so anything longer means a step is already written. No
    // steps give [].
    if (out.size() > 1) out += ",";
    switch (s.kind) {
      case Step::Key: out += "{\"key\":" + std::to_string(s.number) + "}"; break;
      case Step::Click: out += "{\"click\":" + Json(s.text) + "}"; break;
      case Step::Eval: out += "{\"eval\":" + Json(s.text) + "}"; break;
      case Step::Advance: out += "{\"advance\":" + std::to_string(s.number) + "}"; break;
    }
  }
  return out + "]";
}

// The submissions, as the reference prints them.
class Recorder : public BrowserEvents {
 public:
  // On only while Ours plays the steps, so the navigation that loads the page is not listed as a
  // submission.
  bool recording = false;
  std::vector<std::string> submits;
  bool BeforeNavigate(Context&, const NavigationRequest& request) override {
    if (recording) {
      std::string line = NarrowUtf8(request.verb) + " " + NarrowUtf8(request.url);
      // A POST line ends with its body. The test rebuilds the same format from the raw requests,
      // so change both together.
      if (request.verb == u"POST") line += " " + request.postData;
      submits.push_back(line);
    }
    // False lets the navigation go ahead, which the check of what the server received depends on.
    return false;
  }
};

// The name also becomes the suffix of the generated test's name, so it must be unique and hold
// only characters googletest accepts there. The page is a path on the test server.
struct Scenario {
  const char* name;
  const char* page;
  std::vector<Step> steps;
};

class JsdomScenarios : public ServedPagesTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    ServedPagesTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked for here.
    if (IsSkipped() || HasFatalFailure()) return;
    if (access(kNode, X_OK) != 0 || access(kJsdom, R_OK) != 0)
      GTEST_FAIL() << "nodejs or node-jsdom is not installed (scripts/packages.txt): no reference to compare with";
    time::UseManualClock(1700000000000, 1000);
  }
  void TearDown() override {
    ServedPagesTest::TearDown();
    // The clock is shared beyond this fixture, so it must be real again for the tests that follow.
    time::UseRealClock();
  }
  void DropBrowser() override { browser_.reset(); }
  // The reference's lines: "snapshot ..." and "submit ..." each.
  std::vector<std::string> Reference(const Scenario& scenario) {
    // NODE_PATH lets node find the Debian modules. The script gets the page's URL, the steps and
    // the very snapshot code that Ours runs, so both sides report in one format.
    std::string out = test::ProgramOutput({"/usr/bin/env", "NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs", kNode,
                                           QX_HTML_TEST_DIR "/jsdom_scenario.js", server_.Url(scenario.page),
                                           StepsJson(scenario.steps), kSnapshot});
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      // A last line without a newline still counts, while a final newline adds no empty line:
      // "a\nb\n" gives a and b.
      if (end == std::string::npos) end = out.size();
      lines.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // The first line returned is the snapshot, even when nothing was submitted; the submissions
  // follow in order. Both tests index the result on that basis.
  std::vector<std::string> Ours(const Scenario& scenario) {
    NavigationRequest request;
    request.url = WidenUtf8(server_.Url(scenario.page));
    // The fatal ASSERT macros need a void function, so a failed load is recorded here and the run
    // goes on.
    EXPECT_TRUE(browser_->Navigate(request));
    EXPECT_TRUE(RunUntilComplete(*browser_));
    // Taken once and used up to the snapshot. Waiting for a submission's reply in between could
    // put another document in this one's place.
    Document* page = browser_->Top().document.get();
    recorder_.recording = true;
    for (const Step& s : scenario.steps) {
      switch (s.kind) {
        case Step::Key: browser_->HandleKey(s.number, false); break;
        case Step::Click: browser_->Click(GetElementById(*page, WidenUtf8(s.text))); break;
        case Step::Eval: browser_->Scripts().Run(*page, WidenUtf8(s.text), false); break;
        case Step::Advance: StepTimers(s.number); break;
      }
    }
    recorder_.recording = false;
    std::u16string snapshot;
    bool isString = false;
    browser_->Scripts().Run(*page, WidenUtf8(kSnapshot), false, &snapshot, &isString);
    std::vector<std::string> lines{"snapshot " + NarrowUtf8(snapshot)};
    for (const std::string& s : recorder_.submits) lines.push_back("submit " + s);
    return lines;
  }
  std::string Errors() {
    std::string all;
    for (const ScriptErrorInfo& e : browser_->Scripts().errors) all += NarrowUtf8(e.message) + "\n";
    return all;
  }
  Recorder recorder_;
  // Declared after recorder_, whose address it takes, so it is destroyed before the recorder.
  std::unique_ptr<Browser> browser_ = std::make_unique<Browser>(&recorder_);
};

TEST_P(JsdomScenarios, EndLikeJsdom) {
  const Scenario& scenario = GetParam();
  std::vector<std::string> reference = Reference(scenario);
  ASSERT_FALSE(reference.empty()) << "jsdom did not run the page";
  std::vector<std::string> ours = Ours(scenario);
  EXPECT_EQ(ours, reference);
  EXPECT_EQ(Errors(), "");
  // The server receives what the scripts submitted, with the same bodies.
  ASSERT_TRUE(RunUntilComplete(*browser_));
  auto requests = server_.Requests();
  std::vector<std::string> received;
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string& raw = requests[i].raw;
    std::string line = raw.substr(0, raw.find("\r\n"));
    // Leaves out the fetches of pages and scripts; only requests whose first line mentions /echo
    // are compared.
    if (line.find("/echo") == std::string::npos) continue;
    std::string method = line.substr(0, line.find(' '));
    std::string target = line.substr(line.find(' ') + 1);
    // Cuts the HTTP version at the last space and makes the target absolute, as in the recorded
    // lines: "POST /echo HTTP/1.1" leaves /echo, then the full URL.
    target = server_.Url(target.substr(0, target.rfind(' ')));
    size_t at = raw.find("\r\n\r\n");
    std::string body = at == std::string::npos ? std::string() : raw.substr(at + 4);
    received.push_back("submit " + method + " " + target + (method == "POST" ? " " + body : ""));
  }
  // Skips the snapshot line, leaving the submissions alone to compare, in order.
  EXPECT_EQ(received, std::vector<std::string>(ours.begin() + 1, ours.end()));
}

// An empty step list compares the page just as it loaded. The Timers steps add up, reaching 100,
// 250 and 450 ms before the one snapshot at the end.
INSTANTIATE_TEST_SUITE_P(
    Pages, JsdomScenarios,
    ::testing::Values(
        Scenario{"FunctionKeySubmits", "/scripts/console.html", {{Step::Key, "", 115}}},
        Scenario{"EnterSetsTheOkCode",
                 "/scripts/console.html",
                 {{Step::Eval, "document.forms.mainForm.elements.material.value = \"M-02\";"}, {Step::Key, "", 13}}},
        Scenario{"LoginSubmitsOnEnter",
                 "/scripts/login.html",
                 {{Step::Eval,
                   "var f = document.forms.loginForm.elements; f.user.value = \"ann\"; f.pass.value = \"pw 1&2\";"
                   " f.lang.selectedIndex = 1;"},
                  {Step::Key, "", 65},
                  {Step::Key, "", 13}}},
        Scenario{"OnsubmitFalseCancels",
                 "/scripts/cancel.html",
                 {{Step::Click, "go"}, {Step::Click, "exact"}, {Step::Click, "go"}}},
        Scenario{"CookieWrites", "/scripts/cookies.html", {}},
        Scenario{"Timers",
                 "/scripts/timers.html",
                 {{Step::Advance, "", 100}, {Step::Advance, "", 150}, {Step::Advance, "", 200}}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The page's cookies and the requests share one jar: the server's echo of
// the Cookie header is what the page wrote.
TEST_F(JsdomScenarios, CookiesWrittenByThePageGoWithTheRequests) {
  std::vector<std::string> ours = Ours(Scenario{"", "/scripts/cookies.html", {}});
  ASSERT_EQ(ours.size(), 1u);
  // The snapshot puts the cookies after its last bar, so this holds as long as no cookie contains
  // one.
  std::string cookies = ours[0].substr(ours[0].rfind('|') + 1);
  EXPECT_EQ(cookies, "first=one; second=two; kept=");
  NavigationRequest request;
  request.url = WidenUtf8(server_.Url("/cookies/echo"));
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  // The same cookies; in the order the request layer (libcurl) keeps them.
  auto sorted = [](std::string text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // With <=, an empty text gives one empty part. After the last part start lies two past the
    // end, which ends the loop.
    while (start <= text.size()) {
      size_t end = text.find("; ", start);
      if (end == std::string::npos) end = text.size();
      parts.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    std::sort(parts.begin(), parts.end());
    return parts;
  };
  EXPECT_EQ(sorted(NarrowUtf8(InnerText(browser_->Top().document->Body()))), sorted(cookies));
  // And a cookie the server sets is the page's to read.
  request.url = WidenUtf8(server_.Url("/cookies/set?kind=session&name=server&value=said"));
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  std::u16string text;
  browser_->Scripts().Run(*browser_->Top().document, u"document.cookie", false, &text);
  // The page read here is the reply from /cookies/set, so the earlier cookies must be visible
  // there too, with the server's listed last.
  EXPECT_EQ(NarrowUtf8(text), cookies + "; server=said");
}

}  // namespace
}  // namespace qx::html
