/*
 * Finds and calls the handlers that classes list in their message maps. A command enters through
 * OnCmdMsg, which has FindEntry search the object's own table and then each base table, and hands
 * the entry found to CallHandler, where the entry's signature decides how the two message words
 * are unpacked. Update handlers travel the same path, with the CCmdUI carried in lParam.
 * CCmdUI::DoUpdate sits on top: it asks for an update handler first and only then probes for a
 * command handler.
 */
#include "platform/mfc/cmdtarget.h"

#include "platform/mfc/menu.h"
#include "platform/mfc/wnd.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace qx::mfc {

namespace {
// One per thread; OnCmdMsg sets it around a handler's call, so CurrentCommandId reads 0 outside
// one.
thread_local UINT t_command = 0;
}  // namespace

UINT CurrentCommandId() { return t_command; }

// Tables are walked from the derived class to the root, so a derived entry hides a base entry for
// the same message. Null when the chain runs out.
const MessageEntry* FindEntry(const MessageMap* map, UINT message, UINT code, UINT id) {
  for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    for (const MessageEntry* e = map->entries; e != nullptr && e->sig != Sig::End; ++e) {
      if (e->message != message) continue;
      if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_NOTIFY) {
        // Only commands and notifications compare code and id; for other messages the first entry
        // with that number wins. An entry for ids 100 to 109 takes 105 but passes over 110.
        if (e->code != code || id < e->firstId || id > e->lastId) continue;
      }
      return e;
    }
  }
  return nullptr;
}

}  // namespace qx::mfc

// The root of every chain: no entries and a null base, which ends FindEntry's walk.
const qx::mfc::MessageMap* CCmdTarget::GetThisMessageMap() {
  static const qx::mfc::MessageEntry entries[] = {{0, 0, 0, 0, qx::mfc::Sig::End, {}}};
  static const qx::mfc::MessageMap map = {nullptr, entries};
  return &map;
}

const qx::mfc::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* update) {
  if (update != nullptr) {
    // Update entries share the table with commands under WM_COMMAND; the code 0xFFFFFFFF keeps the
    // two apart.
    const qx::mfc::MessageEntry* e = qx::mfc::FindEntry(GetMessageMap(), WM_COMMAND, 0xFFFFFFFFu, id);
    if (e == nullptr) return FALSE;
    update->m_nID = id;
    CallHandler(*e, 0, reinterpret_cast<LPARAM>(update));
    return TRUE;
  }
  const bool probe = code == CN_COMMAND_PROBE;
  // A probe looks for code 0, so a handler listed under another control code, such as EN_CHANGE,
  // does not count.
  const qx::mfc::MessageEntry* e =
      qx::mfc::FindEntry(GetMessageMap(), WM_COMMAND, probe ? 0u : static_cast<UINT>(code), id);
  if (e == nullptr) return FALSE;
  if (!probe) {
    // The outer id is put back afterwards, so a handler that sends another command still sees its
    // own id when that one returns.
    const UINT outer = qx::mfc::t_command;
    qx::mfc::t_command = id;
    CallHandler(*e, 0, 0);
    qx::mfc::t_command = outer;
  }
  return TRUE;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (m_nID == 0 || target == nullptr) return FALSE;
  m_bEnableChanged = FALSE;
  // An update handler has the last word: when one ran, the probe below is skipped even if it never
  // called Enable.
  if (target->OnCmdMsg(m_nID, 0, this)) return TRUE;
  // No update handler: a command nobody would take is greyed.
  if (disableIfNoHandler && !m_bEnableChanged) Enable(target->OnCmdMsg(m_nID, CN_COMMAND_PROBE) ? TRUE : FALSE);
  return FALSE;
}

// The signature must match the union member that was set, since the handler is called through that
// member's type.
LRESULT CCmdTarget::CallHandler(const qx::mfc::MessageEntry& entry, WPARAM wParam, LPARAM lParam) {
  using qx::mfc::Sig;
  switch (entry.sig) {
    case Sig::Command:
    case Sig::Void:
      (this->*entry.handler.command)();
      return 0;
    case Sig::Message:
      return (this->*entry.handler.message)(wParam, lParam);
    case Sig::Notify: {
      // Stays 0 unless the handler writes an answer.
      LRESULT result = 0;
      (this->*entry.handler.notify)(reinterpret_cast<NMHDR*>(lParam), &result);
      return result;
    }
    case Sig::UpdateUI:
      (this->*entry.handler.update)(reinterpret_cast<CCmdUI*>(lParam));
      return 0;
    case Sig::Timer:
      (this->*entry.handler.timer)(wParam);
      return 0;
    case Sig::Size:
      (this->*entry.handler.size)(static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                                  static_cast<short>(HIWORD(lParam)));
      return 0;
    case Sig::SysCommand:
      (this->*entry.handler.sysCommand)(static_cast<UINT>(wParam), lParam);
      return 0;
    case Sig::Icon:
      return reinterpret_cast<LRESULT>((this->*entry.handler.icon)());
    case Sig::Activate:
      (this->*entry.handler.activate)(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam) != 0);
      return 0;
    case Sig::Create:
      return (this->*entry.handler.create)(reinterpret_cast<LPCREATESTRUCTW>(lParam));
    // Coordinates are cast to short to keep their sign: a low word of 0xFFF6 is x = -10, not
    // 65526.
    case Sig::Mouse:
      (this->*entry.handler.mouse)(static_cast<UINT>(wParam),
                                   POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case Sig::MenuPopup:
      (this->*entry.handler.menuPopup)(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam),
                                       HIWORD(lParam) != 0);
      return 0;
    case Sig::MenuSelect:
      (this->*entry.handler.menuSelect)(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
      return 0;
    case Sig::Focus:
      (this->*entry.handler.focus)(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(wParam)));
      return 0;
    case Sig::Drop:
      (this->*entry.handler.drop)(reinterpret_cast<HDROP>(wParam));
      return 0;
    case Sig::Key:
      (this->*entry.handler.key)(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case Sig::ContextMenu:
      (this->*entry.handler.contextMenu)(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(wParam)),
                                         POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case Sig::End:
      break;
  }
  return 0;
}
