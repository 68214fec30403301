/*
 * Lets keys pick one run of text in a dialog's picture and reports a tap at its middle. Key and
 * Mark each look the picture up anew in the boxes they are given, so no pointer into them is kept
 * between calls. What lasts is a flag and a screen point; the run nearest that point counts as
 * chosen, even after the runs were replaced or reordered.
 */
#include "platform/display/tty_choosing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/window/window.h"

namespace qx::display {
namespace {

// The newest picture shown that has runs of text.
template <class Boxes>
auto PictureOf(Boxes& boxes) -> decltype(&boxes.front().controls.front()) {
  // Searched from the back, as later boxes are drawn over earlier ones. A picture found has at
  // least one run, which Key and Nearest's callers rely on.
  for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
    if (!box->dialog) continue;
    for (auto& c : box->controls)
      if (c.kind == TextControl::Kind::kOther && !c.marks.empty()) return &c;
  }
  return nullptr;
}

// A run's box is relative to its control: rect.left 100 with a box from 20 to 40 gives x 130.
POINT MiddleOf(const TextControl& c, const TextMark& m) {
  return {c.rect.left + (m.box.left + m.box.right) / 2, c.rect.top + (m.box.top + m.box.bottom) / 2};
}

// The run nearest `at`.
int Nearest(const TextControl& c, POINT at) {
  int best = -1;
  long long bestDistance = LLONG_MAX;
  for (size_t i = 0; i < c.marks.size(); ++i) {
    const POINT middle = MiddleOf(c, c.marks[i]);
    const long long dx = middle.x - at.x, dy = middle.y - at.y;
    if (dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The run from `at` the arrow `key` leads to: on the same line for Left
// and Right, on the nearest line above or below for Up and Down, the
// nearest across it; -1 when none lies that way.
int Toward(const TextControl& c, POINT at, BYTE key) {
  const TextMark& from = c.marks[static_cast<size_t>(Nearest(c, at))];
  // At least 1, as the score below divides by it.
  const int half = std::max<int>((from.box.bottom - from.box.top) / 2, 1);
  const bool vertical = key == VK_UP || key == VK_DOWN;
  const int sign = key == VK_LEFT || key == VK_UP ? -1 : 1;
  int best = -1;
  long long bestScore = LLONG_MAX;
  for (size_t i = 0; i < c.marks.size(); ++i) {
    const POINT middle = MiddleOf(c, c.marks[i]);
    const long long along = vertical ? (middle.y - at.y) * sign : (middle.x - at.x) * sign;
    const long long across = vertical ? std::llabs(middle.x - at.x) : std::llabs(middle.y - at.y);
    // Up and Down skip runs less than half a line away, which count as the same line.
    if (vertical ? along < half : (along <= 0 || across >= half)) continue;
    // The nearest line first, then the nearest on it.
    const long long score = vertical ? (along / half) * 100000 + across : along;
    // With half 10, a run 20 down and 300 across scores 200300 and beats one 40 down and 0 across
    // at 400000.
    if (score < bestScore) {
      bestScore = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace

PictureChooser::Outcome PictureChooser::Key(const TtyKey& key, const std::vector<TextBox>& boxes, POINT& tap) {
  const TextControl* picture = PictureOf(boxes);
  if (!picture) {
    choosing_ = false;
    return Outcome::kPass;
  }
  if (!key.isCharacter && key.stroke == kChooseKey) {
    choosing_ = !choosing_;
    if (choosing_) {
      // The first run of the top line.
      at_ = MiddleOf(*picture, picture->marks.front());
      for (const TextMark& m : picture->marks) {
        const POINT middle = MiddleOf(*picture, m);
        if (middle.y < at_.y || (middle.y == at_.y && middle.x < at_.x)) at_ = middle;
      }
    }
    return Outcome::kTaken;
  }
  if (!choosing_) return Outcome::kPass;
  const int chosen = Nearest(*picture, at_);
  const bool plain = key.isCharacter ? key.character == U' ' : key.stroke.modifiers == 0;
  // Space typed as a character becomes VK_SPACE; other characters become 0 and end choosing.
  const BYTE stroke = key.isCharacter ? (key.character == U' ' ? VK_SPACE : 0) : key.stroke.key;
  if (plain && (stroke == VK_LEFT || stroke == VK_RIGHT || stroke == VK_UP || stroke == VK_DOWN)) {
    const int next = Toward(*picture, at_, stroke);
    // With no run that way the point stays, yet the arrow is still kept from the program.
    if (next >= 0) at_ = MiddleOf(*picture, picture->marks[static_cast<size_t>(next)]);
    return Outcome::kTaken;
  }
  if (plain && (stroke == VK_RETURN || stroke == VK_SPACE)) {
    tap = at_ = MiddleOf(*picture, picture->marks[static_cast<size_t>(chosen)]);
    return Outcome::kTap;
  }
  // Arrows with a modifier also come here and go on.
  choosing_ = false;
  return plain && stroke == VK_ESCAPE ? Outcome::kTaken : Outcome::kPass;
}

void PictureChooser::Mark(std::vector<TextBox>& boxes) const {
  if (!choosing_) return;
  // Must run before the boxes are drawn, since the drawing reads `selected`.
  if (TextControl* picture = PictureOf(boxes)) picture->selected = Nearest(*picture, at_);
}

}  // namespace qx::display
