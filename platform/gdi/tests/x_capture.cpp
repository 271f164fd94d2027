// Screen capture of a test X server.
#include "x_capture.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

// Looks at an X server through a connection of its own, opened and closed within each call, so the
// results are what the server holds and not what the tested window believes. A display that cannot
// be opened gives an empty vector.
std::vector<uint32_t> CaptureScreen(const std::string& display, int width, int height) {
  std::vector<uint32_t> pixels;
  Display* viewer = XOpenDisplay(display.c_str());
  if (!viewer) return pixels;
  XImage* shot = XGetImage(viewer, DefaultRootWindow(viewer), 0, 0, width, height, AllPlanes, ZPixmap);
  if (shot) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(shot, x, y) & 0xFFFFFF);
    XDestroyImage(shot);
  }
  XCloseDisplay(viewer);
  return pixels;
}

std::vector<uint32_t> ShownIcon(const std::string& display) {
  std::vector<uint32_t> words;
  Display* viewer = XOpenDisplay(display.c_str());
  if (!viewer) return words;
  Atom property = XInternAtom(viewer, "_NET_WM_ICON", False);
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(viewer, DefaultRootWindow(viewer), &root, &parent, &children, &count);
  // Only direct children of the root are looked at, and the search ends at the first that yields
  // any words.
  for (unsigned int i = 0; i < count && words.empty(); ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(viewer, children[i], property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32) {
      // Format 32 properties come back as longs.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      // A long may be 8 bytes wide, so each value is narrowed on its own instead of copying the
      // block as 32-bit words.
      for (unsigned long k = 0; k < items; ++k) words.push_back(static_cast<uint32_t>(values[k]));
    }
    // Data of another format is returned too and must still be freed.
    if (data) XFree(data);
  }
  if (children) XFree(children);
  XCloseDisplay(viewer);
  return words;
}
