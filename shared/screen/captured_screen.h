// Captured screens: the record the client writes into screen capture files
// (.qxtsc) and the desktop reformatting designer keeps in its own files
// (REFORMAT.ALL, .qxrmf, .qxrt). One codec serves both.
//
// The two families differ in one place, the row record after a row's
// characters:
//   capture file  (.qxtsc):  C u32 attributes, u16 flag; flag 2: C cells of
//                            combining characters (two u16 each) follow
//   designer file:           C u32 combining words, u16 marker; marker 2: C
//                            u32 attributes follow
// A .qxtsc file always uses the capture-file rows, whoever writes or reads
// it; the designer's own files keep theirs. Callers name the layout by the
// kind of file.
//
// A record may carry only some rows: a reader keeps the rows of the screen
// it is given (the previous screen of the same run) and replaces those the
// record holds.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"
#include "shared/reformat/reformat_io.h"
#include "shared/screen/screen_cells.h"

constexpr WORD kCaptureRunStart = 0xFFFA;
constexpr WORD kCaptureRunEnd = 0xFFFB;
constexpr WORD kCaptureRecordStart = 0xFFF1;
constexpr WORD kCaptureRecordEnd = 0xFFF2;
constexpr WORD kCaptureFileEnd = 0x0000;  // the designer's project end tag

// Versions: 1 lacks the visible size; 2 is what the client writes; 3
// carries a screen name and comment.
constexpr WORD kCaptureVersionClient = 2;
constexpr WORD kCaptureVersionNewest = 3;

// The largest host screen, 28 rows of 132 columns. Larger records are
// neither written nor read.
constexpr int kCaptureMaxCells = 3696;
constexpr int kCaptureNameMax = 2088;     // UTF-8 bytes of a screen name
constexpr int kCaptureCommentMax = 8188;  // UTF-8 bytes of a comment
constexpr int kCaptureTextMax = 99;       // host profile and font names
constexpr int kCaptureFieldEntryMax = 12;

enum class CaptureRowLayout { kCaptureFile, kDesignerFile };

// A field entry as the designer keeps it; the client writes the first 6
// (5250: field format word; 3270: attribute pair) or 4 (VT/HP) bytes.
struct CapturedField {
  BYTE row;
  BYTE column;
  WORD length;
  BYTE data[4];
  DWORD kind;  // designer only; 0 when read from a shorter entry
};

struct CapturedScreen {
  std::string name;     // UTF-8; version 3
  std::string comment;  // UTF-8; version 3
  WORD session = 0;
  WORD emulation = 0;
  WORD terminalType = 0;
  WORD time[8] = {};  // year, month, day of week, day, hour, minute, second, ms
  WORD rows = 0;
  WORD columns = 0;
  WORD visibleRows = 0;
  WORD visibleColumns = 0;
  WORD cursorRow = 0;
  WORD cursorColumn = 0;
  WORD codePage = 0;
  WORD conversion = 0;  // the client writes the server code page here
  std::string hostProfile;  // 8-bit text
  std::string fontName;     // UTF-8
  WORD fieldEntrySize = 0;  // bytes of one field entry in the file
  std::vector<CapturedField> fields;
  // rows x columns cells, row r starting at r x columns.
  std::vector<WORD> characters;
  std::vector<ScriptingChars> combining;
  std::vector<DisplayAttribute> attributes;

  // Planes of rows x columns cells: kept when the size is the same, else
  // emptied.
  void SizePlanes();
};

// Writes a tagged record (0xFFF1 ... 0xFFF2) of the version (1 to 3) with
// the rows listed (every row when `rowList` is null). False on a write
// failure, or when the record cannot be written as it stands: a size over
// kCaptureMaxCells, planes of another size, texts over their limits, a row
// outside the screen or a field entry size over 12.
bool Write_captured_screen_record(ReformatSink& out, const CapturedScreen& screen, CaptureRowLayout layout,
                                  WORD version, const std::vector<int>* rowList = nullptr);

enum class CaptureReadResult {
  kRead,
  kNewerVersion,  // told in the "File Error" message owned by the caller's window
  kBad,           // a short read, a length over its limit, an unknown marker
};

// Reads one record into `screen` (rows it lacks keep their content). With
// `tagged` the record's 0xFFF1 and 0xFFF2 are read and checked; without,
// the reader starts after 0xFFF1 and hands back in `following` the u16
// that came after the last row (the caller's next tag).
CaptureReadResult Read_captured_screen_record(ReformatStream& in, CapturedScreen& screen,
                                              CaptureRowLayout layout, bool tagged, HWND owner,
                                              WORD* following = nullptr);

// A whole .qxtsc file: runs of records, each screen rebuilt from the one
// before it in the same run. `complete` is false when the file did not end
// properly (it stopped inside a record, after a run start, at an unknown
// tag, or a record was refused); what was read before stays.
struct CaptureFileContents {
  std::vector<CapturedScreen> screens;
  bool complete = false;
  bool newerVersion = false;
};
CaptureFileContents Read_capture_file(ReformatStream& in, HWND owner);

// The designer's export: a run start, every screen as a full tagged
// version-3 record with the capture-file rows, a run end.
bool Write_capture_export(ReformatSink& out, const std::vector<CapturedScreen>& screens);
