// aygshell.so: the shell library programs bind by name for the
// tap-and-hold gesture.
#include <type_traits>

#include "platform/ui/gesture.h"

// The platform's SHRecognizeGesture is a C++ function of the global
// namespace; the export, a C function of the same name and type, stands in
// a namespace of its own, so callers bind it through their own type.
namespace qx::aygshell_exports {
extern "C" __attribute__((visibility("default"))) DWORD SHRecognizeGesture(SHRGINFO* info) {
  return ::SHRecognizeGesture(info);
}
}  // namespace qx::aygshell_exports
static_assert(std::is_same_v<decltype(&qx::aygshell_exports::SHRecognizeGesture), decltype(&::SHRecognizeGesture)>);
