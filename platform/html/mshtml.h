// The kind-0 browser control's interfaces: the browser (IWebBrowser2), its
// events (DWebBrowserEvents2, fired through IDispatch::Invoke) and the
// document, window and element interfaces over the page model. The class
// id, the event interface and the command group are the ones hosts name;
// every other identifier is the platform's own. Each interface carries the
// subset of members the hosts call, in a fixed order.
#pragma once

#include "platform/com/com.h"
#include "platform/com/ole.h"

// The control's class, its events and the host's command group.
inline constexpr CLSID CLSID_WebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
inline constexpr IID DIID_DWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
inline constexpr GUID CGID_DocHostCommandHandler = {
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};

inline constexpr IID IID_IWebBrowser2 = {0xEF7E4F0D, 0xC806, 0x4174, {0x82, 0xD8, 0x83, 0x94, 0x9B, 0x45, 0x68, 0xBE}};
inline constexpr IID IID_IHTMLDocument2 = {
    0xC917B7E5, 0xF5FC, 0x4A38, {0x8B, 0xEF, 0x65, 0x1F, 0x7C, 0xEB, 0x98, 0xC6}};
inline constexpr IID IID_IHTMLWindow2 = {0xC1911D98, 0xC594, 0x47A7, {0x91, 0xEC, 0x43, 0x28, 0xB0, 0xCA, 0x85, 0x65}};
inline constexpr IID IID_IHTMLElement = {0x489E7119, 0x3474, 0x46D4, {0xA5, 0xAE, 0x5E, 0x05, 0x47, 0x46, 0xFE, 0x50}};
inline constexpr IID IID_IHTMLElement2 = {0xD51F1CCF, 0x4F7E, 0x44EA, {0xBD, 0x8B, 0xD8, 0x7A, 0xA3, 0x05, 0xB5, 0xB0}};
inline constexpr IID IID_IHTMLElementCollection = {
    0x5245E8CA, 0x2B88, 0x4370, {0xA5, 0x60, 0x07, 0xAE, 0x0D, 0xFE, 0x6D, 0xD2}};
inline constexpr IID IID_IHTMLFramesCollection2 = {
    0x8D9500A2, 0x0651, 0x4B06, {0x9A, 0x6A, 0x2F, 0xD1, 0x29, 0x75, 0xB6, 0xC6}};
inline constexpr IID IID_IHTMLFrameElement = {
    0xA30DEE29, 0x84A9, 0x4E13, {0x8E, 0x80, 0x9E, 0x28, 0xBF, 0xE6, 0xF3, 0x8E}};
inline constexpr IID IID_IHTMLInputElement = {
    0x9096E3A8, 0xC6BC, 0x402F, {0xA0, 0x37, 0xC9, 0xE2, 0x93, 0x8A, 0x65, 0xB7}};
inline constexpr IID IID_IHTMLInputTextElement = {
    0xC046961E, 0x7710, 0x4933, {0xB6, 0xF8, 0xBD, 0x85, 0x53, 0x75, 0xD9, 0xD3}};
inline constexpr IID IID_IHTMLInputFileElement = {
    0x9F985024, 0x6281, 0x4E9C, {0x99, 0xF7, 0xC0, 0x9F, 0x0D, 0xEA, 0x76, 0x72}};
inline constexpr IID IID_IHTMLTextAreaElement = {
    0xBD91CDCF, 0xA698, 0x4DC7, {0x9A, 0x74, 0x24, 0xF2, 0x88, 0xB0, 0xA9, 0x9E}};
inline constexpr IID IID_IHTMLSelectElement = {
    0x7388D0DA, 0xF048, 0x49DF, {0xAF, 0x10, 0xDE, 0x35, 0xCE, 0x02, 0x24, 0x3B}};
inline constexpr IID IID_IHTMLOptionButtonElement = {
    0x96583134, 0xC1E1, 0x4090, {0xBA, 0xD5, 0x94, 0xA8, 0x80, 0x78, 0x1D, 0xB5}};
inline constexpr IID IID_IHTMLFormElement = {
    0xB734D497, 0x2780, 0x45B2, {0x8E, 0x78, 0x73, 0xED, 0x3E, 0x14, 0x41, 0x69}};
inline constexpr IID IID_IHTMLTxtRange = {0x3A1EC340, 0x5415, 0x405A, {0x8A, 0x0E, 0x11, 0xBC, 0x5B, 0xA7, 0x4E, 0x6F}};
// The service a document's or window's IServiceProvider answers with the
// IWebBrowser2 of its frame.
inline constexpr GUID SID_SWebBrowserApp = {0x73338789, 0xA298, 0x413F, {0x8A, 0x7E, 0xCE, 0x5E, 0x7D, 0x3B, 0x5C, 0x5A}};

// DWebBrowserEvents2 members fired here (and the older pair 100 and 200).
#define DISPID_BEFORENAVIGATE 100
#define DISPID_DOWNLOADCOMPLETE 104
#define DISPID_COMMANDSTATECHANGE 105
#define DISPID_DOWNLOADBEGIN 106
#define DISPID_PROGRESSCHANGE 108
#define DISPID_TITLECHANGE 113
#define DISPID_FRAMEBEFORENAVIGATE 200
#define DISPID_BEFORENAVIGATE2 250
#define DISPID_NEWWINDOW2 251
#define DISPID_NAVIGATECOMPLETE2 252
#define DISPID_DOCUMENTCOMPLETE 259
// The ambient property the control asks its site for before a navigation.
#define DISPID_AMBIENT_DLCONTROL (-5512)
#define DLCTL_DLIMAGES 0x10
#define DLCTL_VIDEOS 0x20
#define DLCTL_BGSOUNDS 0x40
// CommandStateChange's commands.
#define CSC_UPDATECOMMANDS (-1)
#define CSC_NAVIGATEFORWARD 1
#define CSC_NAVIGATEBACK 2
// Navigate's flags.
#define navOpenInNewWindow 0x1
#define navNoHistory 0x2
#define navNoReadFromCache 0x4
#define navNoWriteToCache 0x8
// Ready states.
#define READYSTATE_UNINITIALIZED 0
#define READYSTATE_LOADING 1
#define READYSTATE_INTERACTIVE 3
#define READYSTATE_COMPLETE 4

struct IHTMLDocument2;
struct IHTMLElement;
struct IHTMLTxtRange;

struct IWebBrowser2 : IDispatch {
  static constexpr const IID& kIid = IID_IWebBrowser2;
  virtual HRESULT GoBack() = 0;
  virtual HRESULT GoForward() = 0;
  // Flags VT_I4 (or empty), target VT_BSTR (or empty), post data
  // VT_ARRAY|VT_UI1 (or empty), headers VT_BSTR (or empty); each may be
  // null or passed by reference (VT_BYREF|VT_VARIANT).
  virtual HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) = 0;
  virtual HRESULT Refresh() = 0;
  virtual HRESULT Stop() = 0;
  // The document of this browser's page (IHTMLDocument2), null while none.
  virtual HRESULT get_Document(IDispatch** document) = 0;
  virtual HRESULT get_LocationName(BSTR* name) = 0;
  virtual HRESULT get_LocationURL(BSTR* url) = 0;
  virtual HRESULT get_Busy(VARIANT_BOOL* busy) = 0;
  virtual HRESULT get_ReadyState(LONG* state) = 0;
};

struct IHTMLElementCollection : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLElementCollection;
  virtual HRESULT get_length(LONG* length) = 0;
  // By index (VT_I4 name), or by id or name (VT_BSTR name; `index` then
  // picks among several, else the first).
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
};

struct IHTMLFramesCollection2 : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLFramesCollection2;
  virtual HRESULT get_length(LONG* length) = 0;
  // The frame's window (VT_DISPATCH, an IHTMLWindow2) by index or name.
  virtual HRESULT item(VARIANT* index, VARIANT* window) = 0;
};

struct IHTMLWindow2 : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLWindow2;
  virtual HRESULT get_document(IHTMLDocument2** document) = 0;
  virtual HRESULT get_frames(IHTMLFramesCollection2** frames) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT execScript(BSTR code, BSTR language, VARIANT* result) = 0;
  virtual HRESULT navigate(BSTR url) = 0;
};

struct IHTMLDocument2 : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLDocument2;
  virtual HRESULT get_Script(IDispatch** window) = 0;
  virtual HRESULT get_all(IHTMLElementCollection** all) = 0;
  virtual HRESULT get_body(IHTMLElement** body) = 0;
  virtual HRESULT get_documentElement(IHTMLElement** root) = 0;
  virtual HRESULT get_activeElement(IHTMLElement** active) = 0;
  virtual HRESULT get_forms(IHTMLElementCollection** forms) = 0;
  virtual HRESULT get_readyState(BSTR* state) = 0;
  virtual HRESULT get_frames(IHTMLFramesCollection2** frames) = 0;
  virtual HRESULT get_URL(BSTR* url) = 0;
  virtual HRESULT get_title(BSTR* title) = 0;
  virtual HRESULT get_parentWindow(IHTMLWindow2** window) = 0;
  // View coordinates of the document's frame; null (S_OK) where no element is.
  virtual HRESULT elementFromPoint(LONG x, LONG y, IHTMLElement** element) = 0;
};

struct IHTMLElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLElement;
  virtual HRESULT get_id(BSTR* id) = 0;
  virtual HRESULT get_tagName(BSTR* tag) = 0;
  virtual HRESULT get_parentElement(IHTMLElement** parent) = 0;
  virtual HRESULT get_document(IDispatch** document) = 0;
  virtual HRESULT click() = 0;
  virtual HRESULT get_sourceIndex(LONG* index) = 0;
  virtual HRESULT get_innerText(BSTR* text) = 0;
  // Replaces the children with the text (a field's value for text fields).
  virtual HRESULT put_innerText(BSTR text) = 0;
  virtual HRESULT get_outerHTML(BSTR* html) = 0;
  virtual HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) = 0;
};

struct IHTMLElement2 : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLElement2;
  virtual HRESULT get_tabIndex(SHORT* index) = 0;
  virtual HRESULT put_tabIndex(SHORT index) = 0;
  virtual HRESULT focus() = 0;
  virtual HRESULT blur() = 0;
  virtual HRESULT get_scrollLeft(LONG* left) = 0;
  virtual HRESULT put_scrollLeft(LONG left) = 0;
  virtual HRESULT get_scrollTop(LONG* top) = 0;
  virtual HRESULT put_scrollTop(LONG top) = 0;
  virtual HRESULT get_scrollWidth(LONG* width) = 0;
  virtual HRESULT get_scrollHeight(LONG* height) = 0;
  // Coordinates of the element's frame view; "scrollbar..." names on the
  // page's bars, empty on content.
  virtual HRESULT componentFromPoint(LONG x, LONG y, BSTR* component) = 0;
};

// frame and iframe elements; they also answer IWebBrowser2 (their page's).
struct IHTMLFrameElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLFrameElement;
  virtual HRESULT get_src(BSTR* src) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_scrolling(BSTR* scrolling) = 0;
};

struct IHTMLInputElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLInputElement;
  virtual HRESULT get_type(BSTR* type) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT put_value(BSTR value) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_checked(VARIANT_BOOL* checked) = 0;
  virtual HRESULT put_checked(VARIANT_BOOL checked) = 0;
  virtual HRESULT get_maxLength(LONG* length) = 0;
  virtual HRESULT select() = 0;
  virtual HRESULT createTextRange(IHTMLTxtRange** range) = 0;
};

// Text and password inputs only.
struct IHTMLInputTextElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLInputTextElement;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT put_value(BSTR value) = 0;
  virtual HRESULT select() = 0;
  virtual HRESULT createTextRange(IHTMLTxtRange** range) = 0;
};

// File inputs only: the chosen file's path.
struct IHTMLInputFileElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLInputFileElement;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT put_value(BSTR value) = 0;
  virtual HRESULT select() = 0;
};

struct IHTMLTextAreaElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLTextAreaElement;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT put_value(BSTR value) = 0;
  virtual HRESULT select() = 0;
  virtual HRESULT createTextRange(IHTMLTxtRange** range) = 0;
};

struct IHTMLSelectElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLSelectElement;
  virtual HRESULT get_selectedIndex(LONG* index) = 0;
  virtual HRESULT put_selectedIndex(LONG index) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
};

// Check boxes and radio buttons.
struct IHTMLOptionButtonElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLOptionButtonElement;
  virtual HRESULT get_checked(VARIANT_BOOL* checked) = 0;
  virtual HRESULT put_checked(VARIANT_BOOL checked) = 0;
  virtual HRESULT get_indeterminate(VARIANT_BOOL* indeterminate) = 0;
  virtual HRESULT put_indeterminate(VARIANT_BOOL indeterminate) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
};

struct IHTMLFormElement : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLFormElement;
  virtual HRESULT get_action(BSTR* action) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
  // The form's controls, as IHTMLElementCollection::item.
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
  virtual HRESULT submit() = 0;
  virtual HRESULT reset() = 0;
};

// A text field's whole text.
struct IHTMLTxtRange : IDispatch {
  static constexpr const IID& kIid = IID_IHTMLTxtRange;
  virtual HRESULT get_text(BSTR* text) = 0;
  virtual HRESULT put_text(BSTR text) = 0;
  virtual HRESULT select() = 0;
};
