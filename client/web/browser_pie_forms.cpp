/*
 * Sorts form-field tags into the kPie types, decides whether two tags stand for one field, and
 * joins scanned text to a field's text. The tag functions walk the attributes by index until
 * GetTagAttribute returns false; attribute names are matched without case, the contents of "value"
 * and "name" with case. Form_tags_equal classifies both tags first and leaves the comparison of
 * "value" and "name" to Tag_agrees_with. No state is kept between calls.
 */
#include "client/web/browser_pie_forms.h"

#include <cstring>

#include "client/web/tag_scan.h"

namespace {

constexpr int kNameRoom = 101;    // attribute names up to 100 bytes
constexpr int kValueRoom = 1101;  // values up to 1100 bytes

bool Is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Whether the tag begins "<name" (without case) followed by white space.
bool Tag_named(const char* tag, const char* name) {
  const size_t length = strlen(name);
  if (tag[0] != '<' || _strnicmp(tag + 1, name, length) != 0) return false;
  // The matched prefix proves that the text reaches this far, so the character read is at worst
  // the terminator, which is not blank. "<inputs" fails here.
  return Is_blank(tag[1 + length]);
}

// The value of the first "type" attribute whose value is not empty; empty
// when there is none.
bool First_type(const char* tag, char* value) {
  char name[kNameRoom];
  for (int index = 0; GetTagAttribute(tag, index, name, kNameRoom, value, kValueRoom, nullptr); ++index)
    if (_stricmp(name, "type") == 0 && value[0]) return true;
  // The buffer still holds whatever attribute was read last, so it is emptied.
  value[0] = 0;
  return false;
}

}  // namespace

int Classify_form_tag(const char* tag) {
  if (!tag || tag[0] != '<') return kPieOther;
  char type[kValueRoom];
  if (Tag_named(tag, "input")) {
    if (!First_type(tag, type)) return kPieTextInput;
    static const struct {
      const char* name;
      int type;
    } kInputs[] = {{"submit", kPieSubmit},   {"reset", kPieReset}, {"button", kPieButton},
                   {"checkbox", kPieCheckBox}, {"radio", kPieRadio}, {"text", kPieTextInput},
                   {"password", kPieTextInput}, {"hidden", kPieHidden}};
    // A type outside the table, such as "file", makes the tag kPieOther; a missing or empty type
    // has already made it a text input.
    for (const auto& input : kInputs)
      if (_stricmp(type, input.name) == 0) return input.type;
    return kPieOther;
  }
  if (Tag_named(tag, "button")) {
    if (!First_type(tag, type)) return kPieSubmit;
    if (_stricmp(type, "submit") == 0) return kPieSubmit;
    return _stricmp(type, "reset") == 0 ? kPieReset : kPieButton;
  }
  if (Tag_named(tag, "isindex")) return kPieTextInput;
  if (Tag_named(tag, "select")) return kPieSelect;
  if (Tag_named(tag, "textarea")) return kPieTextArea;
  return kPieOther;
}

bool Tag_agrees_with(const char* tag, const char* value, const char* name) {
  if (!tag) return false;
  char attributeName[kNameRoom];
  char attributeValue[kValueRoom];
  bool agrees = true;
  for (int index = 0; GetTagAttribute(tag, index, attributeName, kNameRoom, attributeValue, kValueRoom, nullptr);
       ++index) {
    // Each match assigns anew instead of combining: value="x" name="q" against "y" and "q" goes
    // false, then true.
    if (_stricmp(attributeName, "value") == 0)
      agrees = strcmp(attributeValue, value ? value : "") == 0;
    else if (_stricmp(attributeName, "name") == 0)
      agrees = strcmp(attributeValue, name ? name : "") == 0;
  }
  return agrees;
}

bool Form_tags_equal(const char* recordTag, const char* tag) {
  if (!recordTag || !tag) return false;
  if (Classify_form_tag(recordTag) != Classify_form_tag(tag)) return false;
  // The last "value" and the last "name" of the given tag count.
  std::string value, name;
  char attributeName[kNameRoom];
  char attributeValue[kValueRoom];
  for (int index = 0; GetTagAttribute(tag, index, attributeName, kNameRoom, attributeValue, kValueRoom, nullptr);
       ++index) {
    if (_stricmp(attributeName, "value") == 0) value = attributeValue;
    else if (_stricmp(attributeName, "name") == 0) name = attributeValue;
  }
  // A recordTag with neither attribute agrees with any tag of its type, since the check starts
  // from true.
  return Tag_agrees_with(recordTag, value.c_str(), name.c_str());
}

bool Compose_scan_text(const char16_t* current, const BYTE* data, int length, std::u16string* out) {
  if (!out || length < 0 || (length > 0 && !data)) return false;
  std::u16string text;
  if (current) {
    // Current text over the limit is cut to 4999 characters; the scan is refused instead.
    size_t kept = 0;
    while (current[kept] && kept < static_cast<size_t>(kPieScanFieldMax)) ++kept;
    text.assign(current, kept);
  }
  if (length > 0) {
    const int needed = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(data), length, nullptr, 0);
    // With 4990 characters kept, a scan of 9 fits and one of 10 is refused.
    if (needed < 0 || text.size() + static_cast<size_t>(needed) > static_cast<size_t>(kPieScanFieldMax)) return false;
    const size_t at = text.size();
    text.resize(at + static_cast<size_t>(needed));
    if (needed > 0 &&
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(data), length, text.data() + at, needed) != needed)
      return false;
  }
  *out = std::move(text);
  return true;
}
