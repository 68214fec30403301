// HTTPS certificates, credentials and the proxy through InternetErrorDlg's
// dialogs, driven by automation as a person would answer them.
#include <fstream>
#include <thread>

#include "tests/platform/inet/inet_test.h"

namespace qx::test {
namespace {

// Sends requests to local test servers until a certificate, a server or a proxy stands in the way,
// then answers InternetErrorDlg and sends again. A bad certificate shows as the error of the send,
// while a password challenge is a send that succeeds with status 401 or 407. AskOnWorker raises
// the dialog and a lambda works its controls. ERROR_INTERNET_FORCE_RETRY then means the same
// request handle can be sent again, and ERROR_CANCELLED that the person declined. Trusted
// authorities outlast a session, so a test that needs them gone has to reset them.
constexpr DWORD kIgnoreBits = 0x3380;

class DialogTest : public InetTest {
 protected:
  // The base is set up first, since the servers come from it. The failure is a fatal one, so
  // without certificates the test body does not run.
  void SetUp() override {
    InetTest::SetUp();
    certs_ = TestCertificates();
    if (certs_.empty()) GTEST_FAIL() << "python3 or openssl is not installed (apt-get install python3 openssl)";
  }
  // The certificate is chosen by name from the set in certs_. Servers started earlier keep
  // running, so a test can hold several references at once.
  WebServer& ServeTls(const char* certificate) { return Serve({"--tls", certificate, "--certs", certs_}); }

  // Both variables start with a value: size tells the call how large the buffer is, and flags at 0
  // reads as no flag set if nothing is written.
  DWORD SecurityFlags(HINTERNET request) {
    DWORD flags = 0, size = sizeof flags;
    EXPECT_TRUE(InternetQueryOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size));
    return flags;
  }

  std::string certs_;
};

// A single problem gives its own error number, while two together give
// ERROR_INTERNET_SEC_CERT_ERRORS: "wrongname" with the authority trusted is only a wrong name, and
// without that trust is also an unknown issuer. "selfsigned" stays ERROR_INTERNET_INVALID_CA even
// with ca.pem trusted, because that authority did not issue it.
TEST_F(DialogTest, EachCertificateProblemHasItsErrorNumber) {
  const struct {
    const char* certificate;
    bool trustAuthority;
    DWORD error;
  } cases[] = {
      {"good", true, 0},
      {"good", false, ERROR_INTERNET_INVALID_CA},
      {"selfsigned", true, ERROR_INTERNET_INVALID_CA},
      {"expired", true, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {"wrongname", true, ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {"wrongname", false, ERROR_INTERNET_SEC_CERT_ERRORS},
  };
  for (const auto& c : cases) {
    // Drops the trust given in the row before. Without it the second row would still trust ca.pem
    // from the first, and "good" would pass where ERROR_INTERNET_INVALID_CA is expected.
    qx::inet::ResetForTest();
    if (c.trustAuthority) {
      ASSERT_TRUE(qx::inet::TrustCertificateAuthority(certs_ + "/ca.pem"));
    }
    WebServer& server = ServeTls(c.certificate);
    HINTERNET session = Open(true);
    HINTERNET request = Request(session, server.Port(), u"/hello.html", INTERNET_FLAG_SECURE);
    EXPECT_EQ(Send(request), c.error) << c.certificate << " " << c.trustAuthority;
    if (c.error == 0) {
      std::string body;
      EXPECT_EQ(ReadAll(request, body), 0u);
      EXPECT_NE(body.find("Hello from the test server"), std::string::npos);
      EXPECT_EQ(SecurityFlags(request) & SECURITY_FLAG_SECURE, SECURITY_FLAG_SECURE);
    }
    InternetCloseHandle(session);
  }
}

// Ignore flags alone accept nothing: only the key a person accepted for
// the host passes, and another certificate of the same host is refused.
TEST_F(DialogTest, AcceptingACertificateAcceptsThatCertificateOnly) {
  WebServer& first = ServeTls("selfsigned");
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, first.Port(), u"/hello.html",
                              INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID |
                                  INTERNET_FLAG_IGNORE_CERT_DATE_INVALID);
  DWORD ignore = kIgnoreBits;
  // The ignore bits are set before the first send, on top of the flags given at opening, so the
  // refusal that follows shows they do not stand in for a person's answer.
  ASSERT_TRUE(InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore));
  EXPECT_EQ(Send(request), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));

  std::string fingerprint = ProgramOutput({"openssl", "x509", "-noout", "-fingerprint", "-sha1", "-in",
                                        certs_ + "/selfsigned.pem"});
  // Keeps what lies between the '=' and the line end of openssl's "name=AA:BB:..." output. With no
  // '=' in it, find gives npos, npos + 1 wraps to 0 and the whole text stays, so the comparison in
  // the dialog fails instead of substr throwing.
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  fingerprint = fingerprint.substr(0, fingerprint.find('\n'));
  // The error passed is the one for several problems, though the send reported only the issuer.
  // The dialog still names that one problem, so its text follows the certificate and not the
  // number passed in.
  DWORD answer = AskOnWorker(request, ERROR_INTERNET_SEC_CERT_ERRORS, qx::inet::kCertificateCaption, [&](HWND d) {
    EXPECT_EQ(qx::ui::ControlText(d, qx::inet::kDialogProblemText),
              u"Not issued by a trusted authority.");
    EXPECT_EQ(qx::ui::ControlText(d, qx::inet::kDialogSubject), u"CN=localhost");
    // Subject and issuer are equal because the certificate signed itself.
    EXPECT_EQ(qx::ui::ControlText(d, qx::inet::kDialogIssuer), u"CN=localhost");
    EXPECT_NE(qx::ui::ControlText(d, qx::inet::kDialogValidTo).find(u"GMT"), std::u16string::npos);
    std::u16string shown = qx::ui::ControlText(d, qx::inet::kDialogFingerprint);
    std::replace(shown.begin(), shown.end(), u' ', u':');  // shown in pairs that wrap
    EXPECT_EQ(std::string(shown.begin(), shown.end()), fingerprint);
    EXPECT_TRUE(qx::ui::ClickButton(d, IDYES));
  });
  EXPECT_EQ(answer, static_cast<DWORD>(ERROR_INTERNET_FORCE_RETRY));
  // Comparing with the whole mask asks for all of its bits; a plain test for non-zero would pass
  // with one.
  EXPECT_EQ(SecurityFlags(request) & kIgnoreBits, kIgnoreBits);
  EXPECT_EQ(Send(request), 0u);  // the caller sends again on the same handle
  EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "200");

  // Later requests to the host carry the flags and pass without a dialog...
  HINTERNET later = Request(session, first.Port(), u"/sized",
                            INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID);
  EXPECT_EQ(Send(later), 0u);
  // ...but the same host with another certificate is refused again.
  WebServer& second = ServeTls("selfsigned2");
  HINTERNET other = Request(session, second.Port(), u"/hello.html",
                            INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID);
  // Gives this request the same bits as the first one had, leaving the certificate as the
  // difference that gets it refused.
  ASSERT_TRUE(InternetSetOptionW(other, INTERNET_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore));
  EXPECT_EQ(Send(other), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
  // Refusing it in the dialog cancels.
  answer = AskOnWorker(other, ERROR_INTERNET_SEC_CERT_ERRORS, qx::inet::kCertificateCaption,
                       [](HWND d) { EXPECT_TRUE(qx::ui::ClickButton(d, IDNO)); });
  EXPECT_EQ(answer, static_cast<DWORD>(ERROR_CANCELLED));
  InternetCloseHandle(session);
}

TEST_F(DialogTest, CredentialsDialogAnswersAServersChallenge) {
  WebServer& server = Serve({});
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server.Port(), u"/auth/basic");
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "401");
  DWORD answer = AskOnWorker(request, ERROR_INTERNET_INCORRECT_PASSWORD, qx::inet::kCredentialsCaption,
                             [](HWND d) { EXPECT_TRUE(qx::ui::ClickButton(d, IDCANCEL)); });
  // Cancelling does not use up the challenge: the same request is asked about again below and can
  // still be answered.
  EXPECT_EQ(answer, static_cast<DWORD>(ERROR_CANCELLED));
  answer = AskOnWorker(request, ERROR_INTERNET_INCORRECT_PASSWORD, qx::inet::kCredentialsCaption, [](HWND d) {
    std::u16string site = qx::ui::ControlText(d, qx::inet::kDialogSiteText);
    EXPECT_NE(site.find(u"127.0.0.1"), std::u16string::npos);
    EXPECT_NE(site.find(u"sablirox"), std::u16string::npos);  // the realm
    qx::ui::TypeText(d, qx::inet::kDialogUserName, u"ada");
    qx::ui::TypeText(d, qx::inet::kDialogPassword, u"secret");
    EXPECT_TRUE(qx::ui::ClickButton(d, IDOK));
  });
  EXPECT_EQ(answer, static_cast<DWORD>(ERROR_INTERNET_FORCE_RETRY));
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "200");
  std::string body;
  EXPECT_EQ(ReadAll(request, body), 0u);
  // The whole body is compared, so nothing of the earlier 401 answer may be left in front of the
  // page.
  EXPECT_EQ(body, "<html><body>welcome</body></html>");
  InternetCloseHandle(session);
}

TEST_F(DialogTest, ProxyCredentialsComeFromTheDialog) {
  WebServer& origin = Serve({});
  WebServer& secureOrigin = ServeTls("good");
  WebServer& proxy = Serve({"--proxy"});
  ASSERT_TRUE(qx::inet::TrustCertificateAuthority(certs_ + "/ca.pem"));
  const std::string port = std::to_string(proxy.Port());
  std::u16string address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
  // Each round opens its own session, and the second must meet 407 again although the first
  // already gave the password.
  for (bool secure : {false, true}) {
    HINTERNET session = InternetOpenW(u"test", INTERNET_OPEN_TYPE_PROXY, address.c_str(), u"<local>",
                                      INTERNET_FLAG_ASYNC);
    // The session is asynchronous, so the recorder has to be in place before the first send for
    // its completion to be seen.
    InternetSetStatusCallbackW(session, StatusRecorder::Callback);
    HINTERNET request = Request(session, secure ? secureOrigin.Port() : origin.Port(), u"/hello.html",
                                secure ? INTERNET_FLAG_SECURE : 0);
    ASSERT_EQ(Send(request), 0u) << secure;
    // The 407 is the proxy's own answer, which also shows that the "<local>" bypass did not lead
    // the request around it.
    EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "407") << secure;
    DWORD answer = AskOnWorker(request, ERROR_INTERNET_INCORRECT_PASSWORD, qx::inet::kCredentialsCaption, [](HWND d) {
      // The word "Proxy" tells this dialog from the one for a server's challenge, which uses the
      // same caption and controls.
      EXPECT_NE(qx::ui::ControlText(d, qx::inet::kDialogSiteText).find(u"Proxy"), std::u16string::npos);
      qx::ui::TypeText(d, qx::inet::kDialogUserName, u"ada");
      qx::ui::TypeText(d, qx::inet::kDialogPassword, u"secret");
      qx::ui::ClickButton(d, IDOK);
    });
    EXPECT_EQ(answer, static_cast<DWORD>(ERROR_INTERNET_FORCE_RETRY));
    ASSERT_EQ(Send(request), 0u);
    EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "200") << secure;
    std::string body;
    EXPECT_EQ(ReadAll(request, body), 0u);
    EXPECT_NE(body.find("Hello from the test server"), std::string::npos) << secure;
    InternetCloseHandle(session);
  }
  bool authorised = false;
  for (const auto& logged : proxy.Requests())
    authorised = authorised || logged.raw.find("Proxy-Authorization: Basic YWRhOnNlY3JldA==") != std::string::npos;
  EXPECT_TRUE(authorised);
  // The plain round sent twice, but the proxy answered the first with 407 itself. The secure round
  // went to secureOrigin and does not count here.
  EXPECT_EQ(origin.Requests().size(), 1u);  // only the authorised request got through
}

TEST_F(DialogTest, OtherErrorsGetTheAnswersTheCallersRelyOn) {
  WebServer& server = Serve({});
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server.Port(), u"/auth/basic");
  // Leaves the request with an unanswered challenge, which the password calls below ask about.
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(InternetErrorDlg(nullptr, request, ERROR_INTERNET_NAME_NOT_RESOLVED, kErrorDialogFlags, nullptr),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(InternetErrorDlg(nullptr, request, ERROR_INTERNET_CANNOT_CONNECT, kErrorDialogFlags, nullptr),
            static_cast<DWORD>(ERROR_CANCELLED));
  // Nobody attends: the credentials dialog is dismissed, which cancels.
  EXPECT_EQ(InternetErrorDlg(nullptr, request, ERROR_INTERNET_INCORRECT_PASSWORD, kErrorDialogFlags, nullptr),
            static_cast<DWORD>(ERROR_CANCELLED));
  // A queued answer is given without a dialog (the Password Required page).
  qx::inet::QueueErrorDialogAnswer(ERROR_INVALID_HANDLE);
  EXPECT_EQ(InternetErrorDlg(nullptr, request, ERROR_INTERNET_INCORRECT_PASSWORD, kErrorDialogFlags, nullptr),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // One record for each of the four calls above, in their order: index 2 is the dialog that was
  // dismissed, index 3 the queued answer that showed none.
  auto records = qx::inet::TakeErrorDialogs();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_FALSE(records[0].shown);
  EXPECT_TRUE(records[2].shown);
  EXPECT_FALSE(records[3].shown);
  EXPECT_EQ(records[3].answer, static_cast<DWORD>(ERROR_INVALID_HANDLE));
  InternetCloseHandle(session);
}

}  // namespace
}  // namespace qx::test
