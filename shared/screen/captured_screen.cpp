/*
 * Turns a screen held in memory into a record of 16-bit and 32-bit values and back, and strings
 * such records into runs for whole files. The writer puts out header, texts, fields and rows in a
 * fixed order that the reader follows step by step, so a change to one needs the same change in
 * the other. The reader fills a screen the caller supplies, and rows absent from the record keep
 * what was there. Read_capture_file relies on this, handing each record a copy of the screen
 * before it in the run.
 */
#include "shared/screen/captured_screen.h"

#include <cstring>

namespace {

constexpr WORD kRowMarkerPresent = 2;
constexpr WORD kRowMarkerAbsent = 0;

// Widened before the multiplication: 65535 x 65535 is 4,294,836,225, too large for the int that
// two WORDs promote to.
size_t Cells(const CapturedScreen& screen) {
  return static_cast<size_t>(screen.rows) * screen.columns;
}

// The first character goes in the low half: 0x0E31 and 0x0E48 give 0x0E480E31. Combining_cell
// undoes this.
DWORD Combining_word(const ScriptingChars& cell) {
  return static_cast<DWORD>(cell.first) | static_cast<DWORD>(cell.second) << 16;
}

ScriptingChars Combining_cell(DWORD word) {
  return ScriptingChars{static_cast<WORD>(word & 0xFFFF), static_cast<WORD>(word >> 16)};
}

// The entry's 12 bytes as the designer keeps them.
void Field_bytes(const CapturedField& field, BYTE* bytes) {
  // Low byte first whatever the machine's own order, so a length of 0x0102 is stored as 02 01. The
  // caller's buffer must hold all 12 bytes even if fewer are written out.
  bytes[0] = field.row;
  bytes[1] = field.column;
  bytes[2] = static_cast<BYTE>(field.length);
  bytes[3] = static_cast<BYTE>(field.length >> 8);
  std::memcpy(bytes + 4, field.data, 4);
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<BYTE>(field.kind >> (8 * i));
}

CapturedField Field_from_bytes(const BYTE* bytes) {
  CapturedField field{};
  field.row = bytes[0];
  field.column = bytes[1];
  field.length = static_cast<WORD>(bytes[2] | bytes[3] << 8);
  std::memcpy(field.data, bytes + 4, 4);
  for (int i = 0; i < 4; ++i) field.kind |= static_cast<DWORD>(bytes[8 + i]) << (8 * i);
  return field;
}

bool Write_text(ReformatSink& out, const std::string& text, size_t limit) {
  return text.size() <= limit && Write_counted(out, text.data(), static_cast<int>(text.size()));
}

// One plane is written in full and the other only when some cell in it is nonzero. In a capture
// file a row of 80 columns takes 2 + 160 + 320 + 2 = 484 bytes, and 320 more with combining
// characters.
bool Write_row(ReformatSink& out, const CapturedScreen& screen, int row, CaptureRowLayout layout) {
  const size_t first = static_cast<size_t>(row) * screen.columns;
  if (!Write_u16(out, static_cast<WORD>(row))) return false;
  for (int c = 0; c < screen.columns; ++c)
    if (!Write_u16(out, screen.characters[first + c])) return false;
  bool anyCombining = false;
  bool anyAttribute = false;
  for (int c = 0; c < screen.columns; ++c) {
    anyCombining |= Combining_word(screen.combining[first + c]) != 0;
    anyAttribute |= screen.attributes[first + c] != 0;
  }
  if (layout == CaptureRowLayout::kCaptureFile) {
    for (int c = 0; c < screen.columns; ++c)
      if (!Write_u32(out, screen.attributes[first + c])) return false;
    if (!Write_u16(out, anyCombining ? kRowMarkerPresent : kRowMarkerAbsent)) return false;
    for (int c = 0; anyCombining && c < screen.columns; ++c) {
      if (!Write_u16(out, screen.combining[first + c].first) || !Write_u16(out, screen.combining[first + c].second))
        return false;
    }
    return true;
  }
  for (int c = 0; c < screen.columns; ++c)
    if (!Write_u32(out, Combining_word(screen.combining[first + c]))) return false;
  if (!Write_u16(out, anyAttribute ? kRowMarkerPresent : kRowMarkerAbsent)) return false;
  for (int c = 0; anyAttribute && c < screen.columns; ++c)
    if (!Write_u32(out, screen.attributes[first + c])) return false;
  return true;
}

// The second half of a row after its characters; false on a short read or
// an unknown marker.
bool Read_row_rest(ReformatStream& in, CapturedScreen& screen, size_t first, CaptureRowLayout layout) {
  WORD marker = 0;
  DWORD word = 0;
  if (layout == CaptureRowLayout::kCaptureFile) {
    for (size_t c = 0; c < screen.columns; ++c) {
      if (!Read_u32(in, &word)) return false;
      screen.attributes[first + c] = word;
    }
    if (!Read_u16(in, &marker)) return false;
    // The loop runs even without the second plane: marker 0 must set the row's cells to zero, or
    // those of the previous screen would show through. An unknown marker does the same and is
    // refused at the end.
    for (size_t c = 0; c < screen.columns; ++c) {
      WORD one = 0;
      WORD two = 0;
      if (marker == kRowMarkerPresent && (!Read_u16(in, &one) || !Read_u16(in, &two))) return false;
      screen.combining[first + c] = ScriptingChars{one, two};
    }
  } else {
    for (size_t c = 0; c < screen.columns; ++c) {
      if (!Read_u32(in, &word)) return false;
      screen.combining[first + c] = Combining_cell(word);
    }
    if (!Read_u16(in, &marker)) return false;
    for (size_t c = 0; c < screen.columns; ++c) {
      word = 0;
      if (marker == kRowMarkerPresent && !Read_u32(in, &word)) return false;
      screen.attributes[first + c] = word;
    }
  }
  return marker == kRowMarkerPresent || marker == kRowMarkerAbsent;
}

// The buffer is sized for the longest limit passed, the comment's. A negative length is a failure;
// otherwise the text ends at its first zero byte or at the length, whichever comes first.
bool Read_text(ReformatStream& in, int limit, std::string* text) {
  char buffer[kCaptureCommentMax + 2];
  const int length = Read_counted(in, limit, buffer);
  if (length < 0) return false;
  text->assign(buffer, strnlen(buffer, static_cast<size_t>(length)));
  return true;
}

}  // namespace

// When a plane has another size all three are refilled with zeros, so they stay the same length,
// as the writer demands.
void CapturedScreen::SizePlanes() {
  const size_t cells = Cells(*this);
  if (characters.size() == cells && combining.size() == cells && attributes.size() == cells) return;
  characters.assign(cells, 0);
  combining.assign(cells, ScriptingChars{0, 0});
  attributes.assign(cells, 0);
}

bool Write_captured_screen_record(ReformatSink& out, const CapturedScreen& screen, CaptureRowLayout layout,
                                  WORD version, const std::vector<int>* rowList) {
  const size_t cells = Cells(screen);
  // These checks come before the first output, so a record refused here leaves the sink untouched.
  // The text limits are tested only as each text is written, so false can also mean that part of a
  // record is already out.
  if (version < 1 || version > kCaptureVersionNewest || cells > kCaptureMaxCells ||
      screen.characters.size() != cells || screen.combining.size() != cells || screen.attributes.size() != cells ||
      screen.fieldEntrySize > kCaptureFieldEntryMax || screen.fields.size() > 0xFFFF)
    return false;
  if (rowList) {
    for (int row : *rowList)
      if (row < 0 || row >= screen.rows) return false;
  }
  if (!Write_u16(out, kCaptureRecordStart) || !Write_u16(out, version)) return false;
  if (version == 3 && (!Write_text(out, screen.name, kCaptureNameMax) ||
                       !Write_text(out, screen.comment, kCaptureCommentMax)))
    return false;
  const WORD head[] = {screen.session, screen.emulation, screen.terminalType};
  for (WORD value : head)
    if (!Write_u16(out, value)) return false;
  for (WORD value : screen.time)
    if (!Write_u16(out, value)) return false;
  if (!Write_u16(out, screen.rows) || !Write_u16(out, screen.columns)) return false;
  if (version > 1 && (!Write_u16(out, screen.visibleRows) || !Write_u16(out, screen.visibleColumns))) return false;
  const WORD tail[] = {screen.cursorRow, screen.cursorColumn, screen.codePage, screen.conversion};
  for (WORD value : tail)
    if (!Write_u16(out, value)) return false;
  if (!Write_text(out, screen.hostProfile, kCaptureTextMax) || !Write_text(out, screen.fontName, kCaptureTextMax))
    return false;
  if (!Write_u16(out, static_cast<WORD>(screen.fields.size()))) return false;
  if (!screen.fields.empty()) {
    if (!Write_u16(out, screen.fieldEntrySize)) return false;
    for (const CapturedField& field : screen.fields) {
      BYTE bytes[kCaptureFieldEntryMax];
      Field_bytes(field, bytes);
      // A shorter entry is the front part of the 12 bytes: size 6 keeps row, column, length and
      // the first two data bytes, and drops kind.
      if (screen.fieldEntrySize && !out.Write(bytes, screen.fieldEntrySize)) return false;
    }
  }
  if (!Write_u16(out, 0)) return false;  // no extra data
  if (rowList) {
    for (int row : *rowList)
      if (!Write_row(out, screen, row, layout)) return false;
  } else {
    for (int row = 0; row < screen.rows; ++row)
      if (!Write_row(out, screen, row, layout)) return false;
  }
  return Write_u16(out, kCaptureRecordEnd);
}

// Values go straight into the screen, so after a result other than kRead it may be half filled and
// should be discarded.
CaptureReadResult Read_captured_screen_record(ReformatStream& in, CapturedScreen& screen, CaptureRowLayout layout,
                                              bool tagged, HWND owner, WORD* following) {
  constexpr CaptureReadResult kBad = CaptureReadResult::kBad;
  WORD value = 0;
  if (tagged && (!Read_u16(in, &value) || value != kCaptureRecordStart)) return kBad;
  WORD version = 0;
  if (!Read_u16(in, &version)) return kBad;
  if (version < 1 || version > kCaptureVersionNewest) {
    Reformat_message_box(owner,
                         u"The screen capture was done with a newer version of Telnet.\n"
                         u"You need an updated version of this application.",
                         u"File Error", MB_OK | MB_ICONWARNING);
    return CaptureReadResult::kNewerVersion;
  }
  // The screen may be a copy of the previous one, whose name and comment must not pass to a record
  // without them.
  screen.name.clear();
  screen.comment.clear();
  if (version == 3 &&
      (!Read_text(in, kCaptureNameMax, &screen.name) || !Read_text(in, kCaptureCommentMax, &screen.comment)))
    return kBad;
  WORD* const head[] = {&screen.session, &screen.emulation, &screen.terminalType};
  for (WORD* field : head)
    if (!Read_u16(in, field)) return kBad;
  for (WORD& field : screen.time)
    if (!Read_u16(in, &field)) return kBad;
  if (!Read_u16(in, &screen.rows) || !Read_u16(in, &screen.columns)) return kBad;
  // Checked before SizePlanes allocates, so a damaged size cannot ask for more than 3696 cells.
  if (Cells(screen) > kCaptureMaxCells) return kBad;
  if (version == 1) {
    screen.visibleRows = screen.rows;
    screen.visibleColumns = screen.columns;
  } else if (!Read_u16(in, &screen.visibleRows) || !Read_u16(in, &screen.visibleColumns)) {
    return kBad;
  }
  WORD* const tail[] = {&screen.cursorRow, &screen.cursorColumn, &screen.codePage, &screen.conversion};
  for (WORD* field : tail)
    if (!Read_u16(in, field)) return kBad;
  if (!Read_text(in, kCaptureTextMax, &screen.hostProfile) || !Read_text(in, kCaptureTextMax, &screen.fontName))
    return kBad;
  WORD count = 0;
  if (!Read_u16(in, &count)) return kBad;
  screen.fields.clear();
  if (count) {
    if (!Read_u16(in, &screen.fieldEntrySize) || screen.fieldEntrySize > kCaptureFieldEntryMax) return kBad;
    for (WORD i = 0; i < count; ++i) {
      BYTE bytes[kCaptureFieldEntryMax] = {};
      if (screen.fieldEntrySize && !in.Read(bytes, screen.fieldEntrySize)) return kBad;
      CapturedField field = Field_from_bytes(bytes);
      // A kind of 0, as left by an entry of 8 bytes or less, is replaced from the emulation: 1
      // gives 1, 2 gives 2, everything else 3.
      if (!field.kind) field.kind = screen.emulation == 1 ? 1 : screen.emulation == 2 ? 2 : 3;
      screen.fields.push_back(field);
    }
  }
  WORD extra = 0;
  if (!Read_u16(in, &extra)) return kBad;
  // Skips the extra data in pieces of at most 64 bytes: 150 goes as 64, 64 and 22.
  for (BYTE skipped[64]; extra;) {
    const WORD part = extra < sizeof skipped ? extra : static_cast<WORD>(sizeof skipped);
    if (!in.Read(skipped, part)) return kBad;
    extra = static_cast<WORD>(extra - part);
  }
  // Must follow the size and come before the rows, which are stored by index; a matching size
  // keeps the cells already there.
  screen.SizePlanes();
  for (;;) {
    WORD row = 0;
    if (!Read_u16(in, &row)) return kBad;
    // With 24 rows, 0 to 23 are row numbers and any larger value ends the record. Rows may come in
    // any order, and a repeated row overwrites the earlier one.
    if (row >= screen.rows) {
      if (tagged) return row == kCaptureRecordEnd ? CaptureReadResult::kRead : kBad;
      if (following) *following = row;
      return CaptureReadResult::kRead;
    }
    const size_t first = static_cast<size_t>(row) * screen.columns;
    for (size_t c = 0; c < screen.columns; ++c)
      if (!Read_u16(in, &screen.characters[first + c])) return kBad;
    if (!Read_row_rest(in, screen, first, layout)) return kBad;
  }
}

CaptureFileContents Read_capture_file(ReformatStream& in, HWND owner) {
  CaptureFileContents contents;
  const CapturedScreen* previous = nullptr;
  // True only while the last tag read is a run end, the one place where running out of data counts
  // as a proper end.
  bool afterRunEnd = false;
  for (;;) {
    WORD tag = 0;
    if (!Read_u16(in, &tag)) {
      contents.complete = afterRunEnd;
      return contents;
    }
    afterRunEnd = false;
    if (tag == kCaptureRunStart || tag == kCaptureRunEnd) {
      previous = nullptr;
      afterRunEnd = tag == kCaptureRunEnd;
      continue;
    }
    if (tag == kCaptureFileEnd) {
      contents.complete = true;
      return contents;
    }
    if (tag != kCaptureRecordStart) return contents;
    CapturedScreen screen = previous ? *previous : CapturedScreen{};
    WORD following = 0;
    const CaptureReadResult result =
        Read_captured_screen_record(in, screen, CaptureRowLayout::kCaptureFile, false, owner, &following);
    // An untagged read accepts any value past the last row, so the end tag is checked here.
    if (result != CaptureReadResult::kRead || following != kCaptureRecordEnd) {
      contents.newerVersion = result == CaptureReadResult::kNewerVersion;
      return contents;
    }
    contents.screens.push_back(std::move(screen));
    previous = &contents.screens.back();  // taken after the vector grew
  }
}

// Every row of every screen is written, so on reading no row is taken over from the screen before.
// An empty list gives just the two run tags, which read back as complete with no screens.
bool Write_capture_export(ReformatSink& out, const std::vector<CapturedScreen>& screens) {
  if (!Write_u16(out, kCaptureRunStart)) return false;
  for (const CapturedScreen& screen : screens)
    if (!Write_captured_screen_record(out, screen, CaptureRowLayout::kCaptureFile, kCaptureVersionNewest)) return false;
  return Write_u16(out, kCaptureRunEnd);
}
