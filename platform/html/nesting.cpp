// The depth of a page's markup, followed as a light copy of the parser's
// stack of open elements: each start tag opens an element, unless it is
// void, raw text or one the parser ignores where it stands; the tags whose
// ends are implied (paragraphs, list items, cells, rows, options) close
// what the parser would close; an end tag closes its element only where the
// parser would find it. Formatting elements closed by another element's end
// stay counted ("ghosts"), since the parser opens them again at the next
// text or tag; a cell, caption or object that ends lets go of those opened
// inside it. Where the copy is unsure it keeps an element open, so that the
// depth it reads is never less than the parser's.
#include "platform/html/nesting.h"

#include <gumbo.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qx::html {
namespace {

bool In(GumboTag tag, std::initializer_list<GumboTag> set) {
  for (GumboTag t : set)
    if (t == tag) return true;
  return false;
}

bool IsFormatting(GumboTag t) {
  return In(t, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I,
                GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT,
                GUMBO_TAG_U});
}

// Elements that end the formatting elements opened inside them.
bool IsMarker(GumboTag t) {
  return In(t, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TD, GUMBO_TAG_TH,
                GUMBO_TAG_CAPTION});
}

// Where a search for an element "in scope" stops.
// (A frameset is none to the parser, which takes nothing else inside one;
// here the other elements are taken, and the frameset stops their search.)
bool IsScope(GumboTag t) {
  return In(t, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH,
                GUMBO_TAG_FRAMESET,
                GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN,
                GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML, GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC});
}

bool IsHeading(GumboTag t) {
  return In(t, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
}

// The parser's "special" elements: an end tag of another element is not
// looked for past one of them.
bool IsSpecial(GumboTag t) {
  return IsScope(t) || IsHeading(t) ||
         In(t, {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
                GUMBO_TAG_BUTTON, GUMBO_TAG_CENTER, GUMBO_TAG_COLGROUP, GUMBO_TAG_DD, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR,
                GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_FRAMESET, GUMBO_TAG_HEAD, GUMBO_TAG_HEADER,
                GUMBO_TAG_HGROUP, GUMBO_TAG_LI, GUMBO_TAG_LISTING, GUMBO_TAG_MAIN, GUMBO_TAG_MENU, GUMBO_TAG_NAV,
                GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE, GUMBO_TAG_SECTION, GUMBO_TAG_SELECT,
                GUMBO_TAG_SUMMARY, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR, GUMBO_TAG_UL});
}

bool IsVoid(GumboTag t) {
  return In(t, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR, GUMBO_TAG_COL,
                GUMBO_TAG_EMBED, GUMBO_TAG_HR, GUMBO_TAG_IMG, GUMBO_TAG_IMAGE, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN,
                GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR,
                GUMBO_TAG_FRAME, GUMBO_TAG_ISINDEX});
}

// Elements whose content is text up to their own end tag.
bool IsRaw(GumboTag t) {
  return In(t, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                GUMBO_TAG_NOFRAMES, GUMBO_TAG_TITLE, GUMBO_TAG_TEXTAREA});
}

// Start tags that end an open paragraph first.
bool ClosesParagraph(GumboTag t) {
  return IsHeading(t) ||
         In(t, {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
                GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
                GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_MAIN, GUMBO_TAG_MENU,
                GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,
                GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_FORM, GUMBO_TAG_LI, GUMBO_TAG_DD, GUMBO_TAG_DT}) ;
}

// End tags found only within the scope (the elements between them close).
bool EndsInScope(GumboTag t) {
  return ClosesParagraph(t) || In(t, {GUMBO_TAG_BUTTON, GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,
                                      GUMBO_TAG_TEMPLATE});
}

bool IsTablePart(GumboTag t) {
  return In(t, {GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR,
                GUMBO_TAG_TD, GUMBO_TAG_TH});
}

// A table's tags that end a list box in it.
bool ClosesSelectInTable(GumboTag t) {
  return In(t, {GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR,
                GUMBO_TAG_TD, GUMBO_TAG_TH});
}

bool IsRowGroup(GumboTag t) { return In(t, {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT}); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

uint32_t Hash(std::string_view text, bool fold) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<unsigned char>(fold ? Lower(c) : c)) * 16777619u;
  return h;
}

struct Open {
  GumboTag tag;
  uint32_t name;   // an unknown tag's lower-case name, hashed
  uint32_t look;   // a formatting element's attributes as written, hashed
  bool ghost;      // closed, but the parser opens it again
  bool listed;     // a formatting element the parser may open again
  bool foreign;    // of svg or math
  // A cell or caption in which an object, applet, marquee or template
  // opened: its end may leave formatting elements to be opened again.
  bool dirty;
};

// Foreign elements whose content the parser reads as HTML.
bool IsIntegrationPoint(const Open& open) {
  return open.foreign && In(open.tag, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT,
                                       GUMBO_TAG_ANNOTATION_XML, GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC,
                                       GUMBO_TAG_TITLE});
}

// An open element as a scope's edge, and as a special element: a foreign
// one only where the parser reads HTML inside it.
bool ScopeEdge(const Open& open) { return open.foreign ? IsIntegrationPoint(open) : IsScope(open.tag); }
bool SpecialEntry(const Open& open) { return open.foreign ? IsIntegrationPoint(open) : IsSpecial(open.tag); }
// Whether the open element is the HTML element `tag` (`name` for one the
// parser does not know).
bool Is(const Open& open, GumboTag tag, uint32_t name = 0) {
  return !open.foreign && open.tag == tag && (tag != GUMBO_TAG_UNKNOWN || open.name == name);
}

// HTML start tags that end foreign content (font only with its looks).
bool BreaksOut(GumboTag t, std::string_view attributes) {
  if (t == GUMBO_TAG_FONT) {
    std::string lower(attributes);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower.find("color") != std::string::npos || lower.find("face") != std::string::npos ||
           lower.find("size") != std::string::npos;
  }
  return IsHeading(t) ||
         In(t, {GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY, GUMBO_TAG_BR, GUMBO_TAG_CENTER,
                GUMBO_TAG_CODE, GUMBO_TAG_DD, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_EM, GUMBO_TAG_EMBED,
                GUMBO_TAG_HEAD, GUMBO_TAG_HR, GUMBO_TAG_I, GUMBO_TAG_IMG, GUMBO_TAG_LI, GUMBO_TAG_LISTING,
                GUMBO_TAG_MENU, GUMBO_TAG_META, GUMBO_TAG_NOBR, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE,
                GUMBO_TAG_RUBY, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_SPAN, GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE,
                GUMBO_TAG_SUB, GUMBO_TAG_SUP, GUMBO_TAG_TABLE, GUMBO_TAG_TT, GUMBO_TAG_U, GUMBO_TAG_UL,
                GUMBO_TAG_VAR});
}

class Nesting {
 public:
  explicit Nesting(size_t maxDepth) : max_(maxDepth) {}

  // False when the start tag would open an element past the bound.
  // RawText() then tells whether the element's content is raw text.
  bool Start(GumboTag tag, uint32_t name, std::string_view attributes, bool selfClosing) {
    raw_ = false;
    if (InForeign()) {
      if (!BreaksOut(tag, attributes)) {
        if (selfClosing) return stack_.size() < max_;
        return Push(tag, name, 0, true);
      }
      LeaveForeign();
    }
    raw_ = IsRaw(tag) || tag == GUMBO_TAG_PLAINTEXT;
    if (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) {
      if (selfClosing || InSelect()) return stack_.size() < max_;
      Reopen();
      return Push(tag, name, 0, true);
    }
    if (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_BODY) return true;
    const uint32_t look = IsFormatting(tag) ? Hash(attributes, false) : 0;
    if (open_[GUMBO_TAG_TEMPLATE] > 0) {
      // A template's content has modes of its own: every element is
      // taken as opened, and the row group and row made up around cells.
      if (IsVoid(tag) || IsRaw(tag)) return stack_.size() < max_;
      if (!Imply(tag)) return false;
      return Push(tag, name, look);
    }
    if (InSelect()) {
      if (tag == GUMBO_TAG_TEMPLATE) return Push(tag, name, 0);
      if (In(tag, {GUMBO_TAG_SELECT, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_TEXTAREA}) ||
          (tables_ > 0 && ClosesSelectInTable(tag))) {
        PopToFound(GUMBO_TAG_SELECT, 0, {GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
        if (tag == GUMBO_TAG_SELECT) return true;
      } else if (tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) {
        if (Top() == GUMBO_TAG_OPTION) PopTop();
        if (tag == GUMBO_TAG_OPTGROUP && Top() == GUMBO_TAG_OPTGROUP) PopTop();
        return Push(tag, name, 0);
      } else if (!IsRaw(tag)) {
        return true;  // the parser drops other tags in a list box
      }
    }
    if (tag == GUMBO_TAG_COL && tables_ > 0) {
      // A column ends the cell and row group, in a column group of its own.
      CloseCell();
      PopToTablePart(false);
      ClearBackTo({GUMBO_TAG_TABLE, GUMBO_TAG_COLGROUP, GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML});
      if (Top() != GUMBO_TAG_COLGROUP && !Push(GUMBO_TAG_COLGROUP, 0, 0)) return false;
      return stack_.size() < max_;
    }
    if (IsVoid(tag) || IsRaw(tag)) {
      // Pictures, fields and breaks are made where the ghosts open again.
      if (In(tag, {GUMBO_TAG_AREA, GUMBO_TAG_BR, GUMBO_TAG_EMBED, GUMBO_TAG_IMG, GUMBO_TAG_IMAGE, GUMBO_TAG_KEYGEN,
                   GUMBO_TAG_WBR, GUMBO_TAG_INPUT, GUMBO_TAG_XMP}))
        Reopen();
      return stack_.size() < max_;
    }
    if (IsTablePart(tag)) {
      // Dropped outside a table (but for a template's own content).
      if (tables_ == 0) return Top() == GUMBO_TAG_TEMPLATE ? Push(tag, name, 0) : true;
      // What was put in the table outside its cells goes first.
      if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
        CloseCell();
        ClearBackTo({GUMBO_TAG_TR, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TABLE,
                     GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML});
      } else if (tag == GUMBO_TAG_TR) {
        PopToFound(GUMBO_TAG_TR, 0, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT,
                                     GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML});
        ClearBackTo({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE,
                     GUMBO_TAG_HTML});
      } else {
        PopToTablePart(true);
        ClearBackTo({GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML});
      }
      if (!Imply(tag)) return false;
      return Push(tag, name, 0);
    }
    // A table in a table (not in its cell) ends the one open.
    if (tag == GUMBO_TAG_TABLE)
      PopToFound(GUMBO_TAG_TABLE, 0,
                 {GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML, GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_FRAMESET});
    if (tag == GUMBO_TAG_LI) CloseListItem({GUMBO_TAG_LI});
    if (tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) CloseListItem({GUMBO_TAG_DD, GUMBO_TAG_DT});
    if (ClosesParagraph(tag)) CloseParagraph();
    if (IsHeading(tag) && IsHeading(Top())) PopTop();
    if (tag == GUMBO_TAG_BUTTON) PopToFound(GUMBO_TAG_BUTTON, 0, {}, GUMBO_TAG_BUTTON, true);
    if (tag == GUMBO_TAG_OPTION && Top() == GUMBO_TAG_OPTION) PopTop();
    if (tag == GUMBO_TAG_OPTGROUP && Top() == GUMBO_TAG_OPTION) PopTop();
    if (In(tag, {GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC}) && open_[GUMBO_TAG_RUBY] > 0 &&
        In(Top(), {GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT}))
      PopTop();
    if (tag == GUMBO_TAG_A || tag == GUMBO_TAG_NOBR) EndFormatting(tag);
    // The parser opens the ghosts again before the elements that are not
    // blocks (and before text).
    if (IsFormatting(tag) || !IsSpecial(tag) ||
        In(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_BUTTON, GUMBO_TAG_SELECT}))
      Reopen();
    if (IsFormatting(tag)) NoahsArk(tag, look);
    return Push(tag, name, look);
  }

  void End(GumboTag tag, uint32_t name) {
    if (InForeign()) {
      // The foreign elements from the top down, then the HTML rules.
      for (size_t i = stack_.size(); i-- > 0;) {
        const Open& open = stack_[i];
        if (open.ghost) continue;
        if (!open.foreign) break;
        if (open.tag == tag && (tag != GUMBO_TAG_UNKNOWN || open.name == name)) {
          PopTo(i);
          return;
        }
      }
    }
    if (In(tag, {GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_BODY, GUMBO_TAG_BR}) || IsVoid(tag)) return;
    if (tag == GUMBO_TAG_TEMPLATE) {
      PopToFound(tag, 0, {});  // whatever is in scope
      return;
    }
    if (open_[GUMBO_TAG_TEMPLATE] > 0) {
      // In a template's content only the current element is closed.
      if (IsFormatting(tag)) {
        EndFormatting(tag);
        return;
      }
      for (size_t i = stack_.size(); i-- > 0;) {
        const Open& open = stack_[i];
        if (open.ghost) continue;
        if (open.tag == tag && !open.foreign && (tag != GUMBO_TAG_UNKNOWN || open.name == name)) PopTo(i);
        return;
      }
      return;
    }
    if (InSelect() && tables_ > 0 && ClosesSelectInTable(tag))
      PopToFound(GUMBO_TAG_SELECT, 0, {GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});  // then the table's end
    if (InSelect()) {
      if (tag == GUMBO_TAG_OPTION && Top() == GUMBO_TAG_OPTION) PopTop();
      if (tag == GUMBO_TAG_OPTGROUP) {
        if (Top() == GUMBO_TAG_OPTION && Below() == GUMBO_TAG_OPTGROUP) PopTop();
        if (Top() == GUMBO_TAG_OPTGROUP) PopTop();
      }
      if (tag == GUMBO_TAG_SELECT) PopToFound(GUMBO_TAG_SELECT, 0, {GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
      return;
    }
    if (IsFormatting(tag)) {
      EndFormatting(tag);
      return;
    }
    if (IsTablePart(tag) || tag == GUMBO_TAG_TABLE) {
      PopToFound(tag, 0, {GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML});
      return;
    }
    if (IsHeading(tag)) {
      PopToFound(GUMBO_TAG_H1, 0, {}, GUMBO_TAG_H1, true, true);
      return;
    }
    if (tag == GUMBO_TAG_FORM) {
      // A form's end takes the form alone out: what is open in it stays.
      for (size_t i = stack_.size(); i-- > 0 && open_[GUMBO_TAG_FORM] > 0;) {
        const Open& open = stack_[i];
        if (open.ghost) continue;
        if (Is(open, GUMBO_TAG_FORM)) {
          Count(GUMBO_TAG_FORM, -1);
          stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
          return;
        }
        if (ScopeEdge(open)) return;
      }
      return;
    }

    if (EndsInScope(tag)) {
      if (tag == GUMBO_TAG_LI)
        PopToFound(tag, 0, {GUMBO_TAG_OL, GUMBO_TAG_UL}, tag, true);
      else if (tag == GUMBO_TAG_P)
        PopToFound(tag, 0, {GUMBO_TAG_BUTTON}, tag, true);
      else
        PopToFound(tag, 0, {}, tag, true);
      return;
    }
    // Any other end tag: found only before a special element.
    if (open_[tag] == 0) return;
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (open.ghost) continue;
      if (Is(open, tag, name)) {
        PopTo(i);
        return;
      }
      if (SpecialEntry(open)) return;
    }
  }

  // Text other than white space: the parser opens the ghosts again.
  void Text() { Reopen(); }
  size_t Depth() const { return stack_.size(); }
  // Whether the element the last start tag opened holds raw text.
  bool RawText() const { return raw_; }

 private:
  GumboTag Top() const {
    for (size_t i = stack_.size(); i-- > 0;)
      if (!stack_[i].ghost) return stack_[i].tag;
    return GUMBO_TAG_HTML;
  }
  GumboTag Below() const {
    bool first = true;
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].ghost) continue;
      if (!first) return stack_[i].tag;
      first = false;
    }
    return GUMBO_TAG_HTML;
  }
  void PopTop() {
    for (size_t i = stack_.size(); i-- > 0;)
      if (!stack_[i].ghost) {
        PopTo(i);
        return;
      }
  }
  // The row group and row the parser makes up around a row or cell; false
  // past the bound.
  bool Imply(GumboTag tag) {
    if ((tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && Top() == GUMBO_TAG_TABLE &&
        !Push(GUMBO_TAG_TBODY, 0, 0))
      return false;
    if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && IsRowGroup(Top()) && !Push(GUMBO_TAG_TR, 0, 0)) return false;
    return true;
  }
  // Whether a list box is open and no template inside it: the parser then
  // takes little but options.
  bool InSelect() const {
    if (selects_ == 0) return false;
    if (open_[GUMBO_TAG_TEMPLATE] == 0) return true;
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (open.ghost || open.foreign) continue;
      if (open.tag == GUMBO_TAG_SELECT) return true;
      if (open.tag == GUMBO_TAG_TEMPLATE) return false;
    }
    return false;
  }
  // Whether the current element is foreign (and reads no HTML).
  bool InForeign() const {
    for (size_t i = stack_.size(); i-- > 0;)
      if (!stack_[i].ghost) return stack_[i].foreign && !IsIntegrationPoint(stack_[i]);
    return false;
  }
  // The foreign elements above the last HTML element or integration point
  // close, as before an HTML tag inside foreign content.
  void LeaveForeign() {
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (open.ghost) continue;
      if (!open.foreign || IsIntegrationPoint(open)) {
        if (i + 1 < stack_.size()) PopTo(i + 1, true);
        return;
      }
    }
    if (!stack_.empty()) PopTo(0, true);
  }
  // The open cell ends (a cell's tag, a column or a row group's).
  void CloseCell() {
    PopToFound(GUMBO_TAG_TD, 0, {GUMBO_TAG_TR, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT,
                                 GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML}, GUMBO_TAG_TH);
  }
  // What stands above the nearest of `context` goes (a table's part puts
  // away what was put in the table outside its cells).
  void ClearBackTo(std::initializer_list<GumboTag> context) {
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (open.ghost || open.foreign || !In(open.tag, context)) continue;
      if (i + 1 < stack_.size()) PopTo(i + 1, true);
      return;
    }
  }

  bool Push(GumboTag tag, uint32_t name, uint32_t look, bool foreign = false) {
    if (stack_.size() >= max_) return false;
    const bool listed = !foreign && IsFormatting(tag);
    if (!foreign && In(tag, {GUMBO_TAG_OBJECT, GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_TEMPLATE}) &&
        AnyOpen({GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION}))
      for (size_t i = stack_.size(); i-- > 0;)
        if (!stack_[i].ghost && !stack_[i].foreign && In(stack_[i].tag, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION})) {
          stack_[i].dirty = true;
          break;
        }
    stack_.push_back({tag, name, look, false, listed, foreign, false});
    if (!foreign) Count(tag, 1);
    if (listed) ++listed_[tag];
    return true;
  }
  // HTML elements only: a foreign element of the same name is another.
  void Count(GumboTag tag, int by) {
    open_[tag] += by;
    if (tag == GUMBO_TAG_TABLE) tables_ += by;
    if (tag == GUMBO_TAG_SELECT) selects_ += by;
  }
  bool AnyOpen(std::initializer_list<GumboTag> tags) const {
    for (GumboTag t : tags)
      if (open_[t] > 0) return true;
    return false;
  }

  // Closes the element at `index` and every one above it. Formatting
  // elements above it stay as ghosts, unless the last marker element
  // (cell, caption, object, applet, marquee, template) among those closed
  // is a cell or caption: the parser then forgets those above it. Not when
  // an object, applet, marquee or template opened in that cell: its
  // marker may stay with the parser and keep formatting elements from
  // being forgotten. So the ghosts are never fewer than the parser's.
  // `above`: the element at `index` is not the one closed but the first of
  // those that go with it.
  void PopTo(size_t index, bool above = false) {
    size_t marker = stack_.size();
    for (size_t i = stack_.size(); i-- > index;)
      if (!stack_[i].ghost && !stack_[i].foreign && IsMarker(stack_[i].tag)) {
        if (!stack_[i].dirty && In(stack_[i].tag, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION})) marker = i;
        break;
      }
    size_t kept = index;
    for (size_t i = index; i < stack_.size(); ++i) {
      Open open = stack_[i];
      const bool keep = (i > index || above) && i < marker && open.listed;
      if (!open.ghost && !open.foreign) Count(open.tag, -1);
      if (keep && !open.ghost) ++ghosts_;
      if (!keep && open.ghost) --ghosts_;
      if (!keep && open.listed) --listed_[open.tag];
      if (!keep) continue;
      open.ghost = true;
      stack_[kept++] = open;
    }
    stack_.resize(kept);
  }

  // Looks down the open elements for `tag` (or `also`; any heading for
  // `headings`) and closes it there. The search stops at the `stops`, and
  // with `scope` at the scope's elements.
  void PopToFound(GumboTag tag, uint32_t name, std::initializer_list<GumboTag> stops, GumboTag also = GUMBO_TAG_LAST,
                  bool scope = false, bool headings = false) {
    if (!AnyOpen({tag, also}) &&
        !(headings && AnyOpen({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6})))
      return;
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (open.ghost) continue;
      if (Is(open, tag, name) || Is(open, also) || (headings && !open.foreign && IsHeading(open.tag))) {
        PopTo(i);
        return;
      }
      if ((!open.foreign && In(open.tag, stops)) || (scope && ScopeEdge(open))) return;
    }
  }
  // The open row group, caption (or, with `columns`, column group) ends.
  void PopToTablePart(bool columns) {
    if (!AnyOpen({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP})) return;
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (open.ghost || open.foreign) continue;
      if (IsRowGroup(open.tag) || open.tag == GUMBO_TAG_CAPTION || (columns && open.tag == GUMBO_TAG_COLGROUP)) {
        PopTo(i);
        return;
      }
      if (In(open.tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML})) return;
    }
  }
  void CloseParagraph() { PopToFound(GUMBO_TAG_P, 0, {GUMBO_TAG_BUTTON}, GUMBO_TAG_P, true); }
  // A list item (or definition) closes the open one, looked for down to a
  // special element other than address, div and p.
  void CloseListItem(std::initializer_list<GumboTag> items) {
    if (!AnyOpen(items)) return;
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (open.ghost) continue;
      if (!open.foreign && In(open.tag, items)) {
        PopTo(i);
        return;
      }
      if (SpecialEntry(open) && (open.foreign || !In(open.tag, {GUMBO_TAG_ADDRESS, GUMBO_TAG_DIV, GUMBO_TAG_P})))
        return;
    }
  }

  // The end of a formatting element: a ghost is forgotten; an open one
  // with no special element above it closes with what is above it. One
  // below a special element moves just above it (the parser's copy of it
  // wraps what that element holds) and the end is tried again from there,
  // at most eight times; the elements it passes stay counted (the parser
  // moves them about, never deeper than they were).
  void EndFormatting(GumboTag tag) {
    if (listed_[tag] == 0) return;
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (!open.ghost && !open.foreign && IsMarker(open.tag)) return;
      if (open.foreign || open.tag != tag || !open.listed) continue;
      if (open.ghost) {
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
        --ghosts_;
        --listed_[tag];
        return;
      }
      // Not in scope: the end is dropped.
      for (size_t j = i + 1; j < stack_.size(); ++j)
        if (!stack_[j].ghost && ScopeEdge(stack_[j])) return;
      size_t at = i;
      for (int round = 0; round < 8; ++round) {
        size_t block = at + 1;
        while (block < stack_.size() && (stack_[block].ghost || !SpecialEntry(stack_[block]))) ++block;
        if (block == stack_.size()) {
          PopTo(at);
          return;
        }
        const Open moved = stack_[at];
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(at));
        stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(block), moved);
        at = block;
      }
      return;
    }
  }

  // The parser opens the ghosts again (after the last marker) on top.
  void Reopen() {
    if (ghosts_ == 0) return;
    size_t from = 0;
    for (size_t i = stack_.size(); i-- > 0;)
      if (!stack_[i].ghost && IsMarker(stack_[i].tag)) {
        from = i + 1;
        break;
      }
    std::vector<Open> ghosts;
    size_t kept = from;
    for (size_t i = from; i < stack_.size(); ++i) {
      if (stack_[i].ghost)
        ghosts.push_back(stack_[i]);
      else
        stack_[kept++] = stack_[i];
    }
    if (ghosts.empty()) return;
    stack_.resize(kept);
    for (Open& ghost : ghosts) {
      --ghosts_;
      ghost.ghost = false;
      stack_.push_back(ghost);
      Count(ghost.tag, 1);
    }
  }

  // At most three alike formatting elements (tag and attributes) are kept
  // to be opened again after the last marker: the earliest is forgotten.
  void NoahsArk(GumboTag tag, uint32_t look) {
    if (listed_[tag] < 3) return;
    size_t alike = 0;
    size_t earliest = stack_.size();
    for (size_t i = stack_.size(); i-- > 0;) {
      const Open& open = stack_[i];
      if (!open.ghost && IsMarker(open.tag)) break;
      if (open.listed && open.tag == tag && open.look == look) {
        ++alike;
        earliest = i;
      }
    }
    if (alike < 3) return;
    --listed_[tag];
    if (stack_[earliest].ghost) {
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(earliest));
      --ghosts_;
    } else {
      stack_[earliest].listed = false;
    }
  }

  size_t max_;
  std::vector<Open> stack_;
  int tables_ = 0;
  int selects_ = 0;
  bool raw_ = false;
  size_t ghosts_ = 0;  // ghosts in the stack
  // Open elements (not ghosts) of each tag: a search for one that is not
  // open is spared.
  int open_[GUMBO_TAG_LAST + 1] = {};
  // Formatting elements the parser may open again, open or ghosts.
  int listed_[GUMBO_TAG_LAST + 1] = {};
};

// Past a tag's attributes as the tokenizer reads them (quoted values
// whole, a "/" in an unquoted value no end): the ">" that ends it, the
// text's end when none does. `selfClosing`: the tag ends in "/>".
size_t TagEnd(std::string_view text, size_t at, bool* selfClosing) {
  const size_t n = text.size();
  auto skipSpaces = [&] {
    while (at < n && IsSpace(text[at])) ++at;
  };
  for (;;) {
    skipSpaces();
    if (at >= n) return n;
    if (text[at] == '>') return at;
    if (text[at] == '/') {
      if (at + 1 < n && text[at + 1] == '>') {
        *selfClosing = true;
        return at + 1;
      }
      ++at;
      continue;
    }
    ++at;  // the name's first character, even "="
    while (at < n && !IsSpace(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=') ++at;
    skipSpaces();
    if (at >= n || text[at] != '=') continue;
    ++at;
    skipSpaces();
    if (at < n && (text[at] == '"' || text[at] == '\'')) {
      const size_t close = text.find(text[at], at + 1);
      if (close == std::string_view::npos) return n;
      at = close + 1;
    } else {
      while (at < n && !IsSpace(text[at]) && text[at] != '>') ++at;
    }
  }
}

// After the comment whose "<!--" is at `at`, as the tokenizer ends it
// ("<!-->", "<!--->", "-->", "--!>"); npos when the text ends first.
size_t CommentEnd(std::string_view text, size_t at) {
  size_t p = at + 4;
  if (text.substr(p, 1) == ">") return p + 1;
  if (text.substr(p, 2) == "->") return p + 2;
  for (size_t q = text.find("--", p); q != std::string_view::npos; q = text.find("--", q + 1)) {
    if (text.substr(q + 2, 1) == ">") return q + 3;
    if (text.substr(q + 2, 2) == "!>") return q + 4;
  }
  return std::string_view::npos;
}

// Where the raw text of the element named `name` ends: its end tag's "<".
size_t RawEnd(std::string_view text, size_t at, std::string_view name) {
  for (size_t p = text.find("</", at); p != std::string_view::npos; p = text.find("</", p + 2)) {
    if (p + 2 + name.size() > text.size()) return std::string_view::npos;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = Lower(text[p + 2 + i]) == Lower(name[i]);
    const size_t after = p + 2 + name.size();
    if (same && (after == text.size() || IsSpace(text[after]) || text[after] == '/' || text[after] == '>')) return p;
  }
  return std::string_view::npos;
}

}  // namespace

size_t NestingCut(std::string_view markup, size_t maxDepth) {
  Nesting nesting(maxDepth);
  size_t at = markup.find('<');
  while (at != std::string_view::npos && at + 1 < markup.size()) {
    const char next = markup[at + 1];
    size_t resume = at + 1;
    if (next == '!') {
      if (markup.substr(at, 4) == "<!--") {
        resume = CommentEnd(markup, at);
        if (resume == std::string_view::npos) return resume;
      } else {
        const size_t end = markup.find('>', at + 2);
        if (end == std::string_view::npos) return end;
        resume = end + 1;
      }
    } else if (next == '?') {
      const size_t end = markup.find('>', at + 2);
      if (end == std::string_view::npos) return std::string_view::npos;
      resume = end + 1;
    } else if (IsLetter(next) || (next == '/' && at + 2 < markup.size() && IsLetter(markup[at + 2]))) {
      const bool closing = next == '/';
      const size_t nameStart = at + (closing ? 2 : 1);
      size_t nameEnd = nameStart;
      while (nameEnd < markup.size() && !IsSpace(markup[nameEnd]) && markup[nameEnd] != '/' && markup[nameEnd] != '>')
        ++nameEnd;
      const std::string_view name = markup.substr(nameStart, nameEnd - nameStart);
      bool selfClosing = false;
      const size_t end = TagEnd(markup, nameEnd, &selfClosing);
      if (end >= markup.size()) return std::string_view::npos;  // the parser drops a tag the text ends in
      const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
      const uint32_t nameHash = tag == GUMBO_TAG_UNKNOWN ? Hash(name, true) : 0;
      resume = end + 1;
      if (closing) {
        nesting.End(tag, nameHash);
      } else {
        if (!nesting.Start(tag, nameHash, markup.substr(nameEnd, end - nameEnd), selfClosing)) return at;
        if (nesting.RawText() && tag == GUMBO_TAG_PLAINTEXT) return std::string_view::npos;  // the rest is its text
        if (nesting.RawText()) {
          const size_t close = RawEnd(markup, resume, name);
          if (close == std::string_view::npos) return std::string_view::npos;
          resume = close;
        }
      }
    }
    at = markup.find('<', resume);
    const size_t textEnd = at == std::string_view::npos ? markup.size() : at;
    for (size_t t = resume; t < textEnd; ++t)
      if (!IsSpace(markup[t])) {
        nesting.Text();
        break;
      }
  }
  return std::string_view::npos;
}

size_t LineAt(std::string_view text, size_t offset) {
  size_t line = 1;
  const size_t end = offset < text.size() ? offset : text.size();
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
    } else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
      ++line;
    }
  }
  return line;
}

}  // namespace qx::html
