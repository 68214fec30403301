// The keyboard view, the right pane of Brantome's main window: the current
// keyboard drawn as on the handheld's 160 x 240 screen at a zoom of 1 to
// 4, its picture blended over the keys, keys picked, moved and sized with
// the mouse, the keyboard's right and top edges dragged, and one printed
// page.
#pragma once

#include <vector>

#include "desktop/kbdesign/kb_document.h"
#include "platform/mfc/gdi.h"
#include "platform/mfc/tracker.h"
#include "platform/mfc/view.h"

class CKeyView;

// The tracker of the current key: handles inside, kept within the keyboard
// area and snapped to the zoom's grid.
class CKeyTracker : public CRectTracker {
 public:
  CKeyTracker();
  void AdjustRect(int handle, RECT* rect) override;
  RECT bounds{0, 0, 0, 0};
  int grid = 1;
};

class CBrantomeView : public CScrollView {
  DECLARE_DYNCREATE(CBrantomeView)
  DECLARE_MESSAGE_MAP()
 public:
  CBrantomeView();
  ~CBrantomeView() override;
  CBrantomeDoc* GetDocument() const { return static_cast<CBrantomeDoc*>(CScrollView::GetDocument()); }
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  void OnDraw(CDC* dc) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The keyboard area in view coordinates, and a key's rectangle.
  RECT KeyboardArea() const { return area_; }
  RECT KeyRect(const CKeyInfo& key) const;
  int Zoom() const { return zoom_; }
  // Zoom 1-4: the font and pens anew, every view updated.
  void SetZoom(int zoom);

  CKeyView* form = nullptr;
  CKeyTracker tracker;

 protected:
  void OnLButtonDown(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnContextMenu(CWnd* window, POINT point);
  void OnZoom1() { SetZoom(1); }
  void OnZoom2() { SetZoom(2); }
  void OnZoom3() { SetZoom(3); }
  void OnZoom4() { SetZoom(4); }
  void OnUpdateZoom(CCmdUI* ui);

 private:
  void MakeFont();
  void MakePens(COLORREF text, COLORREF highlight);
  void MakeBrushes(COLORREF window, COLORREF text, COLORREF highlight, COLORREF highlightText);
  void ComputeArea();
  void DrawKey(CDC* dc, const CKeyInfo& key, const RECT& rect, CBrush* brush, COLORREF label, int inset);
  void ReleaseBlend();
  void DrawFrames(CDC* dc);
  bool EdgeDragRunning() const { return draggingRight_ || draggingTop_; }

  int zoom_ = 2;
  CString face_ = u"Arial";
  CFont font_;
  CPen textPen_, highlightPen_;
  CBrush windowBrush_, textBrush_, highlightBrush_, highlightTextBrush_;
  COLORREF labelNormal_ = 0, labelReverse_ = 0, labelCurrent_ = 0, labelCurrentReverse_ = 0;
  RECT area_{0, 0, 0, 0};
  // The blended picture of the current keyboard and what it was made from.
  HBITMAP blended_ = nullptr;
  std::vector<BYTE> blendedFrom_;
  int blendedLevel_ = -1;
  SIZE blendedSize_{0, 0};
  bool coloursBlended_ = false;
  // Edge drags.
  bool rightArmed_ = false, topArmed_ = false, draggingRight_ = false, draggingTop_ = false;
  POINT start_{0, 0}, pointer_{0, 0};
  int smallestWidth_ = 0, smallestHeight_ = 0, largestWidth_ = 0, largestHeight_ = 0;
};
