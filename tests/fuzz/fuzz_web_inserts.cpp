// Fuzz target of the editor's web page inserts: the bytes as a .wif file,
// as a text file added as an insert, and as the working copy of
// WEBDATA.BIN. Nothing may crash or read past the bytes; an accepted .wif
// insert has a text and a storable place and exports to the same insert;
// every text becomes UTF-8 behind its mark; the set the working copy gives
// writes a file that reads back to the same set.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "desktop/hostprofiles/web_inserts.h"
#include "shared/text/text.h"

using namespace yarrowby;

namespace {

bool Valid_utf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    const int size = Utf8_decode(reinterpret_cast<const BYTE*>(text.data() + at), int(text.size() - at), &code);
    if (size <= 0) return false;
    at += size_t(size);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // A copy of exactly `size` bytes, so that a read past them is seen.
  const std::vector<BYTE> bytes(data, data + size);

  WebInsertItem item;
  if (Decode_wif(bytes.data(), bytes.size(), &item)) {
    if (item.insertText.empty() || item.location < WIL_HEAD_TOP || item.location > WIL_BODY_BOTTOM) std::abort();
    if (item.hostName.size() > kInsertHostNameUnits || item.description.size() > kInsertDescriptionUnits) std::abort();
    const std::vector<BYTE> again = Encode_wif(item);
    WebInsertItem back;
    if (!Decode_wif(again.data(), again.size(), &back) || !Web_insert_equal(back, item)) std::abort();
  }

  const std::string text = Insert_text_to_utf8(std::string(bytes.begin(), bytes.end()));
  if (!text.empty() && text.rfind("\xEF\xBB\xBF", 0) != 0) std::abort();
  const bool utf8Given = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
  if (!utf8Given && !Valid_utf8(text)) std::abort();
  std::u16string description;
  DWORD location = 0;
  Propose_web_insert(text, &description, &location);
  if (description.size() > kInsertDescriptionUnits || (location != WIL_HEAD_BOTTOM && location != WIL_BODY_BOTTOM))
    std::abort();

  WebInsertSet set;
  Decode_web_inserts(bytes.data(), bytes.size(), set);
  const std::vector<BYTE> file = Encode_web_inserts(set);
  WebInsertSet read;
  Decode_web_inserts(file.data(), file.size(), read);
  if (Encode_web_inserts(read) != file) std::abort();
  return 0;
}
