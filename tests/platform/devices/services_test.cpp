// Device services through the core library's exports, as programs bind
// them by name, over the service model and its test controls.
#include "platform/devices/services.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace {

using GetHandle = HANDLE (*)(LPWSTR, LPWSTR, DWORD*);
using Activate = HANDLE (*)(LPCWSTR, DWORD);
using Deregister = BOOL (*)(HANDLE);

// Every test starts with one registered service: key Services\Abc, prefix ABC, index 1, library
// abc.dll. Tests reach the service calls through pointers looked up by name in Coredll.dll, so a
// missing export fails the set-up and not the link.
class ServicesTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::devices::ResetServices();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Services\\Abc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD index = 1;
    // Sizes are in bytes and include the terminator: "ABC" is 4 UTF-16 units, so 8 bytes, and
    // "abc.dll" is 8 units, so 16.
    RegSetValueExW(key, u"Prefix", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"ABC"), 8);
    RegSetValueExW(key, u"Index", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), 4);
    RegSetValueExW(key, u"Dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc.dll"), 16);
    RegCloseKey(key);
    library_ = LoadLibraryW(u"Coredll.dll");
    ASSERT_NE(library_, nullptr);
    getHandle_ = reinterpret_cast<GetHandle>(GetProcAddress(library_, "GetServiceHandle"));
    activate_ = reinterpret_cast<Activate>(GetProcAddress(library_, "ActivateService"));
    deregister_ = reinterpret_cast<Deregister>(GetProcAddress(library_, "DeregisterService"));
    ASSERT_TRUE(getHandle_ && activate_ && deregister_);
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT in SetUp, when the library may not have been
    // loaded.
    if (library_) FreeLibrary(library_);
    qx::devices::ResetServices();
    DeviceTest::TearDown();
  }
  HMODULE library_ = nullptr;
  GetHandle getHandle_ = nullptr;
  Activate activate_ = nullptr;
  Deregister deregister_ = nullptr;
};

TEST_F(ServicesTest, StartFindAndStopByDeviceName) {
  // Prefix ABC and index 1 form the device name. The lower-case spelling must find the service
  // too.
  std::u16string name = u"abc1:";
  EXPECT_EQ(getHandle_(name.data(), nullptr, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
  HANDLE started = activate_(u"Abc", 0);
  ASSERT_NE(started, nullptr);
  WCHAR dll[4] = {};
  // The count is in characters, so 4 leaves room for "abc" and the terminator.
  DWORD chars = 4;
  EXPECT_EQ(getHandle_(name.data(), dll, &chars), started);
  EXPECT_EQ(std::u16string(dll), u"abc");  // cut to the buffer
  // A second start is refused; it does not hand back the running service's handle.
  EXPECT_EQ(activate_(u"Abc", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  EXPECT_TRUE(deregister_(started));
  EXPECT_FALSE(deregister_(started));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(qx::devices::RunningServices().empty());
}

TEST_F(ServicesTest, TestControlsRefuseAndRun) {
  struct Case {
    const char16_t* key;
    DWORD refusal;
    DWORD error;
  } cases[] = {
      {u"Abc", 0x4c9, 0x4c9},
      {u"Missing", 0, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Only the first case sets a refusal, whose code must come back through GetLastError. The
    // second fails because no such key was registered.
    if (c.refusal) qx::devices::RefuseServiceActivation(c.key, c.refusal);
    EXPECT_EQ(activate_(c.key, 0), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // This service has no registry key; the control alone makes it findable by name.
  qx::devices::RunService(u"XYZ2:");
  std::u16string name = u"XYZ2:";
  HANDLE running = getHandle_(name.data(), nullptr, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  qx::devices::RefuseServiceRemoval(u"xyz2:", ERROR_BUSY);
  EXPECT_FALSE(deregister_(running));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  // An error of 0 lifts the refusal. The refused removal left the service running, so the same
  // handle still works.
  qx::devices::RefuseServiceRemoval(u"xyz2:", 0);
  EXPECT_TRUE(deregister_(running));
}

}  // namespace
