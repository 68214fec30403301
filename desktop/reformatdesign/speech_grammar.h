// The speech engine's grammar collection file (grammar.gcf) as the
// speech-to-text sheet offers its names: where it is found (the speech
// registry values, then the device-install folders) and the names read
// from its two layouts. The readers take bytes; nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/windows.h"

struct GrammarName {
  std::u16string name;
  bool attributeMode = false;  // "#BNF+AM" on the source's first line
};

struct GrammarNames {
  std::vector<GrammarName> names;  // file order, each name once
  bool newerKind = false;          // read as an STT2 collection
};

// A data collection's names with their modes. Reading stops at the first
// entry that is cut short or out of range, keeping what was read; empty
// when the signature or version does not fit.
std::vector<GrammarName> Read_data_collection_grammars(std::string_view bytes);
// An STT2 collection's names (all engine mode), "__dynamic_empty__" left
// out; the same stopping rule.
std::vector<GrammarName> Read_stt2_grammars(std::string_view bytes);
// The data collection's names, else (when it gave none) the STT2 names.
GrammarNames Read_grammar_names(std::string_view bytes);

// The whole file, false when it cannot be opened or is larger than the
// readers take.
bool Read_grammar_file(const std::u16string& path, std::string* bytes);

// Searches `folder` and the folders below it for grammar.gcf, visiting
// each folder once (links that loop are followed no further) and going at
// most `depthLimit` levels down; its full path, or empty.
constexpr int kGrammarSearchDepth = 24;
std::u16string Find_grammar_below(const std::u16string& folder, int depthLimit = kGrammarSearchDepth);

// Where grammar.gcf comes from: the registry values under
// HKLM\SOFTWARE\Quorvane\SpeechToText, then (unless installed for Windows)
// the folders of the program path. `path` empty when none was found;
// `information` the text of "Grammar File Info...".
struct GrammarFileSearch {
  std::u16string programPath;  // the designer's own program path
  bool winInstall = false;     // started with "-WinInstall"
};
void Find_grammar_file(const GrammarFileSearch& search, std::u16string* path, std::u16string* information);
// The same for the running designer.
void Find_grammar_file(std::u16string* path, std::u16string* information);
