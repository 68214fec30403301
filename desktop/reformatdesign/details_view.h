// The details pane: a scrolling text page of everything the current screen
// holds (tests, the modified screen, support and closing actions, comments
// and the captured screen's own details), with the selected item framed.
// Clicking an item's text selects it; the right button opens its menu.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/afx.h"

class CGridmorphDoc;
class CScreenGroup;
struct CapturedScreen;

namespace gridmorph {

// The four item lists of a screen, in the order the pane shows and
// searches them (a click looks at tests first, the highlight at the layout).
enum DetailsList : int { kListTests = 0, kListLayout = 1, kListSupport = 2, kListClosing = 3, kListCount = 4 };
// Items past this many in a list are shown but neither framed nor clicked.
constexpr int kDetailsRects = 200;
// A description holds at most this many characters, as the client's.
constexpr int kDescriptionUnits = 5000;

enum class DetailsFont { kTitle, kHeading, kBody };
struct DetailsLine {
  DetailsFont font;
  std::u16string text;
  int list = -1;  // the item the line describes: its list and index
  int item = -1;
};
// The page as lines, before any measuring: title, then the seven sections
// (heading, then body lines). No screen or no captured record: the title
// line alone.
std::vector<DetailsLine> Details_lines(const CScreenGroup* screen);
// The detail lines of a captured record.
std::vector<std::u16string> Captured_details(const CapturedScreen& captured);

// Palette names by index ("Unknown" outside 0..15).
const char16_t* Colour_name(int index);
// By the captured record's emulation kind and terminal type.
const char* Emulation_name(int kind);
const char* Terminal_type_name(int type);

// The vertical scroll position that centres rows top..bottom of a page of
// `pageHeight` in a client area of `clientHeight`.
int Centred_scroll_position(int top, int bottom, int pageHeight, int clientHeight);

// The context menu of an item of the list with its kind; the pane's own
// (201) for list -1.
UINT Details_menu(int list, int kind);

}  // namespace gridmorph

class CGridmorphView : public CScrollView {
  DECLARE_DYNCREATE(CGridmorphView)
  DECLARE_MESSAGE_MAP()
 public:
  CGridmorphDoc* GetDocument() const;
  void OnDraw(CDC* dc) override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;

  // The item of the current screen's list whose last drawn rectangle holds
  // the client point (scrolled), among the first 200; null for none.
  void* FindVerificationAt(POINT client) const;
  void* FindModificationAt(POINT client) const;
  void* FindSupportActionAt(POINT client) const;
  void* FindClosingActionAt(POINT client) const;
  // Frames the selected item on `dc` (the pane's own DC when null) and,
  // when it was not the last highlighted, scrolls it to the middle.
  void HighlightSelection(CDC* dc);

  const RECT& ItemRect(int list, int index) const { return m_aRects[list][index]; }
  SIZE PageSize() const { return SIZE{m_nPageWidth, m_nPageHeight}; }

 protected:
  CGridmorphView() = default;
  void OnLButtonDown(UINT flags, POINT point);
  void OnRButtonDown(UINT flags, POINT point);
  void OnLButtonDblClk(UINT flags, POINT point);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // The list and index of the hit item; false for none.
  bool HitItem(POINT client, int* list, int* index) const;
  void* ItemAt(int list, int index) const;
  // Selects the item as the document's only selection, unless it is
  // already the selected one of its kind; true when it changed.
  bool SelectItem(int list, void* item);
  int KindOf(int list, void* item) const;
  void* FindIn(int list, POINT client) const;

  int m_nPageWidth = 1;
  int m_nPageHeight = 1;
  RECT m_aRects[gridmorph::kListCount][gridmorph::kDetailsRects] = {};
  const void* m_pLastHighlighted = nullptr;
  bool m_bPrinting = false;
};
