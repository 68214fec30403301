// Message lines taken from the emulator message file.
#include "client/shell/message_lines.h"

#include <cstring>

#include "client/net/printer_jobs.h"
#include "client/shell/runtime/message_file.h"
#include "client/shell/screen_text.h"

namespace {

constexpr int kShownLines = 4;
constexpr int kSlotSize = 31;
constexpr int kPrintResultMessage = 36;

int g_lastMessage = -1;

// The printer's error text in place of the print result's first line.
const char* Printer_error_text(int state) {
  switch (state) {
    case 1:
      return "   CONNECT ERROR";
    case 2:
      return "    OUTPUT ERROR";
    case 4:
      return "   IR NAME ERROR";
    default:
      return nullptr;
  }
}

}  // namespace

void Display_message_number(int message, int lines, int width, int holdLevel) {
  g_lastMessage = message;
  char slots[kShownLines][kSlotSize];
  const char* shown[kShownLines] = {};
  const int count = lines < kShownLines ? lines : kShownLines;
  const int length = width < kSlotSize - 1 ? width : kSlotSize - 1;
  for (int line = 0; line < count; ++line)
    shown[line] = Get_emulator_message(message, line, slots[line], kSlotSize, length, 0);
  if (message == kPrintResultMessage && count > 0) {
    if (const char* error = Printer_error_text(Printer_state())) shown[0] = error;
  }
  Display_kov_message(shown[0], shown[1], shown[2], shown[3], holdLevel);
}

int Last_message_number() { return g_lastMessage; }
void Reset_message_lines() { g_lastMessage = -1; }
