// riched20.so: the rich edit library as programs load it by name
// ("RICHED20.DLL"). Its only work is the class: the control itself lives
// in platform/ui, so that every program and library shares one class.
#include "platform/ui/richedit.h"

namespace {

struct ClassWhileLoaded {
  ClassWhileLoaded() { qx::ui::RichEditLibraryLoaded(true); }
  ~ClassWhileLoaded() { qx::ui::RichEditLibraryLoaded(false); }
} g_class;

}  // namespace
