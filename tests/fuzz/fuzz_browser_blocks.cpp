// Fuzz target of the blocks the main thread hands the kind-0 browser
// thread: any bytes given as a navigate, frame or element block must be
// refused or read within their length; a block read back is rebuilt and
// must read the same. An element block's start tag goes through the tag
// comparison of the element requests, which must answer a tag as equal
// to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/web/browser_ie.h"
#include "client/web/tag_scan.h"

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
  // An element request block as the session monitor's requests make it:
  // its tag compared with itself and with the value text taken as a tag.
  std::string texts[3];
  if (Read_element_block(data, size, 3, texts)) {
    if (!texts[1].empty() && texts[1][0] == '<' && texts[1].find('>') != std::string::npos) {
      char name[64];
      if (GetTagName(texts[1].c_str(), name, sizeof name) && !Element_tag_matches(texts[1].c_str(), texts[1].c_str(), true))
        std::abort();
    }
    Element_tag_matches(texts[1].c_str(), texts[2].c_str(), true);
    Element_tag_matches(texts[2].c_str(), texts[1].c_str(), false);
  }
  return 0;
}
