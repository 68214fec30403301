// Message maps: each class lists the messages, commands and notifications
// it handles in a table of its own, chained to its base class's table. A
// handler's type is checked where the table names it.
#pragma once

#include "platform/mfc/object.h"

// Asked of a minimised window for the picture its drag shows; the platform
// sends it to no window of its own.
#ifndef WM_QUERYDRAGICON
#define WM_QUERYDRAGICON 0x0037
#endif

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;

// Messages a parent reflects to the control that sent them
// (ON_NOTIFY_REFLECT): the message plus this base.
#define WM_REFLECT_BASE 0xBC00
// The code of a command query that only asks whether a handler exists.
#define CN_COMMAND_PROBE (-2)

namespace qx::mfc {

using AnyHandler = void (CCmdTarget::*)();
using MessageFn = LRESULT (CCmdTarget::*)(WPARAM, LPARAM);
using NotifyFn = void (CCmdTarget::*)(NMHDR*, LRESULT*);
using UpdateFn = void (CCmdTarget::*)(CCmdUI*);
using TimerFn = void (CCmdTarget::*)(UINT_PTR);
using SizeFn = void (CCmdTarget::*)(UINT, int, int);
using SysCommandFn = void (CCmdTarget::*)(UINT, LPARAM);
using IconFn = HICON (CCmdTarget::*)();
using ActivateFn = void (CCmdTarget::*)(UINT, HWND, BOOL);
using CreateFn = int (CCmdTarget::*)(LPCREATESTRUCTW);
using MouseFn = void (CCmdTarget::*)(UINT, POINT);
using MenuPopupFn = void (CCmdTarget::*)(CMenu*, UINT, BOOL);
using MenuSelectFn = void (CCmdTarget::*)(UINT, UINT, HMENU);
using FocusFn = void (CCmdTarget::*)(CWnd*);
using DropFn = void (CCmdTarget::*)(HDROP);
using KeyFn = void (CCmdTarget::*)(UINT, UINT, UINT);
using ContextMenuFn = void (CCmdTarget::*)(CWnd*, POINT);

// One handler; the entry's signature tells which member is set.
union Handler {
  AnyHandler command;
  MessageFn message;
  NotifyFn notify;
  UpdateFn update;
  TimerFn timer;
  SizeFn size;
  SysCommandFn sysCommand;
  IconFn icon;
  ActivateFn activate;
  CreateFn create;
  MouseFn mouse;
  MenuPopupFn menuPopup;
  MenuSelectFn menuSelect;
  FocusFn focus;
  DropFn drop;
  KeyFn key;
  ContextMenuFn contextMenu;
};

enum class Sig {
  End,
  Command,       // void ()                       WM_COMMAND with a code, ids in a range
  Message,       // LRESULT (WPARAM, LPARAM)      any message
  Notify,        // void (NMHDR*, LRESULT*)       WM_NOTIFY with a code from a control
  UpdateUI,      // void (CCmdUI*)                command state
  Void,          // void ()                       a window message without arguments
  Timer,         // void (UINT_PTR)               WM_TIMER
  Size,          // void (UINT, int, int)         WM_SIZE
  SysCommand,    // void (UINT, LPARAM)           WM_SYSCOMMAND
  Icon,          // HICON ()                      WM_QUERYDRAGICON
  Activate,      // void (UINT, HWND, BOOL)       WM_ACTIVATE: state, the other window, minimised
  Create,        // int (LPCREATESTRUCT)          WM_CREATE: -1 refuses the window
  Mouse,         // void (UINT, POINT)            button and move messages: keys held, client point
  MenuPopup,     // void (CMenu*, UINT, BOOL)     WM_INITMENUPOPUP: the pop-up, its position, system menu
  MenuSelect,    // void (UINT, UINT, HMENU)      WM_MENUSELECT: item, flags, menu
  Focus,         // void (CWnd*)                  WM_SETFOCUS / WM_KILLFOCUS: the other window
  Drop,          // void (HDROP)                  WM_DROPFILES
  Key,           // void (UINT, UINT, UINT)       WM_KEYDOWN / WM_CHAR: key, repeat, flags
  ContextMenu,   // void (CWnd*, POINT)           WM_CONTEXTMENU: the window, screen point
};

struct MessageEntry {
  UINT message;
  UINT code;
  UINT firstId;
  UINT lastId;
  Sig sig;
  Handler handler;
};

struct MessageMap {
  const MessageMap* (*base)();
  const MessageEntry* entries;
};

// A handler in the union member `slot`, its type checked against the
// member's.
template <class Fn, class F>
Handler Slot(Fn Handler::*slot, F f) {
  Handler h;
  h.*slot = static_cast<Fn>(f);
  return h;
}
template <class T>
Handler AsCommand(void (T::*f)()) { return Slot(&Handler::command, f); }
template <class T>
Handler AsMessage(LRESULT (T::*f)(WPARAM, LPARAM)) { return Slot(&Handler::message, f); }
template <class T>
Handler AsNotify(void (T::*f)(NMHDR*, LRESULT*)) { return Slot(&Handler::notify, f); }
template <class T>
Handler AsUpdateUI(void (T::*f)(CCmdUI*)) { return Slot(&Handler::update, f); }
template <class T>
Handler AsTimer(void (T::*f)(UINT_PTR)) { return Slot(&Handler::timer, f); }
template <class T>
Handler AsSize(void (T::*f)(UINT, int, int)) { return Slot(&Handler::size, f); }

template <class T>
Handler AsSysCommand(void (T::*f)(UINT, LPARAM)) { return Slot(&Handler::sysCommand, f); }
template <class T>
Handler AsIcon(HICON (T::*f)()) { return Slot(&Handler::icon, f); }
template <class T>
Handler AsActivate(void (T::*f)(UINT, HWND, BOOL)) { return Slot(&Handler::activate, f); }
template <class T>
Handler AsCreate(int (T::*f)(LPCREATESTRUCTW)) { return Slot(&Handler::create, f); }
template <class T>
Handler AsMouse(void (T::*f)(UINT, POINT)) { return Slot(&Handler::mouse, f); }
template <class T>
Handler AsMenuPopup(void (T::*f)(CMenu*, UINT, BOOL)) { return Slot(&Handler::menuPopup, f); }
template <class T>
Handler AsMenuSelect(void (T::*f)(UINT, UINT, HMENU)) { return Slot(&Handler::menuSelect, f); }
template <class T>
Handler AsFocus(void (T::*f)(CWnd*)) { return Slot(&Handler::focus, f); }
template <class T>
Handler AsDrop(void (T::*f)(HDROP)) { return Slot(&Handler::drop, f); }
template <class T>
Handler AsKey(void (T::*f)(UINT, UINT, UINT)) { return Slot(&Handler::key, f); }
template <class T>
Handler AsContextMenu(void (T::*f)(CWnd*, POINT)) { return Slot(&Handler::contextMenu, f); }

// The command whose handler runs now on this thread (0 outside one), for
// handlers of a range (recent files, the print commands).
UINT CurrentCommandId();

// The first entry of `target`'s tables (most derived first) that takes
// `message` with `code` from `id`; null when none.
const MessageEntry* FindEntry(const MessageMap* map, UINT message, UINT code, UINT id);

}  // namespace qx::mfc

// The state of a command's user interface (menu item, button) that an
// update handler sets.
class CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE) {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
  }
  virtual void SetCheck(int check = 1) { m_nCheck = check; }
  void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(const WCHAR* text) {}
  // Runs the update handler along `target`'s route; without one, a command
  // that nobody handles is disabled when `disableIfNoHandler` is set.
  // TRUE when an update handler ran.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  BOOL m_bEnabled = TRUE;
  BOOL m_bEnableChanged = FALSE;
  int m_nCheck = 0;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Calls the handler of command `id` with notification `code`; TRUE when
  // one was found. With `update` the command's update handler is called
  // instead (FALSE when it has none). With CN_COMMAND_PROBE nothing is
  // called: TRUE tells that a command handler exists.
  virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* update = nullptr);

  static const qx::mfc::MessageMap* GetThisMessageMap();
  virtual const qx::mfc::MessageMap* GetMessageMap() const;

  // Calls a found entry's handler with the message's arguments.
  LRESULT CallHandler(const qx::mfc::MessageEntry& entry, WPARAM wParam, LPARAM lParam);
};

#define DECLARE_MESSAGE_MAP()                                    \
 public:                                                         \
  static const qx::mfc::MessageMap* GetThisMessageMap();         \
  const qx::mfc::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                   \
  const qx::mfc::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
  const qx::mfc::MessageMap* theClass::GetThisMessageMap() {                                     \
    using ThisClass [[maybe_unused]] = theClass;                                                 \
    using TheBaseClass = baseClass;                                                              \
    static const qx::mfc::MessageEntry entries[] = {

#define END_MESSAGE_MAP()                                                  \
  { 0, 0, 0, 0, qx::mfc::Sig::End, {} }                               \
  }                                                                        \
  ;                                                                        \
  static const qx::mfc::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                             \
  }

#define ON_COMMAND(id, fn) {WM_COMMAND, 0, (id), (id), qx::mfc::Sig::Command, qx::mfc::AsCommand<ThisClass>(&ThisClass::fn)},
#define ON_COMMAND_RANGE(first, last, fn) \
  {WM_COMMAND, 0, (first), (last), qx::mfc::Sig::Command, qx::mfc::AsCommand<ThisClass>(&ThisClass::fn)},
#define ON_CONTROL(code, id, fn) \
  {WM_COMMAND, (code), (id), (id), qx::mfc::Sig::Command, qx::mfc::AsCommand<ThisClass>(&ThisClass::fn)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_NOTIFY(code, id, fn) \
  {WM_NOTIFY, static_cast<UINT>(code), (id), (id), qx::mfc::Sig::Notify, qx::mfc::AsNotify<ThisClass>(&ThisClass::fn)},
#define ON_MESSAGE(message, fn) \
  {(message), 0, 0, 0, qx::mfc::Sig::Message, qx::mfc::AsMessage<ThisClass>(&ThisClass::fn)},
#define ON_UPDATE_COMMAND_UI(id, fn) \
  {WM_COMMAND, 0xFFFFFFFFu, (id), (id), qx::mfc::Sig::UpdateUI, qx::mfc::AsUpdateUI<ThisClass>(&ThisClass::fn)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, qx::mfc::Sig::Void, qx::mfc::AsCommand<ThisClass>(&ThisClass::OnDestroy)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, qx::mfc::Sig::Void, qx::mfc::AsCommand<ThisClass>(&ThisClass::OnClose)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, qx::mfc::Sig::Timer, qx::mfc::AsTimer<ThisClass>(&ThisClass::OnTimer)},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, qx::mfc::Sig::Size, qx::mfc::AsSize<ThisClass>(&ThisClass::OnSize)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, qx::mfc::Sig::Void, qx::mfc::AsCommand<ThisClass>(&ThisClass::OnPaint)},
#define ON_WM_SYSCOMMAND() \
  {WM_SYSCOMMAND, 0, 0, 0, qx::mfc::Sig::SysCommand, qx::mfc::AsSysCommand<ThisClass>(&ThisClass::OnSysCommand)},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, 0, qx::mfc::Sig::Icon, qx::mfc::AsIcon<ThisClass>(&ThisClass::OnQueryDragIcon)},
#define ON_WM_ACTIVATE() \
  {WM_ACTIVATE, 0, 0, 0, qx::mfc::Sig::Activate, qx::mfc::AsActivate<ThisClass>(&ThisClass::OnActivate)},
#define ON_NOTIFY_REFLECT(code, fn)                                                                         \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0xFFFFFFFFu, qx::mfc::Sig::Notify,           \
   qx::mfc::AsNotify<ThisClass>(&ThisClass::fn)},
#define ON_WM_CREATE() {WM_CREATE, 0, 0, 0, qx::mfc::Sig::Create, qx::mfc::AsCreate<ThisClass>(&ThisClass::OnCreate)},
#define QX_ON_MOUSE(message, fn) {(message), 0, 0, 0, qx::mfc::Sig::Mouse, qx::mfc::AsMouse<ThisClass>(&ThisClass::fn)},
#define ON_WM_LBUTTONDOWN() QX_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() QX_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() QX_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() QX_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_MOUSEMOVE() QX_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_INITMENUPOPUP() \
  {WM_INITMENUPOPUP, 0, 0, 0, qx::mfc::Sig::MenuPopup, qx::mfc::AsMenuPopup<ThisClass>(&ThisClass::OnInitMenuPopup)},
#define ON_WM_MENUSELECT() \
  {WM_MENUSELECT, 0, 0, 0, qx::mfc::Sig::MenuSelect, qx::mfc::AsMenuSelect<ThisClass>(&ThisClass::OnMenuSelect)},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, qx::mfc::Sig::Focus, qx::mfc::AsFocus<ThisClass>(&ThisClass::OnSetFocus)},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, qx::mfc::Sig::Focus, qx::mfc::AsFocus<ThisClass>(&ThisClass::OnKillFocus)},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, 0, qx::mfc::Sig::Drop, qx::mfc::AsDrop<ThisClass>(&ThisClass::OnDropFiles)},
#define ON_WM_KEYDOWN() {WM_KEYDOWN, 0, 0, 0, qx::mfc::Sig::Key, qx::mfc::AsKey<ThisClass>(&ThisClass::OnKeyDown)},
#define ON_WM_CHAR() {WM_CHAR, 0, 0, 0, qx::mfc::Sig::Key, qx::mfc::AsKey<ThisClass>(&ThisClass::OnChar)},
#define ON_WM_CONTEXTMENU() \
  {WM_CONTEXTMENU, 0, 0, 0, qx::mfc::Sig::ContextMenu, qx::mfc::AsContextMenu<ThisClass>(&ThisClass::OnContextMenu)},
