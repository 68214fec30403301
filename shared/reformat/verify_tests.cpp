/*
 * Decides whether a host screen is the expected one by running a list of tests over the inputs in
 * VerifyInputs. Each Test returns 1 or 0 and appends its finding to the log, and Verify_screen
 * combines these results into one verdict. In files, every test is a tagged, versioned record:
 * New_verify_test makes the object for a tag, the base class's Read and Write handle tag and
 * version, and ReadBody and WriteBody handle the rest, so each pair must keep the same field
 * order. The no-change test carries screen cells from one run to the next, which is why a failed
 * verdict resets the whole list.
 */
#include "shared/reformat/verify_tests.h"

#include <algorithm>
#include <cstring>

#include "shared/reformat/reformat_internal.h"
#include "shared/text/text.h"

namespace {

// Room for the screen text of 133 cells with two combining characters each.
constexpr int kScreenTextUnits = 3 * kReformatCells + 1;

// Bounds a stored length before it serves as a loop count over the fixed arrays: -5 becomes 0, and
// anything above kReformatCells becomes kReformatCells. Code that indexes the cell arrays should
// go through this rather than use m_nLength directly.
int Cells(int32_t length) { return std::clamp<int32_t>(length, 0, kReformatCells); }

// The rectangle is ordered left, top, right, bottom with inclusive edges, hence the - 1: row 4,
// column 10, length 5 gives {10, 4, 14, 4}. A length of 0 gives a right edge one less than the
// left.
ReformatRect Row_region(int32_t row, int32_t column, int32_t length) {
  return {column, row, column + length - 1, row};
}

// Used to trim the end of screen text before it is compared with a stored text.
bool Is_trailing_space(WCHAR unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

// The planes of a range: false when the view or one of them cannot be read
// there (the attributes only when `attributes` is asked for).
struct RangeCells {
  // These pointers come from the view and are not freed here. The attributes pointer stays null
  // unless it was asked for, so only a caller that passed true may read it.
  const WORD* chars = nullptr;
  const ScriptingChars* scripting = nullptr;
  const DisplayAttribute* attributes = nullptr;
};
// The pointers are stored before they are checked, so after a false result some may be set and
// others null. Callers use them only after true.
bool Range_cells(ReformatCells* view, int row, int column, int count, bool attributes, RangeCells* cells) {
  if (!view) return false;
  cells->chars = view->Chars(row, column, count);
  cells->scripting = view->Scripting(row, column, count);
  if (attributes) cells->attributes = view->Attributes(row, column, count);
  return cells->chars && cells->scripting && (!attributes || cells->attributes);
}

// A count of 0 compares equal, so a zero-length range that the view can supply matches any other
// zero-length range.
bool Cells_equal(const WORD* a, const WORD* b, int count) {
  return std::equal(a, a + count, b);
}

bool Scripting_equal(const ScriptingChars* a, const ScriptingChars* b, int count) {
  return std::equal(a, a + count, b);
}

}  // namespace

// The body is parsed only once the version word has been accepted, because && stops at the first
// failure. ReadBody can therefore assume the version 1 layout.
bool CVerifyScreenTestBase::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0;
    return Read_version(in, owner, 1, 1, VersionWords(), &version) && ReadBody(in);
  });
}

// Puts the version word 1 in front of the body, inside the tags. A change to any WriteBody layout
// needs a new version here and a matching range in Read, or existing files would be misread.
bool CVerifyScreenTestBase::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] { return Write_u16(out, 1) && WriteBody(out); });
}

// --- Type 0: text matches ----------------------------------------------------

int CVerifyScreenTestTextMatches::Test(const VerifyInputs& inputs, std::string* log) {
  // Three comparisons follow, from characters to combining characters to attribute flags. The
  // first mismatch ends the test with its own message, so the log names only that one. They run
  // over the bounded n, while the messages print m_nLength as stored.
  const int n = Cells(m_nLength);
  RangeCells range;
  if (!Range_cells(inputs.view, m_nRow, m_nColumn, n, true, &range)) {
    Append_log(log, "Text Match:  Error accessing screen buffer.  Test failed.\r\n");
    return 0;
  }
  WCHAR screen[kScreenTextUnits];
  Screen_text(range.chars, range.scripting, n, screen, kScreenTextUnits);
  // The raw cell words are compared, not the strings, which are built only for the log. Marker
  // cells of wide or double-size characters therefore have to match too.
  if (!Cells_equal(range.chars, m_awChars, n)) {
    WCHAR stored[kScreenTextUnits];
    Screen_text(m_awChars, m_aScripting, n, stored, kScreenTextUnits);
    Append_log(log,
               "Text Match:  Screen text \"%ls\" (Row %d, Column %d, Length %d) doesn't match "
               "verification text \"%ls\".  Test failed.\r\n",
               screen, m_nRow, m_nColumn, m_nLength, stored);
    return 0;
  }
  if (!Scripting_equal(range.scripting, m_aScripting, n)) {
    Append_log(log,
               "Text Match:  Scripting characters (Row %d, Column %d, Length %d) don't match.  "
               "Test failed.\r\n",
               m_nRow, m_nColumn, m_nLength);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    // Only the upper 16 bits of the attribute take part: 0x00040007 is compared as 0x0004. A
    // screen that differs only in the low word still passes.
    if (static_cast<WORD>(range.attributes[i] >> 16) != m_awAttributeFlags[i]) {
      Append_log(log,
                 "Text Match:  Attributes (Row %d, Column %d, Length %d) don't match.  Test "
                 "failed.\r\n",
                 m_nRow, m_nColumn, m_nLength);
      return 0;
    }
  }
  Append_log(log,
             "Text Match:  Screen text \"%ls\" (Row %d, Column %d, Length %d) matches "
             "verification text.  Test succeeded.\r\n",
             screen, m_nRow, m_nColumn, m_nLength);
  return 1;
}

ReformatRect CVerifyScreenTestTextMatches::GetRegion(int) const {
  // The view width is ignored because a text range is treated as lying on one row.
  return Row_region(m_nRow, m_nColumn, m_nLength);
}

void CVerifyScreenTestTextMatches::Describe(WCHAR* out, int capacity) const {
  WCHAR stored[kScreenTextUnits];
  Screen_text(m_awChars, m_aScripting, Cells(m_nLength), stored, kScreenTextUnits);
  // Stored positions count from 0 and are shown from 1, so row 0, column 9 reads as "Row 1, Column
  // 10".
  StringCchPrintfW(out, capacity, u"Row %d, Column %d:  Text is \"%ls\" (Length %d)", m_nRow + 1,
                   m_nColumn + 1, stored, m_nLength);
}

CVerifyScreenTestBase* CVerifyScreenTestTextMatches::Clone(VerificationList* owner) const {
  return Clone_item(*this, owner);
}

bool CVerifyScreenTestTextMatches::IsEqual(const CVerifyScreenTestBase* other) const {
  const auto* o = Same_type(this, other);
  const int n = Cells(m_nLength);
  // The lengths are compared before the arrays, so n, taken from this object, is also the right
  // count for the other one by the time the cells are read.
  return o && o->m_nRow == m_nRow && o->m_nColumn == m_nColumn && o->m_nLength == m_nLength &&
         Cells_equal(o->m_awChars, m_awChars, n) && Scripting_equal(o->m_aScripting, m_aScripting, n) &&
         Cells_equal(o->m_awAttributeFlags, m_awAttributeFlags, n);
}

void CVerifyScreenTestTextMatches::Set(int row, int column, int length, const WORD* chars,
                                       const ScriptingChars* scripting, const WORD* attributeFlags) {
  m_nRow = row;
  m_nColumn = column;
  // The length is bounded first because the loop below reads that many entries from each plane
  // passed in. Each non-null plane must hold at least m_nLength elements.
  m_nLength = Cells(length);
  for (int i = 0; i < kReformatCells; ++i) {
    // The loop covers the whole arrays, not just the range, so no cells of an earlier, longer text
    // remain behind it. A null plane is stored as zeros.
    const bool in = i < m_nLength;
    m_awChars[i] = in && chars ? chars[i] : 0;
    m_aScripting[i] = in && scripting ? scripting[i] : ScriptingChars{0, 0};
    m_awAttributeFlags[i] = in && attributeFlags ? attributeFlags[i] : 0;
  }
}

// N characters, N attribute-flag words, then a scripting flag (0, or 2 and
// N pairs of combining characters): the layout this reader has always taken
// and the files hold. The designer's notes describe the same bytes as
// second combining characters, a marker and attribute words; they are not
// read that way.
bool CVerifyScreenTestTextMatches::ReadBody(ReformatStream& in) {
  WORD count = 0;
  if (!Read_position(in, &m_nRow) || !Read_position(in, &m_nColumn) || !Read_u16(in, &count))
    return false;
  // This check must come before the loops, since count comes from the file and indexes the fixed
  // arrays.
  if (count > kReformatCells) return false;
  m_nLength = count;
  for (int i = 0; i < count; ++i) {
    if (!Read_u16(in, &m_awChars[i])) return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!Read_u16(in, &m_awAttributeFlags[i])) return false;
  }
  WORD flag = 0;
  // Any flag other than 0 or 2 rejects the item. With 0 no pairs follow, and m_aScripting is not
  // touched.
  if (!Read_u16(in, &flag) || (flag != 0 && flag != 2)) return false;
  for (int i = 0; flag == 2 && i < count; ++i) {
    if (!Read_u16(in, &m_aScripting[i].first) || !Read_u16(in, &m_aScripting[i].second)) return false;
  }
  return true;
}

bool CVerifyScreenTestTextMatches::WriteBody(ReformatSink& out) const {
  // The same bounded n is written as the count and drives the loops, so the count always agrees
  // with the number of words that follow and passes the check in ReadBody.
  const int n = Cells(m_nLength);
  bool ok = Write_position(out, m_nRow) && Write_position(out, m_nColumn) &&
            Write_u16(out, static_cast<WORD>(n));
  for (int i = 0; ok && i < n; ++i) ok = Write_u16(out, m_awChars[i]);
  for (int i = 0; ok && i < n; ++i) ok = Write_u16(out, m_awAttributeFlags[i]);
  // One cell with a combining character is enough to write pairs for all n cells. For three cells
  // without any, the flag is 0 and nothing follows; with one such cell, the flag is 2 and six
  // words follow.
  const bool scripting = std::any_of(m_aScripting, m_aScripting + n,
                                     [](const ScriptingChars& s) { return s.first || s.second; });
  ok = ok && Write_u16(out, scripting ? 2 : 0);
  for (int i = 0; ok && scripting && i < n; ++i)
    ok = Write_u16(out, m_aScripting[i].first) && Write_u16(out, m_aScripting[i].second);
  return ok;
}

// --- Type 1: field -------------------------------------------------------------

int CVerifyScreenTestField::Test(const VerifyInputs& inputs, std::string* log) {
  const int row = m_field.row, column = m_field.column, length = m_field.length;
  // A null table and a table without a match both fail, but with different messages, which tells a
  // missing field list from a wrong screen.
  if (!inputs.fields) {
    Append_log(log,
               "Field:  No screen fields to match field at row %d, column %d (length %d).  Test "
               "failed.\r\n",
               row, column, length);
    return 0;
  }
  for (int i = 0; i < inputs.fieldCount; ++i) {
    const HostFieldEntry& field = inputs.fields[i];
    // The range check on kind relies on the enumerators from kHostField5250 to kHostFieldVthp
    // being contiguous; entries of other kinds are passed over. Only position and length decide
    // the match: the attributes, reserved word and kind stored in m_field are not compared with
    // the host's entry.
    if (field.kind >= kHostField5250 && field.kind <= kHostFieldVthp && field.row == row &&
        field.column == column && field.length == length) {
      Append_log(log,
                 "Field:  Screen field match found at row %d, column %d (length %d).  Test "
                 "succeeded.\r\n",
                 row, column, length);
      return 1;
    }
  }
  Append_log(log,
             "Field:  No screen fields match field at row %d, column %d (Length %d).  Test "
             "failed.\r\n",
             row, column, length);
  return 0;
}

ReformatRect CVerifyScreenTestField::GetRegion(int viewColumns) const {
  const int row = m_field.row, column = m_field.column, length = m_field.length;
  // A field that runs past the last column continues on the following rows, and its region becomes
  // full-width rows, since one rectangle can't follow the wrapped shape. With 80 columns, a field
  // at row 5, column 70 of length 30 ends 20 cells into the next row: (70 + 30 - 80 - 1) / 80 + 1
  // = 1, giving {0, 5, 79, 6}. Length 10 just fits and stays on one row. A width of 0 or less
  // turns wrapping off.
  if (viewColumns > 0 && column + length > viewColumns) {
    return {0, row, viewColumns - 1, row + (column + length - viewColumns - 1) / viewColumns + 1};
  }
  return Row_region(row, column, length);
}

void CVerifyScreenTestField::Describe(WCHAR* out, int capacity) const {
  StringCchPrintfW(out, capacity, u"Field at Row %d, Column %d, Length %d", m_field.row + 1,
                   m_field.column + 1, m_field.length);
}

CVerifyScreenTestBase* CVerifyScreenTestField::Clone(VerificationList* owner) const {
  return Clone_item(*this, owner);
}

bool CVerifyScreenTestField::IsEqual(const CVerifyScreenTestBase* other) const {
  const auto* o = Same_type(this, other);
  const HostFieldEntry& a = m_field;
  // Stricter than Test: the attributes, reserved word and kind must be equal too, so two tests
  // that accept the same screen can still count as different.
  return o && a.row == o->m_field.row && a.column == o->m_field.column &&
         a.length == o->m_field.length && a.attributes == o->m_field.attributes &&
         a.reserved == o->m_field.reserved && a.kind == o->m_field.kind;
}

bool CVerifyScreenTestField::ReadBody(ReformatStream& in) {
  WORD size = 0;
  BYTE bytes[kHostFieldEntrySize] = {};
  // A record shorter than the full entry is accepted, and its missing bytes stay 0 from the
  // initialiser. A longer one is refused because it would not fit the buffer.
  if (!Read_u16(in, &size) || size > kHostFieldEntrySize || !in.Read(bytes, size)) return false;
  m_field.row = bytes[0];
  m_field.column = bytes[1];
  m_field.length = static_cast<WORD>(bytes[2] | bytes[3] << 8);
  m_field.attributes = static_cast<WORD>(bytes[4] | bytes[5] << 8);
  m_field.reserved = static_cast<WORD>(bytes[6] | bytes[7] << 8);
  // The bytes are combined with the lowest first, independent of the machine's byte order or
  // struct layout. The top byte is cast to DWORD before its shift so that a value of 0x80 or more
  // doesn't move into the sign bit of an int.
  m_field.kind = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | static_cast<DWORD>(bytes[11]) << 24;
  return true;
}

bool CVerifyScreenTestField::WriteBody(ReformatSink& out) const {
  // The size word must equal what follows it: 1 + 1 + 2 + 2 + 2 + 4 = 12 bytes, in the order in
  // which ReadBody takes them apart.
  return Write_u16(out, kHostFieldEntrySize) && Write_u8(out, m_field.row) &&
         Write_u8(out, m_field.column) && Write_u16(out, m_field.length) &&
         Write_u16(out, m_field.attributes) && Write_u16(out, m_field.reserved) &&
         Write_u32(out, m_field.kind);
}

// --- Type 2: cursor ------------------------------------------------------------

int CVerifyScreenTestCursor::Test(const VerifyInputs& inputs, std::string* log) {
  int row = 0, column = 0;
  if (!inputs.view || !inputs.view->Cursor(&row, &column)) {
    Append_log(log, "Cursor:  Error accessing screen buffer.  Test failed.\r\n");
    return 0;
  }
  // The end of each range is exclusive: row 3 with height 2 accepts rows 3 and 4. A height or
  // width of 0 accepts no position. The log prints the inclusive last row and column, hence its -
  // 1.
  const bool inside = row >= m_nRow && row < m_nRow + m_nHeight && column >= m_nColumn &&
                      column < m_nColumn + m_nWidth;
  Append_log(log,
             inside ? "Cursor:  Cursor at row %d, column %d is inside range row %d to %d, column "
                      "%d to %d.  Test succeeded.\r\n"
                    : "Cursor:  Cursor at row %d, column %d is outside range row %d to %d, column "
                      "%d to %d.  Test failed.\r\n",
             row, column, m_nRow, m_nRow + m_nHeight - 1, m_nColumn, m_nColumn + m_nWidth - 1);
  return inside ? 1 : 0;
}

ReformatRect CVerifyScreenTestCursor::GetRegion(int) const {
  // Inclusive edges: row 3, height 2 gives top 3 and bottom 4.
  return {m_nColumn, m_nRow, m_nColumn + m_nWidth - 1, m_nRow + m_nHeight - 1};
}

void CVerifyScreenTestCursor::Describe(WCHAR* out, int capacity) const {
  if (m_nHeight == 1 && m_nWidth == 1) {
    StringCchPrintfW(out, capacity, u"Cursor at Row %d, Column %d", m_nRow + 1, m_nColumn + 1);
  } else {
    // The last row counted from 1 is m_nRow + 1 + m_nHeight - 1, which shortens to m_nRow +
    // m_nHeight: row 3, height 2 is shown as "Row 4" to "Row 5". Columns work the same way.
    StringCchPrintfW(out, capacity, u"Cursor at Row %d, Column %d to Row %d, Column %d", m_nRow + 1,
                     m_nColumn + 1, m_nRow + m_nHeight, m_nColumn + m_nWidth);
  }
}

CVerifyScreenTestBase* CVerifyScreenTestCursor::Clone(VerificationList* owner) const {
  return Clone_item(*this, owner);
}

bool CVerifyScreenTestCursor::IsEqual(const CVerifyScreenTestBase* other) const {
  const auto* o = Same_type(this, other);
  return o && o->m_nRow == m_nRow && o->m_nColumn == m_nColumn && o->m_nHeight == m_nHeight &&
         o->m_nWidth == m_nWidth;
}

bool CVerifyScreenTestCursor::ReadBody(ReformatStream& in) {
  // Height and width are 16-bit in the file but wider in the object, so they are read into WORDs
  // first and stored only when the whole body has been read.
  WORD height = 0, width = 0;
  if (!Read_position(in, &m_nRow) || !Read_position(in, &m_nColumn) || !Read_u16(in, &height) ||
      !Read_u16(in, &width))
    return false;
  m_nHeight = height;
  m_nWidth = width;
  return true;
}

bool CVerifyScreenTestCursor::WriteBody(ReformatSink& out) const {
  return Write_position(out, m_nRow) && Write_position(out, m_nColumn) &&
         Write_u16(out, static_cast<WORD>(m_nHeight)) && Write_u16(out, static_cast<WORD>(m_nWidth));
}

// --- Type 3: host profile ------------------------------------------------------

int CVerifyScreenTestHostProfile::Test(const VerifyInputs& inputs, std::string* log) {
  if (!inputs.hostProfileName) {
    Append_log(log, "Host Profile:  Error accessing Host Profile.  Test failed.\r\n");
    return 0;
  }
  // The profile name must match exactly, including case, unlike the persistent variable's value
  // below.
  if (strcmp(inputs.hostProfileName, m_szName) == 0) {
    Append_log(log, "Host Profile:  Host Profile \"%hs\" matches.  Test succeeded.\r\n", m_szName);
    return 1;
  }
  Append_log(log,
             "Host Profile:  Host Profile \"%hs\" does not match the expected Host Profile of "
             "\"%hs\".  Test failed.\r\n",
             inputs.hostProfileName, m_szName);
  return 0;
}

void CVerifyScreenTestHostProfile::Describe(WCHAR* out, int capacity) const {
  StringCchPrintfW(out, capacity, u"Host Profile: %hs", m_szName);
}

CVerifyScreenTestBase* CVerifyScreenTestHostProfile::Clone(VerificationList* owner) const {
  return Clone_item(*this, owner);
}

bool CVerifyScreenTestHostProfile::IsEqual(const CVerifyScreenTestBase* other) const {
  const auto* o = Same_type(this, other);
  return o && strcmp(o->m_szName, m_szName) == 0;
}

void CVerifyScreenTestHostProfile::SetName(const char* name) {
  Copy_narrow(m_szName, sizeof m_szName, name);
}

bool CVerifyScreenTestHostProfile::ReadBody(ReformatStream& in) {
  // One byte of the array is kept back for the terminator. Read_counted reports failure as a
  // negative result, so an empty name, with result 0, is still accepted.
  return Read_counted(in, sizeof m_szName - 1, m_szName) >= 0;
}

bool CVerifyScreenTestHostProfile::WriteBody(ReformatSink& out) const {
  return Write_counted(out, m_szName);
}

// --- Type 4: text different ------------------------------------------------------

int CVerifyScreenTestTextDifferent::Test(const VerifyInputs& inputs, std::string* log) {
  const int n = Cells(m_nLength);
  RangeCells range;
  // An unreadable range fails the test rather than counting as different text. The attributes are
  // not requested, since only the text matters here.
  if (!Range_cells(inputs.view, m_nRow, m_nColumn, n, false, &range)) {
    Append_log(log, "Text Different:  Error accessing screen buffer.  Test failed.\r\n");
    return 0;
  }
  WCHAR screen[kScreenTextUnits];
  Screen_text(range.chars, range.scripting, n, screen, kScreenTextUnits);
  // Trailing blanks are cut from the screen text only, so "ABC  " is compared as "ABC", and a
  // range of spaces becomes an empty string. That is how an empty m_szText comes to mean "isn't
  // blank", as Describe words it. The stored text is compared as it stands.
  int end = 0;
  while (screen[end]) ++end;
  while (end > 0 && Is_trailing_space(screen[end - 1])) screen[--end] = 0;
  // The result is the reverse of a text match: a difference returns 1, equal text returns 0.
  if (!Same_wide(screen, m_szText)) {
    Append_log(log,
               "Text Different:  Screen text \"%ls\" (Row %d, Column %d, Length %d) doesn't match "
               "verification text \"%ls\".  Test succeeded.\r\n",
               screen, m_nRow, m_nColumn, m_nLength, m_szText);
    return 1;
  }
  Append_log(log,
             "Text Different:  Screen text \"%ls\" (Row %d, Column %d, Length %d) matches "
             "verification text \"%ls\".  Test failed.\r\n",
             screen, m_nRow, m_nColumn, m_nLength, m_szText);
  return 0;
}

ReformatRect CVerifyScreenTestTextDifferent::GetRegion(int) const {
  return Row_region(m_nRow, m_nColumn, m_nLength);
}

void CVerifyScreenTestTextDifferent::Describe(WCHAR* out, int capacity) const {
  if (m_szText[0]) {
    StringCchPrintfW(out, capacity, u"Row %d, Column %d:  Text isn't \"%ls\" (Length %d)", m_nRow + 1,
                     m_nColumn + 1, m_szText, m_nLength);
  } else {
    StringCchPrintfW(out, capacity, u"Row %d, Column %d:  Text isn't blank (Length %d)", m_nRow + 1,
                     m_nColumn + 1, m_nLength);
  }
}

CVerifyScreenTestBase* CVerifyScreenTestTextDifferent::Clone(VerificationList* owner) const {
  return Clone_item(*this, owner);
}

bool CVerifyScreenTestTextDifferent::IsEqual(const CVerifyScreenTestBase* other) const {
  const auto* o = Same_type(this, other);
  return o && o->m_nRow == m_nRow && o->m_nColumn == m_nColumn && o->m_nLength == m_nLength &&
         Same_wide(o->m_szText, m_szText);
}

void CVerifyScreenTestTextDifferent::SetText(const WCHAR* text) {
  Copy_wide(m_szText, static_cast<int>(std::size(m_szText)), text);
}

bool CVerifyScreenTestTextDifferent::ReadBody(ReformatStream& in) {
  WORD length = 0;
  // A length beyond the cell limit rejects the item instead of being shortened. WriteBody bounds
  // the length before writing, so its own output passes this check.
  if (!Read_position(in, &m_nRow) || !Read_position(in, &m_nColumn) || !Read_u16(in, &length) ||
      length > kReformatCells)
    return false;
  m_nLength = length;
  return Read_counted_utf8(in, 1595, m_szText, static_cast<int>(std::size(m_szText)));
}

bool CVerifyScreenTestTextDifferent::WriteBody(ReformatSink& out) const {
  return Write_position(out, m_nRow) && Write_position(out, m_nColumn) &&
         Write_u16(out, static_cast<WORD>(Cells(m_nLength))) && Write_counted_utf16(out, m_szText);
}

// --- Type 5: text no change -----------------------------------------------------

int CVerifyScreenTestTextNoChange::Test(const VerifyInputs& inputs, std::string* log) {
  const int n = Cells(m_nLength);
  RangeCells range;
  if (!Range_cells(inputs.view, m_nRow, m_nColumn, n, false, &range)) {
    Append_log(log, "Text Hasn't Changed:  Error accessing screen buffer.  Test failed.\r\n");
    return 0;
  }
  WCHAR screen[kScreenTextUnits];
  Screen_text(range.chars, range.scripting, n, screen, kScreenTextUnits);
  // The first run has nothing to compare with, so it stores the range and succeeds. Later runs
  // compare against those stored cells, which a match doesn't replace: gradual changes are
  // measured from the first snapshot, not from the previous run.
  if (!m_bSaved) {
    std::copy(range.chars, range.chars + n, m_awSavedChars);
    std::copy(range.scripting, range.scripting + n, m_aSavedScripting);
    m_bSaved = 1;
    Append_log(log,
               "Text Hasn't Changed:  Saving text \"%ls\" (Row %d, Column %d, Length %d) for later "
               "tests.  Test succeeded.\r\n",
               screen, m_nRow, m_nColumn, m_nLength);
    return 1;
  }
  // Characters and combining characters must both be unchanged. Attributes are not looked at, so a
  // change of colour alone passes.
  if (Cells_equal(range.chars, m_awSavedChars, n) && Scripting_equal(range.scripting, m_aSavedScripting, n)) {
    Append_log(log,
               "Text Hasn't Changed:  Text \"%ls\" (Row %d, Column %d, Length %d) matches saved "
               "text.  Test succeeded.\r\n",
               screen, m_nRow, m_nColumn, m_nLength);
    return 1;
  }
  WCHAR saved[kScreenTextUnits];
  Screen_text(m_awSavedChars, m_aSavedScripting, n, saved, kScreenTextUnits);
  Append_log(log,
             "Text Hasn't Changed:  Text \"%ls\" (Row %d, Column %d, Length %d) differs from saved "
             "text \"%ls\".  Test failed.\r\n",
             screen, m_nRow, m_nColumn, m_nLength, saved);
  return 0;
}

ReformatRect CVerifyScreenTestTextNoChange::GetRegion(int) const {
  return Row_region(m_nRow, m_nColumn, m_nLength);
}

void CVerifyScreenTestTextNoChange::Describe(WCHAR* out, int capacity) const {
  StringCchPrintfW(out, capacity, u"Row %d, Column %d:  Text didn't change (Length %d)", m_nRow + 1,
                   m_nColumn + 1, m_nLength);
}

CVerifyScreenTestBase* CVerifyScreenTestTextNoChange::Clone(VerificationList* owner) const {
  auto* copy = Clone_item(*this, owner);
  // The saved cells belong to this object's own runs, so the copy is reset before it is handed
  // out. Clone_item may return null, in which case there is nothing to reset.
  if (copy) copy->Reset();
  return copy;
}

bool CVerifyScreenTestTextNoChange::IsEqual(const CVerifyScreenTestBase* other) const {
  const auto* o = Same_type(this, other);
  // The saved text is left out on purpose of comparing settings: a test that has already run
  // equals a fresh one for the same range.
  return o && o->m_nRow == m_nRow && o->m_nColumn == m_nColumn && o->m_nLength == m_nLength;
}

bool CVerifyScreenTestTextNoChange::ReadBody(ReformatStream& in) {
  WORD length = 0;
  if (!Read_position(in, &m_nRow) || !Read_position(in, &m_nColumn) || !Read_u16(in, &length) ||
      length > kReformatCells)
    return false;
  m_nLength = length;
  return true;
}

bool CVerifyScreenTestTextNoChange::WriteBody(ReformatSink& out) const {
  return Write_position(out, m_nRow) && Write_position(out, m_nColumn) &&
         Write_u16(out, static_cast<WORD>(Cells(m_nLength)));
}

// --- Type 6: persistent variable ------------------------------------------------

int CVerifyScreenTestPersistentVariable::Test(const VerifyInputs& inputs, std::string* log) {
  // Starts empty and stays so when none of the lists knows the name. An unknown variable therefore
  // passes only if the expected value is empty as well.
  char value[sizeof m_szValue] = {};
  ReformatVariable variable{};
  const ReformatServices* services = inputs.services;
  // An empty string counts as no string variable: the number and boolean
  // lists are asked next.
  if (Reformat_find_variable(services, kVariableString, m_szName, &variable) && variable.text &&
      variable.text[0]) {
    Copy_narrow(value, sizeof value, variable.text);
  } else if (Reformat_find_variable(services, kVariableNumber, m_szName, &variable)) {
    // The expected value selects the notation, because the comparison is textual: the number 31
    // becomes "0x1F" when "0x1F" is expected and "31" when "31" is expected. Leading zeros count,
    // so "0x001F" doesn't match 31. The second character is read only after the first is known to
    // be '0', so an empty value is not read past its terminator.
    const bool hex = (m_szValue[0] == '0') && (m_szValue[1] == 'x' || m_szValue[1] == 'X');
    qx_snprintf(value, sizeof value, hex ? "0x%X" : "%d", variable.number);
  } else if (Reformat_find_variable(services, kVariableBoolean, m_szName, &variable)) {
    Copy_narrow(value, sizeof value, variable.boolean ? "TRUE" : "FALSE");
  }
  // Case is ignored, so an expected "true" matches the "TRUE" made above, and "0x1f" matches
  // "0x1F".
  if (Compare_no_case(value, m_szValue) == 0) {
    Append_log(log,
               "Persistent Variable:  Persistent variable %hs has the expected value of \"%hs\".  "
               "Test succeeded.\r\n",
               m_szName, m_szValue);
    return 1;
  }
  Append_log(log,
             "Persistent Variable:  Persistent variable %hs has a value of \"%hs\" instead of the "
             "expected value of \"%hs\".  Test failed.\r\n",
             m_szName, value, m_szValue);
  return 0;
}

void CVerifyScreenTestPersistentVariable::Describe(WCHAR* out, int capacity) const {
  StringCchPrintfW(out, capacity, u"Persistent Variable:  %hs = %hs", m_szName, m_szValue);
}

CVerifyScreenTestBase* CVerifyScreenTestPersistentVariable::Clone(VerificationList* owner) const {
  return Clone_item(*this, owner);
}

bool CVerifyScreenTestPersistentVariable::IsEqual(const CVerifyScreenTestBase* other) const {
  const auto* o = Same_type(this, other);
  // Case matters here, unlike in Test: expected values "true" and "TRUE" behave alike on a screen
  // but make two tests unequal.
  return o && strcmp(o->m_szName, m_szName) == 0 && strcmp(o->m_szValue, m_szValue) == 0;
}

void CVerifyScreenTestPersistentVariable::Set(const char* name, const char* value) {
  Copy_narrow(m_szName, sizeof m_szName, name);
  Copy_narrow(m_szValue, sizeof m_szValue, value);
}

bool CVerifyScreenTestPersistentVariable::ReadBody(ReformatStream& in) {
  return Read_counted(in, sizeof m_szName - 1, m_szName) >= 0 &&
         Read_counted(in, sizeof m_szValue - 1, m_szValue) >= 0;
}

bool CVerifyScreenTestPersistentVariable::WriteBody(ReformatSink& out) const {
  return Write_counted(out, m_szName) && Write_counted(out, m_szValue);
}

// --- Type 7: no server updates ----------------------------------------------------

int CVerifyScreenTestNoNewData::Test(const VerifyInputs& inputs, std::string* log) {
  Append_log(log, inputs.newData ? "No Server Updates:  Test failed.\r\n"
                                 : "No Server Updates:  Test succeeded.\r\n");
  // The flag is inverted: the test succeeds only while no new data is reported.
  return inputs.newData ? 0 : 1;
}

void CVerifyScreenTestNoNewData::Describe(WCHAR* out, int capacity) const {
  StringCchPrintfW(out, capacity, u"No Server Updates");
}

CVerifyScreenTestBase* CVerifyScreenTestNoNewData::Clone(VerificationList* owner) const {
  return Clone_item(*this, owner);
}

bool CVerifyScreenTestNoNewData::IsEqual(const CVerifyScreenTestBase* other) const {
  // The test has no settings to compare, so two of this type are always equal.
  return Same_type(this, other) != nullptr;
}

// --- The list -------------------------------------------------------------------------

CVerifyScreenTestBase* New_verify_test(WORD tag) {
  // Each tag here has to be the one that the class returns from Tag(), or a written item could not
  // be loaded again. The result is null both for an unknown tag and when memory runs out, and a
  // new test type needs a case here.
  switch (tag) {
    case kTagTextMatches: return new (std::nothrow) CVerifyScreenTestTextMatches;
    case kTagField: return new (std::nothrow) CVerifyScreenTestField;
    case kTagCursor: return new (std::nothrow) CVerifyScreenTestCursor;
    case kTagHostProfile: return new (std::nothrow) CVerifyScreenTestHostProfile;
    case kTagTextDifferent: return new (std::nothrow) CVerifyScreenTestTextDifferent;
    case kTagTextNoChange: return new (std::nothrow) CVerifyScreenTestTextNoChange;
    case kTagPersistentVariable: return new (std::nothrow) CVerifyScreenTestPersistentVariable;
    case kTagNoNewData: return new (std::nothrow) CVerifyScreenTestNoNewData;
    default: return nullptr;
  }
}

namespace {

// Reaches every test, including those skipped or not yet run. The list must not be null;
// Verify_screen has checked that before calling.
void Reset_all(VerificationList* list) {
  for (CVerifyScreenTestBase* test = list->m_pHead; test; test = test->m_pNext) test->Reset();
}

}  // namespace

// Cursor tests form one group and host profile tests another, and one pass is enough for each
// group; every other test must pass. With two cursor tests of which one passes, a matching profile
// and a matching text, the result is 1. A null list and an empty list also give 1. The log is
// optional and is cleared first, so it describes this run only.
int Verify_screen(VerificationList* list, const VerifyInputs& inputs, std::string* log) {
  if (log) log->clear();
  if (!list) return 1;
  bool cursorGroup = false, cursorPassed = false;
  bool profileGroup = false, profilePassed = false;
  bool otherTests = false;
  for (CVerifyScreenTestBase* test = list->m_pHead; test; test = test->m_pNext) {
    const int type = test->GetType();
    if (type == kTestCursor || type == kTestHostProfile) {
      // The references select the flags of the test's own group, so the lines below serve both
      // groups.
      bool& group = type == kTestCursor ? cursorGroup : profileGroup;
      bool& passed = type == kTestCursor ? cursorPassed : profilePassed;
      group = true;
      // Once a group has passed, its remaining tests are neither run nor logged. A failure before
      // that is logged but decides nothing yet, since a later alternative may still pass.
      if (passed) continue;
      if (log) log->push_back('\t');
      if (test->Test(inputs, log)) passed = true;
      continue;
    }
    otherTests = true;
    if (log) log->push_back('\t');
    // The first failure outside the two groups settles the verdict, so the rest of the list is not
    // run. The list is reset on this early return just as it is at the end.
    if (!test->Test(inputs, log)) {
      Append_log(log, "\tVerification test failed.\r\n");
      Reset_all(list);
      return 0;
    }
  }
  // A group counts only if the list holds at least one test of it. Without profile tests the
  // second half is true, and the cursor tests alone decide the first.
  bool verdict = !(cursorGroup && !cursorPassed) && !(profileGroup && !profilePassed);
  // A matching profile says nothing about the screen's content, so it can't carry the verdict
  // alone: a list with just one matching profile gives 0, and adding a cursor test that passes
  // gives 1.
  if (profilePassed && !cursorGroup && !otherTests) {
    verdict = false;
    Append_log(log, "\tOnly Host Profile matched, so verification test is insufficient.\r\n");
  }
  Append_log(log, verdict ? "\tVerification test succeeded.\r\n" : "\tVerification test failed.\r\n");
  // After success the tests keep their state, so text saved in this run is compared in the next
  // one.
  if (!verdict) Reset_all(list);
  return verdict ? 1 : 0;
}

int Load_verification_list(VerificationList* list, ReformatStream& in, HWND owner, int withTags) {
  // The first callback makes the object for each tag, and the second tells the user about an item
  // that isn't recognised. It captures the window handle by value to use as the message box's
  // owner.
  return Load_item_list(
      list, list, in, owner, withTags, kTagVerificationList, "screen verifications were",
      [](WORD tag) { return New_verify_test(tag); },
      [owner] {
        Reformat_message_box(owner,
                             u"An unrecognized item was detected while loading the Screen "
                             u"Reformatting information.\nThis file may have been created with a "
                             u"newer version of the Gridmorph.",
                             u"Gridmorph Error", MB_OK | MB_ICONEXCLAMATION);
      });
}

int Write_verification_list(const VerificationList* list, ReformatSink& out, int withTags) {
  // The list tag must stay the same as the one Load_verification_list expects.
  return Write_item_list(list, out, withTags, kTagVerificationList);
}

void Clear_verification_list(VerificationList* list) { Clear_item_list(list); }
