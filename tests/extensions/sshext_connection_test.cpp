// The SSH library's connection as the client polls it: a direct session
// that fails gives its reason as text before the failure is reported,
// however soon it failed.
// libssh comes before the platform's headers (see platform/net/README.md).
#include "extensions/sshext/libssh_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/extension/extension_contract.h"
#include "platform/windows.h"
#include "tests/extensions/bind_export.h"
#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"
#include "tests/support/mapped_libraries.h"

namespace {

class SshConnectionPoll : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    library_ = LoadLibraryW(u"SshExt.dll");
    ASSERT_NE(library_, nullptr);
    Bind_export(library_, "SSH_Initialize", initialize_);
    Bind_export(library_, "SSH_Shutdown", shutdown_);
    Bind_export(library_, "SSH_OpenConnection", open_);
    Bind_export(library_, "SSH_TestConnection", test_);
    Bind_export(library_, "SSH_ReceiveData", receive_);
    Bind_export(library_, "SSH_CloseConnection", close_);
    ASSERT_TRUE(initialize_());
  }
  void TearDown() override {
    if (shutdown_) shutdown_();
    if (library_) FreeLibrary(library_);
    DeviceTest::TearDown();
  }
  HMODULE library_ = nullptr;
  BOOL (*initialize_)() = nullptr;
  void (*shutdown_)() = nullptr;
  void* (*open_)(HWND, const char*, void*, void*, LPARAM, void*, LPARAM) = nullptr;
  int (*test_)(void*) = nullptr;
  int (*receive_)(void*, BYTE*, DWORD, DWORD*) = nullptr;
  void (*close_)(void*) = nullptr;
};

// libssh (and Kerberos with it) is loaded at the first connection, and
// OpenSSL's libcrypto only when the random pool is first fed: a client
// that opens none, but sets the library up as every start does, has loaded
// neither.
TEST_F(SshConnectionPoll, LibsshIsLoadedAtTheFirstConnectionNotBefore) {
  BOOL (*info)(ExtensionInfo*) = nullptr;
  Bind_export(library_, "GetExtensionInfo", info);
  ExtensionInfo about{};
  ASSERT_TRUE(info(&about));
  void (*offer)(UINT, WPARAM, LPARAM) = nullptr;
  Bind_export(library_, "SSH_AddRandomEvent", offer);
  for (int i = 0; i < 200; ++i) offer(WM_CHAR, 'a', i);
  ASSERT_TRUE(qx::test::Library_mapped("SshExt"));
  EXPECT_FALSE(qx::test::Library_mapped("libssh.so")) << qx::test::Mapped_libraries();
  EXPECT_FALSE(qx::test::Library_mapped("libcrypto.so")) << qx::test::Mapped_libraries();
  const char block[] = "HostName\0host\0UserName\0ann\0SshProt\0" "0\0\0";
  void* connection = open_(nullptr, block, nullptr, nullptr, 0, nullptr, 0);
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(qx::test::Eventually([] { return qx::test::Library_mapped("libssh.so"); }));
  close_(connection);
}

// Without libssh a connection fails with the loader's reason.
TEST(LibsshLoading, WithoutTheLibraryTheLoadFailsWithTheLoadersReason) {
  Set_libssh_library_for_test("libqx-no-such-ssh.so.4");
  std::string reason;
  EXPECT_FALSE(Load_libssh(reason));
  EXPECT_NE(reason.find("libqx-no-such-ssh.so.4 could not be loaded: "), std::string::npos) << reason;
  std::string again;
  EXPECT_FALSE(Load_libssh(again));
  EXPECT_EQ(again, reason);
}

TEST_F(SshConnectionPoll, AnEarlyFailureIsReportedOnlyOnceItsReasonWasRead) {
  // SSH-1 only: the thread fails before it connects anywhere.
  const char block[] = "HostName\0host\0UserName\0ann\0SshProt\0" "0\0\0";
  void* connection = open_(nullptr, block, nullptr, nullptr, 0, nullptr, 0);
  ASSERT_NE(connection, nullptr);
  // A read of no bytes tells, without taking any, that the session is over.
  DWORD got = 0;
  BYTE text[256];
  ASSERT_TRUE(qx::test::Eventually([&] { return receive_(connection, text, 0, &got) != 0; }));
  EXPECT_EQ(test_(connection), 0) << "the reason is still to be read";
  ASSERT_EQ(receive_(connection, text, sizeof text, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), got),
            "\r\nThis SSH library speaks only SSH-2; the connection asks for SSH-1 only\r\n");
  EXPECT_EQ(test_(connection), kSshFailed);
  EXPECT_EQ(receive_(connection, text, sizeof text, &got), kSshClosed);
  close_(connection);
}

}  // namespace
