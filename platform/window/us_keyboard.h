// The digit and punctuation keys of a US keyboard and the characters they
// type, plain and with Shift: the window module types them, the displays find
// the key of a character with them.
#pragma once

#include "platform/window/window.h"

namespace qx::window {

// The characters of Shift with the digits 0-9.
inline constexpr char16_t kUsShiftedDigits[] = u")!@#$%^&*(";

struct UsPunctuationKey {
  BYTE key;
  char16_t plain;
  char16_t shifted;
};
inline constexpr UsPunctuationKey kUsPunctuation[] = {
    {VK_OEM_1, u';', u':'},     {VK_OEM_PLUS, u'=', u'+'},   {VK_OEM_COMMA, u',', u'<'},
    {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
    {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},
    {VK_OEM_6, u']', u'}'},     {VK_OEM_7, u'\'', u'"'},     {VK_SPACE, u' ', u' '},
};

}  // namespace qx::window
