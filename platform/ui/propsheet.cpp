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
  HWND window = nullptr;
};

namespace qx::ui {
namespace {

struct SheetData {
  std::vector<std::unique_ptr<QxPropertyPage>> pages;
  int current = -1;
  bool changed = false;
  HWND tabs = nullptr;
  RECT pageArea{};  // where every page lies, in the sheet's client area
};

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

void ShowPage(HWND sheet, SheetData& data, int index) {
  if (data.current >= 0) ShowWindow(data.pages[static_cast<size_t>(data.current)]->window, SW_HIDE);
  data.current = index;
  if (data.tabs) SendMessageW(data.tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  HWND page = data.pages[static_cast<size_t>(index)]->window;
  NotifyPage(sheet, page, PSN_SETACTIVE);
  ShowWindow(page, SW_SHOW);
  HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
  if (first && GetWindowThreadProcessId(sheet, nullptr) == GetCurrentThreadId()) SetFocus(first);
}

// The page being left may refuse (PSN_KILLACTIVE answers non-zero).
bool ChangePage(HWND sheet, SheetData& data, int index) {
  if (index < 0 || static_cast<size_t>(index) >= data.pages.size()) return false;
  if (index == data.current) return true;
  if (data.current >= 0 && NotifyPage(sheet, data.pages[static_cast<size_t>(data.current)]->window, PSN_KILLACTIVE))
    return false;
  ShowPage(sheet, data, index);
  return true;
}

// Every page applies; one that finds its values invalid stops the rest.
bool Apply(HWND sheet, SheetData& data, bool closing) {
  if (data.current >= 0 && NotifyPage(sheet, data.pages[static_cast<size_t>(data.current)]->window, PSN_KILLACTIVE))
    return false;
  for (size_t i = 0; i < data.pages.size(); ++i) {
    LRESULT answer = NotifyPage(sheet, data.pages[i]->window, PSN_APPLY, closing ? 1 : 0);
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
  for (auto& page : data.pages) NotifyPage(sheet, page->window, PSN_RESET);
  EndDialog(sheet, 0);
}

bool LoadPageTemplate(const PROPSHEETPAGEW& page, qx::resource::DialogTemplate& parsed, int& id);

// A page's window, hidden, as a child of the sheet.
HWND CreatePageWindow(HWND sheet, QxPropertyPage& page) {
  qx::resource::DialogTemplate parsed;
  int id;
  if (!LoadPageTemplate(page.page, parsed, id)) return nullptr;
  parsed.style = (parsed.style & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION)) | WS_CHILD;
  parsed.x = parsed.y = 0;
  if ((page.page.dwFlags & PSP_USETITLE) && page.page.pszTitle) parsed.caption = page.page.pszTitle;
  page.window = CreateFromTemplate(parsed, page.page.hInstance, sheet, page.page.pfnDlgProc,
                                   reinterpret_cast<LPARAM>(&page.page), id);
  return page.window;
}

void InsertTab(SheetData& data, size_t index) {
  if (!data.tabs) return;
  WCHAR title[128] = {};
  GetWindowTextW(data.pages[index]->window, title, 128);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = title;
  SendMessageW(data.tabs, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

void ReleasePage(QxPropertyPage& page) {
  if (page.page.dwFlags & PSP_USECALLBACK && page.page.pfnCallback)
    page.page.pfnCallback(nullptr, PSPCB_RELEASE, &page.page);
}

// A page added while the sheet is open: the sheet owns it from now on and
// shows it after the others, in the same place.
bool AddPage(HWND sheet, SheetData& data, HPROPSHEETPAGE added) {
  if (!added) return false;
  std::unique_ptr<QxPropertyPage> owned(added);
  if ((owned->page.dwFlags & PSP_USECALLBACK) && owned->page.pfnCallback &&
      !owned->page.pfnCallback(nullptr, PSPCB_CREATE, &owned->page))
    return false;
  // The page is the sheet's while its dialog is made, so that pages it adds
  // from there come after it.
  QxPropertyPage* page = owned.get();
  data.pages.push_back(std::move(owned));
  const auto position = [&] {
    for (size_t i = 0; i < data.pages.size(); ++i)
      if (data.pages[i].get() == page) return i;
    return data.pages.size();
  };
  if (!CreatePageWindow(sheet, *page)) {
    std::unique_ptr<QxPropertyPage> failed = std::move(data.pages[position()]);
    data.pages.erase(data.pages.begin() + static_cast<std::ptrdiff_t>(position()));
    ReleasePage(*failed);
    return false;
  }
  const RECT& area = data.pageArea;
  MoveWindow(page->window, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
  InsertTab(data, position());
  return true;
}

// The page by handle, else by index. The current page gives way to the one
// before it (the first: the one after) without being asked; the last page
// stays, so that the sheet always shows one.
bool RemovePage(HWND sheet, SheetData& data, WPARAM index, LPARAM handle) {
  size_t at = data.pages.size();
  if (handle) {
    for (size_t i = 0; i < data.pages.size(); ++i)
      if (data.pages[i].get() == reinterpret_cast<QxPropertyPage*>(handle)) at = i;
  } else {
    at = index;
  }
  if (at >= data.pages.size() || data.pages.size() < 2) return false;
  const int removed = static_cast<int>(at);
  if (removed == data.current) ShowPage(sheet, data, removed > 0 ? removed - 1 : 1);
  std::unique_ptr<QxPropertyPage> page = std::move(data.pages[at]);
  data.pages.erase(data.pages.begin() + removed);
  if (data.current > removed) --data.current;
  if (data.tabs) {
    SendMessageW(data.tabs, TCM_DELETEITEM, at, 0);
    SendMessageW(data.tabs, TCM_SETCURSEL, static_cast<WPARAM>(data.current), 0);
  }
  if (page->window) DestroyWindow(page->window);
  ReleasePage(*page);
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
    case PSM_GETCURRENTPAGEHWND:
      return Answer(sheet, data->current >= 0 ? reinterpret_cast<LRESULT>(data->pages[static_cast<size_t>(data->current)]->window) : 0);
    case PSM_PRESSBUTTON: {
      int id = wParam == PSBTN_OK ? IDOK : wParam == PSBTN_CANCEL ? IDCANCEL : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW : 0;
      if (id) PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return Answer(sheet, TRUE);
    }
    case PSM_APPLY: return Answer(sheet, Apply(sheet, *data, false));
    case PSM_ADDPAGE: return Answer(sheet, AddPage(sheet, *data, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_REMOVEPAGE: return Answer(sheet, RemovePage(sheet, *data, wParam, lParam));
    case PSM_SETTITLEW:
      SetWindowTextW(sheet, reinterpret_cast<LPCWSTR>(lParam));
      return Answer(sheet, TRUE);
    case PSM_CANCELTOCLOSE: return Answer(sheet, TRUE);
    case WM_NCDESTROY:
      for (auto& page : data->pages) ReleasePage(*page);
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
  auto* data = new SheetData;
  for (UINT i = 0; i < header->nPages; ++i) {
    auto page = std::make_unique<QxPropertyPage>();
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      page->page = header->ppsp[i];
    } else {
      if (!header->phpage[i]) continue;
      page->page = header->phpage[i]->page;
    }
    if ((page->page.dwFlags & PSP_USECALLBACK) && page->page.pfnCallback &&
        !page->page.pfnCallback(nullptr, PSPCB_CREATE, &page->page))
      continue;
    data->pages.push_back(std::move(page));
  }
  if (data->pages.empty()) {
    delete data;
    return -1;
  }

  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  auto info = std::make_shared<DialogInfo>();
  info->propertySheet = true;
  HWND owner = header->hwndParent;
  HWND sheet = MakeDialogWindow(info, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_CONTROLPARENT,
                                work, header->pszCaption ? header->pszCaption : u"", owner,
                                header->hInstance, SheetProc,
                                static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), false);
  if (!sheet) {
    delete data;
    return -1;
  }
  SetWindowLongPtrW(sheet, DWL_USER, reinterpret_cast<LONG_PTR>(data));

  int width = 0, height = 0;
  // By index: a page may add pages while it is made (they make themselves).
  for (size_t i = 0; i < data->pages.size(); ++i) {
    QxPropertyPage* page = data->pages[i].get();
    if (!page->window && !CreatePageWindow(sheet, *page)) {
      DestroyWindow(sheet);
      return -1;
    }
    RECT rect;
    GetWindowRect(page->window, &rect);
    width = std::max<int>(width, rect.right - rect.left);
    height = std::max<int>(height, rect.bottom - rect.top);
  }

  // The tab strip above the pages, one tab per page with the page's title.
  data->tabs = AddControl(sheet, WC_TABCONTROL, u"", WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0,
                          {0, 0, width, 0}, kTabStripId, header->hInstance, nullptr);
  int strip = 0;
  if (data->tabs) {
    for (size_t i = 0; i < data->pages.size(); ++i) InsertTab(*data, i);
    RECT display{0, 0, width, 0};
    SendMessageW(data->tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    strip = display.top;
  }

  // The buttons in a row under the pages, from the right.
  const int buttonW = 50 * info->baseX / 4, buttonH = 14 * info->baseY / 8, gap = 4;
  RECT sheetRect;
  if (header->dwFlags & PSH_MAXIMIZE) {
    sheetRect = work;
  } else {
    // Wide enough for the buttons it has (OK, Cancel, and Apply unless left out).
    const int buttonCount = (header->dwFlags & PSH_NOAPPLYNOW) ? 2 : 3;
    int w = std::max(width, buttonCount * (buttonW + gap) + gap), h = strip + height + buttonH + 2 * gap;
    sheetRect = {work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, 0, 0};
    sheetRect.right = sheetRect.left + w;
    sheetRect.bottom = sheetRect.top + h;
  }
  MoveWindow(sheet, sheetRect.left, sheetRect.top, sheetRect.right - sheetRect.left, sheetRect.bottom - sheetRect.top, FALSE);
  const int w = sheetRect.right - sheetRect.left, h = sheetRect.bottom - sheetRect.top;
  if (data->tabs) {
    MoveWindow(data->tabs, 0, 0, w, strip, FALSE);
    // The strip's height follows its width when its tabs wrap.
    RECT display{0, 0, w, 0};
    SendMessageW(data->tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    strip = display.top;
    MoveWindow(data->tabs, 0, 0, w, strip, FALSE);
  }
  data->pageArea = {0, strip, w, h - buttonH - 2 * gap};
  for (auto& page : data->pages) MoveWindow(page->window, 0, strip, w, h - strip - buttonH - 2 * gap, FALSE);
  int x = w - gap - buttonW, y = h - gap - buttonH;
  std::vector<std::pair<int, const char16_t*>> buttons;
  if (!(header->dwFlags & PSH_NOAPPLYNOW)) buttons.push_back({ID_APPLY_NOW, u"&Apply"});
  buttons.push_back({IDCANCEL, u"Cancel"});
  buttons.push_back({IDOK, u"OK"});
  for (auto& [id, text] : buttons) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (id == ID_APPLY_NOW ? WS_DISABLED : 0);
    AddControl(sheet, WC_BUTTON, text, style, 0, {x, y, x + buttonW, y + buttonH}, id, header->hInstance, nullptr);
    x -= buttonW + gap;
  }
  if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback) header->pfnCallback(sheet, PSCB_INITIALIZED, 0);
  UINT start = header->nStartPage < data->pages.size() ? header->nStartPage : 0;
  ShowPage(sheet, *data, static_cast<int>(start));
  if (header->dwFlags & PSH_MODELESS) {
    ShowWindow(sheet, SW_SHOW);
    NoteShown(info);
    return reinterpret_cast<INT_PTR>(sheet);
  }
  return RunModal(sheet, owner);
}
