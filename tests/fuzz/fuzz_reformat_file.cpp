// Fuzz target of REFORMAT.BIN: arbitrary bytes read as the file. Whatever
// loads is written again; that must read back complete to equal screens
// and write the same bytes once more. Every layout is then built over a
// host screen and every verification list run against it, so that no
// record, count or position can reach outside its record, the grid or the
// screen.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared/reformat/reformat_screen.h"

namespace {

int No_box(HWND, const WCHAR*, const WCHAR*, UINT) { return IDOK; }

struct Screens {
  ReformatScreens screens;
  ~Screens() { Free_reformat_screens(&screens); }
};

ReformatReadResult Read(const std::string& bytes, Screens* into) {
  ReformatMemoryStream in(bytes.data(), bytes.size());
  return Read_reformat_data(in, nullptr, nullptr, &into->screens);
}

std::string Write(const Screens& from) {
  ReformatStringSink out;
  if (!Write_reformat_data(from.screens, out)) abort();
  return out.bytes;
}

// The screens a written file keeps, in order, must come back equal; a
// global record without sections is as good as none.
void Check_equal(const Screens& first, const Screens& again) {
  const CReformatScreen* kept = again.screens.m_pHead;
  for (const CReformatScreen* screen = first.screens.m_pHead; screen; screen = screen->m_pNext) {
    if (!Reformat_screen_written(screen)) continue;
    if (!kept || !Reformat_screens_equal(screen, kept)) abort();
    kept = kept->m_pNext;
  }
  if (kept) abort();
  CReformatScreen none;
  const CReformatScreen* a = first.screens.m_pGlobal ? first.screens.m_pGlobal : &none;
  const CReformatScreen* b = again.screens.m_pGlobal ? again.screens.m_pGlobal : &none;
  if (!Reformat_screens_equal(a, b)) abort();
}

void Exercise(const Screens& loaded) {
  constexpr int kRows = 24, kColumns = 80;
  std::vector<WORD> chars(kRows * (kColumns + 1), u'x');
  std::vector<ScriptingChars> scripting(chars.size(), ScriptingChars{0x0E34, 0});
  std::vector<DisplayAttribute> attributes(chars.size(), 0xFFFFFFFF);
  for (int row = 0; row < kRows; ++row) chars[row * (kColumns + 1) + 1] = kCellDoubleHeightBottom * (row & 1);
  ReformatPlaneCells cells(chars.data(), scripting.data(), attributes.data(), kRows, kColumns, 5, 7);
  const HostFieldEntry fields[1] = {{5, 7, 10, 0, 0, kHostField5250}};
  const VerifyInputs inputs{&cells, fields, 1, "HOST", 1, nullptr};
  std::string log;
  for (const CReformatScreen* screen = loaded.screens.m_pHead; screen; screen = screen->m_pNext) {
    if (CScreenModifications* layout = screen->m_pModifications) {
      Build_reformatted_screen(layout, chars.data(), scripting.data(), attributes.data(), 5, 7, kRows,
                               kColumns, 7);
      if (layout->m_nCursorRow < 0 || layout->m_nCursorColumn < 0 ||
          (layout->m_nCursorRow && layout->m_nCursorRow >= layout->m_wRows))
        abort();
      int row = 3, column = 3;
      Map_reformatted_to_host_position(layout, &row, &column);
      Map_host_to_reformatted_position(layout, &row, &column);
    }
    Verify_screen(screen->m_pVerification, inputs, &log);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Set_reformat_message_box_hook(No_box);
  Screens first;
  Read(std::string(reinterpret_cast<const char*>(data), size), &first);
  const std::string written = Write(first);
  Screens again;
  if (Read(written, &again) != kReformatReadComplete) abort();
  Check_equal(first, again);
  if (Write(again) != written) abort();
  Exercise(first);
  return 0;
}
