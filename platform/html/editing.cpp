// Focus, tab order and the editing keys.
#include "platform/html/editing.h"

#include <algorithm>

#include "platform/html/forms.h"
#include "platform/window/window.h"

namespace qx::html {

namespace {

// This list decides which elements obey the disabled state in IsFocusable and Activate, and which
// get a form owner in Activate.
bool IsControl(const Node* n) {
  return n->IsElement("input") || n->IsElement("select") || n->IsElement("textarea") || n->IsElement("button");
}

bool IsSubmitButton(const Node* n) {
  if (n->IsElement("button")) {
    std::u16string type = LowerAscii(n->Attr("type"));
    // A button whose type is missing or empty submits, so it can also be the form's default
    // button. An input has to name submit or image.
    return type.empty() || EqualsAscii(type, "submit");
  }
  if (!n->IsElement("input")) return false;
  std::u16string type = InputType(n);
  return EqualsAscii(type, "submit") || EqualsAscii(type, "image");
}

bool IsRadio(const Node* n) { return n->IsElement("input") && EqualsAscii(InputType(n), "radio"); }

// A radio button Tab stops at: the checked one of its group, or the first
// when none is checked.
bool IsTabStopOfGroup(const Node* radio, const std::vector<Node*>& all) {
  std::u16string name = radio->Attr("name");
  // Without a name there is no group, so such a radio button is a tab stop of its own.
  if (name.empty()) return true;
  const Node* owner = FormOwner(radio);
  const Node* first = nullptr;
  for (const Node* n : all) {
    // A group is the radio buttons with the same name and the same form owner. Disabled ones are
    // passed over, so a checked but disabled button does not take the stop from the others.
    if (!IsRadio(n) || n->Attr("name") != name || FormOwner(n) != owner || IsDisabled(n)) continue;
    // A checked button settles the matter even when `first` is already set. With A, B and C and
    // only B checked, A and C get false here and B gets true.
    if (n->checked) return n == radio;
    if (!first) first = n;
  }
  return first == radio;
}

// The first submit button of the form, the default button of Enter.
Node* DefaultButton(const Node* form) {
  // A disabled submit button is returned as well. HandleKey relies on this: it then sends nothing,
  // rather than moving on to the next button.
  for (Node* n : FormElements(form))
    if (IsSubmitButton(n)) return n;
  return nullptr;
}

void Collapse(Node* field, size_t caret) { field->selectionStart = field->selectionEnd = caret; }

bool EditKey(Node* field, unsigned key) {
  std::u16string value = GetValue(field);
  // The stored offsets may lie past the end of the value, so both are clamped before use. An end
  // before the start counts as no selection: 7 and 3 in a value of five units become 5 and 5.
  size_t start = std::min(field->selectionStart, value.size());
  size_t end = std::min(std::max(field->selectionEnd, start), value.size());
  switch (key) {
    case VK_LEFT:
      // With a selection, Left goes to its start and Right to its end without a further step; only
      // a bare caret moves by one.
      Collapse(field, start != end ? start : (start > 0 ? start - 1 : 0));
      return true;
    case VK_RIGHT:
      Collapse(field, start != end ? end : std::min(end + 1, value.size()));
      return true;
    case VK_HOME:
      Collapse(field, 0);
      return true;
    case VK_END:
      Collapse(field, value.size());
      return true;
    case VK_BACK:
    case VK_DELETE:
      if (start == end) {
        if (key == VK_BACK) {
          // At the edge of the text the key still counts as handled, but the value and valueDirty
          // stay untouched.
          if (start == 0) return true;
          // Widening the empty selection by one lets the erase below serve both keys. In "abc"
          // with the caret at 2, Backspace makes the range 1 to 2, leaving "ac" and the caret at
          // 1.
          --start;
        } else {
          if (end == value.size()) return true;
          ++end;
        }
      }
      value.erase(start, end - start);
      field->value = value;
      field->valueDirty = true;
      Collapse(field, start);
      return true;
    default:
      return false;
  }
}

bool InsertText(Node* field, const std::u16string& text) {
  std::u16string value = GetValue(field);
  size_t start = std::min(field->selectionStart, value.size());
  size_t end = std::min(std::max(field->selectionEnd, start), value.size());
  std::u16string insert = text;
  long limit = MaxLength(field);
  if (limit >= 0) {
    // The selected text is about to go, so it does not count against the limit. With limit 5 and
    // "hello" selected from 1 to 3, three units are kept and there is room for two.
    size_t kept = value.size() - (end - start);
    // Comparing before subtracting keeps the unsigned result from wrapping when the value is
    // already longer than the limit.
    size_t room = static_cast<size_t>(limit) > kept ? static_cast<size_t>(limit) - kept : 0;
    if (insert.size() > room) insert.resize(room);
  }
  // When nothing fits, return before the replace, so the selected text is not deleted.
  if (insert.empty()) return false;
  value.replace(start, end - start, insert);
  field->value = value;
  field->valueDirty = true;
  Collapse(field, start + insert.size());
  return true;
}

bool IsCheckBoxOrRadio(const Node* node) {
  if (!node->IsElement("input")) return false;
  const std::u16string type = InputType(node);
  return EqualsAscii(type, "checkbox") || EqualsAscii(type, "radio");
}

// A button of any kind, or a file field (whose press chooses the file).
bool IsPressable(const Node* node) {
  if (node->IsElement("button")) return true;
  if (!node->IsElement("input")) return false;
  const std::u16string type = InputType(node);
  for (const char* kind : {"submit", "reset", "button", "image", "file"})
    if (EqualsAscii(type, kind)) return true;
  return false;
}

}  // namespace

bool IsFocusable(const Node* element) {
  if (!element || element->type != NodeType::Element) return false;
  // For a control this branch is final: a tabindex attribute does not make a disabled one
  // focusable.
  if (IsControl(element)) {
    if (IsDisabled(element)) return false;
    if (element->IsElement("input") && EqualsAscii(InputType(element), "hidden")) return false;
    return true;
  }
  // An element with tabindex -1 passes here, so a click or script can focus it, while TabOrder
  // drops it for its negative index.
  return element->HasAttr("tabindex") || TabIndex(element) >= 0;
}

bool Focus(Document& document, Node* element) {
  if (element && (element->document != &document || !IsFocusable(element))) return false;
  // A node out of the page (a script removed it) takes no focus.
  if (element && !document.Contains(element)) return false;
  document.activeElement = element;
  return true;
}

std::vector<Node*> TabOrder(const Document& document) {
  std::vector<Node*> all = document.All();
  std::vector<std::pair<long, Node*>> stops;
  for (Node* n : all) {
    if (!IsFocusable(n)) continue;
    long index = TabIndex(n);
    if (index < 0) continue;
    if (IsRadio(n) && !IsTabStopOfGroup(n, all)) continue;
    stops.emplace_back(index, n);
  }
  // Positive indices first, ascending; stable keeps document order.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
    // Indices 0, 2, 1, 0 come out as 1, 2, 0, 0. Two zeros compare as equal, which leaves their
    // order to the stable sort.
    if ((a.first > 0) != (b.first > 0)) return a.first > 0;
    return a.first > 0 && a.first < b.first;
  });
  std::vector<Node*> order;
  for (const auto& stop : stops) order.push_back(stop.second);
  return order;
}

Node* TabNeighbour(const std::vector<Node*>& order, const Node* current, bool backward) {
  // This also keeps the modulo below from dividing by zero.
  if (order.empty()) return nullptr;
  auto at = std::find(order.begin(), order.end(), current);
  if (at == order.end()) return backward ? order.back() : order.front();
  size_t i = static_cast<size_t>(at - order.begin());
  // Adding the size first keeps the unsigned index from wrapping below zero: going back from 0 of
  // 3 stops gives 2.
  return order[backward ? (i + order.size() - 1) % order.size() : (i + 1) % order.size()];
}

bool FocusByTab(Node* element) {
  if (IsTextField(element)) {
    // Tabbing into a field selects its text, as a person expects to type over it.
    element->selectionStart = 0;
    element->selectionEnd = GetValue(element).size();
  }
  return Focus(*element->document, element);
}

bool MoveFocus(Document& document, bool backward) {
  Node* next = TabNeighbour(TabOrder(document), document.activeElement, backward);
  // A lone stop that already has the focus is its own neighbour, which counts as no move.
  if (!next || next == document.activeElement) return false;
  return FocusByTab(next);
}

// This only answers and changes nothing. Return on a check box or radio button is left out because
// HandleKey turns it into a submission, not a click.
bool KeyClicks(const Node* focused, unsigned key) {
  if (!focused || focused->type != NodeType::Element) return false;
  if (key == VK_RETURN) return focused->IsElement("a") || IsPressable(focused);
  return key == VK_SPACE && (IsPressable(focused) || IsCheckBoxOrRadio(focused));
}

bool HandleKey(Document& document, unsigned key, bool shift, Action& action) {
  action = Action{};
  // Tab is handled before the focus is looked at, since it must also work when nothing is focused.
  if (key == VK_TAB) return MoveFocus(document, shift);
  Node* focused = document.activeElement;
  if (!focused) return false;
  // Return sends a text field's form, and so it does from a check box or
  // radio button, which it leaves as they are; it follows a link and
  // presses a button. Space presses a button and changes a box.
  const bool box = IsCheckBoxOrRadio(focused);
  if (IsTextField(focused)) {
    // EditKey does not take Return, so that key falls through to the line break or the submission
    // below.
    if (EditKey(focused, key)) return true;
    // A textarea's Return ends here even if maxlength leaves no room, so it does not reach the
    // submission.
    if (key == VK_RETURN && focused->IsElement("textarea")) return InsertText(focused, u"\n");
  }
  if (key == VK_RETURN && (IsTextField(focused) || box)) {
    Node* form = FormOwner(focused);
    if (!form) return false;
    Node* button = DefaultButton(form);
    if (button && IsDisabled(button)) return false;
    // A form without any submit button is still sent, with a null submitter.
    action = {Action::Submit, form, button};
    return true;
  }
  if (key == VK_RETURN && (focused->IsElement("a") || IsPressable(focused))) return Activate(document, focused, action);
  if (key == VK_SPACE && (box || IsPressable(focused))) return Activate(document, focused, action);
  if ((key == VK_UP || key == VK_DOWN) && focused->IsElement("select")) {
    auto options = Options(focused);
    long index = GetSelectedIndex(focused);
    long step = key == VK_UP ? -1 : 1;
    // Disabled options are stepped over. From index 1 with option 2 disabled, Down selects 3; if
    // no enabled option lies that way, the selection stays and the key is not handled.
    for (long i = index + step; i >= 0 && i < static_cast<long>(options.size()); i += step) {
      if (options[static_cast<size_t>(i)]->HasAttr("disabled")) continue;
      SetSelectedIndex(focused, i);
      return true;
    }
    return false;
  }
  return false;
}

bool HandleChar(Document& document, char16_t character) {
  Node* focused = document.activeElement;
  // Keys such as Backspace, Tab and Return can also arrive as control characters. They are dropped
  // here because HandleKey does their work.
  if (!focused || !IsTextField(focused) || character < 0x20 || character == 0x7F) return false;
  return InsertText(focused, std::u16string(1, character));
}

bool Activate(Document& document, Node* element, Action& action, int x, int y) {
  action = Action{};
  if (!element || element->type != NodeType::Element) return false;
  // A tap on the text inside a link reaches the link.
  Node* link = element;
  while (link && !link->IsElement("a")) link = link->parent;
  // The link is tested before the control, so a click on a button inside a link follows the link.
  // An `a` without href lets the click go on to the element itself.
  if (link && link->HasAttr("href")) {
    Focus(document, link);
    action = {Action::FollowLink, link};
    return true;
  }
  if (IsControl(element) && IsDisabled(element)) return false;
  // A click on something that cannot be focused leaves the focus where it was.
  if (IsFocusable(element)) Focus(document, element);
  if (element->IsElement("input")) {
    std::u16string type = InputType(element);
    if (EqualsAscii(type, "checkbox")) {
      element->indeterminate = false;
      SetChecked(element, !element->checked);
      return true;
    }
    if (EqualsAscii(type, "radio")) {
      // A click only checks a radio button; clicking a checked one does not clear it.
      SetChecked(element, true);
      return true;
    }
    if (EqualsAscii(type, "file")) {
      action = {Action::ChooseFile, element};
      return true;
    }
  }
  Node* form = IsControl(element) ? FormOwner(element) : nullptr;
  if (IsSubmitButton(element)) {
    // Outside a form there is nothing to send, though the button has already taken the focus.
    if (!form) return false;
    action = {Action::Submit, form, element, x, y};
    return true;
  }
  bool reset = (element->IsElement("input") && EqualsAscii(InputType(element), "reset")) ||
               (element->IsElement("button") && EqualsAscii(LowerAscii(element->Attr("type")), "reset"));
  if (reset && form) {
    ResetForm(form);
    action = {Action::Reset, form};
    return true;
  }
  // What is left, such as a text field or a select, has no action of its own, so the click counts
  // if the element can hold the focus.
  return IsFocusable(element);
}

}  // namespace qx::html
