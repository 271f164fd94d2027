// Screen capture of a test X server.
#include "x_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
