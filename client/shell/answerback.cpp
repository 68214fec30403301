/*
 * Turns a terminal-ID template into text in two passes: device properties are put in first, then
 * the single-letter codes are filled from twelve prepared texts. The second pass reads what the
 * first one wrote, which is why a '%' inside a property is doubled on the way. A template without
 * any '%' is copied directly, and the property file is not loaded for it.
 */
#include "client/shell/answerback.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/net/tcp_session.h"
#include "client/peripherals/runtime_functions.h"
#include "client/runtime/device_property_file.h"
#include "shared/text/text.h"

namespace {

constexpr int kPropertyMax = 199;
// Each letter belongs to the text at the same index: a-d to 0-3, m-r to 4-9, s to 10 and t to 11.
// Change both together.
constexpr const char* kLetters = "abcdmnopqrst";

// The device property as UTF-8 of at most 199 bytes; false when missing.
bool Property(const DevicePropertyFile& file, const std::string& name, std::string* value) {
  const std::u16string wide = qx::WidenUtf8(name);
  const WCHAR* found = file.GetValue(wide.c_str());
  if (!found) return false;
  char text[kPropertyMax + 1];
  Utf16_to_utf8(text, sizeof text, found, -1);
  value->assign(text);
  return true;
}

// Every "%V<name>%" (V either case) replaced by the property, its '%'
// doubled; a code without its closing '%' stays as it is.
std::string Insert_properties(const DevicePropertyFile& file, const char* templateText) {
  std::string result;
  for (const char* at = templateText; *at;) {
    if (at[0] == '%' && (at[1] == 'V' || at[1] == 'v')) {
      if (const char* close = strchr(at + 2, '%')) {
        std::string value;
        // The result is not checked: a missing property leaves the value empty, so its code
        // disappears from the text.
        Property(file, std::string(at + 2, close), &value);
        for (char c : value) {
          if (c == '%') result += '%';
          result += c;
        }
        at = close + 1;
        continue;
      }
    }
    result += *at++;
  }
  return result;
}

}  // namespace

int Expand_terminal_id(char* buffer, int size, const char* templateText, int session) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!templateText) return 0;
  if (!strchr(templateText, '%')) {
    snprintf(buffer, static_cast<size_t>(size), "%s", templateText);
    return static_cast<int>(strlen(buffer));
  }
  DevicePropertyFile properties;
  properties.Load(nullptr, FALSE);
  const std::string expanded = Insert_properties(properties, templateText);

  char texts[12][kPropertyMax + 1];
  const BYTE* ip = reinterpret_cast<const BYTE*>(&g_dwDeviceIp);
  for (int i = 0; i < 4; ++i) snprintf(texts[i], sizeof texts[i], "%u", static_cast<unsigned>(ip[i]));
  for (int i = 0; i < 6; ++i) snprintf(texts[4 + i], sizeof texts[4 + i], "%02X", static_cast<unsigned>(g_abDeviceMac[i]));
  // Sessions count from 0 in the code, so session 0 shows as 1.
  snprintf(texts[10], sizeof texts[10], "%d", session + 1);
  std::string terminal;
  snprintf(texts[11], sizeof texts[11], "%s", Property(properties, "TerminalID", &terminal) ? terminal.c_str() : "NOID");
  const char* pointers[12];
  for (int i = 0; i < 12; ++i) pointers[i] = texts[i];
  Format_letter_template(buffer, size, expanded.c_str(), kLetters, pointers);
  buffer[size - 1] = 0;
  return static_cast<int>(strlen(buffer));
}
