// Fuzz target of the blocks the main thread hands the kind-0 browser
// thread: any bytes given as a navigate, frame or element block must be
// refused or read within their length; a block read back is rebuilt and
// must read the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/web/browser_ie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  NavigateBlockView view;
  if (Read_navigate_block(data, size, &view)) {
    ThreadBlock* again = Build_navigate_block(view.url.c_str(), view.target.c_str(), view.postData, view.postLength);
    NavigateBlockView second;
    if (!again || !Read_navigate_block(again->data, again->size, &second) || second.url != view.url ||
        second.target != view.target || second.postLength != view.postLength)
      std::abort();
    Free_thread_block(again);
  }
  std::u16string url;
  std::string frame;
  Read_frame_block(data, size, &url, &frame);
  std::string texts[3];
  Read_element_block(data, size, 3, texts);
  return 0;
}
