/*
 * Checks how the client holds its extension objects and how one object binds to a library. The
 * manager keeps a list that starts at m_pFirst and runs through m_pNext; it owns what is appended,
 * so the tests create those objects with new and follow their end through a global count of
 * destructions. Fakes stand in where only the list matters, while the binding tests load a real
 * test library and change its answers through its own exports. Those answers belong to the loaded
 * library, so they are set after Initialize, and a test that makes the library stay has to release
 * it itself.
 */
#include "client/peripherals/extension_manager.h"

#include "shared/log/logging.h"
#include "client/shell/static_objects.h"
#include "tests/client/peripherals/scanner_fixture.h"
#include "tests/support/device_test.h"

namespace {

// An interface object of the tests: a fixed type, a loaded flag as given,
// and a count of destructions.
int g_destroyed = 0;
class FakeExtension : public CTelnetExtensionInterface {
 public:
  // Sets the loaded flag directly instead of through Initialize, so no library is involved and a
  // test can have an object that FindExtension must pass over.
  FakeExtension(DWORD type, bool loaded) : type_(type) { m_bLoaded = loaded ? TRUE : FALSE; }
  ~FakeExtension() override { ++g_destroyed; }
  DWORD GetType() override { return type_; }

 private:
  DWORD type_;
};

// Serves as a factory to register and to compare by address. Its objects say type 0 whatever slot
// the factory was put in.
CTelnetExtensionInterface* CreateFake() { return new FakeExtension(0, true); }

using SetFunction = void (*)(uint32_t, int32_t);
using LevelFunction = const uint32_t* (*)();
using CountFunction = int (*)();

class ExtensionManagerTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The count is global and would otherwise carry over from the test before.
    g_destroyed = 0;
  }
  // GetModuleHandleW takes no reference, so asking does not itself keep the library loaded.
  bool TestLibraryLoaded() { return GetModuleHandleW(u"qxtestext.dll") != nullptr; }
  // The library's answers; they last while it stays loaded.
  void SetLibrary(HMODULE module, uint32_t type, int32_t unloadWhenDone) {
    reinterpret_cast<SetFunction>(GetProcAddress(module, "QxTestExtSet"))(type, unloadWhenDone);
  }
};

TEST_F(ExtensionManagerTest, FactorySlotsAreTypesZeroToNine) {
  CExtensionManager manager;
  EXPECT_TRUE(manager.SetFactory(EXTENSION_SPEECH_TO_TEXT, CreateFake));
  EXPECT_EQ(manager.Factory(EXTENSION_SPEECH_TO_TEXT), CreateFake);
  // The slots are 0 to 9, so 10 is the first type outside them. Setting and clearing are refused
  // there, and reading answers null.
  EXPECT_FALSE(manager.SetFactory(10, CreateFake));
  EXPECT_FALSE(manager.ClearFactory(10));
  EXPECT_EQ(manager.Factory(10), nullptr);
  EXPECT_TRUE(manager.ClearFactory(EXTENSION_SPEECH_TO_TEXT));
  EXPECT_EQ(manager.Factory(EXTENSION_SPEECH_TO_TEXT), nullptr);

  // The process's own manager starts with no extensions and no factories.
  EXPECT_EQ(g_ExtensionManager.m_pFirst, nullptr);
  for (DWORD type = 0; type < kExtensionTypeCount; ++type)
    EXPECT_EQ(g_ExtensionManager.Factory(type), nullptr);
}

TEST_F(ExtensionManagerTest, FindSkipsObjectsNotLoadedAndUnloadTakesAllOfAType) {
  CExtensionManager manager;
  auto* scannerA = new FakeExtension(EXTENSION_SCANNER, true);
  auto* device = new FakeExtension(EXTENSION_DEVICE, true);
  auto* scannerOff = new FakeExtension(EXTENSION_SCANNER, false);
  auto* scannerB = new FakeExtension(EXTENSION_SCANNER, true);
  // Appended in the order scannerA, device, scannerOff, scannerB. The index given to FindExtension
  // counts loaded objects of the type in that order: 0 is scannerA, 1 is scannerB since scannerOff
  // is passed over, and 2 finds nothing.
  for (CTelnetExtensionInterface* object : {static_cast<CTelnetExtensionInterface*>(scannerA),
                                            static_cast<CTelnetExtensionInterface*>(device),
                                            static_cast<CTelnetExtensionInterface*>(scannerOff),
                                            static_cast<CTelnetExtensionInterface*>(scannerB)})
    EXPECT_TRUE(manager.Append(object));

  EXPECT_EQ(manager.FindExtension(EXTENSION_SCANNER, 0), scannerA);
  EXPECT_EQ(manager.FindExtension(EXTENSION_SCANNER, 1), scannerB);
  EXPECT_EQ(manager.FindExtension(EXTENSION_SCANNER, 2), nullptr);
  EXPECT_EQ(manager.FindExtension(EXTENSION_DEVICE, 0), device);
  EXPECT_EQ(manager.FindExtension(EXTENSION_NETWORK, 0), nullptr);

  EXPECT_TRUE(manager.UnloadExtensions(EXTENSION_SCANNER));
  // Three, because unloading also takes scannerOff, which finding ignores. The device is left
  // alone in the list, with its link to the removed scannerB gone.
  EXPECT_EQ(g_destroyed, 3);
  EXPECT_EQ(manager.m_pFirst, device);
  EXPECT_EQ(device->m_pNext, nullptr);
  // False when no object of the type was there to unload.
  EXPECT_FALSE(manager.UnloadExtensions(EXTENSION_SCANNER));

  manager.Append(new FakeExtension(EXTENSION_PRINTER, true));
  manager.DestroyExtensions();
  // The three scanners from before, then the device and the printer.
  EXPECT_EQ(g_destroyed, 5);
  EXPECT_EQ(manager.m_pFirst, nullptr);
}

TEST_F(ExtensionManagerTest, TheManagerDestroysWhatItHolds) {
  {
    CExtensionManager manager;
    for (int i = 0; i < 1000; ++i) manager.Append(new FakeExtension(EXTENSION_DEVICE, true));
  }
  // Counted after the inner block, where the manager's destructor has run without any call to
  // DestroyExtensions.
  EXPECT_EQ(g_destroyed, 1000);
}

TEST_F(ExtensionManagerTest, BindingTheCommonExportsOfALibrary) {
  auto* object = new CTelnetExtensionInterface;
  ASSERT_TRUE(object->Initialize(u"qxtestext.dll"));
  ASSERT_TRUE(TestLibraryLoaded());
  HMODULE module = object->m_hModule;
  // Set after Initialize, yet GetType below gives this type, so the object's answer follows the
  // library's. The 1 lets the library go when the object is destroyed, which the last check relies
  // on.
  SetLibrary(module, EXTENSION_DEVICE, 1);
  EXPECT_TRUE(object->m_bLoaded);
  EXPECT_TRUE(object->m_bOwnsModule);
  EXPECT_EQ(object->GetType(), static_cast<DWORD>(EXTENSION_DEVICE));
  ExtensionInfo info = {};
  EXPECT_TRUE(object->GetInfo(&info));
  EXPECT_EQ(info.majorVersion, 1);
  EXPECT_EQ(std::u16string(info.description), u"Test extension");
  auto level = reinterpret_cast<LevelFunction>(GetProcAddress(module, "QxTestExtLoggerLevel"));
  EXPECT_EQ(level(), &g_logConfig.level);  // the live threshold, not a copy
  auto aboutCalls = reinterpret_cast<CountFunction>(GetProcAddress(module, "QxTestExtAboutCalls"));
  EXPECT_TRUE(object->GetAboutPropSheet(nullptr));
  EXPECT_EQ(aboutCalls(), 0);  // only asked whether there is a page
  ExtensionAboutPage page = {};
  EXPECT_TRUE(object->GetAboutPropSheet(&page));
  EXPECT_EQ(aboutCalls(), 1);
  EXPECT_EQ(object->GetPropSheetCount(), 0);  // not exported
  EXPECT_EQ(object->GetPropSheet(1, 2), nullptr);

  CExtensionManager manager;
  // From here the manager owns the object. Destroying it releases the library too, as the object
  // owns its module.
  manager.Append(object);
  EXPECT_EQ(manager.FindExtension(EXTENSION_DEVICE, 0), object);
  manager.DestroyExtensions();
  EXPECT_FALSE(TestLibraryLoaded());
}

TEST_F(ExtensionManagerTest, ALibraryThatAsksToStayIsNeverFreed) {
  auto* object = new CTelnetExtensionInterface;
  ASSERT_TRUE(object->Initialize(u"qxtestext.dll"));
  SetLibrary(object->m_hModule, EXTENSION_SCANNER, 0);
  // Copied before the delete, because the handle is still needed afterwards to reach the library.
  HMODULE module = object->m_hModule;
  delete object;
  EXPECT_TRUE(TestLibraryLoaded());
  SetLibrary(module, EXTENSION_DEVICE, 1);
  // Gives back the reference the deleted object left behind. Without it the library, and the
  // answers set in it, would stay for later tests.
  FreeLibrary(module);
  EXPECT_FALSE(TestLibraryLoaded());
}

TEST_F(ExtensionManagerTest, ALibraryWithoutTheRequiredExportsIsNotLoaded) {
  auto* object = new CTelnetExtensionInterface;
  EXPECT_FALSE(object->Initialize(u"qxtestmodule.dll"));
  EXPECT_FALSE(object->m_bLoaded);
  EXPECT_NE(object->m_hModule, nullptr);  // kept, and released with the object
  EXPECT_EQ(object->GetType(), 0xFFFFFFFFu);
  delete object;
  EXPECT_EQ(GetModuleHandleW(u"qxtestmodule.dll"), nullptr);

  CTelnetExtensionInterface empty;
  // The cast selects the overload that takes a module; a bare nullptr could stand for a name as
  // well.
  EXPECT_FALSE(empty.Initialize(static_cast<HMODULE>(nullptr), TRUE));
  EXPECT_FALSE(empty.Initialize(u"nosuchextension.dll"));
}

// The program folder under the device root holds the libraries as host
// shared objects; the folder scan finds them by their device names.
TEST_F(ExtensionManagerTest, AFolderScanFindsHostLibrariesInTheProgramFolder) {
  const std::string bytes = qx::test::ReadBuiltFile("qxtestext.so");
  // An unread file would make the scan find nothing for the wrong reason, so the test stops here.
  ASSERT_FALSE(bytes.empty());
  WriteDeviceFile(u"\\Program Files\\Sablirox\\qxtestext.so", bytes);
  // The same bytes as the library that is found, so only its name can keep it out of the count.
  // With the text file also passed over, the scan answers 1.
  WriteDeviceFile(u"\\Program Files\\Sablirox\\QXTBAPI.so", bytes);  // on the skip list
  WriteDeviceFile(u"\\Program Files\\Sablirox\\readme.txt", "not a library");

  CExtensionManager manager;
  manager.SetFactory(EXTENSION_DEVICE, CreateFake);
  EXPECT_EQ(manager.LoadExtensions(u"\\Program Files\\Sablirox"), 1);
  ASSERT_NE(manager.m_pFirst, nullptr);
  EXPECT_EQ(manager.m_pFirst->m_pNext, nullptr);
  manager.DestroyExtensions();
}

}  // namespace
