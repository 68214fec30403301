// Message lines taken from the emulator message file.
#include "client/shell/message_lines.h"

#include <cstring>
#include <string>

#include "client/net/printer_jobs.h"
#include "client/runtime/message_file.h"
#include "client/runtime/message_line_state.h"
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
  // Only the lines the message has: a caller asks for as many as a message
  // may have, and a missing line would show as its error text.
  for (int line = 0; line < count && (line == 0 || Emulator_message_has_line(message, line)); ++line)
    shown[line] = Get_emulator_message(message, line, slots[line], kSlotSize, length, 0);
  if (message == kPrintResultMessage && count > 0) {
    if (const char* error = Printer_error_text(Printer_state())) shown[0] = error;
  }
  Display_kov_message(shown[0], shown[1], shown[2], shown[3], holdLevel);
}

int Shown_message_number() {
  const MessageLineState& state = g_MessageLines;
  if (g_lastMessage < 0 || !state.shown) return -1;
  const int lead = state.statusLineLeads ? 1 : 0;
  if (state.count <= lead) return -1;
  // Lines are compared without their blanks at either end: the width given
  // may have cut or padded them.
  auto trimmed = [](const char* text) {
    std::string line(text);
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  };
  for (int line = 0; line + lead < state.count; ++line) {
    char slot[kSlotSize];
    Get_emulator_message(g_lastMessage, line, slot, kSlotSize, 0, 0);
    if (trimmed(slot) != trimmed(state.lines[line + lead])) return -1;
  }
  return g_lastMessage;
}

int Last_message_number() { return g_lastMessage; }
void Reset_message_lines() { g_lastMessage = -1; }
