// A text's lines, shared by the text display and the dialogs it draws.
#pragma once

#include <string>
#include <vector>

namespace qx::display {

// A text's lines, parted at line ends ("\r\n" or "\n").
std::vector<std::u16string> TextLines(const std::u16string& text);

}  // namespace qx::display
