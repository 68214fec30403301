// The binding driver with scripted protocols, file: and about:blank.
#include "platform/time/time.h"
#include "tests/platform/inet/moniker_test.h"

namespace qx::test {
namespace {

using qx::inet::BindingRecorder;
using Lines = std::vector<std::string>;

// Reports the whole body from a thread of its own, as a protocol with a
// worker does.
ScriptedProtocol::Script ReportingFromAThread(const std::string& body, const char* type) {
  ScriptedProtocol::Script script;
  script.body = body;
  std::u16string mime = Widen(type);
  // The lambdas copy the mime string and the size because both run after this function has
  // returned. The protocol itself is taken by reference, so it has to outlive its reporter thread.
  script.onStart = [mime, size = static_cast<ULONG>(body.size())](ScriptedProtocol& p) {
    p.reporter = std::thread([&p, mime, size] {
      p.sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, mime.c_str());
      // The whole body is announced in one report, so the first and last flags are set together: 1
      // | 4 gives the 5 that the transcripts show.
      p.sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION, size, size);
      p.sink->ReportResult(S_OK, 0, nullptr);
    });
  };
  return script;
}

TEST_F(MonikerTest, RegisteredHandlerReportsReachTheBindingThreadInOrder) {
  Register(u"qxt", ReportingFromAThread("hello", "text/plain"));
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(u"qxt:page", Request()), S_OK);
  ASSERT_TRUE(recorder.Wait());
  // In a transcript line the number after the word is the raw code: progress 13 is
  // BINDSTATUS_MIMETYPEAVAILABLE, and data 5 is the first and last flags with 5 of 5 bytes. The
  // bytes line comes from reading the body once the data report has arrived.
  EXPECT_EQ(recorder.Transcript(),
            (Lines{"progress 13 text/plain", "data 5 5/5", "bytes 5", "result 0x00000000 0"}));
  EXPECT_EQ(recorder.Body(), "hello");
  // The reports were made on the protocol's own thread, so equality here means that they were
  // handed over to the thread that started the binding.
  for (const auto& report : recorder.Reports()) EXPECT_EQ(report.thread, GetCurrentThreadId());
}

// Two factories are registered for one scheme, spelled in different case, and the same URL is
// bound after each removal. The second serves first, then the first again, and then the scheme is
// unknown, so a newer registration covers an older one without replacing it.
TEST_F(MonikerTest, NewestRegistrationServesUntilItIsRemoved) {
  ScriptedFactory* first = Register(u"qxt", ReportingFromAThread("first", "text/plain"));
  ScriptedFactory* second = Register(u"QXT", ReportingFromAThread("second", "text/plain"));
  struct Case {
    const char* body;
    ScriptedFactory* removeAfter;
    const char16_t* scheme;
  } cases[] = {{"second", second, u"QXT"}, {"first", first, u"qxt"}};
  for (const auto& c : cases) {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(u"qxt:x", Request()), S_OK);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(recorder.Body(), c.body);
    Unregister(c.removeAfter, c.scheme);
  }
  BindingRecorder none;
  EXPECT_EQ(none.Start(u"qxt:x", Request()), INET_E_UNKNOWN_PROTOCOL) << "nobody serves the scheme any more";
  EXPECT_EQ(none.Reports().size(), 0u);
  // The loop has already unregistered this factory, so the pair of factory and scheme is no longer
  // known, and removing it again is an error, not a silent success.
  IClassFactory* stranger = first;
  EXPECT_EQ(session_->UnregisterNameSpace(stranger, u"qxt"), E_INVALIDARG);
}

TEST_F(MonikerTest, HandlerThatAsksForTheDefaultGivesWayToIt) {
  ScriptedProtocol::Script declining;
  // This result from Start means that the handler declines the URL. The binding must then fall
  // back to the built-in about: protocol and still succeed.
  declining.startResult = INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  ScriptedFactory* factory = Register(u"about", declining);
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(u"about:blank", Request()), S_OK);
  ASSERT_TRUE(recorder.Wait());
  // One protocol was made by the factory, so the registered handler was asked before the default
  // took over. In the transcript, data 13 is 1 | 4 | 8 (first, last and fully available), and the
  // blank page has no bytes to read, hence no bytes line.
  EXPECT_EQ(factory->made, 1);
  EXPECT_EQ(recorder.Transcript(), (Lines{"progress 13 text/html", "data 13 0/0", "result 0x00000000 0"}));
}

TEST_F(MonikerTest, FileUrlsServeDevicePathsAndAboutServesOnlyBlank) {
  const std::string page = "<html><body>Stock count</body></html>";
  WriteDeviceFile(u"\\Windows\\Stock Page.htm", page);
  // Three spellings lead to one device path: slashes with an escaped space, backslashes after the
  // two slashes, and an upper-case scheme with a single backslash. The second progress line
  // carries the path they all resolve to.
  for (const char16_t* url : {u"file:///Windows/Stock%20Page.htm", u"file://\\Windows\\Stock Page.htm",
                              u"FILE:\\Windows\\Stock Page.htm"}) {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(url, Request()), S_OK);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(recorder.Body(), page);
    Lines transcript = recorder.Transcript();
    // The lines between the second and the last depend on how the data is split, so only the fixed
    // positions are compared. This check keeps the indexing below in range.
    ASSERT_GE(transcript.size(), 3u);
    EXPECT_EQ(transcript[0], "progress 13 text/html");
    EXPECT_EQ(transcript[1], "progress 14 \\Windows\\Stock Page.htm");
    EXPECT_EQ(transcript.back(), "result 0x00000000 0");
  }
  // Start itself returns these errors, so there is nothing to wait for. A file URL that names a
  // server is invalid, not missing, and a well-formed URL with an unserved scheme is told apart
  // from text that has no scheme at all.
  struct Refused {
    const char16_t* url;
    HRESULT result;
  } refused[] = {{u"file:///Windows/missing.htm", INET_E_RESOURCE_NOT_FOUND},
                 {u"file://server/share/page.htm", INET_E_INVALID_URL},
                 {u"about:config", INET_E_RESOURCE_NOT_FOUND},
                 {u"gopher://host/", INET_E_UNKNOWN_PROTOCOL},
                 {u"no scheme", INET_E_INVALID_URL}};
  for (const auto& r : refused) {
    BindingRecorder recorder;
    EXPECT_EQ(recorder.Start(r.url, Request()), r.result);
  }
}

// A device file's text is never a page by its content: its name says the
// type, and no escape in the URL changes which name that is. A zero would
// end the name the file system opens before the ".htm" the type was read
// from, so notes.txt would run as a page; every control character and
// every escape that is no UTF-8 is refused.
TEST_F(MonikerTest, ADeviceFileIsTypedByItsNameAndNoEscapeChangesTheName) {
  // The content would pass for HTML if it were sniffed, so text/plain for notes.txt and for the
  // name without an extension shows that markup alone never makes a page.
  const std::string markup = "<!-- x --><p><b>notes</b><script>document.title = 'ran'</script>";
  WriteDeviceFile(u"\\My Documents\\notes.txt", markup);
  WriteDeviceFile(u"\\My Documents\\notes", markup);
  WriteDeviceFile(u"\\My Documents\\page.htm", markup);
  // The eight bytes are the PNG signature. With no extension to go by, the content may still name
  // an image type, though not HTML.
  WriteDeviceFile(u"\\My Documents\\pixel", std::string("\x89PNG\r\n\x1A\n", 8) + "rest");
  struct Typed {
    const char16_t* url;
    const char* type;
  } typed[] = {{u"file:///My%20Documents/notes.txt", "text/plain"},
               {u"file:///My%20Documents/notes.txt?.htm", "text/plain"},
               {u"file:///My%20Documents/notes.txt#.htm", "text/plain"},
               {u"file:///My%20Documents/notes", "text/plain"},
               {u"file:///My%20Documents/page.htm", "text/html"},
               {u"file:///My%20Documents/pixel", "image/png"}};
  for (const auto& t : typed) {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(t.url, Request()), S_OK) << NarrowUtf8(t.url);
    ASSERT_TRUE(recorder.Wait());
    Lines transcript = recorder.Transcript();
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript[0], std::string("progress 13 ") + t.type) << NarrowUtf8(t.url);
  }
  // The refused forms are an escaped zero, C0 controls, DEL, the C1 range as %C2%80 to %C2%9F,
  // overlong encodings of zero (%C0%80 and %E0%80%80), the byte FF that UTF-8 never uses, and two
  // controls written without escapes.
  for (const char16_t* url :
       {u"file:///My%20Documents/notes.txt%00.htm", u"file:///My%20Documents/notes.txt%00", u"file:///My%20Documents/notes.txt%0A.htm",
        u"file:///My%20Documents/notes.txt%09.htm", u"file:///My%20Documents/notes.txt%1F.htm",
        u"file:///My%20Documents/notes.txt%7F.htm", u"file:///My%20Documents/notes.txt%C2%80.htm",
        u"file:///My%20Documents/notes.txt%C2%9F.htm", u"file:///My%20Documents/notes.txt%C0%80.htm",
        u"file:///My%20Documents/notes.txt%E0%80%80.htm", u"file:///My%20Documents/notes.txt%FF.htm",
        u"file:///My%20Documents/notes.txt\t.htm", u"file:///My%20Documents/notes.txt\u0085.htm"}) {
    EXPECT_EQ(qx::inet::DevicePathOfFileUrl(url), u"") << NarrowUtf8(url);
    BindingRecorder recorder;
    EXPECT_EQ(recorder.Start(url, Request()), INET_E_INVALID_URL) << NarrowUtf8(url);
  }
  // Valid UTF-8 beyond ASCII still passes, so the refusals above are not simply of high bytes:
  // %C3%A9 becomes U+00E9 and %E4%B8%AD becomes U+4E2D.
  EXPECT_EQ(qx::inet::DevicePathOfFileUrl(u"file:///My%20Documents/caf%C3%A9%20%E4%B8%AD.txt"),
            u"\\My Documents\\caf\u00E9 \u4E2D.txt");
}

TEST_F(MonikerTest, SwitchDataComesBackThroughContinueOnTheBindingThread) {
  ScriptedProtocol::Script script;
  script.body = "ok";
  script.onStart = [](ScriptedProtocol& p) {
    p.reporter = std::thread([&p] {
      // The 1 and 200 are the flags and the state. They come back as "switch 1 200" in the
      // recorder and as "Continue 200" in the protocol's own call list, which lets both ends of
      // the handover be checked.
      PROTOCOLDATA data{1, 200, nullptr, 0};
      p.sink->Switch(&data);
      p.sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 2, 2);
      p.sink->ReportResult(S_OK, 0, nullptr);
    });
  };
  ScriptedFactory* factory = Register(u"qxt", script);
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(u"qxt:x", Request()), S_OK);
  ASSERT_TRUE(recorder.Wait());
  EXPECT_EQ(recorder.Transcript(), (Lines{"switch 1 200", "data 1 2/2", "bytes 2", "result 0x00000000 0"}));
  std::vector<std::string> order;
  for (const auto& call : factory->last->Calls()) {
    order.push_back(call.name);
    EXPECT_EQ(call.thread, GetCurrentThreadId()) << call.name;
  }
  // Continue comes before Read because the switch was reported before the data. Terminate is last,
  // after the result has ended the binding.
  EXPECT_EQ(order, (Lines{"Start", "Continue 200", "Read", "Terminate"}));
}

TEST_F(MonikerTest, ProtocolThatNeverReportsEndsAfterTheSilenceLimit) {
  // The manual clock is set before Start, so the silence is counted from 0 on it and the test need
  // not wait a real minute.
  qx::time::UseManualClock(0);
  ScriptedFactory* factory = Register(u"qxt", ScriptedProtocol::Script{});
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(u"qxt:x", Request(), 0, 60000), S_OK);
  // 59000 is short of the limit of 60000 given to Start, so the binding must still be running. The
  // further 16000 brings the clock to 75000, well past it.
  qx::time::AdvanceManualClock(59000);
  EXPECT_FALSE(recorder.Wait(100)) << "not yet";
  qx::time::AdvanceManualClock(16000);
  ASSERT_TRUE(recorder.Wait());
  qx::time::UseRealClock();
  // 0x800C0008 is INET_E_DOWNLOAD_FAILURE. The protocol is aborted before it is terminated, since
  // it never reported a result of its own.
  EXPECT_EQ(recorder.Transcript(), (Lines{"result 0x800C0008 0"}));
  std::vector<std::string> order;
  for (const auto& call : factory->last->Calls()) order.push_back(call.name);
  EXPECT_EQ(order, (Lines{"Start", "Abort", "Terminate"}));
}

TEST_F(MonikerTest, ReportsAfterTheEndAndCountsPastTheBufferAreNeverDelivered) {
  ScriptedProtocol::Script script;
  script.body = std::string(20000, 'x');
  script.claimTooMuch = true;
  // The flag holds the reporter's last two calls back until the test has seen the binding end. It
  // is atomic because one thread writes it while the other spins on it.
  std::atomic<bool> terminated{false};
  script.onStart = [&terminated](ScriptedProtocol& p) {
    p.reporter = std::thread([&p, &terminated] {
      p.sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 50000, 100);  // more than it announced
      p.sink->ReportResult(S_OK, 0, nullptr);
      while (!terminated) std::this_thread::yield();
      p.sink->ReportData(BSCF_LASTDATANOTIFICATION, 1, 1);
      p.sink->ReportResult(E_FAIL, 0, nullptr);
    });
  };
  Register(u"qxt", script);
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(u"qxt:x", Request()), S_OK);
  ASSERT_TRUE(recorder.Wait());
  terminated = true;
  size_t reports = recorder.Reports().size();
  // Whatever the protocol says now reaches no one.
  EXPECT_FALSE(recorder.WaitForReports(reports + 1, 200));
  // The late E_FAIL must not replace the result already delivered.
  EXPECT_EQ(recorder.Result(), S_OK);
  for (const auto& report : recorder.Reports()) {
    if (report.kind == BindingRecorder::Report::Kind::kData) {
      EXPECT_LE(report.code, 8192u);
    }
  }
  // A body of 20000 bytes takes three reads of 8192, the last with only 3616 real bytes. Since the
  // protocol claims too much each time, each count is cut to 8192, which gives 3 * 8192 = 24576.
  EXPECT_EQ(recorder.Body().size(), 24576u) << "three reads of a full buffer, each cut to its size";
}

TEST_F(MonikerTest, AbortOnTheBindingThreadStopsEverythingAtOnce) {
  ScriptedProtocol::Script script;
  // This progress is reported inside Start, on the binding thread. It is queued and not delivered
  // at once, so the Abort that follows can still drop it.
  script.onStart = [](ScriptedProtocol& p) { p.sink->ReportProgress(BINDSTATUS_FINDINGRESOURCE, u"host"); };
  ScriptedFactory* factory = Register(u"qxt", script);
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(u"qxt:x", Request()), S_OK);
  recorder.Abort();
  // 0x80004004 is E_ABORT. No Wait is needed, because Abort delivers the result before it returns.
  EXPECT_EQ(recorder.Transcript(), (Lines{"result 0x80004004 0"})) << "the queued progress is dropped";
  recorder.Abort();
  // A second Abort adds neither a report nor another call to the protocol.
  EXPECT_EQ(recorder.Reports().size(), 1u);
  std::vector<std::string> order;
  for (const auto& call : factory->last->Calls()) order.push_back(call.name);
  EXPECT_EQ(order, (Lines{"Start", "Abort", "Terminate"}));
}

}  // namespace
}  // namespace qx::test
