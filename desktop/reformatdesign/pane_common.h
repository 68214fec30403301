// What the screen panes share: their context menus (resources in
// gridmorph.rsc; the tree's own is IDR_TREE_MENU) and the one way a pane
// shows them, the wheel handed to the pane under the pointer, and the
// dashed frames of their overlays.
#pragma once

#include <functional>

#include "platform/mfc/afx.h"

namespace qx::screenview {
class CScreenView;
}

#define IDR_INITIAL_BLANK 194
#define IDR_INITIAL_RECT 195
#define IDR_INITIAL_VERIFY 196
#define IDR_MODIFIED_BLANK 197
#define IDR_MODIFIED_TEXT_ACTION 198
#define IDR_MODIFIED_COPY_TEXT 199  // the copy region's menu with Add Text
#define IDR_DESC_BLANK 201
#define IDR_INITIAL_FIELD 202
#define IDR_MODIFIED_COPY_ACTION 204
#define IDR_SUPPORT_TTS_TEXT 207
#define IDR_SUPPORT_TTS_COPY 209
#define IDR_SUPPORT_ACTION 210
#define IDR_SUPPORT_STT 213
#define IDR_SUPPORT_SCRIPT 214
#define IDR_FIELD_VALUE_ACTION 216
#define IDR_EDIT_HOST_PROFILE 217
#define IDR_EDIT_TEXT_DIFFERENT 227
#define IDR_EDIT_PERSISTENT_VARIABLE 235
#define IDR_EDIT_TEXT_VERIFY 237
#define IDR_EDIT_TEXT_NO_CHANGE 238
#define IDR_CLOSING_ACTION 242
#define IDR_CLOSING_TTS_TEXT 243
#define IDR_CLOSING_SCRIPT 245

// The moved text's question, asked of texts and of copy regions.
#define IDS_MOVE_EVERYWHERE 196

// Loads the menu, lets the view's document grey and prune its first popup,
// and tracks it with the left button at the view's client point; the
// command goes to the main frame, which routes it to the active view, the
// document and itself. False when the menu cannot be loaded.
// With `owner` the command goes to that window instead; `adjust` greys
// further items after the document.
bool Show_view_context_menu(CView* view, UINT menu, int x, int y, CWnd* owner = nullptr,
                            const std::function<void(HMENU)>& adjust = nullptr);

// A wheel turned with the pointer outside the view is posted unchanged to
// the first view of its document whose window holds the pointer; true when
// the pointer was outside (the wheel's point is in screen coordinates).
bool Hand_on_wheel(CView* view, WPARAM wParam, LPARAM lParam);

// Paints the renderer into the pane's client rectangle, and the margin
// around its cells in the colour around its text: the renderer leaves that
// margin as the window was last erased, and the panes do not erase, so the
// overlays drawn there (the size label, the resize outline) would stay.
void Paint_renderer(qx::screenview::CScreenView& renderer, HDC dc, const RECT& client);

// The pane's own scroll bars for what its renderer shows: each shown, with
// the renderer's cells, visible cells and first visible cell, only while
// some cells lie outside the pane (a pane too small for one pixel a cell).
void Show_renderer_bars(HWND window, qx::screenview::CScreenView& view);

// A one-pixel dashed frame along the rectangle's edges (right and bottom
// outside it) in `colour`, its gaps filled with `gaps`.
void Draw_dashed_rect(HDC dc, const RECT& rect, COLORREF colour, COLORREF gaps);
