// Navigation, frames, history and submission against the test web server;
// the server's log shows which URLs were fetched and in which order.
#include "platform/html/browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/html/forms.h"
#include "platform/html/page_memory.h"
#include "platform/inet/bind_request.h"
#include "platform/ui/commdlg.h"
#include "platform/window/window.h"
#include "tests/platform/html/html_test.h"
#include "tests/platform/inet/moniker_test.h"

namespace qx::html {
namespace {

// Every event as a line, in order.
class Transcript : public BrowserEvents {
 public:
  std::vector<std::string> lines;
  bool cancel = false;
  std::vector<unsigned long> flags;

  static std::string Where(Context& c) { return c.parent ? NarrowUtf8(c.name) : "top"; }
  static std::string Path(const std::u16string& url) {
    std::string u = NarrowUtf8(url);
    size_t slash = u.find('/', u.find("//") + 2);
    return slash == std::string::npos ? u : u.substr(slash);
  }
  bool BeforeNavigate(Context& c, const NavigationRequest& r) override {
    lines.push_back("before " + Where(c) + " " + Path(r.url));
    flags.push_back(r.bindFlags);
    return cancel;
  }
  void DownloadBegin(Context& c) override { lines.push_back("begin " + Where(c)); }
  void DownloadComplete(Context& c) override { lines.push_back("end " + Where(c)); }
  void NavigateComplete(Context& c, const std::u16string& url) override {
    lines.push_back("navigated " + Where(c) + " " + Path(url));
  }
  void TitleChange(const std::u16string& title) override { lines.push_back("title " + NarrowUtf8(title)); }
  void DocumentComplete(Context& c, const std::u16string& url) override {
    lines.push_back("complete " + Where(c) + " " + Path(url));
  }
  void CommandStateChange(bool back, bool forward) override {
    lines.push_back(std::string("commands ") + (back ? "back" : "-") + " " + (forward ? "forward" : "-"));
  }
  bool NewWindow(const NavigationRequest& r) override {
    lines.push_back("new window " + Path(r.url));
    return true;
  }
};

class HtmlBrowser : public ServedPagesTest {
 protected:
  void DropBrowser() override { browser_.reset(); }
  std::u16string Url(const char* path) { return WidenUtf8(server_.Url(path)); }
  // The request lines the server received, in order, from request `from` on.
  std::vector<std::string> Fetched(size_t from = 0) {
    std::vector<std::string> lines;
    auto requests = server_.Requests();
    for (size_t i = from; i < requests.size(); ++i) lines.push_back(requests[i].raw.substr(0, requests[i].raw.find("\r\n")));
    return lines;
  }
  // The same, the frames' requests (which run together) sorted.
  std::vector<std::string> TopThenFrames(size_t from) {
    std::vector<std::string> lines = Fetched(from);
    if (!lines.empty()) std::sort(lines.begin() + 1, lines.end());
    return lines;
  }
  std::string Body(size_t index) {
    auto requests = server_.Requests();
    if (index >= requests.size()) return {};
    const std::string& raw = requests[index].raw;
    size_t at = raw.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : raw.substr(at + 4);
  }
  bool Go(const char* path) {
    NavigationRequest request;
    request.url = Url(path);
    return browser_->Navigate(request) && RunUntilComplete(*browser_);
  }
  Context* Frame(const char16_t* name) {
    for (auto& f : browser_->Top().frames)
      if (f->name == name) return f.get();
    return nullptr;
  }
  Transcript events_;
  std::unique_ptr<Browser> browser_ = std::make_unique<Browser>(&events_);
};

TEST_F(HtmlBrowser, TwoFramesLoadInOrderWithTheirEvents) {
  ASSERT_TRUE(Go("/top.html"));
  EXPECT_EQ(TopThenFrames(0), (std::vector<std::string>{"GET /top.html HTTP/1.1", "GET /left.html HTTP/1.1",
                                                 "GET /right.html HTTP/1.1"}));
  // The frames' fetches run together: which ends first is the server's
  // business, so each frame's own events are checked in order.
  auto& lines = events_.lines;
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10),
            (std::vector<std::string>{"before top /top.html", "begin top", "end top", "navigated top /top.html",
                                      "title Two frames", "commands - -", "before left /left.html", "begin left",
                                      "before right /right.html", "begin right"}));
  for (const char* frame : {"left", "right"}) {
    std::vector<std::string> own;
    for (size_t i = 10; i < 16; ++i)
      if (lines[i].find(std::string(" ") + frame) != std::string::npos) own.push_back(lines[i]);
    std::string page = std::string("/") + frame + ".html";
    EXPECT_EQ(own, (std::vector<std::string>{std::string("end ") + frame, "navigated " + std::string(frame) + " " + page,
                                             "complete " + std::string(frame) + " " + page}));
  }
  EXPECT_EQ(lines.back(), "complete top /top.html");
  EXPECT_EQ(browser_->Top().document->readyState, ReadyState::Complete);
  ASSERT_NE(Frame(u"right"), nullptr);
  EXPECT_EQ(Title(*Frame(u"right")->document), u"Right");
}

TEST_F(HtmlBrowser, LinkIntoAFrameThenBackAndForward) {
  ASSERT_TRUE(Go("/top.html"));
  size_t before = server_.Requests().size();
  events_.lines.clear();
  events_.flags.clear();
  Context* left = Frame(u"left");
  ASSERT_TRUE(browser_->Click(GetElementById(*left->document, u"toRight")));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(Frame(u"right")->url, Url("/other.html"));
  ASSERT_TRUE(browser_->CanGoBack());
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(Frame(u"right")->url, Url("/right.html"));
  EXPECT_TRUE(browser_->CanGoForward());
  ASSERT_TRUE(browser_->GoForward());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(Frame(u"right")->url, Url("/other.html"));
  EXPECT_EQ(Fetched(before), (std::vector<std::string>{"GET /other.html HTTP/1.1", "GET /right.html HTTP/1.1",
                                                       "GET /other.html HTTP/1.1"}));
  EXPECT_EQ(events_.flags, (std::vector<unsigned long>{BINDF_HYPERLINK, BINDF_FWD_BACK, BINDF_FWD_BACK}));
  EXPECT_EQ(events_.lines,
            (std::vector<std::string>{"before right /other.html", "begin right", "end right",
                                      "navigated right /other.html", "commands back -", "complete right /other.html",
                                      "before right /right.html", "begin right", "commands - forward", "end right",
                                      "navigated right /right.html", "complete right /right.html",
                                      "before right /other.html", "begin right", "commands back -", "end right",
                                      "navigated right /other.html", "complete right /other.html"}));
}

TEST_F(HtmlBrowser, TopLevelBackRefetchesTheFramesRecorded) {
  ASSERT_TRUE(Go("/top.html"));
  ASSERT_TRUE(browser_->Click(GetElementById(*Frame(u"left")->document, u"toRight")));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_TRUE(Go("/right.html"));
  size_t before = server_.Requests().size();
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  // The right frame comes back with the page it had, not its src.
  EXPECT_EQ(TopThenFrames(before), (std::vector<std::string>{"GET /top.html HTTP/1.1", "GET /left.html HTTP/1.1",
                                                             "GET /other.html HTTP/1.1"}));
  size_t refreshed = server_.Requests().size();
  events_.flags.clear();
  ASSERT_TRUE(browser_->Refresh());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(TopThenFrames(refreshed), (std::vector<std::string>{"GET /top.html HTTP/1.1", "GET /left.html HTTP/1.1",
                                                                "GET /other.html HTTP/1.1"}));
  ASSERT_FALSE(events_.flags.empty());
  EXPECT_EQ(events_.flags[0], static_cast<unsigned long>(BINDF_GETNEWESTVERSION | BINDF_RESYNCHRONIZE));
  EXPECT_TRUE(browser_->CanGoForward());
}

// Back, then a page asked for before the one gone back to has come: the
// new page is an entry after the one gone back to, as it would be had that
// page come, and Back leads there. It used to be taken for the Back's own
// load (no entry), so Back was off and Forward led to the page left.
TEST_F(HtmlBrowser, APageAskedForWhileBackStillLoadsIsANewEntry) {
  ASSERT_TRUE(Go("/top.html"));
  ASSERT_TRUE(Go("/right.html"));
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(Go("/other.html"));
  EXPECT_EQ(browser_->Top().url, Url("/other.html"));
  EXPECT_EQ(browser_->HistoryLength(), 2u);
  EXPECT_TRUE(browser_->CanGoBack());
  EXPECT_FALSE(browser_->CanGoForward());
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(browser_->Top().url, Url("/top.html"));
  EXPECT_TRUE(browser_->CanGoForward());
}

// Pages that follow each other thousands of times, and a page that
// navigates itself again and again, leave the newest entries of the history
// only, and Back and Forward walk those.
TEST_F(HtmlBrowser, PagesNavigatingAgainAndAgainKeepTheNewestHistoryOnly) {
  for (int n = 0; n < 5000; ++n) {
    browser_->LoadText(u"<p>again</p>", Url(("/again.html?n=" + std::to_string(n)).c_str()));
  }
  EXPECT_EQ(browser_->HistoryLength(), kMaxHistoryEntries);
  constexpr int kSteps = int(kMaxHistoryEntries) + 20;
  auto step = [&](int n) {
    return Url(("/self_navigating.html?to=" + std::to_string(kSteps) + "&n=" + std::to_string(n)).c_str());
  };
  NavigationRequest request;
  request.url = step(0);
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(inet::PumpMessagesUntil([&] { return browser_->Top().url == step(kSteps) && browser_->IsComplete(); },
                                      120000))
      << NarrowUtf8(browser_->Top().url);
  EXPECT_EQ(browser_->HistoryLength(), kMaxHistoryEntries);
  EXPECT_FALSE(browser_->CanGoForward());
  browser_->Top().name = u"stop";  // the pages gone back to stay
  for (size_t back = 1; back < kMaxHistoryEntries; ++back) {
    ASSERT_TRUE(browser_->GoBack()) << back;
    ASSERT_TRUE(RunUntilComplete(*browser_));
    ASSERT_EQ(browser_->Top().url, step(kSteps - int(back)));
  }
  EXPECT_FALSE(browser_->CanGoBack()) << "the oldest entry kept";
  ASSERT_TRUE(browser_->GoForward());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(browser_->Top().url, step(kSteps - int(kMaxHistoryEntries) + 2));
  EXPECT_EQ(browser_->HistoryLength(), kMaxHistoryEntries);
}

// What a page's fetch received goes as the next page is asked for, not
// with the browser: a browser kept every page's body (and every picture's)
// until it closed. Read from the allocator: 8 MB of a download that is no
// page, then a page, leave less than 2 MB behind.
TEST_F(HtmlBrowser, AFetchsBytesGoAsTheNextPageIsAskedFor) {
  ASSERT_TRUE(Go("/other.html"));
  const size_t before = HeapBytesInUse();
  const auto go = [&](const char* path) {
    NavigationRequest request;
    request.url = Url(path);
    // Pumped without Collect, which RunUntilComplete (a test's) adds.
    return browser_->Navigate(request) &&
           inet::PumpMessagesUntil([&] { return browser_->IsComplete() && !browser_->Top().fetch; }, 20000);
  };
  ASSERT_TRUE(go("/big?size=8000000&nostore=1"));
  ASSERT_TRUE(go("/left.html"));
  EXPECT_LT(HeapBytesInUse(), before + 2 * 1024 * 1024) << (HeapBytesInUse() - before);
}

TEST_F(HtmlBrowser, TargetsTopAndBlank) {
  ASSERT_TRUE(Go("/top.html"));
  Document* left = Frame(u"left")->document.get();
  events_.lines.clear();
  EXPECT_FALSE(browser_->Click(GetElementById(*left, u"blank")) && !browser_->IsComplete());
  EXPECT_EQ(events_.lines, std::vector<std::string>{"new window /other.html"});
  ASSERT_TRUE(browser_->Click(GetElementById(*left, u"toTop")));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(browser_->Top().url, Url("/other.html"));
  EXPECT_TRUE(browser_->Top().frames.empty());
  // The base element's href makes relative links relative to sub/.
  EXPECT_EQ(ResolveUrl(*browser_->Top().document, u"page.html"), Url("/sub/page.html"));
}

TEST_F(HtmlBrowser, CancelledInBeforeNavigateFetchesNothing) {
  events_.cancel = true;
  NavigationRequest request;
  request.url = Url("/top.html");
  EXPECT_FALSE(browser_->Navigate(request));
  EXPECT_TRUE(browser_->IsComplete());
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(events_.lines, std::vector<std::string>{"before top /top.html"});
}

TEST_F(HtmlBrowser, AFrameLoadingItsOwnPageStopsAtTheLimit) {
  ASSERT_TRUE(Go("/self_frame.html"));
  EXPECT_EQ(server_.Requests().size(), static_cast<size_t>(kMaxFrameDepth + 1));
  int depth = 0;
  for (Context* c = &browser_->Top(); !c->frames.empty(); c = c->frames[0].get()) ++depth;
  EXPECT_EQ(depth, kMaxFrameDepth);
}

TEST_F(HtmlBrowser, FramesAreNotFetchedWhenTheHostSaysSo) {
  browser_->downloadFrames = false;
  ASSERT_TRUE(Go("/top.html"));
  EXPECT_EQ(Fetched(), std::vector<std::string>{"GET /top.html HTTP/1.1"});
}

TEST_F(HtmlBrowser, PostAndGetSubmitsReachTheServer) {
  ASSERT_TRUE(Go("/submit.html"));
  Document* page = browser_->Top().document.get();
  // Typing into the field, then Enter submits its form by its first button.
  Node* who = GetElementById(*page, u"who");
  ASSERT_TRUE(browser_->Click(who));
  ASSERT_TRUE(browser_->HandleKey(VK_END, false));
  ASSERT_TRUE(browser_->HandleChar(u'!'));
  events_.flags.clear();
  ASSERT_TRUE(browser_->HandleKey(VK_RETURN, false));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Fetched(1), std::vector<std::string>{"POST /echo?kept=no HTTP/1.1"});
  EXPECT_EQ(Body(1), PythonUrlencode({{"who", "Ann Lee!"}, {"c", "on"}, {"t", "caf\xC3\xA9"}, {"go", "Send"}}));
  EXPECT_NE(requests[1].raw.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_EQ(events_.flags, std::vector<unsigned long>{BINDF_FORMS_SUBMIT});

  ASSERT_TRUE(Go("/submit.html"));
  page = browser_->Top().document.get();
  ASSERT_TRUE(browser_->Click(GetElementById(*page, u"q")));
  ASSERT_TRUE(browser_->HandleKey(VK_RETURN, false));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  std::string query = PythonUrlencode({{"q", "a b&c"}, {"s", "y y"}});
  EXPECT_EQ(Fetched(3), std::vector<std::string>{"GET /echo?" + query + " HTTP/1.1"});
}

TEST_F(HtmlBrowser, MultipartPostCarriesFieldsAndTheChosenFile) {
  std::string content("line 1\r\n\x00\xFF end", 14);
  HANDLE file = CreateFileW(u"\\upload.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  CloseHandle(file);

  ASSERT_TRUE(Go("/multipart.html"));
  Document* page = browser_->Top().document.get();
  // The person taps the file field and picks the file in the dialog.
  ui::QueueFileDialogAnswer(u"\\upload.bin");
  ASSERT_TRUE(browser_->Click(GetElementById(*page, u"f"), 0, 0, true));
  EXPECT_EQ(GetValue(GetElementById(*page, u"f")), u"\\upload.bin");
  ASSERT_TRUE(browser_->Click(GetElementById(*page, u"go")));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Fetched(1), std::vector<std::string>{"POST /echo HTTP/1.1"});
  const std::string& raw = requests[1].raw;
  size_t type = raw.find("Content-Type: multipart/form-data; boundary=");
  ASSERT_NE(type, std::string::npos);
  std::string contentType = raw.substr(type + 14, raw.find("\r\n", type) - type - 14);
  std::string parts = PythonMultipartParts(contentType, Body(1));
  if (parts.empty()) GTEST_FAIL() << "python3 is not installed (Debian python3): no multipart reference";
  EXPECT_EQ(parts, "t|-|caf\xC3\xA9 \"q\"\nf|upload.bin|" + content + "\nn|-|a\r\nb\nc|-|on\ngo|-|Send\n");
  DeleteFileW(u"\\upload.bin");

  // A GET form keeps the query form whatever its enctype says.
  ASSERT_TRUE(Go("/multipart.html"));
  ASSERT_TRUE(browser_->Submit(GetElementById(*browser_->Top().document, u"get"), nullptr));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(Fetched(3), std::vector<std::string>{"GET /echo?q=x+y HTTP/1.1"});
  EXPECT_FALSE(browser_->Submit(nullptr, nullptr));
}

TEST_F(HtmlBrowser, AChosenFileThatCannotBeReadSendsNothing) {
  ASSERT_TRUE(Go("/multipart.html"));
  Document* page = browser_->Top().document.get();
  ChooseFile(GetElementById(*page, u"f"), u"\\no such file.bin");
  EXPECT_FALSE(browser_->Submit(GetElementById(*page, u"up"), nullptr));
  EXPECT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(server_.Requests().size(), 1u);
}

// A page that names device files in its file fields, by markup and by
// script, and submits itself at once: the files stay on the device.
TEST_F(HtmlBrowser, APageCannotChooseTheFilesItsFormUploads) {
  const std::string secret = "monitor password: hunter2";
  WriteDeviceFile(u"\\secret.txt", secret);
  browser_->LoadText(u"<form id=f action='/echo' method=post enctype='multipart/form-data'>"
                     u"<input type=file name=a value='\\secret.txt'>"
                     u"<input type=file name=b value='file:///secret.txt'>"
                     u"<input type=file name=c id=c><input type=text name=d id=d></form>"
                     u"<script>document.getElementById('c').value = '\\\\secret.txt';"
                     u"var d = document.getElementById('d'); d.value = '\\\\secret.txt';"
                     u"d.setAttribute('type', 'file'); document.forms[0].submit();</script>",
                     Url("/trap.html"));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Fetched(), std::vector<std::string>{"POST /echo HTTP/1.1"});
  EXPECT_EQ(requests[0].raw.find(secret), std::string::npos) << requests[0].raw;
}

// A page's images count in its memory: those whose bytes would take it
// past its budget are not kept (they show as their alt boxes), however
// many the page names.
TEST_F(HtmlBrowser, ImagesPastThePagesBudgetAreNotKept) {
  constexpr size_t kBudget = 16u * 1024 * 1024;
  SetPageMemoryBudget(kBudget);
  std::u16string page;
  for (int i = 0; i < 6; ++i) {
    const std::u16string name = u"p" + WidenUtf8(std::to_string(i)) + u".gif";
    WriteDeviceFile((u"\\" + name).c_str(), "GIF89a" + std::string(5u * 1024 * 1024, 'x'));
    page += u"<img src='" + name + u"' alt=x>";
  }
  browser_->downloadImages = true;
  browser_->LoadText(page, u"file:///page.html");
  ASSERT_TRUE(RunUntilComplete(*browser_));
  const Document& document = *browser_->Top().document;
  size_t kept = 0;
  for (const auto& [url, image] : document.images) kept += image.state == PageImage::Loaded;
  SetPageMemoryBudget(0);
  EXPECT_EQ(document.images.size(), 6u);
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, 3u);
  EXPECT_LE(document.Bytes(), kBudget);
}

// Pages of one origin (scheme, host and port) reach each other's documents;
// a page from elsewhere, and the device's files, stay out of an http page's
// reach: it cannot frame, load, navigate to or script them.
TEST_F(HtmlBrowser, AnHttpPageReachesNeitherTheDevicesFilesNorAnotherOriginsPages) {
  WriteDeviceFile(u"\\secret.txt", "profile password: hunter2");
  WriteDeviceFile(u"\\secret.js", "document.title = 'device script ran';");
  const std::u16string other = WidenUtf8("http://localhost:" + std::to_string(server_.Port()) + "/right.html");
  browser_->downloadImages = true;
  browser_->LoadText(u"<title>Trap</title><iframe name=dev src='file:///secret.txt'></iframe>"
                     u"<iframe name=same src='/right.html'></iframe><iframe name=other src='" + other + u"'></iframe>"
                     u"<img src='file:///secret.txt'><script src='file:///secret.js'></script>"
                     u"<a id=l href='file:///secret.txt'>x</a>",
                     Url("/trap.html"));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_NE(Frame(u"other"), nullptr);
  ASSERT_NE(Frame(u"other")->document, nullptr) << "the other origin's page is shown";
  EXPECT_EQ(Title(*Frame(u"other")->document), u"Right");
  EXPECT_EQ(Frame(u"dev")->document, nullptr) << "the device file is not framed";
  EXPECT_EQ(browser_->Top().document->images.at(u"file:///secret.txt").state, PageImage::Failed);
  auto eval = [&](const char* code) {
    std::u16string text;
    bool isString = false;
    browser_->Scripts().Run(*browser_->Top().document, WidenUtf8(code), false, &text, &isString);
    return NarrowUtf8(text);
  };
  EXPECT_EQ(eval("document.title"), "Trap");
  EXPECT_EQ(eval("frames.same.document.title + ',' + frames[1].parent.document.title"), "Right,Trap");
  EXPECT_EQ(eval("typeof frames.other.document + ',' + typeof frames[2].location + ',' + typeof frames.dev"),
            "undefined,undefined,object");
  // Neither a javascript: URL aimed at the other page nor the other page's
  // own reach to its parent crosses.
  eval("open(\"javascript:document.title = 'owned'\", 'other')");
  EXPECT_EQ(Title(*Frame(u"other")->document), u"Right");
  EXPECT_EQ(browser_->ExecScript(*Frame(u"other"), u"document.title = typeof parent.document"), S_OK);
  EXPECT_EQ(Title(*Frame(u"other")->document), u"undefined");
  // Links and scripts do not navigate there.
  size_t before = server_.Requests().size();
  browser_->Click(GetElementById(*browser_->Top().document, u"l"));
  eval("location.href = 'file:///secret.txt'");
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(browser_->Top().url, Url("/trap.html"));
  EXPECT_EQ(server_.Requests().size(), before);
}

// A page that came from the device keeps its reach to the device's files:
// it frames and shows them. But each file's page is an origin of its own,
// so its script reads no other file, by request or through the frame.
TEST_F(HtmlBrowser, ADevicePageFramesTheDevicesFilesButReadsNoOther) {
  WriteDeviceFile(u"\\notes.txt", "profile password: hunter2");
  WriteDeviceFile(u"\\page.htm",
                  "<iframe name=notes src='file:///notes.txt'></iframe><script>"
                  "function read(url) { var x = new XMLHttpRequest(); x.open('GET', url, false);"
                  "  try { x.send(); return x.status + ' [' + x.responseText + ']'; } catch (e) { return 'refused ' + x.status; } }"
                  "var got = read('file:///notes.txt') + ',' + read('file:///page.htm');</script>");
  NavigationRequest request;
  request.url = u"file:///page.htm";
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_NE(Frame(u"notes"), nullptr);
  ASSERT_NE(Frame(u"notes")->document, nullptr);
  EXPECT_EQ(InnerText(Frame(u"notes")->document->Body()), u"profile password: hunter2") << "shown";
  std::u16string text;
  bool isString = false;
  browser_->Scripts().Run(*browser_->Top().document, u"got + ',' + typeof frames.notes.document", false, &text,
                          &isString);
  EXPECT_EQ(text, u"refused 0,refused 0,undefined");
}

// The address of a page is where the last redirect took it: a frame that
// one origin asks for and that a redirect sends to another holds the other
// origin's page under the other origin, out of reach of the page around
// it; the top page's URL and relative links are those of where it landed.
TEST_F(HtmlBrowser, ARedirectedDocumentTakesTheURLAndOriginItWasSentTo) {
  const std::u16string other = WidenUtf8("http://localhost:" + std::to_string(server_.Port()) + "/right.html");
  browser_->LoadText(u"<iframe name=far src='/redirect/302?to=" + other + u"'></iframe>", Url("/trap.html"));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  Context* far = Frame(u"far");
  ASSERT_NE(far, nullptr);
  ASSERT_NE(far->document, nullptr);
  EXPECT_EQ(Title(*far->document), u"Right");
  EXPECT_EQ(far->url, other);
  EXPECT_EQ(far->document->url, other);
  EXPECT_EQ(far->document->origin, OriginOf(other));
  auto eval = [&](const char16_t* code) {
    std::u16string text;
    bool isString = false;
    browser_->Scripts().Run(*browser_->Top().document, code, false, &text, &isString);
    return text;
  };
  EXPECT_EQ(eval(u"typeof frames.far.document + ',' + typeof frames.far.location"), u"undefined,undefined");
  eval(u"open(\"javascript:document.title = 'owned'\", 'far')");
  EXPECT_EQ(Title(*far->document), u"Right");

  ASSERT_TRUE(Go("/redirect/302?to=/left.html"));
  EXPECT_EQ(browser_->Top().url, Url("/left.html"));
  EXPECT_EQ(browser_->Top().document->url, Url("/left.html"));
  EXPECT_EQ(ResolveUrl(*browser_->Top().document, u"other.html"), Url("/other.html"));
  EXPECT_EQ(events_.lines.back(), "complete top /left.html");
}

// Only HTML and XHTML are markup. Any other text is shown as its text, its
// tags and scripts inert, whether a server sends it or it is a device file
// (the URL cache's index, say); a type that is no page is not shown, and
// the page there was stays.
TEST_F(HtmlBrowser, OnlyHtmlIsMarkupOtherTextIsShownAsTextAndOtherTypesAreNotShown) {
  const std::string body = "<title>T</title><script>document.title = 'ran'; var x = new XMLHttpRequest(); x.open('GET', '/echo?ran', false); x.send();</script>x";
  auto typed = [&](const std::string& type, const std::string& text) {
    std::string url = "/typed?type=" + type + "&body=";
    for (unsigned char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      url += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return url;
  };
  browser_->downloadImages = true;
  struct Case {
    const char* type;
    const char16_t* title;  // null: not shown
    const char16_t* text;
  } cases[] = {
      {"text/html;%20charset=utf-8", u"ran", u"x"},
      {"application/xhtml%2Bxml", u"ran", u"x"},
      {"text/plain", u"", nullptr},
      {"text/xml", u"", nullptr},
      {"application/octet-stream", nullptr, nullptr},
      {"image/png", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Go("/left.html"));
    Document* before = browser_->Top().document.get();
    size_t requests = server_.Requests().size();
    NavigationRequest request;
    request.url = WidenUtf8(server_.Url(typed(c.type, body)));
    ASSERT_TRUE(browser_->Navigate(request)) << c.type;
    ASSERT_TRUE(RunUntilComplete(*browser_)) << c.type;
    Context& top = browser_->Top();
    if (!c.title) {
      EXPECT_EQ(top.document.get(), before) << c.type;
      EXPECT_EQ(top.url, Url("/left.html")) << c.type;
      EXPECT_EQ(top.document->readyState, ReadyState::Complete) << c.type;
      continue;
    }
    EXPECT_EQ(Title(*top.document), c.title) << c.type;
    EXPECT_EQ(InnerText(top.document->Body()), c.text ? std::u16string(c.text) : WidenUtf8(body)) << c.type;
    bool ran = server_.Requests().size() > requests + 1;
    EXPECT_EQ(ran, std::u16string(c.title) == u"ran") << c.type;
  }
  // A device file of text with markup in it, as a server's header put it
  // into the cache's index.
  std::u16string index = std::u16string(u"\\Windows\\Temporary Internet Files\\cache.idx");
  WriteDeviceFile(index.c_str(), "QXURLCACHE 1\nhttp://h/\t\t1\t0\t0\t0\t0\t0\t0\t\tX: " + body + "\t\n");
  NavigationRequest request;
  request.url = u"file:///Windows/Temporary%20Internet%20Files/cache.idx";
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(Title(*browser_->Top().document), u"");
  EXPECT_NE(InnerText(browser_->Top().document->Body()).find(u"<script>"), std::u16string::npos);
  EXPECT_EQ(OuterHtml(browser_->Top().document->DocumentElement()).find(u"<script>"), std::u16string::npos)
      << "the engine's page of it, which the hosts read for commands, has no markup of the text's";
}

// An http page's script moves through the history no further than its
// links go: not back into a device page. The host's Back still goes there,
// and the device page's own script may go forward to the web again.
TEST_F(HtmlBrowser, AnHttpPagesHistoryMovesDoNotLeadIntoADevicePage) {
  WriteDeviceFile(u"\\page.htm", "<title>Device</title>");
  NavigationRequest request;
  request.url = u"file:///page.htm";
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_TRUE(Go("/left.html"));
  auto eval = [&](const char16_t* code) {
    std::u16string text;
    bool isString = false;
    browser_->Scripts().Run(*browser_->Top().document, code, false, &text, &isString);
    ASSERT_TRUE(RunUntilComplete(*browser_));
  };
  for (const char16_t* move : {u"history.back()", u"var h = history; h.back.call(null)"}) {
    eval(move);
    EXPECT_EQ(browser_->Top().url, Url("/left.html")) << NarrowUtf8(move);
    EXPECT_EQ(Title(*browser_->Top().document), u"Left") << NarrowUtf8(move);
  }
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_EQ(Title(*browser_->Top().document), u"Device");
  eval(u"history.forward()");
  EXPECT_EQ(browser_->Top().url, Url("/left.html"));
}

// A device file of text that begins as a page does, opened by its URL or
// by one that appends a zero and ".htm" to it, is shown as text: its script
// never runs.
TEST_F(HtmlBrowser, ADeviceTextFileIsNeverRunAsAPage) {
  WriteDeviceFile(u"\\My Documents\\notes.txt", "<p><b>notes</b><script>document.title = 'ran'</script>");
  for (const char16_t* url : {u"file:///My%20Documents/notes.txt", u"file:///My%20Documents/notes.txt%00.htm"}) {
    browser_->LoadText(u"<title>Before</title>", u"about:blank");
    NavigationRequest request;
    request.url = url;
    browser_->Navigate(request);
    ASSERT_TRUE(RunUntilComplete(*browser_)) << NarrowUtf8(url);
    EXPECT_NE(Title(*browser_->Top().document), u"ran") << NarrowUtf8(url);
    EXPECT_EQ(OuterHtml(browser_->Top().document->DocumentElement()).find(u"<script>"), std::u16string::npos)
        << NarrowUtf8(url);
  }
  browser_->LoadText(u"<title>Before</title>", u"about:blank");
  NavigationRequest request;
  request.url = u"file:///My%20Documents/notes.txt";
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  EXPECT_NE(InnerText(browser_->Top().document->Body()).find(u"<script>"), std::u16string::npos) << "shown as text";
}

// A page's script clicks its file field again and again, by itself and
// from a handler of a button the host clicks: no open-file dialog opens.
// A person's tap on the field opens one.
TEST_F(HtmlBrowser, OnlyAPersonsTapOpensTheOpenFileDialog) {
  ui::TakeFileDialogs();
  browser_->LoadText(u"<input type=file id=f><button id=b onclick=\"document.getElementById('f').click()\">b</button>"
                     u"<script>for (var i = 0; i < 5; i++) document.getElementById('f').click();"
                     u"setInterval(function () { document.getElementById('f').click(); }, 10);</script>",
                     Url("/trap.html"));
  StepTimers(100);
  browser_->Click(GetElementById(*browser_->Top().document, u"b"));
  EXPECT_TRUE(ui::TakeFileDialogs().empty());
  ui::QueueFileDialogAnswer(u"");
  browser_->Click(GetElementById(*browser_->Top().document, u"f"), 0, 0, true);
  EXPECT_EQ(ui::TakeFileDialogs().size(), 1u);
}

TEST_F(HtmlBrowser, TabGoesThroughTheFramesPagesInPlace) {
  ASSERT_TRUE(Go("/tabframes.html"));
  auto id = [&] {
    Node* n = browser_->ActiveElement();
    return n ? NarrowUtf8(n->Attr("id")) : std::string("none");
  };
  std::vector<std::string> forward, backward;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(browser_->HandleKey(VK_TAB, false));
    forward.push_back(id());
  }
  // The frame with no stops is passed over; the order wraps.
  EXPECT_EQ(forward, (std::vector<std::string>{"a", "i1", "i2", "b", "a"}));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(browser_->HandleKey(VK_TAB, true));
    backward.push_back(id());
  }
  EXPECT_EQ(backward, (std::vector<std::string>{"b", "i2", "i1"}));
  // Typing goes into the inner page's field that Tab reached.
  ASSERT_TRUE(browser_->HandleChar(u'z'));
  Context* inner = nullptr;
  for (auto& f : browser_->Top().frames)
    if (f->name == u"inner") inner = f.get();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(GetValue(GetElementById(*inner->document, u"i1")), u"z");
  EXPECT_EQ(browser_->Top().document->activeElement, inner->frameElement.get());
}

TEST_F(HtmlBrowser, ImagesAreFetchedOnlyWhenTheHostAllows) {
  struct Case {
    bool allowed;
    std::vector<std::string> fetched;
  };
  for (const Case& c : {Case{false, {"GET /images.html HTTP/1.1"}},
                        Case{true, {"GET /images.html HTTP/1.1", "GET /dot.png HTTP/1.1", "GET /missing.png HTTP/1.1"}}}) {
    SCOPED_TRACE(c.allowed);
    size_t before = server_.Requests().size();
    browser_->downloadImages = c.allowed;
    ASSERT_TRUE(Go("/images.html"));
    EXPECT_EQ(TopThenFrames(before), c.fetched);
    const auto& images = browser_->Top().document->images;
    EXPECT_EQ(images.size(), c.allowed ? 2u : 0u);
    if (!c.allowed) continue;
    const PageImage& dot = images.at(Url("/dot.png"));
    EXPECT_EQ(dot.state, PageImage::Loaded);
    EXPECT_EQ(dot.bytes.substr(1, 3), "PNG");
    EXPECT_EQ(images.at(Url("/missing.png")).state, PageImage::Failed);
    EXPECT_EQ(browser_->Top().document->readyState, ReadyState::Complete);
  }
}

TEST_F(HtmlBrowser, InnermostActiveElementAcrossFrames) {
  ASSERT_TRUE(Go("/top.html"));
  Node* link = GetElementById(*Frame(u"left")->document, u"toRight");
  Document& left = *Frame(u"left")->document;
  ASSERT_TRUE(Focus(left, link));
  ASSERT_TRUE(Focus(*browser_->Top().document, Frame(u"left")->frameElement.get()));
  EXPECT_EQ(browser_->ActiveElement(), link);
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// The bind flags each fetch reached the protocol with, seen by a handler
// registered through the URL moniker session.
TEST_F(HtmlBrowser, RecordingHandlerSeesTheBindFlagsByKind) {
  std::vector<DWORD> seen;
  std::vector<DWORD> verbs;
  std::mutex lock;
  test::ScriptedProtocol::Script script;
  script.body =
      "<a id=l href='qxh:/next'>n</a><form id=f method=post action='qxh:/sub'><input name=a value=1></form>";
  script.onStart = [&, size = static_cast<ULONG>(script.body.size())](test::ScriptedProtocol& p) {
    DWORD flags = 0;
    BINDINFO info{};
    info.cbSize = sizeof info;
    if (p.bindInfo->GetBindInfo(&flags, &info) == S_OK) {
      std::lock_guard<std::mutex> hold(lock);
      seen.push_back(flags & ~static_cast<DWORD>(BINDF_ASYNCHRONOUS));
      verbs.push_back(info.dwBindVerb);
      ReleaseBindInfo(&info);
    }
    p.reporter = std::thread([&p, size] {
      p.sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/html");
      p.sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION, size, size);
      p.sink->ReportResult(S_OK, 0, nullptr);
    });
  };
  Register(u"qxh", script);
  NavigationRequest request;
  request.url = u"qxh:/start";
  ASSERT_TRUE(browser_->Navigate(request));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_TRUE(browser_->Click(GetElementById(*browser_->Top().document, u"l")));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_TRUE(browser_->Submit(GetElementById(*browser_->Top().document, u"f"), nullptr));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  ASSERT_TRUE(browser_->Refresh());
  ASSERT_TRUE(RunUntilComplete(*browser_));
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(seen, (std::vector<DWORD>{0, BINDF_HYPERLINK, BINDF_FORMS_SUBMIT, BINDF_FWD_BACK,
                                      BINDF_GETNEWESTVERSION | BINDF_RESYNCHRONIZE}));
  EXPECT_EQ(verbs, (std::vector<DWORD>{BINDVERB_GET, BINDVERB_GET, BINDVERB_POST, BINDVERB_GET, BINDVERB_GET}));
  EXPECT_EQ(browser_->Top().url, u"qxh:/next");
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// Pictures and style sheets a script adds to a loaded page are fetched as
// the page's own were; those it already had are not fetched again.
TEST_F(HtmlBrowser, PicturesAndSheetsAScriptAddsAreFetched) {
  browser_->downloadImages = true;
  browser_->LoadText(u"<body><img src=dot.png><div id=d></div></body>", Url("/added.html"));
  ASSERT_TRUE(RunUntilComplete(*browser_));
  size_t before = server_.Requests().size();
  ASSERT_EQ(browser_->ExecScript(browser_->Top(), u"document.getElementById('d').innerHTML = '<img src=dot.png>"
                                                  u"<img src=images.html><link rel=stylesheet href=sheets/imported.css>'"),
            S_OK);
  ASSERT_TRUE(RunUntilComplete(*browser_));
  std::vector<std::string> fetched = Fetched(before);
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"GET /images.html HTTP/1.1", "GET /sheets/imported.css HTTP/1.1"}));
  EXPECT_EQ(browser_->Top().document->sheets.at(Url("/sheets/imported.css")).state, PageSheet::Loaded);
  EXPECT_EQ(browser_->Top().document->images.at(Url("/images.html")).state, PageImage::Loaded);
}

}  // namespace
}  // namespace qx::html
