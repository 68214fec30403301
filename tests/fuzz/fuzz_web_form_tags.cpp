// Fuzz target of the kind-1 browser's form-tag classifier and tag
// comparison: the data split at its first NUL gives two tags, each copied
// into a buffer of exactly its size (with its terminator) so that the
// sanitizer build sees any read past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/web/browser_pie_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t firstLength = split ? static_cast<size_t>(split - data) : size;
  std::vector<char> first(data, data + firstLength);
  first.push_back(0);
  std::vector<char> second;
  if (split) second.assign(split + 1, data + size);
  second.push_back(0);
  const int type = Classify_form_tag(first.data());
  if (type != kPieOther && type != kPieSubmit && type != kPieReset && type != kPieButton && type != kPieCheckBox &&
      type != kPieRadio && type != kPieSelect && type != kPieTextInput && type != kPieTextArea && type != kPieHidden)
    abort();
  if (Classify_form_tag(first.data()) != type) abort();
  (void)Form_tags_equal(first.data(), second.data());
  (void)Tag_agrees_with(first.data(), second.data(), first.data());
  return 0;
}
