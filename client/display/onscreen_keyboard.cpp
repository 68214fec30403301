// The on-screen keyboard's windows: the container dialog and the keyboard
// window that draws the current keyboard and turns taps into keys.
#include "client/display/onscreen_keyboard.h"

#include <algorithm>
#include <cstring>

#include "client/display/keyboard_layouts.h"
#include "client/display/onscreen_keyboard_state.h"
#include "client/runtime/runtime_folders.h"
#include "shared/log/logging.h"
#include "client/runtime/startup_state.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/gdi/shape_marks.h"
#include "platform/window/activation.h"

// One array names the class when it is registered, when the window is created and when the class
// is unregistered. The header declares it extern, which gives this const external linkage.
const WCHAR kKeyboardWindowClass[] = u"Keyboard Window Class";

namespace {

// This is WM_USER + 1. Dock_keyboard_container sends it after moving the container, because a move
// that leaves the size as it was brings no WM_SIZE and the keyboard window would not be refitted.
constexpr UINT kMsgFillContainer = 1025;
constexpr WORD kKeyRotateScreen = 0xB206;
constexpr DWORD kRotateDelayMs = 200;
constexpr LONG kFollowedStyle = 0x10000;
// The keyboard window has this size only until LoadKeyboard, at the end of Create, docks the
// container and stretches the child over it.
constexpr int kFirstWidth = 400;
constexpr int kFirstHeight = 200;
constexpr RECT kStatusRect = {5, 5, 100, 50};
constexpr char kNoSurface[] = "Error creating Memory DC.";
constexpr char kNoImages[] = "Error creating bitmap handles.";

// Kept for the process, not per object: Create registers the class only while this is false, and
// the destructor clears it so that a later Create registers again.
bool g_classRegistered = false;

bool Shown(HWND window) { return window && IsWindowVisible(window); }

// A label that Kbb_arrow knows is drawn as lines; other labels are drawn as text. Codes 24, 25 and
// 26 point up, down and right, and the default case points left.
void Draw_label(HDC dc, const KbbKey& key, RECT rect, bool inverted) {
  const COLORREF ink = inverted ? RGB(255, 255, 255) : RGB(0, 0, 0);
  if (const int arrow = Kbb_arrow(key.label)) {
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    // A shaft of 10 pixels through the centre, a head 6 wide and 3 deep.
    POINT p[5];
    switch (arrow) {
      case 24: p[0] = {cx, cy + 5}; p[1] = {cx, cy - 5}; p[2] = {cx - 3, cy - 2}; p[3] = {cx + 3, cy - 2}; break;
      case 25: p[0] = {cx, cy - 5}; p[1] = {cx, cy + 5}; p[2] = {cx - 3, cy + 2}; p[3] = {cx + 3, cy + 2}; break;
      case 26: p[0] = {cx - 5, cy}; p[1] = {cx + 5, cy}; p[2] = {cx + 2, cy - 3}; p[3] = {cx + 2, cy + 3}; break;
      default: p[0] = {cx + 5, cy}; p[1] = {cx - 5, cy}; p[2] = {cx - 2, cy - 3}; p[3] = {cx - 2, cy + 3}; break;
    }
    // Returning to the tip closes the head as a triangle. Code 24 centred on (50, 20) runs (50,
    // 25), (50, 15), (47, 18), (53, 18), (50, 15).
    p[4] = p[1];
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, p, 5);
    // The pen must leave the DC before it is deleted, since GDI does not delete a pen that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
    // A display of cells shows the lines as the arrow they draw.
    static constexpr char16_t kArrows[] = u"\u2191\u2193\u2192\u2190";
    SetTextColor(dc, ink);
    // The string's order follows the codes, so arrow - 24 picks the character: 26 gives index 2,
    // the right arrow. A further code from Kbb_arrow would need an entry there as well as a case
    // above. The rectangle's right and bottom are exclusive, hence + 6 against - 5.
    qx::gdi::MarkShapeAsText(dc, {cx - 5, cy - 5, cx + 6, cy + 6}, std::u16string(1, kArrows[arrow - 24]));
    return;
  }
  // The extra element keeps the text terminated when the label fills its whole field without a
  // zero.
  WCHAR label[kKbbLabelSize + 1] = {};
  // Going through BYTE stops sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
  for (int i = 0; i < kKbbLabelSize && key.label[i]; ++i) label[i] = static_cast<BYTE>(key.label[i]);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  RECT text = {rect.left, rect.top + 1, rect.right, rect.bottom};
  // DT_NOPREFIX makes an ampersand show as itself instead of underlining the next character.
  DrawTextW(dc, label, -1, &text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// A normal key: white with a black frame one pixel larger than the key; an
// inverted one: black, one pixel larger, with a white label.
void Draw_key(HDC dc, const KbbKey& key, bool inverted) {
  const RECT rect = Kbb_key_rect(key, Osk_large_screen());
  const RECT outer = {rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  if (inverted) {
    FillRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  } else {
    FillRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  Draw_label(dc, key, rect, inverted);
}

// Returns a 32-bit bitmap of the given size, or null on failure. The caller owns it;
// Draw_keyboard_image hands it to the state's image list.
HBITMAP Make_image(SIZE area) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = area.cx;
  // A negative height makes the rows run from the top down.
  info.bmiHeader.biHeight = -area.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The first key whose rectangle holds the point wins; a tap between keys gives -1. PtInRect leaves
// out the right and bottom edges, so keys that touch do not both claim a point.
int Key_at(POINT point) {
  const int count = Keyboard_key_count();
  for (int i = 0; i < count; ++i) {
    const RECT rect = Keyboard_key_rect(i);
    if (PtInRect(&rect, point)) return i;
  }
  return -1;
}

// The pressed key drawn inverted on the window itself, or put back.
void Draw_pressed(HWND window, int index, bool inverted) {
  KbbKey key;
  // An index the current keyboard does not have draws nothing, so a stale pressed key does no harm
  // after a switch to a smaller keyboard.
  if (!window || index < 0 || !Keyboard_key(index, &key)) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  const OnScreenKeyboardState& s = Osk();
  if (inverted) {
    Draw_key(dc, key, true);
  } else {
    // The normal look is copied back from the surface, including the one-pixel frame the inverted
    // key painted over. A key from x = 10 to 40 copies 32 pixels starting at x = 9.
    const RECT rect = Kbb_key_rect(key, Osk_large_screen());
    BitBlt(dc, rect.left - 1, rect.top - 1, rect.right - rect.left + 2, rect.bottom - rect.top + 2, s.surface,
           rect.left - 1, rect.top - 1, SRCCOPY);
  }
  ReleaseDC(window, dc);
}

// Ends a tap: gives up the capture, puts the key back to normal, then lets Select_keyboard carry
// out what the key does to the keyboard. Stylus_down calls it too, for the rotate key.
void Stylus_up(HWND window) {
  OnScreenKeyboardState& s = Osk();
  // The rotate key gets here before any capture was taken, so there may be nothing to release.
  if (s.captured) {
    s.captured = false;
    ReleaseCapture();
  }
  // This must come before Select_keyboard, which may change the current keyboard, while the
  // pressed index still belongs to the one on display.
  Draw_pressed(window, s.pressed, false);
  const int done = Select_keyboard(window);
  // A changed keyboard needs the whole window repainted. A closing key hides the keyboard window
  // as well as its container and then tells the notify window.
  if (done == kKeyboardSwitched || done == kKeyboardReturned) {
    InvalidateRect(window, nullptr, FALSE);
  } else if (done == kKeyboardClose) {
    ShowWindow(window, SW_HIDE);
    if (s.container) ShowWindow(s.container, SW_HIDE);
    if (s.notify) PostMessageW(s.notify, s.closedMessage, 0, 0);
  }
}

void Stylus_down(HWND window, POINT point) {
  OnScreenKeyboardState& s = Osk();
  const int index = Key_at(point);
  if (index < 0) return;
  // If another key is still marked as pressed, it is put back first so that two keys do not stay
  // inverted.
  if (s.pressed >= 0 && s.pressed != index) Draw_pressed(window, s.pressed, false);
  s.pressed = index;
  Draw_pressed(window, index, true);
  const WORD value = Keyboard_key_value(index);
  // A key code goes out as soon as the stylus touches. Keys with another action do nothing here
  // but look pressed; Stylus_up acts on them.
  if (Keyboard_key_action(index) == kKbbSendKey && value) {
    // Posting returns at once, so the tap does not wait for the notify window to deal with the
    // key.
    if (s.notify) PostMessageW(s.notify, s.keyMessage, value, 0);
    if (value == kKeyRotateScreen) {
      // The screen turns: the key is shown pressed a moment and released.
      Sleep(kRotateDelayMs);
      Stylus_up(window);
      return;
    }
  }
  // With the capture, the button-up message arrives here even when the stylus is lifted outside
  // the window, so the key is still released.
  SetCapture(window);
  s.captured = true;
}

// The current keyboard's image, drawn if it was not, into the surface.
void Select_current_image() {
  OnScreenKeyboardState& s = Osk();
  // The image is selected only after success: on failure Draw_keyboard_image has deleted the
  // surface and emptied the image list.
  if (s.current < 0 || !Draw_keyboard_image(static_cast<size_t>(s.current))) return;
  SelectObject(s.surface, s.images[s.current]);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  const OnScreenKeyboardState& s = Osk();
  // Images are made lazily, so the current one can still be missing when a visible window is
  // painted.
  if (s.current >= 0 && s.surface && static_cast<size_t>(s.current) < s.images.size() && !s.images[s.current])
    Select_current_image();
  RECT client;
  GetClientRect(window, &client);
  const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // Tested afresh because the attempt above may have failed and dropped the surface. The keys are
  // then drawn straight onto the window further down.
  const bool image = s.current >= 0 && s.surface && static_cast<size_t>(s.current) < s.images.size() &&
                     s.images[s.current];
  if (image) {
    // The window may be wider or taller than the keyboard (a turned
    // screen): the rest is the window's white, not what lay there before.
    const RECT right = {s.area.cx, 0, client.right, client.bottom};
    // The two strips do not overlap. With a 240 x 80 keyboard in a 320 x 100 client area, the
    // right strip covers x 240-320 at full height and this one x 0-240, y 80-100.
    const RECT below = {0, s.area.cy, std::min(s.area.cx, client.right), client.bottom};
    if (!IsRectEmpty(&right)) FillRect(dc, &right, white);
    if (!IsRectEmpty(&below)) FillRect(dc, &below, white);
  } else {
    FillRect(dc, &client, white);
  }
  // Without a current keyboard the status text is shown instead, for instance the message left by
  // a failed surface.
  if (s.current < 0) {
    std::u16string text(s.status.begin(), s.status.end());
    RECT rect = kStatusRect;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text.c_str(), -1, &rect, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  } else if (image) {
    BitBlt(dc, 0, 0, s.area.cx, s.area.cy, s.surface, 0, 0, SRCCOPY);
  } else {
    KbbKey key;
    for (int i = 0; Keyboard_key(i, &key); ++i) Draw_key(dc, key, false);
  }
  EndPaint(window, &paint);
  // Draw_pressed takes its own DC, so it runs after EndPaint, and it is needed because the image
  // shows the key in its normal look.
  if (s.pressed >= 0) Draw_pressed(window, s.pressed, true);
}

// Owns the surface from WM_CREATE to WM_DESTROY, turns button messages into taps and passes
// hardware keys on to the notify window.
LRESULT CALLBACK Keyboard_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OnScreenKeyboardState& s = Osk();
  switch (message) {
    case WM_CREATE:
      s.surface = CreateCompatibleDC(nullptr);
      if (!s.surface) s.status = kNoSurface;
      else s.surfaceDefault = GetCurrentObject(s.surface, OBJ_BITMAP);
      return 0;
    case WM_DESTROY:
      // The images go first, while the surface still exists: freeing them selects the surface's
      // default bitmap back so that the current image can be deleted.
      Free_keyboard_images();
      s.file.Clear();
      s.loaded = false;
      s.current = -1;
      if (s.surface) DeleteDC(s.surface);
      s.surface = nullptr;
      s.window = nullptr;
      return 0;
    case WM_SHOWWINDOW:
      // A window about to be shown gets its image now; it was not drawn while the window was
      // hidden.
      if (wParam) Select_current_image();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      // Paint covers the whole client area itself, so erasing first would only add flicker.
      return 1;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick taps arrives as a double click.
    // Treating it as a button-down keeps fast typing from losing keys.
    case WM_LBUTTONDBLCLK:
      Stylus_down(window, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_LBUTTONUP:
      // A tap that missed the keys took no capture, and the rotate key has already been released,
      // so neither is ended here.
      if (s.captured) Stylus_up(window);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      // A tap must not take the activation from the window that is to receive the key.
      return MA_NOACTIVATE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return s.notify ? SendMessageW(s.notify, message, wParam, lParam) : 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

INT_PTR CALLBACK Container_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  OnScreenKeyboardState& s = Osk();
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongW(dialog, GWL_STYLE,
                     static_cast<LONG>(GetWindowLongW(dialog, GWL_STYLE) & ~(WS_CAPTION | WS_BORDER | WS_DLGFRAME)));
      SetWindowLongW(dialog, GWL_EXSTYLE, static_cast<LONG>(GetWindowLongW(dialog, GWL_EXSTYLE) | WS_EX_NOACTIVATE));
      // FALSE tells the dialog manager not to set the focus to a control.
      return FALSE;
    case WM_SIZE:
    case kMsgFillContainer: {
      RECT area;
      GetClientRect(dialog, &area);
      if (s.window) MoveWindow(s.window, 0, 0, area.right, area.bottom, TRUE);
      return TRUE;
    }
    case WM_MOUSEACTIVATE:
      // A dialog procedure hands back this message's result through DWL_MSGRESULT; the TRUE below
      // only says that the message was handled.
      SetWindowLongPtrW(dialog, DWL_MSGRESULT, MA_NOACTIVATE);
      return TRUE;
    case WM_SETTINGCHANGE:
      Fit_keyboard_to_screen();
      if (s.notify) SendMessageW(s.notify, s.sizedMessage, 0, 0);
      return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // Caps Lock is posted, and the focus goes to the notify window; the other keys are sent and
      // leave the focus where it is.
      if (wParam == VK_CAPITAL && s.notify) {
        PostMessageW(s.notify, message, wParam, lParam);
        SetFocus(s.notify);
        return TRUE;
      }
      if (s.notify) SendMessageW(s.notify, message, wParam, lParam);
      return TRUE;
    case WM_KILLFOCUS:
      // A null wParam means no window is named as receiving the focus; only then is the loss
      // passed on.
      if (!wParam && s.notify) SendMessageW(s.notify, WM_KILLFOCUS, 0, 0);
      return TRUE;
    default:
      // These message numbers are fields of the state, not constants, so they cannot be case
      // labels.
      if (message == s.keyMessage && s.notify) {
        PostMessageW(s.notify, message, wParam, lParam);
        return TRUE;
      }
      if ((message == s.sizedMessage || message == s.closedMessage) && s.notify && Shown(dialog)) {
        PostMessageW(s.notify, message, wParam, lParam);
        return TRUE;
      }
      return FALSE;
  }
}

// Writes to a buffer that must hold MAX_PATH characters. A null name gives an empty path, a bare
// name is put behind the install folder, and only a backslash counts as a sign of a folder.
void Path_in_program_folder(const WCHAR* file, WCHAR* path) {
  path[0] = 0;
  if (!file) return;
  // A path with a folder is taken as it is.
  bool hasFolder = false;
  for (const WCHAR* c = file; *c; ++c) hasFolder = hasFolder || *c == u'\\';
  if (hasFolder) StringCchCopyW(path, MAX_PATH, file);
  else StringCchPrintfW(path, MAX_PATH, u"%hs\\%s", g_pszInstallFolder ? g_pszInstallFolder : "", file);
}

}  // namespace

bool Build_keyboard_images() {
  OnScreenKeyboardState& s = Osk();
  // Existing images may have another scale or belong to another file, so they go before the list
  // is sized again, with one empty slot per keyboard of the file.
  Free_keyboard_images();
  if (!s.surface) return true;  // keys are drawn directly
  // Each image is drawn when its keyboard is first shown: a keyboard
  // never shown (the window hidden, as at start-up) costs nothing.
  s.images.assign(s.file.keyboards.size(), nullptr);
  return true;
}

bool Draw_keyboard_image(size_t k) {
  OnScreenKeyboardState& s = Osk();
  if (!s.surface || k >= s.images.size()) return false;
  if (s.images[k]) return true;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP image = dc ? Make_image(s.area) : nullptr;
  if (!image) {
    if (dc) DeleteDC(dc);
    // Freed before the surface is deleted, since the surface may still hold one of the images.
    // Images of the other keyboards go too, and from then on Paint draws the keys directly.
    Free_keyboard_images();
    DeleteDC(s.surface);
    s.surface = nullptr;
    s.status = kNoImages;
    return false;
  }
  s.images[k] = image;
  HGDIOBJ dcDefault = SelectObject(dc, image);
  const RECT whole = {0, 0, s.area.cx, s.area.cy};
  FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A keyboard with a picture gets it stretched over the whole area; otherwise its keys are drawn
  // one by one.
  HBITMAP picture = k < s.file.pictures.size() ? s.file.pictures[k] : nullptr;
  if (picture) {
    BITMAP size{};
    GetObjectW(picture, sizeof size, &size);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, picture);
    // When the picture shrinks, COLORONCOLOR drops the surplus rows and columns instead of
    // combining them, which would distort the colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, s.area.cx, s.area.cy, source, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  } else {
    KbbKey key;
    for (int i = 0; Kbb_key(s.file, static_cast<int>(k), i, &key); ++i) Draw_key(dc, key, false);
  }
  // A bitmap can be selected into only one DC at a time, so it must leave this one before
  // Select_current_image puts it into the surface.
  SelectObject(dc, dcDefault);
  DeleteDC(dc);
  return true;
}

bool Fit_keyboard_to_screen() {
  OnScreenKeyboardState& s = Osk();
  if (!s.loaded) return false;
  const SIZE area = Keyboard_area_on_screen();
  const bool large = Osk_large_screen();
  // Both values are compared, since the key scale could change while the area stays equal.
  if (area.cx == s.area.cx && area.cy == s.area.cy && large == s.large) return false;
  // Keys are found at the new scale, so they must be drawn at it too.
  s.area = area;
  s.large = large;
  // Runs after the new area and scale are stored, because new images take their size from the
  // state.
  if (!Build_keyboard_images() && s.status.empty()) s.status = kNoImages;
  Show_current_keyboard_image();
  Dock_keyboard_container();
  return true;
}

void Free_keyboard_images() {
  OnScreenKeyboardState& s = Osk();
  // Takes the current image out of the surface; a bitmap still selected into a DC cannot be
  // deleted.
  if (s.surface && s.surfaceDefault) SelectObject(s.surface, s.surfaceDefault);
  for (HBITMAP image : s.images)
    if (image) DeleteObject(image);
  s.images.clear();
}

void Show_current_keyboard_image() {
  OnScreenKeyboardState& s = Osk();
  // For a hidden window the work is left to WM_SHOWWINDOW.
  if (s.window && IsWindowVisible(s.window)) Select_current_image();
  Repaint_keyboard_window();
}

void Repaint_keyboard_window() {
  if (Osk().window) InvalidateRect(Osk().window, nullptr, FALSE);
}

void Dock_keyboard_container() {
  OnScreenKeyboardState& s = Osk();
  if (!s.container) return;
  HWND main = s.notify ? GetAncestor(s.notify, GA_ROOT) : nullptr;
  RECT frame = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (main) GetWindowRect(main, &frame);
  // The height is kept to at least one pixel when no keyboard has given an area yet. With a frame
  // bottom of 320 and a height of 80, the container's top lands at 240.
  const int height = std::max<LONG>(s.area.cy, 1);
  MoveWindow(s.container, frame.left, frame.bottom - height, frame.right - frame.left, height, TRUE);
  SendMessageW(s.container, kMsgFillContainer, 0, 0);
}

COnScreenKeyboard::~COnScreenKeyboard() {
  // The keyboard window goes first and cleans up the shared state in its WM_DESTROY. Its class can
  // be unregistered below only once no window uses it.
  if (m_hKeyboard) DestroyWindow(m_hKeyboard);
  if (m_hWnd) DestroyWindow(m_hWnd);
  OnScreenKeyboardState& s = Osk();
  s.container = nullptr;
  s.notify = nullptr;
  if (g_classRegistered) {
    UnregisterClassW(kKeyboardWindowClass, nullptr);
    g_classRegistered = false;
  }
}

int COnScreenKeyboard::Create(HWND parent, const WCHAR* keyboardFile) {
  OnScreenKeyboardState& s = Osk();
  // Set before any window exists, because both window procedures and the docking read it from the
  // state.
  s.notify = parent;
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  m_hWnd = CreateDialogParamW(Get_resource_module(), MAKEINTRESOURCEW(kOnScreenKeyboardTemplate), owner,
                              Container_proc, 0);
  if (!m_hWnd) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "On-screen keyboard: no container");
    return 0;
  }
  s.container = m_hWnd;
  // The container follows the main window's style bit 0x10000.
  if (owner && (GetWindowLongW(owner, GWL_STYLE) & kFollowedStyle))
    SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(GetWindowLongW(m_hWnd, GWL_STYLE) | kFollowedStyle));
  if (!g_classRegistered) {
    WNDCLASSW cls{};
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = Keyboard_proc;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    cls.lpszClassName = kKeyboardWindowClass;
    g_classRegistered = RegisterClassW(&cls) != 0;
  }
  m_hKeyboard = CreateWindowExW(0, kKeyboardWindowClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, kFirstWidth, kFirstHeight,
                                m_hWnd, nullptr, nullptr, nullptr);
  // Returning here leaves the container in place for the destructor to destroy.
  if (!m_hKeyboard) return 0;
  s.window = m_hKeyboard;
  s.keyMessage = 9239;
  s.sizedMessage = 9241;
  s.closedMessage = 9242;
  WCHAR path[MAX_PATH];
  Path_in_program_folder(keyboardFile, path);
  return LoadKeyboard(path, 0);
}

int COnScreenKeyboard::LoadKeyboard(const WCHAR* file, int force) {
  if (!file) return 0;
  // The path is stored before the load is tried, so an equal path alone does not prove success;
  // the loaded flag must agree.
  if (!force && wcscmp(file, m_szPath) == 0 && Osk().loaded) return 1;
  StringCchCopyW(m_szPath, MAX_PATH, file);
  const int loaded = Load_kbb_keyboard(m_szPath);
  Dock_keyboard_container();
  return loaded;
}

int COnScreenKeyboard::Show(int mode) {
  // Mode 2 becomes the opposite of the present state; other nonzero values show the keyboard.
  // Before the container exists, only the wish is recorded.
  if (mode == 2) mode = m_bShown ? 0 : 1;
  if (!m_hWnd) {
    m_bShown = mode ? 1 : 0;
    return m_bShown;
  }
  if (mode == 0) {
    ShowWindow(m_hWnd, SW_HIDE);
    m_bShown = 0;
  } else {
    // The closing key hides the child itself, so showing the container alone would leave it empty.
    // Neither call activates a window.
    if (m_hKeyboard) ShowWindow(m_hKeyboard, SW_SHOWNA);
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    Dock_keyboard_container();
    m_bShown = 1;
  }
  return m_bShown;
}

void COnScreenKeyboard::SetTitle(const WCHAR* title) {
  if (m_hWnd && title) SetWindowTextW(m_hWnd, title);
}
