// The X11 screen: one display connection and one X window per window; the backing surface's
// pixels are put into the X window as they are, so the screen shows exactly what was drawn.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/x11_library.h"
#include "platform/gdi/x11_scroll_bars.h"

namespace platform {
namespace {

unsigned int FontCursorOf(PointerShape shape) {
  switch (shape) {
    case PointerShape::kIBeam: return XC_xterm;
    case PointerShape::kWait: return XC_watch;
    case PointerShape::kCross: return XC_crosshair;
    case PointerShape::kSizeAll: return XC_fleur;
    case PointerShape::kSizeNS: return XC_sb_v_double_arrow;
    case PointerShape::kSizeWE: return XC_sb_h_double_arrow;
    case PointerShape::kHand: return XC_hand2;
    case PointerShape::kLeft: return XC_sb_left_arrow;
    case PointerShape::kRight: return XC_sb_right_arrow;
    case PointerShape::kUp: return XC_sb_up_arrow;
    case PointerShape::kDown: return XC_sb_down_arrow;
    case PointerShape::kUpLeft: return XC_top_left_corner;
    case PointerShape::kUpRight: return XC_top_right_corner;
    case PointerShape::kDownLeft: return XC_bottom_left_corner;
    case PointerShape::kDownRight: return XC_bottom_right_corner;
    case PointerShape::kArrow: break;
  }
  return XC_left_ptr;
}

// X buttons 4 and 5 are the wheel turned away from and towards the user.
PointerEvent PointerEventOf(const XEvent& event) {
  PointerEvent p;
  unsigned int state = 0;
  if (event.type == MotionNotify) {
    p.x = event.xmotion.x;
    p.y = event.xmotion.y;
    state = event.xmotion.state;
  } else {
    const XButtonEvent& b = event.xbutton;
    p.x = b.x;
    p.y = b.y;
    state = b.state;
    if (b.button == Button4 || b.button == Button5) {
      p.kind = PointerEvent::Kind::kWheel;
      p.notches = b.button == Button4 ? 1 : -1;
    } else {
      p.kind = event.type == ButtonPress ? PointerEvent::Kind::kPress : PointerEvent::Kind::kRelease;
      p.button = static_cast<int32_t>(b.button);
    }
  }
  p.shift = (state & ShiftMask) != 0;
  p.control = (state & ControlMask) != 0;
  return p;
}

// Buttons the pointer events report: the three mouse buttons and the wheel's two.
bool ReportedButton(unsigned int button) { return button >= Button1 && button <= Button5; }

// The key is told apart by its plain keysym, but a keypad key by what Num Lock makes of it
// (a digit or a move).
KeyEvent KeyEventOf(XKeyEvent& event) {
  KeyEvent k;
  k.down = event.type == KeyPress;
  char text[8];
  KeySym typed = NoSymbol;
  XLookupString(&event, text, sizeof text, &typed, nullptr);
  KeySym plain = XLookupKeysym(&event, 0);
  k.keysym = static_cast<uint32_t>(IsKeypadKey(plain) ? typed : plain);
  k.text_keysym = static_cast<uint32_t>(typed);
  k.alt = (event.state & Mod1Mask) != 0;
  return k;
}

// The window took or lost the keyboard focus itself; the pointer's passing through under a
// pointer-root focus and the focus moving inside the window are not reported.
bool ReportedFocusChange(const XFocusChangeEvent& event) {
  if (event.mode != NotifyNormal && event.mode != NotifyWhileGrabbed) return false;
  return event.detail != NotifyPointer && event.detail != NotifyPointerRoot && event.detail != NotifyDetailNone &&
         event.detail != NotifyInferior;
}

class X11Screen final : public Screen {
 public:
  X11Screen(Display* display, int32_t x, int32_t y, int32_t width, int32_t height)
      : display_(display), x_(x), y_(y), client_width_(std::max(1, width)), client_height_(std::max(1, height)) {
    int screen = DefaultScreen(display_);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, std::max(1, width),
                                  std::max(1, height), 0, BlackPixel(display_, screen), WhitePixel(display_, screen));
    XSelectInput(display_, window_,
                 ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     KeyPressMask | KeyReleaseMask | FocusChangeMask);
    delete_window_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &delete_window_, 1);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XGCValues invert;
    invert.function = GXinvert;
    caret_gc_ = XCreateGC(display_, window_, GCFunction, &invert);
    bars_ = std::make_unique<X11ScrollBars>(display_, window_, gc_);
    XFlush(display_);
  }

  ~X11Screen() override {
    if (shadow_) XDestroyWindow(display_, shadow_);
    for (auto& [shape, cursor] : cursors_) XFreeCursor(display_, cursor);
    XFreeGC(display_, caret_gc_);
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  bool IsHeadless() const override { return false; }

  void Show(bool visible) override {
    if (visible == mapped_) return;
    mapped_ = visible;
    if (!visible) {
      XUnmapWindow(display_, window_);
      if (shadow_) XUnmapWindow(display_, shadow_);
      XFlush(display_);
      return;
    }
    // The shadow first, so that the window mapped after it lies over it.
    if (shadow_) XMapWindow(display_, shadow_);
    // No waiting here for the window to be mapped: the window's thread reads this display's
    // events at the same time and may take the MapNotify first. A picture put before the
    // window is on the screen is not lost, as the Expose that follows the map puts it again.
    XMapWindow(display_, window_);
    // A shadow made after the window stands above it until the window is raised.
    if (shadow_) XRaiseWindow(display_, window_);
    XSync(display_, False);
  }

  void SetTitle(std::string_view cp1252) override {
    std::string utf8 = Cp1252ToUtf8(cp1252);
    Xutf8SetWMProperties(display_, window_, utf8.c_str(), utf8.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    XFlush(display_);
  }

  // _NET_WM_ICON: width, height, then one straight (not premultiplied) ARGB word per pixel,
  // each in a long as the property format 32 asks.
  void SetIcon(const Bitmap& icon) override {
    if (icon.IsEmpty()) return;
    std::vector<unsigned long> words;
    words.push_back(static_cast<unsigned long>(icon.width()));
    words.push_back(static_cast<unsigned long>(icon.height()));
    for (int32_t y = 0; y < icon.height(); ++y)
      for (int32_t x = 0; x < icon.width(); ++x) {
        Colour c = icon.PixelAt(x, y);
        words.push_back((static_cast<unsigned long>(icon.AlphaAt(x, y)) << 24) | (RedOf(c) << 16) | (GreenOf(c) << 8) |
                        BlueOf(c));
      }
    Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
    XChangeProperty(display_, window_, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(words.size()));
    XFlush(display_);
  }

  void Resize(int32_t width, int32_t height) override {
    std::lock_guard<std::mutex> lock(bars_lock_);
    client_width_ = std::max(1, width);
    client_height_ = std::max(1, height);
    ResizeAroundClient();
  }

  void Place(int32_t x, int32_t y) override {
    std::lock_guard<std::mutex> lock(bars_lock_);
    x_ = x;
    y_ = y;
    XMoveWindow(display_, window_, x, y);
    if (shadow_) XMoveWindow(display_, shadow_, x + kShadowOffset, y + kShadowOffset);
    XFlush(display_);
  }

  // The window manager leaves an override-redirect window alone: no frame, no placing. The
  // shadow is a window of its own of the same size, a few pixels down and right, beneath.
  void SetPopup(bool drop_shadow) override {
    std::lock_guard<std::mutex> lock(bars_lock_);
    XSetWindowAttributes popup = {};
    popup.override_redirect = True;
    popup.save_under = True;
    XChangeWindowAttributes(display_, window_, CWOverrideRedirect | CWSaveUnder, &popup);
    if (drop_shadow && !shadow_) {
      int32_t width, height;
      bars_->WindowSize(client_width_, client_height_, &width, &height);
      shadow_ = XCreateSimpleWindow(display_, RootWindow(display_, DefaultScreen(display_)), x_ + kShadowOffset,
                                    y_ + kShadowOffset, std::max(1, width), std::max(1, height), 0, kShadowPixel,
                                    kShadowPixel);
      XChangeWindowAttributes(display_, shadow_, CWOverrideRedirect | CWSaveUnder, &popup);
      if (mapped_) {
        XMapWindow(display_, shadow_);
        XRaiseWindow(display_, window_);
      }
    }
    XFlush(display_);
  }

  void Present(cairo_surface_t* surface, const Rect& area) override {
    if (!mapped_) return;
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    Rect visible = IntersectRects(area, {0, 0, width, height});
    if (visible.IsEmpty()) return;
    XImage* image = XCreateImage(display_, visual_, depth_, ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(surface)), width, height, 32,
                                 cairo_image_surface_get_stride(surface));
    if (!image) return;
    int32_t top = menu_height_;
    XPutImage(display_, window_, gc_, image, visible.left, visible.top, visible.left, visible.top + top,
              visible.Width(), visible.Height());
    image->data = nullptr;  // the surface keeps its pixels
    XDestroyImage(image);
    Rect caret;
    {
      std::lock_guard<std::mutex> lock(caret_lock_);
      caret = IntersectRects(caret_, visible);
    }
    if (!caret.IsEmpty())
      XFillRectangle(display_, window_, caret_gc_, caret.left, caret.top + top, caret.Width(), caret.Height());
    XSync(display_, False);
  }

  void SetCaret(const Rect& caret) override {
    std::lock_guard<std::mutex> lock(caret_lock_);
    caret_ = caret;
  }

  void SetCursor(PointerShape shape) override {
    auto found = cursors_.find(shape);
    if (found == cursors_.end()) found = cursors_.emplace(shape, XCreateFontCursor(display_, FontCursorOf(shape))).first;
    XDefineCursor(display_, window_, found->second);
    XFlush(display_);
  }

  void SetMenuBar(const Bitmap& bar) override {
    std::lock_guard<std::mutex> lock(bars_lock_);
    int32_t height = bar.IsEmpty() ? 0 : bar.height();
    menu_bar_ = bar.IsEmpty() ? Bitmap() : bar.Copy();
    if (height != menu_height_) {
      menu_height_ = height;
      bars_->SetTop(height);
      ResizeAroundClient();
    }
    DrawMenuBar();
  }

  void SetScrollBar(int32_t bar, const ScrollBarState& state) override {
    std::lock_guard<std::mutex> lock(bars_lock_);
    if (bars_->Set(bar, state)) ResizeAroundClient();
    bars_->Draw(client_width_, client_height_);
  }

  // The ellipse as one band of rows each: the pixels whose middles lie inside it.
  void SetShape(const Rect& ellipse) override {
    std::vector<XRectangle> rows;
    if (ellipse.IsEmpty()) {
      rows.push_back({0, 0, 0x7FFF, 0x7FFF});
    } else {
      double rx = ellipse.Width() / 2.0, ry = ellipse.Height() / 2.0;
      for (int32_t y = 0; y < ellipse.Height(); ++y) {
        double dy = (y + 0.5 - ry) / ry;
        double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        int32_t from = static_cast<int32_t>(std::lround(rx - half)), to = static_cast<int32_t>(std::lround(rx + half));
        if (to <= from) continue;
        rows.push_back({static_cast<short>(ellipse.left + from), static_cast<short>(ellipse.top + y),
                        static_cast<unsigned short>(to - from), 1});
      }
    }
    XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, rows.data(), static_cast<int>(rows.size()),
                            ShapeSet, YXBanded);
    XFlush(display_);
  }

  int ConnectionFd() const override { return ConnectionNumber(display_); }

  void ProcessEvents(cairo_surface_t* surface, const std::function<void(const ScreenEvent&)>& report) override {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == Expose) {
        const XExposeEvent& e = event.xexpose;
        int32_t top = menu_height_;
        Present(surface, {e.x, e.y - top, e.x + e.width, e.y + e.height - top});
        std::lock_guard<std::mutex> lock(bars_lock_);
        if (e.y < top) DrawMenuBar();
        if (e.x + e.width > client_width_ || e.y + e.height - top > client_height_) bars_->Draw(client_width_, client_height_);
      } else if (event.type == ConfigureNotify) {
        int32_t width, height;
        {
          std::lock_guard<std::mutex> lock(bars_lock_);
          bars_->ClientSize(event.xconfigure.width, event.xconfigure.height - menu_height_, &width, &height);
        }
        report({.kind = ScreenEvent::Kind::kResized, .width = width, .height = height});
      } else if (event.type == MotionNotify ||
                 ((event.type == ButtonPress || event.type == ButtonRelease) && ReportedButton(event.xbutton.button))) {
        // A wheel notch is one press and one release; the press alone reports it.
        if (event.type == ButtonRelease && event.xbutton.button > Button3) continue;
        ReportPointer(PointerEventOf(event), report);
      } else if (event.type == KeyPress || event.type == KeyRelease) {
        report({.kind = ScreenEvent::Kind::kKey, .key = KeyEventOf(event.xkey)});
      } else if ((event.type == FocusIn || event.type == FocusOut) && ReportedFocusChange(event.xfocus)) {
        report({.kind = ScreenEvent::Kind::kFocus, .focused = event.type == FocusIn});
      } else if (event.type == ClientMessage &&
                 static_cast<Atom>(event.xclient.data.l[0]) == delete_window_) {
        report({.kind = ScreenEvent::Kind::kCloseRequested});
      }
    }
  }

 private:
  // The X window holds the client area and the bars shown; the caller holds the bars' lock.
  void ResizeAroundClient() {
    int32_t width, height;
    bars_->WindowSize(client_width_, client_height_, &width, &height);
    height += menu_height_;
    XResizeWindow(display_, window_, width, height);
    if (shadow_) XResizeWindow(display_, shadow_, width, height);
    XFlush(display_);
  }

  // The menu bar's picture, and its colour to the window's right edge; the caller holds
  // the bars' lock.
  void DrawMenuBar() {
    if (menu_height_ == 0) return;
    int32_t width = menu_bar_.width();
    XImage* image = XCreateImage(display_, visual_, depth_, ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(menu_bar_.surface())), width,
                                 menu_height_, 32, cairo_image_surface_get_stride(menu_bar_.surface()));
    if (!image) return;
    XPutImage(display_, window_, gc_, image, 0, 0, 0, 0, width, menu_height_);
    image->data = nullptr;  // the picture keeps its pixels
    XDestroyImage(image);
    Colour beyond = menu_bar_.PixelAt(width - 1, 0);
    XSetForeground(display_, gc_, (RedOf(beyond) << 16) | (GreenOf(beyond) << 8) | BlueOf(beyond));
    XFillRectangle(display_, window_, gc_, width, 0, 0x7FFF, static_cast<unsigned>(menu_height_));
    XFlush(display_);
  }

  // A button pressed on the menu bar is reported as such; the rest of the strip takes no
  // pointer. A pointer event on a scroll bar works the bar; elsewhere it is the client area's.
  void ReportPointer(PointerEvent pointer, const std::function<void(const ScreenEvent&)>& report) {
    // Reported outside the lock: opening the bar's menu redraws the bar.
    if (pointer.y < menu_height_) {
      if (pointer.kind == PointerEvent::Kind::kPress && pointer.button == 1)
        report({.kind = ScreenEvent::Kind::kMenuBar, .pointer = pointer});
      return;
    }
    pointer.y -= menu_height_;
    std::vector<ScrollBarAction> actions;
    bool taken;
    {
      std::lock_guard<std::mutex> lock(bars_lock_);
      taken = bars_->Takes(pointer, client_width_, client_height_);
      if (taken) actions = bars_->Handle(pointer, client_width_, client_height_);
    }
    if (!taken) report({.kind = ScreenEvent::Kind::kPointer, .pointer = pointer});
    for (const ScrollBarAction& action : actions) report({.kind = ScreenEvent::Kind::kScrollBar, .scroll = action});
  }

  // How far down and right the shadow falls, and its colour (the visual's pixel is 0xRRGGBB).
  static constexpr int32_t kShadowOffset = 4;
  static constexpr unsigned long kShadowPixel = 0x808080;

  Display* display_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Window window_ = 0;
  Window shadow_ = 0;  // a popup's drop shadow; 0 for none
  int32_t x_, y_;      // where the window was placed last
  GC gc_ = nullptr;
  GC caret_gc_ = nullptr;  // inverts what it fills
  Atom delete_window_ = 0;
  bool mapped_ = false;
  std::map<PointerShape, Cursor> cursors_;
  // The bars and the client area's size change on any thread and are used on the window's.
  std::mutex bars_lock_;
  std::unique_ptr<X11ScrollBars> bars_;
  Bitmap menu_bar_;
  // The strip above the client area; 0 without a menu bar. Presents read it on any thread.
  std::atomic<int32_t> menu_height_ = 0;
  int32_t client_width_;
  int32_t client_height_;
  // Set under the surface's lock, read by presents of exposed parts on the window's thread.
  std::mutex caret_lock_;
  Rect caret_;
};

}  // namespace

std::unique_ptr<Screen> MakeX11Screen(const std::string& display_name, int32_t x, int32_t y, int32_t width,
                                      int32_t height) {
  // Other threads may show or present a window whose connection its own thread serves.
  static const bool threads_initialised = XInitThreads() != 0;
  if (!threads_initialised) return nullptr;
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (!display) return nullptr;
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  int depth = DefaultDepth(display, screen);
  // The surface's pixels are 0x00RRGGBB words: the display must take them unchanged.
  if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11Screen>(display, x, y, width, height);
}

}  // namespace platform
