// A RESOURCE.BIN that Lumquist edited and closed, as the client takes it:
// copied from the install folder by the configuration sync, marked for
// the device's processor, loaded as a module, its sound played and its
// bitmap drawn.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/shell/config_sync.h"
#include "shared/log/logging.h"
#include "client/shell/resource_images.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/sounds.h"
#include "desktop/resedit/lumquist_doc.h"
#include "platform/devices/sound.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/support/desktop_test.h"
#include "tests/support/device_test.h"

namespace {

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteHost(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Fixture(const char* name) { return ReadHost(std::string(QX_SOURCE_DIR) + "/tests/fixtures/resedit/" + name); }

WORD MachineOf(const std::string& image) {
  const size_t pe = static_cast<BYTE>(image[60]) | static_cast<BYTE>(image[61]) << 8;
  return static_cast<WORD>(static_cast<BYTE>(image[pe + 4]) | static_cast<BYTE>(image[pe + 5]) << 8);
}

// The data chunk of a PCM WAVE file.
std::string Samples(const std::string& wave) {
  for (size_t at = 12; at + 8 <= wave.size();) {
    const uint32_t size = static_cast<BYTE>(wave[at + 4]) | static_cast<BYTE>(wave[at + 5]) << 8 |
                          static_cast<BYTE>(wave[at + 6]) << 16 | static_cast<uint32_t>(static_cast<BYTE>(wave[at + 7])) << 24;
    if (wave.compare(at, 4, "data") == 0) return wave.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

char* Folder(const char* text) {
  char* folder = static_cast<char*>(std::calloc(260, 1));
  std::strcpy(folder, text);
  return folder;
}

class LumquistClientTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_logging_state();
    Free_folder_names();
    g_pszInstallFolder = Folder("\\Program Files\\Sablirox");
    g_pszConfigFolder = Folder("\\Program Files\\Sablirox\\Config");
    CreateDirectoryW(u"\\Program Files\\Sablirox\\Config", nullptr);
    qx::devices::ResetWaveForTest();
    qx::devices::UseWaveModel(true);
  }
  void TearDown() override {
    qx::devices::ResetWaveForTest();
    Free_folder_names();
    Reset_logging_state();
    DeviceTest::TearDown();
  }

  // RESOURCE.BIN made on the desktop: the template, LOGO and BEEP added,
  // closed; its bytes.
  std::string MadeByLumquist() {
    qx::test::DesktopWorld desktop;
    const std::string folder = qx::test::MakeScratchFolder("lumquist");
    WriteHost(folder + "/RESOURCE.BIN", ReadHost(QX_LUMQUIST_TEMPLATE));
    WriteHost(folder + "/logo.bmp", Fixture("logo.bmp"));
    WriteHost(folder + "/beep.wav", Fixture("beep.wav"));
    CLumquistDoc doc;
    doc.m_strPathName = qx::WidenUtf8(folder + "/RESOURCE.BIN").c_str();
    EXPECT_TRUE(doc.OpenResourceFile()) << CStringA(doc.m_strError).GetString();
    EXPECT_TRUE(doc.AddBitmapResource(qx::WidenUtf8(folder + "/logo.bmp").c_str()).IsEmpty());
    EXPECT_TRUE(doc.AddSoundResource(qx::WidenUtf8(folder + "/beep.wav").c_str()).IsEmpty());
    doc.CloseResourceFile(TRUE);
    return ReadHost(folder + "/RESOURCE.BIN");
  }
};

TEST_F(LumquistClientTest, TheClientLoadsPlaysAndDrawsWhatLumquistWrote) {
  const std::string made = MadeByLumquist();
  ASSERT_GT(made.size(), 2048u);
  EXPECT_EQ(MachineOf(made), 0x1C0);
  // Even a file left at i386 (Lumquist stopped while it was open) is marked
  // for the device by the sync.
  std::string leftOpen = made;
  const size_t pe = static_cast<BYTE>(made[60]) | static_cast<BYTE>(made[61]) << 8;
  leftOpen[pe + 4] = 0x4C;
  leftOpen[pe + 5] = 0x01;
  WriteDeviceFile(u"\\Program Files\\Sablirox\\RESOURCE.BIN", leftOpen);
  Sync_config_files();
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\RESOURCE.BIN"), made);

  HMODULE module = LoadLibraryW(u"\\Program Files\\Sablirox\\Config\\RESOURCE.BIN");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_NE(FindResourceW(module, u"BEEP", u"WAVE"), nullptr);
  FreeLibrary(module);

  WCHAR name[16] = u"beep";
  EXPECT_EQ(Play_resource_wave(name), 1);
  std::string pcm;
  for (const qx::devices::WaveCall& call : qx::devices::TakeWaveCalls())
    if (call.kind == qx::devices::WaveCall::kWrite) pcm += call.pcm;
  EXPECT_EQ(pcm, Samples(Fixture("beep.wav")));

  // LOGO as the picture buttons draw it: the file's top-left pixel first.
  HBITMAP logo = Load_resource_bin_bitmap(u"LOGO");
  ASSERT_NE(logo, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, logo);
  const std::string bmp = Fixture("logo.bmp");
  const size_t topRow = 54 + 23 * 120;  // 24 bits, 40 wide, stored bottom first
  for (int x : {0, 39}) {
    const size_t at = topRow + static_cast<size_t>(x) * 3;
    const uint32_t expected = static_cast<uint32_t>(static_cast<BYTE>(bmp[at + 2])) << 16 |
                              static_cast<uint32_t>(static_cast<BYTE>(bmp[at + 1])) << 8 | static_cast<BYTE>(bmp[at]);
    EXPECT_EQ(qx::gdi::PixelOf(GetPixel(dc, x, 0)), expected) << x;
  }
  SelectObject(dc, old);
  DeleteObject(logo);
  DeleteDC(dc);
}

}  // namespace
