// The kind-1 control's frame and field windows, kept in step with the page.
#include "platform/html/field_windows.h"

#include <vector>

#include "platform/html/forms.h"
#include "platform/windows.h"

namespace qx::html {

namespace {

enum Kind { kNone, kEdit, kMultiLine, kPush, kCheck, kRadio, kCombo };

Kind KindOf(const Node* field) {
  if (!field) return kNone;
  if (field->IsElement("textarea")) return kMultiLine;
  if (field->IsElement("select")) return kCombo;
  if (field->IsElement("button")) return kPush;
  if (field->IsElement("isindex")) return kEdit;
  if (!field->IsElement("input")) return kNone;
  const std::u16string type = InputType(field);
  if (type == u"submit" || type == u"reset" || type == u"button") return kPush;
  if (type == u"checkbox") return kCheck;
  if (type == u"radio") return kRadio;
  if (type == u"text" || type == u"password" || type.empty()) return kEdit;
  // Hidden, file and image inputs have no window.
  return kNone;
}

const char16_t* ClassOfKind(Kind kind) {
  switch (kind) {
    case kEdit: return kFieldEditClass;
    case kMultiLine: return kFieldMultiLineClass;
    case kPush:
    case kCheck:
    case kRadio: return kFieldButtonClass;
    case kCombo: return kFieldComboClass;
    default: return nullptr;
  }
}

DWORD StyleOfKind(Kind kind, const Node* field) {
  const DWORD base = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  switch (kind) {
    case kEdit:
      return base | WS_BORDER | ES_AUTOHSCROLL | (InputType(field) == u"password" ? ES_PASSWORD : 0);
    case kMultiLine: return base | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    case kPush: return base | BS_PUSHBUTTON;
    case kCheck: return base | BS_AUTOCHECKBOX;
    case kRadio: return base | BS_AUTORADIOBUTTON;
    case kCombo: return base | WS_VSCROLL | CBS_DROPDOWNLIST;
    default: return base;
  }
}

// The field classes are the platform's controls under the names the hosts
// look for. Registered on each use: a class already there is kept.
void RegisterFieldClasses() {
  InitCommonControls();
  const struct {
    const char16_t* base;
    const char16_t* name;
  } classes[] = {{u"Edit", kFieldEditClass},
                 {u"Edit", kFieldMultiLineClass},
                 {u"Button", kFieldButtonClass},
                 {u"ComboBox", kFieldComboClass}};
  for (const auto& c : classes) {
    WNDCLASSW info{};
    if (GetClassInfoW(nullptr, c.name, &info) || !GetClassInfoW(nullptr, c.base, &info)) continue;
    info.lpszClassName = c.name;
    info.hInstance = nullptr;
    RegisterClassW(&info);
  }
}

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(window, reinterpret_cast<LPWSTR>(text.data()), length + 1);
  text.resize(static_cast<size_t>(std::max(0, got)));
  return text;
}

void Contexts(Context& context, std::vector<Context*>& out) {
  out.push_back(&context);
  for (auto& frame : context.frames)
    if (frame) Contexts(*frame, out);
}

constexpr const char16_t* kFieldsProperty = u"qx.FieldWindows";
constexpr const char16_t* kFieldPreviousProperty = u"qx.FieldPrevious";
constexpr const char16_t* kFieldLineBreakProperty = u"qx.FieldLineBreak";

// Puts `proc` in front of a field window's own procedure.
void Hook(HWND window, FieldWindows* fields, WNDPROC proc) {
  SetPropW(window, kFieldsProperty, fields);
  SetPropW(window, kFieldPreviousProperty,
           reinterpret_cast<HANDLE>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc))));
}

LRESULT Unhook(HWND window, WNDPROC previous, UINT message, WPARAM wParam, LPARAM lParam) {
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  RemovePropW(window, kFieldsProperty);
  RemovePropW(window, kFieldPreviousProperty);
  RemovePropW(window, kFieldLineBreakProperty);
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

// Places `window` right after `previous` among its siblings (first when
// there is none), unless it stands there already.
void PlaceAfter(HWND parent, HWND window, HWND previous) {
  const HWND now = previous ? GetWindow(previous, GW_HWNDNEXT) : GetWindow(parent, GW_CHILD);
  if (now == window) return;
  SetWindowPos(window, previous ? previous : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
}

}  // namespace

FieldWindows::FieldWindows(Browser& browser, PageView& view, HWND page, const char16_t* pageClass)
    : browser_(browser), view_(view), page_(page), pageClass_(pageClass) {
  RegisterFieldClasses();
  view_.SetFieldStyle(FieldStyle::Placeholder);
}

FieldWindows::~FieldWindows() { DestroyAll(); }

void FieldWindows::DestroyAll() {
  for (auto& [node, field] : fields_)
    if (field.window && IsWindow(field.window)) DestroyWindow(field.window);
  fields_.clear();
  for (auto& [context, window] : frames_)
    if (window && IsWindow(window)) DestroyWindow(window);
  frames_.clear();
}

HWND FieldWindows::WindowOf(const Node* field) const {
  auto found = fields_.find(field);
  return found == fields_.end() ? nullptr : found->second.window;
}

Node* FieldWindows::FieldOf(HWND window) const {
  if (!window) return nullptr;
  for (const auto& [node, field] : fields_)
    if (field.window == window) return field.node.get();
  return nullptr;
}

LRESULT FieldWindows::FieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<FieldWindows*>(GetPropW(window, kFieldsProperty));
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kFieldPreviousProperty));
  if (!previous) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) return Unhook(window, previous, message, wParam, lParam);
  if (message == WM_KEYDOWN && wParam == VK_RETURN && self) {
    if (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) {
      // The key's character, should it follow, is the same line break.
      SetPropW(window, kFieldLineBreakProperty, reinterpret_cast<HANDLE>(1));
      return CallWindowProcW(previous, window, WM_CHAR, u'\r', lParam);
    }
    if (Node* field = self->FieldOf(window)) {
      if (field != self->browser_.ActiveElement()) self->browser_.FocusElement(field);
      self->browser_.HandleKey(VK_RETURN, false);
      if (!self->syncing_) self->Sync();
    }
    return 0;
  }
  // Shift-Tab makes no character for the host to hand back: the field
  // moves the focus back itself.
  if (message == WM_KEYDOWN && wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0 && self)
    return self->TabFromField(window, lParam);
  if (message == WM_CHAR && wParam == u'\r' && GetPropW(window, kFieldLineBreakProperty)) {
    RemovePropW(window, kFieldLineBreakProperty);
    return 0;
  }
  if (message == WM_KEYDOWN || message == WM_CHAR) RemovePropW(window, kFieldLineBreakProperty);
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

LRESULT FieldWindows::ChoiceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<FieldWindows*>(GetPropW(window, kFieldsProperty));
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kFieldPreviousProperty));
  if (!previous) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) return Unhook(window, previous, message, wParam, lParam);
  if (!self) return CallWindowProcW(previous, window, message, wParam, lParam);
  // A button's Tab makes no character the host hands back either way, nor
  // does a list's Shift-Tab (its Tab does).
  if (message == WM_KEYDOWN && wParam == VK_TAB) {
    Node* node = nullptr;
    if (Field* field = self->FieldOfWindow(GetParent(window), window, &node);
        field && (field->kind != kCombo || GetKeyState(VK_SHIFT) < 0))
      return self->TabFromField(window, lParam);
  }
  // Return presses a focused button and sends the form from a box, as it
  // does on the page; the button's own window takes only Space.
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    Node* node = nullptr;
    if (Field* field = self->FieldOfWindow(GetParent(window), window, &node); node && field->kind != kCombo) {
      if (node != self->browser_.ActiveElement()) self->browser_.FocusElement(node);
      self->browser_.HandleKey(VK_RETURN, false);
      if (!self->syncing_) self->Sync();
      return 0;
    }
  }
  // A person's click clears the other radio buttons by message before its
  // notice comes: the notice tells the field, and the model decides.
  const bool click = message == WM_LBUTTONUP || message == WM_KEYUP || message == BM_CLICK;
  if (click) ++self->clicking_;
  const LRESULT result = CallWindowProcW(previous, window, message, wParam, lParam);
  if (click) --self->clicking_;
  if ((message == BM_SETCHECK || message == CB_SETCURSEL) && !self->syncing_ && !self->clicking_)
    self->TakeChoice(window);
  return result;
}

// The page's window moves on from the field as from the page itself, and
// gives the keys to the next field's window or takes them itself (a link
// has no window): a field that kept them would move back to itself.
LRESULT FieldWindows::TabFromField(HWND window, LPARAM lParam) {
  if (Node* field = FieldOf(window)) {
    if (field != browser_.ActiveElement()) browser_.FocusElement(field);
    if (HWND page = GetParent(window)) SendMessageW(page, WM_KEYDOWN, VK_TAB, lParam);
  }
  return 0;
}

FieldWindows::Field* FieldWindows::FieldOfWindow(HWND parent, HWND window, Node** node) {
  *node = nullptr;
  if (!window || GetParent(window) != parent) return nullptr;
  for (auto& [key, value] : fields_)
    if (value.window == window) {
      // A field a script removed since the last Sync is no longer the
      // page's: its node is not to be touched.
      for (const FieldBox& box : view_.Fields())
        if (box.element == key) *node = const_cast<Node*>(key);
      return &value;
    }
  return nullptr;
}

void FieldWindows::TakeChoice(HWND window) {
  Node* node = nullptr;
  Field* field = FieldOfWindow(GetParent(window), window, &node);
  if (!field) return;
  if (node && field->kind == kCombo) {
    field->selection = static_cast<long>(SendMessageW(window, CB_GETCURSEL, 0, 0));
    SetSelectedIndex(node, field->selection);
  } else if (node) {
    field->check = static_cast<int>(SendMessageW(window, BM_GETCHECK, 0, 0));
    SetChecked(node, field->check == BST_CHECKED);
  }
  // The other radio buttons of the group follow the model.
  Sync();
}

HWND FieldWindows::PageWindowOf(const Context* context) const {
  if (!context) return nullptr;
  if (context == &browser_.Top()) return page_;
  auto found = frames_.find(context);
  return found == frames_.end() ? nullptr : found->second;
}

Context* FieldWindows::ContextOfWindow(HWND window) const {
  for (const auto& [context, frame] : frames_)
    if (frame == window) return const_cast<Context*>(context);
  return nullptr;
}

void FieldWindows::Sync() {
  if (syncing_ || !IsWindow(page_)) return;
  syncing_ = true;
  std::vector<Context*> contexts;
  Contexts(browser_.Top(), contexts);
  std::map<const Document*, Context*> contextOfDocument;
  for (Context* context : contexts)
    if (context->document) contextOfDocument[context->document.get()] = context;

  // Frame windows, parents before children, each inside its parent's.
  std::map<const Context*, HWND> frames;
  std::map<const Context*, RECT> areas;
  areas[&browser_.Top()] = RECT{0, 0, 0, 0};
  for (Context* context : contexts) {
    if (context == &browser_.Top()) continue;
    RECT area{};
    HWND parent = context->parent == &browser_.Top() ? page_ : frames[context->parent];
    if (!parent || !view_.AreaOf(*context, area)) continue;
    areas[context] = area;
    const RECT& outer = areas[context->parent];
    HWND window = nullptr;
    if (auto old = frames_.find(context); old != frames_.end() && IsWindow(old->second) &&
                                         GetParent(old->second) == parent) {
      window = old->second;
      frames_.erase(old);
    } else {
      window = CreateWindowExW(0, pageClass_, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
                               nullptr, nullptr, nullptr);
      if (!window) continue;
      SetWindowLongPtrW(window, GWLP_USERDATA, GetWindowLongPtrW(page_, GWLP_USERDATA));
    }
    RECT placed{};
    GetWindowRect(window, &placed);
    POINT origin{placed.left, placed.top};
    ScreenToClient(parent, &origin);
    const int x = area.left - outer.left, y = area.top - outer.top;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (origin.x != x || origin.y != y || placed.right - placed.left != width || placed.bottom - placed.top != height)
      MoveWindow(window, x, y, width, height, TRUE);
    frames[context] = window;
  }
  // Frames that went take their windows (and their fields' windows) along.
  for (auto& [context, window] : frames_)
    if (window && IsWindow(window)) DestroyWindow(window);
  frames_ = std::move(frames);

  // Field windows in form and element order.
  std::map<const Node*, Field> fields;
  std::map<HWND, HWND> lastInParent;
  const std::vector<FieldBox> boxes = view_.Fields();
  for (const FieldBox& box : boxes) {
    const Node* node = box.element;
    const Kind kind = KindOf(node);
    if (kind == kNone || !node->document || fields.count(node)) continue;
    auto owner = contextOfDocument.find(node->document);
    if (owner == contextOfDocument.end()) continue;
    HWND parent = PageWindowOf(owner->second);
    if (!parent) continue;
    const RECT& area = areas[owner->second];
    Field field;
    if (auto old = fields_.find(node); old != fields_.end()) {
      if (old->second.kind == kind && IsWindow(old->second.window) && GetParent(old->second.window) == parent)
        field = old->second;
      else if (IsWindow(old->second.window))
        DestroyWindow(old->second.window);
      fields_.erase(old);
    }
    const int x = box.rect.left - area.left, y = box.rect.top - area.top;
    const int width = box.rect.right - box.rect.left, height = box.rect.bottom - box.rect.top;
    if (!field.window) {
      field.node = NodeRef(const_cast<Node*>(node));
      field.kind = kind;
      field.window = CreateWindowExW(0, ClassOfKind(kind), u"", StyleOfKind(kind, node), x, y, width, height, parent,
                                     nullptr, nullptr, nullptr);
      if (!field.window) continue;
      if (kind == kEdit || kind == kMultiLine) {
        Hook(field.window, this, &FieldProc);
      } else if (kind == kCheck || kind == kRadio || kind == kCombo || kind == kPush) {
        Hook(field.window, this, &ChoiceProc);
      }
    } else {
      RECT placed{};
      GetWindowRect(field.window, &placed);
      POINT origin{placed.left, placed.top};
      ScreenToClient(parent, &origin);
      if (origin.x != x || origin.y != y || placed.right - placed.left != width ||
          placed.bottom - placed.top != height)
        MoveWindow(field.window, x, y, width, height, TRUE);
    }
    // The model's state into the window.
    Node* model = const_cast<Node*>(node);
    switch (kind) {
      case kEdit:
      case kMultiLine:
      case kPush: {
        std::u16string value = GetValue(model);
        if (value != field.text || WindowText(field.window) != value) {
          field.text = value;
          SetWindowTextW(field.window, reinterpret_cast<LPCWSTR>(value.c_str()));
        }
        break;
      }
      case kCheck:
      case kRadio: {
        const int check = GetChecked(model) ? BST_CHECKED : BST_UNCHECKED;
        if (check != field.check || SendMessageW(field.window, BM_GETCHECK, 0, 0) != check) {
          field.check = check;
          SendMessageW(field.window, BM_SETCHECK, check, 0);
        }
        break;
      }
      case kCombo: {
        std::vector<Node*> options = Options(model);
        if (options.size() != field.options ||
            SendMessageW(field.window, CB_GETCOUNT, 0, 0) != static_cast<LRESULT>(options.size())) {
          SendMessageW(field.window, CB_RESETCONTENT, 0, 0);
          for (Node* option : options) {
            std::u16string label = InnerText(option);
            SendMessageW(field.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
          }
          field.options = options.size();
          field.selection = -2;
        }
        const long selected = GetSelectedIndex(model);
        if (selected != field.selection) {
          field.selection = selected;
          SendMessageW(field.window, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        }
        break;
      }
      default: break;
    }
    const bool enabled = !IsDisabled(model);
    if ((IsWindowEnabled(field.window) != FALSE) != enabled) EnableWindow(field.window, enabled);
    PlaceAfter(parent, field.window, lastInParent[parent]);
    lastInParent[parent] = field.window;
    fields[node] = field;
  }
  // Fields no longer on the page (removed, hidden) lose their windows.
  for (auto& [node, field] : fields_)
    if (field.window && IsWindow(field.window)) DestroyWindow(field.window);
  fields_ = std::move(fields);
  syncing_ = false;
}

bool FieldWindows::Command(HWND parent, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(lParam);
  Node* node = nullptr;
  Field* field = FieldOfWindow(parent, window, &node);
  if (!field) return false;
  // A removed field's window goes now.
  if (!node) {
    if (!syncing_) Sync();
    return true;
  }
  const UINT code = HIWORD(wParam);
  const bool edit = field->kind == kEdit || field->kind == kMultiLine;
  const bool button = field->kind == kPush || field->kind == kCheck || field->kind == kRadio;
  if (edit && code == EN_CHANGE) {
    std::u16string text = WindowText(window);
    field->text = text;
    if (text != GetValue(node)) {
      SetValue(node, text);
      // The page's scripts hear the typing as they do in drawn fields.
      browser_.Scripts().Fire(node, ScriptEvent{"input"});
    }
  } else if (button && code == BN_CLICKED) {
    // The model decides: a click submits, toggles or is cancelled.
    browser_.Click(node, 0, 0, true);
  } else if (field->kind == kCombo && code == CBN_SELCHANGE) {
    const LRESULT selected = SendMessageW(window, CB_GETCURSEL, 0, 0);
    field->selection = static_cast<long>(selected);
    SetSelectedIndex(node, static_cast<long>(selected));
  } else {
    // Focus and update notices change nothing of the field.
    return true;
  }
  // The page may be another one now (a submit) or its script changed it.
  if (!syncing_) Sync();
  return true;
}

void FieldWindows::InvalidateFrames() {
  for (const auto& [context, window] : frames_)
    if (window && IsWindow(window)) InvalidateRect(window, nullptr, FALSE);
}

void FieldWindows::PaintFrame(HWND window) {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(window, &paint);
  Context* context = ContextOfWindow(window);
  RECT area{};
  if (context && view_.AreaOf(*context, area)) {
    // The view paints whole; the frame's window shows its part of it.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, view_.Width(), view_.Height());
    HGDIOBJ previous = SelectObject(dc, bitmap);
    view_.Paint(dc);
    BitBlt(target, 0, 0, area.right - area.left, area.bottom - area.top, dc, area.left, area.top, SRCCOPY);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  EndPaint(window, &paint);
}

}  // namespace qx::html
