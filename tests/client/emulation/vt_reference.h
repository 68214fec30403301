// The differential run's references: recorded host output (vttest menus 1,
// 2, 3, 8 and 11, ls --color, vim, dialog, top; see tests/fixtures/vt/
// record.sh) and a hand-written stream (handwritten.bin, made by
// handwritten.py) go through our parser and through libvterm, and the
// screens must match at every recorded step, text, cursor and renditions
// alike. Shared by the emulation's own test and the byte layers' test,
// which feed our parser each their own way.
//
// Exceptions (each step listed in vt_reference.cpp with its reason):
// - DECCOLM (CSI ? 3 h/l): libvterm ignores it; a VT100 and xterm switch
//   to 132 columns, clear the screen and home the cursor. Those steps are
//   compared with the screen real xterm printed (NAME.STEP.xterm, made by
//   tests/fixtures/vt/golden.sh).
// - Our reset leaves auto-wrap off (the soft reset the full reset runs);
//   the recordings come from terminals that start with it on, so both
//   parsers first get CSI ? 7 h.
// - Erased cells take the default colours here and the current background
//   in libvterm: colours of blank cells are not compared.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/emulation/vt_screen.h"

namespace qx::test {

// The recordings under tests/fixtures/vt.
extern const char* const kVtRecordings[10];

// Bytes are fed to either parser in blocks of this size.
constexpr int kVtChunk = 4096;

struct VtScreen {
  std::vector<std::string> rows;
  int cursorRow = 0;
  int cursorColumn = 0;
  // Per cell: bold, underline, reverse, blink, foreground, background of
  // cells that are not blank.
  std::vector<std::string> attributes;
};

// Our screen record as the comparison reads it; `defaults` is the colour
// pair of a cell nobody coloured.
VtScreen Vt_screen_of(const ScreenVthp* record, BYTE defaults);

// Whether libvterm was built in; without it no step can be judged.
bool Vt_reference_available();

// Replays recording `name` step by step: `ours` gets the bytes of each
// step from the start (auto-wrap first) and gives our screen. Returns one
// line per step that differs from its reference, empty when all match;
// `recorded` is false when the recording is missing.
std::string Vt_recording_differences(const std::string& name,
                                     const std::function<VtScreen(const std::string& bytes)>& ours,
                                     bool* recorded);

}  // namespace qx::test
