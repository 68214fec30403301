// The kind-1 browser control and the ATL control-host window that makes
// it. A host window of class "AtlAxWin80" whose text is one of the
// control's class ids creates the control in itself (new or old layout);
// AtlAxGetControl hands it out. The control answers its browser interface,
// whose methods hosts call by position, and fires its events by number. It
// shows the page in its control window, the host's first child, whose
// class is the page window's ("PIEHTML" in the new layout, "Webview" in the
// old). It runs on the thread that made the host window.
#pragma once

#include "platform/html/browser.h"
#include "platform/html/mshtml.h"

namespace qx::html {

// The control's class ids: the new layout and the old one.
inline constexpr CLSID CLSID_PIEWebBrowser = {
    0x698E3FCA, 0x70C3, 0x11D0, {0x81, 0xE8, 0x00, 0xA0, 0xC9, 0x0A, 0xD2, 0x1A}};
inline constexpr CLSID CLSID_PIEWebBrowserOld = {
    0x698E3FCA, 0x70C3, 0x11D0, {0x81, 0xE8, 0x00, 0xA0, 0xC9, 0x0A, 0xD2, 0x0A}};
inline constexpr IID IID_IPIEWebBrowser = {
    0x698E3FFE, 0x70C3, 0x11D0, {0x81, 0xE8, 0x00, 0xA0, 0xC9, 0x0A, 0xD2, 0x0A}};
inline constexpr IID DIID_PIEWebBrowserEvents = {
    0x698E3FBE, 0x70C3, 0x11D0, {0x81, 0xE8, 0x00, 0xA0, 0xC9, 0x0A, 0xD2, 0x0B}};

// The notification code of a tap-and-hold, sent to the control window
// (WM_NOTIFY, hwndFrom the page window held). When it reaches the control's
// own procedure, the control shows its context menu (when method 32 turned
// it on): "Back", "Forward" and "Refresh" of the top page.
inline constexpr UINT kTapAndHoldCode = 0x46B;

// The host window's class.
inline constexpr const char16_t* kAtlHostWindowClass = u"AtlAxWin80";
// The page window classes of the two layouts.
inline constexpr const char16_t* kPieNewPageClass = u"PIEHTML";
inline constexpr const char16_t* kPieOldPageClass = u"Webview";

// Event numbers. The new layout fires the standard web browser numbers,
// the old layout its own.
enum PieEvent : DISPID {
  kPieNewBeforeNavigate = 250,
  kPieNewNavigateComplete = 252,
  kPieNewDocumentComplete = 259,
  kPieNewProgress = 108,
  kPieNewTitle = 113,
  kPieNewDownloadComplete = 104,
  kPieNewBeforeNavigateFirst = 100,
  kPieNewNavigateCompleteFirst = 101,
  kPieOldBeforeNavigate = 100,
  kPieOldDocumentComplete = 102,
  kPieOldNavigateComplete = 105,
  kPieOldProgress = 114,
  kPieOldTitle = 117,
  kPieOldBeforeNavigateFirst = 140,
  kPieOldNavigateCompleteFirst = 141,
  kPieFrameBeforeNavigate = 200,
};

// The browser interface. Hosts bind by position: positions 0 to 6 are
// IUnknown's and IDispatch's, and every position up to 48 is present, the
// ones no host uses answering E_NOTIMPL.
struct IPIEWebBrowser : IDispatch {
  static constexpr const IID& kIid = IID_IPIEWebBrowser;
  // 7: the post data is a BSTR holding bytes (SysAllocStringByteLen), so
  // its length is counted and NULs pass; null or empty for none.
  virtual HRESULT Navigate(BSTR url, LONG flags, BSTR targetFrame, BSTR postData) = 0;
  virtual HRESULT Refresh(LONG level) = 0;  // 8
  virtual HRESULT Stop() = 0;               // 9
  virtual HRESULT Unused10() = 0;
  virtual HRESULT get_Title(BSTR* title) = 0;  // 11
  virtual HRESULT Unused12() = 0;
  virtual HRESULT Unused13() = 0;
  virtual HRESULT Unused14() = 0;
  virtual HRESULT Unused15() = 0;
  // 16: 0 takes the page's vertical bar away, anything else gives it back.
  virtual HRESULT put_VerticalScrollBar(LONG shown) = 0;
  virtual HRESULT Unused17() = 0;
  virtual HRESULT Unused18() = 0;
  virtual HRESULT Unused19() = 0;
  virtual HRESULT Unused20() = 0;
  virtual HRESULT Unused21() = 0;
  virtual HRESULT Unused22() = 0;
  virtual HRESULT Unused23() = 0;
  virtual HRESULT Unused24() = 0;
  virtual HRESULT Unused25() = 0;
  virtual HRESULT Unused26() = 0;
  virtual HRESULT Unused27() = 0;
  virtual HRESULT Unused28() = 0;
  virtual HRESULT Unused29() = 0;
  virtual HRESULT Unused30() = 0;
  virtual HRESULT Unused31() = 0;
  virtual HRESULT put_ContextMenuEnabled(VARIANT_BOOL on) = 0;  // 32
  virtual HRESULT Unused33() = 0;
  virtual HRESULT Unused34() = 0;
  virtual HRESULT Unused35() = 0;
  virtual HRESULT put_ShowImages(VARIANT_BOOL on) = 0;  // 36
  virtual HRESULT Unused37() = 0;
  virtual HRESULT put_PlaySounds(VARIANT_BOOL on) = 0;  // 38
  virtual HRESULT get_ZoomLevel(LONG* level) = 0;       // 39
  virtual HRESULT put_ZoomLevel(LONG level) = 0;        // 40
  virtual HRESULT get_Document(IDispatch** document) = 0;  // 41
  virtual HRESULT get_Script(IDispatch** script) = 0;      // 42
  virtual HRESULT Unused43() = 0;
  virtual HRESULT Unused44() = 0;
  virtual HRESULT Unused45() = 0;
  virtual HRESULT put_ClearTypeEnabled(VARIANT_BOOL on) = 0;  // 46
  virtual HRESULT Unused47() = 0;
  virtual HRESULT put_FitToWindow(VARIANT_BOOL on) = 0;  // 48
};

// Registers the host window class; TRUE when it is there.
BOOL AtlAxWinInit();
// The control a host window made, referenced; E_FAIL when it made none.
HRESULT AtlAxGetControl(HWND host, IUnknown** control);

// Test control: how other versions of the control behave (process-wide,
// for controls made afterwards).
struct PieControlQuirks {
  // The new layout's class id cannot be created (so the host window is
  // not made), as on devices that have only the old control.
  bool refuseNewLayout = false;
  // The top page's navigation is reported in the first forms (new layout
  // 100 and 101, old 140 and 141) instead of the second.
  bool firstFormEvents = false;
};
void SetPieControlQuirks(const PieControlQuirks& quirks);

// Test control: whether a control was made from the new class id, and the
// values of the start calls (32, 46, 48) and of 36 and 38 as received.
struct PieControlState {
  bool newLayout = false;
  bool contextMenu = false;
  bool clearType = false;
  bool fitToWindow = false;
  bool images = true;
  bool sounds = true;
  bool verticalBar = true;
  int contextMenus = 0;  // how often the control showed its context menu
};
bool PieStateOf(IUnknown* control, PieControlState& state);
// Test control: the engine behind a host window's control, or null.
Browser* BrowserOfHost(HWND host);

}  // namespace qx::html
