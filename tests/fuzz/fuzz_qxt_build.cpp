// Fuzz target of the script text build: the bytes as a .qxt file (in
// whatever encoding their mark says), and the same text again as UTF-8
// with its mark and as UTF-16LE; the three builds must agree. Every script
// built is written as text and built again, equal, and writes the same
// text the second time. Nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/scriptedit/script_text_form.h"
#include "platform/windows.h"
#include "shared/text/text.h"

namespace {

std::string Utf16le(const std::u16string& text) {
  std::string bytes("\xFF\xFE");
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::string Utf8(const std::u16string& text) {
  std::string bytes(text.size() * 3 + 4, '\0');
  const int written = Utf16_to_utf8(bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                    static_cast<int>(text.size()));
  return "\xEF\xBB\xBF" + bytes.substr(0, static_cast<size_t>(written));
}

bool Same(const QX_Macro* a, const QX_Macro* b) { return (!a && !b) || (a && b && Scripts_equal(a, b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QX_Macro* script = Build_script_text_bytes(bytes, u"f.qxt");
  std::u16string text;
  if (Decode_script_text(bytes, &text)) {
    QX_Macro* wide = Build_script_text_bytes(Utf16le(text), u"f.qxt");
    if (!Same(script, wide)) abort();
    Clear_script_record(wide, true);
    // Unpaired surrogates and NULs have no UTF-8 form that the converter
    // makes; the UTF-16 build above covers them.
    bool paired = text.find(u'\0') == std::u16string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF, low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
      if (low || (high && (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF))) paired = false;
      if (high) ++i;
    }
    if (paired) {
      QX_Macro* narrow = Build_script_text_bytes(Utf8(text), u"f.qxt");
      if (!Same(script, narrow)) abort();
      Clear_script_record(narrow, true);
    }
  }
  if (script) {
    const std::u16string written = Script_text_of(script);
    QX_Macro* again = Build_script_text_bytes(Utf16le(written), u"w.qxt");
    if (!again || !Scripts_equal(again, script) || Script_text_of(again) != written) abort();
    Clear_script_record(again, true);
    Clear_script_record(script, true);
  }
  return 0;
}
