// Form controls and submission data.
#include "platform/html/forms.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/core/codepage.h"
#include "platform/fs/fs.h"

namespace qx::html {

namespace {

bool Is(const std::u16string& text, const char* ascii) { return EqualsAscii(text, ascii); }

// Decides what FormElements collects, so also what a reset and a submission go through. Being
// listed does not mean being sent: fieldset, object and output pass here, yet FormDataSet makes no
// entry for them.
bool IsListed(const Node* n) {
  return n->IsElement("input") || n->IsElement("select") || n->IsElement("textarea") || n->IsElement("button") ||
         n->IsElement("fieldset") || n->IsElement("object") || n->IsElement("output");
}

// Parses HTML's "valid integer" at the start of the text; false for none.
bool ParseInteger(const std::u16string& text, long& out) {
  // Whatever follows the digits is ignored: "12px" gives 12, while "px", "-" and the empty text
  // give false. `out` is written on success only, so a caller can put its default there first.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = std::min(value * 10 + (text[i] - u'0'), 1L << 31);
  out = negative ? -value : value;
  return true;
}

bool IsCheckable(const Node* n) {
  if (!n->IsElement("input")) return false;
  std::u16string type = InputType(n);
  return Is(type, "checkbox") || Is(type, "radio");
}

// `size` starts at 1 and stays so when the attribute is missing or holds no number. With size="4"
// the select counts as a list and is not held to one selection, even without `multiple`.
bool IsSingleSelect(const Node* select) {
  long size = 1;
  ParseInteger(select->Attr("size"), size);
  return !select->HasAttr("multiple") && size <= 1;
}

// A value attribute counts even when empty; only without one does the option's text stand in for
// it. SetValue compares with this same result.
std::u16string OptionValue(const Node* option) {
  if (const std::u16string* value = option->FindAttribute("value")) return *value;
  return CollapseWhiteSpace(TextContent(option));
}

// The other radio buttons of the same group: same name, same form owner.
std::vector<Node*> RadioGroup(const Node* radio) {
  std::vector<Node*> group;
  std::u16string name = radio->Attr("name");
  // A radio button without a name groups with nothing, so checking it clears no other.
  if (name.empty()) return group;
  // Buttons outside any form have a null owner, so those of one name form a group of their own.
  const Node* owner = FormOwner(radio);
  for (Node* n : radio->document->All())
    if (n != radio && n->IsElement("input") && Is(InputType(n), "radio") && n->Attr("name") == name &&
        FormOwner(n) == owner)
      group.push_back(n);
  return group;
}

// A single select keeps one option selected: the last selected wins, and
// with none the first enabled option.
void FixSelectedness(Node* select) {
  if (!IsSingleSelect(select)) return;
  auto options = Options(select);
  Node* last = nullptr;
  for (Node* o : options)
    if (o->selected) last = o;
  // With A, B and C of which A and C are selected, `last` is C and A is cleared. With none
  // selected, `last` is null and the fallback below picks one; if every option is disabled, none
  // stays selected.
  for (Node* o : options) o->selected = o == last;
  if (!last) {
    for (Node* o : options)
      if (!o->HasAttr("disabled")) {
        o->selected = true;
        break;
      }
  }
}

// Puts a control back to its markup. Clearing valueDirty makes GetValue read the attribute or text
// content again; `checked` and the options' `selected` have no such fallback, so they are copied
// from their attributes.
void ResetControl(Node* n) {
  n->valueDirty = false;
  n->value.clear();
  n->chosenFile.clear();
  n->checkedDirty = false;
  n->indeterminate = false;
  if (IsCheckable(n)) n->checked = n->HasAttr("checked");
  if (n->IsElement("select")) {
    // The flags must be back at their attributes before FixSelectedness, which chooses by them.
    for (Node* o : Options(n)) o->selected = o->HasAttr("selected");
    FixSelectedness(n);
  }
  n->selectionStart = n->selectionEnd = 0;
}

}  // namespace

// The result is in lower case and one of the known names, so callers can compare it directly. A
// missing or unknown type, such as "email", reads as "text".
std::u16string InputType(const Node* input) {
  std::u16string type = LowerAscii(input->Attr("type"));
  static const char* const kKnown[] = {"text",   "password", "hidden", "checkbox", "radio",
                                       "submit", "reset",    "button", "image",    "file"};
  for (const char* known : kKnown)
    if (Is(type, known)) return type;
  return u"text";
}

bool IsTextField(const Node* element) {
  if (element->IsElement("textarea")) return true;
  if (!element->IsElement("input")) return false;
  std::u16string type = InputType(element);
  return Is(type, "text") || Is(type, "password");
}

bool IsFileInput(const Node* element) { return element->IsElement("input") && Is(InputType(element), "file"); }

// The way a path gets into a file input, since SetValue can only clear it. Other controls are left
// untouched.
void ChooseFile(Node* control, const std::u16string& path) {
  if (IsFileInput(control)) control->chosenFile = path;
}

void InitFormState(Document& document) {
  for (Node* n : document.All()) {
    // Text fields need no setup: until valueDirty is set, GetValue reads them from the markup.
    if (IsCheckable(n) || n->IsElement("select")) ResetControl(n);
  }
  // Of a radio group's checked buttons, the last in the markup stays.
  for (Node* n : document.All()) {
    if (IsCheckable(n) && Is(InputType(n), "radio") && n->checked)
      for (Node* other : RadioGroup(n)) other->checked = false;
  }
}

// Walks down from `root` itself, so controls elsewhere in the document keep their state. The
// visiting order is free because each reset touches only that control and its options; radio
// groups are not settled here.
void InitControlState(Node* root) {
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (IsCheckable(n) || n->IsElement("select")) ResetControl(n);
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
}

std::vector<Node*> Forms(const Document& document) {
  std::vector<Node*> forms;
  for (Node* n : document.All())
    if (n->IsElement("form")) forms.push_back(n);
  return forms;
}

std::vector<Node*> Frames(const Document& document) {
  std::vector<Node*> frames;
  for (Node* n : document.All())
    if (n->IsElement("frame") || n->IsElement("iframe")) frames.push_back(n);
  return frames;
}

Node* FormOwner(const Node* control) {
  // The form attribute overrides the ancestors: when its id names nothing, or an element that is
  // not a form, the control has no owner even if it stands inside one.
  if (const std::u16string* id = control->FindAttribute("form")) {
    Node* form = GetElementById(*control->document, *id);
    return form && form->IsElement("form") ? form : nullptr;
  }
  for (Node* p = control->parent; p; p = p->parent)
    if (p->IsElement("form")) return p;
  return nullptr;
}

// Goes through the whole document rather than the form's children, so a control tied to the form
// by its form attribute is found, and one inside it that names another form is left out. The order
// found here is the order of submission.
std::vector<Node*> FormElements(const Node* form) {
  std::vector<Node*> elements;
  for (Node* n : form->document->All())
    if (IsListed(n) && FormOwner(n) == form) elements.push_back(n);
  return elements;
}

std::u16string GetValue(const Node* control) {
  if (control->IsElement("select")) {
    // Only the first selected option counts, and none gives the empty text. FormDataSet goes
    // through the options itself to send several.
    for (const Node* o : Options(control))
      if (o->selected) return OptionValue(o);
    return {};
  }
  if (control->IsElement("option")) return OptionValue(control);
  if (IsFileInput(control)) return control->chosenFile;
  // The flag is tested rather than the text, so that a value set to empty still hides the one in
  // the markup.
  if (control->valueDirty) return control->value;
  if (control->IsElement("textarea")) {
    // One leading newline belongs to the markup, not the value.
    std::u16string text = TextContent(control);
    if (!text.empty() && text[0] == u'\n') text.erase(0, 1);
    return text;
  }
  if (IsCheckable(control) && !control->HasAttr("value")) return u"on";
  return control->Attr("value");
}

void SetValue(Node* control, const std::u16string& value) {
  if (control->IsElement("select")) {
    // All are cleared first, so a value that no option has leaves nothing selected. Of options
    // with equal values, the first is taken.
    for (Node* o : Options(control)) o->selected = false;
    for (Node* o : Options(control))
      if (OptionValue(o) == value) {
        o->selected = true;
        break;
      }
    return;
  }
  if (IsFileInput(control)) {
    // The file to upload is the person's choice alone: a page may only
    // take it away.
    if (value.empty()) control->chosenFile.clear();
    return;
  }
  // File inputs have returned above, and hidden and text inputs go on to `value`; what is left
  // here also includes image inputs.
  if (IsCheckable(control) || (control->IsElement("input") && !IsTextField(control) &&
                               !Is(InputType(control), "hidden"))) {
    // Buttons and check boxes carry their value in the attribute.
    control->SetAttr("value", value);
    return;
  }
  control->value = value;
  control->valueDirty = true;
  // An empty selection at the end of the new text; offsets kept from a longer old text could point
  // past it.
  control->selectionStart = control->selectionEnd = value.size();
}

bool GetChecked(const Node* control) { return control->checked; }

void SetChecked(Node* control, bool checked) {
  control->checked = checked;
  control->checkedDirty = true;
  // Unchecking a radio button clears no other, so a group can end with none checked. The others
  // are written directly and keep their checkedDirty.
  if (checked && IsCheckable(control) && Is(InputType(control), "radio"))
    for (Node* other : RadioGroup(control)) other->checked = false;
}

std::vector<Node*> Options(const Node* select) {
  std::vector<Node*> options;
  // The last pushed comes off first, so children go on in reverse to come out in document order:
  // A, a group of B and C, then D gives A, B, C, D.
  std::vector<Node*> stack(select->children.rbegin(), select->children.rend());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->IsElement("option")) {
      options.push_back(n);
      continue;
    }
    // Groups are opened at any depth; any other element is dropped with all that is under it.
    if (n->IsElement("optgroup"))
      for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i]);
  }
  return options;
}

long GetSelectedIndex(const Node* select) {
  auto options = Options(select);
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i]->selected) return static_cast<long>(i);
  return -1;
}

// An index outside the list, such as -1, clears every option. FixSelectedness is not called, so
// even a single select can then stand with none selected.
void SetSelectedIndex(Node* select, long index) {
  auto options = Options(select);
  for (size_t i = 0; i < options.size(); ++i) options[i]->selected = static_cast<long>(i) == index;
}

bool IsDisabled(const Node* control) {
  if (control->HasAttr("disabled")) return true;
  for (const Node* p = control->parent; p; p = p->parent)
    if (p->IsElement("fieldset") && p->HasAttr("disabled")) return true;
  return false;
}

long MaxLength(const Node* control) {
  long value;
  // `value` is read only once ParseInteger has set it. A missing, unreadable or negative attribute
  // gives -1, while "0" comes back as 0.
  if (!ParseInteger(control->Attr("maxlength"), value) || value < 0) return -1;
  return value;
}

long TabIndex(const Node* element) {
  long value;
  // A number in the attribute decides for any element, negative ones included; the defaults below
  // apply only without it.
  if (ParseInteger(element->Attr("tabindex"), value)) return value;
  if (element->IsElement("a") || element->IsElement("area")) return element->HasAttr("href") ? 0 : -1;
  if (element->IsElement("input")) return Is(InputType(element), "hidden") ? -1 : 0;
  if (element->IsElement("select") || element->IsElement("textarea") || element->IsElement("button") ||
      element->IsElement("iframe") || element->IsElement("frame"))
    return 0;
  return -1;
}

void ResetForm(Node* form) {
  for (Node* n : FormElements(form)) ResetControl(n);
  InitFormState(*form->document);
}

std::vector<FormEntry> FormDataSet(const Node* form, const Node* submitter, int imageX, int imageY) {
  std::vector<FormEntry> entries;
  for (const Node* n : FormElements(form)) {
    // Comes before everything else, so a disabled control sends nothing even as the submitter.
    if (IsDisabled(n)) continue;
    bool isInput = n->IsElement("input");
    std::u16string type = isInput ? InputType(n) : u"";
    std::u16string name = n->Attr("name");
    // Must come before the test for an empty name, because an unnamed image still sends its point.
    // A click at 5, 7 gives go.x=5 and go.y=7 for the name "go", and x=5 and y=7 without a name.
    if (isInput && Is(type, "image")) {
      if (n != submitter) continue;
      std::u16string prefix = name.empty() ? u"" : name + u".";
      entries.push_back({prefix + u"x", WidenUtf8(std::to_string(imageX))});
      entries.push_back({prefix + u"y", WidenUtf8(std::to_string(imageY))});
      continue;
    }
    if (name.empty()) continue;
    if (n->IsElement("button")) {
      std::u16string buttonType = LowerAscii(n->Attr("type"));
      bool submits = buttonType.empty() || Is(buttonType, "submit");
      if (n == submitter && submits) entries.push_back({name, n->Attr("value")});
      continue;
    }
    if (isInput && (Is(type, "submit") || Is(type, "reset") || Is(type, "button"))) {
      // Of several submit buttons only the one used is sent; with a null submitter, none is.
      if (n == submitter && Is(type, "submit")) entries.push_back({name, n->Attr("value")});
      continue;
    }
    if (isInput && (Is(type, "checkbox") || Is(type, "radio"))) {
      if (n->checked) entries.push_back({name, GetValue(n)});
      continue;
    }
    if (n->IsElement("select")) {
      // One entry for each selected option, all under the select's name. A disabled option is left
      // out although GetValue would return it.
      for (const Node* o : Options(n))
        if (o->selected && !o->HasAttr("disabled")) entries.push_back({name, OptionValue(o)});
      continue;
    }
    if (n->IsElement("textarea")) {
      // Line breaks go as CR LF, whatever the text holds.
      std::u16string value, raw = GetValue(n);
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\r' || raw[i] == u'\n') {
          // Steps over the LF of a CR LF pair, which would otherwise count as a second break.
          if (raw[i] == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') ++i;
          value += u"\r\n";
        } else {
          value += raw[i];
        }
      }
      entries.push_back({name, value});
      continue;
    }
    if (isInput && Is(type, "file")) {
      // The flag marks the value as a path whose content MultipartEncodeForm reads. With no file
      // chosen the path is empty and the entry is still made.
      entries.push_back({name, GetValue(n), true});
      continue;
    }
    if (isInput) {
      std::u16string value = GetValue(n);
      if (Is(type, "hidden") && Is(LowerAscii(name), "_charset_"))
        value = form->document->codePage == 1252 ? u"windows-1252" : u"UTF-8";
      entries.push_back({name, value});
    }
  }
  return entries;
}

namespace {

// The text in the document's code page; characters it lacks go as &#N;.
std::string EncodeText(const std::u16string& text, unsigned codePage) {
  std::string bytes;
  // UTF-8 and the two UTF-16 pages all go as UTF-8, which needs no character references.
  if (codePage == 65001 || codePage == 1200 || codePage == 1201) return NarrowUtf8(text);
  for (size_t i = 0; i < text.size(); ++i) {
    // A character of two units must be converted whole, as neither surrogate means anything alone.
    size_t units = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
    char buffer[8];
    BOOL usedDefault = FALSE;
    // Converting one character at a time makes usedDefault tell which character the page lacks;
    // for the whole text it would only tell that some character is missing.
    int n = WideCharToMultiByte(codePage, 0, &text[i], static_cast<int>(units), buffer, sizeof buffer, nullptr,
                                &usedDefault);
    if (n > 0 && !usedDefault) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else {
      char32_t code = text[i];
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, written as &#128512;.
      if (units == 2) code = 0x10000 + ((text[i] - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      bytes += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
    }
    i += units - 1;
  }
  return bytes;
}

void AppendEncoded(std::string& out, const std::u16string& text, unsigned codePage) {
  std::string bytes = EncodeText(text, codePage);
  // Works on encoded bytes, so é becomes %E9 in page 1252 and %C3%A9 in UTF-8. Unsigned matters: a
  // negative char would print as eight hex digits and be cut off by the small buffer.
  for (unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
}

}  // namespace

// Both kinds of slash end a folder, so "C:\docs\a.txt" gives "a.txt"; a path without one is
// returned whole.
static std::u16string FileName(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::string UrlEncodeForm(const std::vector<FormEntry>& entries, unsigned codePage) {
  std::string out;
  for (const auto& entry : entries) {
    // Each entry adds at least its "=", so `out` is empty only before the first one.
    if (!out.empty()) out += '&';
    AppendEncoded(out, entry.name, codePage);
    out += '=';
    AppendEncoded(out, entry.value, codePage);
  }
  return out;
}

static bool ReadUploadFile(const std::u16string& path, std::string& bytes) {
  bytes.clear();
  if (path.empty()) return true;  // no file chosen: an empty part
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  // GetFileSize returns just the low half of the size. Without the test of `high`, a file of 4 GB
  // and 10 bytes would pass as 10 bytes.
  bool ok = high == 0 && low != INVALID_FILE_SIZE && low <= kMaxUploadBytes;
  if (ok) {
    bytes.resize(low);
    DWORD read = 0;
    // An empty file needs no read. A read that returns fewer bytes than the size counts as a
    // failure, so a part is never sent cut short.
    ok = low == 0 || (ReadFile(file, bytes.data(), low, &read, nullptr) && read == low);
  }
  CloseHandle(file);
  if (!ok) bytes.clear();
  return ok;
}

namespace {

// A name or file name inside a part's quoted header parameter.
std::string HeaderParameter(const std::u16string& text, unsigned codePage) {
  std::string out;
  // The text stands between quotes on a header line, which a quote or line break in it would end
  // early: a"b goes as a%22b.
  for (char c : EncodeText(text, codePage)) {
    if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else if (c == '"') out += "%22";
    else out += c;
  }
  return out;
}

}  // namespace

bool MultipartEncodeForm(const std::vector<FormEntry>& entries, unsigned codePage, std::string& boundary,
                         std::string& body) {
  struct Part {
    std::string head;
    std::string content;
  };
  std::vector<Part> parts;
  for (const auto& entry : entries) {
    Part part;
    part.head = "Content-Disposition: form-data; name=\"" + HeaderParameter(entry.name, codePage) + "\"";
    if (entry.file) {
      // One file that cannot be read fails the whole form, before `boundary` or `body` is touched.
      if (!ReadUploadFile(entry.value, part.content)) return false;
      part.head += "; filename=\"" + HeaderParameter(FileName(entry.value), codePage) +
                   "\"\r\nContent-Type: application/octet-stream";
    } else {
      part.content = EncodeText(entry.value, codePage);
    }
    parts.push_back(std::move(part));
  }
  // A boundary that no part's content holds.
  std::random_device random;
  // Runs after all parts are built, since the boundary must be checked against each head and
  // content; a clash draws a new one.
  for (;;) {
    char text[48];
    snprintf(text, sizeof text, "----QxFormBoundary%08X%08X", random(), random());
    boundary = text;
    bool clash = false;
    for (const auto& part : parts)
      clash = clash || part.content.find(boundary) != std::string::npos || part.head.find(boundary) != std::string::npos;
    if (!clash) break;
  }
  body.clear();
  // The empty line ends the part's headers. The CR LF after the content belongs to the next
  // boundary, not to the content.
  for (const auto& part : parts) body += "--" + boundary + "\r\n" + part.head + "\r\n\r\n" + part.content + "\r\n";
  body += "--" + boundary + "--\r\n";
  return true;
}

FormSubmission BuildSubmission(const Node* form, const Node* submitter, int imageX, int imageY) {
  FormSubmission submission;
  auto attr = [&](const char* formAttribute, const char* own) {
    // Presence decides, not content: an empty attribute on the submitter still overrides the
    // form's.
    if (submitter && submitter->HasAttr(formAttribute)) return submitter->Attr(formAttribute);
    return form->Attr(own);
  };
  // Anything but "post", a missing method included, becomes GET.
  submission.method = Is(LowerAscii(attr("formmethod", "method")), "post") ? u"POST" : u"GET";
  submission.action = attr("formaction", "action");
  // Tested after the submitter's override, so an empty formaction also leads to the document's own
  // address.
  if (submission.action.empty()) submission.action = form->document->url;
  submission.target = attr("formtarget", "target");
  std::vector<FormEntry> entries = FormDataSet(form, submitter, imageX, imageY);
  // Multipart only goes with POST; a GET always carries the query form.
  if (submission.method == u"POST" && Is(LowerAscii(attr("formenctype", "enctype")), "multipart/form-data")) {
    std::string boundary;
    // When a file cannot be read, `ok` is false and neither the boundary nor the data is filled
    // in, so `ok` must be checked before the rest is used.
    submission.ok = MultipartEncodeForm(entries, form->document->codePage, boundary, submission.data);
    submission.contentType = u"multipart/form-data; boundary=" + WidenUtf8(boundary);
    return submission;
  }
  submission.data = UrlEncodeForm(entries, form->document->codePage);
  return submission;
}

}  // namespace qx::html
