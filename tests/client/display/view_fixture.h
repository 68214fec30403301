// A screen view drawing into a visible test window of the headless display,
// with its own terminal configuration, built-in fonts and fresh sessions.
#pragma once

#include <memory>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "shared/reformat/screen_modifications.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/support/device_test.h"

namespace qx::test {

class ScreenViewTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A terminal window of that client size and a view on it, with the
  // configuration applied; the window paints through the view.
  // With a parent the terminal window is its child, as in the client.
  void MakeView(int width = 660, int height = 460, HWND parent = nullptr);
  void DestroyView();
  // Applies the configuration again after a test changed it.
  void Apply() { view_->ApplySettings(config_); }

  // Writes text with one attribute into the host planes (no redraw).
  void Write(int row, int column, const std::u16string& text, DisplayAttribute attribute);
  // The off-screen bitmap, and the window as painted.
  qx::gdi::Image Bitmap();
  qx::gdi::Image Window();
  // Paints the window now (WM_PAINT through the view).
  void Paint();
  // The log written so far.
  std::string Log();
  // A layout that the view shows (it has an item).
  std::unique_ptr<CScreenModifications> Layout(WORD rows, WORD columns, WORD fontSize = 0);
  // Makes session 0 the active one with that emulation.
  void ActiveSession(DWORD emulationType);

  TerminalConfig* config_ = nullptr;
  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  std::unique_ptr<CScreenView> view_;
};

}  // namespace qx::test
