// The captured-screen pane (bottom): the current screen's captured host
// screen drawn by the client's renderer, the regions of its items framed
// over it, and the mouse work that turns marked cells into tests, copy
// regions, field tests, field values and text-to-speech copies. It also
// renders every captured screen as a thumbnail for the screen tree.
#pragma once

#include <string>

#include "desktop/reformatdesign/pane_common.h"
#include "platform/mfc/afx.h"
#include "shared/reformat/reformat_types.h"
#include "shared/screen/captured_screen.h"
#include "shared/screenview/screen_view.h"

class CGridmorphDoc;
class CReformatActionBase;
class CScreenGroup;
class CSessionGraphicInfo;
class CSupportActionBase;
class CVerifyScreenTestBase;
struct TerminalConfig;

// Inclusive cell indexes; all -1 when there is no selection.
struct CellSelection {
  int left = -1;
  int top = -1;
  int right = -1;
  int bottom = -1;
  bool Empty() const { return left < 0; }
};

// The region commands of the pane's menus.
#define ID_COPY_REGION 32771
#define ID_VERIFY_TEXT_MATCHES 32772
#define ID_UNSELECT_AREA 32773
#define ID_VERIFY_CURSOR 32786
#define ID_VERIFY_FIELD 32787
#define ID_TTS_COPY 32803
#define ID_ADD_FIELD_VALUE 32818
#define ID_VERIFY_TEXT_DIFFERENT 32825
#define ID_VERIFY_NO_CHANGE 32826

class CInitialScreenView : public CScrollView {
  DECLARE_DYNCREATE(CInitialScreenView)
  DECLARE_MESSAGE_MAP()
 public:
  CInitialScreenView();
  ~CInitialScreenView() override;

  CGridmorphDoc* GetDocument() const;
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // While cells are marked by keys, the arrows are theirs, not the
  // frame's accelerators (which step through the screens).
  BOOL PreTranslateMessage(MSG* message) override;

  // Marking cells by keys (Edit > Mark Cells, or Shift+arrows in the
  // pane): the pane takes the focus and marks the cell at the top left,
  // or keeps the cells already marked. False without a screen.
  bool StartMarking();
  bool Marking() const { return m_bMarking; }

  // Items whose region holds the cell under a client point: the last in
  // list order, or the first with `first`.
  CVerifyScreenTestBase* FindVerificationAt(int x, int y, bool first);
  CReformatActionBase* FindModificationAt(int x, int y, bool first);
  CSupportActionBase* FindSpeechCopyAt(int x, int y, bool first);
  // The first field of the captured record covering the cell; fields run
  // on at column 0 of the next row but never past the screen.
  const CapturedField* FindHostFieldAt(int x, int y);
  // False when the menu cannot be loaded or there is no document.
  bool ShowContextMenu(UINT menu, int x, int y);
  // The frames over the screen; a window DC when `dc` is null.
  void DrawOverlays(HDC dc);
  // True when it ran and drew screens into the renderer.
  bool BuildThumbnails();

  void OnLButtonDown(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnRButtonDown(UINT flags, POINT point);
  void OnLButtonDblClk(UINT flags, POINT point);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);

  // What tests look at.
  qx::screenview::CScreenView* Renderer() const { return m_pRenderer; }
  const CellSelection& Selection() const { return m_selection; }
  const CapturedField* RememberedField() const { return m_pField; }
  bool BandShown() const { return m_bBandShown; }
  RECT Band() const;
  // The menu the last context request chose (0 before any).
  UINT LastMenu() const { return m_nLastMenu; }

 private:
  CScreenGroup* CurrentScreen() const;
  const CapturedScreen* CurrentRecord() const;
  bool CreateRenderer();
  void Reload();
  void LoadRecord(const CapturedScreen& record, int fontSize);
  void CellAt(int x, int y, int* column, int* row);
  bool RegionHolds(const ReformatRect& region, int column, int row) const;
  RECT FrameOf(const ReformatRect& region);
  POINT ClampToScreen(POINT point);
  void InvalidateFrame(const RECT& frame);
  void InvalidateSelection();
  void ClearCellSelection();
  void EndBand(POINT point);
  void SelectOnly(CVerifyScreenTestBase* test, CReformatActionBase* item, CSupportActionBase* action);
  void ContextMenuAt(POINT point);
  // A key while cells are marked by keys; false when it is not theirs.
  bool OnMarkingKey(UINT key, bool shift);
  // The marked cells' own menu, below them.
  void SelectionMenu();
  // Moves the key cursor by (columns, rows), stretching the marked cells
  // from where marking began with `stretch`.
  void MoveMark(int columns, int rows, bool stretch);
  void TellMarking();
  // The change step; `full` when other screens changed as well.
  void Commit(bool full = false);
  bool OnRegionCommand(UINT id);
  void OnCopyRegion();
  void OnRowTests(UINT id);
  void OnVerifyCursor();
  void OnVerifyField();
  void OnTtsCopy();
  void OnAddFieldValue();
  void ScrollBy(bool vertical, int code, int thumb);
  bool OnWheel(WPARAM wParam, LPARAM lParam);

  qx::screenview::CScreenView* m_pRenderer = nullptr;
  CSessionGraphicInfo* m_pResources = nullptr;
  bool m_bTimer = false;
  // The document's counter at the last reload; below any counter at first,
  // so that the first paint shows the current screen.
  int m_nSeenCounter = -1;
  bool m_bBandShown = false;
  bool m_bDragging = false;
  POINT m_bandStart{};
  POINT m_bandEnd{};
  CellSelection m_selection;
  bool m_bMarking = false;
  POINT m_markAnchor{};  // column, row
  POINT m_markCursor{};
  const CapturedField* m_pField = nullptr;
  UINT m_nLastMenu = 0;
};

// The terminal configuration the panes' renderers read: the preview
// record, made on first use with the client's view defaults and a
// default font size of 12.
TerminalConfig* Preview_settings();
void Free_preview_settings();

// The designer's code-page layer: a renderer draws with the code page and
// conversion code page of the screen it shows.
void Set_designer_code_pages(qx::screenview::CScreenView* view, DWORD codePage, DWORD conversion);

// The collection image of the thumbnail list: white, a black bar 3 pixels
// high across the middle and one 3 pixels wide from the middle down.
HBITMAP Make_collection_image(int width, int height);
// A copy of a bitmap in the display's colours fitted to width x height:
// cut off, or padded with white.
HBITMAP Copy_thumbnail_bitmap(HBITMAP source, int width, int height);

// Test control: the question about importing a capture may be asked again.
void Reset_import_question();
