#include "client/runtime/dialogs.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/runtime/runtime_services.h"
#include "client/runtime/startup_state.h"
#include "platform/ui/sip.h"

namespace {

// The widened work area of top-level dialogs.
constexpr LONG kAreaMarginX = 3;
constexpr LONG kAreaMarginY = 5;
constexpr LONG kPanelGap = 5;

}  // namespace

INT_PTR Dialog_proc_thunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWL_USER, lParam);
  auto* object = reinterpret_cast<CDialogObject*>(GetWindowLongPtrW(window, DWL_USER));
  return object ? object->DialogProc(window, message, wParam, lParam) : 0;
}

INT_PTR Run_modal_dialog(HWND owner, UINT id, CDialogObject* object, HMODULE module) {
  if (!FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG)) return -1;
  return DialogBoxParamW(module, MAKEINTRESOURCEW(id), owner, Dialog_proc_thunk, reinterpret_cast<LPARAM>(object));
}

BOOL Center_window(HWND dialog, HWND owner) {
  if (!IsWindow(dialog)) return FALSE;
  const bool child = (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) != 0;
  if (!owner) {
    owner = child ? GetParent(dialog) : GetWindow(dialog, GW_OWNER);
    if (owner && owner == Get_main_window() && Get_terminal_window()) owner = Get_terminal_window();
  }
  RECT box;
  GetWindowRect(dialog, &box);
  RECT area, around;
  if (!child) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    InflateRect(&area, kAreaMarginX, kAreaMarginY);
    if (owner && !IsWindowVisible(owner)) owner = nullptr;
    if (owner) GetWindowRect(owner, &around);
    else around = area;
  } else {
    HWND parent = GetParent(dialog);
    GetClientRect(parent, &area);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    if (owner) {
      GetClientRect(owner, &around);
      MapWindowPoints(owner, parent, reinterpret_cast<POINT*>(&around), 2);
    } else {
      around = area;
    }
  }
  const LONG width = box.right - box.left, height = box.bottom - box.top;
  LONG x = around.left + (around.right - around.left - width) / 2;
  LONG y = around.top + (around.bottom - around.top - height) / 2;

  RECT panel;
  if (Runtime_services().is_sip_visible() && Runtime_services().get_sip_rect(&panel)) {
    if (y < panel.top && y + height > panel.top) {
      y = panel.top - height;
    } else if (y < panel.bottom && y + height > panel.bottom) {
      y = panel.bottom;
      if (y + height > area.bottom) y = panel.bottom - kPanelGap;
    }
  }
  if (x + width > area.right) x = area.right - width;
  if (x < area.left) x = area.left;
  if (y + height > area.bottom) y = area.bottom - height;
  if (y < area.top) y = area.top;
  return SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BYTE Center_window_over(HWND window, HWND over) { return static_cast<BYTE>(Center_window(window, over)); }

namespace {

constexpr char16_t kKeptLayout[] = u"QxKeptAbovePanel";
// Room left between two rows of controls that close up over the panel.
constexpr LONG kRowGap = 4;

// A window's own layout, taken before the input panel first shortened it,
// and the procedure it had before it followed the panel.
struct KeptLayout {
  WNDPROC previous = nullptr;
  RECT box{};
  std::vector<std::pair<HWND, RECT>> children;  // in the window's client area
  bool moved = false;
};

RECT Client_place(HWND child, HWND window) {
  RECT place;
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void Move_child(HWND child, const RECT& place) {
  MoveWindow(child, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
}

// Takes `cut` pixels out of the window's height from the free bands between
// its rows of controls, the lowest first, moving what lies below each band
// up; returns what is left to take.
LONG Close_row_gaps(HWND window, LONG cut) {
  std::vector<std::pair<LONG, LONG>> rows;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const RECT place = Client_place(child, window);
    if (place.bottom > place.top) rows.push_back({place.top, place.bottom});
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::pair<LONG, LONG>> gaps;  // from, to
  LONG reach = rows.empty() ? 0 : rows.front().second;
  for (const auto& [top, bottom] : rows) {
    if (top > reach) gaps.push_back({reach, top});
    reach = std::max(reach, bottom);
  }
  for (auto gap = gaps.rbegin(); gap != gaps.rend() && cut > 0; ++gap) {
    const LONG taken = std::min(cut, gap->second - gap->first - kRowGap);
    if (taken <= 0) continue;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT place = Client_place(child, window);
      if (place.top < gap->second) continue;
      OffsetRect(&place, 0, -taken);
      Move_child(child, place);
    }
    cut -= taken;
  }
  return cut;
}

// The window as it was before the panel moved it.
void Restore_layout(HWND window, KeptLayout& kept) {
  if (!kept.moved) return;
  for (const auto& [child, place] : kept.children)
    if (IsWindow(child)) Move_child(child, place);
  SetWindowPos(window, nullptr, kept.box.left, kept.box.top, kept.box.right - kept.box.left,
               kept.box.bottom - kept.box.top, SWP_NOZORDER | SWP_NOACTIVATE);
  kept.moved = false;
  InvalidateRect(window, nullptr, TRUE);
}

// Moves the window above a shown panel that covers its foot: up when it
// fits between the work area's top and the panel, else to the top and
// shortened to end at the panel, its rows of controls closing up and, when
// that is not enough, its controls in its lower half moving up with its
// foot and those across its middle shrinking.
void Fit_above_sip(HWND window, KeptLayout& kept) {
  RECT panel, box, client, area;
  if (!Runtime_services().is_sip_visible() || !Runtime_services().get_sip_rect(&panel) ||
      !GetWindowRect(window, &box) || !GetClientRect(window, &client))
    return;
  if (panel.top <= box.top || panel.top >= box.bottom || panel.right <= box.left || panel.left >= box.right) return;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  if (!kept.moved) {
    kept.box = box;
    kept.children.clear();
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      kept.children.push_back({child, Client_place(child, window)});
    kept.moved = true;
  }
  const LONG height = box.bottom - box.top;
  const LONG top = std::min(box.top, std::max(area.top, panel.top - height));
  LONG cut = top + height - panel.top;
  if (cut > 0) {
    cut = Close_row_gaps(window, cut);
    const LONG middle = client.bottom / 2;
    for (HWND child = GetWindow(window, GW_CHILD); child && cut > 0; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT place = Client_place(child, window);
      if (place.top >= middle) OffsetRect(&place, 0, -cut);
      else if (place.bottom > middle) place.bottom = std::max(place.top, place.bottom - cut);
      else continue;
      Move_child(child, place);
    }
  }
  SetWindowPos(window, nullptr, box.left, top, box.right - box.left, std::min(height, panel.top - top),
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window, nullptr, TRUE);
}

LRESULT CALLBACK Follow_sip_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* kept = static_cast<KeptLayout*>(GetPropW(window, kKeptLayout));
  if (!kept) return DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC previous = kept->previous;
  if (message == WM_SETTINGCHANGE && (wParam == SPI_SETSIPINFO || wParam == SPI_SIPMOVE)) {
    // The panel shown, hidden or moved while the window is open.
    Restore_layout(window, *kept);
    Fit_above_sip(window, *kept);
  } else if (message == WM_NCDESTROY) {
    RemovePropW(window, kKeptLayout);
    SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    delete kept;
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace

void Keep_above_sip(HWND window) {
  if (!IsWindow(window)) return;
  auto* kept = static_cast<KeptLayout*>(GetPropW(window, kKeptLayout));
  if (!kept) {
    kept = new KeptLayout;
    kept->previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWL_WNDPROC));
    SetPropW(window, kKeptLayout, kept);
    SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Follow_sip_proc));
  }
  Fit_above_sip(window, *kept);
}

// The application object's pump handles the waiting messages.
int Process_pending_messages() { return Runtime_services().pump_messages(0); }

