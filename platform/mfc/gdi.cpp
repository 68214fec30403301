/*
 * Wraps GDI objects and device contexts in C++ objects that own or borrow their handles. A GDI
 * object deletes what it still holds when it is destroyed; a device context deletes its handle
 * only if own_ says it created it, and the window contexts end or release theirs instead. Handles
 * that GDI hands back, such as the previously selected pen, are wrapped through tables of
 * temporary objects that DeleteTempMap clears.
 */
#include "platform/mfc/gdi.h"

#include "platform/mfc/app.h"
#include "platform/mfc/temp_objects.h"
#include "platform/mfc/wnd.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CClientDC)

namespace {

// Each thread has its own tables, so DeleteTempMap clears only those of the calling thread.
thread_local qx::mfc::TempObjects<HGDIOBJ, CGdiObject> t_tempObjects;
thread_local qx::mfc::TempObjects<HDC, CDC> t_tempDCs;

}  // namespace

// ---- CGdiObject

CGdiObject::~CGdiObject() { DeleteObject(); }

// Refusing null lets creators pass GDI's result straight in and return FALSE on failure; refusing
// a second handle keeps the first from being overwritten.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr || m_hObject != nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  // Detaching first leaves the member null whether or not GDI succeeds, so a repeated call just
  // returns FALSE.
  HGDIOBJ object = Detach();
  return object != nullptr && ::DeleteObject(object);
}

template <typename T>
T* CGdiObject::TempFor(HGDIOBJ handle) {
  return t_tempObjects.For<T>(handle);
}

// The template's body is only in this file, so a further type needs its own instantiation here to
// link.
template CPen* CGdiObject::TempFor<CPen>(HGDIOBJ);
template CBrush* CGdiObject::TempFor<CBrush>(HGDIOBJ);
template CFont* CGdiObject::TempFor<CFont>(HGDIOBJ);
template CBitmap* CGdiObject::TempFor<CBitmap>(HGDIOBJ);

void CGdiObject::DeleteTempMap() { t_tempObjects.Clear(); }

BOOL CFont::CreatePointFont(int tenths, const WCHAR* face) {
  LOGFONTW font = {};
  HDC screen = ::GetDC(nullptr);
  int perInch = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  // An inch is 720 tenths of a point, and adding 360 rounds to nearest: 100 tenths at 96 per inch
  // give 9960 / 720 = 13, so -13. The minus sign asks for character height rather than cell
  // height.
  font.lfHeight = -((tenths * perInch + 360) / 720);
  font.lfWeight = FW_NORMAL;
  if (face != nullptr) {
    // Stops one short of LF_FACESIZE, so a long name is cut and the zeroed last element still
    // terminates it.
    for (size_t i = 0; face[i] != 0 && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = face[i];
  }
  return CreateFontIndirect(&font);
}

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }

BOOL CBitmap::LoadBitmap(const WCHAR* name) {
  // Checked before loading, as Attach would refuse the new bitmap and nobody would hold it.
  if (m_hObject != nullptr) return FALSE;
  return Attach(::LoadBitmapW(AfxGetResourceHandle(), name));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::GetBitmap(BITMAP* bitmap) const {
  if (bitmap == nullptr) return FALSE;
  *bitmap = BITMAP{};
  return m_hObject != nullptr && ::GetObjectW(m_hObject, sizeof(BITMAP), bitmap) == sizeof(BITMAP);
}

// ---- CDC

CDC::~CDC() {
  if (own_) DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
  if (dc == nullptr || m_hDC != nullptr) return FALSE;
  m_hDC = dc;
  // An attached handle is borrowed, so ~CDC leaves it alone.
  own_ = false;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = nullptr;
  own_ = false;
  return dc;
}

CDC* CDC::FromHandle(HDC dc) { return t_tempDCs.For<CDC>(dc); }

void CDC::DeleteTempMap() { t_tempDCs.Clear(); }

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC != nullptr) return FALSE;
  HDC made = ::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr);
  if (made == nullptr) return FALSE;
  // Set directly, because Attach would mark the context as borrowed and it would never be deleted.
  m_hDC = made;
  own_ = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr || !own_) return FALSE;
  HDC dc = Detach();
  return ::DeleteDC(dc);
}

// Returns the previous pen so that the caller can select it back; the new one still belongs to the
// caller.
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen != nullptr ? pen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush != nullptr ? brush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font != nullptr ? font->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(
      static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap != nullptr ? bitmap->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectStockObject(int index) {
  HGDIOBJ previous = ::SelectObject(m_hDC, ::GetStockObject(index));
  if (previous == nullptr) return nullptr;
  // The stock index doesn't tell the kind of object replaced, so the old handle's own type picks
  // the wrapper class.
  switch (::GetObjectType(previous)) {
    case OBJ_PEN: return CPen::FromHandle(static_cast<HPEN>(previous));
    case OBJ_BRUSH: return CBrush::FromHandle(static_cast<HBRUSH>(previous));
    case OBJ_FONT: return CFont::FromHandle(static_cast<HFONT>(previous));
    case OBJ_BITMAP: return CBitmap::FromHandle(static_cast<HBITMAP>(previous));
    default: return nullptr;
  }
}

SIZE CDC::GetTextExtent(const CString& text) const {
  SIZE size = {0, 0};
  ::GetTextExtentPoint32W(m_hDC, text, text.GetLength(), &size);
  return size;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

POINT CDC::MoveTo(int x, int y) {
  POINT previous = {0, 0};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

// A null source suits raster operations that read none, such as PATCOPY.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, sourceX, sourceY, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight, DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, sourceX, sourceY,
                      sourceWidth, sourceHeight, rop);
}

// ---- window DCs

CPaintDC::CPaintDC(CWnd* window) : window_(window != nullptr ? window->GetSafeHwnd() : nullptr) {
  if (window_ != nullptr) Attach(::BeginPaint(window_, &m_ps));
}

CPaintDC::~CPaintDC() {
  // EndPaint needs the same window and m_ps that BeginPaint filled.
  if (window_ != nullptr && m_hDC != nullptr) ::EndPaint(window_, &m_ps);
  Detach();
}

// A null window gives the context of the whole screen.
CClientDC::CClientDC(CWnd* window)
    : CClientDC(window != nullptr ? window->GetSafeHwnd() : nullptr,
                ::GetDC(window != nullptr ? window->GetSafeHwnd() : nullptr)) {}

CClientDC::CClientDC(HWND window, HDC dc) : window_(window) { Attach(dc); }

CClientDC::~CClientDC() {
  // ReleaseDC matches both GetDC and GetWindowDC, so CWindowDC needs no destructor of its own.
  if (m_hDC != nullptr) ::ReleaseDC(window_, Detach());
}

CWindowDC::CWindowDC(CWnd* window)
    : CClientDC(window != nullptr ? window->GetSafeHwnd() : nullptr,
                ::GetWindowDC(window != nullptr ? window->GetSafeHwnd() : nullptr)) {}
