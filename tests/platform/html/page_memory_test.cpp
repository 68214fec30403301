// A page's memory is bounded in bytes, whatever it is made of: a long
// listing, one long text, a style rule that gives every element hundreds
// of properties, elements of many attributes or a script that adds to its
// page without end. Past the budget the page is cut and says so, the
// process's allocator never holds much more than the budget for it, and
// what the page held goes when it is left, but for the blocks kept for the
// next page's parse, which that parse takes again instead of fresh memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/core/codepage.h"
#include "platform/html/browser.h"
#include "platform/html/layout.h"
#include "platform/html/page_memory.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/html/html_test.h"

namespace qx::html {
namespace {

// The most the allocator had handed out (beyond what it had at the start)
// while the watch ran: read over and over on a thread of its own until the
// watch is stopped.
class PeakWatch {
 public:
  PeakWatch() : base_(HeapBytesInUse()), peak_(base_), thread_([this] { Watch(); }) {}
  ~PeakWatch() { Stop(); }
  size_t Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    Read();
    return peak_ - base_;
  }

 private:
  void Read() { peak_ = std::max(peak_.load(), HeapBytesInUse()); }
  void Watch() {
    while (!stop_) {
      Read();
      std::this_thread::yield();
    }
  }
  const size_t base_;
  std::atomic<size_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class PageMemory : public ::testing::Test {
 protected:
  // A small budget, so that the pages that pass it are quick to make (and
  // to check under the sanitizers).
  static constexpr size_t kBudget = 16u * 1024 * 1024;
  // The watch counts the page's text (the test's and the parse's copies)
  // and the script's own heap besides the page, and the engine reads the
  // allocator every few hundred nodes or boxes.
  static constexpr size_t kMargin = kBudget / 2;
  static constexpr size_t kScriptHeap = 32u * 1024 * 1024;

  void SetUp() override {
    ui::ResetMessageBoxes();
    time::UseManualClock(1700000000000, 1000);
    browser_->Scripts().timeoutMs = 120000;
    SetPageMemoryBudget(kBudget);
  }
  void TearDown() override {
    browser_.reset();
    SetPageMemoryBudget(0);
    time::UseRealClock();
    ui::ResetMessageBoxes();
  }
  void Load(const std::u16string& page) {
    browser_->LoadText(page, u"http://host.test/page.html");
    StepTimers(30, 10);
  }
  std::string Errors() {
    std::string all;
    for (const ScriptErrorInfo& e : browser_->Scripts().errors) all += NarrowUtf8(e.message) + "\n";
    return all;
  }
  // The page shown and then left for a short one: it was cut and said so,
  // the allocator held at most the budget and the margin for it, and the
  // memory went with it.
  void ShowCutAndLeave(const std::u16string& page, const std::string& script = {}) {
    const size_t before = HeapBytesInUse();
    {
      PageView view(*browser_);
      PeakWatch watch;
      Load(page);
      size_t allowed = kBudget + kMargin;
      if (!script.empty()) {
        // The script's heap (its objects for the nodes it made among them)
        // is bounded apart, by its own limit.
        browser_->Scripts().heapLimit = kScriptHeap;
        allowed += kScriptHeap;
        browser_->Scripts().errors.clear();
        browser_->Scripts().Run(*browser_->Top().document, WidenUtf8(script), true);
        EXPECT_NE(Errors().find("the page is too large"), std::string::npos) << Errors();
      }
      const std::string end = PageEndAsCells(view, browser_->Top());
      const size_t peak = watch.Stop();
      EXPECT_NE(end.find("too large to be shown whole"), std::string::npos) << end;
      EXPECT_LE(peak, allowed);
      Load(u"<body><p>next</p></body>");
      view.Update();
    }
    StepTimers(30, 10);
    const size_t after = HeapBytesInUse();
    EXPECT_LE(after, before + 1024 * 1024) << "held after the page went: " << (after - before);
  }

  BrowserEvents events_;
  std::unique_ptr<Browser> browser_ = std::make_unique<Browser>(&events_);
};

TEST_F(PageMemory, APageThatPassesItsBudgetIsCutAndSaysSoWithinIt) {
  std::string everything = "<style>* {";
  for (int p = 0; p < 2000; ++p) everything += "prop" + std::to_string(p) + ": value; ";
  everything += "}</style>";
  std::string attributes = "<b";
  for (int a = 0; a < 200; ++a) attributes += " attribute" + std::to_string(a) + "=value";
  attributes += ">x</b> ";
  const struct {
    const char* what;
    std::string page;
  } cases[] = {
      {"a listing", "<body>" + Repeat("<p>Line of the listing, with the words a report holds.</p>", 24000)},
      {"one long text", "<body><pre>" + Repeat("word ", 400000) + "</pre>"},
      {"a rule that styles every element", everything + "<body>" + Repeat("<b>x</b> ", 4000)},
      {"elements of many attributes", "<body>" + Repeat(attributes, 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowCutAndLeave(WidenUtf8(c.page));
  }
}

// A script that adds to its page without end stops at the budget with an
// error (whichever its additions: many nodes or long texts), and the page
// it made is cut where its layout passes what is left.
TEST_F(PageMemory, AScriptThatGrowsItsPageStopsAtTheBudget) {
  for (const char* script : {
           "while (true) document.body.appendChild(document.createElement('div'));",
           "var s = 'x'; while (s.length < 262144) s += s;"
           " while (true) document.body.appendChild(document.createTextNode(s));",
       }) {
    SCOPED_TRACE(script);
    ShowCutAndLeave(u"<body><p>page</p></body>", script);
  }
}

long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

std::u16string FlowPage(size_t bytes) {
  std::string page = "<html><body><form>";
  for (int block = 0; page.size() < bytes; ++block) {
    const std::string n = std::to_string(block);
    page += "<h3>Bin " + n + "</h3><p>Count the items on shelf " + n + ", <a href=\"/help" + n +
            "\">help</a> lists the rules.</p>Quantity: <input name=\"q" + n + "\"><br>";
  }
  return WidenUtf8(page + "</form></body></html>");
}

// AddressSanitizer keeps freed memory aside (its quarantine) rather than
// hand it to the next allocation, so there the next parse's small
// allocations fault in new pages beside the reused blocks: about a third
// of the first parse's faults, where a parse that made its blocks anew
// would fault as many as the first.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kColdToWarmFaults = 2;
#else
constexpr long kColdToWarmFaults = 4;
#endif

// When a page goes, the blocks of its parse (the parser's tree and the
// model's nodes) stay for the next page within their bound and the rest
// goes back, so the next parse of a page of the same size finds its
// memory in place: it takes no block from the system and faults in few
// pages, where the first parse on memory given back faulted every page.
TEST_F(PageMemory, TheNextParseReusesWhatTheLastPageLeftWithinTheBound) {
  SetPageMemoryBudget(0);
  const std::u16string page = FlowPage(512 * 1024);
  ReleaseKeptPageBlocks();
  long faults = ThreadFaults();
  ParseText(page).reset();
  const long cold = ThreadFaults() - faults;
  const size_t made = PageBlocksMade();
  EXPECT_GT(KeptPageBlocks(), 0u);
  faults = ThreadFaults();
  ParseText(page).reset();
  const long warm = ThreadFaults() - faults;
  EXPECT_EQ(PageBlocksMade(), made);
  EXPECT_LT(warm * kColdToWarmFaults, cold) << "faults: first " << cold << ", next " << warm;
  // A page whose parse takes more than the bound leaves no more than it.
  ParseText(FlowPage(2 * 1024 * 1024)).reset();
  EXPECT_LE(KeptPageBlocks() * kPageBlockBytes, kKeptPageBytes);
  ReleaseKeptPageBlocks();
  EXPECT_EQ(KeptPageBlocks(), 0u);
}

}  // namespace
}  // namespace qx::html
