// The covering taskbar: the shell's taskbar window subclassed and drawn by
// this library, and the tray cover over its tray child.
#include "extensions/ormidev/taskbar.h"

#include <cstdlib>
#include <cstring>

#include "shared/sip/sip.h"

namespace ormidev {

namespace {

// Bitmap resource ids in the order of ButtonIndex: SubclassWindow loads entry i into buttons_[i],
// so 105 becomes kOk and 111 becomes kSipButton. Reordering one list without the other swaps the
// pictures.
constexpr UINT kButtonIds[5] = {105, 108, 109, 110, 111};
// Indexes into buttons_. The value 5, one past the last, means no button in ButtonBitmapInUse and
// its callers, so a new entry also has to move that limit.
enum ButtonIndex { kOk = 0, kOkPressed = 1, kClose = 2, kClosePressed = 3, kSipButton = 4 };
constexpr COLORREF kBlue = RGB(0, 0, 255);
// A COLORREF is laid out as 0x00BBGGRR, so this is blue 0x50 with no green or red.
constexpr COLORREF kDarkBlue = 0x500000;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr const WCHAR* kCoverClass = u"QXTrayCover";
constexpr UINT kGetPlatformType = 257;  // SPI_GETPLATFORMTYPE

// The one object of the library whose procedure the taskbar runs.
QXTaskbarWnd* g_taskbar = nullptr;

// Declared separately because GCC does not accept the attribute on a definition. It makes the
// compiler check the arguments against the format.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Leaves before any formatting when verbose logging is off. Longer text is cut to 511 characters,
// and it goes on through "%s" so that a percent sign in it is not read as a format again.
void Log(const char* format, ...) {
  if (!Log_enabled(LOG_VERBOSE)) return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  Log_line(LOG_VERBOSE, kTaskbarLogMask, "%s", text);
}

void Log_at(DWORD level, const char* text) {
  if (Log_enabled(level)) Log_line(level, kTaskbarLogMask, "%s", text);
}

// Keeps the low 32 bits to match the %08X fields; good for log lines only, not for getting the
// pointer back.
unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

// Asks the subclassed taskbar to make the tray cover on its own thread.
UINT CreateCoverMessage() {
  // Registered on first use and then kept. Windows hands out such numbers from 0xC000 up, so it
  // can't collide with WM_APP or the system messages that Handle switches on.
  static const UINT message = RegisterWindowMessageW(u"QXTaskbarCreateTrayCover");
  return message;
}

}  // namespace

// Prepares the drawing objects and the event but touches no taskbar; SubclassWindow does that
// later.
QXTaskbarWnd::QXTaskbarWnd() {
  Log("QXTaskbarWnd constructor: Begin");
  background_ = CreateSolidBrush(kBlue);
  LOGFONTW font{};
  HDC screen = GetDC(nullptr);
  const int pixelsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
  // 8.5 points are 8.5/72 = 17/144 inch. At 96 pixels per inch that is 1632 / 144 = 11 after the
  // integer division. The minus sign asks for character height instead of cell height.
  font.lfHeight = -(pixelsPerInch * 17 / 144);  // 8.5 points
  font.lfWeight = 700;
  // Only the face, height and weight are replaced; the other fields stay those of the system font.
  // sizeof includes the terminator.
  std::memcpy(font.lfFaceName, u"Tahoma", sizeof u"Tahoma");
  font_ = CreateFontIndirectW(&font);
  // Manual-reset and signalled from the start, as nothing is subclassed yet; UnsubclassWindow
  // signals it again after its work.
  unsubclass_event_ = CreateEventW(nullptr, TRUE, TRUE, u"UnsubclassEvent");
  // TaskbarProc and CoverProc are static and find their object through this pointer, so a second
  // object would take over from the first.
  g_taskbar = this;
  Log("QXTaskbarWnd constructor: End");
}

// Must finish with the taskbar no longer pointing at TaskbarProc, because that code may be about
// to be unmapped.
QXTaskbarWnd::~QXTaskbarWnd() {
  Log("QXTaskbarWnd destructor: Begin");
  // Still subclassed (the library unloads): given back on the taskbar's own
  // thread, and the cover's class goes with the code it names.
  if (window_ && shell_procedure_) {
    DWORD_PTR answer = 0;
    // The WM_APP case of Handle runs UnsubclassWindow(true) on the taskbar's thread, the one that
    // may destroy the cover. If no answer comes within 5 seconds, the window procedure is put back
    // from this thread instead.
    if (!SendMessageTimeoutW(window_, WM_APP, 0, 0, SMTO_NORMAL, 5000, &answer)) UnsubclassWindow(true);
  }
  UnregisterClassW(kCoverClass, g_pDevice ? g_pDevice->Module() : nullptr);
  if (mutex_) CloseHandle(mutex_);
  mutex_ = nullptr;
  if (background_) DeleteObject(background_);
  if (logo_) DeleteObject(logo_);
  if (font_) DeleteObject(font_);
  if (appkey_texts_) {
    // Walks the size the table was made with, not the device's present key count, which may
    // differ.
    for (UINT i = 0; i < appkey_count_; ++i) free(appkey_texts_[i]);
    free(appkey_texts_);
  }
  if (unsubclass_event_) CloseHandle(unsubclass_event_);
  // From here on the static procedures find no object and use default handling.
  if (g_taskbar == this) g_taskbar = nullptr;
  Log("QXTaskbarWnd destructor: End");
}

// The old logo goes first, so a failed load leaves the bar without one. The answer is also 0 when
// the load worked but no taskbar is subclassed yet; that logo is kept and appears with the first
// paint.
int QXTaskbarWnd::LoadLogo(HMODULE module, UINT id) {
  if (logo_) DeleteObject(logo_);
  logo_ = LoadBitmapW(module, MAKEINTRESOURCEW(id));
  if (!logo_ || !window_) return 0;
  InvalidateRect(window_, nullptr, TRUE);
  return 1;
}

// Answers 1 when this object or another holder of the named mutex has the taskbar. The mutex
// serves only as a name that exists while somebody holds a handle to it; it is not waited on here.
int QXTaskbarWnd::IsTaskbarSubclassed() {
  Log("QXTaskbarWnd::IsTaskbarSubclassed: Begin");
  if (mutex_) {
    Log("Taskbar is subclassed by us");
    Log("QXTaskbarWnd::IsTaskbarSubclassed: End - Returned TRUE");
    return 1;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"QX_SUBCLASS_TASKBAR");
  if (!mutex) {
    Log("Error creating the mutex");
    Log("QXTaskbarWnd::IsTaskbarSubclassed: End - Returned FALSE");
    return 0;
  }
  // Creating an existing mutex succeeds too, and only the last error tells the difference. It must
  // be read before another call can overwrite it.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  // Closed at once, or the question itself would make the taskbar look taken to the next one who
  // asks.
  CloseHandle(mutex);
  if (existed) {
    Log("Taskbar is already subclassed");
    Log("QXTaskbarWnd::IsTaskbarSubclassed: End - Returned TRUE");
    return 1;
  }
  Log("QXTaskbarWnd::IsTaskbarSubclassed: End - Returned FALSE");
  return 0;
}

// Claims the mutex, then swaps the window procedure, then loads bitmaps and covers the tray.
// Returns 1 only when this call did the subclassing: a second call, a mutex held elsewhere or a
// failed swap gives 0.
int QXTaskbarWnd::SubclassWindow(HWND taskbar) {
  Log("QXTaskbarWnd::SubclassWindow: Begin");
  bool subclassed = false;
  if (!mutex_) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"QX_SUBCLASS_TASKBAR");
    if (!mutex) {
      Log("Error creating the mutex");
    } else if (GetLastError() == ERROR_ALREADY_EXISTS) {
      Log_at(LOG_INFO, "Taskbar is already subclassed");
      CloseHandle(mutex);
    } else {
      Read_dword(HKEY_LOCAL_MACHINE, u"\\Software\\Microsoft\\Shell\\OnTop", u"Default", shell_on_top_default_);
      // Remembered for UnsubclassWindow, which goes back to this state when the registry asks for
      // no other.
      was_visible_ = IsWindowVisible(taskbar) ? 1 : 0;
      // Set before the swap, because TaskbarProc ignores a window other than window_ and messages
      // can arrive as soon as the procedure is in place. Until shell_procedure_ is filled, PassOn
      // uses default handling.
      window_ = taskbar;
      shell_procedure_ =
          reinterpret_cast<WNDPROC>(SetWindowLongPtrW(taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TaskbarProc)));
      if (!shell_procedure_) {
        window_ = nullptr;
        Log_at(LOG_WARNING, "Taskbar subclassing failed");
        CloseHandle(mutex);
      } else {
        Log("Taskbar successfully subclassed");
        // The open handle is the claim on the taskbar, kept until UnsubclassWindow closes it.
        mutex_ = mutex;
        subclassed = true;
        HMODULE module = g_pDevice ? g_pDevice->Module() : nullptr;
        // A bitmap that fails to load stays null, and Paint then draws no button in its place.
        for (int i = 0; i < 5; ++i) buttons_[i] = LoadBitmapW(module, MAKEINTRESOURCEW(kButtonIds[i]));
        pocket_pc_ = H_IsPocketPC2002() ? 1 : 0;
        HWND child = GetWindow(taskbar, GW_CHILD);
        // Only outside Pocket PC is the shell's tray child hidden and covered; there the button
        // square toggles the input panel instead of standing for the shell's own button.
        if (child && !pocket_pc_) {
          ShowWindow(child, SW_HIDE);
          // Made on the taskbar's own thread, which also destroys it.
          SendMessageW(taskbar, CreateCoverMessage(), 0, 0);
        }
        // Drives the clock and the title: each tick ends in UpdateClockAndTitle.
        SetTimer(taskbar, kTaskbarTimer, kTaskbarTimerMs, nullptr);
        InvalidateRect(taskbar, nullptr, TRUE);
      }
    }
  }
  Log("QXTaskbarWnd::SubclassWindow: End");
  return subclassed ? 1 : 0;
}

// Undoes SubclassWindow and returns the window given back, or null. It belongs on the taskbar's
// thread, since DestroyWindow works only on the thread that made the cover. Calling it again after
// a success does nothing and returns null.
HWND QXTaskbarWnd::UnsubclassWindow(bool force) {
  Log("QXTaskbarWnd::UnsubclassWindow: Begin");
  HWND given = nullptr;
  if (window_ && shell_procedure_) {
    if (tray_cover_) {
      DestroyWindow(tray_cover_);
      tray_cover_ = nullptr;
    }
    if (HWND child = GetWindow(window_, GW_CHILD)) ShowWindow(child, SW_SHOWNA);
    // Without force only while our procedure is still the window's.
    const bool ours = GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&TaskbarProc);
    // If somebody else subclassed the bar after us, putting the shell's procedure back would cut
    // them out of the chain. Force accepts that; otherwise window_ and shell_procedure_ stay set
    // so that messages still reaching us are handled.
    if (force || ours) {
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(shell_procedure_));
      given = window_;
    }
    if (unsubclass_event_) SetEvent(unsubclass_event_);
  }
  if (mutex_) CloseHandle(mutex_);
  mutex_ = nullptr;
  if (given) {
    KillTimer(given, kTaskbarTimer);
    InvalidateRect(given, nullptr, TRUE);
    UpdateWindow(given);
    SetWindowRgn(given, nullptr, FALSE);
    if (back_buffer_) DeleteObject(back_buffer_);
    back_buffer_ = nullptr;
    // Cleared as well as deleted, as the next SubclassWindow loads them afresh.
    for (HBITMAP& button : buttons_) {
      if (button) DeleteObject(button);
      button = nullptr;
    }
    DWORD restore = 0;
    const bool read = Read_dword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Oskerwind", u"RestoreTaskbarMode", restore);
    // 1 shows the bar and 2 hides it, whatever it was before. A missing value or another number
    // falls back to was_visible_.
    if (read && restore == 1) {
      ShowWindow(given, SW_SHOWNA);
    } else if (read && restore == 2) {
      ShowWindow(given, SW_HIDE);
    } else {
      ShowWindow(given, was_visible_ ? SW_SHOWNA : SW_HIDE);
    }
    window_ = nullptr;
    shell_procedure_ = nullptr;
  }
  Log("QXTaskbarWnd::UnsubclassWindow: End");
  return given;
}

// Keeps just the two pointers; data stays the caller's and must live as long as the callback is
// set. With a null callback H_InvokeQuorvaneCallback only beeps.
int QXTaskbarWnd::SetQuorvaneCallback(QuorvaneCallback callback, void* data) {
  Log("QXTaskbarWnd::SetQuorvaneCallback Called (0x%08X, 0x%08X)", Hex(reinterpret_cast<void*>(callback)), Hex(data));
  quorvane_callback_ = callback;
  quorvane_data_ = data;
  return 1;
}

// A callback set here is asked before the stored texts; null leaves the app keys to the texts
// alone.
int QXTaskbarWnd::SetAppKeyCallback(AppKeyCallback callback, void* data) {
  Log("QXTaskbarWnd::SetAppKeyCallback Called (0x%08X, 0x%08X)", Hex(reinterpret_cast<void*>(callback)), Hex(data));
  appkey_callback_ = callback;
  appkey_data_ = data;
  return 1;
}

// Stores a private copy of the text for one app key, so the caller may free its own. Keys count
// from 1: with 3 keys, index 3 fills slot 2, while 0 and 4 are refused. Null text empties the
// slot.
int QXTaskbarWnd::SetAppKey(UINT index, const WCHAR* text) {
  const UINT count = g_pDevice ? g_pDevice->GetAppKeyCount() : 0;
  const std::string shown = text ? qx::NarrowUtf8(text) : "<NULL>";
  // A device that now reports no keys makes the whole table obsolete, so it is freed before the
  // index is refused below.
  if (count == 0 && appkey_texts_) {
    for (UINT i = 0; i < appkey_count_; ++i) free(appkey_texts_[i]);
    free(appkey_texts_);
    appkey_texts_ = nullptr;
    appkey_count_ = 0;
  }
  if (index == 0 || index > count) {
    Log("QXTaskbarWnd::SetAppKey count exceeded (%u, \"%s\")", index, shown.c_str());
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, kTaskbarLogMask, "QXTaskbarWnd::SetAppKey count exceeded (%u)", index);
    return 0;
  }
  if (!appkey_texts_) {
    // Made on first use and zeroed, so keys without a text read as null. Its size is remembered
    // because the device's count may change later.
    appkey_texts_ = static_cast<WCHAR**>(calloc(count, sizeof(WCHAR*)));
    if (!appkey_texts_) return 0;
    appkey_count_ = count;
  }
  if (index > appkey_count_) return 0;  // the table was made for fewer keys
  free(appkey_texts_[index - 1]);
  appkey_texts_[index - 1] = nullptr;
  if (text) {
    const size_t length = std::char_traits<char16_t>::length(text);
    // One unit more than the length, for the terminator. If the allocation fails, the slot stays
    // empty.
    WCHAR* copy = static_cast<WCHAR*>(malloc((length + 1) * sizeof(WCHAR)));
    if (copy) {
      std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
      appkey_texts_[index - 1] = copy;
    }
  }
  Log("QXTaskbarWnd::SetAppKey succeeded (%u, \"%s\")", index, shown.c_str());
  return 0;
}

// The text still belongs to the table and is gone after the next SetAppKey for the same key. Null
// covers an index out of range as well as a key without text.
const WCHAR* QXTaskbarWnd::AppKeyText(UINT index) const {
  return appkey_texts_ && index >= 1 && index <= appkey_count_ ? appkey_texts_[index - 1] : nullptr;
}

// Messages for another window, or arriving after window_ was cleared, get default handling.
LRESULT CALLBACK QXTaskbarWnd::TaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QXTaskbarWnd* self = g_taskbar;
  if (!self || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

// Gives a message to the shell's own procedure. It must go through CallWindowProcW, since the
// stored value may be a handle and not a plain function address.
LRESULT QXTaskbarWnd::PassOn(UINT message, WPARAM wParam, LPARAM lParam) {
  return shell_procedure_ ? CallWindowProcW(shell_procedure_, window_, message, wParam, lParam)
                          : DefWindowProcW(window_, message, wParam, lParam);
}

// Decides for each message whether the shell sees it. Painting and most mouse input stop here,
// size, focus and position changes are noted and passed on, and keys are decided by OnKeyDown and
// OnKeyUp.
LRESULT QXTaskbarWnd::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // The buffer fits the old size; Paint makes a new one.
      if (back_buffer_) DeleteObject(back_buffer_);
      back_buffer_ = nullptr;
      return PassOn(message, wParam, lParam);
    case WM_SETFOCUS:
      OnSetFocus(reinterpret_cast<HWND>(wParam));
      return PassOn(message, wParam, lParam);
    case WM_KILLFOCUS:
      previous_focus_ = nullptr;
      return PassOn(message, wParam, lParam);
    case WM_ERASEBKGND:
      // Claims the background is erased. Paint fills the whole bar from its buffer, so a separate
      // erase would only flicker.
      return 1;
    case WM_PAINT:
      // wParam is normally 0; PaintCover puts a device context there to have the bar drawn into
      // its own bitmap.
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_WINDOWPOSCHANGED:
      OnWindowPosChanged(reinterpret_cast<const WINDOWPOS*>(lParam));
      return PassOn(message, wParam, lParam);
    case WM_KEYDOWN:
      return OnKeyDown(message, wParam, lParam);
    case WM_KEYUP:
      return OnKeyUp(message, wParam, lParam);
    case WM_TIMER:
      // Our timer ends here. The shell's timers are passed on, and since their handlers may draw
      // on the bar, a repaint is queued as well.
      if (wParam == kTaskbarTimer) {
        UpdateClockAndTitle(false);
        return 0;
      }
      InvalidateRect(window_, nullptr, FALSE);
      return PassOn(message, wParam, lParam);
    case WM_MOUSEMOVE:
      return OnMouseMove(message, wParam, lParam);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(message, wParam, lParam);
    case WM_LBUTTONUP:
      return OnLButtonUp(message, wParam, lParam);
    case WM_APP:
      // Sent by the destructor so that the work happens on the taskbar's thread.
      UnsubclassWindow(true);
      return 0;
    case kClockMessage:
      clock_shown_ = static_cast<int>(wParam);
      UpdateClockAndTitle(true);
      return 0;
    default:
      // Starts with the left double click, 0x0203; move, press and release (0x0200 to 0x0202) have
      // cases of their own above.
      if (message >= 0x0203 && message <= 0x020D) return 0;  // other mouse messages
      // Registered at run time, so it can't be a case label. A second request finds the cover and
      // makes no other.
      if (message == CreateCoverMessage()) {
        if (!tray_cover_) CreateTrayCover();
        return 0;
      }
      return PassOn(message, wParam, lParam);
  }
}

// Picks the index of the picture for the right-end square, or 5 for none. Outside Pocket PC it is
// the input panel button without looking further; otherwise the foreground window's styles choose
// between OK, close and nothing, and button_pressed_ picks the pressed picture.
UINT QXTaskbarWnd::ButtonBitmapInUse() {
  if (!pocket_pc_) return kSipButton;
  HWND foreground = GetForegroundWindow();
  if (!foreground) return 5;
  const LONG style = static_cast<LONG>(GetWindowLongW(foreground, GWL_STYLE));
  const LONG extended = static_cast<LONG>(GetWindowLongW(foreground, GWL_EXSTYLE));
  if ((extended & 0x80000000) && !(style & 0x00C00000)) return button_pressed_ ? kOkPressed : kOk;
  if (!(extended & 0x80000000) && !(style & 0x00010000)) return button_pressed_ ? kClosePressed : kClose;
  return 5;  // none
}

// Draws the bar into back_buffer_ and copies it out in one step. With a null target it answers a
// real WM_PAINT through BeginPaint and EndPaint; with a given one it draws there and leaves the
// window's update region alone.
void QXTaskbarWnd::Paint(HDC target) {
  if (++paints_ % 100 == 0 && Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, 0x400054, "Taskbar paint %lu", static_cast<unsigned long>(paints_));
  PAINTSTRUCT paint{};
  HDC dc = target;
  const bool own = !target;
  if (own) dc = BeginPaint(window_, &paint);
  if (!dc) return;
  RECT client{};
  GetClientRect(window_, &client);
  const int width = client.right - client.left;
  const int h = client.bottom - client.top;
  HDC memory = CreateCompatibleDC(dc);
  // The buffer is reused until the size changes, and is at least 1 by 1 even for an empty bar.
  if (!back_buffer_ || back_size_.cx != width || back_size_.cy != h) {
    if (back_buffer_) DeleteObject(back_buffer_);
    back_buffer_ = CreateCompatibleBitmap(dc, width > 0 ? width : 1, h > 0 ? h : 1);
    back_size_ = {width, h};
  }
  HGDIOBJ oldBitmap = SelectObject(memory, back_buffer_);
  FillRect(memory, &client, background_);
  SetTextColor(memory, kWhite);
  SetBkMode(memory, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(memory, font_);

  // The start square with the logo and its dark blue edge.
  if (logo_) {
    HDC source = CreateCompatibleDC(memory);
    HGDIOBJ old = SelectObject(source, logo_);
    BITMAP info{};
    GetObjectW(logo_, sizeof info, &info);
    // Scaled to a square with one pixel of margin: a bar 26 high gets a 24 by 24 logo at (1, 1)
    // and the edge line at x = 25.
    StretchBlt(memory, 1, 1, h - 2, h - 2, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }
  HPEN pen = CreatePen(PS_SOLID, 1, kDarkBlue);
  HGDIOBJ oldPen = SelectObject(memory, pen);
  MoveToEx(memory, h - 1, 0, nullptr);
  // LineTo leaves out its end point, so the line covers rows 0 to h - 1.
  LineTo(memory, h - 1, h);
  SelectObject(memory, oldPen);
  DeleteObject(pen);

  // The title, measured as a right-aligned line, drawn left-aligned.
  if (title_[0]) {
    // Leaves the logo square free on the left and two bar heights on the right: 240 wide and 26
    // high gives 28 to 188.
    RECT area{client.left + h + 2, client.top, client.right - 2 * h, client.bottom};
    RECT measured = area;
    // DT_CALCRECT draws nothing; only the height is used, to centre the line vertically.
    const int height = DrawTextW(memory, title_, -1, &measured, DT_RIGHT | DT_SINGLELINE | DT_CALCRECT);
    area.top += (kButtonSize - height) / 2;
    DrawTextW(memory, title_, -1, &area, DT_LEFT | DT_SINGLELINE);
  }

  // The right-end button.
  const UINT button = ButtonBitmapInUse();
  // The index is tested first, because 5 would read past the end of buttons_.
  const bool hasButton = button < 5 && buttons_[button];
  if (hasButton) {
    BITMAP info{};
    GetObjectW(buttons_[button], sizeof info, &info);
    HDC source = CreateCompatibleDC(memory);
    HGDIOBJ old = SelectObject(source, buttons_[button]);
    SetBkColor(memory, kBlue);
    // Centres the picture in the square at the right end; one exactly kButtonSize wide starts at
    // client.right - kButtonSize.
    BitBlt(memory, client.right + (kButtonSize - info.bmWidth) / 2 - kButtonSize, (kButtonSize - info.bmHeight) / 2,
           info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }

  // The clock, "%d:%.02d" with hours 1 to 12.
  if (clock_shown_) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR text[16];
    // 0 and 12 both show as 12, and 13 shows as 1. The minute has at least two digits, as in 9:05.
    const int hour = now.wHour % 12 == 0 ? 12 : now.wHour % 12;
    StringCchPrintfW(text, std::size(text), u"%d:%.02d", hour, now.wMinute);
    // Ends where the button starts, or 5 pixels from the edge when none is drawn.
    RECT area{client.right - 63, client.top, client.right - (hasButton ? kButtonSize : 5), client.bottom};
    RECT measured = area;
    const int height = DrawTextW(memory, text, -1, &measured, DT_RIGHT | DT_SINGLELINE | DT_CALCRECT);
    area.top += (kButtonSize - height) / 2;
    DrawTextW(memory, text, -1, &area, DT_RIGHT | DT_SINGLELINE);
  }

  SelectObject(memory, oldFont);
  BitBlt(dc, 0, 0, width, h, memory, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context can't be deleted, and WM_SIZE deletes this one
  // later.
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  // The cover shows a copy of the bar, so it is refreshed after a real paint only. Doing it for a
  // given target would never end: the cover's erase asks for such a paint, which would invalidate
  // the cover again.
  if (own) {
    EndPaint(window_, &paint);
    if (tray_cover_) InvalidateRect(tray_cover_, nullptr, TRUE);
  }
}

// Runs on each tick of our timer but asks for a repaint only when the minute or the title changed,
// or when forced.
void QXTaskbarWnd::UpdateClockAndTitle(bool force) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  bool repaint = force;
  if (now.wMinute != last_minute_) {
    last_minute_ = now.wMinute;
    repaint = true;
  }
  HWND foreground = GetForegroundWindow();
  if (!foreground) {
    if (title_[0]) repaint = true;
    title_[0] = 0;
  } else {
    // Climbs from a popup to its owner, so a dialog shows the title of the program's main window.
    // If the chain ends without a window that isn't a popup, the foreground window's own text is
    // used.
    HWND owner = foreground;
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_POPUP)) owner = GetParent(owner);
    if (!owner) owner = foreground;
    // Zeroed because the comparison covers the full buffer, and leftovers behind the terminator
    // would count as a new title.
    WCHAR text[kTitleLength] = {};
    GetWindowTextW(owner, text, kTitleLength);  // at most 63 characters
    if (std::char_traits<char16_t>::compare(text, title_, kTitleLength) != 0) {
      std::memcpy(title_, text, sizeof title_);
      repaint = true;
    }
  }
  if (repaint) InvalidateRect(window_, nullptr, FALSE);
}

// The square is kButtonSize wide but as high as the bar. Its left and top edges are outside: x =
// client.right - kButtonSize does not hit.
bool QXTaskbarWnd::InButtonSquare(int x, int y) {
  RECT client{};
  GetClientRect(window_, &client);
  return x > client.right - kButtonSize && y > client.top && y < client.bottom;
}

// Nothing from here goes to the shell. The left square opens the callback at once, while the right
// one acts now or, on Pocket PC, only on release.
LRESULT QXTaskbarWnd::OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam) {
  Log("QXTaskbarWnd::OnLButtonDown Called (Message: 0x%08X, wParam: 0x%08X, lParam: 0x%08X)", message,
      static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
  // The cast to short keeps coordinates left of or above the bar negative.
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  // A real press carries MK_LBUTTON in wParam, so 0 marks a message sent by a program. On a screen
  // 240 wide, x from 120 to 215 is swallowed.
  if (wParam == 0 && y == 13 && x >= screenWidth / 2 && x <= screenWidth - 25) {
    Log_at(LOG_INFO, "QXTaskbarWnd::OnLButtonDown Volume Handling");
    return 0;
  }
  RECT bar{};
  GetWindowRect(window_, &bar);
  if (bar.bottom - bar.top <= 5) {  // collapsed
    if (x >= 27 && x <= 50) return 0;
    // x = 50 lies in the range the line above ignores, so the message sent again ends there
    // instead of repeating itself.
    SendMessageW(window_, WM_LBUTTONDOWN, wParam, MAKELPARAM(50, y));
    return 0;
  }
  if (x < kButtonSize) {
    H_InvokeQuorvaneCallback();
  } else if (InButtonSquare(x, y)) {
    if (pocket_pc_) {
      // The capture brings the release here even when the pen has left the bar; OnLButtonUp relies
      // on it.
      SetCapture(window_);
      button_pressed_ = 1;
      InvalidateRect(window_, nullptr, FALSE);
    } else {
      H_ShowSIP(H_IsSIPVisible() ? 0 : 1);
    }
  }
  return 0;
}

// Matters only during a captured press: the button looks pressed while the pen is over it and
// released once it slides off.
LRESULT QXTaskbarWnd::OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam) {
  Log("QXTaskbarWnd::OnMouseMove Called (Message: 0x%08X, wParam: 0x%08X, lParam: 0x%08X)", message,
      static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
  if (GetCapture() != window_) return 0;
  button_pressed_ = InButtonSquare(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))) ? 1 : 0;
  InvalidateRect(window_, nullptr, FALSE);
  return 0;
}

// Completes a press begun in OnLButtonDown. The click counts only if the capture is still ours and
// the pen is over a button that is shown.
LRESULT QXTaskbarWnd::OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam) {
  Log("QXTaskbarWnd::OnLButtonUp Called (Message: 0x%08X, wParam: 0x%08X, lParam: 0x%08X)", message,
      static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  if (wParam == 0 && x == 164 && y == 13) {
    Log_at(LOG_INFO, "QXTaskbarWnd::OnLButtonUp Volume Handling");
    return 0;
  }
  // Read before ReleaseCapture, after which the answer would be no.
  const bool captured = GetCapture() == window_;
  const bool overButton = InButtonSquare(x, y) && captured && pocket_pc_ && ButtonBitmapInUse() < 5;
  if (captured) {
    ReleaseCapture();
    button_pressed_ = 0;
    InvalidateRect(window_, nullptr, FALSE);
  }
  if (overButton) {
    // The shell handles its own button under ours; while it does, the bar
    // is not hit over our button.
    RECT client{};
    GetClientRect(window_, &client);
    HRGN region = CreateRectRgnIndirect(&client);
    HRGN button = CreateRectRgn(client.right - kButtonSize, 0, client.right, kButtonSize);
    CombineRgn(region, region, button, RGN_DIFF);
    DeleteObject(button);
    // The system owns the region from here, so only the button region is deleted above.
    SetWindowRgn(window_, region, FALSE);
    // The shell never saw the press, so it gets both halves of the click.
    PassOn(WM_LBUTTONDOWN, wParam, lParam);
    PassOn(WM_LBUTTONUP, wParam, lParam);
    SetWindowRgn(window_, nullptr, FALSE);
  }
  return 0;
}

// Fixed keys come first, then the app keys, which work only while the Windows key is held.
// GetKeyState is negative while a key is down.
LRESULT QXTaskbarWnd::OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam) {
  Log("QXTaskbarWnd::OnKeyDown Called (Message: 0x%08X, wParam: 0x%08X, lParam: 0x%08X)", message,
      static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
  Log("Taskbar keydown %04X", static_cast<unsigned>(wParam));
  const bool alt = GetKeyState(VK_MENU) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  switch (wParam) {
    case VK_TAB:
      // With the focus on the bar itself Tab is swallowed, even together with Alt.
      if (GetFocus() == window_) return 0;
      if (alt) {
        H_InvokeQuorvaneCallback();
        return 0;
      }
      break;
    case VK_LWIN:
      // Only noted: the callback waits for the release in OnKeyUp, because an app key may still
      // follow.
      windows_key_down_ = 1;
      return 0;
    case VK_RETURN:
    case VK_SPACE:
      H_InvokeQuorvaneCallback();
      return 0;
    case VK_ESCAPE:
      if (control || alt) {
        H_InvokeQuorvaneCallback();
        return 0;
      }
      break;
    default:
      break;
  }
  if (!windows_key_down_) return PassOn(message, wParam, lParam);
  const UINT count = g_pDevice ? g_pDevice->GetAppKeyCount() : 0;
  for (UINT i = 1; i <= count; ++i) {
    // App key 1 is virtual key 0xC1, app key 2 is 0xC2, and so on.
    if (wParam != 0xC0 + i) continue;
    // Cleared so that letting go of the Windows key does not open the callback as well.
    windows_key_down_ = 0;
    // The callback goes first; a nonzero answer means it dealt with the key and the text is not
    // run.
    if (H_InvokeAppkeyCallback(i)) return 0;
    const WCHAR* text = AppKeyText(i);
    if (!text) {
      // The shell missed the Windows key press, so it gets one before the app key and can see the
      // combination.
      PassOn(WM_KEYDOWN, VK_LWIN, 0);
      return PassOn(message, wParam, lParam);
    }
    // "program" arguments, or the whole text as the program.
    std::u16string program(text), arguments;
    if (!program.empty() && program[0] == u'"') {
      // "\App\a.exe" -x 1 has its closing quote at 11, which gives the program \App\a.exe and the
      // arguments -x 1. The arguments are cut out first because program is overwritten next.
      // Without a closing quote the rest is the program.
      const size_t close = program.find(u'"', 1);
      if (close != std::u16string::npos) {
        arguments = program.substr(close + 1);
        program = program.substr(1, close - 1);
        const size_t start = arguments.find_first_not_of(u' ');
        arguments = start == std::u16string::npos ? std::u16string() : arguments.substr(start);
      } else {
        program = program.substr(1);
      }
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.lpVerb = u"Open";
    info.lpFile = program.c_str();
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
    return 0;
  }
  return 0;  // other keys while the Windows key is down are swallowed
}

// A Windows key pressed and released with no app key in between opens the callback. After an app
// key the flag is already clear and the release goes to the shell.
LRESULT QXTaskbarWnd::OnKeyUp(UINT message, WPARAM wParam, LPARAM lParam) {
  Log("QXTaskbarWnd::OnKeyUp Called (Message: 0x%08X, wParam: 0x%08X, lParam: 0x%08X)", message,
      static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
  if (wParam == VK_LWIN && windows_key_down_) {
    windows_key_down_ = 0;
    H_InvokeQuorvaneCallback();
    return 0;
  }
  return PassOn(message, wParam, lParam);
}

// Remembers the window that H_ShowSIP gives the focus back to. If none lost it, the Telnet window
// is looked up by class and title, then by class alone.
void QXTaskbarWnd::OnSetFocus(HWND losing) {
  HWND window = losing;
  if (!window) window = FindWindowW(u"FenmarrowTelnet", u"Telnet");
  if (!window) window = FindWindowW(u"FenmarrowTelnet", nullptr);
  previous_focus_ = nullptr;
  // Climbs to the first popup, or to the topmost parent if there is none: an edit field in a
  // dialog gives the dialog. The limit of 20 steps keeps the loop finite.
  for (int step = 0; window && step < 20; ++step) {
    previous_focus_ = window;
    if (GetWindowLongW(window, GWL_STYLE) & WS_POPUP) break;
    window = GetParent(window);
  }
}

void QXTaskbarWnd::OnWindowPosChanged(const WINDOWPOS* position) {
  if (!position) return;
  // While mode_ is 2, a bar the shell shows is hidden again at once. The hiding sends this message
  // too, but without SWP_SHOWWINDOW, so it does not repeat.
  if ((position->flags & SWP_SHOWWINDOW) && mode_ == 2) {
    Log("Taskbar is rehiding");
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  if (!(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) && shell_on_top_default_ == 0)
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // As a child the cover moves with the bar by itself; only a change of size needs a new
  // rectangle.
  if (tray_cover_ && !(position->flags & SWP_NOSIZE)) {
    const RECT cover = CoverRect();
    MoveWindow(tray_cover_, cover.left, cover.top, cover.right - cover.left, cover.bottom - cover.top, TRUE);
  }
}

void QXTaskbarWnd::H_InvokeQuorvaneCallback() {
  Log("QXTaskbarWnd::H_InvokeQuorvaneCallback Called");
  if (!quorvane_callback_) {
    Log("QXTaskbarWnd::H_InvokeQuorvaneCallback does not have a callback function");
    MessageBeep(MB_ICONASTERISK);
    return;
  }
  RECT bar{};
  GetWindowRect(window_, &bar);
  // The point touches the bar on its free side: a bar from 0 to 26 at the top gives y = 26, one
  // from 294 to 320 gives y = 294. It lives on the stack, so a callback that needs it later must
  // copy it.
  POINT point{bar.left, bar.top == 0 ? bar.bottom : bar.top};
  quorvane_callback_(&point, quorvane_data_);
}

// The 0 returned without a callback sends OnKeyDown on to the stored text.
int QXTaskbarWnd::H_InvokeAppkeyCallback(UINT index) {
  if (!appkey_callback_) {
    if (Log_enabled(LOG_INFO))
      Log_line(LOG_INFO, kTaskbarLogMask, "QXTaskbarWnd::H_InvokeAppkeyCallback Called for Index %u -- not supported",
               index);
    return 0;
  }
  Log("QXTaskbarWnd::H_InvokeAppkeyCallback Called for Index %u", index);
  return appkey_callback_(index, appkey_data_);
}

// Accepts major version 3 and later, not just one release; the platform text must be exactly
// PocketPC. If one of the checks fails, the answer is false.
bool QXTaskbarWnd::H_IsPocketPC2002() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  WCHAR platform[100] = {};  // 200 bytes
  const bool pocket = GetVersionExW(&version) && version.dwMajorVersion >= 3 &&
                      SystemParametersInfoW(kGetPlatformType, sizeof platform, platform, 0) &&
                      std::u16string(platform) == u"PocketPC";
  Log(pocket ? "QXTaskbarWnd::H_IsPocketPC2002 returned TRUE" : "QXTaskbarWnd::H_IsPocketPC2002 returned FALSE");
  return pocket;
}

void QXTaskbarWnd::H_ShowSIP(int show) {
  Log("QXTaskbarWnd::H_ShowSIP: Calling ShowSip(isShow %d)", show);
  // A tap on the bar may have taken the focus, so it goes back to the remembered window afterwards
  // and typing lands there.
  ShowSIPForced(show);
  if (previous_focus_) {
    const HWND result = SetFocus(previous_focus_);
    Log("QXTaskbarWnd::H_ShowSIP: Calling ShowSip(m_hwndPreviousFocus %#x) returned %d", Hex(previous_focus_),
        result ? 1 : 0);
  }
}

int QXTaskbarWnd::H_IsSIPVisible() {
  const int visible = IsSIPVisible();
  Log("QXTaskbarWnd::H_IsSIPVisible: IsSIPVisible() returned %d", visible);
  return visible;
}

// ---- The tray cover ----

RECT QXTaskbarWnd::CoverRect() {
  RECT client{};
  GetClientRect(window_, &client);
  // A bar 240 wide is covered from 75 to 215, so the logo and the right-end button stay open to
  // taps.
  client.left += 75;
  client.right -= 25;
  return client;
}

// Runs from the registered message on the taskbar's thread, which then owns the cover. If the
// window can't be made, tray_cover_ stays null and a later message tries again.
void QXTaskbarWnd::CreateTrayCover() {
  WNDCLASSW type{};
  type.lpfnWndProc = &CoverProc;
  type.hInstance = g_pDevice ? g_pDevice->Module() : nullptr;
  type.lpszClassName = kCoverClass;
  RegisterClassW(&type);  // fails harmlessly when it is registered already
  const RECT cover = CoverRect();
  tray_cover_ = CreateWindowExW(0, kCoverClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                cover.left, cover.top, cover.right - cover.left, cover.bottom - cover.top, window_,
                                nullptr, nullptr, nullptr);
}

// Makes the cover look like part of the bar: the whole bar is drawn into a bitmap, and the piece
// lying under the cover is copied onto it.
void QXTaskbarWnd::PaintCover(HWND cover) {
  HDC dc = GetDC(cover);
  if (!dc) return;
  RECT client{}, bar{};
  GetClientRect(cover, &client);
  GetClientRect(window_, &bar);
  POINT origin{0, 0};
  // Turns the cover's top left corner into bar coordinates, the offset at which the copy starts.
  MapWindowPoints(cover, window_, &origin, 1);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP image = CreateCompatibleBitmap(dc, bar.right > 0 ? bar.right : 1, bar.bottom > 0 ? bar.bottom : 1);
  HGDIOBJ old = SelectObject(memory, image);
  // Handle takes the device context from wParam, so Paint draws into the bitmap and does not
  // invalidate the cover.
  SendMessageW(window_, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, origin.x, origin.y, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(image);
  DeleteDC(memory);
  ReleaseDC(cover, dc);
}

LRESULT CALLBACK QXTaskbarWnd::CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QXTaskbarWnd* self = g_taskbar;
  switch (message) {
    case WM_CREATE:
      // Raises the cover above its siblings, among them the shell's tray child.
      SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      return 0;
    case WM_ERASEBKGND:
      // All drawing happens in the erase step, so invalidating the cover with erase, as Paint
      // does, is what refreshes it.
      if (self && self->window_) self->PaintCover(window);
      return 1;
    case WM_LBUTTONDOWN: {
      Log("QXTrayCover::OnLButtonDown Called (Message: 0x%08X, wParam: 0x%08X, lParam: 0x%08X)", message,
          static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
      RECT rect{};
      GetWindowRect(window, &rect);
      // On a collapsed bar the tap goes to the bar at x = 50. Otherwise default handling ends it
      // here, so the bar's own procedure does not see it.
      if (self && self->window_ && rect.bottom - rect.top <= 5) {
        SendMessageW(self->window_, WM_LBUTTONDOWN, wParam, MAKELPARAM(50, HIWORD(lParam)));
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace ormidev
