// What the reformatter's items share: the record tags of REFORMAT.BIN, the
// host field entry, rectangles, the singly linked item lists, the read-only
// cells a test looks at, and the few services of the program around it
// (script variables, character widths) that the caller passes in.
#pragma once

#include <cstdint>

#include "platform/core/wintypes.h"
#include "shared/screen/screen_cells.h"

// Record tags; a record that has an end tag ends with its start tag + 1.
enum ReformatTag : WORD {
  kTagEndOfFile = 0x0000,
  kTagScreen = 0xFFF0,
  kTagHeader = 0xFF81,
  kTagModifications = 0xFFE1,
  kTagVerificationList = 0xFFD1,
  kTagSupportList = 0xFFB1,
  kTagClosingList = 0xFF61,
  kTagSpeechResultList = 0xFFA3,  // its entries carry the same tag
  kTagGlobalSection = 0xFF91,
  kTagProjectCollection = 0xFFFA,  // the designer's project file; ignored
  kTagProjectCollectionEnd = 0xFFFB,
  // Screen items.
  kTagText = 0xFFE3,
  kTagCopyRegion = 0xFFE5,
  kTagFieldValue = 0xFFE7,
  // Verification tests.
  kTagTextMatches = 0xFFD3,
  kTagField = 0xFFD5,
  kTagCursor = 0xFFD7,
  kTagHostProfile = 0xFFD9,
  kTagTextDifferent = 0xFFDB,
  kTagTextNoChange = 0xFFDD,
  kTagPersistentVariable = 0xFF71,
  kTagNoNewData = 0xFF79,
  // Support actions.
  kTagTtsText = 0xFFB3,
  kTagTtsCopy = 0xFFB5,
  kTagSpeechToText = 0xFFB7,
  kTagScript = 0xFFB9,
  // Closing actions.
  kTagClosingTtsText = 0xFF63,
  kTagClosingScript = 0xFF65,
};

// The cells a text test compares and a text item holds: 133, one more than
// the 132 a text lays out.
constexpr int kReformatCells = 133;
constexpr int kReformatTextCells = 132;

// One input field of the host screen, as the runtime collects them and as
// a field test stores it (12 bytes in the file, little-endian).
struct HostFieldEntry {
  BYTE row;
  BYTE column;
  WORD length;
  WORD attributes;  // 5250: the field's 16-bit word; 3270: the attribute pair; VT/HP: 0
  WORD reserved;
  DWORD kind;       // kHostField*
};
constexpr DWORD kHostField5250 = 1;
constexpr DWORD kHostField3270 = 2;
constexpr DWORD kHostFieldVthp = 3;
constexpr int kHostFieldEntrySize = 12;
constexpr int kMaxHostFields = 100;

// Inclusive cell rectangle; all four -1 when an item has none.
struct ReformatRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
constexpr ReformatRect kNoRegion{-1, -1, -1, -1};

// Head and tail of a singly linked list of items, in the order they were
// appended.
template <class Item>
struct ReformatItemList {
  Item* m_pHead = nullptr;
  Item* m_pTail = nullptr;

  void Append(Item* item) {
    item->m_pNext = nullptr;
    if (m_pTail) m_pTail->m_pNext = item;
    else m_pHead = item;
    m_pTail = item;
  }
  int Count() const {
    int count = 0;
    for (const Item* item = m_pHead; item; item = item->m_pNext) ++count;
    return count;
  }
  bool Empty() const { return m_pHead == nullptr; }
};

// The cells of a screen as the verification tests read them: `count`
// consecutive cells of a plane from (row, column) on, in the plane's own
// order (a row is followed by its terminator cell, then the next row), or
// null when any of them lies outside the plane or the plane is missing.
class ReformatCells {
 public:
  virtual const WORD* Chars(int row, int column, int count) = 0;
  virtual const ScriptingChars* Scripting(int row, int column, int count) = 0;
  virtual const DisplayAttribute* Attributes(int row, int column, int count) = 0;
  // False when the cursor cannot be read.
  virtual bool Cursor(int* row, int* column) = 0;

 protected:
  ~ReformatCells() = default;
};

// Planes held by the caller (row stride columns + 1), as cells.
class ReformatPlaneCells : public ReformatCells {
 public:
  ReformatPlaneCells(const WORD* chars, const ScriptingChars* scripting,
                     const DisplayAttribute* attributes, int rows, int columns, int cursorRow,
                     int cursorColumn)
      : chars_(chars), scripting_(scripting), attributes_(attributes), rows_(rows),
        columns_(columns), cursorRow_(cursorRow), cursorColumn_(cursorColumn) {}
  const WORD* Chars(int row, int column, int count) override;
  const ScriptingChars* Scripting(int row, int column, int count) override;
  const DisplayAttribute* Attributes(int row, int column, int count) override;
  bool Cursor(int* row, int* column) override;

 private:
  // The index of (row, column), or -1 when `count` cells from it do not fit.
  long Index(int row, int column, int count) const;
  const WORD* chars_;
  const ScriptingChars* scripting_;
  const DisplayAttribute* attributes_;
  int rows_;
  int columns_;
  int cursorRow_;
  int cursorColumn_;
};

// A persistent script variable's value as the services give it.
struct ReformatVariable {
  const char* text;  // kind 1
  int32_t number;    // kind 2
  int boolean;       // kind 3
};
constexpr int kVariableString = 1;
constexpr int kVariableNumber = 2;
constexpr int kVariableBoolean = 3;

// What the items need of the program around them. Any member may be null:
// then no variable exists and no character is wide or Thai.
struct ReformatServices {
  void* context;
  // Nonzero when the persistent list of that kind holds the name (ASCII
  // letters folded), with its value.
  int (*findVariable)(void* context, int kind, const char* name, ReformatVariable* value);
  int (*isWideCharacter)(void* context, WCHAR character);
  int (*isThaiConsonant)(void* context, WCHAR character);
  int (*isThaiCellSequence)(void* context, const WCHAR* characters, int count);
};

int Reformat_find_variable(const ReformatServices* services, int kind, const char* name,
                           ReformatVariable* value);
int Reformat_is_wide(const ReformatServices* services, WCHAR character);
int Reformat_is_thai_consonant(const ReformatServices* services, WCHAR character);
int Reformat_is_thai_cell(const ReformatServices* services, const WCHAR* characters, int count);
