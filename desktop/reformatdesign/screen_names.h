// The designer's rules for a captured screen's name and comment, and its
// comparison of two captured screens.
//
// A name is the collection path and the screen's own name joined by
// backslashes, outermost first. It is split at the last backslash that is
// followed by a character: "A\B\S" is collection "A\B" and screen "S"; a
// name ending in a backslash ("S\") is its own screen name without a
// collection. There are no drives: "X:" is a plain name. Every pane and the
// document read names through this one rule.
#pragma once

#include <string>

#include "shared/screen/captured_screen.h"

namespace gridmorph {

// A name holds at most this many UTF-16 units.
constexpr int kScreenNameUnits = 260;
// A comment set from the comment dialog keeps at most this many.
constexpr int kScreenCommentUnits = 2047;

struct ScreenPath {
  std::string collection;  // UTF-8, empty when none
  std::string name;
};
ScreenPath Split_screen_path(const std::string& path);
ScreenPath Split_screen_path(const CapturedScreen& screen);

// The longest start of a UTF-8 text that has at most `units` UTF-16 units
// and ends on a character boundary.
std::string Cut_to_units(const std::string& utf8, int units);

std::string Screen_name(const CapturedScreen& screen);
// Replaces the screen part, keeping the collection; the whole name is cut
// to kScreenNameUnits.
void Set_screen_name(CapturedScreen& screen, const std::string& name);
// The whole name: collection, a backslash and the screen name (just the
// screen name without a collection), cut to kScreenNameUnits.
std::string Join_screen_path(const std::string& collection, const std::string& name);
// An empty text removes the comment; a longer one is cut to
// kScreenCommentUnits.
void Set_screen_comment(CapturedScreen& screen, const std::string& comment);

// The same screen: emulation, terminal type, size, cursor, fields and the
// three planes; with `full` also the session, capture time, visible size,
// code page, conversion, host profile, font, name and the comment when
// both have one.
bool Equals(const CapturedScreen& a, const CapturedScreen& b, bool full);

}  // namespace gridmorph

namespace gridmorph {
// UTF-16 to UTF-8 and back, whole texts.
std::string Utf8_of(const std::u16string& text);
std::u16string Wide_of(const std::string& utf8);
}  // namespace gridmorph
