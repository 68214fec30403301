// What the ui tests share: dialog templates written in code, a resource
// module holding them, and a fixture that starts each test clean.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/display/memory_backend.h"
#include "platform/loader/resource_writer.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace qx::test {

// A dialog template in dialog units.
class Template {
 public:
  explicit Template(int cx = 120, int cy = 80, DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME) {
    t_.style = style | DS_SETFONT;
    t_.cx = static_cast<SHORT>(cx);
    t_.cy = static_cast<SHORT>(cy);
    t_.caption = u"Test";
    t_.hasFont = true;
    t_.pointSize = 8;
    t_.typeface = u"Tahoma";
  }
  Template& Caption(std::u16string caption) {
    t_.caption = std::move(caption);
    return *this;
  }
  // Predefined classes by name ("Button", "Edit", ...) or any other class.
  Template& Control(DWORD id, const std::u16string& className, const std::u16string& title, DWORD style,
                    int x = 4, int y = 4, int cx = 40, int cy = 12) {
    qx::resource::DialogControl c;
    c.id = id;
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.x = static_cast<SHORT>(x);
    c.y = static_cast<SHORT>(y);
    c.cx = static_cast<SHORT>(cx);
    c.cy = static_cast<SHORT>(cy);
    static const char16_t* kPredefined[] = {u"Button", u"Edit", u"Static", u"ListBox", u"ScrollBar", u"ComboBox"};
    c.windowClass.kind = qx::resource::TemplateName::Text;
    c.windowClass.text = className;
    for (WORD i = 0; i < 6; ++i)
      if (className == kPredefined[i]) {
        c.windowClass.kind = qx::resource::TemplateName::Ordinal;
        c.windowClass.ordinal = static_cast<WORD>(0x80 + i);
      }
    c.title.kind = qx::resource::TemplateName::Text;
    c.title.text = title;
    t_.controls.push_back(std::move(c));
    return *this;
  }
  const qx::resource::DialogTemplate& Parsed() const { return t_; }
  std::vector<BYTE> Bytes() const {
    std::vector<BYTE> out;
    std::string error;
    EXPECT_TRUE(qx::resource::EncodeDialogTemplate(t_, out, error)) << error;
    return out;
  }

 private:
  qx::resource::DialogTemplate t_;
};

// A key as a person types it, with `held` pressed around it, then all the
// thread's queue holds: each message is offered to `take` first (the
// dialog manager, accelerators), else translated and dispatched.
inline void TypeKey(const std::vector<BYTE>& held, BYTE key, const std::function<bool(MSG&)>& take) {
  for (BYTE k : held) keybd_event(k, 0, 0, 0);
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
  for (BYTE k : held) keybd_event(k, 0, KEYEVENTF_KEYUP, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!take(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
}

// What the screen shows at a point (0xRRGGBB), as the windows painted it
// into the current memory display; all ones without one.
inline uint32_t ScreenPixel(int x, int y) {
  auto* memory = dynamic_cast<qx::display::MemoryBackend*>(&qx::display::Current());
  if (!memory) return 0xFFFFFFFF;
  const SIZE size = memory->ScreenSize();
  qx::display::Surface frame;
  frame.width = size.cx;
  frame.height = size.cy;
  frame.pixels.assign(static_cast<size_t>(size.cx) * size.cy, 0);
  memory->Compose(frame);
  return frame.pixels[static_cast<size_t>(y) * frame.width + x];
}

class UiTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitCommonControls();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    DeviceTest::TearDown();
  }

  // A data-file module holding dialog templates by id (and strings, menus).
  HMODULE Module(const std::vector<std::pair<WORD, Template>>& dialogs,
                 std::vector<qx::resource::ResourceItem> more = {}) {
    for (const auto& [id, t] : dialogs) {
      qx::resource::ResourceItem item;
      item.type = qx::resource::ResourceName::Id(5);
      item.name = qx::resource::ResourceName::Id(id);
      item.language = 0x0409;
      item.data = t.Bytes();
      more.push_back(std::move(item));
    }
    std::vector<BYTE> image;
    std::string error;
    EXPECT_TRUE(qx::resource::BuildResourceModule(more, qx::resource::kMachineArm, image, error)) << error;
    WriteDeviceFile(u"\\Windows\\uitest.sbx", std::string(image.begin(), image.end()));
    module_ = LoadLibraryExW(u"\\Windows\\uitest.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module_, nullptr);
    return module_;
  }

  HMODULE module_ = nullptr;
};

}  // namespace qx::test
