// What a test does on an X desktop as a person would: find the window shown
// there, take a picture of it, press keys and the pointer (XTest), close it
// as a window manager does.
#pragma once

#include <string>

#include "platform/gdi/gdi_draw.h"

// After our own headers: X11's short macro names would reach into them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qx::test {

class XClient {
 public:
  XClient() = default;
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  ~XClient() { Close(); }

  bool Open(const std::string& display) {
    // Windows come and go while a test looks at them: a request about one
    // that has gone fails, and that is all.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x_ = XOpenDisplay(display.c_str());
    if (!x_) return false;
    // A tap is one key, however long a loaded desktop takes between its
    // press and its release: a key the desktop repeated meanwhile would
    // reach what the first one opened.
    XAutoRepeatOff(x_);
    XSync(x_, False);
    return true;
  }
  void Close() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
  }
  Display* Get() const { return x_; }

  // The top-level window shown on the desktop (the last one mapped); 0 for none.
  Window Shown() {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(x_, children[i], &attributes) && attributes.map_state == IsViewable)
        found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  SIZE SizeOf(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x_, window, &attributes)) return SIZE{0, 0};
    return SIZE{attributes.width, attributes.height};
  }

  // What the desktop shows of a window.
  qx::gdi::Image Picture(Window window) {
    SIZE size = SizeOf(window);
    qx::gdi::Image image;
    if (size.cx <= 0 || size.cy <= 0) return image;
    XImage* picture = XGetImage(x_, window, 0, 0, size.cx, size.cy, AllPlanes, ZPixmap);
    if (!picture) return image;
    image.width = size.cx;
    image.height = size.cy;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        image.pixels.push_back(static_cast<uint32_t>(XGetPixel(picture, x, y) & 0xFFFFFF));
    XDestroyImage(picture);
    return image;
  }

  // Where a window's top-left corner is on the desktop.
  POINT Origin(Window window) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return POINT{x, y};
  }

  void Key(KeySym symbol, bool down) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, symbol), down, CurrentTime);
    XFlush(x_);
  }
  void Tap(KeySym symbol) {
    Key(symbol, true);
    Key(symbol, false);
  }

  // A tap of the pointer's first button (or `button`: 3 is the right one)
  // at a point of the desktop.
  void Click(int x, int y, unsigned button = 1) {
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(x_, button, True, CurrentTime);
    XTestFakeButtonEvent(x_, button, False, CurrentTime);
    XFlush(x_);
  }
  // The pointer moved to a point of the desktop, a button held or not.
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XFlush(x_);
  }
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(x_, button, down ? True : False, CurrentTime);
    XFlush(x_);
  }
  // The same at a point of a window.
  void Click(Window window, int x, int y, unsigned button = 1) {
    const POINT origin = Origin(window);
    Click(origin.x + x, origin.y + y, button);
  }

  // The first button pressed at a point of a window, the pointer moved in
  // steps to another and the button released there.
  void Drag(Window window, POINT from, POINT to) {
    const POINT origin = Origin(window);
    XTestFakeMotionEvent(x_, -1, origin.x + from.x, origin.y + from.y, CurrentTime);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    for (int step = 1; step <= 4; ++step)
      XTestFakeMotionEvent(x_, -1, origin.x + from.x + (to.x - from.x) * step / 4,
                           origin.y + from.y + (to.y - from.y) * step / 4, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XFlush(x_);
  }

  // A plain window of another desktop program, shown; 0 when it cannot be
  // made.
  Window OpenWindow(int x, int y, int width, int height) {
    Window window = XCreateSimpleWindow(x_, DefaultRootWindow(x_), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
    if (window) XMapRaised(x_, window);
    XSync(x_, False);
    return window;
  }
  void CloseWindow(Window window) {
    XDestroyWindow(x_, window);
    XFlush(x_);
  }
  // The desktop's keyboard focus to a window, as a person's click would
  // give it without a window manager.
  void Focus(Window window) {
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XFlush(x_);
  }

  // What a window manager sends when a person closes a window.
  void AskToClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window, False, NoEventMask, &event);
    XFlush(x_);
  }

 private:
  Display* x_ = nullptr;
};

}  // namespace qx::test
