// The rich edit control: its class from the library, character and
// paragraph formats read back as runs, line heights against FreeType,
// wrapping, scrolling, editing and what it paints.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include "platform/gdi/gdi_draw.h"
#include "platform/ui/richedit.h"
#include "tests/platform/ui/common_controls_test.h"

namespace {

using qx::test::HostWindow;
using qx::ui::RichEditRuns;
using qx::ui::RichTextRun;

// Exercises a rich edit control through the messages a program would send it, and checks its
// answers against expected values, FreeType's metrics or captured pixels. The fixture loads the
// library before each test, since that load makes the window class exist, and lets it go after the
// host window. A test gets a control from Make, picks a range with SelectRange, then writes with
// Replace or changes formats with SetFormat and SetPara. Results come back through RichEditRuns,
// Text or LineTop. The selection is state kept in the control between calls, so the order of
// selecting, formatting and writing decides what each step acts on.
class RichEditTest : public qx::test::HostedControlsTest {
 protected:
  void SetUp() override {
    HostedControlsTest::SetUp();
    // A failed load ends the test before its body runs, because an ASSERT in SetUp is fatal.
    // TearDown still runs then, which is why it checks the handle.
    library_ = LoadLibraryW(u"RICHED20.DLL");
    ASSERT_NE(library_, nullptr) << "riched20.so is built beside the tests";
  }
  void TearDown() override {
    // The host goes before the library, so that edit controls under it do not outlive the module
    // their class came from.
    host_.reset();
    if (library_) FreeLibrary(library_);
    HostedControlsTest::TearDown();
  }
  // The control is a child of the host window, so a test need not destroy it. The null check is an
  // EXPECT because ASSERT can only be used in functions that return nothing.
  HWND Make(DWORD style = ES_MULTILINE | WS_VSCROLL, int width = 300, int height = 200) {
    HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, width, height,
                                host_->window(), reinterpret_cast<HMENU>(static_cast<intptr_t>(101)), nullptr, nullptr);
    EXPECT_NE(edit, nullptr);
    return edit;
  }
  // Replaces the selection, or inserts at the caret when the selection is empty. The caret ends
  // after the new text, so calls in a row append. FALSE means the change is not kept for undo.
  static void Replace(HWND edit, const char16_t* text) {
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  }
  // Positions count characters from 0, and the end is exclusive. From 0 to -1 selects the whole
  // text, while a start of -1 drops the selection and leaves the caret at its end.
  static void SelectRange(HWND edit, LONG from, LONG to) {
    CHARRANGE range{from, to};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  }
  // Builds a record in which only the fields named by the mask count, so callers can leave the
  // rest at zero. The face is cut to LF_FACESIZE - 1 characters, and the zeroed record supplies
  // its terminator.
  static CHARFORMAT2W Format(DWORD mask, DWORD effects = 0, LONG twips = 0, const char16_t* face = nullptr,
                             COLORREF colour = 0) {
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    f.dwMask = mask;
    f.dwEffects = effects;
    f.yHeight = twips;
    f.crTextColor = colour;
    for (size_t i = 0; face && face[i] && i + 1 < LF_FACESIZE; ++i) f.szFaceName[i] = face[i];
    return f;
  }
  static LRESULT SetFormat(HWND edit, WPARAM target, const CHARFORMAT2W& f) {
    return SendMessageW(edit, EM_SETCHARFORMAT, target, reinterpret_cast<LPARAM>(&f));
  }
  // Both measures are in twips and both are stored, but the mask decides which one the control
  // takes. The answer is 1 when the record was accepted.
  static LRESULT SetPara(HWND edit, DWORD mask, LONG indent, LONG before) {
    PARAFORMAT2 p{};
    p.cbSize = sizeof p;
    p.dwMask = mask;
    p.dxStartIndent = indent;
    p.dySpaceBefore = before;
    return SendMessageW(edit, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&p));
  }
  // The extra element leaves room for the terminator that GetWindowTextW writes. The second resize
  // cuts the string to the number of characters copied, which leaves the terminator out.
  static std::u16string Text(HWND edit) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  // Uses the rich edit form of EM_POSFROMCHAR, with the point in wParam and the character in
  // lParam; a plain edit control takes them differently. The result moves with scrolling, so
  // callers compare two tops instead of relying on one.
  static int LineTop(HWND edit, LONG at) {
    POINT point{};
    SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), at);
    return point.y;
  }

  // Null when nothing is left to free: either the load failed or the test has already released the
  // library itself.
  HMODULE library_ = nullptr;
};

TEST_F(RichEditTest, TheClassExistsWhileTheLibraryIsLoaded) {
  WNDCLASSW known{};
  EXPECT_TRUE(GetClassInfoW(nullptr, RICHEDIT_CLASSW, &known));
  // A second load is the same library; the class stays until the last free.
  HMODULE again = LoadLibraryW(u"riched20.dll");
  ASSERT_NE(again, nullptr);
  // Loads are counted, and the name matches whatever its case. SetUp and this test make two loads,
  // so one free leaves the class registered.
  FreeLibrary(again);
  EXPECT_TRUE(GetClassInfoW(nullptr, RICHEDIT_CLASSW, &known));
  FreeLibrary(library_);
  // Cleared so that TearDown does not free the library a second time.
  library_ = nullptr;
  EXPECT_FALSE(GetClassInfoW(nullptr, RICHEDIT_CLASSW, &known));
  // The host window is still alive here, so a missing parent cannot be why the creation fails.
  EXPECT_EQ(CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_CHILD, 0, 0, 10, 10, host_->window(), nullptr, nullptr,
                            nullptr),
            nullptr);
}

// Each case formats the word "two" of "one two three" and reads the runs.
TEST_F(RichEditTest, CharacterFormatsReadBackAsRuns) {
  struct Case {
    const char* name;
    CHARFORMAT2W format;
    std::function<void(const RichTextRun&)> check;
  };
  const Case cases[] = {
      {"bold", Format(CFM_BOLD, CFE_BOLD), [](const RichTextRun& r) { EXPECT_TRUE(r.bold); }},
      {"italic", Format(CFM_ITALIC, CFE_ITALIC), [](const RichTextRun& r) { EXPECT_TRUE(r.italic); }},
      {"underline", Format(CFM_UNDERLINE, CFE_UNDERLINE), [](const RichTextRun& r) { EXPECT_TRUE(r.underline); }},
      {"strike-out", Format(CFM_STRIKEOUT, CFE_STRIKEOUT), [](const RichTextRun& r) { EXPECT_TRUE(r.strikeOut); }},
      {"protected", Format(CFM_PROTECTED, CFE_PROTECTED), [](const RichTextRun& r) { EXPECT_TRUE(r.protect); }},
      {"link", Format(CFM_LINK, CFE_LINK), [](const RichTextRun& r) { EXPECT_TRUE(r.link); }},
      {"size", Format(CFM_SIZE, 0, 480), [](const RichTextRun& r) { EXPECT_EQ(r.twips, 480); }},
      {"face", Format(CFM_FACE, 0, 0, u"Courier New"), [](const RichTextRun& r) { EXPECT_EQ(r.face, u"Courier New"); }},
      {"colour", Format(CFM_COLOR, 0, 0, nullptr, RGB(200, 10, 20)),
       [](const RichTextRun& r) {
         // Setting CFM_COLOR without CFE_AUTOCOLOR switches the run from the automatic colour to
         // the given one.
         EXPECT_FALSE(r.autoColour);
         EXPECT_EQ(r.colour, RGB(200, 10, 20));
       }},
      // A mask bit without its effect clears the effect; fields outside
      // the mask are left as they were.
      {"mask only", Format(CFM_BOLD | CFM_ITALIC, CFE_ITALIC),
       [](const RichTextRun& r) {
         EXPECT_FALSE(r.bold);
         EXPECT_TRUE(r.italic);
         // 200 twips is the size a new control starts with, 10 points at 20 twips each.
         EXPECT_EQ(r.twips, 200);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = Make();
    Replace(edit, u"one two three");
    // In "one two three" the word "two" fills positions 4 to 6, so the exclusive end is 7.
    SelectRange(edit, 4, 7);
    ASSERT_EQ(SetFormat(edit, SCF_SELECTION, c.format), 1);
    const auto runs = RichEditRuns(edit);
    // Formatting the middle word splits the text in exactly two places. The check is fatal because
    // the lines below index the runs.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"one ");
    EXPECT_EQ(runs[1].text, u"two");
    EXPECT_EQ(runs[2].text, u" three");
    c.check(runs[1]);
    EXPECT_FALSE(runs[0].bold || runs[0].italic || runs[0].link);
    EXPECT_EQ(runs[0].twips, 200);
    // Each case gets a fresh control, so one case's format cannot show up in the next.
    DestroyWindow(edit);
  }
}

// The way a help pane is written: a default format, a bold title with
// space before it, plain body lines, an indented list; EM_REPLACESEL
// writes in the format set last.
TEST_F(RichEditTest, ReplaceSelWritesInTheCurrentFormat) {
  // Read-only stops a person's typing but not EM_REPLACESEL, so the program can still fill the
  // pane.
  HWND edit = Make(ES_MULTILINE | ES_READONLY | WS_VSCROLL);
  SendMessageW(edit, EM_HIDESELECTION, TRUE, 0);
  SelectRange(edit, 0, -1);
  Replace(edit, u"");
  // Sets face, size and colour for all that follows. The later calls mask only bold, size or
  // italic, which is why each run still reads back as Tahoma.
  SetFormat(edit, SCF_DEFAULT, Format(CFM_ALL & ~CFM_OFFSET, CFE_AUTOCOLOR, 200, u"Tahoma"));
  // The selection is empty, so this changes no text and sets the format for the next insertion.
  SetFormat(edit, SCF_SELECTION, Format(CFM_BOLD | CFM_SIZE, CFE_BOLD, 400));
  SetPara(edit, PFM_SPACEBEFORE, 0, 120);
  Replace(edit, u"Title\r\n");
  // Bold is in the mask without its effect, which turns it off; otherwise the body would go on in
  // the title's format.
  SetFormat(edit, SCF_SELECTION, Format(CFM_BOLD | CFM_SIZE, 0, 200));
  SetPara(edit, PFM_SPACEBEFORE, 0, 0);
  Replace(edit, u"Body\r\n");
  SetFormat(edit, SCF_SELECTION, Format(CFM_ITALIC, CFE_ITALIC));
  Replace(edit, u"Options\n");
  SetFormat(edit, SCF_SELECTION, Format(CFM_ITALIC, 0));
  SetPara(edit, PFM_STARTINDENT, 600, 0);
  Replace(edit, u"-a\r\n");
  // After "-a\r\n" the caret stands in a new, empty paragraph. The reset reaches only that one, so
  // the list line keeps its indent of 600.
  SetPara(edit, PFM_STARTINDENT, 0, 0);
  SelectRange(edit, 0, 0);

  struct Expected {
    const char16_t* text;
    LONG twips;
    bool bold;
    bool italic;
    LONG indent;
    LONG before;
  };
  // A paragraph's end is held as a single CR, whether it was written as CR LF or as LF alone. The
  // empty last paragraph yields no run, so four are expected.
  const Expected expected[] = {{u"Title\r", 400, true, false, 0, 120},
                               {u"Body\r", 200, false, false, 0, 0},
                               {u"Options\r", 200, false, true, 0, 0},
                               {u"-a\r", 200, false, false, 600, 0}};
  const auto runs = RichEditRuns(edit);
  ASSERT_EQ(runs.size(), std::size(expected));
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].text, expected[i].text);
    EXPECT_EQ(runs[i].face, u"Tahoma");
    EXPECT_EQ(runs[i].twips, expected[i].twips);
    EXPECT_EQ(runs[i].bold, expected[i].bold);
    EXPECT_EQ(runs[i].italic, expected[i].italic);
    EXPECT_EQ(runs[i].startIndent, expected[i].indent);
    EXPECT_EQ(runs[i].spaceBefore, expected[i].before);
  }
  // Paragraph ends read back as CR LF.
  EXPECT_EQ(Text(edit), u"Title\r\nBody\r\nOptions\r\n-a\r\n");
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(RichEditTest, ZeroAndHugeMeasuresAreClamped) {
  struct Case {
    LONG asked;
    LONG kept;
  };
  // Zero and negative sizes rise to the minimum and do not mean "unchanged". The value one above
  // the maximum pins the upper bound exactly.
  const Case sizes[] = {{0, qx::ui::kMinCharTwips},          {-240, qx::ui::kMinCharTwips},
                        {1, qx::ui::kMinCharTwips},          {240, 240},
                        {2000000000, qx::ui::kMaxCharTwips}, {qx::ui::kMaxCharTwips + 1, qx::ui::kMaxCharTwips}};
  HWND edit = Make();
  Replace(edit, u"x");
  for (const Case& c : sizes) {
    SCOPED_TRACE(c.asked);
    SelectRange(edit, 0, 1);
    ASSERT_EQ(SetFormat(edit, SCF_SELECTION, Format(CFM_SIZE, 0, c.asked)), 1);
    EXPECT_EQ(RichEditRuns(edit)[0].twips, c.kept);
    // Still laid out: the line is there and the control paints.
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 1);
    UpdateWindow(edit);
  }
  // Unlike character sizes, paragraph measures may be zero, so -600 becomes 0 and not some
  // smallest positive value.
  const Case spacing[] = {{-600, 0}, {0, 0}, {600, 600}, {100000000, qx::ui::kMaxParagraphTwips}};
  for (const Case& c : spacing) {
    SCOPED_TRACE(c.asked);
    ASSERT_EQ(SetPara(edit, PFM_STARTINDENT | PFM_SPACEBEFORE, c.asked, c.asked), 1);
    EXPECT_EQ(RichEditRuns(edit)[0].startIndent, c.kept);
    EXPECT_EQ(RichEditRuns(edit)[0].spaceBefore, c.kept);
  }
}

TEST_F(RichEditTest, RecordsOfAnUnknownSizeAreRefused) {
  HWND edit = Make();
  Replace(edit, u"abc");
  SelectRange(edit, 0, -1);
  CHARFORMAT2W wrong = Format(CFM_BOLD, CFE_BOLD);
  // The control tells record versions apart by cbSize. A size that fits none must be answered with
  // 0 and leave the text as it was.
  wrong.cbSize = 12;
  EXPECT_EQ(SetFormat(edit, SCF_SELECTION, wrong), 0);
  EXPECT_FALSE(RichEditRuns(edit)[0].bold);
  PARAFORMAT2 para{};
  para.cbSize = 7;
  para.dwMask = PFM_STARTINDENT;
  para.dxStartIndent = 300;
  EXPECT_EQ(SendMessageW(edit, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para)), 0);
  // A null record is refused in the same way.
  EXPECT_EQ(SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, 0), 0);
  EXPECT_EQ(RichEditRuns(edit)[0].startIndent, 0);
  // The short record (without space before) is a valid one.
  PARAFORMAT shortRecord{};
  // Here the size is that of the shorter structure, which is how the control knows that the later
  // fields are absent.
  shortRecord.cbSize = sizeof shortRecord;
  shortRecord.dwMask = PFM_STARTINDENT;
  shortRecord.dxStartIndent = 300;
  EXPECT_EQ(SendMessageW(edit, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&shortRecord)), 1);
  EXPECT_EQ(RichEditRuns(edit)[0].startIndent, 300);
}

TEST_F(RichEditTest, GetCharFormatTellsWhatTheSelectionShares) {
  HWND edit = Make();
  Replace(edit, u"plain bold");
  SelectRange(edit, 6, 10);
  SetFormat(edit, SCF_SELECTION, Format(CFM_BOLD | CFM_FACE, CFE_BOLD, 0, u"Courier New"));
  struct Case {
    LONG from;
    LONG to;
    bool boldKnown;
    bool bold;
  };
  // "plain" is 0 to 5 and "bold" is 6 to 10. The range 2 to 8 covers "ain bo", which mixes both
  // formats, so neither its weight nor its face is shared.
  for (const Case& c : {Case{0, 5, true, false}, Case{6, 10, true, true}, Case{2, 8, false, false}}) {
    SCOPED_TRACE(c.from);
    SelectRange(edit, c.from, c.to);
    CHARFORMAT2W read{};
    read.cbSize = sizeof read;
    // The returned mask keeps a bit only where the whole selection agrees on that attribute.
    const auto mask = static_cast<DWORD>(SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ((mask & CFM_BOLD) != 0, c.boldKnown);
    EXPECT_EQ((mask & CFM_SIZE) != 0, true);
    // Bold and face were set together on the same word, so they are shared or mixed together. Size
    // was never changed and stays known in all three cases.
    EXPECT_EQ((mask & CFM_FACE) != 0, c.boldKnown);
    if (c.boldKnown) {
      EXPECT_EQ((read.dwEffects & CFE_BOLD) != 0, c.bold);
    }
    // The weight must agree with the bold effect even for a mixed selection, where the effect
    // itself is not checked.
    EXPECT_EQ(read.wWeight, (read.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL);
  }
}

TEST_F(RichEditTest, SelectionAndTextMessages) {
  HWND edit = Make();
  // Each paragraph break takes one position, however it was written: a is 0, b 1, the break 2, c
  // 3, d 4, the break 5, e 6 and f 7. The length is therefore 8, although Text returns 10
  // characters.
  SetWindowTextW(edit, u"ab\r\ncd\nef");
  EXPECT_EQ(Text(edit), u"ab\r\ncd\r\nef");
  struct Case {
    CHARRANGE asked;
    CHARRANGE kept;
  };
  // The order matters: {-1, 0} collapses to the end of the selection left by the case before it,
  // {2, 5}, giving {5, 5}. An end past the text is cut to 8, and a reversed pair is put in order.
  const Case cases[] = {{{0, -1}, {0, 8}}, {{2, 5}, {2, 5}}, {{-1, 0}, {5, 5}}, {{7, 100}, {7, 8}}, {{6, 1}, {1, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked.cpMin);
    SelectRange(edit, c.asked.cpMin, c.asked.cpMax);
    CHARRANGE read{};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.cpMin, c.kept.cpMin);
    EXPECT_EQ(read.cpMax, c.kept.cpMax);
  }
  WCHAR buffer[8] = {};
  // Positions 3 and 4 hold "cd". The count returned leaves out the terminator.
  TEXTRANGEW range{{3, 5}, buffer};
  EXPECT_EQ(SendMessageW(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), 2);
  EXPECT_EQ(std::u16string(buffer), u"cd");
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 2, 0), 6);
  EXPECT_EQ(SendMessageW(edit, EM_EXLINEFROMCHAR, 0, 4), 1);
  // The argument is a character position, not a line number: 4 lies in the second line, whose
  // length of 2 leaves out the break.
  EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 4, 0), 2);
}

// Returns the first match in the order of the search folders, or an empty string when no folder
// has the file.
std::string FindFont(const char* name) {
  for (const std::string& folder : qx::gdi::FontSearchFolders()) {
    const std::string path = folder + "/" + name;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return path;
  }
  return {};
}

// FreeType's own line height (ascender to descender, rounded outwards as
// FreeType rounds a scaled face's metrics) at a pixel size.
int FreeTypeLineHeight(const std::string& path, int pixels) {
  // The height stays at -1 unless each step succeeds, so the caller's check for a positive height
  // also catches FreeType errors.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return -1;
  int height = -1;
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    // A width of 0 means the same as the height. The metrics are in 64ths of a pixel and the
    // descender is negative, so subtracting it adds the part below the baseline.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0)
      height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) / 64);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return height;
}

TEST_F(RichEditTest, LineHeightsAgreeWithFreeType) {
  const std::string path = FindFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "DejaVuSans.ttf not found (Debian fonts-dejavu-core)";
  auto face = qx::gdi::LoadFontFile(path, u"DejaVu Sans");
  ASSERT_TRUE(face);
  // Registered under its name so that the control finds the face in the same file that FreeType
  // measures.
  qx::gdi::RegisterFontFace(face);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  HWND edit = Make(ES_MULTILINE, 380, 280);
  // Three one-line paragraphs start at 0, 3 and 6. The difference between two tops is one line's
  // full height, whatever margin lies above the first.
  Replace(edit, u"Ag\rAg\rAg");
  for (LONG twips : {160, 200, 240, 300, 400, 720}) {
    SCOPED_TRACE(twips);
    SelectRange(edit, 0, -1);
    SetFormat(edit, SCF_SELECTION, Format(CFM_FACE | CFM_SIZE, 0, twips, u"DejaVu Sans"));
    // Converts twips to pixels, rounding to the nearest by adding half of 1440. At 96 dpi, 160
    // twips is 10.67 pixels and gives 11.
    const int pixels = (twips * dpi + 720) / 1440;
    const int expected = FreeTypeLineHeight(path, pixels);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(LineTop(edit, 3) - LineTop(edit, 0), expected);
    EXPECT_EQ(LineTop(edit, 6) - LineTop(edit, 3), expected);
  }
}

TEST_F(RichEditTest, SpaceBeforeAndIndentMoveTheText) {
  HWND edit = Make();
  Replace(edit, u"one\rtwo");
  const int plainGap = LineTop(edit, 4) - LineTop(edit, 0);
  POINT start{};
  SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&start), 4);
  // An empty selection inside "two" is enough, since paragraph formats apply to the whole
  // paragraph that holds the caret.
  SelectRange(edit, 5, 5);
  SetPara(edit, PFM_SPACEBEFORE | PFM_STARTINDENT, 1440, 720);  // an inch in, half an inch down
  POINT moved{};
  SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&moved), 4);
  // At 96 dots per inch, 1440 twips are 96 pixels and 720 twips are 48.
  EXPECT_EQ(moved.x - start.x, 96);
  EXPECT_EQ(LineTop(edit, 4) - LineTop(edit, 0), plainGap + 48);
  // The first paragraph is where it was.
  EXPECT_EQ(RichEditRuns(edit)[0].startIndent, 0);
}

TEST_F(RichEditTest, WordWrapAndScrolling) {
  HWND edit = Make(ES_MULTILINE | WS_VSCROLL, 120, 60);
  std::u16string words;
  // Each word with its space is five characters, so a line that starts at a word has an index
  // divisible by 5.
  for (int i = 0; i < 30; ++i) words += u"word ";
  Replace(edit, words.c_str());
  const auto wrapped = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(wrapped, 5);
  // Every wrapped line starts at a word.
  for (LRESULT line = 1; line < wrapped; ++line) EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, line, 0) % 5, 0);
  // The caret at the end after EM_REPLACESEL: scrolled into view.
  EXPECT_GT(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The vertical count goes in lParam; wParam is the horizontal one.
  SendMessageW(edit, EM_LINESCROLL, 0, 2);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_ALL;
  GetScrollInfo(edit, SB_VERT, &bar);
  EXPECT_EQ(bar.nPos, 2);
  // The bar counts lines, not pixels, so its maximum is the index of the last line.
  EXPECT_EQ(bar.nMax, wrapped - 1);
  SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
  const auto bottom = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(bottom, 2);
  EXPECT_LT(bottom, wrapped);
  SendMessageW(edit, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), bottom);  // never past the end
  // Without wrapping the paragraph is one line.
  SendMessageW(edit, EM_SETTARGETDEVICE, 0, 1);
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(RichEditTest, APersonTypesInTheCurrentFormatUnlessReadOnly) {
  HWND edit = Make();
  SetFocus(edit);
  // There is no text yet, so the bold format waits at the caret for the characters typed next.
  SetFormat(edit, SCF_SELECTION, Format(CFM_BOLD, CFE_BOLD));
  for (char16_t c : std::u16string(u"Hi!\rx")) SendMessageW(edit, WM_CHAR, c, 0);
  // Removes the "x", which leaves an empty second paragraph with the caret in it.
  SendMessageW(edit, WM_CHAR, u'\b', 0);
  EXPECT_EQ(Text(edit), u"Hi!\r\n");
  const auto runs = RichEditRuns(edit);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].bold);
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  SendMessageW(edit, WM_CHAR, u'z', 0);
  SendMessageW(edit, WM_KEYDOWN, VK_HOME, 0);
  SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Text(edit), u"Hi!\r\n");
  // Home moves only within the caret's own line, here the empty last one, so this text lands after
  // the break.
  Replace(edit, u"program ");  // the program still writes
  EXPECT_EQ(Text(edit), u"Hi!\r\nprogram ");
}

TEST_F(RichEditTest, ChangesToProtectedTextAskTheParent) {
  HWND edit = Make();
  Replace(edit, u"keep this");
  SelectRange(edit, 0, 4);
  SetFormat(edit, SCF_SELECTION, Format(CFM_PROTECTED, CFE_PROTECTED));
  // The control sends EN_PROTECTED and EN_CHANGE only when their bits are in the event mask.
  SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_PROTECTED | ENM_CHANGE);
  LRESULT answer = 1;
  CHARRANGE asked{};
  // Reads the answer by reference, so the test can switch from refusing to allowing without a new
  // handler. Nonzero refuses the change and zero lets it through.
  host_->onNotify = [&](NMHDR* header) -> LRESULT {
    if (header->code != EN_PROTECTED) return 0;
    asked = reinterpret_cast<ENPROTECTED*>(header)->chrg;
    return answer;
  };
  SetFocus(edit);
  SelectRange(edit, 2, 2);
  SendMessageW(edit, WM_CHAR, u'\b', 0);
  EXPECT_EQ(Text(edit), u"keep this");  // refused
  // The range asked about is the text that would change, not the selection: Backspace at 2 would
  // delete the character at 1.
  EXPECT_EQ(asked.cpMin, 1);
  EXPECT_EQ(asked.cpMax, 2);
  answer = 0;
  // Emptied so that the EN_CHANGE found below can only come from the next key. The refused key
  // left the caret at 2.
  host_->commands.clear();
  SendMessageW(edit, WM_CHAR, u'\b', 0);
  EXPECT_EQ(Text(edit), u"kep this");
  ASSERT_FALSE(host_->commands.empty());
  EXPECT_EQ(host_->commands.back().code, EN_CHANGE);
  // Unprotected text is not asked about.
  asked = CHARRANGE{};
  // The protected part is now "kep", 0 to 3, so position 7 is well outside it. The range was reset
  // above and must stay at zero.
  SelectRange(edit, 7, 7);
  SendMessageW(edit, WM_CHAR, u'x', 0);
  EXPECT_EQ(asked.cpMax, 0);
}

TEST_F(RichEditTest, BackgroundAndHiddenSelectionAreWhatIsPainted) {
  // ES_NOHIDESEL keeps the selection painted without the focus, which this test never gives the
  // control.
  HWND edit = Make(ES_MULTILINE | ES_NOHIDESEL, 200, 60);
  // The answer is the colour in use before the call, at first the system's window colour.
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(edit, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 224))), GetSysColor(COLOR_WINDOW));
  Replace(edit, u"MMMMMM");
  SelectRange(edit, 0, -1);
  // Pending painting is done before the capture, so a change made just before is in the picture.
  auto pixelAt = [&](int x, int y) {
    UpdateWindow(edit);
    qx::gdi::Image image;
    EXPECT_TRUE(qx::gdi::CaptureWindow(edit, image));
    return image.At(x, y);
  };
  const uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF holds red in its lowest byte, while the image has it highest: RGB(255, 255, 224) is
  // 0xE0FFFF as a COLORREF and 0xFFFFE0 as a pixel.
  auto asPixel = [](COLORREF c) { return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); };
  EXPECT_EQ(pixelAt(190, 50), asPixel(RGB(255, 255, 224)));
  EXPECT_EQ(pixelAt(3, 2), asPixel(highlight));
  // The message wins over the ES_NOHIDESEL style the control was made with.
  SendMessageW(edit, EM_HIDESELECTION, TRUE, 0);
  EXPECT_EQ(pixelAt(3, 2), asPixel(RGB(255, 255, 224)));
  // With a wParam of 1 the colour in lParam is ignored and the system's window colour returns.
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(edit, EM_SETBKGNDCOLOR, 1, 0)), RGB(255, 255, 224));
  EXPECT_EQ(pixelAt(190, 50), asPixel(GetSysColor(COLOR_WINDOW)));
}

TEST_F(RichEditTest, ALongTextIsCutAtTheLimitAndTheParentIsTold) {
  HWND edit = Make();
  // Text over the limit is shortened, not refused: the first five characters go in. EN_MAXTEXT
  // arrives without any event mask having been set.
  SendMessageW(edit, EM_EXLIMITTEXT, 0, 5);
  Replace(edit, u"abcdefgh");
  EXPECT_EQ(Text(edit), u"abcde");
  ASSERT_FALSE(host_->commands.empty());
  EXPECT_EQ(host_->commands.back().code, EN_MAXTEXT);
}

TEST_F(RichEditTest, KeysMoveTheCaretByCharactersLinesAndParagraphs) {
  HWND edit = Make();
  Replace(edit, u"abc de\rfghij\rk");
  SetFocus(edit);
  struct Case {
    WPARAM key;
    LONG caret;
  };
  SelectRange(edit, 1, 1);
  // Each key starts from where the last one left the caret. The lines begin at 0, 7 and 13, and
  // the text ends at 14. Right steps over the break from 6 to 7. Down from 12 stops at 14 because
  // the last line is shorter, and Up then goes to 8, below the new place and not back to 12. Up on
  // the first line does nothing.
  const Case cases[] = {{VK_END, 6},  {VK_RIGHT, 7}, {VK_END, 12}, {VK_DOWN, 14}, {VK_UP, 8},
                        {VK_HOME, 7}, {VK_LEFT, 6},  {VK_UP, 6},   {VK_HOME, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SendMessageW(edit, WM_KEYDOWN, c.key, 0);
    CHARRANGE read{};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.cpMin, c.caret);
    EXPECT_EQ(read.cpMax, c.caret);
  }
  // Delete at a paragraph's end joins the next paragraph to it.
  SelectRange(edit, 6, 6);
  // Position 6 is the first break itself, so deleting it leaves two paragraphs of the three.
  SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Text(edit), u"abc defghij\r\nk");
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
}

}  // namespace
