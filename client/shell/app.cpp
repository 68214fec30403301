// The application object: construction, the single-instance hand-over, the
// fixed set-up order of Run, the windows and their layout, and teardown.
#include "client/shell/app.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "client/config/host_profile_list.h"
#include "client/config/host_profile_lookup.h"
#include "client/config/serial_printer.h"
#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/screen_view.h"
#include "shared/sip/sip.h"
#include "client/display/terminal_display.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/scanner_control.h"
#include "client/peripherals/speech_engines.h"
#include "client/peripherals/usage_statistics.h"
#include "client/peripherals/voice_engine.h"
#include "client/script/script_runtime.h"
#include "client/shell/app_hooks.h"
#include "client/shell/app_settings.h"
#include "client/runtime/folder_paths.h"
#include "client/shell/font_enum.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/helpers.h"
#include "client/shell/idle.h"
#include "client/shell/device_power.h"
#include "shared/log/logging.h"
#include "client/runtime/modifier_keys.h"
#include "client/runtime/message_box.h"
#include "client/runtime/problems.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/session_runtime.h"
#include "client/runtime/sounds.h"
#include "client/shell/start_host.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "client/shell/status_screens.h"
#include "client/web/web_connections.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/window/idle.h"
#include "shared/script/script_validation.h"

// Both flags are 0 until Run has loaded the speech engines and found the voice engine client
// ready.
BYTE g_bSpeechAvailable = 0;
BYTE g_bVoiceAvailable = 0;

namespace {

constexpr const WCHAR* kStartupMutexName = u"Quorvane Telnet Initialization Mutex";
constexpr DWORD kStartupMutexWaitMs = 30000;
constexpr DWORD kIdentifyWaitMs = 10000;
constexpr DWORD kSplashMinimumMs = 1000;
constexpr DWORD kTerminalDelayMs = 2000;
constexpr DWORD kSplashStepMs = 50;
constexpr int kMenuBarDefaultHeight = 26;
constexpr int kMenuBarMinimumHeight = 17;
constexpr int kMenuBarMaximumHeight = 77;
constexpr DWORD kLockedTaskbarStyle = 0x10000;
constexpr const WCHAR* kMenuBarClass = u"SabliroxMenuBar";
constexpr const WCHAR* kMenuProperty = u"SabliroxMenu";
// The command bar: the toolbar the menu bar holds, with the status
// indicators' buttons.
constexpr const WCHAR* kCommandBarProperty = u"SabliroxCommandBar";
constexpr const WCHAR* kKeyboardFile = u"EmNone.KBB";
constexpr const char* kScriptsFile = "SCRIPTS.BIN";
// Paired by index with the types and factories in LoadOtherExtensions: SSL first, then SSH.
constexpr const WCHAR* kExtensionRegistryKeys[] = {u"SOFTWARE\\Quorvane\\SSL", u"SOFTWARE\\Quorvane\\SSH"};
// Counted in bytes, as the registry call wants it: room for 260 two-byte characters.
constexpr DWORD kExtensionPathBytes = 520;

// Set-up error texts by Setup_emulation's code.
constexpr const char* kSetupErrors[] = {"Success", "Memory",     "Message", "CP File",
                                        "CP Header", "CP Version", "CP Data"};

// The smallest window that shows a whole 80x24 host screen in the default
// font (10x20 pixel cells).
constexpr SIZE kWholeHostScreen = {800, 480};

// A desktop's window keeps the device's size; where that is too small for a
// host screen, the person is told once how to see one whole.
void Tell_how_a_whole_host_screen_shows() {
  const qx::display::Backend* display = qx::display::Chosen();
  if (!display || std::strcmp(display->Name(), "sdl") != 0) return;
  const SIZE size = display->ScreenSize();
  if (size.cx >= kWholeHostScreen.cx && size.cy >= kWholeHostScreen.cy) return;
  Tell_on_stderr("The window shows the device's screen of " + std::to_string(size.cx) + "x" +
                 std::to_string(size.cy) + " pixels, less than an 80x24 host screen: QX_SCREEN=" +
                 std::to_string(kWholeHostScreen.cx) + "x" + std::to_string(kWholeHostScreen.cy) +
                 " shows a whole one, and QX_DISPLAY_SCALE=2 shows every pixel twice as large.");
}

// Whether the command line holds a switch directly behind "-" or "/"
// (compared without case over the switch's length).
bool Has_switch(const WCHAR* line, const WCHAR* name) {
  if (!line) return false;
  const size_t length = wcslen(name);
  for (const WCHAR* at = line; *at; ++at) {
    // Only the switch's own length is compared, so "/shutdown" and "-SHUTDOWN" both match and
    // whatever follows the name is not looked at.
    if ((*at == u'-' || *at == u'/') && _wcsnicmp(at + 1, name, length) == 0) return true;
  }
  return false;
}

// A window of the client's class that answers message 1025 with the
// client's identification.
HWND Find_running_client() {
  // The exact title is tried first, then the class alone, which also finds a client whose title
  // differs from the default.
  HWND candidates[] = {FindWindowW(g_pszMainClass, g_pszMainTitle), FindWindowW(g_pszMainClass, nullptr)};
  for (HWND window : candidates) {
    if (!window) continue;
    DWORD_PTR answer = 0;
    // The time limit keeps a hung window from blocking this start for good. A window that does not
    // answer, or answers something else, is passed over for the next candidate.
    if (SendMessageTimeoutW(window, kMsgIdentify, 0, 0, SMTO_ABORTIFHUNG, kIdentifyWaitMs, &answer) &&
        answer == kClientIdentification) {
      return window;
    }
  }
  return nullptr;
}

// The calling thread must own the mutex. The handle is cleared afterwards, so a second call does
// nothing.
void Release_mutex(HANDLE* mutex) {
  if (!*mutex) return;
  ReleaseMutex(*mutex);
  CloseHandle(*mutex);
  *mutex = nullptr;
}

void Log_step(const char* step) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Start-up: %s", step);
}

template <class Interface>
Interface* First_of(DWORD type) {
  // The cast is unchecked, so the type code and Interface must belong together. With nothing
  // loaded for the type the callers get a null pointer and keep it as "not there".
  return static_cast<Interface*>(g_ExtensionManager.FindExtension(type, 0));
}

// Loads the folder's libraries of the given kinds, with only their
// factories registered while it runs.
void Load_kinds(const std::vector<std::pair<DWORD, ExtensionFactory>>& kinds) {
  for (const auto& kind : kinds) g_ExtensionManager.SetFactory(kind.first, kind.second);
  g_ExtensionManager.LoadExtensions(g_pszExtensionDir);
  for (const auto& kind : kinds) g_ExtensionManager.ClearFactory(kind.first);
}

// The command line as an argument list whose first entry names the
// program's folder, as the emulation layers read it.
struct ArgumentList {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;

  // Splits at spaces, and a quote counts only where an argument begins: /url "a b" c gives "/url",
  // "a b" and "c", while /url="a b" is split at its space. An opening quote without a closing one
  // takes the rest of the line. The folder name is always the first entry, even with a null line.
  ArgumentList(const char* first, const WCHAR* line) {
    texts.emplace_back(first);
    const std::u16string all = line ? line : u"";
    size_t at = 0;
    while (at < all.size()) {
      while (at < all.size() && all[at] == u' ') ++at;
      if (at >= all.size()) break;
      size_t end = at;
      std::u16string argument;
      const bool quoted = all[at] == u'"';
      if (quoted) {
        end = all.find(u'"', at + 1);
        if (end == std::u16string::npos) end = all.size();
        argument = all.substr(at + 1, end - at - 1);
        at = end + 1;
      } else {
        end = all.find(u' ', at);
        if (end == std::u16string::npos) end = all.size();
        argument = all.substr(at, end - at);
        at = end;
      }
      texts.push_back(qx::Narrow(argument.c_str()));
    }
    // Collected only when the list of texts is complete: a growing vector moves its strings, and
    // pointers taken earlier would go stale. They are valid only as long as this object lives.
    for (const std::string& text : texts) pointers.push_back(text.c_str());
  }
};

// Window procedure of the menu bar, which stands between the toolbar and the main window. Commands
// go on to the parent, the toolbar is stretched over the whole bar at each size change, and tool
// tips take their text from the view's status icons. The menu hangs on the window only as a
// property, so this procedure has to destroy it.
LRESULT Menu_bar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    if (HMENU menu = static_cast<HMENU>(RemovePropW(window, kMenuProperty))) DestroyMenu(menu);
    return 0;
  }
  if (message == WM_COMMAND) return SendMessageW(GetParent(window), message, wParam, lParam);
  if (message == WM_SIZE) {
    if (HWND commandBar = static_cast<HWND>(GetPropW(window, kCommandBarProperty)))
      MoveWindow(commandBar, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
  }
  if (message == WM_NOTIFY) {
    // The tips of the status indicators' buttons: their states' texts.
    auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    CSablirox* app = Get_app();
    // The application or its view may be missing while the bar exists, at start-up for instance;
    // then the tip keeps the text it came with.
    if (tip && tip->hdr.code == TTN_GETDISPINFOW && app && app->View()) {
      if (const WCHAR* text = app->View()->StatusIcons().TipText(static_cast<int>(tip->hdr.idFrom)))
        tip->lpszText = const_cast<WCHAR*>(text);
    }
    return 0;
  }
  if (message == WM_DESTROY) RemovePropW(window, kCommandBarProperty);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

CSablirox* Get_app() { return g_pApp; }

CSablirox::CSablirox(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
    : m_hInstance(instance),
      m_hPrevInstance(previous),
      m_pszCommandLine(commandLine),
      m_nShowCommand(show) {
  // Zeroed, so every session starts without an emulator. The array belongs to this object, while
  // the emulators in it are deleted by Teardown and not by the destructor.
  m_ppEmulators = static_cast<CETNEmulator**>(calloc(kMaxSessions, sizeof(CETNEmulator*)));
  // The low bit of GetKeyState tells whether Caps Lock is switched on; the high bit would only
  // tell whether the key is held down.
  m_bDesiredCapsLock = m_bInitialCapsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
  if (m_bInitialCapsLock) m_wModifierKeys |= kCapsLockBit;
  m_bFirstInstance = TRUE;
  Hook_app_created(InitWebConnections());
  // The platform's display has no orientation of its own to keep.
  m_nSavedOrientation = -1;
}

CSablirox::~CSablirox() {
  free(m_ppEmulators);
  free(m_pszCommandLineCopy);
}

// Any number may be passed: one out of range, or a call after Teardown has freed the array, gives
// null just like a session without an emulator.
CETNEmulator* CSablirox::Emulator(int session) const {
  return m_ppEmulators && session >= 0 && session < kMaxSessions ? m_ppEmulators[session] : nullptr;
}

// Hands the copy over to the caller, who must release it with free, as _wcsdup made it. A second
// call gives null until Run makes a new copy.
WCHAR* CSablirox::TakeCommandLineCopy() {
  WCHAR* copy = m_pszCommandLineCopy;
  m_pszCommandLineCopy = nullptr;
  return copy;
}

BOOL CSablirox::RegisterWindowClasses(HINSTANCE instance) {
  if (!g_pszMainClass || !g_pszTerminalClass) return FALSE;
  WNDCLASSW main = {};
  main.style = CS_HREDRAW | CS_VREDRAW;
  main.lpfnWndProc = Main_wnd_proc;
  main.hInstance = instance;
  main.hbrBackground = static_cast<HBRUSH>(GetStockObject(g_nBackgroundBrush));
  main.lpszClassName = g_pszMainClass;
  WNDCLASSW terminal = {};
  terminal.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC;
  terminal.lpfnWndProc = Terminal_wnd_proc;
  terminal.hInstance = instance;
  terminal.lpszClassName = g_pszTerminalClass;
  if (!RegisterClassW(&main)) return FALSE;
  // Both classes are registered or neither is: a main class left behind would make a later attempt
  // in the same process fail. Teardown unregisters only when the flag below was set.
  if (!RegisterClassW(&terminal)) {
    UnregisterClassW(g_pszMainClass, instance);
    return FALSE;
  }
  m_bClassesRegistered = TRUE;
  return TRUE;
}

// Applies the configured taskbar mode and records the outcome in three flags that LayoutWindows
// and Teardown go by. Modes 1 and 4 restrict the taskbar, 2 and 5 hide it, and other modes from 1
// up show it normally. Below 1 the taskbar is not touched and only its present state is noted.
// Without a device extension nothing is done and the flags keep their values.
void CSablirox::SetUpTaskbar() {
  if (!g_pDeviceExtension) return;
  const int registered = g_pDeviceExtension->RegisterWithTaskbarService(m_hMainWnd);
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "RegisterWithTaskbarService returned %d", registered);
  const int mode = Taskbar_mode();
  if (mode < 1) {
    m_bHidTaskbar = Is_taskbar_hidden();
    m_bLockedTaskbar = Is_taskbar_restricted();
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Leave taskbar alone - m_bHidTaskbar %d, m_bLockedTaskbar %d",
               m_bHidTaskbar, m_bLockedTaskbar);
    }
    m_bLeaveTaskbarAlone = TRUE;
  } else {
    m_bLeaveTaskbarAlone = FALSE;
    int shown;
    if (mode == 1 || mode == 4) {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "ShowTaskbar( TELNET_SHOWTASKBAR_SPECIAL )");
      shown = Show_taskbar(1);
      m_bLockedTaskbar = TRUE;
    } else if (mode == 2 || mode == 5) {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "ShowTaskbar( TELNET_SHOWTASKBAR_HIDDEN )");
      shown = Show_taskbar(2);
      m_bHidTaskbar = TRUE;
    } else {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "ShowTaskbar( TELNET_SHOWTASKBAR_NORMAL )");
      shown = Show_taskbar(0);
    }
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "ShowTaskbar result %d", shown);
  }
  // Also reached when the taskbar is left alone but was found restricted, so the main window gets
  // the style in both cases.
  if (m_bLockedTaskbar) {
    SetWindowLongW(m_hMainWnd, GWL_STYLE,
                   static_cast<LONG>(GetWindowLongW(m_hMainWnd, GWL_STYLE) | kLockedTaskbarStyle));
  }
}

// Makes the hidden bar at the lower edge of the parent. On success the menu belongs to the bar
// window, which destroys it with itself; when null is returned it still belongs to the caller, as
// CreateMenuBar shows.
HWND Create_menu_bar_window(HINSTANCE instance, HWND parent, HMENU menu) {
  WNDCLASSW known;
  // The class is registered only once per process, since registering the same name again would
  // fail.
  if (!GetClassInfoW(instance, kMenuBarClass, &known)) {
    WNDCLASSW bar = {};
    bar.lpfnWndProc = Menu_bar_proc;
    bar.hInstance = instance;
    bar.lpszClassName = kMenuBarClass;
    if (!RegisterClassW(&bar)) return nullptr;
  }
  RECT client;
  GetClientRect(parent, &client);
  HWND bar = CreateWindowExW(0, kMenuBarClass, u"", WS_CHILD, 0, client.bottom - kMenuBarDefaultHeight,
                             client.right, kMenuBarDefaultHeight, parent, nullptr, instance, nullptr);
  if (bar && menu) SetPropW(bar, kMenuProperty, menu);
  return bar;
}

HWND CSablirox::CreateMenuBar(HINSTANCE instance, HWND mainWindow, DWORD) {
  HMENU menu = LoadMenuW(Get_resource_module(), MAKEINTRESOURCEW(IDR_MENU_BAR));
  HWND bar = Create_menu_bar_window(instance, mainWindow, menu);
  if (!bar) {
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  InitCommonControls();
  RECT size;
  GetClientRect(bar, &size);
  HWND commandBar = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"",
                                    WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT | CCS_NORESIZE |
                                        CCS_NOPARENTALIGN | CCS_NODIVIDER,
                                    0, 0, size.right, size.bottom, bar, nullptr, instance, nullptr);
  // The toolbar is optional: without it the bar is still returned, and CreateWindows skips the
  // status bitmaps.
  if (commandBar) {
    // A toolbar has to know the size of the button structure before the first button is added.
    SendMessageW(commandBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SetPropW(bar, kCommandBarProperty, commandBar);
  }
  m_hCommandBar = commandBar;
  return bar;
}

// Creates the main window, menu bar, terminal window, view and on-screen keyboard, in that order,
// since each needs one made before it. Only the main window, the terminal window and the view are
// required. After FALSE the windows made so far still exist, and Run destroys them.
BOOL CSablirox::CreateWindows(HINSTANCE instance, int show) {
  m_hMainWnd = CreateWindowExW(0, g_pszMainClass, g_pszMainTitle, WS_CLIPCHILDREN, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                               instance, nullptr);
  if (!m_hMainWnd) return FALSE;
  g_hMainWnd = m_hMainWnd;
  // Lets code that has only the window handle get back to this object; the terminal window gets
  // the same pointer further down.
  SetWindowLongPtrW(m_hMainWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  RECT client;
  GetClientRect(m_hMainWnd, &client);
  SetUpTaskbar();

  WCHAR face[LF_FACESIZE] = {};
  if (HDC dc = GetDC(m_hMainWnd)) {
    // The callback leaves the chosen face name in the buffer. It starts out empty, so finding no
    // font gives an empty name and not random characters.
    EnumFontFamiliesW(dc, nullptr, Font_enum_proc, reinterpret_cast<LPARAM>(face));
    ReleaseDC(m_hMainWnd, dc);
  }
  Wide_to_narrow(m_szChosenFont, face, sizeof m_szChosenFont);
  Set_default_screen_font_face(face);

  m_hMenuBar = CreateMenuBar(instance, m_hMainWnd, 0);
  if (m_hMenuBar) {
    ShowWindow(m_hMenuBar, SW_HIDE);
    if (HMENU menu = static_cast<HMENU>(GetPropW(m_hMenuBar, kMenuProperty)))
      m_hOptionsMenu = GetSubMenu(menu, 0);
    if (m_hOptionsMenu) {
      // Both items go directly before Exit, so the second lands between the first and Exit: About,
      // separator, Exit.
      InsertMenuW(m_hOptionsMenu, kCmdExit, MF_BYCOMMAND | MF_STRING, kCmdAbout, u"&About");
      InsertMenuW(m_hOptionsMenu, kCmdExit, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    }
    InvalidateRect(m_hMenuBar, nullptr, TRUE);
  }
  UpdateOptionsCheckMark();

  m_hTerminalWnd = CreateWindowExW(0, g_pszTerminalClass, g_pszTerminalTitle,
                                   WS_CHILD | WS_CLIPCHILDREN, 0, 0, client.right, client.bottom,
                                   m_hMainWnd, nullptr, instance, nullptr);
  if (!m_hTerminalWnd) return FALSE;
  g_hTerminalWnd = m_hTerminalWnd;
  m_pView = new (std::nothrow) CScreenView(&m_hInstance, m_hTerminalWnd);
  // A view without its planes is useless, so it is deleted at once and the pointer cleared;
  // Teardown may then delete it again without harm.
  if (!m_pView || !m_pView->InitPlanes()) {
    delete m_pView;
    m_pView = nullptr;
    return FALSE;
  }

  ShowWindow(m_hMainWnd, show);
  UpdateWindow(m_hMainWnd);
  Hook_window_created(&m_wModifierKeys);
  UpdateCursorType();
  g_pActiveView = m_pView;
  if (m_hCommandBar) m_pView->StatusIcons().AddCommandBarBitmaps(m_hCommandBar);
  // The icons that would stand in the screen's corner get a band of the
  // main window beside the terminal (LayoutWindows): they cover no host cell.
  m_pView->StatusIcons().SetBand(m_hMainWnd, RECT{});
  m_pView->StatusIcons().Update(g_pSettings, 0);

  m_pOnScreenKeyboard = new (std::nothrow) COnScreenKeyboard;
  // A keyboard that cannot be created does not stop the start. The pointer stays null, and
  // LayoutWindows tests for that.
  if (m_pOnScreenKeyboard && !m_pOnScreenKeyboard->Create(m_hTerminalWnd, kKeyboardFile)) {
    delete m_pOnScreenKeyboard;
    m_pOnScreenKeyboard = nullptr;
  }
  SetWindowLongPtrW(m_hTerminalWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(m_hTerminalWnd, SW_SHOW);
  SetFocus(m_hTerminalWnd);
  InitSip();
  return TRUE;
}

// Starts from the main window's client area and cuts strips off it: the menu bar, then the input
// panel or the on-screen keyboard, then the band of status icons. The terminal window gets what is
// left. With 480 pixels of height, a bar of 26 and a band of 16 at the bottom, the terminal keeps
// 438. Call it after anything that shows, hides or resizes one of these parts.
void CSablirox::LayoutWindows(UINT settingChange) {
  // Nothing to lay out once the windows are going (the status icons' last
  // changes come then).
  if (m_bInLayout || !m_hTerminalWnd || !IsWindow(m_hMainWnd) || !IsWindow(m_hTerminalWnd)) return;
  // Moving windows sends size messages, which can lead back here before this pass is done; the
  // flag makes such a nested call return.
  m_bInLayout = TRUE;
  if (m_bForeground) {
    const bool hidden = Is_taskbar_hidden() != 0;
    if (m_bHidTaskbar && !hidden) {
      // When the taskbar is to be left alone, the flag follows what others did to it; otherwise
      // the taskbar is put back into the state the flag asks for. The opposite case below works
      // the same way.
      if (m_bLeaveTaskbarAlone) m_bHidTaskbar = FALSE;
      else Show_taskbar(2);
    } else if (!m_bHidTaskbar && hidden) {
      if (m_bLeaveTaskbarAlone) m_bHidTaskbar = TRUE;
      else Show_taskbar(m_bLockedTaskbar ? 1 : 0);
    }
    if (m_pView) m_pView->StatusIcons().SetNotifyIconsUsable(Is_taskbar_hidden() == 0);
  }
  RECT frame = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // A visible taskbar must not be covered, so the work area replaces the whole screen. If the call
  // fails, the screen size set above stays in use.
  if (!m_bHidTaskbar) SystemParametersInfoW(SPI_GETWORKAREA, 0, &frame, 0);
  RECT current;
  GetWindowRect(m_hMainWnd, &current);
  // Setting an unchanged position would only cause needless messages and painting.
  if (!EqualRect(&current, &frame)) {
    SetWindowPos(m_hMainWnd, HWND_NOTOPMOST, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOACTIVATE);
  }
  RECT area;
  GetClientRect(m_hMainWnd, &area);
  const bool barVisible = MenuBarVisible();
  if (barVisible) {
    RECT bar;
    GetWindowRect(m_hMenuBar, &bar);
    int height = bar.bottom - bar.top;
    // A height outside 17 to 77 is not believed: a bar that reports 0, for example, is counted as
    // 26.
    if (height < kMenuBarMinimumHeight || height > kMenuBarMaximumHeight) height = kMenuBarDefaultHeight;
    area.bottom -= height;
    m_nMenuBarHeight = height;
  }
  UpdateSipButton();
  MoveSipToDefaultPosition(barVisible ? m_nMenuBarHeight : 0);

  RECT panel = {};
  int panelShown = 0;
  // Without a setting given by the caller the panel is asked about as if its own setting had
  // changed, so each layout gets a fresh answer.
  CheckSipInfo(settingChange ? settingChange : kSipSettingChanged, &panel, &panelShown);
  // The system's input panel wins over the client's own keyboard. Its window is only hidden and
  // m_bKeyboardShown stays set, so the keyboard comes back at the first layout after the panel has
  // gone.
  if (panelShown && panel.bottom > panel.top) {
    area.bottom -= panel.bottom - panel.top;
    if (m_pOnScreenKeyboard && m_pOnScreenKeyboard->Window())
      ShowWindow(m_pOnScreenKeyboard->Window(), SW_HIDE);
  } else if (m_bKeyboardShown) {
    if (!m_pOnScreenKeyboard || !m_pOnScreenKeyboard->Window()) {
      m_bKeyboardShown = FALSE;
    } else {
      HWND keyboard = m_pOnScreenKeyboard->Window();
      RECT keyRect;
      GetWindowRect(keyboard, &keyRect);
      const int height = keyRect.bottom - keyRect.top;
      area.bottom -= height;
      RECT main;
      GetWindowRect(m_hMainWnd, &main);
      int top = main.bottom - height;
      if (barVisible) {
        RECT bar;
        GetWindowRect(m_hMenuBar, &bar);
        // The keyboard sits at the lower edge, or on top of the menu bar when that is visible.
        // With the main window ending at 480, a bar starting at 454 and a keyboard 150 high, 330
        // becomes 304.
        if (top > bar.top - height) top = bar.top - height;
      }
      POINT origin = {0, top};
      ScreenToClient(m_hMainWnd, &origin);
      MoveWindow(keyboard, 0, origin.y, area.right, height, TRUE);
      ShowWindow(keyboard, SW_SHOWNA);
      InvalidateRect(keyboard, nullptr, TRUE);
      UpdateWindow(keyboard);
    }
  }

  if (m_pView) {
    CStatusIcons& icons = m_pView->StatusIcons();
    const int height = icons.BandHeight();
    RECT band{};
    // The band is given only when some height is left for the terminal; otherwise the empty
    // rectangle tells the icons that they have none.
    if (height > 0 && area.bottom - area.top > height) {
      band = area;
      if (icons.BandAtBottom()) {
        // Assigned from right to left: the area is shortened first, and its new end is where the
        // band begins. An area ending at 454 with a band of 16 ends at 438, and the band covers
        // 438 to 454.
        band.top = area.bottom -= height;
      } else {
        band.bottom = area.top += height;
      }
    }
    icons.SetBand(m_hMainWnd, band);
  }

  RECT terminal;
  GetWindowRect(m_hTerminalWnd, &terminal);
  POINT topLeft = {terminal.left, terminal.top};
  ScreenToClient(m_hMainWnd, &topLeft);
  // The terminal is moved and repainted only when its rectangle really differs, so repeated
  // layouts cost little and do not flicker.
  if (topLeft.x != area.left || topLeft.y != area.top ||
      terminal.right - terminal.left != area.right - area.left ||
      terminal.bottom - terminal.top != area.bottom - area.top) {
    MoveWindow(m_hTerminalWnd, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    if (m_pView) m_pView->SetFontSize(m_pView->GetFontSize());
    Move_screen_to_cursor();
    InvalidateRect(m_hMainWnd, nullptr, TRUE);
  }
  m_bInLayout = FALSE;
}

void CSablirox::LoadSplashIcon() {
  // A bitmap already loaded is kept; loading again would lose the handle that Teardown has to
  // delete.
  if (m_hSplashBitmap) return;
  m_hSplashBitmap = LoadBitmapW(Get_resource_module(), MAKEINTRESOURCEW(IDB_SPLASH));
  if (m_hSplashBitmap) {
    m_bSplashShown = TRUE;
    InvalidateRect(m_hMainWnd, nullptr, TRUE);
  }
}

void CSablirox::LoadSplashImage() {
  if (!m_hSplashBitmap) return;
  WCHAR path[MAX_PATH];
  StringCchPrintfW(path, MAX_PATH, u"%hs\\Qxb.sbx", g_pszInstallFolder ? g_pszInstallFolder : "");
  // The image file is optional, and without it the built-in bitmap stays on the screen.
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
  HDC dc = GetDC(m_hMainWnd);
  // After a failed load the handle is cleared, because Run takes any non-null handle as an image
  // to show.
  if (!Load_bmp_file(dc, path, &m_hSplashImage)) m_hSplashImage = nullptr;
  ReleaseDC(m_hMainWnd, dc);
}

// Waits only for what is left since the splash appeared: after 700 ms of loading, a wait for 1000
// takes another 300, in steps of 50. No messages are handled meanwhile, so whatever should be
// visible must be painted before the call.
void CSablirox::WaitSinceSplash(DWORD milliseconds) {
  while (GetTickCount() - m_dwSplashStart < milliseconds) Sleep(kSplashStepMs);
}

// Looks for a client that already runs and decides whether this start goes on. Zero (kRunNormal)
// means there is none and Run continues; any other value ends this start. Run must hold the
// start-up mutex here, so that two starts cannot both find nobody.
int CSablirox::HandOverToRunningClient() {
  const bool shutdown = Has_switch(m_pszCommandLine, u"shutdown");
  HWND running = Find_running_client();
  const std::string device = "the device " + qx::fs::DeviceRoot();
  if (running) {
    m_bFirstInstance = FALSE;
    if (shutdown) {
      PostMessageW(running, g_uMsgAgentShutdown, 0, 0);
      // Both requests are posted and not waited for, so the other client may still be closing when
      // this start ends.
      PostMessageW(running, WM_SABLIROX_TERMINATE, 0, 0);
      Tell_on_stderr("The client running on " + device + " was asked to close.");
      return kRunShutdownDelivered;
    } else {
      ShowWindow(running, SW_SHOW);
      SetForegroundWindow(running);
      // The running client learns only that another start was made: what
      // this start asked for is said not to be done, and how to get it.
      const StartSwitch asked = Parse_start_switch(m_pszCommandLine);
      std::string unused;
      if (asked.kind != StartSwitch::NONE) {
        unused = std::string(asked.kind == StartSwitch::PROFILE ? " Its /profile " : " Its /url ") +
                 qx::NarrowUtf8(asked.value.c_str()) + " was not used: " +
                 (asked.kind == StartSwitch::PROFILE ? "connect to it in the running client (Ctrl+], Connect), or " : "") +
                 "close that client first (Sablirox /shutdown) and start again.";
      }
      Tell_on_stderr("A client already runs on " + device +
                     " (in its own window or terminal), so this start ends there." + unused);
    }
    return kRunHandedOver;
  }
  if (shutdown) Tell_on_stderr("No client runs on " + device + "; there is nothing to close.");
  // A shutdown request ends here even when there was nobody to close; otherwise asking for a
  // shutdown would start a client.
  return shutdown ? kRunHandedOver : kRunNormal;
}

// Loaded on its own before the windows are created, because SetUpTaskbar already needs it. The
// power time-outs are saved here so that Teardown can restore them.
void CSablirox::LoadDeviceExtension() {
  Load_kinds({{EXTENSION_DEVICE, Create_device_interface}});
  g_pDeviceExtension = First_of<CDeviceExtensionInterface>(EXTENSION_DEVICE);
  if (g_pDeviceExtension) g_pDeviceExtension->SaveDefaultPowerTimeouts();
}

// Looks for the SSL and SSH libraries at the paths the registry names, then searches the extension
// folder for whichever of the two is still missing, and last loads the peripheral kinds from that
// folder. A kind for which nothing was found leaves its global pointer null.
void CSablirox::LoadOtherExtensions() {
  const DWORD types[] = {EXTENSION_SSL, EXTENSION_SSH};
  const ExtensionFactory factories[] = {Create_ssl_interface, Create_ssh_interface};
  for (int i = 0; i < 2; ++i) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kExtensionRegistryKeys[i], 0, KEY_READ, &key) != ERROR_SUCCESS)
      continue;
    // Zeroed and one character longer than the read may fill, because a registry string need not
    // come with a terminator.
    WCHAR path[kExtensionPathBytes / sizeof(WCHAR) + 1] = {};
    DWORD type = 0;
    DWORD size = kExtensionPathBytes;
    const LONG read =
        RegQueryValueExW(key, u"ExtensionDllPath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    // A missing value or one of another type is no error: the folder search below gets its turn
    // for that kind.
    if (read != ERROR_SUCCESS || type != REG_SZ) continue;
    g_ExtensionManager.SetFactory(types[i], factories[i]);
    g_ExtensionManager.LoadExtension(path);
    g_ExtensionManager.ClearFactory(types[i]);
  }
  std::vector<std::pair<DWORD, ExtensionFactory>> missing;
  for (int i = 0; i < 2; ++i) {
    if (!g_ExtensionManager.FindExtension(types[i], 0)) missing.push_back({types[i], factories[i]});
  }
  if (!missing.empty()) Load_kinds(missing);
  g_pSslExtension = First_of<CSslExtensionInterface>(EXTENSION_SSL);
  g_pSshExtension = First_of<CSshExtensionInterface>(EXTENSION_SSH);

  std::vector<std::pair<DWORD, ExtensionFactory>> others = {{EXTENSION_SCANNER, Create_scanner_interface}};
  // Asked for only when the settings enable it; otherwise no factory for network extensions is
  // registered while the folder is loaded.
  if (Network_extension_enabled()) others.push_back({EXTENSION_NETWORK, Create_network_interface});
  others.push_back({EXTENSION_MSR, Create_msr_interface});
  others.push_back({EXTENSION_PRINTER, Create_printer_interface});
  others.push_back({EXTENSION_RFID, Create_rfid_interface});
  Load_kinds(others);
  g_pScannerExtension = First_of<CScannerExtensionInterface>(EXTENSION_SCANNER);
  g_pNetworkExtension = First_of<CNetworkExtensionInterface>(EXTENSION_NETWORK);
  g_pMsrExtension = First_of<CMsrExtensionInterface>(EXTENSION_MSR);
  g_pPrinterExtension = First_of<CPrinterExtensionInterface>(EXTENSION_PRINTER);
  g_pRfidExtension = First_of<CRfidExtensionInterface>(EXTENSION_RFID);
}

void CSablirox::LoadNetworkExtension() {
  Load_kinds({{EXTENSION_NETWORK, Create_network_interface}});
  g_pNetworkExtension = First_of<CNetworkExtensionInterface>(EXTENSION_NETWORK);
}

void CSablirox::LoadSpeechEngines() { g_bSpeechAvailable = Load_speech_engines(m_hMainWnd) ? 1 : 0; }

// Passes the command line to the emulation layers and turns a failure into a message box and
// kRunEmulationFailed. The argument list is a local object, so its pointers hold only for the
// duration of this call.
int CSablirox::SetUpEmulation() {
  char first[kFolderPathSize + 16];
  qx_snprintf(first, sizeof first, "%s\\Sablirox", g_pszConfigFolder ? g_pszConfigFolder : "");
  ArgumentList arguments(first, m_pszCommandLine);
  const int result = Hook_emulation_ready(
      Setup_emulation(static_cast<int>(arguments.pointers.size()), arguments.pointers.data()));
  // Only the low 16 bits are the error code, so a result with nothing but higher bits set counts
  // as success.
  const int code = result & 0xFFFF;
  const std::string why = Take_setup_problem();
  if (code == 0) {
    if (Telnet_non_host_mode()) Tell_on_stderr(kNoHostNotice);
    Tell_how_a_whole_host_screen_shows();
    return kRunNormal;
  }
  WCHAR text[128];
  // The table names codes up to 6, code 7 has its own text, and others are shown as a number: 3
  // reads "CP File", 9 reads "9".
  if (code < static_cast<int>(std::size(kSetupErrors))) {
    StringCchPrintfW(text, std::size(text), u"Emulation setup failed\n Error: %hs", kSetupErrors[code]);
  } else if (code == 7) {
    StringCchPrintfW(text, std::size(text), u"Emulation setup failed\n Error: %hs", "TCP/IP");
  } else {
    StringCchPrintfW(text, std::size(text), u"Emulation setup failed\n Error: %d", code);
  }
  std::u16string shown = text;
  if (!why.empty()) shown += u"\n\n" + qx::WidenUtf8(why);
  Tell_problem_box(m_hMainWnd, shown.c_str(), u"Program Terminated.", MB_OK);
  return kRunEmulationFailed;
}

int CSablirox::CreateEmulators() {
  for (int session = 0; session < g_nSessionCount; ++session) {
    m_ppEmulators[session] = new (std::nothrow) CETNEmulator(m_hMainWnd, session);
    if (!m_ppEmulators[session]) {
      // Running out of memory only lowers the number of sessions: if the third emulator fails, the
      // count becomes 2 and sessions 0 and 1 remain. Only a client without any session is given
      // up.
      g_nSessionCount = session;
      break;
    }
  }
  if (g_nSessionCount == 0 || !m_ppEmulators[0]) {
    Tell_problem_box(m_hMainWnd, u"Emulation setup failed\n Error: creating emulation objects.",
                     u"Program Terminated.", MB_OK);
    // The emulation was set up successfully before this call, and Run returns early now, so it has
    // to be shut down here.
    Shutdown_emulation();
    return kRunNoEmulators;
  }
  g_pActiveEmulator = m_ppEmulators[0];
  return kRunNormal;
}

void CSablirox::BindAllKeys() {
  if (Keys_left_to_system()) return;
  m_hCoreLibrary = LoadLibraryW(u"COREDLL.DLL");
  if (m_hCoreLibrary)
    m_pfnAllKeys = reinterpret_cast<BOOL (*)(BOOL)>(GetProcAddress(m_hCoreLibrary, "AllKeys"));
  // When the function is missing or refuses, the library is released at once, so a loaded library
  // afterwards means that the keys really are bound.
  if (!m_pfnAllKeys || !m_pfnAllKeys(TRUE)) ReleaseAllKeys();
}

// Gives the keys back before the library goes, since the function's address is no longer valid
// once it is freed. Both members are cleared, so calling it again does nothing.
void CSablirox::ReleaseAllKeys() {
  if (m_pfnAllKeys) m_pfnAllKeys(FALSE);
  m_pfnAllKeys = nullptr;
  if (m_hCoreLibrary) FreeLibrary(m_hCoreLibrary);
  m_hCoreLibrary = nullptr;
}

// Runs the client from the single-instance check to the end of the main loop. Each start-up step
// relies on those before it, and the first one that fails returns its own code. What is still
// allocated after an early return, such as extensions and the view, is left to Teardown.
int CSablirox::Run() {
  // The mutex covers the time between looking for a running client and having a window that others
  // can find. Without it, two starts at the same moment would both see nobody and both go on.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kStartupMutexName);
  if (!mutex) {
    // Without it a second client would run beside this one unnoticed.
    const std::string text = "This client cannot take the lock that keeps a second client of the device " +
                             qx::fs::DeviceRoot() + " from starting (error " + std::to_string(GetLastError()) +
                             "; is the folder read-only?), so it does not start.";
    Tell_problem_box(nullptr, qx::WidenUtf8(text).c_str(), u"Sablirox", MB_OK | MB_ICONERROR);
    return kRunNoInstanceLock;
  }
  if (WaitForSingleObject(mutex, kStartupMutexWaitMs) != WAIT_OBJECT_0) {
    CloseHandle(mutex);
    Tell_on_stderr("Another client of the device " + qx::fs::DeviceRoot() + " is still starting; this one ends.");
    return kRunHandedOver;
  }
  if (const int handedOver = HandOverToRunningClient()) {
    Release_mutex(&mutex);
    // Closing the running client was what was asked, and it was done.
    return handedOver == kRunShutdownDelivered ? kRunNormal : handedOver;
  }
  // No client runs, but the one before may still be closing: the log is
  // this client's once that one has gone.
  if (!Holds_instance_lock()) {
    if (Take_instance_lock(kStartupMutexWaitMs)) {
      Release_log_file();
    } else {
      Tell_on_stderr("Another client of the device " + qx::fs::DeviceRoot() +
                     " has not ended; this one runs without writing its log.");
    }
  }
  Log_step("window classes");
  if (!m_hPrevInstance && !RegisterWindowClasses(m_hInstance)) {
    Release_mutex(&mutex);
    return kRunNoClasses;
  }
  Log_step("host configuration");
  Load_active_host_configuration();
  Log_step("device extension");
  LoadDeviceExtension();
  Log_step("windows");
  if (!CreateWindows(m_hInstance, m_nShowCommand)) {
    // The child goes before its parent, and all handles are cleared so that later code does not
    // use destroyed windows.
    if (m_hTerminalWnd) DestroyWindow(m_hTerminalWnd);
    if (m_hMainWnd) DestroyWindow(m_hMainWnd);
    m_hTerminalWnd = m_hMainWnd = nullptr;
    g_hTerminalWnd = nullptr;
    g_hMainWnd = nullptr;
    Release_mutex(&mutex);
    return kRunNoWindows;
  }
  // From here on a waiting start finds this client's main window, so the mutex has done its work.
  // The slow loading below no longer holds other starts up.
  Release_mutex(&mutex);
  // What the start-up read of the registry found wrong, now that a window
  // can own the box.
  Tell_registry_problems(m_hMainWnd);

  LoadSplashIcon();
  // Paints the splash now, because the loading that follows does not handle messages.
  UpdateWindow(m_hMainWnd);
  m_dwSplashStart = GetTickCount();
  // While the splash shows: the session's first beep would wait for it.
  Look_for_sound_device();
  Log_step("extensions");
  LoadOtherExtensions();
  Log_step("speech");
  LoadSpeechEngines();
  Hook_extensions_loaded(g_bSpeechAvailable);
  g_pUsageStatistics = new (std::nothrow) CUsageStatistics(g_nHighestSession + 1);

  WaitSinceSplash(kSplashMinimumMs);
  LoadSplashImage();
  if (m_hSplashImage) {
    InvalidateRect(m_hMainWnd, nullptr, TRUE);
    UpdateWindow(m_hMainWnd);
    m_dwSplashStart -= kSplashMinimumMs;
  }
  // A start that stops here frees the statistics: the next start in the
  // process makes its own.
  const auto stop = [](int failed) {
    delete g_pUsageStatistics;
    g_pUsageStatistics = nullptr;
    return failed;
  };
  Log_step("emulation");
  // Zero means success, so the variable exists only to carry a failure out through stop.
  if (const int failed = SetUpEmulation()) return stop(failed);
  Log_step("emulators");
  if (const int failed = CreateEmulators()) return stop(failed);
  Log_step("voice engine");
  g_pVoiceEngineClient = new (std::nothrow) CVoiceEngineClient;
  // A client that was created but is not ready counts as none, so later code needs to test only
  // the pointer.
  if (g_pVoiceEngineClient && !g_pVoiceEngineClient->IsReady()) {
    g_pVoiceEngineClient->Close();
    delete g_pVoiceEngineClient;
    g_pVoiceEngineClient = nullptr;
  }
  g_bVoiceAvailable = g_pVoiceEngineClient ? 1 : 0;
  BindAllKeys();
  Log_step("key tables and host profiles");
  Load_keymap_files();
  Load_unicode_value_files();
  Load_host_profiles();
  // Set once the host profiles are loaded and before the scripts are, so that the lookup has
  // profiles to find when scripts are read.
  Set_script_host_lookup(Script_host_profile_exists);
  // Frees the copy of an earlier run in the same process; nobody may have taken it.
  free(m_pszCommandLineCopy);
  m_pszCommandLineCopy = m_pszCommandLine ? _wcsdup(m_pszCommandLine) : nullptr;
  Load_serial_printer_settings(g_pSettings);
  WaitSinceSplash(kTerminalDelayMs);

  // Posted and not sent: these messages wait in the queue until messages are next handled, when
  // more of the start-up is done.
  PostMessageW(m_hMainWnd, kMsgStartTimers, 0, 0);
  if (Keyboard_at_startup() == 1) PostMessageW(g_hMainWnd, WM_COMMAND, kCmdEmulationKeyboard, 0);
  if (Keyboard_at_startup() == 2) PostMessageW(g_hMainWnd, WM_COMMAND, kCmdNumericKeyboard, 0);
  Log_step("active session");
  ActivateSession(g_nActiveSession);
  ShowSipOnFocus();
  SetForegroundState(1);
  Log_step("scripts and monitor");
  WCHAR scripts[MAX_PATH];
  StringCchPrintfW(scripts, MAX_PATH, u"%hs\\%hs", g_pszConfigFolder ? g_pszConfigFolder : "", kScriptsFile);
  Load_scripts_file(scripts, 1);
  Monitor_server_start();
  if (g_pTextToSpeech) PostMessageW(g_hMainWnd, kMsgSpeechAvailable, 0, 0);
  Turn_scanner_on(0);
  if (Cursor_type_display_off() && m_pView) {
    m_pView->SetCursorType(kCursorTypeBar, FALSE);
    UpdateCursorType();
  }

  RunMainLoop();

  // From here the run is taken down while its windows and objects may still exist: input and
  // monitor first, then the scripts, then the host profiles and the emulation. Freeing the scripts
  // is also what saves changed persistent variables.
  Turn_scanner_off(0);
  Monitor_server_stop();
  Free_all_scripts();
  Drop_script_captures();
  LoseForeground();
  ReleaseAllKeys();
  delete g_pUsageStatistics;
  g_pUsageStatistics = nullptr;
  Free_host_profiles();
  Shutdown_emulation();
  // Only the global pointers are dropped here; the view and the emulators themselves are deleted
  // in Teardown.
  g_pActiveView = nullptr;
  g_pActiveEmulator = nullptr;
  return kRunNormal;
}

// Handles messages until a handler clears m_bRunning or the quit message arrives. The first is the
// regular end; the second, with m_bRunning still set, means that the shutdown code has not run and
// has to be made up for below.
void CSablirox::RunMainLoop() {
  Log_step("main loop");
  m_bRunning = TRUE;
  MSG message;
  // Keys typed and host data that came are taken as soon as the messages
  // before them are, not at the idle timer's next tick.
  qx::window::IdleHandler previous = qx::window::SetIdleHandler([this](LONG) {
    // A change of cursor type that was put off is made now, when no message is waiting.
    if (m_bCursorTypeOwed) UpdateCursorType();
    RunDueIdlePass();
    return false;
  });
  for (;;) {
    // True only while the thread waits in GetMessageW, so other code can tell waiting from working
    // on a message.
    m_bMainLoopWaiting = TRUE;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    m_bMainLoopWaiting = FALSE;
    // GetMessageW returns -1 for an error, so its result must not be tested as a plain true or
    // false; 0 is the quit message.
    if (got < 0) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Main message loop GetMessage() error.");
      continue;
    }
    if (got == 0) break;
    TranslateAndDispatch(&message, m_wModifierKeys);
    if (!m_bRunning) {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Main message loop exiting.");
      break;
    }
  }
  // The handler holds a pointer to this object, so it must not stay installed after the loop.
  qx::window::SetIdleHandler(std::move(previous));
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Main message loop exited.");
  if (m_bRunning) {
    Log_line(LOG_WARNING, LOGMOD_SHELL, "*** Unexpected shutdown!  Disabling all scanner support. ***");
    // Cleared first, so that the shutdown code called below finds no scanner to talk to.
    g_pScannerExtension = nullptr;
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Performing skipped shutdown code.");
    // Called directly, because the loop that would deliver a posted message has ended.
    WndProc(m_hMainWnd, WM_SABLIROX_TERMINATE, 0, 0);
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Skipped shutdown code performed.");
  }
}

// Releases what Run and CreateWindows left: device state first, then emulators and extensions,
// then the view and menus, and the windows and their classes last. Pointers are cleared as they
// are freed, so a start that stopped halfway can be torn down as well.
void CSablirox::Teardown() {
  Log_step("teardown");
  if (g_pDeviceExtension) g_pDeviceExtension->RestoreDefaultPowerTimeouts();
  // Only a taskbar that the client itself changed is shown again. The flags are reset so that
  // later code neither hides nor restores it once more.
  if ((m_bHidTaskbar || m_bLockedTaskbar) && !m_bLeaveTaskbarAlone) {
    Show_taskbar(0);
    m_bLeaveTaskbarAlone = TRUE;
    m_bHidTaskbar = m_bLockedTaskbar = FALSE;
  }
  if (m_pScreenCapture) {
    Close_screen_capture_file(m_pScreenCapture);
    free(m_pScreenCapture);
    m_pScreenCapture = nullptr;
  }
  if (m_hSplashBitmap) DeleteObject(m_hSplashBitmap);
  if (m_hSplashImage) DeleteObject(m_hSplashImage);
  m_hSplashBitmap = m_hSplashImage = nullptr;
  free(m_pszCommandLineCopy);
  m_pszCommandLineCopy = nullptr;
  // The array may be missing, and most of its entries may be null; deleting a null pointer does
  // nothing.
  for (int session = 0; m_ppEmulators && session < kMaxSessions; ++session) {
    delete m_ppEmulators[session];
    m_ppEmulators[session] = nullptr;
  }
  g_pActiveEmulator = nullptr;

  // Takes the global pointer by reference, so that it is null afterwards and nobody calls an
  // extension that was shut down.
  auto shutDown = [](auto*& extension) {
    if (extension) extension->Shutdown();
    extension = nullptr;
  };
  Shutdown_speech_engines();
  Finish_sound_device_look();
  shutDown(g_pMsrExtension);
  shutDown(g_pNetworkExtension);
  shutDown(g_pScannerExtension);
  shutDown(g_pRfidExtension);
  shutDown(g_pSslExtension);
  shutDown(g_pSshExtension);
  shutDown(g_pPrinterExtension);
  g_pDeviceExtension = nullptr;
  if (g_pVoiceEngineClient) {
    g_pVoiceEngineClient->Close();
    delete g_pVoiceEngineClient;
    g_pVoiceEngineClient = nullptr;
  }
  // Lets messages still queued after the shutdowns be handled while the view and the windows
  // exist; five short passes keep this from taking long.
  for (int pass = 0; pass < 5; ++pass) {
    PumpMessages(1);
    Sleep(1);
  }

  free(m_ppEmulators);
  m_ppEmulators = nullptr;
  // Cleared before the view is deleted, so code reached during the deletion does not find a
  // half-destroyed view through it.
  g_pActiveView = nullptr;
  delete m_pView;
  m_pView = nullptr;
  Destroy_terminal_config(g_pSettings);
  RemoveSessionPopups();
  if (m_hScriptMenu) DestroyMenu(m_hScriptMenu);
  if (m_hWebMenu) DestroyMenu(m_hWebMenu);
  m_hScriptMenu = m_hWebMenu = nullptr;
  delete m_pOnScreenKeyboard;
  m_pOnScreenKeyboard = nullptr;
  // The windows may outlive a run that ended early.
  if (IsWindow(m_hMainWnd)) DestroyWindow(m_hMainWnd);
  m_hMainWnd = m_hTerminalWnd = m_hMenuBar = m_hCommandBar = nullptr;
  g_hMainWnd = nullptr;
  g_hTerminalWnd = nullptr;
  // A class can be unregistered only when none of its windows exists any more, so this comes after
  // the windows are destroyed. It also lets a later start in the same process register the classes
  // again.
  if (m_bClassesRegistered) {
    UnregisterClassW(g_pszTerminalClass, m_hInstance);
    UnregisterClassW(g_pszMainClass, m_hInstance);
    UnregisterClassW(kMenuBarClass, m_hInstance);
    m_bClassesRegistered = FALSE;
  }
  Hook_app_teardown(0);
}
