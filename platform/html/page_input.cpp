// Keys for a shown page.
#include "platform/html/page_input.h"

#include "platform/html/forms.h"
#include "platform/window/window.h"

namespace qx::html {

// Starts from the top layout and walks down the contexts towards the document of the active
// element; without one, or without a layout for its context, the top layout stays the answer.
PageLayout* KeyScrollTarget(Browser& browser, PageView& view) {
  view.Update();
  Node* active = browser.ActiveElement();
  PageLayout* layout = view.LayoutOf(browser.Top());
  if (active) {
    for (Context* c = &browser.Top(); c;) {
      if (c->document.get() == active->document) {
        if (PageLayout* own = view.LayoutOf(*c)) layout = own;
        break;
      }
      Context* next = nullptr;
      for (auto& f : c->frames)
        if (f->document && f->document.get() == active->document) next = f.get();
      // When no direct child holds the document, the walk goes on through the first frame, and it
      // ends at a context without frames.
      if (!next && !c->frames.empty()) next = c->frames[0].get();
      c = next;
    }
  }
  return layout;
}

bool PageKey(Browser& browser, PageView& view, unsigned key, bool shift) {
  Node* active = browser.ActiveElement();
  bool inField = active && (IsTextField(active) || active->IsElement("select"));
  // In a text field or select the arrows, Home and End belong to the field, so they skip the
  // scrolling.
  if (!inField || key == VK_PRIOR || key == VK_NEXT) {
    if (PageLayout* layout = KeyScrollTarget(browser, view)) {
      int left = layout->ScrollLeft(), top = layout->ScrollTop();
      switch (key) {
        case VK_UP: return layout->SetScroll(left, top - 16);
        case VK_DOWN: return layout->SetScroll(left, top + 16);
        case VK_LEFT: return layout->SetScroll(left - 16, top);
        case VK_RIGHT: return layout->SetScroll(left + 16, top);
        // One client height at a time: at top 120 with a height of 300, Page Down asks for 420.
        case VK_PRIOR: return layout->SetScroll(left, top - layout->ClientHeight());
        case VK_NEXT: return layout->SetScroll(left, top + layout->ClientHeight());
        case VK_HOME: return layout->SetScroll(0, 0);
        case VK_END: return layout->SetScroll(left, layout->ScrollHeight());
        default: break;
      }
    }
  }
  return browser.HandleKey(key, shift);
}

}  // namespace qx::html
