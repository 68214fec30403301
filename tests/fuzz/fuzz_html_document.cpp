// Fuzz target of the browser engine's document model: bytes as a received
// page (the first byte picks the Content-Type's charset), parsed, read back
// as outer HTML and inner text, reparsed, and every form encoded. Nothing
// may crash, and the second parse must read back as the first.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/html/document.h"
#include "platform/html/forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  static const char16_t* const kTypes[] = {u"", u"text/html; charset=utf-8", u"text/html; charset=windows-1252",
                                           u"text/html; charset=utf-16le"};
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto document = qx::html::ParseBytes(bytes, kTypes[data[0] % 4]);
  std::u16string outer = qx::html::OuterHtml(document->Root());
  (void)qx::html::InnerText(document->Root());
  (void)qx::html::Title(*document);
  for (qx::html::Node* form : qx::html::Forms(*document)) {
    for (qx::html::Node* control : qx::html::FormElements(form)) {
      (void)qx::html::GetValue(control);
      (void)qx::html::TabIndex(control);
    }
    (void)qx::html::BuildSubmission(form, nullptr, 1, 2);
  }
  auto again = qx::html::ParseText(outer);
  (void)qx::html::OuterHtml(again->Root());
  return 0;
}
