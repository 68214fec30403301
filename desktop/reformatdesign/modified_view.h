// The modified screen pane: the current screen's reformatted layout as the
// client will draw it, through the client's renderer. Its right and bottom
// edges and its corner resize the layout (1..28 rows, 1..132 columns); its
// texts and copy regions are dragged to new places, and a text repeated on
// other screens of the collection may move with them.
#pragma once

#include <memory>

#include "desktop/reformatdesign/modified_layout.h"
#include "shared/reformat/screen_modifications.h"
#include "shared/screen/captured_screen.h"
#include "platform/mfc/afx.h"

class CGridmorphDoc;
class CSessionGraphicInfo;
namespace qx::screenview {
class CScreenView;
}

class CModifiedScreenView : public CView {
  DECLARE_DYNCREATE(CModifiedScreenView)
  DECLARE_MESSAGE_MAP()
 public:
  ~CModifiedScreenView() override;
  CGridmorphDoc* GetDocument() const;
  void OnDraw(CDC* dc) override;

  // The text or copy-region item under the client point; the last in list
  // order unless `first`.
  CReformatActionBase* FindItemAt(int x, int y, bool first);
  gridmorph::PaneCursor HitTest(int x, int y);
  // Item frames, the dragged item's frame, the resize outline and the size
  // label, on `dc` (the pane's own DC when null).
  void DrawOverlays(CDC* dc);
  void PropagateTextMove(CReformatActionText* item, int row, int column);
  void PropagateCopyRegionMove(CReformatActionCopyRegion* item, int row, int column);

  // The renderer that is painted (null before the first paint) and the one
  // that holds the captured screen.
  qx::screenview::CScreenView* ModifiedRenderer() const { return m_pModified.get(); }
  qx::screenview::CScreenView* SourceRenderer() const { return m_pSource.get(); }
  // The painted screen's cells in client pixels.
  gridmorph::PaneGrid Grid() const;
  // The size label's text while it shows (" 12x40 "), else empty.
  std::u16string SizeLabel();
  // The size label in the frame's status bar, or the text it replaced when
  // `label` is empty.
  void ShowSizeLabel(const std::u16string& label);
  bool Resizing() const { return m_bResizingRows || m_bResizingColumns; }
  CReformatActionBase* DraggedItem() const { return m_pDragged; }

 protected:
  CModifiedScreenView();
  void OnSize(UINT type, int width, int height);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnLButtonDown(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnRButtonDown(UINT flags, POINT point);
  void OnLButtonDblClk(UINT flags, POINT point);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void CreateRenderers();
  void Reload();
  // Field values into the source, the layout rendered from it with the
  // blank attribute and copied into the modified renderer, all redrawn.
  void Render(CScreenModifications* layout, DisplayAttribute blank);
  void LoadSource(const CapturedScreen* captured);
  int DefaultFontSize() const;
  void SetCursorShape(gridmorph::PaneCursor cursor);
  RECT MovingFrame() const;
  void Scroll(bool vertical, int code);

  // The renderers use their resources until they are destroyed, so the
  // resources come first and go last.
  std::unique_ptr<CSessionGraphicInfo> m_pSourceResources;
  std::unique_ptr<CSessionGraphicInfo> m_pModifiedResources;
  std::unique_ptr<qx::screenview::CScreenView> m_pSource;
  std::unique_ptr<qx::screenview::CScreenView> m_pModified;
  HINSTANCE m_hInstance = nullptr;
  bool m_bTimer = false;
  int m_nSeenCounter = 0;
  DWORD m_dwSizeLabelTime = 0;
  bool m_bLabelShown = false;     // the size label is in the status bar
  std::u16string m_statusBefore;  // the status text the label stands over
  POINT m_ptDragStart{};
  POINT m_ptDragCurrent{};
  bool m_bResizingRows = false;
  bool m_bResizingColumns = false;
  CReformatActionBase* m_pDragged = nullptr;
};
