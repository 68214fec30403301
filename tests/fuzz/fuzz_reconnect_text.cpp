// Fuzz target of a Ferrogate server's reconnect string as typed: the bytes
// as UTF-16 text checked and decoded, and the bytes themselves shown in
// both forms. Nothing may crash; the check and the decoder agree on every
// text they both read whole; whatever is shown has no blank at its ends,
// fits the edit and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shared/hostprofile/ferrogate_text.h"

namespace {

void Shown_reads_back(const BYTE* bytes, int length) {
  for (bool everyByte : {false, true}) {
    const std::u16string shown = Escape_reconnect_string(bytes, length, everyByte);
    if (shown.size() > 3u * kReconnectStringSize) std::abort();
    if (!shown.empty() && (shown.front() == u' ' || shown.back() == u' ')) std::abort();
    int position = 0, count = 0;
    if (Check_reconnect_string(shown, &position, &count) != ReconnectParse::kOk) std::abort();
    BYTE again[kReconnectStringSize];
    int againLength = 0;
    if (Parse_reconnect_string(shown, again, &againLength, &position) != ReconnectParse::kOk) std::abort();
    const int expected = length < kReconnectStringSize ? length : kReconnectStringSize;
    if (againLength != expected || count != expected) std::abort();
    for (int k = 0; k < expected; ++k)
      if (again[k] != bytes[k]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t k = 0; k + 1 < size; k += 2) text += char16_t(data[k] | (data[k + 1] << 8));
  int position = 0, count = 0;
  const ReconnectParse checked = Check_reconnect_string(text, &position, &count);
  BYTE bytes[kReconnectStringSize];
  int length = 0, parsedAt = 0;
  const ReconnectParse parsed = Parse_reconnect_string(text, bytes, &length, &parsedAt);
  if (checked == ReconnectParse::kOk && (parsed != ReconnectParse::kOk || length != count)) std::abort();
  if (parsed == ReconnectParse::kOk && checked != ReconnectParse::kOk) std::abort();
  // A fault both reach is the same fault at the same place.
  if ((parsed == ReconnectParse::kBadEscape || parsed == ReconnectParse::kWideCharacter) &&
      (checked != parsed || parsedAt != position))
    std::abort();
  if (parsed == ReconnectParse::kOk) Shown_reads_back(bytes, length);
  Shown_reads_back(data, int(size < 600 ? size : 600));
  return 0;
}
