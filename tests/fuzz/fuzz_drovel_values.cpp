// Fuzz target of Drovel's value types: for any type code (the 14 and
// others), limits and options, any text is validated; a text that passes
// is encoded, shown, and the shown text validated and encoded again, and
// any stored bytes are shown. Nothing may crash or touch memory outside
// its buffers, no record may exceed 255 bytes, and a value shown from a
// validated one must encode to the same bytes when it validates.
//
// Input: the type byte, min and max (one byte each, signed), a flag byte
// (bit 0: options On=1 and Off=0), then the text as UTF-16 code units
// (two bytes each, low first); the same bytes also serve as stored data.
#include <cstdint>
#include <cstdlib>

#include "desktop/cfgmanager/item_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  drovel::CItemType item;
  item.type = static_cast<int8_t>(data[0]);
  item.min = static_cast<int8_t>(data[1]);
  item.max = static_cast<int8_t>(data[2]);
  if (data[3] & 1) item.options = {u"On=1", u"Off=0", u"Bare"};
  drovel::Text text;
  for (size_t i = 4; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  drovel::CRawType stored;
  stored.data.assign(data + 4, data + size < data + 4 + 255 ? data + size : data + 4 + 255);
  item.GetDisplayText(stored);
  item.defaultText = text;
  item.GetDefaultDisplayText(u"(default)");
  item.NormalDefault();

  drovel::Refusal why;
  if (!item.ValidateValueText(text, &why)) return 0;
  drovel::CRawType record;
  item.ParseValueText(text, &record);
  if (record.data.size() > 255) std::abort();
  const drovel::Text shown = item.GetDisplayText(record);
  if (item.ValidateValueText(shown)) {
    drovel::CRawType again;
    item.ParseValueText(shown, &again);
    if (again.data != record.data) std::abort();
  }
  return 0;
}
