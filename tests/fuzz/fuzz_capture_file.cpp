// Fuzz target of screen capture files (.qxtsc), which the designer reads
// from devices: arbitrary bytes read as a file. Every screen that loads
// must hold planes of its own size within the largest screen, and must
// write again and read back to the same cells.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shared/screen/captured_screen.h"

namespace {
int No_box(HWND, const WCHAR*, const WCHAR*, UINT) { return IDOK; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Set_reformat_message_box_hook(No_box);
  ReformatMemoryStream in(data, size);
  const CaptureFileContents file = Read_capture_file(in, nullptr);
  for (const CapturedScreen& screen : file.screens) {
    const size_t cells = static_cast<size_t>(screen.rows) * screen.columns;
    if (cells > kCaptureMaxCells || screen.characters.size() != cells || screen.attributes.size() != cells ||
        screen.combining.size() != cells)
      abort();
    ReformatStringSink out;
    // Names longer than a version-2 record may carry cannot be written as 2.
    if (!Write_captured_screen_record(out, screen, CaptureRowLayout::kCaptureFile, kCaptureVersionNewest)) abort();
    ReformatMemoryStream again(out.bytes.data(), out.bytes.size());
    CapturedScreen back;
    if (Read_captured_screen_record(again, back, CaptureRowLayout::kCaptureFile, true, nullptr) !=
            CaptureReadResult::kRead ||
        back.characters != screen.characters || back.attributes != screen.attributes)
      abort();
  }
  return 0;
}
