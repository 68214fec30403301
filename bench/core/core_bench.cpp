// Formatting and code-page conversion: every log line and every screen
// update of a session goes through them.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/codepage.h"
#include "platform/core/format.h"

namespace {

// The narrow %S takes the UTF-16 string, so this also times a width conversion inside the format.
// The text comes to 49 characters, ending in 0000BEEF, well within the buffer.
void BM_FormatNarrowLogLine(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {
    int n = qx_snprintf(buffer, sizeof buffer, "%s %04u-%02u-%02u %02u:%02u:%02u.%03u | %S %08lX",
                        "IN", 2024u, 5u, 17u, 13u, 4u, 59u, 123u, u"session one",
                        static_cast<DWORD>(0xBEEF));
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FormatNarrowLogLine);

// The size passed is 128 characters, not bytes. In this wide format %s takes UTF-16 and %hs the
// narrow host name.
void BM_FormatWideMenuText(benchmark::State& state) {
  WCHAR buffer[128];
  for (auto _ : state) {
    int n = qx_snwprintf(buffer, 128, u"%s Session &%d%s: %hs", u"Disconnect", 1, u" (SSH)",
                         "host.example.com");
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FormatWideMenuText);

void BM_FormatFloat(benchmark::State& state) {
  char buffer[64];
  for (auto _ : state) {
    int n = qx_snprintf(buffer, sizeof buffer, "%.2f %e", 1234.5678, 0.000123);
    // Keeps the result in use, so the compiler cannot drop it as dead.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FormatFloat);

// Appends whole pieces, so the text never ends inside a character but may run past `length`: for
// 4096, 205 ASCII pieces of 20 bytes give 4100, and 241 mixed pieces of 17 bytes give 4097.
std::string SampleUtf8(bool ascii, size_t length) {
  std::string text;
  const char* piece = ascii ? "The quick brown fox " : "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC \xE6\x97\xA5\xF0\x9F\x98\x80 ";
  while (text.size() < length) text += piece;
  return text;
}

void BM_Utf8ToWide(benchmark::State& state) {
  const std::string text = SampleUtf8(state.range(0) == 0, 4096);
  // One unit per input byte is always enough: even a four-byte character becomes only two units.
  std::u16string wide(text.size(), u'\0');
  for (auto _ : state) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                static_cast<int>(wide.size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
// 0 converts plain ASCII, 1 the mix of one- to four-byte characters.
BENCHMARK(BM_Utf8ToWide)->Arg(0)->Arg(1);

void BM_WideToUtf8(benchmark::State& state) {
  const std::u16string wide = qx::WidenUtf8(SampleUtf8(state.range(0) == 0, 4096));
  // Three bytes per unit is the worst case; a surrogate pair takes four bytes for its two units.
  std::string text(wide.size() * 3, '\0');
  for (auto _ : state) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                static_cast<int>(text.size()), nullptr, nullptr);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * wide.size() * sizeof(WCHAR));
}
BENCHMARK(BM_WideToUtf8)->Arg(0)->Arg(1);

void BM_Cp1252RoundTrip(benchmark::State& state) {
  std::string text;
  // Cycles through the byte values 32 to 255, leaving out the control codes below 32.
  for (int i = 0; i < 4096; ++i) text += static_cast<char>(32 + i % 224);
  std::u16string wide(text.size(), u'\0');
  for (auto _ : state) {
    MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        static_cast<int>(wide.size()));
    // Writes back over `text`, so each pass converts what the one before produced.
    int n = WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                static_cast<int>(text.size()), nullptr, nullptr);
    benchmark::DoNotOptimize(n);
  }
  // Twice the size, as each byte is converted both ways.
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Cp1252RoundTrip);

void BM_IcuPage932(benchmark::State& state) {
  const std::u16string wide(1024, u'\u65E5');
  // This character takes two bytes in code page 932, so the output fills the 2048 bytes exactly.
  std::string text(wide.size() * 2, '\0');
  for (auto _ : state) {
    int n = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                static_cast<int>(text.size()), nullptr, nullptr);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * wide.size() * sizeof(WCHAR));
}
BENCHMARK(BM_IcuPage932);

}  // namespace
