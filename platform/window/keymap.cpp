// MapVirtualKey over the US keyboard: the set-1 scan code of each key a
// handheld's keyboard driver reports, and the character its key types
// without Shift.
#include "platform/window/window.h"

namespace {

// One key, read in both directions: from virtual key to scan code or character, and from scan code
// back to virtual key. A character of 0 means that the key types nothing.
struct KeyRow {
  BYTE vk;
  BYTE scan;
  char character;
};

// The order of rows matters, because lookups stop at the first match. Scan code 0x2A stands in
// both the VK_SHIFT and the VK_LSHIFT row, and the general one comes first, so 0x2A maps back to
// VK_SHIFT. The rows for the left and right keys therefore have to stay at the end. Letters carry
// their upper-case character, which is also their virtual key.
constexpr KeyRow kUsKeys[] = {
    {VK_ESCAPE, 0x01, 0x1B}, {'1', 0x02, '1'},       {'2', 0x03, '2'},         {'3', 0x04, '3'},
    {'4', 0x05, '4'},        {'5', 0x06, '5'},       {'6', 0x07, '6'},         {'7', 0x08, '7'},
    {'8', 0x09, '8'},        {'9', 0x0A, '9'},       {'0', 0x0B, '0'},         {VK_OEM_MINUS, 0x0C, '-'},
    {VK_OEM_PLUS, 0x0D, '='}, {VK_BACK, 0x0E, 0x08}, {VK_TAB, 0x0F, 0x09},     {'Q', 0x10, 'Q'},
    {'W', 0x11, 'W'},        {'E', 0x12, 'E'},       {'R', 0x13, 'R'},         {'T', 0x14, 'T'},
    {'Y', 0x15, 'Y'},        {'U', 0x16, 'U'},       {'I', 0x17, 'I'},         {'O', 0x18, 'O'},
    {'P', 0x19, 'P'},        {VK_OEM_4, 0x1A, '['},  {VK_OEM_6, 0x1B, ']'},    {VK_RETURN, 0x1C, 0x0D},
    {VK_CONTROL, 0x1D, 0},   {'A', 0x1E, 'A'},       {'S', 0x1F, 'S'},         {'D', 0x20, 'D'},
    {'F', 0x21, 'F'},        {'G', 0x22, 'G'},       {'H', 0x23, 'H'},         {'J', 0x24, 'J'},
    {'K', 0x25, 'K'},        {'L', 0x26, 'L'},       {VK_OEM_1, 0x27, ';'},    {VK_OEM_7, 0x28, '\''},
    {VK_OEM_3, 0x29, '`'},   {VK_SHIFT, 0x2A, 0},    {VK_OEM_5, 0x2B, '\\'},   {'Z', 0x2C, 'Z'},
    {'X', 0x2D, 'X'},        {'C', 0x2E, 'C'},       {'V', 0x2F, 'V'},         {'B', 0x30, 'B'},
    {'N', 0x31, 'N'},        {'M', 0x32, 'M'},       {VK_OEM_COMMA, 0x33, ','}, {VK_OEM_PERIOD, 0x34, '.'},
    {VK_OEM_2, 0x35, '/'},   {VK_RSHIFT, 0x36, 0},   {VK_MULTIPLY, 0x37, '*'}, {VK_MENU, 0x38, 0},
    {VK_SPACE, 0x39, ' '},   {VK_CAPITAL, 0x3A, 0},  {VK_F1, 0x3B, 0},         {VK_F2, 0x3C, 0},
    {VK_F3, 0x3D, 0},        {VK_F4, 0x3E, 0},       {VK_F5, 0x3F, 0},         {VK_F6, 0x40, 0},
    {VK_F7, 0x41, 0},        {VK_F8, 0x42, 0},       {VK_F9, 0x43, 0},         {VK_F10, 0x44, 0},
    {VK_NUMLOCK, 0x45, 0},   {VK_SCROLL, 0x46, 0},   {VK_HOME, 0x47, 0},       {VK_UP, 0x48, 0},
    {VK_PRIOR, 0x49, 0},     {VK_SUBTRACT, 0x4A, '-'}, {VK_LEFT, 0x4B, 0},     {VK_RIGHT, 0x4D, 0},
    {VK_ADD, 0x4E, '+'},     {VK_END, 0x4F, 0},      {VK_DOWN, 0x50, 0},       {VK_NEXT, 0x51, 0},
    {VK_INSERT, 0x52, 0},    {VK_DELETE, 0x53, 0},   {VK_F11, 0x57, 0},        {VK_F12, 0x58, 0},
    {VK_F13, 0x64, 0},       {VK_F14, 0x65, 0},      {VK_F15, 0x66, 0},        {VK_F16, 0x67, 0},
    {VK_F17, 0x68, 0},       {VK_F18, 0x69, 0},      {VK_F19, 0x6A, 0},        {VK_F20, 0x6B, 0},
    {VK_F21, 0x6C, 0},       {VK_F22, 0x6D, 0},      {VK_F23, 0x6E, 0},        {VK_F24, 0x76, 0},
    {VK_LSHIFT, 0x2A, 0},    {VK_LCONTROL, 0x1D, 0}, {VK_RCONTROL, 0x1D, 0},   {VK_LMENU, 0x38, 0},
    {VK_RMENU, 0x38, 0},
};

}  // namespace

// Walks the table from the top and answers with the first row that fits; a code without a row
// gives 0. For example, VK_OEM_PLUS gives scan code 0x0D or the character '=', and scan code 0x36
// gives VK_RSHIFT, since no earlier row has it.
UINT MapVirtualKey(UINT code, UINT mapType) {
  for (const KeyRow& row : kUsKeys) {
    switch (mapType) {
      case MAPVK_VK_TO_VSC:
        if (row.vk == code) return row.scan;
        break;
      case MAPVK_VSC_TO_VK:
        if (row.scan == code) return row.vk;
        break;
      case MAPVK_VK_TO_CHAR:
        // The cast keeps a character above 0x7F from being sign-extended into the UINT where char
        // is signed.
        if (row.vk == code) return static_cast<unsigned char>(row.character);
        break;
      default:
        // An unknown map type ends the search at the first row, as no row could answer it.
        return 0;
    }
  }
  return 0;
}
