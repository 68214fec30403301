// The kind-0 browser's container site.
#include "client/web/browser_site.h"

#include "platform/windows.h"

// Hosts a COM control in a container window and answers the calls it makes back to its site.
// CreateControl makes the control and hands it this object as client site; through that the
// control asks for its window, rectangles, download flags and script error handling. In the other
// direction, the sizing, showing and key methods query m_pControl for the interface they need and
// release it after the call. CloseControl is needed to part the two, since a control may hold its
// client site while the site holds the control.
CBrowserSite::~CBrowserSite() {
  if (m_pControl) m_pControl->Release();
}

void* CBrowserSite::Find(REFIID iid) {
  // Both in-place interfaces derive from IOleWindow, so a cast straight to it would be ambiguous;
  // one path has to be named.
  if (iid == IID_IOleWindow) return static_cast<IOleInPlaceSite*>(this);
  if (iid == IID_IOleInPlaceUIWindow) return static_cast<IOleInPlaceFrame*>(this);
  return Object::Find(iid);
}

LONG CBrowserSite::DownloadFlags(const BrowserSettings* settings) {
  LONG flags = 0;
  if (!settings || settings->m_nControlOption5) flags |= DLCTL_DLIMAGES | DLCTL_VIDEOS;
  if (!settings || settings->m_nControlOption6) flags |= DLCTL_BGSOUNDS;
  return flags;
}

HRESULT CBrowserSite::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT CBrowserSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = m_hContainer;
  return IsWindow(m_hContainer) ? S_OK : S_FALSE;
}

HRESULT CBrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                       RECT* clip, LPOLEINPLACEFRAMEINFO info) {
  if (frame) {
    *frame = this;
    // The caller gets a counted reference and releases the frame itself.
    AddRef();
  }
  if (document) *document = nullptr;
  RECT client{};
  if (IsWindow(m_hContainer)) GetClientRect(m_hContainer, &client);
  const RECT area{0, 0, client.right - client.left, client.bottom - client.top};
  if (position) *position = area;
  if (clip) *clip = area;
  if (info) {
    info->cb = 20;
    info->fMDIApp = FALSE;
    info->hwndFrame = m_hContainer;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

HRESULT CBrowserSite::SetStatusText(LPCOLESTR text) {
  if (!text) return E_POINTER;
  if (IsWindow(m_hHost))
    SendMessage(m_hHost, 0x040B, static_cast<WPARAM>(m_lHostParameter), reinterpret_cast<LPARAM>(text));
  return S_OK;
}

HRESULT CBrowserSite::GetExtendedControl(IDispatch** control) {
  if (!control) return E_INVALIDARG;
  // The site stands for the control: its dispatch side is what it offers.
  *control = this;
  AddRef();
  return S_OK;
}

HRESULT CBrowserSite::QueryStatus(const GUID*, ULONG count, OLECMD* commands, OLECMDTEXT*) {
  for (ULONG i = 0; commands && i < count; ++i) commands[i].cmdf = OLECMDF_SUPPORTED | OLECMDF_ENABLED;
  return S_OK;
}

HRESULT CBrowserSite::Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT* out) {
  // A null group, which stands for the standard commands, is refused here too.
  if (!group || *group != CGID_DocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  if (command != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;
  // Scripts keep running and no error dialog stands in the user's way.
  if (out) {
    out->vt = VT_BOOL;
    out->boolVal = VARIANT_TRUE;
  }
  // S_OK tells the control that the error was handled, so it shows no dialog of its own.
  return S_OK;
}

HRESULT CBrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  for (UINT i = 0; ids && i < count; ++i) ids[i] = -1;
  return DISP_E_UNKNOWNNAME;
}

HRESULT CBrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
  if (id != DISPID_AMBIENT_DLCONTROL || !result) return DISP_E_MEMBERNOTFOUND;
  // Held until the flags are read: once SetSettings returns on another thread, the old settings
  // may be gone.
  std::lock_guard<std::mutex> hold(m_settingsLock);
  result->vt = VT_I4;
  result->lVal = DownloadFlags(m_pSettings);
  return S_OK;
}

bool CBrowserSite::CreateControl(REFCLSID clsid) {
  IUnknown* control = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&control))) ||
      !control)
    return false;
  // The old control is let go only now, so a failed creation leaves it in place.
  if (m_pControl) m_pControl->Release();
  m_pControl = control;
  IOleObject* object = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) && object) {
    // Set before InitNew, so that the control can already ask for its ambient flags while it
    // initialises.
    object->SetClientSite(this);
    object->Release();
  }
  IPersistStreamInit* persist = nullptr;
  // On this failure m_pControl keeps the new control, so false does not mean that there is none to
  // close.
  if (FAILED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) || !persist)
    return false;
  persist->InitNew();
  persist->Release();
  return true;
}

IUnknown* CBrowserSite::GetControl() {
  if (m_pControl) m_pControl->AddRef();
  return m_pControl;
}

namespace {
template <class T>
T* Interface_of(IUnknown* control) {
  T* out = nullptr;
  if (!control || FAILED(control->QueryInterface(T::kIid, reinterpret_cast<void**>(&out)))) return nullptr;
  return out;
}
}  // namespace

void CBrowserSite::ShowControl(bool show) {
  IOleObject* object = Interface_of<IOleObject>(m_pControl);
  if (!object) return;
  if (show) {
    object->DoVerb(OLEIVERB_SHOW, nullptr, this, 0, m_hContainer, &m_rcPosition);
  } else {
    object->DoVerb(OLEIVERB_HIDE, nullptr, this, 0, m_hContainer, nullptr);
    SetStatusText(u"");
  }
  object->Release();
}

void CBrowserSite::UIActivateControl(int flag) {
  if (!flag) return;
  IOleObject* object = Interface_of<IOleObject>(m_pControl);
  if (!object) return;
  object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, this, 0, m_hContainer, &m_rcPosition);
  object->Release();
}

void CBrowserSite::SetExtent(int width, int height) {
  m_rcPosition = RECT{0, 0, width, height};
  // With an 800x600 container, SetExtent(0, 300) ends with both rectangles at 0,0,800,600.
  if (width == 0 || height == 0) SetObjectRects(0, 0, 0, 0);
}

void CBrowserSite::SetObjectRects(int x, int y, int width, int height) {
  if ((width < 1 || height < 1) && IsWindow(m_hContainer)) {
    RECT client{};
    GetClientRect(m_hContainer, &client);
    if (width < 1) width = client.right - client.left;
    if (height < 1) height = client.bottom - client.top;
  }
  m_rcClip = RECT{x, y, x + width, y + height};
  // The position only grows here: at 800x600, a call with 10, 20, 300, 200 clips to 10,20,310,220
  // and leaves the position as it was. Only SetExtent makes it smaller.
  if (m_rcPosition.right < m_rcClip.right) m_rcPosition.right = m_rcClip.right;
  if (m_rcPosition.bottom < m_rcClip.bottom) m_rcPosition.bottom = m_rcClip.bottom;
  IOleInPlaceObject* inPlace = Interface_of<IOleInPlaceObject>(m_pControl);
  if (!inPlace) return;
  inPlace->SetObjectRects(&m_rcPosition, &m_rcClip);
  inPlace->Release();
}

bool CBrowserSite::TranslateControlAccelerator(MSG* message) {
  IOleInPlaceActiveObject* active = Interface_of<IOleInPlaceActiveObject>(m_pControl);
  if (!active) return false;
  // Compared with S_OK, as S_FALSE, a success code too, means the key was not used.
  const bool taken = active->TranslateAccelerator(message) == S_OK;
  active->Release();
  return taken;
}

void CBrowserSite::CloseControl() {
  if (!m_pControl) return;
  if (IOleObject* object = Interface_of<IOleObject>(m_pControl)) {
    object->Close(OLECLOSE_NOSAVE);
    // Drops the control's reference to this site, which would otherwise keep both alive.
    object->SetClientSite(nullptr);
    object->Release();
  }
  if (IOleInPlaceObject* inPlace = Interface_of<IOleInPlaceObject>(m_pControl)) {
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
    inPlace->Release();
  }
  IUnknown* control = m_pControl;
  // Cleared before the release, so a call that comes back during it finds no control, and the
  // destructor does not release it again.
  m_pControl = nullptr;
  control->Release();
}
