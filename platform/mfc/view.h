// Views: the windows that show a document in a frame's panes. A view draws
// in OnDraw (on the screen and on printed pages), hears the document's
// changes in OnUpdate, and takes commands before its document and frame.
#pragma once

#include "platform/mfc/common_controls.h"
#include "platform/mfc/doc.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/print.h"
#include "platform/mfc/wnd.h"

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
  DECLARE_MESSAGE_MAP()
 public:
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // The view joins the context's document.
  BOOL CreateEx(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, void* param = nullptr) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  virtual void OnDraw(CDC* dc) {}
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  // A change of the document: by default the whole view is drawn again.
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) { Invalidate(TRUE); }
  virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
  // Sets up a DC before drawing: scrolled views move its origin; for a
  // page of unknown count only the first is printed.
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);

  // Printing: the print, direct print and preview commands run these.
  // OnPreparePrinting answers FALSE to refuse (after its own message).
  virtual BOOL OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
  // The print dialog (or the default printer for preview and direct
  // printing); FALSE when cancelled.
  BOOL DoPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) {}
  virtual void OnPrint(CDC* dc, CPrintInfo* info) { OnDraw(dc); }
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) {}
  // Handlers a program names in its map: ID_FILE_PRINT and
  // ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW.
  void OnFilePrint();
  void OnFilePrintPreview();

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* update = nullptr) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override { delete this; }

  CDocument* m_pDocument = nullptr;

 protected:
  CView() = default;
  void OnPaint();
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();

 private:
  void RunPrintJob(bool preview, bool direct);
};

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  // The document's size in pixels (MM_TEXT), the page and line steps
  // (0: a tenth and a hundredth of the total).
  void SetScrollSizes(int mapMode, SIZE total, SIZE page = SIZE{0, 0}, SIZE line = SIZE{0, 0});
  SIZE GetTotalSize() const { return total_; }
  POINT GetScrollPosition() const { return position_; }
  void ScrollToPosition(POINT position);
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  CScrollView() = default;

 private:
  void UpdateBars();
  void ScrollBy(int bar, int code, int thumb);

  int mapMode_ = MM_TEXT;
  SIZE total_{0, 0};
  SIZE page_{0, 0};
  SIZE line_{0, 0};
  POINT position_{0, 0};
};

// A dialog template as a view, with data exchange.
class CFormView : public CView {
  DECLARE_DYNAMIC(CFormView)
 public:
  BOOL CreateEx(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, void* param = nullptr) override;
  void OnInitialUpdate() override;
  BOOL PreTranslateMessage(MSG* message) override;
  UINT GetTemplateId() const { return m_nIDHelp; }

  UINT m_nIDHelp = 0;

 protected:
  explicit CFormView(UINT templateId) : m_nIDHelp(templateId) {}
};

// A tree control as a view; its style comes from PreCreateWindow.
class CTreeView : public CView {
  DECLARE_DYNAMIC(CTreeView)
 public:
  ~CTreeView() override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  CTreeCtrl& GetTreeCtrl() const;

 protected:
  CTreeView() = default;

 private:
  mutable CTreeCtrl control_;
};

// A rich edit control as a view. Its print margins (twips) are kept for
// printing, where its text fills the page inside them.
class CRichEditView : public CView {
  DECLARE_DYNAMIC(CRichEditView)
 public:
  ~CRichEditView() override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  CRichEditCtrl& GetRichEditCtrl() const;
  void SetMargins(const RECT& margins) { m_rectMargin = margins; }
  RECT GetMargins() const { return m_rectMargin; }
  void OnPrint(CDC* dc, CPrintInfo* info) override;

  // Left, top, right, bottom, in twips.
  RECT m_rectMargin{1800, 1440, 1800, 1440};

 protected:
  CRichEditView() = default;

 private:
  mutable CRichEditCtrl control_;
};
