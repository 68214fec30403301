// The covering taskbar: while the client restricts or hides the shell's
// taskbar, the device library subclasses the shell's taskbar window and
// draws its own bar there (a start square with the logo, the foreground
// window's title, a clock and the input-panel button). A tap on the start
// square and a few keys call the client back; the Windows key with an
// application key calls the client or starts a program. The tray cover
// hides the shell's tray child.
#pragma once

#include <atomic>

#include "extensions/ormidev/ormidev.h"

namespace ormidev {

constexpr UINT_PTR kTaskbarTimer = 314;
constexpr UINT kTaskbarTimerMs = 500;
constexpr UINT kClockMessage = 0x8127;
constexpr int kButtonSize = 26;
constexpr int kTitleLength = 64;  // with the terminator

class QXTaskbarWnd {
 public:
  QXTaskbarWnd();
  ~QXTaskbarWnd();
  QXTaskbarWnd(const QXTaskbarWnd&) = delete;
  QXTaskbarWnd& operator=(const QXTaskbarWnd&) = delete;

  int LoadLogo(HMODULE module, UINT id);
  int IsTaskbarSubclassed();
  bool IsSubclassedByUs() const { return mutex_ != nullptr; }
  int SubclassWindow(HWND taskbar);
  HWND UnsubclassWindow(bool force);
  int SetQuorvaneCallback(QuorvaneCallback callback, void* data);
  int SetAppKey(UINT index, const WCHAR* text);
  int SetAppKeyCallback(AppKeyCallback callback, void* data);
  void SetMode(int mode) { mode_ = mode; }
  HWND Window() const { return window_; }
  const WCHAR* AppKeyText(UINT index) const;
  const WCHAR* Title() const { return title_; }

  // The window procedures (the taskbar's while subclassed, the cover's).
  static LRESULT CALLBACK TaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT PassOn(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HDC target);
  void UpdateClockAndTitle(bool force);
  LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnKeyUp(UINT message, WPARAM wParam, LPARAM lParam);
  void OnSetFocus(HWND losing);
  void OnWindowPosChanged(const WINDOWPOS* position);
  void H_InvokeQuorvaneCallback();
  int H_InvokeAppkeyCallback(UINT index);
  bool H_IsPocketPC2002();
  void H_ShowSIP(int show);
  int H_IsSIPVisible();
  UINT ButtonBitmapInUse();
  void CreateTrayCover();
  RECT CoverRect();
  bool InButtonSquare(int x, int y);
  void PaintCover(HWND cover);

  HWND window_ = nullptr;
  WNDPROC shell_procedure_ = nullptr;
  HANDLE mutex_ = nullptr;
  HBRUSH background_ = nullptr;
  HFONT font_ = nullptr;
  HBITMAP logo_ = nullptr;
  HBITMAP back_buffer_ = nullptr;
  SIZE back_size_ = {};
  QuorvaneCallback quorvane_callback_ = nullptr;
  void* quorvane_data_ = nullptr;
  AppKeyCallback appkey_callback_ = nullptr;
  void* appkey_data_ = nullptr;
  WCHAR** appkey_texts_ = nullptr;
  UINT appkey_count_ = 0;
  HBITMAP buttons_[5] = {};  // 105, 108, 109, 110, 111
  BYTE button_pressed_ = 0;
  BYTE windows_key_down_ = 0;
  std::atomic<int> mode_{0};
  WCHAR title_[kTitleLength] = {};
  WORD last_minute_ = 0xFFFF;
  HWND previous_focus_ = nullptr;
  DWORD shell_on_top_default_ = 0;
  int was_visible_ = 1;
  BYTE pocket_pc_ = 0;
  int clock_shown_ = 1;
  HWND tray_cover_ = nullptr;
  HANDLE unsubclass_event_ = nullptr;
  DWORD paints_ = 0;
};

}  // namespace ormidev
