// A host screen for the reformatter's tests: planes with the view's row
// stride (columns + 1), text written into them, the cursor, and the
// read-only cells the verification tests take.
#pragma once

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "shared/reformat/reformat_types.h"

namespace qx::test::reformat {

// Three parallel planes share one index, row * (columns + 1) + column, so on an 80-column screen
// row 1 starts at 81. The extra cell ends its row with a 0 character. Nothing checks the range:
// text put past the last column overwrites that 0 and goes on into the next row.
class HostScreen {
 public:
  HostScreen(int rows, int columns)
      : rows_(rows), columns_(columns), chars_(Size(), u' '), scripting_(Size(), ScriptingChars{0, 0}),
        attributes_(Size(), 7) {
    for (int row = 0; row < rows; ++row) chars_[Index(row, columns)] = 0;
  }

  // Writes characters and attributes together, so text without an attribute of its own sets its
  // cells back to 7. Scripting marks already there stay.
  void Put(int row, int column, const std::u16string& text, DisplayAttribute attribute = 7) {
    for (size_t i = 0; i < text.size(); ++i) {
      chars_[Index(row, column + static_cast<int>(i))] = text[i];
      attributes_[Index(row, column + static_cast<int>(i))] = attribute;
    }
  }
  void Scripting(int row, int column, WORD first, WORD second = 0) {
    scripting_[Index(row, column)] = {first, second};
  }
  void Attribute(int row, int column, DisplayAttribute attribute) { attributes_[Index(row, column)] = attribute; }
  // The cells take the cursor when they are made, so they are made anew here. A pointer that
  // Cells() gave earlier sees the change, because the same member is assigned.
  void Cursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
    cells_ = Make_cells();
  }
  // The pointer is to a member: it lasts as long as the screen and is not the caller's to free.
  ReformatCells* Cells() {
    cells_ = Make_cells();
    return &cells_;
  }
  // What Build_reformatted_screen takes.
  const WORD* Chars() const { return chars_.data(); }
  const ScriptingChars* ScriptingPlane() const { return scripting_.data(); }
  const DisplayAttribute* Attributes() const { return attributes_.data(); }
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 private:
  size_t Size() const { return static_cast<size_t>(rows_) * (columns_ + 1); }
  size_t Index(int row, int column) const { return static_cast<size_t>(row) * (columns_ + 1) + column; }
  ReformatPlaneCells Make_cells() {
    return ReformatPlaneCells(chars_.data(), scripting_.data(), attributes_.data(), rows_, columns_,
                              cursorRow_, cursorColumn_);
  }

  // Rows and columns are declared before the planes, whose initializers call Size(), and cells_
  // comes last because it takes the planes' addresses. Members are initialized in this order.
  int rows_;
  int columns_;
  std::vector<WORD> chars_;
  std::vector<ScriptingChars> scripting_;
  std::vector<DisplayAttribute> attributes_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  ReformatPlaneCells cells_ = Make_cells();
};

// Persistent variables and character classes as a test sets them: wide
// characters are the CJK ideographs, Thai consonants U+0E01-U+0E2E, and a
// consonant joins the vowels and tone marks above and below it.
struct TestServices {
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::pair<std::string, int32_t>> numbers;
  std::vector<std::pair<std::string, int>> booleans;
  // Holds this object's own address as the context, so a copy of the struct would still look up
  // its variables in the source.
  ReformatServices services{this, Find, Wide, Thai_consonant, Thai_cell};

  // The kind picks the list, and names match whatever their case. The first match wins; without
  // one the value is left untouched. A string result points into the list, so it holds until that
  // list is changed.
  static int Find(void* context, int kind, const char* name, ReformatVariable* value) {
    auto* self = static_cast<TestServices*>(context);
    // Comparing the lengths first keeps name[i] within the name.
    auto same = [name](const std::string& other) {
      if (other.size() != std::char_traits<char>::length(name)) return false;
      for (size_t i = 0; i < other.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(other[i])) != std::toupper(static_cast<unsigned char>(name[i])))
          return false;
      return true;
    };
    if (kind == kVariableString)
      for (const auto& [n, v] : self->strings)
        if (same(n)) {
          value->text = v.c_str();
          return 1;
        }
    if (kind == kVariableNumber)
      for (const auto& [n, v] : self->numbers)
        if (same(n)) {
          value->number = v;
          return 1;
        }
    if (kind == kVariableBoolean)
      for (const auto& [n, v] : self->booleans)
        if (same(n)) {
          value->boolean = v;
          return 1;
        }
    return 0;
  }
  static int Wide(void*, WCHAR c) { return c >= 0x4E00 && c <= 0x9FFF; }
  static int Thai_consonant(void*, WCHAR c) { return c >= 0x0E01 && c <= 0x0E2E; }
  // U+0E32 and U+0E33 fall between the ranges: they are vowels that do not count as marks here.
  static bool Thai_mark(WCHAR c) { return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E); }
  // One consonant followed by marks alone, or by nothing, shares a cell. The first character is
  // read without a look at the count, which must therefore be at least 1.
  static int Thai_cell(void*, const WCHAR* c, int count) {
    if (!Thai_consonant(nullptr, c[0])) return 0;
    for (int i = 1; i < count; ++i)
      if (!Thai_mark(c[i])) return 0;
    return 1;
  }
};

}  // namespace qx::test::reformat
