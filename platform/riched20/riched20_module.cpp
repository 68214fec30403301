// riched20.so: the rich edit library as programs load it by name
// ("RICHED20.DLL"). Its only work is the class: the control itself lives
// in platform/ui, so that every program and library shares one class.
#include "platform/loader/loader.h"
#include "platform/ui/richedit.h"

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH)
    qx::ui::RichEditLibraryLoaded(reason == DLL_PROCESS_ATTACH);
  return TRUE;
}
