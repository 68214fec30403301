// Builds grammar.gcf, the engine's grammar collection, from JSGF files:
//   grammar_pack <output> <name>=<file> ...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/collection/data_collection.h"

int main(int argc, char** argv) {
  // An output name alone is accepted and gives a collection of no entries.
  if (argc < 2) {
    std::cerr << "usage: grammar_pack output name=file ...\n";
    return 2;
  }
  std::vector<std::string> names, sources;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equal = argument.find('=');
    // The first '=' splits: a=b=c is name a, file b=c.
    std::ifstream file(equal == std::string::npos ? "" : argument.substr(equal + 1), std::ios::binary);
    if (!file) {
      std::cerr << "grammar_pack: cannot read " << argument << "\n";
      return 1;
    }
    std::ostringstream text;
    // An empty file sets text's failbit, yet str() still gives an empty source.
    text << file.rdbuf();
    names.push_back(argument.substr(0, equal));
    sources.push_back(text.str());
  }
  std::vector<CollectionEntry> entries;
  for (size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], {}, sources[i]});
  // Opened only once every input has been read, so an unreadable one leaves an earlier output as
  // it was.
  std::ofstream out(argv[1], std::ios::binary);
  out << Write_data_collection(entries);
  return out ? 0 : 1;
}
