// The kind-1 control's page interfaces, which hosts call by position. The
// document, a frame's window and an element stand at the same positions in
// both layouts; collections, forms, form fields and buttons at the
// positions of the layout the control was made with (new for the first
// class id). Every position before the last used one is present; the
// unused ones answer E_NOTIMPL. Collections take a VT_UINT index and
// answer E_INVALIDARG for any other type or an index past their end.
#pragma once

#include "platform/html/mshtml.h"

namespace qx::html {

inline constexpr IID IID_IPIEDocument = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x01}};
inline constexpr IID IID_IPIEFrameWindow = {
    0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x02}};
inline constexpr IID IID_IPIEFormField = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x06}};
inline constexpr IID IID_IPIEButton = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x08}};
inline constexpr IID IID_IPIEForm = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x0C}};
inline constexpr IID IID_IPIETextInput = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x0D}};
inline constexpr IID IID_IPIETextArea = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x0E}};
inline constexpr IID IID_IPIESelect = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x0F}};
inline constexpr IID IID_IPIECheck = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x10}};
inline constexpr IID IID_IPIEHidden = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0x11}};
inline constexpr IID IID_IPIEElement = {0xCDD75622, 0x07D9, 0x11D3, {0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x22, 0x01}};

#define QX_PIE_PAD(n) \
  virtual HRESULT Unused##n() { return E_NOTIMPL; }

// The document, both layouts: forms 17, frames 19, URL 24.
struct IPIEDocument : IDispatch {
  static constexpr const IID& kIid = IID_IPIEDocument;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15) QX_PIE_PAD(16)
  virtual HRESULT get_forms(IDispatch** forms) = 0;  // 17
  QX_PIE_PAD(18)
  virtual HRESULT get_frames(IDispatch** frames) = 0;  // 19
  QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22) QX_PIE_PAD(23)
  virtual HRESULT get_URL(BSTR* url) = 0;  // 24
};

// A collection, new layout: count 15, item 16 (a VT_UINT index).
struct IPIECollection : IDispatch {
  static constexpr const IID& kIid = IID_IDispatch;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  virtual HRESULT get_length(LONG* count) = 0;  // 15
  virtual HRESULT item(VARIANT index, IDispatch** item) = 0;  // 16
};

// A collection, old layout: count 7, item 8.
struct IPIECollectionOld : IDispatch {
  static constexpr const IID& kIid = IID_IDispatch;
  virtual HRESULT get_length(LONG* count) = 0;  // 7
  virtual HRESULT item(VARIANT index, IDispatch** item) = 0;  // 8
};

// A frame's window, both layouts: document 19, navigate 37.
struct IPIEFrameWindow : IDispatch {
  static constexpr const IID& kIid = IID_IPIEFrameWindow;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15) QX_PIE_PAD(16) QX_PIE_PAD(17) QX_PIE_PAD(18)
  virtual HRESULT get_document(IDispatch** document) = 0;  // 19
  QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22) QX_PIE_PAD(23) QX_PIE_PAD(24) QX_PIE_PAD(25) QX_PIE_PAD(26) QX_PIE_PAD(27)
  QX_PIE_PAD(28) QX_PIE_PAD(29) QX_PIE_PAD(30) QX_PIE_PAD(31) QX_PIE_PAD(32) QX_PIE_PAD(33) QX_PIE_PAD(34) QX_PIE_PAD(35)
  QX_PIE_PAD(36)
  virtual HRESULT navigate(BSTR url) = 0;  // 37
};

// A form, new layout: name 28, elements 37.
struct IPIEForm : IDispatch {
  static constexpr const IID& kIid = IID_IPIEForm;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15) QX_PIE_PAD(16) QX_PIE_PAD(17) QX_PIE_PAD(18) QX_PIE_PAD(19) QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22)
  QX_PIE_PAD(23) QX_PIE_PAD(24) QX_PIE_PAD(25) QX_PIE_PAD(26) QX_PIE_PAD(27)
  virtual HRESULT get_name(BSTR* name) = 0;  // 28
  QX_PIE_PAD(29) QX_PIE_PAD(30) QX_PIE_PAD(31) QX_PIE_PAD(32) QX_PIE_PAD(33) QX_PIE_PAD(34) QX_PIE_PAD(35) QX_PIE_PAD(36)
  virtual HRESULT get_elements(IDispatch** elements) = 0;  // 37
};

// A form, old layout: name 16, elements 25.
struct IPIEFormOld : IDispatch {
  static constexpr const IID& kIid = IID_IPIEForm;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15)
  virtual HRESULT get_name(BSTR* name) = 0;  // 16
  QX_PIE_PAD(17) QX_PIE_PAD(18) QX_PIE_PAD(19) QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22) QX_PIE_PAD(23) QX_PIE_PAD(24)
  virtual HRESULT get_elements(IDispatch** elements) = 0;  // 25
};

// An element: id 16 (read by hosts in the new layout only).
struct IPIEElement : IDispatch {
  static constexpr const IID& kIid = IID_IPIEElement;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15)
  virtual HRESULT get_id(BSTR* id) = 0;  // 16
};

// A form field, new layout: value 30, name 31.
struct IPIEFormField : IDispatch {
  static constexpr const IID& kIid = IID_IPIEFormField;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15) QX_PIE_PAD(16) QX_PIE_PAD(17) QX_PIE_PAD(18) QX_PIE_PAD(19) QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22)
  QX_PIE_PAD(23) QX_PIE_PAD(24) QX_PIE_PAD(25) QX_PIE_PAD(26) QX_PIE_PAD(27) QX_PIE_PAD(28) QX_PIE_PAD(29)
  virtual HRESULT get_value(BSTR* value) = 0;  // 30
  virtual HRESULT get_name(BSTR* name) = 0;  // 31
};

// A form field, old layout: value 18, name 19.
struct IPIEFormFieldOld : IDispatch {
  static constexpr const IID& kIid = IID_IPIEFormField;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15) QX_PIE_PAD(16) QX_PIE_PAD(17)
  virtual HRESULT get_value(BSTR* value) = 0;  // 18
  virtual HRESULT get_name(BSTR* name) = 0;  // 19
};

// A button input, new layout: type 28, disabled 37, click 39.
struct IPIEButton : IDispatch {
  static constexpr const IID& kIid = IID_IPIEButton;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15) QX_PIE_PAD(16) QX_PIE_PAD(17) QX_PIE_PAD(18) QX_PIE_PAD(19) QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22)
  QX_PIE_PAD(23) QX_PIE_PAD(24) QX_PIE_PAD(25) QX_PIE_PAD(26) QX_PIE_PAD(27)
  virtual HRESULT get_type(BSTR* type) = 0;  // 28
  QX_PIE_PAD(29) QX_PIE_PAD(30) QX_PIE_PAD(31) QX_PIE_PAD(32) QX_PIE_PAD(33) QX_PIE_PAD(34) QX_PIE_PAD(35) QX_PIE_PAD(36)
  virtual HRESULT get_disabled(VARIANT_BOOL* disabled) = 0;  // 37
  QX_PIE_PAD(38)
  virtual HRESULT click() = 0;  // 39
};

// A button input, old layout: type 16, disabled 25, click 27.
struct IPIEButtonOld : IDispatch {
  static constexpr const IID& kIid = IID_IPIEButton;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15)
  virtual HRESULT get_type(BSTR* type) = 0;  // 16
  QX_PIE_PAD(17) QX_PIE_PAD(18) QX_PIE_PAD(19) QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22) QX_PIE_PAD(23) QX_PIE_PAD(24)
  virtual HRESULT get_disabled(VARIANT_BOOL* disabled) = 0;  // 25
  QX_PIE_PAD(26)
  virtual HRESULT click() = 0;  // 27
};

// A check box or radio button, new layout: type 28.
struct IPIECheck : IDispatch {
  static constexpr const IID& kIid = IID_IPIECheck;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15) QX_PIE_PAD(16) QX_PIE_PAD(17) QX_PIE_PAD(18) QX_PIE_PAD(19) QX_PIE_PAD(20) QX_PIE_PAD(21) QX_PIE_PAD(22)
  QX_PIE_PAD(23) QX_PIE_PAD(24) QX_PIE_PAD(25) QX_PIE_PAD(26) QX_PIE_PAD(27)
  virtual HRESULT get_type(BSTR* type) = 0;  // 28
};

// A check box or radio button, old layout: type 16.
struct IPIECheckOld : IDispatch {
  static constexpr const IID& kIid = IID_IPIECheck;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13) QX_PIE_PAD(14)
  QX_PIE_PAD(15)
  virtual HRESULT get_type(BSTR* type) = 0;  // 16
};


// The field kinds that have no methods of their own: answering the
// interface tells the kind.
struct IPIESelect : IDispatch {
  static constexpr const IID& kIid = IID_IPIESelect;
};
struct IPIETextArea : IDispatch {
  static constexpr const IID& kIid = IID_IPIETextArea;
};
struct IPIETextInput : IDispatch {
  static constexpr const IID& kIid = IID_IPIETextInput;
};
struct IPIEHidden : IDispatch {
  static constexpr const IID& kIid = IID_IPIEHidden;
};

// The script object (method 42 of the browser interface): method 28 runs a
// statement.
inline constexpr IID IID_IPIEScriptControl = {
    0x0E59F1D3, 0x1FBE, 0x11D0, {0x8F, 0xF2, 0x00, 0xA0, 0xD1, 0x00, 0x38, 0xBC}};
struct IPIEScriptControl : IDispatch {
  static constexpr const IID& kIid = IID_IPIEScriptControl;
  QX_PIE_PAD(7) QX_PIE_PAD(8) QX_PIE_PAD(9) QX_PIE_PAD(10) QX_PIE_PAD(11) QX_PIE_PAD(12) QX_PIE_PAD(13)
  QX_PIE_PAD(14) QX_PIE_PAD(15) QX_PIE_PAD(16) QX_PIE_PAD(17) QX_PIE_PAD(18) QX_PIE_PAD(19) QX_PIE_PAD(20)
  QX_PIE_PAD(21) QX_PIE_PAD(22) QX_PIE_PAD(23) QX_PIE_PAD(24) QX_PIE_PAD(25) QX_PIE_PAD(26) QX_PIE_PAD(27)
  virtual HRESULT ExecuteStatement(BSTR statement) = 0;  // 28
};

#undef QX_PIE_PAD

// The document object method 41 hands out, over the engine's document; one
// reference for the caller, null when there is none.
IDispatch* MakePieDocument(IHTMLDocument2* document, bool newLayout);

}  // namespace qx::html
