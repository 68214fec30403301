// OLE embedding: the interfaces between a container's site and a control
// placed in one of the container's windows (client site, in-place site and
// frame, the control's object, in-place object and active object, control
// site). The identifiers are the platform's own. Header only: the window
// types come from the window and ui modules (whose TranslateAccelerator
// name these interfaces then share).
#pragma once

#include "platform/com/com.h"
#include "platform/ui/menu.h"
#include "platform/window/window.h"

// As inline constexpr variables these are one object across all sources that include the header,
// and the kIid references in the interfaces below bind to that object.
inline constexpr IID IID_IOleWindow = {0xB3C71359, 0x43A0, 0x4FCE, {0xAC, 0x8F, 0x84, 0x0D, 0x85, 0xFD, 0xFA, 0xF2}};
inline constexpr IID IID_IOleInPlaceUIWindow = {
    0x89E0DBF2, 0xEEED, 0x44D3, {0xAE, 0x36, 0xA1, 0x9F, 0xFF, 0xC7, 0xEB, 0x55}};
inline constexpr IID IID_IOleInPlaceFrame = {
    0x0354BC06, 0xC5A1, 0x4752, {0x85, 0xA1, 0x2D, 0xFE, 0x33, 0x8D, 0x50, 0xFD}};
inline constexpr IID IID_IOleClientSite = {0x10E7265F, 0x1023, 0x4F5B, {0xB0, 0x10, 0xC6, 0x3E, 0x0F, 0xCC, 0xDE, 0xBD}};
inline constexpr IID IID_IOleInPlaceSite = {
    0x21C9942D, 0x37CB, 0x4425, {0xAD, 0xA7, 0x19, 0x88, 0xAE, 0x61, 0x8D, 0xE2}};
inline constexpr IID IID_IOleObject = {0xE0E82D33, 0x295B, 0x4A59, {0x9F, 0xD0, 0x44, 0x15, 0xBE, 0xAC, 0xD8, 0x38}};
inline constexpr IID IID_IOleInPlaceObject = {
    0x9C7CABC2, 0xF3FC, 0x4D4D, {0xB7, 0x7E, 0x69, 0x30, 0x64, 0xAE, 0xA5, 0x04}};
inline constexpr IID IID_IOleInPlaceActiveObject = {
    0x6C522B20, 0x0664, 0x415E, {0xB3, 0x3E, 0x79, 0x3B, 0x18, 0x78, 0xE3, 0xD0}};
inline constexpr IID IID_IOleControlSite = {
    0xB89E2E32, 0xE9AF, 0x4AA9, {0xBD, 0x5D, 0x25, 0x54, 0x24, 0x19, 0xF3, 0x42}};
inline constexpr IID IID_IOleContainer = {0x62E332D5, 0x071F, 0x4927, {0xBD, 0x0E, 0xF5, 0x0A, 0xBD, 0x09, 0xCA, 0x47}};

// Verbs of IOleObject::DoVerb.
#define OLEIVERB_PRIMARY 0
// Negative verbs have a meaning set by OLE; 0 is the object's default action, and positive numbers
// are the object's own.
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)
#define OLEIVERB_HIDE (-3)
// Goes further than in-place activation: the object also takes over the user interface, such as
// menus and tool space.
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_INPLACEACTIVATE (-5)
// The top bit is clear, so SUCCEEDED accepts this code. A caller has to compare with it to learn
// that the verb was not known.
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180)
// This code and the next two have the top bit set, so FAILED catches them.
#define OLE_E_NOT_INPLACEACTIVE ((HRESULT)0x80040010)
#define OLE_E_INVALIDRECT ((HRESULT)0x8004000D)
#define OLE_E_NOTRUNNING ((HRESULT)0x80040005)
// Values for the saveOption argument of IOleObject::Close: save if changed, drop the changes, or
// ask the user.
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2

// Filled in through the last argument of GetWindowContext. haccel, with cAccelEntries entries,
// lets the object recognise the frame's own shortcut keys.
struct OLEINPLACEFRAMEINFO {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;
using OLEMENUGROUPWIDTHS = LONG[6];
using HOLEMENU = HANDLE;
using SIZEL = SIZE;
using BORDERWIDTHS = RECT;
using LPCBORDERWIDTHS = const RECT*;

// Adds no method to IUnknown, so a caller who gets one from GetContainer goes on through
// QueryInterface.
struct IOleContainer : IUnknown {
  static constexpr const IID& kIid = IID_IOleContainer;
};

// Base of the in-place interfaces on both sides. A class that implements several of them has
// several IOleWindow bases: one GetWindow overrides them all, but a cast to IOleWindow or IUnknown
// must name the path it takes.
struct IOleWindow : IUnknown {
  static constexpr const IID& kIid = IID_IOleWindow;
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IOleInPlaceUIWindow : IOleWindow {
  static constexpr const IID& kIid = IID_IOleInPlaceUIWindow;
  virtual HRESULT GetBorder(RECT* border) = 0;
  // The RECT holds four widths, not corners: {0, 28, 0, 0} asks for 28 pixels along the top. This
  // call only asks whether the space can be had; SetBorderSpace takes it.
  virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS widths) = 0;
  // The struct keyword declares IOleInPlaceActiveObject on the spot, as its definition comes
  // further down. A null object says that none is active any more.
  virtual HRESULT SetActiveObject(struct IOleInPlaceActiveObject* object, LPCOLESTR name) = 0;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  static constexpr const IID& kIid = IID_IOleInPlaceFrame;
  // widths points to six entries, one per menu group. The container fills entries 0, 2 and 4 and
  // the object 1, 3 and 5. The object then shows the menu with SetMenu and has the container's
  // part taken out with RemoveMenus.
  virtual HRESULT InsertMenus(HMENU shared, LONG* widths) = 0;
  virtual HRESULT SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) = 0;
  virtual HRESULT RemoveMenus(HMENU shared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT TranslateAccelerator(MSG* message, WORD id) = 0;
};

// The container's side of one embedded object, given to it through IOleObject::SetClientSite.
struct IOleClientSite : IUnknown {
  static constexpr const IID& kIid = IID_IOleClientSite;
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** moniker) = 0;
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};

struct IOleInPlaceSite : IOleWindow {
  static constexpr const IID& kIid = IID_IOleInPlaceSite;
  // S_FALSE means no and passes SUCCEEDED, so the answer must be compared with S_OK. Activation
  // goes on with OnInPlaceActivate and then OnUIActivate; the two deactivate calls come in the
  // reverse order.
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // The frame and document come back with references that the caller releases. The document is
  // null when the frame is also the document window.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                   RECT* clip, LPOLEINPLACEFRAMEINFO frameInfo) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  // A request from the object: the container decides and answers by calling SetObjectRects, and
  // only then does the object move.
  virtual HRESULT OnPosRectChange(LPCRECT position) = 0;
};

struct IOleObject : IUnknown {
  static constexpr const IID& kIid = IID_IOleObject;
  // The object keeps a reference to the site, and the site usually holds the object, so the
  // container passes null when shutting down to break the circle.
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR container, LPCOLESTR object) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  virtual HRESULT SetMoniker(DWORD which, IUnknown* moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** moniker) = 0;
  virtual HRESULT InitFromData(IUnknown* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IUnknown** data) = 0;
  // The position is in pixels of the parent window, unlike the sizes of SetExtent and GetExtent.
  virtual HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* site, LONG index, HWND parent, LPCRECT position) = 0;
  virtual HRESULT EnumVerbs(IUnknown** verbs) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  virtual HRESULT GetUserType(DWORD form, LPOLESTR* type) = 0;
  // Sizes are in hundredths of a millimetre: 2540 make an inch, which is 96 pixels at 96 dots per
  // inch.
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  // Separate from connection points: the number given back is good only for Unadvise on this same
  // object.
  virtual HRESULT Advise(IUnknown* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IUnknown** advise) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT SetColorScheme(void* palette) = 0;
};

struct IOleInPlaceObject : IOleWindow {
  static constexpr const IID& kIid = IID_IOleInPlaceObject;
  // An object that still has its user interface active must give that up too, as UIDeactivate
  // does, before it leaves its place.
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  // The position is the full rectangle and clip the part that may show, so the window covers their
  // overlap: a width of 200 clipped to 150 shows 150.
  virtual HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};

struct IOleInPlaceActiveObject : IOleWindow {
  static constexpr const IID& kIid = IID_IOleInPlaceActiveObject;
  // The container's message loop offers messages here first. S_OK means the key was used; S_FALSE
  // passes SUCCEEDED but means that the loop should handle it.
  virtual HRESULT TranslateAccelerator(MSG* message) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};

struct IOleControlSite : IUnknown {
  static constexpr const IID& kIid = IID_IOleControlSite;
  virtual HRESULT OnControlInfoChanged() = 0;
  // Calls count, so each TRUE needs its own FALSE.
  virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
  // The flags choose the direction, so either pointer may be the input and the other the output.
  virtual HRESULT TransformCoords(POINT* himetric, void* container, DWORD flags) = 0;
  // Runs the other way from the active object's method of this name: here the control offers a key
  // to its container.
  virtual HRESULT TranslateAccelerator(MSG* message, DWORD modifiers) = 0;
  virtual HRESULT OnFocus(BOOL gotFocus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;
};
