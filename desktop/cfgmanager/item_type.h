// Drovel's model of a terminal configuration: the stored records, the items
// of the catalogue that describe them, the value types that turn a record's
// bytes into text and back, the shared table of translated words, and the
// scope test. No window is involved, so tests and fuzz targets link it alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace drovel {

using Text = std::u16string;
using Bytes = std::vector<uint8_t>;

// One stored record: command, subcommand and up to 255 data bytes.
struct CRawType {
  uint8_t command = 0;
  uint8_t subcommand = 0;
  Bytes data;  // its size is the record's length byte
  uint8_t Length() const { return static_cast<uint8_t>(data.size()); }
};

enum ValueType : int32_t {
  kBinary = 0,
  kByte = 1,
  kWord = 2,
  kDWord = 3,
  kString = 4,
  kStringZ = 5,
  kMacro = 6,
  kNoEdit = 7,
  kByteOne = 8,
  kRevBinary = 9,
  kListOrScan = 10,
  kByteList = 11,
  kStringZNoConvert = 12,
  kSignedByte = 13,
};
constexpr int kTypeCount = 14;
// "Binary" ... "SignedByte"; a code outside 0-13 has the empty name.
const char16_t* Type_name(int32_t type);
// The characters the free-entry field accepts; null for any.
const char16_t* GetAllowedChars(int32_t type);

// Message numbers of the validation (strings of the language bundle).
enum : unsigned {
  kMsgNumberTooBig = 61453,
  kMsgMacroKey = 61454,
  kMsgOddDigits = 61455,
  kMsgValueRange = 61456,
  kMsgByteCount = 61458,
  kMsgMacroEscape = 61459,
  kMsgListCount = 61462,
  kMsgTextLength = 61464,
  kMsgZeroInText = 61472,
};

// Why a text was refused: the message and, for the range messages, the
// limits it is filled with.
struct Refusal {
  unsigned message = 0;
  int64_t min = 0;
  int64_t max = 0;
};

struct ItemHelp {
  Text title;
  std::vector<Text> body;
  std::vector<Text> examples;
  std::vector<Text> options;
  Text reference, range, defaultText, copyright;
};

class CItemType {
 public:
  CItemType();  // the fields of an item made without a catalogue element

  uint8_t command = 0;
  uint8_t subcommand = 0;
  Text name;
  Text path;
  Text prompt;
  int32_t type = kBinary;
  Text scope;
  ItemHelp help;
  int32_t max = 0;
  int32_t min = 0;
  int32_t order = 100;
  bool multiple = false;
  bool hidden = false;
  bool required = false;
  Text defaultText;
  // The default is the value of the defaults file (/DEF:, a host's global
  // configuration), not the catalogue's: the help then shows that one.
  bool defaultFromFile = false;
  std::vector<Text> options;
  std::vector<std::unique_ptr<CRawType>> records;

  Text OptionNameToValue(const Text& text) const;
  Text OptionValueToName(const Text& text) const;

  // True when the text is acceptable; otherwise `refusal` (when given)
  // says why.
  bool ValidateValueText(const Text& text, Refusal* refusal = nullptr) const;
  // Replaces the record's bytes with the encoded text (a validated one).
  void ParseValueText(const Text& text, CRawType* record) const;
  Text FormatValueText(const CRawType& record) const;
  Text GetDisplayText(const CRawType& record) const;
  // `emptyDefault` is the translation of "DefaultValue".
  Text GetDefaultDisplayText(const Text& emptyDefault) const;
  std::unique_ptr<CRawType> MakeDefaultRecord() const;
  bool IsDefaultRecord(const CRawType& record) const;
  // The default in normal form: encoded, shown and mapped back to the
  // option value ("007" for a Byte gives "7").
  Text NormalDefault() const;
  // Whether a type code is one the program knows; others act as NoEdit.
  int32_t EffectiveType() const { return type >= 0 && type < kTypeCount ? type : kNoEdit; }
};

// The process's table of translated words: the first text of a key wins,
// and looking up an absent key inserts it empty.
class TranslationTable {
 public:
  void Insert(const Text& key, const Text& text) { table_.emplace(key, text); }
  const Text& Lookup(const Text& key) { return table_[key]; }
  const std::map<Text, Text>& Entries() const { return table_; }
  void Clear() { table_.clear(); }  // tests only: the program never empties it
 private:
  std::map<Text, Text> table_;  // u16string compares code units
};
TranslationTable& Translations();

// Whether `expression` holds for the scope list.
bool IsInScope(const Text& expression, const std::vector<Text>& scopes);

// The decimal number at the start of `text` (blanks and a sign allowed),
// 0 when there is none; as the catalogue's attributes are read.
int64_t Leading_decimal(const Text& text);

Text Widen(const std::string& utf8);
std::string Narrow(const Text& text);

}  // namespace drovel
