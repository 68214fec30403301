/*
 * Splits, builds and cuts the backslash path held in a captured screen's name, compares two
 * captured screens and converts text between UTF-8 and UTF-16. Split_screen_path is the base for
 * reading: Screen_name and Set_screen_name go through it. New names pass through Join_screen_path
 * and then Cut_to_units, because the text is stored as UTF-8 while its limits count UTF-16 units.
 * The functions share no state; the two setters change only the screen they are given.
 */
#include "desktop/reformatdesign/screen_names.h"

#include <cstring>

#include "shared/text/text.h"

namespace gridmorph {

ScreenPath Split_screen_path(const std::string& path) {
  // The last backslash that a character follows.
  size_t split = std::string::npos;
  // `at` is unsigned, so it is tested before it is decremented and the loop ends after index 0. A
  // backslash at the very end is passed over: "A\B\" splits into "A" and "B\".
  for (size_t at = path.size(); at-- > 0;) {
    if (path[at] == '\\' && at + 1 < path.size()) {
      split = at;
      break;
    }
  }
  if (split == std::string::npos) return ScreenPath{{}, path};
  return ScreenPath{path.substr(0, split), path.substr(split + 1)};
}

ScreenPath Split_screen_path(const CapturedScreen& screen) { return Split_screen_path(screen.name); }

std::string Cut_to_units(const std::string& utf8, int units) {
  size_t at = 0;
  int used = 0;
  while (at < utf8.size()) {
    uint32_t code = 0;
    const int taken = Utf8_decode(reinterpret_cast<const BYTE*>(utf8.data()) + at,
                                  static_cast<int>(utf8.size() - at), &code);
    // A broken byte converts to one '?' unit.
    const int step = taken > 0 ? taken : 1;
    // Code points above 0xFFFF take a surrogate pair. With a limit of 3, "ab" followed by such a
    // character stops at "ab", since 2 + 2 exceeds 3, and the pair is never split.
    const int need = taken > 0 && code > 0xFFFF ? 2 : 1;
    if (used + need > units) break;
    used += need;
    at += static_cast<size_t>(step);
  }
  return utf8.substr(0, at);
}

std::string Screen_name(const CapturedScreen& screen) { return Split_screen_path(screen).name; }

std::string Join_screen_path(const std::string& collection, const std::string& name) {
  return Cut_to_units(collection.empty() ? name : collection + "\\" + name, kScreenNameUnits);
}

void Set_screen_name(CapturedScreen& screen, const std::string& name) {
  screen.name = Join_screen_path(Split_screen_path(screen).collection, name);
}

void Set_screen_comment(CapturedScreen& screen, const std::string& comment) {
  screen.comment = Cut_to_units(comment, kScreenCommentUnits);
}

namespace {

bool Same_fields(const CapturedScreen& a, const CapturedScreen& b) {
  if (a.fields.size() != b.fields.size()) return false;
  for (size_t i = 0; i < a.fields.size(); ++i) {
    const CapturedField& x = a.fields[i];
    const CapturedField& y = b.fields[i];
    // Fields are compared by position, so the same fields in another order differ. The whole data
    // array counts, whatever the field's length.
    if (x.row != y.row || x.column != y.column || x.length != y.length || x.kind != y.kind ||
        std::memcmp(x.data, y.data, sizeof x.data) != 0)
      return false;
  }
  return true;
}

// The planes over rows x columns cells; planes that do not hold them all
// compare as different.
bool Same_planes(const CapturedScreen& a, const CapturedScreen& b) {
  const size_t cells = static_cast<size_t>(a.rows) * a.columns;
  // For 24 x 80 each plane needs 1920 cells, and anything beyond them is ignored. If one of the
  // six planes is shorter, the whole planes are compared instead, so short planes with identical
  // content are equal.
  if (a.characters.size() < cells || b.characters.size() < cells || a.attributes.size() < cells ||
      b.attributes.size() < cells || a.combining.size() < cells || b.combining.size() < cells)
    return a.characters.size() == b.characters.size() && a.characters == b.characters &&
           a.attributes == b.attributes && a.combining == b.combining;
  for (size_t i = 0; i < cells; ++i) {
    if (a.characters[i] != b.characters[i] || a.attributes[i] != b.attributes[i] ||
        !(a.combining[i] == b.combining[i]))
      return false;
  }
  return true;
}

}  // namespace

bool Equals(const CapturedScreen& a, const CapturedScreen& b, bool full) {
  // Equal rows and columns are settled here first, because Same_planes takes the cell count from
  // `a` alone.
  if (a.emulation != b.emulation || a.terminalType != b.terminalType || a.rows != b.rows ||
      a.columns != b.columns || a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn)
    return false;
  if (full) {
    if (a.session != b.session || std::memcmp(a.time, b.time, sizeof a.time) != 0 ||
        a.visibleRows != b.visibleRows || a.visibleColumns != b.visibleColumns || a.codePage != b.codePage ||
        a.conversion != b.conversion || a.hostProfile != b.hostProfile || a.fontName != b.fontName ||
        a.name != b.name)
      return false;
    // A missing comment matches any other, so full equality does not carry over: "x" and "y" each
    // match an empty comment but not each other.
    if (!a.comment.empty() && !b.comment.empty() && a.comment != b.comment) return false;
  }
  return Same_fields(a, b) && Same_planes(a, b);
}

}  // namespace gridmorph

namespace gridmorph {

std::string Utf8_of(const std::u16string& text) {
  // One UTF-16 unit needs at most 3 bytes, and a surrogate pair needs 4 for its two units. A
  // conversion that reports nothing written gives an empty text.
  std::string out(text.size() * 3 + 1, '\0');
  const int written = Utf16_to_utf8(out.data(), static_cast<int>(out.size()), text.c_str(), static_cast<int>(text.size()));
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

std::u16string Wide_of(const std::string& utf8) {
  // No UTF-8 sequence yields more units than it has bytes; the longest, 4 bytes, gives 2.
  std::u16string out(utf8.size() + 1, u'\0');
  const int written = Utf8_to_utf16(out.data(), static_cast<int>(out.size()), utf8.c_str(), static_cast<int>(utf8.size()));
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

}  // namespace gridmorph
