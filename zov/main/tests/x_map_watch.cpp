// Counting the CreateNotify and MapNotify events of the root window's children.
#include "zov/main/tests/x_map_watch.h"

#include <X11/Xlib.h>

struct XMapWatch::Connection {
  Display* display = nullptr;
};

XMapWatch::XMapWatch(const std::string& display) : connection_(std::make_unique<Connection>()) {
  connection_->display = XOpenDisplay(display.c_str());
  if (!connection_->display) return;
  XSelectInput(connection_->display, DefaultRootWindow(connection_->display), SubstructureNotifyMask);
  // The round trip makes the server take in the event selection before the constructor returns, so
  // a window that another client creates right afterwards is counted.
  XSync(connection_->display, False);
}

// Defined here because unique_ptr needs the complete Connection to destroy it.
XMapWatch::~XMapWatch() {
  if (connection_->display) XCloseDisplay(connection_->display);
}

bool XMapWatch::listening() const { return connection_->display != nullptr; }

void XMapWatch::Collect() {
  Display* display = connection_->display;
  if (!display) return;
  // False keeps the received events queued for the loop below; True would discard them uncounted.
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) ++created_;
    if (event.type == MapNotify) ++mapped_;
  }
}
