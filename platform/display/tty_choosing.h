// A window drawn by its own code (the on-screen keyboard) on a terminal:
// its runs of text are what a person can tap, chosen with keys where no
// mouse reports where the stylus would go.
#pragma once

#include <vector>

#include "platform/display/display.h"
#include "platform/display/tty_input.h"

namespace qx::display {

// Ctrl+\ starts and ends choosing.
constexpr KeyStroke kChooseKey{0xDC, kModControl, false};

class PictureChooser {
 public:
  enum class Outcome {
    kPass,   // the key goes on to the program as usual
    kTaken,  // the choice moved, or choosing began or ended
    kTap,    // tap where `tap` says (screen pixels)
  };
  // A key typed while `boxes` are shown. While choosing, the arrows move to
  // the nearest run that way, Return and Space tap it, Escape ends; any
  // other key ends choosing and goes on.
  Outcome Key(const TtyKey& key, const std::vector<TextBox>& boxes, POINT& tap);
  // The chosen run marked in its picture (`selected`), while choosing.
  void Mark(std::vector<TextBox>& boxes) const;
  bool Choosing() const { return choosing_; }

 private:
  bool choosing_ = false;
  POINT at_{};  // the chosen run's middle on the screen
};

}  // namespace qx::display
