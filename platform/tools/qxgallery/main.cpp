// qxgallery: shows the control gallery until it is closed.
//   QX_DISPLAY=sdl QX_SCREEN=1024x768 qxgallery
#include <cstdio>
#include <string>

#include "platform/core/world.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/tools/qxgallery/gallery.h"

int main(int argc, char** argv) {
  // A desktop program: its windows have frames, captions and a menu bar,
  // and the mouse hovers (tooltips) as on the desktop.
  qx::platform::UseDesktopWorld();
  // The machine's fonts draw the text; without them the built-in faces
  // show every character as its outline.
  qx::gdi::RegisterMachineFonts([](const char* text) { std::fprintf(stderr, "%s\n", text); });
  HWND gallery = qx::gallery::OpenGallery();
  if (!gallery) return 1;
  // --common opens the common controls window at once.
  if (argc > 1 && std::string(argv[1]) == "--common") qx::gallery::OpenCommonControls(gallery);
  MSG msg;
  while (IsWindow(gallery) && GetMessageW(&msg, nullptr, 0, 0) > 0)
    if (!qx::gallery::GalleryMessage(gallery, msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  return 0;
}
