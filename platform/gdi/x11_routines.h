// The Xlib routines the X11 screen calls, as a table filled when the first window is shown
// on an X display (graphics_library.cpp). The screen's code includes x11_library.h, which
// sends Xlib's own names through this table.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include "platform/gdi/library_table.h"

#define TARVO_X11_ROUTINES(ROUTINE) \
  ROUTINE(XBell) \
  ROUTINE(XChangeKeyboardControl) \
  ROUTINE(XChangeProperty) \
  ROUTINE(XChangeWindowAttributes) \
  ROUTINE(XCloseDisplay) \
  ROUTINE(XCreateFontCursor) \
  ROUTINE(XCreateGC) \
  ROUTINE(XCreateImage) \
  ROUTINE(XCreateSimpleWindow) \
  ROUTINE(XDefineCursor) \
  ROUTINE(XDestroyWindow) \
  ROUTINE(XFillPolygon) \
  ROUTINE(XFillRectangle) \
  ROUTINE(XFlush) \
  ROUTINE(XFreeCursor) \
  ROUTINE(XFreeGC) \
  ROUTINE(XInitThreads) \
  ROUTINE(XInternAtom) \
  ROUTINE(XLookupKeysym) \
  ROUTINE(XLookupString) \
  ROUTINE(XMapWindow) \
  ROUTINE(XMoveWindow) \
  ROUTINE(XNextEvent) \
  ROUTINE(XOpenDisplay) \
  ROUTINE(XPending) \
  ROUTINE(XPutImage) \
  ROUTINE(XRaiseWindow) \
  ROUTINE(XResizeWindow) \
  ROUTINE(XSelectInput) \
  ROUTINE(XSetForeground) \
  ROUTINE(XSetWMProtocols) \
  ROUTINE(XSync) \
  ROUTINE(XUnmapWindow) \
  ROUTINE(XWindowEvent) \
  ROUTINE(Xutf8SetWMProperties)

// From the X extensions library: shaping a window.
#define TARVO_XEXT_ROUTINES(ROUTINE) ROUTINE(XShapeCombineRectangles)

namespace platform {

struct X11Routines {
  TARVO_X11_ROUTINES(TARVO_ROUTINE_POINTER)
  TARVO_XEXT_ROUTINES(TARVO_ROUTINE_POINTER)
};

template <>
const X11Routines& LibraryTable<X11Routines>::Load();

inline const X11Routines& X11() { return LibraryTable<X11Routines>::Get(); }

}  // namespace platform
