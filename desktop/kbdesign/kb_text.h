// Keyboard definition texts (.KB): the model the designer edits, the text
// it reads and writes, and the compiler that turns a text into the .KBB
// file the client loads. The document reader and the compiler share one
// line reader and one key-line parser, so both see a text the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows.h"

constexpr int kKbMaxKeyboards = 25;
constexpr int kKbMaxKeys = 255;
constexpr size_t kKbLabelMax = 11;
constexpr int kKbScreenWidth = 160;
constexpr int kKbScreenHeight = 240;

struct CKeyInfo {
  std::string label;
  WORD row = 0, col = 0, width = 14, height = 14;
  BYTE type = 0;  // 0 sends value, 1 switches to keyboard `value`, 2 hides
  BYTE reverse = 0;
  WORD value = 0;
  std::string autoLabel;  // in memory only
};

struct CKeyboardInfo {
  std::vector<CKeyInfo> keys;
  BYTE temporary = 0;
  std::string name;
  int32_t x = 0, y = 0, width = 0, height = 0;
  // The place its file held and where it was shown once read: a keyboard
  // nobody moved is written back at the file's place, not the shown one.
  bool placeRead = false;
  int32_t fileX = 0, fileY = 0, shownX = 0, shownY = 0;
  std::string font = "Arial";
  uint32_t emulation = 1;
  std::vector<BYTE> picture;  // a whole .bmp file, or empty
};

struct KbText {
  std::string firstLine;  // with its own line end when read
  std::vector<CKeyboardInfo> keyboards;
};

// Line by line over a text: lines end at LF, a CR just before it is
// dropped, and every line is handed out whole.
class KbLineReader {
 public:
  explicit KbLineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view* line);

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// Whether `line` starts with `keyword`, compared without case.
bool Kb_starts_with(std::string_view line, std::string_view keyword);
// The names of the non-empty "define_kbd" lines, in file order.
std::vector<std::string> CollectKeyboardNames(std::string_view text);
// The index of the longest name that is a prefix (without case) of `field`,
// the first among equally long ones; 0 when none is.
int ResolveKeyboardName(std::string_view field, const std::vector<std::string>& names);
// The number after the name on a "define_kbd" line, 0 without one.
int ParseTemporaryFlag(std::string_view line);
// A key line into *key; false when the line holds no quoted label or ends
// before the height field. Missing later fields read 0.
bool ParseKeyLine(std::string_view line, const std::vector<std::string>& names, CKeyInfo* key);

// Reads a whole .KB text. Never fails: what cannot be understood is left out.
KbText ReadKeyboardText(std::string_view text);
// Where reading `text` into `kb` stopped short, as a sentence; empty when
// every keyboard the text defines was read.
std::string Kb_read_problem(std::string_view text, const KbText& kb);
// The text the designer writes for `kb`, CR LF line ends.
std::string WriteKeyboardText(const KbText& kb);

// Why a text cannot be compiled.
enum class KbCompileError { kNone, kNoKeyboard, kTooManyKeyboards, kTooManyKeys, kRecordsTooLarge };
// The message telling a person why (empty for kNone).
std::string Kb_compile_error_text(KbCompileError error);
// The .KBB bytes of a text; false with *error set and *out empty when the
// text holds more than the format has room for, or no keyboard at all (a
// file the client would open and show nothing of: a damaged text must not
// replace a good compiled file).
bool CompileKeyboardText(std::string_view text, std::vector<BYTE>* out, KbCompileError* error);

// Compiles the .KB file at `path` into the same path with "B" appended,
// through a temporary file that replaces the old .KBB only when complete.
// 1, or 0 with *message (when given) naming the .KBB and the reason; the old
// .KBB then stays as it was.
int CompileKeyboardFile(const WCHAR* path, std::string* message = nullptr);
