// Property sheets: a dialog window with the pages as child dialogs and the
// OK, Cancel and Apply buttons; page changes and closing follow the page
// notifications.
#include "platform/ui/propsheet.h"

#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/internal.h"
#include "platform/ui/tabctrl.h"

struct QxPropertyPage {
  PROPSHEETPAGEW page{};
  HWND window = nullptr;  // made when the page is first shown, or with the sheet (PSP_PREMATURE)
  qx::resource::DialogTemplate parsed;
  int templateId = 0;
  const QxPropertyPage* source = nullptr;  // the handle the page was given as, if any
};

namespace qx::ui {
namespace {

struct SheetData {
  std::vector<std::unique_ptr<QxPropertyPage>> pages;
  int current = -1;
  bool changed = false;
  HWND tabs = nullptr;
  HINSTANCE instance = nullptr;
  RECT pageRect{0, 0, 0, 0};  // where every page lies in the sheet
  // The page handles given to the sheet (PropertySheet's, PSM_ADDPAGE's):
  // the sheet's own from then on, freed when their page or the sheet goes.
  std::vector<std::unique_ptr<QxPropertyPage>> handles;
};

void Own_handle(SheetData& data, HPROPSHEETPAGE handle) {
  for (const auto& owned : data.handles)
    if (owned.get() == handle) return;
  data.handles.emplace_back(handle);
}

void Free_handle(SheetData& data, const QxPropertyPage* handle) {
  for (auto it = data.handles.begin(); it != data.handles.end(); ++it)
    if (it->get() == handle) {
      data.handles.erase(it);
      return;
    }
}

// The tab strip's id among the sheet's controls.
constexpr int kTabStripId = 0x3020;

SheetData* DataOf(HWND sheet) { return reinterpret_cast<SheetData*>(GetWindowLongPtrW(sheet, DWL_USER)); }

LRESULT NotifyPage(HWND sheet, HWND page, UINT code, LPARAM lParam = 0) {
  PSHNOTIFY nm{};
  nm.hdr.hwndFrom = sheet;
  nm.hdr.idFrom = 0;
  nm.hdr.code = code;
  nm.lParam = lParam;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

// A page's window, made from its template the first time it is needed.
HWND MakePage(HWND sheet, SheetData& data, QxPropertyPage& page) {
  if (page.window) return page.window;
  page.window = CreateFromTemplate(page.parsed, page.page.hInstance, sheet, page.page.pfnDlgProc,
                                   reinterpret_cast<LPARAM>(&page.page), page.templateId);
  if (page.window)
    MoveWindow(page.window, data.pageRect.left, data.pageRect.top, data.pageRect.right - data.pageRect.left,
               data.pageRect.bottom - data.pageRect.top, FALSE);
  return page.window;
}

// Tells every page that has a window; pages never shown have nothing to say.
LRESULT NotifyMade(HWND sheet, QxPropertyPage& page, UINT code, LPARAM lParam = 0) {
  return page.window ? NotifyPage(sheet, page.window, code, lParam) : 0;
}

void ShowPage(HWND sheet, SheetData& data, int index) {
  HWND page = MakePage(sheet, data, *data.pages[static_cast<size_t>(index)]);
  if (!page) return;  // the template that read once is still there; a window it cannot make stays away
  if (data.current >= 0 && data.current != index)
    ShowWindow(data.pages[static_cast<size_t>(data.current)]->window, SW_HIDE);
  data.current = index;
  if (data.tabs) SendMessageW(data.tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  NotifyPage(sheet, page, PSN_SETACTIVE);
  ShowWindow(page, SW_SHOW);
  // A sheet inside a dialog leaves the focus where the person put it
  // outside the sheet (the dialog's list whose selection changed the pages),
  // and so does a tab strip whose arrows chose the page: the next arrow
  // goes on to the next tab.
  HWND focus = GetFocus();
  const bool elsewhere =
      ((GetWindowLongW(sheet, GWL_STYLE) & WS_CHILD) && focus && focus != sheet && !IsChild(sheet, focus)) ||
      (focus && focus == data.tabs);
  HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
  if (first && !elsewhere && GetWindowThreadProcessId(sheet, nullptr) == GetCurrentThreadId()) SetFocus(first);
}

// The page being left may refuse (PSN_KILLACTIVE answers non-zero).
bool ChangePage(HWND sheet, SheetData& data, int index) {
  if (index < 0 || static_cast<size_t>(index) >= data.pages.size()) return false;
  if (index == data.current) return true;
  if (data.current >= 0 && NotifyPage(sheet, data.pages[static_cast<size_t>(data.current)]->window, PSN_KILLACTIVE))
    return false;
  ShowPage(sheet, data, index);
  return data.current == index;
}

// Every page applies; one that finds its values invalid stops the rest.
bool Apply(HWND sheet, SheetData& data, bool closing) {
  if (data.current >= 0 && NotifyPage(sheet, data.pages[static_cast<size_t>(data.current)]->window, PSN_KILLACTIVE))
    return false;
  for (size_t i = 0; i < data.pages.size(); ++i) {
    LRESULT answer = NotifyMade(sheet, *data.pages[i], PSN_APPLY, closing ? 1 : 0);
    if (answer == PSNRET_INVALID) {
      ShowPage(sheet, data, static_cast<int>(i));
      return false;
    }
    if (answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  data.changed = false;
  EnableWindow(GetDlgItem(sheet, ID_APPLY_NOW), FALSE);
  return true;
}

void Cancel(HWND sheet, SheetData& data) {
  if (data.current >= 0 && NotifyPage(sheet, data.pages[static_cast<size_t>(data.current)]->window, PSN_QUERYCANCEL))
    return;
  for (auto& page : data.pages) NotifyMade(sheet, *page, PSN_RESET);
  EndDialog(sheet, 0);
}

bool LoadPageTemplate(const PROPSHEETPAGEW& page, qx::resource::DialogTemplate& parsed, int& id);

// A page as the sheet keeps it: its own copy, asked first (PSPCB_CREATE),
// its template read and made a child's; null when it cannot be used
// (`declined` when its callback said no).
std::unique_ptr<QxPropertyPage> TakePage(const PROPSHEETPAGEW& given, const QxPropertyPage* source,
                                         bool& declined) {
  auto page = std::make_unique<QxPropertyPage>();
  page->page = given;
  page->source = source;
  declined = (page->page.dwFlags & PSP_USECALLBACK) && page->page.pfnCallback &&
             !page->page.pfnCallback(nullptr, PSPCB_CREATE, &page->page);
  if (declined) return nullptr;
  if (!LoadPageTemplate(page->page, page->parsed, page->templateId)) return nullptr;
  page->parsed.style = (page->parsed.style & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION)) | WS_CHILD;
  page->parsed.x = page->parsed.y = 0;
  if ((page->page.dwFlags & PSP_USETITLE) && page->page.pszTitle) page->parsed.caption = page->page.pszTitle;
  return page;
}

void ReleasePage(QxPropertyPage& page) {
  if (page.window) DestroyWindow(page.window);
  page.window = nullptr;
  if ((page.page.dwFlags & PSP_USECALLBACK) && page.page.pfnCallback)
    page.page.pfnCallback(nullptr, PSPCB_RELEASE, &page.page);
}

void InsertTab(SheetData& data, size_t index) {
  if (!data.tabs) return;
  std::u16string title = data.pages[index]->parsed.caption;
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = title.data();
  SendMessageW(data.tabs, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

// A page added while the sheet is open goes last; its window is made when
// it is shown (or now with PSP_PREMATURE). The sheet keeps its size.
bool AddPage(HWND sheet, SheetData& data, HPROPSHEETPAGE handle) {
  if (!handle) return false;
  bool declined = false;
  auto page = TakePage(handle->page, handle, declined);
  if (!page) return false;
  data.pages.push_back(std::move(page));
  InsertTab(data, data.pages.size() - 1);
  if ((data.pages.back()->page.dwFlags & PSP_PREMATURE) && !MakePage(sheet, data, *data.pages.back())) {
    data.pages.pop_back();
    if (data.tabs) SendMessageW(data.tabs, TCM_DELETEITEM, data.pages.size(), 0);
    return false;
  }
  Own_handle(data, handle);
  if (data.current < 0) ShowPage(sheet, data, static_cast<int>(data.pages.size() - 1));
  return true;
}

// The page named by its handle, else by its index, goes with its window
// and tab; when it was shown, its neighbour is shown instead, unasked. The
// last page stays: a sheet without pages has nothing to show or apply.
bool RemovePage(HWND sheet, SheetData& data, int index, HPROPSHEETPAGE handle) {
  if (handle)
    for (size_t i = 0; i < data.pages.size(); ++i)
      if (data.pages[i]->source == handle) index = static_cast<int>(i);
  if (index < 0 || static_cast<size_t>(index) >= data.pages.size() || data.pages.size() == 1) return false;
  const bool shown = index == data.current;
  ReleasePage(*data.pages[static_cast<size_t>(index)]);
  const QxPropertyPage* source = data.pages[static_cast<size_t>(index)]->source;
  data.pages.erase(data.pages.begin() + index);
  if (source) Free_handle(data, source);
  if (data.tabs) SendMessageW(data.tabs, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
  if (data.current > index) --data.current;
  if (shown) {
    data.current = -1;
    if (!data.pages.empty())
      ShowPage(sheet, data, std::min(index, static_cast<int>(data.pages.size()) - 1));
  } else if (data.tabs && data.current >= 0) {
    SendMessageW(data.tabs, TCM_SETCURSEL, static_cast<WPARAM>(data.current), 0);
  }
  return true;
}

INT_PTR Answer(HWND sheet, LRESULT result) {
  SetWindowLongPtrW(sheet, DWL_MSGRESULT, result);
  return TRUE;
}

INT_PTR SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  SheetData* data = DataOf(sheet);
  if (!data) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (Apply(sheet, *data, true)) EndDialog(sheet, 1);
          return TRUE;
        case IDCANCEL: Cancel(sheet, *data); return TRUE;
        case ID_APPLY_NOW: Apply(sheet, *data, false); return TRUE;
        default: return FALSE;
      }
    case PSM_CHANGED:
      data->changed = true;
      EnableWindow(GetDlgItem(sheet, ID_APPLY_NOW), TRUE);
      return Answer(sheet, TRUE);
    case PSM_UNCHANGED:
      data->changed = false;
      EnableWindow(GetDlgItem(sheet, ID_APPLY_NOW), FALSE);
      return Answer(sheet, TRUE);
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wParam);
      if (lParam)
        for (size_t i = 0; i < data->pages.size(); ++i)
          if (data->pages[i].get() == reinterpret_cast<QxPropertyPage*>(lParam)) index = static_cast<int>(i);
      return Answer(sheet, ChangePage(sheet, *data, index));
    }
    case WM_QX_SELECT_PAGE: return Answer(sheet, ChangePage(sheet, *data, static_cast<int>(wParam)));
    case WM_QX_STEP_PAGE: {
      // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page, round.
      const int count = static_cast<int>(data->pages.size());
      const int step = static_cast<int>(wParam) < 0 ? count - 1 : 1;
      return Answer(sheet, ChangePage(sheet, *data, (std::max(data->current, 0) + step) % count));
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->hwndFrom != data->tabs || !data->tabs) return FALSE;
      // A tab chosen with the stylus or the arrows: the page being left may
      // refuse, and the strip then keeps its selection.
      if (header->code == TCN_SELCHANGING)
        return Answer(sheet, data->current >= 0 &&
                                 NotifyPage(sheet, data->pages[static_cast<size_t>(data->current)]->window,
                                            PSN_KILLACTIVE) != 0);
      if (header->code == TCN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(data->tabs, TCM_GETCURSEL, 0, 0));
        if (index >= 0 && static_cast<size_t>(index) < data->pages.size() && index != data->current)
          ShowPage(sheet, *data, index);
        return Answer(sheet, 0);
      }
      return FALSE;
    }
    case PSM_GETTABCONTROL:
      return Answer(sheet, reinterpret_cast<LRESULT>(data->tabs));
    case PSM_GETCURRENTPAGEHWND:
      return Answer(sheet, data->current >= 0 ? reinterpret_cast<LRESULT>(data->pages[static_cast<size_t>(data->current)]->window) : 0);
    case PSM_PRESSBUTTON: {
      int id = wParam == PSBTN_OK ? IDOK : wParam == PSBTN_CANCEL ? IDCANCEL : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW : 0;
      if (id) PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return Answer(sheet, TRUE);
    }
    case PSM_APPLY: return Answer(sheet, Apply(sheet, *data, false));
    case PSM_SETTITLEW:
      SetWindowTextW(sheet, reinterpret_cast<LPCWSTR>(lParam));
      return Answer(sheet, TRUE);
    case PSM_CANCELTOCLOSE: return Answer(sheet, TRUE);
    case PSM_ADDPAGE: return Answer(sheet, AddPage(sheet, *data, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_REMOVEPAGE:
      return Answer(sheet, RemovePage(sheet, *data, static_cast<int>(wParam), reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case WM_NCDESTROY:
      for (auto& page : data->pages)
        if (page->page.dwFlags & PSP_USECALLBACK && page->page.pfnCallback)
          page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);  // the windows go with the sheet
      delete data;
      SetWindowLongPtrW(sheet, DWL_USER, 0);
      return FALSE;
    default: return FALSE;
  }
}

bool LoadPageTemplate(const PROPSHEETPAGEW& page, qx::resource::DialogTemplate& parsed, int& id) {
  id = 0;
  if (page.dwFlags & PSP_DLGINDIRECT) return ParseIndirectTemplate(page.pResource, parsed);
  if (IS_INTRESOURCE(page.pszTemplate)) id = LOWORD(page.pszTemplate);
  return qx::resource::LoadDialogTemplate(page.hInstance, page.pszTemplate, parsed);
}

}  // namespace
}  // namespace qx::ui

using namespace qx::ui;

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  if (!page) return nullptr;
  auto* made = new QxPropertyPage;
  made->page = *page;
  return made;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  delete page;
  return TRUE;
}

INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
  if (!header || header->nPages == 0 || (!header->ppsp && !header->phpage)) return -1;
  EnsureClasses();
  auto data = std::make_unique<SheetData>();
  data->instance = header->hInstance;
  // Handles are the sheet's from here on, whatever becomes of it.
  if (!(header->dwFlags & PSH_PROPSHEETPAGE))
    for (UINT i = 0; i < header->nPages; ++i)
      if (header->phpage[i]) Own_handle(*data, header->phpage[i]);
  int width = 0, height = 0;
  for (UINT i = 0; i < header->nPages; ++i) {
    if (!(header->dwFlags & PSH_PROPSHEETPAGE) && !header->phpage[i]) continue;
    const PROPSHEETPAGEW& given = (header->dwFlags & PSH_PROPSHEETPAGE) ? header->ppsp[i] : header->phpage[i]->page;
    // Every template is read now: the sheet takes the size of the largest
    // page and a tab for each, whether or not its window is made yet.
    bool declined = false;
    auto page = TakePage(given, (header->dwFlags & PSH_PROPSHEETPAGE) ? nullptr : header->phpage[i], declined);
    if (!page) {
      if (declined) continue;  // the page's callback left it out
      return -1;               // a template that cannot be read fails the sheet
    }
    const SIZE size = TemplatePixelSize(page->parsed);
    width = std::max<int>(width, size.cx);
    height = std::max<int>(height, size.cy);
    data->pages.push_back(std::move(page));
  }
  if (data->pages.empty()) return -1;

  // The sheet's own styles, which the program may change before it is made.
  DLGTEMPLATE styles{};
  styles.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  styles.dwExtendedStyle = WS_EX_CONTROLPARENT;
  if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback)
    header->pfnCallback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(&styles));
  // A modeless sheet may be a child of a dialog: it then sits in it, has no
  // buttons of its own (the dialog has them) and keeps its place.
  const bool child = (header->dwFlags & PSH_MODELESS) && (styles.style & WS_CHILD) && header->hwndParent;
  if (!child) styles.style = (styles.style & ~WS_CHILD) | WS_POPUP;

  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  auto info = std::make_shared<DialogInfo>();
  info->propertySheet = true;
  HWND owner = header->hwndParent;
  HWND sheet = MakeDialogWindow(info, styles.style & ~WS_VISIBLE, styles.dwExtendedStyle | WS_EX_CONTROLPARENT,
                                child ? RECT{0, 0, 1, 1} : work, header->pszCaption ? header->pszCaption : u"", owner,
                                header->hInstance, SheetProc, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), false);
  if (!sheet) return -1;
  SheetData& sheetData = *data;
  SetWindowLongPtrW(sheet, DWL_USER, reinterpret_cast<LONG_PTR>(data.release()));

  // The tab strip above the pages, one tab per page with the page's title.
  sheetData.tabs = AddControl(sheet, WC_TABCONTROL, u"", WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0,
                              {0, 0, width, 0}, kTabStripId, header->hInstance, nullptr);
  int strip = 0;
  if (sheetData.tabs) {
    for (size_t i = 0; i < sheetData.pages.size(); ++i) InsertTab(sheetData, i);
    RECT display{0, 0, width, 0};
    SendMessageW(sheetData.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    strip = display.top;
  }

  // The buttons in a row under the pages, from the right.
  const int buttonW = 50 * info->baseX / 4, buttonH = 14 * info->baseY / 8, gap = 4;
  const int buttonRow = child ? 0 : buttonH + 2 * gap;
  RECT sheetRect;
  if (header->dwFlags & PSH_MAXIMIZE && !child) {
    sheetRect = work;
  } else {
    int w = std::max(width, child ? 0 : 3 * (buttonW + gap) + gap), h = strip + height + buttonRow;
    sheetRect = {0, 0, w, h};
    // The pages fill the client area; the frame comes around it.
    if (!child) AdjustWindowRectEx(&sheetRect, styles.style, FALSE, styles.dwExtendedStyle);
    const LONG outerW = sheetRect.right - sheetRect.left, outerH = sheetRect.bottom - sheetRect.top;
    sheetRect = {work.left + (work.right - work.left - outerW) / 2, work.top + (work.bottom - work.top - outerH) / 2, 0, 0};
    if (child) sheetRect.left = sheetRect.top = 0;
    sheetRect.right = sheetRect.left + outerW;
    sheetRect.bottom = sheetRect.top + outerH;
    if (!child) KeepOnScreen(sheetRect, work);
  }
  MoveWindow(sheet, sheetRect.left, sheetRect.top, sheetRect.right - sheetRect.left, sheetRect.bottom - sheetRect.top, FALSE);
  RECT inside{0, 0, 0, 0};
  GetClientRect(sheet, &inside);
  const int w = inside.right, h = inside.bottom;
  if (sheetData.tabs) {
    MoveWindow(sheetData.tabs, 0, 0, w, strip, FALSE);
    // The strip's height follows its width when its tabs wrap.
    RECT display{0, 0, w, 0};
    SendMessageW(sheetData.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    strip = display.top;
    MoveWindow(sheetData.tabs, 0, 0, w, strip, FALSE);
  }
  sheetData.pageRect = RECT{0, strip, w, std::max(strip, h - buttonRow)};
  if (!child) {
    // Made left to right, so that Tab reaches them in the order they read:
    // OK, Cancel, Apply; the row ends at the right edge.
    std::vector<std::pair<int, const char16_t*>> buttons{{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    if (!(header->dwFlags & PSH_NOAPPLYNOW)) buttons.push_back({ID_APPLY_NOW, u"&Apply"});
    // A sheet kept to a narrow screen narrows its buttons rather than
    // pushing OK past the screen's left edge.
    const int count = static_cast<int>(buttons.size());
    const int rowW = std::min(buttonW, std::max(1, (w - (count + 1) * gap) / count));
    int x = w - count * (rowW + gap), y = h - gap - buttonH;
    for (auto& [id, text] : buttons) {
      DWORD style = WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (id == ID_APPLY_NOW ? WS_DISABLED : 0);
      AddControl(sheet, WC_BUTTON, text, style, 0, {x, y, x + rowW, y + buttonH}, id, header->hInstance, nullptr);
      x += rowW + gap;
    }
  }
  // Pages that want their window (and their say in applying) from the
  // start get it now, in order; the others when first shown.
  for (auto& page : sheetData.pages)
    if ((page->page.dwFlags & PSP_PREMATURE) && !MakePage(sheet, sheetData, *page)) {
      DestroyWindow(sheet);
      return -1;
    }
  if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback) header->pfnCallback(sheet, PSCB_INITIALIZED, 0);
  UINT start = header->nStartPage < sheetData.pages.size() ? header->nStartPage : 0;
  ShowPage(sheet, sheetData, static_cast<int>(start));
  if (sheetData.current < 0) {
    DestroyWindow(sheet);
    return -1;
  }
  if (header->dwFlags & PSH_MODELESS) {
    ShowWindow(sheet, SW_SHOW);
    NoteShown(info);
    return reinterpret_cast<INT_PTR>(sheet);
  }
  return RunModal(sheet, owner);
}
