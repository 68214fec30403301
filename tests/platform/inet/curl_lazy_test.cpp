// libcurl is loaded at the first fetch, and OpenSSL at the first
// certificate work, not with the platform; a libcurl that cannot be loaded
// then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/inet/curl_calls.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"
#include "tests/support/mapped_libraries.h"

namespace {

// A synchronous GET of port 1 on loopback (refused: an answer only
// libcurl's connect gives); its error, 0 when it succeeded.
DWORD Fetch_refused(HINTERNET session) {
  HINTERNET connect = InternetConnectW(session, u"127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!connect) return GetLastError();
  HINTERNET request = HttpOpenRequestW(connect, u"GET", u"/", nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
  SetLastError(0);
  const DWORD error = request && HttpSendRequestW(request, nullptr, 0, nullptr, 0) ? 0 : GetLastError();
  InternetCloseHandle(connect);
  return error;
}

std::string Last_response_text() {
  DWORD error = 0;
  char16_t text[512] = {};
  DWORD length = 512;
  if (!InternetGetLastResponseInfoW(&error, text, &length)) return "";
  std::string narrow;
  for (DWORD i = 0; i < length && text[i]; ++i) narrow.push_back(static_cast<char>(text[i]));
  return narrow;
}

using CurlLazyTest = qx::test::DeviceTest;

// Linked, a missing libcurl stopped the program at its start with the
// loader's reason; loaded late, each fetch fails with that reason instead,
// and nothing waits for a library that never came. In a process of its
// own: the load happens once a process.
TEST_F(CurlLazyTest, WithoutLibcurlEachFetchFailsWithTheLoadersReasonAndNothingHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qx::inet::SetCurlLibraryForTest("libqx-absent-curl.so.4");
        HINTERNET session = InternetOpenW(u"test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        if (!session) std::exit(2);
        for (int round = 0; round < 2; ++round) {
          if (Fetch_refused(session) == 0) std::exit(3);
          if (Last_response_text().find("libqx-absent-curl.so.4 could not be loaded") == std::string::npos)
            std::exit(4);
        }
        // The cookie jar is libcurl's: without it, nothing is kept.
        InternetSetCookieW(u"http://127.0.0.1/", nullptr, u"a=1; expires=Fri, 01 Jan 2100 00:00:00 GMT");
        char16_t cookie[256] = {};
        DWORD size = 256;
        if (InternetGetCookieW(u"http://127.0.0.1/", nullptr, cookie, &size)) std::exit(5);
        InternetCloseHandle(session);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "libqx-absent-curl.so.4 could not be loaded");
}

// libcurl brought some twenty libraries (TLS, Kerberos, LDAP, SSH) into
// every start of the client, which fetches nothing until a WEB session.
TEST_F(CurlLazyTest, AProgramThatFetchesNothingHasNotLoadedLibcurlAndItsFirstFetchDoes) {
  EXPECT_FALSE(qx::test::Library_mapped("libcurl")) << "the platform library brings libcurl in";
  HINTERNET session = InternetOpenW(u"test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(Fetch_refused(session), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  EXPECT_TRUE(qx::test::Library_mapped("libcurl"));
  InternetCloseHandle(session);
}

// OpenSSL, linked for the certificate check alone, was half the symbol
// lookups of every start. A program that has checked no certificate has not
// loaded it; trusting an authority's file loads it and reads the file.
TEST_F(CurlLazyTest, OpenSslIsLoadedAtTheFirstCertificateWorkNotWithThePlatform) {
  EXPECT_FALSE(qx::test::Library_mapped("libssl.so")) << qx::test::Mapped_libraries();
  EXPECT_FALSE(qx::test::Library_mapped("libcrypto.so")) << qx::test::Mapped_libraries();
  EXPECT_FALSE(qx::inet::TrustCertificateAuthority(QX_FIXTURES_DIR "/web/hello.html"));
  EXPECT_TRUE(qx::inet::TrustCertificateAuthority(QX_FIXTURES_DIR "/web/test_authority.pem"));
  EXPECT_TRUE(qx::test::Library_mapped("libcrypto.so"));
}

}  // namespace
