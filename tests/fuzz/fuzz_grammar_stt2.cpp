// Fuzz target of the designer's reader of grammar.gcf in the STT2 layout:
// arbitrary bytes, and the same bytes behind a valid header, give names
// that are offered once each, fit the name limit, leave out
// "__dynamic_empty__", and are no more than the bytes could hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_grammar_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Smallest entry: three lengths and a sub-entry count.
  Check_grammar_names(Read_stt2_grammars(bytes), bytes.size(), 16);
  const std::string framed = Grammar_header("Quorvane STT2 Collection", true) + bytes;
  const std::vector<GrammarName> names = Read_stt2_grammars(framed);
  Check_grammar_names(names, framed.size(), 16);
  for (const GrammarName& name : names)
    if (name.attributeMode) abort();
  return 0;
}
