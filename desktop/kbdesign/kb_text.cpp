/*
 * Reads the keyboard definition text into CKeyboardInfo records, writes those records back as
 * text, and compiles the text into the binary form. The reading and the compiling share two
 * passes: CollectKeyboardNames first lists the define_kbd names in order, then Walk goes over the
 * lines again and builds the keyboards. The names must come first, because a key may refer to a
 * keyboard defined further down, and its value is an index into that list. Walk's forDocument flag
 * separates the two uses: the document gets adjusted places and sizes, the compiler gets what the
 * text declares. WriteKeyboardText must keep to forms that ParseKeyLine and Walk can read again.
 */
#include "desktop/kbdesign/kb_text.h"

#include "desktop/kbdesign/kb_bitmap.h"

#include <cstdint>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "shared/keyboard/kbb_writer.h"
#include "shared/script/scripts_file.h"

// Lines are views into the text, not copies, so the text must outlive them. One carriage return
// before the line feed is dropped. A last line without a line feed is still returned, while a text
// that ends in one yields no extra empty line.
bool KbLineReader::Next(std::string_view* line) {
  if (at_ >= text_.size()) return false;
  size_t end = text_.find('\n', at_);
  const size_t next = end == std::string_view::npos ? text_.size() : end + 1;
  if (end == std::string_view::npos) end = text_.size();
  size_t stop = end;
  if (stop > at_ && text_[stop - 1] == '\r') --stop;
  *line = text_.substr(at_, stop - at_);
  at_ = next;
  return true;
}

// Ignores case and tests only a prefix: no word boundary is needed after the keyword, so callers
// find their own way past it.
bool Kb_starts_with(std::string_view line, std::string_view keyword) {
  return line.size() >= keyword.size() && strncasecmp(line.data(), keyword.data(), keyword.size()) == 0;
}

namespace {

constexpr std::string_view kDefine = "define_kbd";
// Applies to compiled records only; the document and the written text keep the whole name.
constexpr size_t kCompiledNameMax = 19;

bool Is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number whose first digit is at or after `from`; the index past
// it in *after.
long Number_from_first_digit(std::string_view line, size_t from, size_t* after = nullptr) {
  size_t i = from;
  while (i < line.size() && !Is_digit(line[i])) ++i;
  long value = 0;
  // The clamp after each digit keeps the result within an int32_t, which Two_numbers casts to. It
  // relies on long being wider than 32 bits, as value * 10 is worked out before the clamp.
  for (; i < line.size() && Is_digit(line[i]); ++i) value = std::min(value * 10 + (line[i] - '0'), 0x7fffffffL);
  if (after) *after = i;
  return value;
}

// x and y (or width and height): the first number, then the first after the
// comma that follows it.
void Two_numbers(std::string_view line, int32_t* a, int32_t* b) {
  size_t after = 0;
  *a = static_cast<int32_t>(Number_from_first_digit(line, 0, &after));
  // The search starts past the first number, so a comma right after the keyword does no harm:
  // "kbd_size, 640, 480" gives 640 and 480. Without a second comma-separated number the result is
  // 0.
  const size_t comma = line.find(',', after);
  *b = comma == std::string_view::npos ? 0 : static_cast<int32_t>(Number_from_first_digit(line, comma + 1));
}

// Expects a line already matched against kDefine. The name runs to the next comma and may hold
// spaces; "define_kbd,Main,1" gives "Main" and leaves *after on the comma before the 1, where
// ParseTemporaryFlag goes on.
std::string Define_name(std::string_view line, size_t* after = nullptr) {
  size_t i = std::min(kDefine.size(), line.size());
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
  const size_t start = i;
  while (i < line.size() && line[i] != ',') ++i;
  if (after) *after = i;
  return std::string(line.substr(start, i - start));
}

std::string Font_of(std::string_view line) {
  // Five steps over "font" and the one character behind it; min covers a line that is just the
  // keyword, which gives an empty font. The name is cut at 31 characters.
  size_t i = std::min<size_t>(5, line.size());
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\v' || line[i] == '\f')) ++i;
  return std::string(line.substr(i, std::min<size_t>(31, line.size() - i)));
}

// Returns -1 for a character that is no hex digit, so test the result before shifting it.
int Hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Is_separator(char c) { return c == ' ' || c == ','; }

// The next field at or after *at: its start, or npos at the line's end.
size_t Next_field(std::string_view line, size_t* at) {
  // Control characters, spaces and commas are all skipped, so several in a row never make an empty
  // field. The unsigned cast keeps bytes from 0x80 up from looking negative and being skipped too.
  size_t i = *at;
  while (i < line.size() && (static_cast<unsigned char>(line[i]) < '!' || line[i] == ',')) ++i;
  if (i >= line.size()) {
    *at = i;
    return std::string_view::npos;
  }
  size_t end = i;
  while (end < line.size() && !Is_separator(line[end])) ++end;
  *at = end;
  return i;
}

// Stops at the first character that is no digit, so a field without leading digits gives 0. Larger
// numbers stay at 65535, which fits a WORD.
int Decimal_field(std::string_view line, size_t start) {
  long value = 0;
  for (size_t i = start; i < line.size() && Is_digit(line[i]); ++i) value = std::min(value * 10 + (line[i] - '0'), 0xffffL);
  return static_cast<int>(value);
}

}  // namespace

// The order and any duplicates are kept, because positions in this list serve as keyboard numbers.
// Walk skips the same comment lines and empty names; change the tests in both places together.
std::vector<std::string> CollectKeyboardNames(std::string_view text) {
  std::vector<std::string> names;
  KbLineReader reader(text);
  std::string_view line;
  while (reader.Next(&line)) {
    if (!line.empty() && line[0] == ';') continue;
    if (!Kb_starts_with(line, kDefine)) continue;
    std::string name = Define_name(line);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// The field is the rest of the line, as a name may contain spaces and has no sure end. The longest
// matching name wins: with "Main" and "Main2" defined, "Main2, 0" gives the second. Among equal
// names the first wins, and an unknown name gives keyboard 0.
int ResolveKeyboardName(std::string_view field, const std::vector<std::string>& names) {
  int best = 0;
  size_t bestLength = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.size() > bestLength && Kb_starts_with(field, name)) {
      best = static_cast<int>(i);
      bestLength = name.size();
    }
  }
  return best;
}

int ParseTemporaryFlag(std::string_view line) {
  size_t after = 0;
  Define_name(line, &after);
  // No comma after the name means no flag, which reads as 0.
  if (after >= line.size() || line[after] != ',') return 0;
  size_t i = after + 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return Decimal_field(line, i);
}

// Clears *key even when it then fails. A line needs a quoted label, row, col and height; a missing
// width, type, value or reverse stays 0 and the line still counts as a key.
bool ParseKeyLine(std::string_view line, const std::vector<std::string>& names, CKeyInfo* key) {
  *key = CKeyInfo{};
  const size_t open = line.find('"');
  if (open == std::string_view::npos) return false;
  size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  size_t labelEnd = close;
  // WriteKeyboardText puts labels out without escaping, so a label ending in a quote shows up as
  // two quotes at the end: "A"" is read as the label A".
  if (close + 1 < line.size() && line[close + 1] == '"') {
    labelEnd = close + 1;  // a doubled closing quote keeps one quote
    close += 1;
  }
  key->label = std::string(line.substr(open + 1, std::min(labelEnd - open - 1, kKbLabelMax)));
  size_t at = close + 1;
  int numbers[4] = {0, 0, 0, 0};  // row, col, height, width
  for (int i = 0; i < 4; ++i) {
    const size_t field = Next_field(line, &at);
    if (field == std::string_view::npos) {
      if (i < 3) return false;
      break;
    }
    numbers[i] = Decimal_field(line, field);
  }
  key->row = static_cast<WORD>(numbers[0]);
  key->col = static_cast<WORD>(numbers[1]);
  key->height = static_cast<WORD>(numbers[2]);
  key->width = static_cast<WORD>(numbers[3]);
  key->type = 0;
  key->value = 0;
  key->reverse = 0;
  size_t field = Next_field(line, &at);
  if (field == std::string_view::npos) return true;
  key->type = static_cast<BYTE>(Decimal_field(line, field));
  field = Next_field(line, &at);
  if (field == std::string_view::npos) return true;
  if (key->type == 1) {
    key->value = static_cast<WORD>(ResolveKeyboardName(line.substr(field), names));
  } else if (line[field] == '\'') {
    if (field + 1 < line.size()) key->value = static_cast<unsigned char>(line[field + 1]);
    at = field + 2;
    while (at < line.size() && !Is_separator(line[at])) ++at;
  } else {
    // Reads decimal until an x appears, then hex: 0x1B goes 0, 1, 27. Only the low 16 bits are
    // kept, so 70000 becomes 4464, unlike Decimal_field, which stops at 65535. Other characters
    // are passed over.
    unsigned value = 0;
    bool hex = false;
    for (size_t i = field; i < at; ++i) {
      const char c = line[i];
      if (c == '\'') {
        if (i + 1 < line.size()) value = static_cast<unsigned char>(line[i + 1]);
        break;
      }
      if (c == 'x' || c == 'X') {
        hex = true;
      } else if (hex && Hex_digit(c) >= 0) {
        value = (value << 4 | static_cast<unsigned>(Hex_digit(c))) & 0xffffu;
      } else if (!hex && Is_digit(c)) {
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xffffu;
      }
    }
    key->value = static_cast<WORD>(value);
  }
  field = Next_field(line, &at);
  if (field != std::string_view::npos) key->reverse = static_cast<BYTE>(Decimal_field(line, field));
  return true;
}

namespace {

// One pass over a text. The document's reading pulls keyboards to the
// screen's bottom, derives missing sizes and drops an unfinished keyboard;
// the compiler keeps what the text says and closes what the text leaves
// open, so every counted name gets its record.
struct KbWalk {
  // Both vectors grow together, so an index means the same keyboard in each; CompileKeyboardText
  // relies on that.
  std::vector<CKeyboardInfo> keyboards;
  std::vector<std::pair<int32_t, int32_t>> declaredSizes;  // of kbd_size
};

// A small state machine: outside a keyboard only define_kbd counts, inside one each line is
// matched by its keyword until end_kbd stores the result. It stops once there are as many
// keyboards as names, so an empty list reads nothing.
KbWalk Walk(std::string_view text, const std::vector<std::string>& names, bool forDocument) {
  KbWalk walk;
  KbLineReader reader(text);
  std::string_view line;
  bool inside = false;
  CKeyboardInfo current;
  std::pair<int32_t, int32_t> declared{0, 0};
  std::vector<BYTE> picture;
  size_t pictureSize = 0;
  bool pictureOpen = false;
  while (walk.keyboards.size() < names.size() && reader.Next(&line)) {
    if (!line.empty() && line[0] == ';') continue;
    if (!inside) {
      if (!Kb_starts_with(line, kDefine)) continue;
      std::string name = Define_name(line);
      if (name.empty()) continue;
      current = CKeyboardInfo{};
      // A keyboard without a font line is written back without one.
      if (forDocument) current.font.clear();
      current.name = std::move(name);
      current.temporary = ParseTemporaryFlag(line) != 0 ? 1 : 0;
      declared = {0, 0};
      pictureOpen = false;
      inside = true;
      continue;
    }
    if (Kb_starts_with(line, "kbd_position")) {
      Two_numbers(line, &current.x, &current.y);
      current.placeRead = true;
      // The place as the text gives it is kept apart from x and y, which the document's reading
      // may change below. WriteKeyboardText needs it to put back an untouched place.
      current.fileX = current.x;
      current.fileY = current.y;
    } else if (Kb_starts_with(line, "kbd_size")) {
      Two_numbers(line, &current.width, &current.height);
      declared = {current.width, current.height};
      // A keyboard ending above the screen's bottom is moved down to touch it, and one reaching
      // past the right edge goes to x 0. This uses the position read so far, so kbd_position has
      // to come before kbd_size, as WriteKeyboardText puts them.
      if (forDocument) {
        // Wide sums: a file's numbers may lie anywhere in an int.
        if (int64_t{current.y} + current.height < kKbScreenHeight) current.y = kKbScreenHeight - current.height;
        if (int64_t{current.x} + current.width > kKbScreenWidth) current.x = 0;
      }
    } else if (Kb_starts_with(line, "font")) {
      std::string font = Font_of(line);
      // An empty font line leaves the document's font as it was; for the compiler it replaces the
      // font with an empty one.
      if (!font.empty() || !forDocument) current.font = std::move(font);
    } else if (Kb_starts_with(line, "emulation")) {
      current.emulation = static_cast<uint32_t>(Number_from_first_digit(line, 0));
    } else if (Kb_starts_with(line, "bitmap_start")) {
      picture.clear();
      pictureSize = static_cast<size_t>(Number_from_first_digit(line, 0));
      // A size of 0 leaves the picture closed, so the data lines that follow are ignored.
      pictureOpen = pictureSize > 0;
    } else if (Kb_starts_with(line, "bitmap_data")) {
      if (!pictureOpen) continue;
      size_t i = std::min<size_t>(11, line.size());
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      // Data past the declared size is not stored, so the picture survives.
      for (; i + 1 < line.size() && picture.size() < pictureSize; i += 2) {
        // Two digits make one byte, high half first: 4D gives 77. A character that is no hex digit
        // ends the line's data; if the picture then stays short, the size test at bitmap_end drops
        // it.
        const int high = Hex_digit(line[i]), low = Hex_digit(line[i + 1]);
        if (high < 0 || low < 0) break;
        picture.push_back(static_cast<BYTE>(high << 4 | low));
      }
    } else if (Kb_starts_with(line, "bitmap_end")) {
      // The picture must read back as a .bmp file; else the keyboard has none.
      if (pictureOpen && picture.size() == pictureSize) {
        // The bitmap is made only as a test and deleted at once; the keyboard keeps the file
        // bytes, which can be written out again unchanged.
        if (HBITMAP bitmap = BitmapFromFileBytes(picture.data(), picture.size())) {
          DeleteObject(bitmap);
          current.picture = std::move(picture);
        }
      }
      picture.clear();
      pictureOpen = false;
    } else if (Kb_starts_with(line, "key")) {
      CKeyInfo key;
      // A key line that does not parse is left out, and the keyboard goes on with the next line.
      if (ParseKeyLine(line, names, &key)) current.keys.push_back(std::move(key));
    } else if (Kb_starts_with(line, "end_kbd")) {
      // Without a size the document's keyboard spans the screen's width and reaches one past its
      // lowest key: a last key at row 10 with height 3 gives height 14, at most the screen's. The
      // declared pair stays 0, 0.
      if (forDocument && current.width == 0 && current.height == 0) {
        int bottom = 0;
        for (const CKeyInfo& key : current.keys) bottom = std::max(bottom, key.row + key.height);
        current.width = kKbScreenWidth;
        current.height = std::min(kKbScreenHeight, bottom + 1);
        current.x = 0;
        current.y = kKbScreenHeight - current.height;
      }
      // Records the place after all adjustments. A later difference from x or y tells
      // WriteKeyboardText that the keyboard was moved since reading.
      current.shownX = current.x;
      current.shownY = current.y;
      walk.keyboards.push_back(std::move(current));
      walk.declaredSizes.push_back(declared);
      inside = false;
    }
  }
  if (!forDocument) {
    // True only when the text ran out before end_kbd; the compiler then keeps what was collected.
    if (inside) {
      walk.keyboards.push_back(std::move(current));
      walk.declaredSizes.push_back(declared);
    }
    // Keys of type 1 hold indexes into names, so the compiled list must be just as long. The empty
    // keyboards added here give each such index a record.
    while (walk.keyboards.size() < names.size()) {
      CKeyboardInfo empty;
      empty.name = names[walk.keyboards.size()];
      walk.keyboards.push_back(std::move(empty));
      walk.declaredSizes.push_back({0, 0});
    }
  }
  return walk;
}

// The attribute lets the compiler check the arguments against the format.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the full length even when it had to cut, so the count is held to the 511
  // characters the buffer really contains.
  if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

KbText ReadKeyboardText(std::string_view text) {
  KbText kb;
  const size_t lf = text.find('\n');
  // The first line is kept with its line feed and written back as it was. Other comment lines are
  // not kept; WriteKeyboardText puts its own fixed heading in their place.
  if (lf != std::string_view::npos) kb.firstLine = std::string(text.substr(0, lf + 1));
  kb.keyboards = Walk(text, CollectKeyboardNames(text), true).keyboards;
  return kb;
}

// An empty result means that as many keyboards were read as the text names. Pass the same text
// that kb was read from, since the two counts are compared.
std::string Kb_read_problem(std::string_view text, const KbText& kb) {
  const std::vector<std::string> names = CollectKeyboardNames(text);
  if (names.empty()) return "It defines no keyboard (no define_kbd line).";
  if (kb.keyboards.size() >= names.size()) return {};
  // The define_kbd line of the first keyboard not read.
  KbLineReader reader(text);
  std::string_view line;
  size_t defined = 0;
  for (int number = 1; reader.Next(&line); ++number) {
    // Must accept the same lines as CollectKeyboardNames, so that defined keeps step with the
    // index into names. Skipped lines still raise number, which counts from 1 as an editor does.
    if ((!line.empty() && line[0] == ';') || !Kb_starts_with(line, kDefine) || Define_name(line).empty()) continue;
    if (defined++ == kb.keyboards.size())
      return "Reading stopped at line " + std::to_string(number) + ": keyboard \"" + names[kb.keyboards.size()] +
             "\" has no end_kbd line, so it and what follows were not read.";
  }
  return {};
}

std::string WriteKeyboardText(const KbText& kb) {
  std::string out = kb.firstLine + "\r\n";
  out +=
      ";\r\n; key \"Label\", row, col, height, width, key_type, key_value, reverse\r\n;\r\n"
      "; key_type:  0-ASCII/Function Key; 1-Keyboard Key\r\n"
      "; reverse:   0-Normal Video        1-Reverse Video\r\n\r\n";
  for (const CKeyboardInfo& board : kb.keyboards) {
    out += "define_kbd," + board.name + (board.temporary ? ",1" : "") + "\r\n";
    // Saving an unmoved keyboard must not change its place in the text. If the text says y 0 and
    // reading shifted it to 200, then y and shownY are both 200 and the 0 is written again; after
    // a move the new place is written instead.
    const bool moved = !board.placeRead || board.x != board.shownX || board.y != board.shownY;
    Append(out, "kbd_position %d, %d\r\n", moved ? board.x : board.fileX, moved ? board.y : board.fileY);
    Append(out, "kbd_size %d, %d\r\n", board.width, board.height);
    if (!board.font.empty()) out += "font " + board.font + "\r\n";
    Append(out, "emulation %u\r\n", board.emulation);
    if (!board.picture.empty()) {
      Append(out, "\r\nbitmap_start %u\r\n", static_cast<unsigned>(board.picture.size()));
      // Each data line carries 32 bytes as 64 digits; a picture of 70 bytes takes lines of 32, 32
      // and 6.
      for (size_t i = 0; i < board.picture.size(); i += 32) {
        out += "bitmap_data ";
        for (size_t j = i; j < std::min(i + 32, board.picture.size()); ++j) Append(out, "%02X", board.picture[j]);
        out += "\r\n";
      }
      out += "bitmap_end\r\n";
    }
    out += "\r\n;   label           row  col  height  width  type  value   rev\r\n";
    for (size_t k = 0; k < board.keys.size(); ++k) {
      const CKeyInfo& key = board.keys[k];
      // The blank line only groups the rows for the eye; Walk passes over it.
      if (k > 0 && key.row != board.keys[k - 1].row) out += "\r\n";
      // Pads after the closing quote so that the columns line up. The inner min keeps the unsigned
      // subtraction from wrapping round when a label is longer than kKbLabelMax.
      const std::string padding(kKbLabelMax - std::min(kKbLabelMax, key.label.size()), ' ');
      out += "key \"" + key.label + "\"," + padding;
      Append(out, " %3d, %3d,   %3d,   %3d,  %3d,", key.row, key.col, key.height, key.width, key.type);
      // The target is written by name and not by index, so the next reading finds it again even if
      // the keyboards have changed places.
      if (key.type == 1) {
        // A reference outside the array names keyboard 0 rather than reading past it.
        const size_t target = key.value < kb.keyboards.size() ? key.value : 0;
        const std::string name = kb.keyboards.empty() ? std::string() : kb.keyboards[target].name;
        Append(out, "   %s, %d", name.c_str(), key.reverse);
      } else if (key.value >= 256) {
        Append(out, "   0x%04X,  %d", key.value, key.reverse);
      } else if (key.value >= 32 && key.value <= 126) {
        Append(out, "    '%c',    %d", key.value, key.reverse);
      } else {
        Append(out, "    %3d,    %d", key.value, key.reverse);
      }
      out += "\r\n";
    }
    out += "\r\nend_kbd," + board.name + "\r\n\r\n\r\n";
  }
  return out;
}

// CompileKeyboardFile puts the output file's name in front, so "this file" in a message means the
// compiled file, not the text.
std::string Kb_compile_error_text(KbCompileError error) {
  switch (error) {
    case KbCompileError::kNone: return {};
    case KbCompileError::kNoKeyboard: return "The keyboard text defines no keyboard: it was not compiled, and this file was left as it was.";
    case KbCompileError::kTooManyKeyboards: return "The file has more than 25 keyboards.";
    case KbCompileError::kTooManyKeys: return "A keyboard has more than 255 keys.";
    case KbCompileError::kRecordsTooLarge: return "The keyboards take more than 64 KB.";
  }
  return {};
}

// On failure *out is empty and *error tells why; on success *error is kNone. The keyboard count is
// checked before the walk, the key count per keyboard after it. Position and emulation do not go
// into the records.
bool CompileKeyboardText(std::string_view text, std::vector<BYTE>* out, KbCompileError* error) {
  out->clear();
  *error = KbCompileError::kNone;
  const std::vector<std::string> names = CollectKeyboardNames(text);
  if (names.size() > static_cast<size_t>(kKbMaxKeyboards)) {
    *error = KbCompileError::kTooManyKeyboards;
    return false;
  }
  const KbWalk walk = Walk(text, names, false);
  if (walk.keyboards.empty()) {
    *error = KbCompileError::kNoKeyboard;
    return false;
  }
  std::vector<KbbKeyboardRecord> records;
  for (size_t i = 0; i < walk.keyboards.size(); ++i) {
    const CKeyboardInfo& board = walk.keyboards[i];
    if (board.keys.size() > static_cast<size_t>(kKbMaxKeys)) {
      *error = KbCompileError::kTooManyKeys;
      return false;
    }
    KbbKeyboardRecord record;
    record.name = board.name.substr(0, kCompiledNameMax);
    record.temporary = board.temporary;
    for (const CKeyInfo& key : board.keys) {
      // The order here is col, row, width, height, then reverse before value, while the text has
      // row, col, height, width and value before reverse. Swapped numbers would still compile.
      record.keys.push_back({key.label, key.col, key.row, key.width, key.height, key.type, key.reverse, key.value});
    }
    // Both numbers must be given and not 0; otherwise the record keeps its initial size fields.
    if (walk.declaredSizes[i].first != 0 && walk.declaredSizes[i].second != 0) {
      record.sizeWidth = static_cast<WORD>(walk.declaredSizes[i].first);
      record.sizeHeight = static_cast<WORD>(walk.declaredSizes[i].second);
    }
    record.font = board.font;
    record.picture = board.picture;
    records.push_back(std::move(record));
  }
  if (!Write_kbb_bytes(records, out)) {
    // Makes sure a failed write hands no partial bytes to the caller.
    out->clear();
    *error = KbCompileError::kRecordsTooLarge;
    return false;
  }
  return true;
}

// Returns 1 on success and 0 on failure. The message may be null and is set only on failure. A
// null path counts as an empty one and fails as unreadable.
int CompileKeyboardFile(const WCHAR* path, std::string* message) {
  const std::u16string input(path ? path : u"");
  // The output name is the input name with a B added, so "x.KB" compiles to "x.KBB".
  const std::u16string output = input + u"B";
  std::string narrow;
  // This copy is for messages only, with ? for each unit outside ASCII; the files are opened by
  // their full names.
  for (char16_t c : output) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  std::string text;
  if (input.empty() || !Read_file_bytes(input.c_str(), text, 64u << 20)) {
    if (message) *message = narrow + ": the keyboard file could not be read.";
    return 0;
  }
  std::vector<BYTE> bytes;
  KbCompileError error = KbCompileError::kNone;
  if (!CompileKeyboardText(text, &bytes, &error)) {
    if (message) *message = narrow + ": " + Kb_compile_error_text(error);
    return 0;
  }
  FileReplaceFailure failure;
  // Reached only after a full compile, so a text with errors leaves an earlier compiled file
  // alone.
  if (!Write_file_replacing(output.c_str(), std::string(bytes.begin(), bytes.end()), nullptr, &failure)) {
    if (message) {
      *message = narrow + ": the file could not be written (error " + std::to_string(failure.error) + ").";
    }
    return 0;
  }
  return 1;
}
