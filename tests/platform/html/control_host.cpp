// The test container of the kind-0 control.
#include "tests/platform/html/control_host.h"

#include "platform/windows.h"

namespace qx::controlhost {

// The handle is written even when the window is already gone. S_FALSE then tells the two cases
// apart, though SUCCEEDED() accepts both.
HRESULT TestSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = container_;
  return IsWindow(container_) ? S_OK : S_FALSE;
}

// Each out pointer may be null and is then skipped. Position and clip both get the container's
// whole client area, so the control fills it unclipped.
HRESULT TestSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                   RECT* clip, LPOLEINPLACEFRAMEINFO info) {
  calls.push_back("GetWindowContext");
  if (frame) *frame = nullptr;
  if (document) *document = nullptr;
  RECT client{};
  GetClientRect(container_, &client);
  if (position) *position = client;
  if (clip) *clip = client;
  if (info) {
    info->fMDIApp = FALSE;
    info->hwndFrame = container_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

// Commands of another group are turned away before they are recorded, so `calls` lists only those
// of the host's group. `scriptErrorAnswer` has three cases: negative leaves the command
// unsupported, 0 answers VARIANT_FALSE, and a positive value answers VARIANT_TRUE.
HRESULT TestSite::Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT* out) {
  if (!group || *group != CGID_DocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  calls.push_back("Exec " + std::to_string(command));
  if (command != OLECMDID_SHOWSCRIPTERROR || scriptErrorAnswer < 0) return OLECMDERR_E_NOTSUPPORTED;
  if (out) {
    out->vt = VT_BOOL;
    out->boolVal = scriptErrorAnswer ? VARIANT_TRUE : VARIANT_FALSE;
  }
  return S_OK;
}

// The id is recorded before it is judged, so `calls` also shows the properties that go unanswered.
// A `downloadFlags` of 0 is still an answer; only a negative one makes the property not found.
HRESULT TestSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
  calls.push_back("Ambient " + std::to_string(id));
  if (id != DISPID_AMBIENT_DLCONTROL || !result || downloadFlags < 0) return DISP_E_MEMBERNOTFOUND;
  result->vt = VT_I4;
  result->lVal = downloadFlags;
  return S_OK;
}

// IOleWindow is the base of IOleInPlaceSite, so that interface's pointer serves for it.
void* TestSite::Find(REFIID iid) {
  if (iid == IID_IOleWindow) return static_cast<IOleInPlaceSite*>(this);
  return Object::Find(iid);
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) {
  EventRecord record{id, parameters ? parameters->cArgs : 0, {}, {}};
  for (UINT i = 0; parameters && i < parameters->cArgs; ++i) record.types.push_back(parameters->rgvarg[i].vt);
  // The URL is the second argument of the navigation events (from the end:
  // index count - 2), by reference.
  if (parameters && parameters->cArgs >= 2 && (id == DISPID_BEFORENAVIGATE2 || id == DISPID_NAVIGATECOMPLETE2 ||
                                               id == DISPID_DOCUMENTCOMPLETE)) {
    // IDispatch passes arguments in reverse: with seven arguments the second stands at index 5,
    // with two at index 0.
    const VARIANT& url = parameters->rgvarg[parameters->cArgs - 2];
    if (url.vt == (VT_BYREF | VT_VARIANT) && url.pvarVal->vt == VT_BSTR && url.pvarVal->bstrVal)
      record.url = reinterpret_cast<const char16_t*>(url.pvarVal->bstrVal);
  }
  events.push_back(record);
  // Called after the record is stored, so the callback already finds its event last in `events`.
  // It gets the live parameters and can write through the by-reference ones.
  if (onEvent) onEvent(id, parameters);
  return S_OK;
}

std::vector<DISPID> EventSink::Ids() const {
  std::vector<DISPID> ids;
  for (const auto& e : events) ids.push_back(e.id);
  return ids;
}

// Returns the cookie that Unadvise() needs, or 0 when the control offers no such connection point
// or refuses the sink.
DWORD Advise(IUnknown* control, IDispatch* sink) {
  IConnectionPointContainer* container = nullptr;
  if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) return 0;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
    point->Advise(sink, &cookie);
    point->Release();
  }
  container->Release();
  return cookie;
}

// A cookie means something only to the connection point that gave it, so the same one is looked up
// again.
void Unadvise(IUnknown* control, DWORD cookie) {
  IConnectionPointContainer* container = nullptr;
  if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) return;
  IConnectionPoint* point = nullptr;
  if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
    point->Unadvise(cookie);
    point->Release();
  }
  container->Release();
}

// The caller owns the returned reference and must release it; null means that creation or
// activation failed.
IUnknown* PlaceControl(HWND container, TestSite* site, const RECT& position) {
  IUnknown* control = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&control))))
    return nullptr;
  IOleObject* object = nullptr;
  IPersistStreamInit* persist = nullptr;
  // When the first query fails the second is not made, so either pointer can still be null at the
  // releases below.
  bool ok = SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) &&
            SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)));
  if (ok) {
    // The site comes first, so that the control can already ask it for ambient properties while it
    // initialises and activates.
    object->SetClientSite(site);
    persist->InitNew();
    ok = SUCCEEDED(object->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, container, &position)) &&
         SUCCEEDED(object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, container, &position));
  }
  if (persist) persist->Release();
  if (object) object->Release();
  if (!ok) {
    control->Release();
    return nullptr;
  }
  return control;
}

}  // namespace qx::controlhost
