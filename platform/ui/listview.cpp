// The list view control and image lists.
#include "platform/ui/listview.h"

#include <vector>

#include "platform/core/handle.h"
#include "platform/core/strings.h"
#include "platform/ui/control_base.h"
#include "platform/ui/header.h"

namespace qx::ui {
namespace {

// Keeps a list view's columns, rows and image lists in one ListViewData per window and answers the
// LVM_ messages, mouse, keyboard and painting from it. ListViewProc attaches that data at
// WM_CREATE and detaches it at WM_NCDESTROY. Every change of a row's state goes through SetState,
// which tells the parent and asks for a repaint. RowHeight and ItemRect supply the geometry for
// painting, hit testing and the header, so these must stay in step. In report view a header child
// holds a copy of the columns, and widths changed there come back through WM_NOTIFY.
struct Column {
  int format = LVCFMT_LEFT;
  int width = 50;
  std::u16string text;
};

// texts is never empty: insertion pushes the item's text and WriteItem only grows the vector, so
// painting and LVM_FINDITEMW read texts[0] unchecked. It may be shorter than the column list, and
// a missing sub-item then reads as empty text.
struct Row {
  std::vector<std::u16string> texts;  // sub-item 0 is the item's text
  int image = 0;
  UINT state = 0;
  LPARAM data = 0;
};

// The font and the image lists are handles given by the caller; nothing here deletes them.
struct ListViewData {
  HFONT font = nullptr;
  std::vector<Column> columns;
  std::vector<Row> rows;
  // Indexed by LVSIL_NORMAL (0), LVSIL_SMALL (1) and LVSIL_STATE (2), which is why the image list
  // messages accept no wParam above LVSIL_STATE.
  HIMAGELIST images[3] = {};
  DWORD extended = 0;
  COLORREF background = RGB(255, 255, 255);
  // Null until PlaceHeader makes it. After that it is hidden, not destroyed, when the style no
  // longer shows a header.
  HWND header = nullptr;  // the column titles, in report view
};

bool Valid(const ListViewData& d, int index) { return index >= 0 && static_cast<size_t>(index) < d.rows.size(); }

// LVN_ITEMCHANGED (or any item notification) to the parent.
LRESULT NotifyItem(HWND window, UINT code, int item, UINT oldState, UINT newState, UINT changed, LPARAM data) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = changed;
  nm.lParam = data;
  return NotifyParent(window, nm.hdr, code);
}

// Index must already be valid, as it is not checked here. The function calls itself to take
// selection or focus away from other rows.
void SetState(HWND window, ListViewData& d, int index, UINT state, UINT mask) {
  Row& row = d.rows[static_cast<size_t>(index)];
  // Only bits in mask can change. With a row at LVIS_FOCUSED (1), state and mask both
  // LVIS_SELECTED (2) give 1 | 2 = 3; state 0 with the same mask then gives 1 again.
  UINT next = (row.state & ~mask) | (state & mask);
  // The parent hears of real changes only, so selecting a row that is already selected sends
  // nothing.
  if (next == row.state) return;
  // One selection at a time in single-selection views, one focus always.
  if ((next & LVIS_SELECTED) && (GetWindowLongW(window, GWL_STYLE) & LVS_SINGLESEL)) {
    // The others are cleared before this row is set, so the parent hears of the old row's
    // deselection before the new selection. Views without LVS_SINGLESEL skip this, and their
    // callers must clear old selections themselves, as WM_KEYDOWN does.
    for (int i = 0; i < static_cast<int>(d.rows.size()); ++i)
      if (i != index && (d.rows[static_cast<size_t>(i)].state & LVIS_SELECTED)) SetState(window, d, i, 0, LVIS_SELECTED);
  }
  if (next & LVIS_FOCUSED) {
    for (int i = 0; i < static_cast<int>(d.rows.size()); ++i)
      if (i != index && (d.rows[static_cast<size_t>(i)].state & LVIS_FOCUSED)) SetState(window, d, i, 0, LVIS_FOCUSED);
  }
  UINT old = row.state;
  // Stored before the notification, so a parent that asks for the item's state from its handler
  // gets the new one.
  row.state = next;
  NotifyItem(window, LVN_ITEMCHANGED, index, old, next, LVIF_STATE, row.data);
  InvalidateRect(window, nullptr, TRUE);
}

// Text height plus 2, raised to the small icon height plus 2 if that is larger: a 16 pixel font
// gives 18, and 32 pixel small icons raise it to 34.
int RowHeight(HWND window, const ListViewData& d) {
  HDC dc = GetDC(window);
  // The font must be in the DC before GetTextMetricsW, or the height would be that of whatever
  // font the DC came with.
  if (d.font) SelectObject(dc, d.font);
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  ReleaseDC(window, dc);
  int height = metric.tmHeight + 2;
  int iconWidth = 0, iconHeight = 0;
  if (ImageList_GetIconSize(d.images[LVSIL_SMALL], &iconWidth, &iconHeight)) height = std::max(height, iconHeight + 2);
  // The floor of 1 keeps the division in LVM_GETCOUNTPERPAGE from dividing by zero.
  return std::max(height, 1);
}

// The view type is a two-bit number, not a set of flags: LVS_REPORT is 1 and LVS_LIST is 3, so a
// plain test for the LVS_REPORT bit would also accept list view.
bool ShowsHeader(HWND window) {
  const DWORD style = GetWindowLongW(window, GWL_STYLE);
  return (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER);
}

// The header child takes the top row of a report view, as high as a row,
// across the view; it is made when the view first needs it.
HWND PlaceHeader(HWND window, ListViewData& d) {
  // The null result tells MirrorColumn to stop and makes LVM_GETHEADER answer 0 while no header is
  // shown.
  if (!ShowsHeader(window)) {
    if (d.header) ShowWindow(d.header, SW_HIDE);
    return nullptr;
  }
  if (!d.header) {
    const DWORD buttons = (GetWindowLongW(window, GWL_STYLE) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS;
    d.header = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | HDS_HORZ | buttons, 0, 0, 0, 0, window, nullptr,
                               nullptr, nullptr);
    // The handle stays null on failure, so the next call tries to create the header again.
    if (!d.header) return nullptr;
    SendMessageW(d.header, WM_SETFONT, reinterpret_cast<WPARAM>(d.font), FALSE);
    // Columns may have been inserted before there was a header, so a new one is filled with all of
    // them in order.
    for (size_t i = 0; i < d.columns.size(); ++i) {
      HDITEMW item{};
      item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
      item.cxy = d.columns[i].width;
      item.pszText = const_cast<LPWSTR>(d.columns[i].text.c_str());
      // The list view and header alignment values are the same numbers (left 0, right 1, center
      // 2); the mask drops the other format bits.
      item.fmt = d.columns[i].format & HDF_JUSTIFYMASK;
      SendMessageW(d.header, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
  }
  RECT client;
  GetClientRect(window, &client);
  // Runs on each call, so the header follows the client width and the font. Its height must equal
  // the header offset in ItemRect, or the first row would be covered or leave a gap.
  // SWP_SHOWWINDOW also brings back a header hidden earlier.
  SetWindowPos(d.header, nullptr, 0, 0, client.right - client.left, RowHeight(window, d),
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return d.header;
}

// A column's title, width and alignment given to the header too.
void MirrorColumn(HWND window, ListViewData& d, int index, bool inserted) {
  // Must be read before PlaceHeader, which may create the header with this column already in it;
  // inserting it again would show the title twice. For the same reason d.columns must hold the
  // change before this function is called.
  const bool had = d.header != nullptr;
  if (!PlaceHeader(window, d) || !had) return;  // a new header is made with every column
  const Column& column = d.columns[static_cast<size_t>(index)];
  HDITEMW item{};
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
  item.cxy = column.width;
  item.pszText = const_cast<LPWSTR>(column.text.c_str());
  item.fmt = column.format & HDF_JUSTIFYMASK;
  SendMessageW(d.header, inserted ? HDM_INSERTITEMW : HDM_SETITEMW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
}

// Item rectangles: report and list mode in rows (report below a header
// row), icon modes in a grid of cells as wide as the icons plus a margin.
RECT ItemRect(HWND window, const ListViewData& d, int index) {
  RECT client;
  GetClientRect(window, &client);
  DWORD style = GetWindowLongW(window, GWL_STYLE);
  DWORD mode = style & LVS_TYPEMASK;
  // Only LVS_ICON takes the grid; small-icon view is laid out in rows like list view.
  if (mode == LVS_ICON) {
    // Starting size for a view without a normal image list.
    int iconWidth = 32, iconHeight = 32;
    ImageList_GetIconSize(d.images[LVSIL_NORMAL], &iconWidth, &iconHeight);
    int cellW = iconWidth + 16;
    int cellH = iconHeight + RowHeight(window, d) + 4;
    // At least one cell per row, since a client narrower than a cell would otherwise give 0 and
    // the next line would divide by it.
    int perRow = std::max<int>(1, (client.right - client.left) / cellW);
    // With 32 pixel icons, a row height of 18 and a client 200 wide, cells are 48 by 54 and four
    // fit in a row. Index 5 then lands in column 1, row 1, at x 48 and y 54.
    int x = (index % perRow) * cellW, y = (index / perRow) * cellH;
    return RECT{x, y, x + cellW, y + cellH};
  }
  int height = RowHeight(window, d);
  // Taken from the style rather than from d.header, so the rows' places do not depend on whether
  // the child has been made yet.
  int header = mode == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER) ? height : 0;
  int width = 0;
  for (const Column& column : d.columns) width += column.width;
  // A report without columns, or with a total width of 0, uses the client width, as its rows would
  // otherwise be empty rectangles that no click could hit.
  if (mode != LVS_REPORT || width == 0) width = client.right - client.left;
  // In report view with a height of 18, index 2 spans from 18 + 2 * 18 = 54 to 72 below the header
  // row.
  return RECT{0, header + index * height, width, header + (index + 1) * height};
}

// Report mode: each row's texts in their columns (the header child shows
// the titles above them), a selected row in the highlight colours.
void PaintReport(HWND window, const ListViewData& d, HDC dc, const RECT& client, DWORD style) {
  constexpr int kMargin = 2;
  constexpr UINT kCell = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_LEFT;
  const int height = RowHeight(window, d);
  // Draws one line of cells from the left and stops at the first column starting beyond the
  // client's right edge. Widths 50 and 80 give text areas from 2 to 48 and from 52 to 128.
  auto cells = [&](int top, auto text) {
    int x = 0;
    for (size_t column = 0; column < d.columns.size() && x < client.right; ++column) {
      RECT cell{x + kMargin, top, x + d.columns[column].width - kMargin, top + height};
      const std::u16string shown = text(column);
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &cell, kCell);
      x += d.columns[column].width;
    }
  };
  for (int i = 0; i < static_cast<int>(d.rows.size()); ++i) {
    const Row& row = d.rows[static_cast<size_t>(i)];
    RECT rect = ItemRect(window, d, i);
    // ItemRect is only as wide as the columns together; the highlight is stretched over the whole
    // client width.
    rect.left = client.left;
    rect.right = client.right;
    const bool selected = (row.state & LVIS_SELECTED) != 0;
    if (selected) FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    cells(rect.top, [&](size_t column) { return column < row.texts.size() ? row.texts[column] : std::u16string(); });
  }
}

// Returns the first row whose ItemRect holds the point, or -1. PtInRect leaves out the right and
// bottom edges, so a point on the border of two rows belongs to the lower one.
int HitTest(HWND window, const ListViewData& d, POINT point) {
  for (int i = 0; i < static_cast<int>(d.rows.size()); ++i) {
    RECT rect = ItemRect(window, d, i);
    if (PtInRect(&rect, point)) return i;
  }
  return -1;
}

// Index must be valid. The state is set first, so the parent gets LVN_ITEMCHANGED before the click
// notification in code.
void Activate(HWND window, ListViewData& d, int index, UINT code) {
  SetState(window, d, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  NMITEMACTIVATE nm{};
  nm.iItem = index;
  nm.lParam = d.rows[static_cast<size_t>(index)].data;
  NotifyParent(window, nm.hdr, code);
}

// Fills only the fields named in mask. A sub-item the row has no text for is not an error: it
// reads as empty and the call still succeeds.
bool ReadItem(const ListViewData& d, LVITEMW& item) {
  if (!Valid(d, item.iItem) || item.iSubItem < 0) return false;
  const Row& row = d.rows[static_cast<size_t>(item.iItem)];
  if (item.mask & LVIF_TEXT) {
    std::u16string text = static_cast<size_t>(item.iSubItem) < row.texts.size() ? row.texts[static_cast<size_t>(item.iSubItem)] : u"";
    CopyText(text, item.pszText, item.cchTextMax > 0 ? static_cast<size_t>(item.cchTextMax) : 0);
  }
  if (item.mask & LVIF_IMAGE) item.iImage = row.image;
  if (item.mask & LVIF_PARAM) item.lParam = row.data;
  if (item.mask & LVIF_STATE) item.state = row.state & item.stateMask;
  return true;
}

bool WriteItem(HWND window, ListViewData& d, const LVITEMW& item) {
  if (!Valid(d, item.iItem) || item.iSubItem < 0) return false;
  Row& row = d.rows[static_cast<size_t>(item.iItem)];
  if (item.mask & LVIF_TEXT) {
    // Writing sub-item 3 of a row with one text grows it to four, leaving sub-items 1 and 2 empty.
    if (row.texts.size() <= static_cast<size_t>(item.iSubItem)) row.texts.resize(static_cast<size_t>(item.iSubItem) + 1);
    row.texts[static_cast<size_t>(item.iSubItem)] = item.pszText ? item.pszText : u"";
  }
  // Image, data and state belong to the item as a whole, so they are ignored when a sub-item is
  // written.
  if (item.iSubItem == 0) {
    if (item.mask & LVIF_IMAGE) row.image = item.iImage;
    if (item.mask & LVIF_PARAM) row.data = item.lParam;
    if (item.mask & LVIF_STATE) SetState(window, d, item.iItem, item.state, item.stateMask);
  }
  InvalidateRect(window, nullptr, TRUE);
  return true;
}

}  // namespace

LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<ListViewData>(window);
  // Some messages arrive before WM_CREATE has attached the data, and d is null for them.
  if (!d && message != WM_CREATE) return DefWindowProcW(window, message, wParam, lParam);
  // Means a row or column only for messages that carry one in wParam. The cast turns a WPARAM of
  // -1 back into -1, which the searches and LVM_SETITEMSTATE rely on.
  const int index = static_cast<int>(wParam);
  switch (message) {
    case WM_CREATE: Attach<ListViewData>(window); return 0;
    case WM_NCDESTROY: Detach<ListViewData>(window); return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wParam);
      if (d->header) {
        SendMessageW(d->header, WM_SETFONT, wParam, lParam);
        // The header is as high as a row, so a new font changes its size too.
        PlaceHeader(window, *d);
      }
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_SIZE:
    case WM_STYLECHANGED:
      // An existing header is passed on even when the style no longer shows one, because
      // PlaceHeader is what hides it.
      if (d->header || ShowsHeader(window)) PlaceHeader(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(PlaceHeader(window, *d));
    case WM_NOTIFY: {
      // The header's news: a person's new width, a click on a title.
      auto* nm = reinterpret_cast<NMHEADERW*>(lParam);
      if (!nm || !d->header || nm->hdr.hwndFrom != d->header) break;
      if (nm->hdr.code == HDN_ITEMCHANGEDW && nm->pitem && (nm->pitem->mask & HDI_WIDTH) &&
          nm->iItem >= 0 && static_cast<size_t>(nm->iItem) < d->columns.size()) {
        // The columns are the source for ItemRect and PaintReport, so the cells follow the title
        // being dragged.
        d->columns[static_cast<size_t>(nm->iItem)].width = nm->pitem->cxy;
        InvalidateRect(window, nullptr, TRUE);
      } else if (nm->hdr.code == HDN_ITEMCLICKW) {
        NMLISTVIEW click{};
        // The click belongs to no item; the column number travels in iSubItem.
        click.iItem = -1;
        click.iSubItem = nm->iItem;
        NotifyParent(window, click.hdr, LVN_COLUMNCLICK);
      }
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_GETBKCOLOR: return d->background;
    case LVM_SETBKCOLOR: d->background = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_SETIMAGELIST: {
      if (wParam > LVSIL_STATE) return 0;
      HIMAGELIST previous = d->images[wParam];
      d->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case LVM_GETIMAGELIST: return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(d->images[wParam]) : 0;
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(d->rows.size());
    case LVM_SETITEMCOUNT: d->rows.reserve(wParam); return TRUE;
    case LVM_INSERTITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item || item->iSubItem != 0 || item->iItem < 0) return -1;
      // An index past the end appends: with 3 rows, 1000 becomes 3. The caller gets the real
      // position back.
      int at = std::min<int>(item->iItem, static_cast<int>(d->rows.size()));
      Row row;
      row.texts.push_back((item->mask & LVIF_TEXT) && item->pszText ? item->pszText : u"");
      if (item->mask & LVIF_IMAGE) row.image = item->iImage;
      if (item->mask & LVIF_PARAM) row.data = item->lParam;
      d->rows.insert(d->rows.begin() + at, row);
      NotifyItem(window, LVN_INSERTITEM, at, 0, 0, 0, row.data);
      // The row went in with state 0, so SetState sees a change and applies the single selection
      // and focus rules. It must come after the insertion, as it works on the stored row.
      if ((item->mask & LVIF_STATE) && (item->state & item->stateMask)) SetState(window, *d, at, item->state, item->stateMask);
      InvalidateRect(window, nullptr, TRUE);
      return at;
    }
    case LVM_DELETEITEM: {
      if (!Valid(*d, index)) return FALSE;
      // Sent before the erase, while the row still exists, so the parent can read it or release
      // what its data refers to.
      NotifyItem(window, LVN_DELETEITEM, index, 0, 0, 0, d->rows[static_cast<size_t>(index)].data);
      d->rows.erase(d->rows.begin() + index);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      NotifyItem(window, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0);
      d->rows.clear();
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      return item && ReadItem(*d, *item);
    }
    case LVM_SETITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      return item && WriteItem(window, *d, *item);
    }
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item) return FALSE;
      // The row comes from wParam and the mask is implied by the message, so both are set in a
      // copy; iSubItem and the text are taken from the caller's structure.
      LVITEMW change = *item;
      change.iItem = index;
      change.mask = LVIF_TEXT;
      return WriteItem(window, *d, change);
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item) return 0;
      // The copy shares the caller's pszText, so the text goes to the caller's own buffer, whose
      // length is returned below.
      LVITEMW read = *item;
      read.iItem = index;
      read.mask = LVIF_TEXT;
      if (!ReadItem(*d, read)) return 0;
      return item->pszText ? static_cast<LRESULT>(wcslen(item->pszText)) : 0;
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item) return FALSE;
      // -1 stands for every row. Selecting all this way in a single-selection view leaves just the
      // last row selected, as each call clears the one before.
      if (index == -1) {
        for (int i = 0; i < static_cast<int>(d->rows.size()); ++i) SetState(window, *d, i, item->state, item->stateMask);
        return TRUE;
      }
      if (!Valid(*d, index)) return FALSE;
      SetState(window, *d, index, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: return Valid(*d, index) ? d->rows[static_cast<size_t>(index)].state & static_cast<UINT>(lParam) : 0;
    case LVM_GETNEXTITEM: {
      // Other LVNI_ bits are dropped. With neither flag given, the comparison holds for any row,
      // so the next index is returned. The search starts after index, so -1 begins at row 0.
      UINT flags = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
      for (int i = index + 1; i < static_cast<int>(d->rows.size()); ++i)
        if ((d->rows[static_cast<size_t>(i)].state & flags) == flags) return i;
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
      LRESULT count = 0;
      for (const Row& row : d->rows) count += (row.state & LVIS_SELECTED) ? 1 : 0;
      return count;
    }
    case LVM_FINDITEMW: {
      auto* find = reinterpret_cast<const LVFINDINFOW*>(lParam);
      if (!find) return -1;
      for (int i = index + 1; i < static_cast<int>(d->rows.size()); ++i) {
        const Row& row = d->rows[static_cast<size_t>(i)];
        if ((find->flags & LVFI_PARAM) && row.data == find->lParam) return i;
        if ((find->flags & LVFI_STRING) && find->psz) {
          // SIZE_MAX marks a whole-text comparison. With LVFI_PARTIAL only the length of psz is
          // compared, so "re" finds "Report"; case is ignored both ways.
          size_t length = (find->flags & LVFI_PARTIAL) ? wcslen(find->psz) : SIZE_MAX;
          bool same = length == SIZE_MAX ? _wcsicmp(row.texts[0].c_str(), find->psz) == 0
                                         : _wcsnicmp(row.texts[0].c_str(), find->psz, length) == 0;
          if (same) return i;
        }
      }
      return -1;
    }
    case LVM_INSERTCOLUMNW: {
      auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!column || index < 0) return -1;
      int at = std::min<int>(index, static_cast<int>(d->columns.size()));
      Column c;
      if (column->mask & LVCF_FMT) c.format = column->fmt;
      if (column->mask & LVCF_WIDTH) c.width = column->cx;
      if ((column->mask & LVCF_TEXT) && column->pszText) c.text = column->pszText;
      d->columns.insert(d->columns.begin() + at, c);
      MirrorColumn(window, *d, at, true);
      InvalidateRect(window, nullptr, TRUE);
      return at;
    }
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW: {
      auto* column = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (!column || index < 0 || static_cast<size_t>(index) >= d->columns.size()) return FALSE;
      Column& c = d->columns[static_cast<size_t>(index)];
      if (message == LVM_SETCOLUMNW) {
        if (column->mask & LVCF_FMT) c.format = column->fmt;
        if (column->mask & LVCF_WIDTH) c.width = column->cx;
        if ((column->mask & LVCF_TEXT) && column->pszText) c.text = column->pszText;
        MirrorColumn(window, *d, index, false);
        InvalidateRect(window, nullptr, TRUE);
      } else {
        if (column->mask & LVCF_FMT) column->fmt = c.format;
        if (column->mask & LVCF_WIDTH) column->cx = c.width;
        if (column->mask & LVCF_TEXT) CopyText(c.text, column->pszText, column->cchTextMax > 0 ? static_cast<size_t>(column->cchTextMax) : 0);
      }
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || static_cast<size_t>(index) >= d->columns.size()) return FALSE;
      d->columns.erase(d->columns.begin() + index);
      if (d->header) SendMessageW(d->header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return index >= 0 && static_cast<size_t>(index) < d->columns.size() ? d->columns[static_cast<size_t>(index)].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (index < 0 || static_cast<size_t>(index) >= d->columns.size()) return FALSE;
      d->columns[static_cast<size_t>(index)].width = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      MirrorColumn(window, *d, index, false);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD previous = d->extended;
      // A wParam of 0 means all bits are replaced. Otherwise only the masked ones change: 0x21
      // with mask 0x20 and lParam 0 becomes 0x01.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      d->extended = (d->extended & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return d->extended;
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !Valid(*d, index)) return FALSE;
      *rect = ItemRect(window, *d, index);
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      info->iItem = HitTest(window, *d, info->pt);
      info->iSubItem = 0;
      info->flags = info->iItem < 0 ? LVHT_NOWHERE : LVHT_ONITEM;
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE: return Valid(*d, index);
    case LVM_GETTOPINDEX: return 0;
    case LVM_GETCOUNTPERPAGE: {
      RECT client;
      GetClientRect(window, &client);
      return std::max<LRESULT>(1, (client.bottom - client.top) / RowHeight(window, *d));
    }
    case WM_QX_CHOOSE:
      if (!Valid(*d, index)) return 0;
      SetState(window, *d, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      return 1;
    case WM_QX_DOUBLE_CLICK:
      if (!Valid(*d, index)) return 0;
      Activate(window, *d, index, NM_DBLCLK);
      return 1;
    case WM_QX_ITEM_TEXT: {
      // Both indexes are packed into wParam, so neither can exceed 65535. lParam points to a
      // std::u16string that receives the text.
      int item = LOWORD(wParam), sub = HIWORD(wParam);
      if (!Valid(*d, item) || !lParam) return 0;
      const Row& row = d->rows[static_cast<size_t>(item)];
      *reinterpret_cast<std::u16string*>(lParam) = static_cast<size_t>(sub) < row.texts.size() ? row.texts[static_cast<size_t>(sub)] : u"";
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(window);
      // The SHORT casts keep the sign, since client coordinates can be negative.
      POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      int hit = HitTest(window, *d, point);
      if (hit < 0) return 0;
      Activate(window, *d, hit, message == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      NMLVKEYDOWN nm{};
      nm.wVKey = static_cast<WORD>(wParam);
      // The parent hears of each key before it is acted on, even when the list is empty.
      NotifyParent(window, nm.hdr, LVN_KEYDOWN);
      int count = static_cast<int>(d->rows.size());
      if (!count) return 0;
      int focus = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
      int next = focus;
      // Without a focused row focus is -1, and both Down (0) and Up (-2 raised to 0) go to the
      // first row. At either end next equals focus, so nothing changes below.
      if (wParam == VK_DOWN || wParam == VK_RIGHT) next = std::min(focus + 1, count - 1);
      else if (wParam == VK_UP || wParam == VK_LEFT) next = std::max(focus - 1, 0);
      else if (wParam == VK_HOME) next = 0;
      else if (wParam == VK_END) next = count - 1;
      else if (wParam == VK_RETURN && focus >= 0) {
        NMITEMACTIVATE activate{};
        activate.iItem = focus;
        NotifyParent(window, activate.hdr, NM_RETURN);
        return 0;
      }
      if (next != focus && next >= 0) {
        if (GetWindowLongW(window, GWL_STYLE) & LVS_SINGLESEL) SetState(window, *d, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        else {
          // SetState clears other selections only in single-selection views, so here it is done by
          // hand before the new row is selected.
          for (int i = 0; i < count; ++i) SetState(window, *d, i, 0, LVIS_SELECTED);
          SetState(window, *d, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
      }
      return 0;
    }
    case WM_SETFOCUS: { NMHDR nm{}; NotifyParent(window, nm, NM_SETFOCUS); return 0; }
    case WM_KILLFOCUS: { NMHDR nm{}; NotifyParent(window, nm, NM_KILLFOCUS); return 0; }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (dc) {
        HBRUSH background = CreateSolidBrush(d->background);
        RECT client;
        GetClientRect(window, &client);
        // The header child paints its own row.
        RECT below = client;
        // Uses the same RowHeight that sized the header, so the fill starts where the header ends.
        if (d->header && IsWindowVisible(d->header)) below.top = RowHeight(window, *d);
        FillRect(dc, &below, background);
        DeleteObject(background);
        if (d->font) SelectObject(dc, d->font);
        SetBkMode(dc, TRANSPARENT);
        const DWORD style = GetWindowLongW(window, GWL_STYLE);
        // A report without columns takes the other branch, which draws only each item's own text.
        if ((style & LVS_TYPEMASK) == LVS_REPORT && !d->columns.empty()) {
          PaintReport(window, *d, dc, client, style);
        } else {
          for (int i = 0; i < static_cast<int>(d->rows.size()); ++i) {
            RECT rect = ItemRect(window, *d, i);
            if (d->rows[static_cast<size_t>(i)].state & LVIS_SELECTED) FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
            const std::u16string& text = d->rows[static_cast<size_t>(i)].texts[0];
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_NOPREFIX | DT_BOTTOM | DT_CENTER);
          }
        }
      }
      EndPaint(window, &paint);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui


