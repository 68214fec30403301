/*
 * Converts script texts through one shared helper into a static buffer per function, so one result
 * of each can be in use at the same time.
 */
#include "client/script/script_texts.h"

#include "client/emulation/unicode_text.h"

namespace {

// A null text is converted as an empty one.
const char* Convert_into(BYTE* buffer, int session, const char* text) {
  Utf8_to_display(session, buffer, kScriptDisplayTextSize, text ? text : "", -1);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

const char* Script_display_text1(int session, const char* text) {
  static BYTE buffer[kScriptDisplayTextSize];
  return Convert_into(buffer, session, text);
}

const char* Script_display_text2(int session, const char* text) {
  static BYTE buffer[kScriptDisplayTextSize];
  return Convert_into(buffer, session, text);
}
