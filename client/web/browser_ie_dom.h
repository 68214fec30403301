// What the kind-0 browser's element, key and window code share over the
// control's document interfaces. Browser thread only.
#pragma once

#include "platform/html/mshtml.h"

namespace browser_dom {

// The interface the object answers (one reference), or null.
template <class T>
T* Query(IUnknown* object) {
  T* out = nullptr;
  if (object) object->QueryInterface(T::kIid, reinterpret_cast<void**>(&out));
  return out;
}

template <class T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The deepest active element across frames (one reference), or null.
IHTMLElement* Innermost_active(IHTMLDocument2* document);
// The same object, or the same source index and an identical outer HTML.
bool Same_element(IHTMLElement* a, IHTMLElement* b);

}  // namespace browser_dom
