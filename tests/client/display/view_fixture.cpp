/*
 * Builds and tears down a real view in a headless window for each test, and gives the tests ways
 * to write cells, paint and capture pixels. MakeView ties window and view together through one
 * file-level pointer, which the window procedure uses to pass WM_PAINT on to the view. Cells
 * written into the planes reach the bitmap only when the view redraws, and the window when it is
 * painted. SetUp has to run before MakeView, as it registers the window class and creates the
 * configuration the view is given.
 */
#include "tests/client/display/view_fixture.h"

#include "client/emulation/codepage.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "platform/windows.h"

namespace qx::test {
namespace {

// The view that receives paint messages, one at a time. While it is null, painting falls to the
// default procedure.
CScreenView* g_paintedView = nullptr;

LRESULT Terminal_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && g_paintedView) {
    RECT parts[qx::window::kMaxInvalidParts];
    // The separate rectangles have to be fetched before BeginPaint, which validates the update
    // region and leaves only the bounding rcPaint.
    const int partCount = qx::window::GetUpdateRects(window, parts, qx::window::kMaxInvalidParts);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    g_paintedView->OnPaint(dc, paint.rcPaint, parts, partCount);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ScreenViewTest::SetUp() {
  DeviceTest::SetUp();
  Reset_logging_state();
  Set_log_options(LOG_VERBOSE, kLogOff, "\\view-test.log", 1 << 22, 1);
  qx::window::ResetForTest();
  qx::gdi::ResetForTest();
  Reset_session_runtime();
  Release_code_page_states();
  config_ = Create_terminal_config();
  ASSERT_NE(config_, nullptr);
  Fail_plane_allocations_after(-1);
  Set_default_screen_font_face(u"Courier New");
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Terminal_window_proc;
  windowClass.lpszClassName = u"ViewTestTerminal";
  RegisterClassW(&windowClass);
}

void ScreenViewTest::TearDown() {
  // The view goes before the configuration that was applied to it.
  DestroyView();
  Destroy_terminal_config(config_);
  Reset_session_runtime();
  Release_code_page_states();
  Set_default_screen_font_face(nullptr);
  qx::window::ResetForTest();
  qx::gdi::ResetForTest();
  Reset_logging_state();
  DeviceTest::TearDown();
}

// Replaces an earlier view, so a test may call it again for another size. Messages sent during
// window creation find no view yet and get default handling.
void ScreenViewTest::MakeView(int width, int height, HWND parent) {
  DestroyView();
  const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
  window_ = CreateWindowExW(0, u"ViewTestTerminal", u"", style, 0, 0, width, height, parent,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  view_ = std::make_unique<CScreenView>(&instance_, window_);
  g_paintedView = view_.get();
  view_->ApplySettings(config_);
}

void ScreenViewTest::DestroyView() {
  // Cleared first, so that a paint message during destruction can't reach a deleted view. Calling
  // this with nothing created does no harm.
  g_paintedView = nullptr;
  view_.reset();
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
}

void ScreenViewTest::Write(int row, int column, const std::u16string& text,
                           DisplayAttribute attribute) {
  // No range check here: the caller keeps the row and the whole text inside the grid.
  for (size_t i = 0; i < text.size(); ++i) {
    *view_->GetCharCell(row, column + static_cast<int>(i)) = text[i];
    *view_->GetAttributeCell(row, column + static_cast<int>(i)) = attribute;
  }
}

qx::gdi::Image ScreenViewTest::Bitmap() {
  qx::gdi::Image image;
  qx::gdi::CaptureBitmap(view_->GetOffscreenBitmap(), image);
  return image;
}

qx::gdi::Image ScreenViewTest::Window() {
  qx::gdi::Image image;
  qx::gdi::CaptureWindow(window_, image);
  return image;
}

void ScreenViewTest::Paint() {
  InvalidateRect(window_, nullptr, FALSE);
  // Sends WM_PAINT at once instead of leaving it queued, so a capture right after this sees the
  // finished window.
  UpdateWindow(window_);
}

std::string ScreenViewTest::Log() { return ReadDeviceFile(u"\\view-test.log"); }

std::unique_ptr<CScreenModifications> ScreenViewTest::Layout(WORD rows, WORD columns, WORD fontSize) {
  auto layout = std::make_unique<CScreenModifications>();
  layout->SetSize(rows, columns, fontSize);
  // An empty text: shown, and draws nothing over the blank grid.
  layout->AddItem(new CReformatActionText);
  return layout;
}

void ScreenViewTest::ActiveSession(DWORD emulationType) {
  // Allocates only when session 0 has no record, so existing records keep their contents apart
  // from the type.
  if (!g_pSessions[0]) Alloc_session_records();
  g_nActiveSession = 0;
  g_pSessions[0]->type = emulationType;
}

}  // namespace qx::test
