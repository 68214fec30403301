// Fuzz target of the designer's reader of grammar.gcf in the data-collection
// layout: arbitrary bytes, and the same bytes behind a valid header, give
// names that are offered once each, fit the name limit, and are no more
// than the bytes could hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_grammar_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Smallest entry: three lengths.
  Check_grammar_names(Read_data_collection_grammars(bytes), bytes.size(), 12);
  const std::string framed = Grammar_header("Quorvane Data Collection", false) + bytes;
  Check_grammar_names(Read_data_collection_grammars(framed), framed.size(), 12);
  return 0;
}
