/*
 * Runs Sync_config_files on a device file system and checks which files it copies from the install
 * folder to the Config folder. A test writes sources with Put, syncs, changes one side and syncs
 * again, so the order of these steps is what it tests. Between two syncs the state lives in
 * Config.tim, which holds a 20-byte SHA-1 for each synced file: a source is compared with its
 * record there, not with the copy in use. The folder names, the log and the reported processor are
 * global, so the fixture sets them up and resets them around each test. Fix_resource_machine_type
 * and Digest_file are also called directly.
 */
#include "client/shell/config_sync.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/host_profile_list.h"
#include "client/net/hashes.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_folders.h"
#include "platform/fs/fs.h"
#include "tests/support/device_test.h"

namespace {

using ::testing::HasSubstr;

// These end in a backslash because In() only joins folder and name; the folder globals set in
// SetUp have none.
constexpr char16_t kInstall[] = u"\\Program Files\\Sablirox\\";
constexpr char16_t kConfig[] = u"\\Program Files\\Sablirox\\Config\\";
constexpr char16_t kFlash[] = u"\\Flash\\";

// Gives a zeroed heap buffer of 260 characters (MAX_PATH) for a folder global to hold. The tests
// never free it themselves: that is left to Free_folder_names.
char* FolderString(const char* text) {
  char* folder = static_cast<char*>(std::calloc(260, 1));
  std::strcpy(folder, text);
  return folder;
}

// The record expected for a content. No content stands for twenty zero bytes, not for the SHA-1 of
// an empty input, because Config.tim holds zeros for an empty or missing source.
std::string Sha1Of(const std::string& data) {
  if (data.empty()) return std::string(20, '\0');
  Sha1Context context;
  Sha1_init(&context);
  Sha1_update(&context, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
  BYTE digest[20];
  Sha1_final(digest, &context);
  return std::string(reinterpret_cast<char*>(digest), 20);
}

class ConfigSyncTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_logging_state();
    Set_log_options(LOG_INFO, kLogOff, "\\sync-test.log", 1 << 20, 1);
    // Comes before the two assignments below, which would otherwise overwrite pointers still in
    // use. The flash folder stays unset unless a test calls UseFlashFolder.
    Free_folder_names();
    g_pszInstallFolder = FolderString("\\Program Files\\Sablirox");
    g_pszConfigFolder = FolderString("\\Program Files\\Sablirox\\Config");
    CreateDirectoryW(u"\\Program Files\\Sablirox\\Config", nullptr);
    Free_host_profiles();
  }
  void TearDown() override {
    Free_host_profiles();
    Free_folder_names();
    // One test changes the reported processor; without this the tests after it would mark resource
    // modules for the wrong one.
    qx::sysinfo::ResetReported();
    Reset_logging_state();
    DeviceTest::TearDown();
  }
  void UseFlashFolder() {
    g_pszFlashFolder = FolderString("\\Flash");
    CreateDirectoryW(u"\\Flash", nullptr);
  }
  static std::u16string In(const char16_t* folder, const char16_t* name) {
    return std::u16string(folder) + name;
  }
  void Put(const char16_t* folder, const char16_t* name, const std::string& bytes) {
    WriteDeviceFile(In(folder, name).c_str(), bytes);
  }
  std::string Get(const char16_t* folder, const char16_t* name) {
    return ReadDeviceFile(In(folder, name).c_str());
  }
  bool Has(const char16_t* folder, const char16_t* name) {
    return DeviceFileExists(In(folder, name).c_str());
  }
  // Records follow the order of kSyncedFiles, so Record(1) is bytes 20 to 39. A Config.tim that
  // ends before the record starts makes substr throw.
  std::string Record(int index) { return Get(kConfig, u"Config.tim").substr(size_t(index) * 20, 20); }
  std::string Log() { return ReadDeviceFile(u"\\sync-test.log"); }
};

TEST_F(ConfigSyncTest, FirstStartCopiesEveryPresentFileAndRecordsAllTen) {
  Put(kInstall, u"TERMCFG.BIN", "termcfg");
  Put(kInstall, u"profiles.dat", "[profile]\r\n");
  Put(kInstall, u"WEBDATA.BIN", "web");
  // An empty source is still copied, although its record is the same as that of a missing file.
  Put(kInstall, u"SSHAUTH.DAT", "");
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"TERMCFG.BIN"), "termcfg");
  EXPECT_EQ(Get(kConfig, u"PROFILES.DAT"), "[profile]\r\n");
  EXPECT_EQ(Get(kConfig, u"WEBDATA.BIN"), "web");
  EXPECT_TRUE(Has(kConfig, u"SSHAUTH.DAT"));
  EXPECT_FALSE(Has(kConfig, u"SCRIPTS.BIN"));
  // Ten records of 20 bytes: files that are not there take up their place too, which keeps the
  // index of the others fixed.
  ASSERT_EQ(Get(kConfig, u"Config.tim").size(), 200u);
  EXPECT_EQ(Record(0), Sha1Of("termcfg"));
  EXPECT_EQ(Record(1), Sha1Of("[profile]\r\n"));
  EXPECT_EQ(Record(2), std::string(20, '\0'));
  EXPECT_EQ(Record(6), std::string(20, '\0'));  // empty: no content
  EXPECT_EQ(Record(9), Sha1Of("web"));
  // The copy is named as the docs, the Host Profiles dialog and what the
  // client tells of it name it (it was Config/PROFILES.DAT).
  std::string host;
  // Device paths ignore case, as the reads above show, so only the mapped host path can tell how
  // the copy's name is spelled.
  ASSERT_TRUE(qx::fs::MapPath(In(kConfig, u"profiles.dat").c_str(), host));
  EXPECT_EQ(host.substr(host.rfind('/') + 1), "profiles.dat");
}

TEST_F(ConfigSyncTest, OnlyChangedOrMissingFilesAreCopiedAgain) {
  Put(kInstall, u"TERMCFG.BIN", "v1");
  Put(kInstall, u"SCRIPTS.BIN", "scripts");
  Put(kInstall, u"REFORMAT.BIN", "rules");
  Sync_config_files();
  // The source of this file does not change, so its digest still matches the record and the edit
  // must survive the next sync.
  Put(kConfig, u"SCRIPTS.BIN", "edited on the device");
  Put(kInstall, u"TERMCFG.BIN", "v2");
  // The source is unchanged here as well, but a missing copy is reason enough to copy.
  ASSERT_TRUE(DeleteFileW(In(kConfig, u"REFORMAT.BIN").c_str()));
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"SCRIPTS.BIN"), "edited on the device");
  EXPECT_EQ(Get(kConfig, u"TERMCFG.BIN"), "v2");
  EXPECT_EQ(Record(0), Sha1Of("v2"));
  EXPECT_EQ(Get(kConfig, u"REFORMAT.BIN"), "rules");
}

TEST_F(ConfigSyncTest, AFailedCopyIsTriedAgainAtTheNextStart) {
  Put(kInstall, u"TERMCFG.BIN", "v1");
  Sync_config_files();
  Put(kInstall, u"TERMCFG.BIN", "v2");
  // Share mode 0 keeps everyone else from opening the file while the handle is open, so the sync
  // cannot replace it. The handle is closed before Get reads the file.
  HANDLE held = CreateFileW(In(kConfig, u"TERMCFG.BIN").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Sync_config_files();
  CloseHandle(held);
  EXPECT_EQ(Get(kConfig, u"TERMCFG.BIN"), "v1");
  // The record must stay at v1 after the failure. With the digest of v2 in it, the next sync would
  // see no change and the new file would never arrive.
  EXPECT_EQ(Record(0), Sha1Of("v1"));
  EXPECT_THAT(Log(), HasSubstr("TERMCFG.BIN failed"));
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"TERMCFG.BIN"), "v2");
  EXPECT_EQ(Record(0), Sha1Of("v2"));
}

TEST_F(ConfigSyncTest, AMissingSourceLeavesTheTargetUntilItReturns) {
  Put(kInstall, u"CERTLIST.PEM", "v1");
  Sync_config_files();
  ASSERT_TRUE(DeleteFileW(In(kInstall, u"CERTLIST.PEM").c_str()));
  Put(kConfig, u"CERTLIST.PEM", "kept on the device");
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"CERTLIST.PEM"), "kept on the device");
  // The record is cleared while the source is gone, so whatever comes back counts as changed: v2
  // then replaces the copy kept on the device.
  EXPECT_EQ(Record(4), std::string(20, '\0'));
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"CERTLIST.PEM"), "kept on the device");
  Put(kInstall, u"CERTLIST.PEM", "v2");
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"CERTLIST.PEM"), "v2");
}

TEST_F(ConfigSyncTest, ReadOnlyFilesAreMadeWritableAndCopied) {
  Put(kInstall, u"TERMCFG.BIN", "v1");
  Sync_config_files();
  Put(kInstall, u"TERMCFG.BIN", "v2");
  // Both sides are read-only: the target has to be made writable to be replaced, and the source
  // loses the attribute too, as the last check shows.
  ASSERT_TRUE(SetFileAttributesW(In(kInstall, u"TERMCFG.BIN").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(In(kConfig, u"TERMCFG.BIN").c_str(), FILE_ATTRIBUTE_READONLY));
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"TERMCFG.BIN"), "v2");
  EXPECT_EQ(GetFileAttributesW(In(kInstall, u"TERMCFG.BIN").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(ConfigSyncTest, WithoutConfigTimOnlyMissingFilesAreCopied) {
  Put(kInstall, u"TERMCFG.BIN", "new");
  Put(kInstall, u"SCRIPTS.BIN", "scripts");
  Put(kConfig, u"TERMCFG.BIN", "old");
  // A folder of that name cannot be opened as a file, so there are no records to compare with. An
  // existing copy then cannot be known to be out of date and stays; only absent ones are filled
  // in.
  ASSERT_TRUE(CreateDirectoryW(In(kConfig, u"Config.tim").c_str(), nullptr));
  Sync_config_files();
  EXPECT_EQ(Get(kConfig, u"TERMCFG.BIN"), "old");
  EXPECT_EQ(Get(kConfig, u"SCRIPTS.BIN"), "scripts");
}

TEST_F(ConfigSyncTest, ANewHostCfgsResetsThePerHostFiles) {
  Put(kInstall, u"PROFILES.DAT",
      "[profile]\r\nserver_alias_name=a\r\ntelnet_terminal_type=VT100\r\n"
      "[profile]\r\nserver_alias_name=b\r\ntelnet_terminal_type=VT100\r\n");
  // The first sync finds no record for this file, so it counts as new: HostCfg.bin is deleted and
  // HostDffs.bin is replaced by four zero bytes.
  Put(kInstall, u"HostCfgs.bin", std::string(4, '\0'));
  Put(kInstall, u"TERMCFG.BIN", "t1");
  Put(kConfig, u"HostCfg.bin", "extract");
  Put(kConfig, u"HostDffs.bin", "old differences");
  Sync_config_files();
  EXPECT_FALSE(Has(kConfig, u"HostCfg.bin"));
  EXPECT_EQ(Get(kConfig, u"HostDffs.bin"), std::string(4, '\0'));

  Put(kConfig, u"HostCfg.bin", "extract");
  Put(kConfig, u"HostDffs.bin", "device differences");
  // Another file changes while HostCfgs.bin stays the same, which shows that an ordinary update
  // leaves the per-host files alone.
  Put(kInstall, u"TERMCFG.BIN", "t2");
  Sync_config_files();
  EXPECT_TRUE(Has(kConfig, u"HostCfg.bin"));
  EXPECT_EQ(Get(kConfig, u"HostDffs.bin"), "device differences");
}

TEST_F(ConfigSyncTest, FlashFolderRestoresAColdBootedInstallFolder) {
  UseFlashFolder();
  // The empty profiles file is what marks the install folder as cold booted and starts the restore
  // from flash.
  Put(kInstall, u"PROFILES.DAT", "");
  Put(kInstall, u"TERMCFG.BIN", "lost");
  Put(kInstall, u"SCRIPTS.BIN", "same");
  Put(kFlash, u"PROFILES.DAT", "[profile]\r\n");
  Put(kFlash, u"TERMCFG.BIN", "saved");
  Put(kFlash, u"SCRIPTS.BIN", "same");
  Put(kFlash, u"WEBDATA.BIN", "flash only");
  Sync_config_files();
  EXPECT_EQ(Get(kInstall, u"PROFILES.DAT"), "[profile]\r\n");
  EXPECT_EQ(Get(kInstall, u"TERMCFG.BIN"), "saved");
  // The restore replaces files the install folder already has; one that exists only in flash is
  // not brought in.
  EXPECT_FALSE(Has(kInstall, u"WEBDATA.BIN"));
  // The restore comes before the copying, so the saved file reaches Config in the same call.
  EXPECT_EQ(Get(kConfig, u"TERMCFG.BIN"), "saved");

  // An install folder that still has its profiles is left alone.
  Put(kInstall, u"TERMCFG.BIN", "changed");
  // The profiles restored above are no longer empty, so the flash folder, which still holds
  // "saved", is not used.
  Sync_config_files();
  EXPECT_EQ(Get(kInstall, u"TERMCFG.BIN"), "changed");
}

// Builds the least of a PE file: "MZ", the header's offset at byte 60 with its low byte first, and
// at that offset the signature and the machine type.
std::string PeModule(WORD machine, DWORD headerOffset = 0x40, size_t size = 0x48) {
  std::string bytes(size, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  for (int k = 0; k < 4; ++k) bytes[size_t(60 + k)] = char((headerOffset >> (8 * k)) & 0xFF);
  // The header is written only where all 6 bytes fit. At 0x40 it ends at byte 70 of 72; at 0x43 it
  // would end at 73, so that module gets an offset but no header.
  if (headerOffset + 6 <= size) {
    bytes.replace(headerOffset, 4, std::string("PE\0\0", 4));
    bytes[headerOffset + 4] = char(machine & 0xFF);
    bytes[headerOffset + 5] = char(machine >> 8);
  }
  return bytes;
}

TEST_F(ConfigSyncTest, ResourceModuleIsMarkedForTheDevicesProcessor) {
  Put(kInstall, u"RESOURCE.BIN", PeModule(0x14C));
  Sync_config_files();
  // No architecture has been set yet, so this is the default device: an ARM one, for which the x86
  // machine type 0x14C becomes 0x1C0.
  EXPECT_EQ(Get(kConfig, u"RESOURCE.BIN"), PeModule(0x1C0));

  // The first case goes the other way, from ARM to x86. The other four must come back byte for
  // byte: a file cut inside the offset field, a header one byte too long for the file, an offset
  // far past the end, and a file without "MZ".
  struct Case {
    std::string module;
    WORD architecture;
    std::string expected;
  } cases[] = {
      {PeModule(0x1C0), PROCESSOR_ARCHITECTURE_INTEL, PeModule(0x14C)},
      {PeModule(0x14C).substr(0, 63), PROCESSOR_ARCHITECTURE_ARM, PeModule(0x14C).substr(0, 63)},
      {PeModule(0x14C, 0x43), PROCESSOR_ARCHITECTURE_ARM, PeModule(0x14C, 0x43)},
      {PeModule(0x14C, 0xFFFFFFF0u), PROCESSOR_ARCHITECTURE_ARM, PeModule(0x14C, 0xFFFFFFF0u)},
      {std::string(80, 'x'), PROCESSOR_ARCHITECTURE_ARM, std::string(80, 'x')},
  };
  for (const Case& test : cases) {
    qx::sysinfo::SetReportedArchitecture(test.architecture);
    Put(kConfig, u"R.BIN", test.module);
    Fix_resource_machine_type(In(kConfig, u"R.BIN").c_str());
    EXPECT_EQ(Get(kConfig, u"R.BIN"), test.expected);
  }
  // A missing file leaves nothing to compare; the call only has to return.
  Fix_resource_machine_type(In(kConfig, u"missing.bin").c_str());
}

TEST_F(ConfigSyncTest, OnAFullDiskEveryFileInUseStaysAndThePersonIsTold) {
  for (const char* name : kSyncedFiles) Put(kInstall, qx::Widen(name).c_str(), std::string("old ") + name);
  Sync_config_files();
  // Each new content is longer than the limit of 3 set below ("the new TERMCFG.BIN" has 19 bytes),
  // so no copy can be completed.
  for (const char* name : kSyncedFiles) Put(kInstall, qx::Widen(name).c_str(), std::string("the new ") + name);
  // Drops what the first sync may have shown, so that the boxes checked later come from the full
  // disk alone.
  qx::ui::TakeMessageBoxes();

  qx::fs::SetWriteLimit(3);
  Sync_config_files();
  qx::fs::SetWriteLimit(-1);

  const auto boxes = qx::ui::TakeMessageBoxes();
  for (int index = 0; index < kSyncedFileCount; ++index) {
    const char* name = kSyncedFiles[index];
    EXPECT_EQ(Get(kConfig, qx::Widen(name).c_str()), std::string("old ") + name);
    // The old digest has to stay with the old file; that is why the last sync, with the limit
    // lifted, copies all of them.
    EXPECT_EQ(Record(index), Sha1Of(std::string("old ") + name)) << name;
    // One box has to hold the file's name, the reason and the outcome together; the three spread
    // over several boxes do not count.
    const bool told = std::any_of(boxes.begin(), boxes.end(), [&](const qx::ui::MessageBoxRecord& box) {
      const std::string text = qx::NarrowUtf8(box.text);
      return text.find(std::string("Config/") + name) != std::string::npos &&
             text.find("the disk is full") != std::string::npos &&
             text.find("previous copy is kept") != std::string::npos;
    });
    EXPECT_TRUE(told) << name;
  }
  Sync_config_files();
  for (const char* name : kSyncedFiles) EXPECT_EQ(Get(kConfig, qx::Widen(name).c_str()), std::string("the new ") + name);
}

TEST_F(ConfigSyncTest, DigestReadsFromTheCurrentPosition) {
  Put(kConfig, u"d.bin", "xxabc");
  HANDLE file = CreateFileW(In(kConfig, u"d.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Skips the "xx", so the digest covers "abc" alone. The caller has to set the position, since
  // Digest_file does not rewind.
  SetFilePointer(file, 2, nullptr, FILE_BEGIN);
  BYTE digest[20];
  EXPECT_EQ(Digest_file(file, digest), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 20), Sha1Of("abc"));
  // The first call left the position at the end. The digest is then overwritten with zeros, the
  // same value Config.tim holds for an empty file.
  EXPECT_EQ(Digest_file(file, digest), 0);  // at the end: nothing read
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 20), std::string(20, '\0'));
  CloseHandle(file);
}

}  // namespace
