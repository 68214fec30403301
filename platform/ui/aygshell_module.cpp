// aygshell.so: the shell library programs bind by name for the
// tap-and-hold gesture.
#include "platform/ui/gesture.h"

extern "C" __attribute__((visibility("default"))) DWORD SHRecognizeGesture(void* info) {
  return ::SHRecognizeGesture(static_cast<SHRGINFO*>(info));
}
