// The text Notepad shows of a file's bytes: UTF-16 with its byte-order
// mark (either order), UTF-8 with or without its mark, else code page
// 1252; line ends become CR LF, as the edit control shows them.
#pragma once

#include <string>

std::u16string Notepad_text_of(const std::string& bytes);
