// What the request workers put in front of a person, on the sdl display
// (Xvfb) answered with the desktop's keys: the question before a special
// download is opened, and the certificate dialog a request raises. The
// pictures are kept beside the display's scratch files (download.png,
// worker-certificate.png).
#include <gtest/gtest.h>

#include <thread>

#include "client/web/request_worker.h"
#include "platform/inet/bind_request.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/sdl_person.h"
#include "tests/platform/inet/inet_test.h"

namespace qx::test {
namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class WorkerOnSdl : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    qx::time::UseRealClock();
  }
  void TearDown() override {
    qx::inet::ResetForTest();
    WebTest::TearDown();
  }
  // Binds the URL as the control does, pumping this thread (the browser's
  // window's) until the result.
  HRESULT Fetch(const std::string& url, std::string* body = nullptr) {
    qx::inet::BindRequest* request = qx::inet::BindRequest::Create({});
    HRESULT result = E_FAIL;
    {
      qx::inet::BindingRecorder recorder;
      EXPECT_EQ(recorder.Start(qx::WidenUtf8(url).c_str(), request), S_OK);
      EXPECT_TRUE(recorder.Wait(30000));
      result = recorder.Result();
      if (body) *body = recorder.Body();
    }
    request->Release();
    return result;
  }
  SdlDesktop* desktop_ = nullptr;
};

void Set_text(HKEY root, const char16_t* key, const char16_t* text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), ERROR_SUCCESS);
  RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 DWORD((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
}

TEST_F(WorkerOnSdl, ThePersonDeclinesToOpenADownloadedFile) {
  WebServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  Set_text(HKEY_CLASSES_ROOT, u".qxa", u"QxaFile");
  Set_text(HKEY_CLASSES_ROOT, u"QxaFile\\Shell\\Open\\Command", u"\\Windows\\qxa_viewer.exe %1");
  TestBrowser pocket(2, 1);
  qx::ui::HoldDialogs hold;
  qx::ui::TakeMessageBoxes();
  // No is the default: Return answers it.
  std::thread person([this] {
    SdlPerson{desktop_}.Answer(qx::ui::AnyMessageBox(), "download.png", {XK_Return},
                               [](HWND, size_t) { return true; });
  });
  EXPECT_EQ(Fetch(server.Url("/big?size=3000&name=report.qxa")), INET_E_DOWNLOAD_FAILURE);
  std::vector<qx::ui::MessageBoxRecord> boxes;
  qx::inet::PumpMessagesUntil([&] { return !(boxes = qx::ui::TakeMessageBoxes()).empty(); }, 20000);
  person.join();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].answer, IDNO);
  server.Stop();
}

TEST_F(WorkerOnSdl, ThePersonAcceptsACertificateARequestMet) {
  const std::string certs = TestCertificates();
  if (certs.empty()) GTEST_FAIL() << "openssl is not installed (apt-get install openssl)";
  WebServer server;
  ASSERT_TRUE(server.Start({"--tls", "wrongname", "--certs", certs})) << server.Failure();
  TestBrowser browser(1, 0);
  qx::ui::HoldDialogs hold;
  std::thread person([this] {
    HWND dialog = SdlPerson{desktop_}.Answer(qx::ui::ByCaption(qx::inet::kCertificateCaption),
                                             "worker-certificate.png", {});
    if (dialog) qx::ui::ClickButton(dialog, IDYES);
  });
  std::string body;
  EXPECT_EQ(Fetch(server.Url("/hello.html", "https"), &body), S_OK);
  person.join();
  EXPECT_NE(body.find("Hello from the test server."), std::string::npos) << body;
  server.Stop();
}

}  // namespace
}  // namespace qx::test
