// What the two grammar.gcf fuzz targets check of the names read.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "desktop/reformatdesign/speech_grammar.h"

// A header of the layout with a count far beyond what follows.
inline std::string Grammar_header(const char* signature, bool stt2) {
  std::string header(signature);
  header.resize(28, '\0');
  const auto number = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(value >> (8 * i)));
  };
  number(1);
  if (stt2) number(0);
  number(0xFFFFFFFFu);
  return header;
}

inline void Check_grammar_names(const std::vector<GrammarName>& names, size_t bytes, size_t smallestEntry) {
  if (names.size() > bytes / smallestEntry) abort();
  std::set<std::u16string> seen;
  for (const GrammarName& name : names) {
    if (name.name.size() > 510) abort();
    if (!seen.insert(name.name).second) abort();
  }
}
