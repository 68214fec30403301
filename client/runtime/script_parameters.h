// The positional parameter lists that reformatted screens and local actions
// give the scripts they start, turned into the name=value argument text a
// script start takes; and the text replacement their spoken texts use.
#pragma once

#include <string>

#include "platform/windows.h"
#include "shared/script/script_model.h"

// A parameter value, like a string parameter, holds fewer characters.
constexpr int kScriptParameterValueMax = 4300;

// Builds the script's argument text into `output`: the fixed arguments
// (none for null), then one item per nonempty value of the comma-separated
// `parameters`, checked against the script's declared parameter of that
// position: name="value", or name='value' for a value holding a double
// quote, items separated by ", ". 1 when it fits the script; otherwise 0
// after a box ("Scripting Error") that says why.
int Start_script_with_parameters(const QX_Macro* script, const char* arguments, const char* parameters,
                                 std::string* output);

// The UTF-8 text (its first `length` bytes, up to its 0 for a negative
// length; at most 2000 UTF-16 units) as UTF-16 in `output` with every
// occurrence of `search` replaced by `replacement`; never more than
// `outputSize` units with the terminator. The units written.
int Replace_in_text(WCHAR* output, int outputSize, const char* text, int length, const WCHAR* search,
                    const WCHAR* replacement);
