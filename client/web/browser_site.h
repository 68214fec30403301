// The container site the kind-0 browser places its control in. It answers
// as client site, in-place site and frame, control site, command target and
// ambient dispatch, and it is the browser's handle on the control. Used on
// the browser thread only, but for its settings, which a browser closing
// while the thread goes on takes away from another thread.
#pragma once

#include <mutex>

#include "client/web/browser_settings.h"
#include "platform/html/mshtml.h"

class CBrowserSite final : public qx::com::Object<IOleClientSite, IOleInPlaceSite, IOleInPlaceFrame, IOleControlSite,
                                                  IOleCommandTarget, IDispatch> {
 public:
  explicit CBrowserSite(const BrowserSettings* settings) : m_pSettings(settings) {}

  void SetContainerWindow(HWND window) { m_hContainer = window; }
  // Once it returns, the site no longer reads the settings it had.
  void SetSettings(const BrowserSettings* settings) {
    std::lock_guard<std::mutex> hold(m_settingsLock);
    m_pSettings = settings;
  }
  void SetHostWindow(HWND window, LPARAM parameter) {
    m_hHost = window;
    m_lHostParameter = parameter;
  }
  bool CreateControl(REFCLSID clsid);
  // The control's IUnknown with a reference, or null.
  IUnknown* GetControl();
  void ShowControl(bool show);
  void UIActivateControl(int flag);
  void SetExtent(int width, int height);
  void SetObjectRects(int x, int y, int width, int height);
  bool TranslateControlAccelerator(MSG* message);
  void CloseControl();
  // The ambient download flags for these settings (null: all of them).
  static LONG DownloadFlags(const BrowserSettings* settings);

  // IOleClientSite
  HRESULT SaveObject() override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetContainer(IOleContainer** container) override;
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow (site and frame)
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceSite
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                           LPOLEINPLACEFRAMEINFO info) override;
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleInPlaceUIWindow, IOleInPlaceFrame
  HRESULT GetBorder(RECT*) override { return E_NOTIMPL; }
  HRESULT RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  HRESULT SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  HRESULT SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT InsertMenus(HMENU, LONG*) override { return E_NOTIMPL; }
  HRESULT SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  HRESULT RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT SetStatusText(LPCOLESTR text) override;
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*, WORD) override { return S_OK; }
  // IOleControlSite
  HRESULT OnControlInfoChanged() override { return E_NOTIMPL; }
  HRESULT LockInPlaceActive(BOOL) override { return E_NOTIMPL; }
  HRESULT GetExtendedControl(IDispatch** control) override;
  HRESULT TransformCoords(POINT*, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  HRESULT OnFocus(BOOL) override { return E_NOTIMPL; }
  HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }
  // IOleCommandTarget
  HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override;
  HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) override;
  // IDispatch: the ambient properties.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override;

 protected:
  ~CBrowserSite() override;
  void* Find(REFIID iid) override;

 private:
  HWND m_hContainer = nullptr;
  HWND m_hHost = nullptr;
  LPARAM m_lHostParameter = 0;
  IUnknown* m_pControl = nullptr;
  RECT m_rcPosition{};
  RECT m_rcClip{};
  std::mutex m_settingsLock;
  const BrowserSettings* m_pSettings;  // null: the defaults
};
