// A test container for the kind-0 control: a site that records what the
// control asks of it (in-place calls, the ambient download flags, the
// script error question) and answers as the test sets, and an event sink
// that records every DWebBrowserEvents2 call with its argument types.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/html/mshtml.h"

namespace qx::controlhost {

using namespace qx::com;

class TestSite final : public qx::com::Object<IOleClientSite, IOleInPlaceSite, IOleCommandTarget, IDispatch> {
 public:
  explicit TestSite(HWND container) : container_(container) {}

  std::vector<std::string> calls;
  // The ambient DISPID_AMBIENT_DLCONTROL answer; negative: not answered.
  LONG downloadFlags = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
  // Exec's OLECMDID_SHOWSCRIPTERROR answer: 1 VT_BOOL true, 0 VT_BOOL
  // false, -1 not supported.
  int scriptErrorAnswer = 1;

  // IOleClientSite
  HRESULT SaveObject() override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow, IOleInPlaceSite
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return Note("CanInPlaceActivate"); }
  HRESULT OnInPlaceActivate() override { return Note("OnInPlaceActivate"); }
  HRESULT OnUIActivate() override { return Note("OnUIActivate"); }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                           LPOLEINPLACEFRAMEINFO info) override;
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return Note("OnUIDeactivate"); }
  HRESULT OnInPlaceDeactivate() override { return Note("OnInPlaceDeactivate"); }
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleCommandTarget
  HRESULT QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return E_NOTIMPL; }
  HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) override;
  // IDispatch: the ambient properties.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override;

 protected:
  void* Find(REFIID iid) override;

 private:
  HRESULT Note(const char* call) {
    calls.push_back(call);
    return S_OK;
  }
  HWND container_;
};

// One event as the sink received it: its DISPID and its arguments' types
// in the order DISPPARAMS holds them (last argument first).
struct EventRecord {
  DISPID id;
  UINT count;
  std::vector<VARTYPE> types;
  std::u16string url;  // BeforeNavigate2, NavigateComplete2, DocumentComplete: the URL
};

class EventSink final : public qx::com::Object<IDispatch> {
 public:
  std::vector<EventRecord> events;
  // Called for each event after it is recorded (may cancel, release...).
  std::function<void(DISPID, DISPPARAMS*)> onEvent;

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override;
  // The DISPIDs received, in order.
  std::vector<DISPID> Ids() const;

 protected:
  void* Find(REFIID iid) override {
    return iid == DIID_DWebBrowserEvents2 ? static_cast<IDispatch*>(this) : Object::Find(iid);
  }
};

// Connects the sink to the control's DWebBrowserEvents2; 0 on failure.
DWORD Advise(IUnknown* control, IDispatch* sink);
void Unadvise(IUnknown* control, DWORD cookie);

// The control placed in a container window: made, sited, initialised and
// shown in place (DoVerb SHOW then UIACTIVATE). Null when it cannot be.
IUnknown* PlaceControl(HWND container, TestSite* site, const RECT& position);

}  // namespace qx::controlhost
