// Focus, tab order and editing as a control does it, on the key and pointer
// input the facade passes in. What the input asks of the browser (a
// submission, a link to follow) comes back as an action.
#pragma once

#include <vector>

#include "platform/html/document.h"

namespace qx::html {

// Whether the element can take the focus at all (by a tap or a script):
// a link with href, a form control not disabled and not hidden, a frame,
// or any element with a tabindex attribute.
bool IsFocusable(const Node* element);
// Focuses the element (null: the body); false when it cannot be focused.
bool Focus(Document& document, Node* element);

// The elements Tab visits, in order: positive tabindex ascending (document
// order among equals), then tabindex 0 in document order. Disabled fields,
// tabindex -1 and hidden inputs are left out; of a radio group only the
// checked button, or the first when none is.
std::vector<Node*> TabOrder(const Document& document);
// Moves the focus to the next (or previous) element of the tab order,
// wrapping; false when nothing moved.
bool MoveFocus(Document& document, bool backward);
// The stop after (or before) `current` in `order`, wrapping; the first (or
// last) when `current` is not in it; null for an empty order.
Node* TabNeighbour(const std::vector<Node*>& order, const Node* current, bool backward);
// Focuses a tab stop, selecting a text field's text to type over.
bool FocusByTab(Node* element);

struct Action {
  enum Kind { None, Submit, FollowLink, Reset, ChooseFile } kind = None;
  Node* element = nullptr;    // the form (Submit, Reset), the link or the file input
  Node* submitter = nullptr;  // the submitting button, null for none
  int x = 0, y = 0;           // an image button's click point
};

// A key pressed (virtual-key code, shift held) while the document has the
// focus: Tab, the caret keys, Backspace, Delete, Enter, Space, Up, Down.
// Keys that mean nothing here return false and change nothing.
bool HandleKey(Document& document, unsigned virtualKey, bool shift, Action& action);
// Whether the key, on the focused element, is a click on it: Return on a
// link or a button, Space on a button, a check box or a radio button.
bool KeyClicks(const Node* focused, unsigned virtualKey);
// A character typed into the focused text field; maxlength holds typing
// (not what a script sets). False when the focus is not on a text field or
// nothing fit.
bool HandleChar(Document& document, char16_t character);
// A click or tap on the element: focus, then what it does (follow a link,
// submit, reset, toggle a check box, check a radio button, ask the person
// for a file input's file).
bool Activate(Document& document, Node* element, Action& action, int x = 0, int y = 0);

}  // namespace qx::html
