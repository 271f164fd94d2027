// The tip window's class and procedure: its state, fonts and colours, layout, painting, and
// showing and hiding it for an interpreter window.
#include "zov/window/tip_window.h"

#include <sys/epoll.h>

#include <algorithm>
#include <memory>

#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/system_colours.h"
#include "platform/gdi/window_surface.h"
#include "platform/window/controls.h"
#include "platform/window/event_loop.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"

namespace {

constexpr int32_t kLeftMargin = 10;
constexpr int32_t kTopMargin = 5;
constexpr int32_t kPictureWidth = 150;
constexpr int32_t kWrapWidth = 250;
constexpr int32_t kColourTooltipText = 23;
constexpr int32_t kColourTooltipBackground = 24;
constexpr int32_t kColourWindowFrame = 6;
// Posted by the event thread when the X display has something for the tip's screen.
constexpr uint32_t kTipScreenEvents = platform::WM_APP + 0x3F01;

enum : uint32_t { kTipEnabled = 0x1, kTipVisible = 0x2, kTipBuffered = 0x4 };

// The status-bar font of the desktop's fixed theme.
platform::LogFont StatusBarFont() { return platform::LogFont{.height = -12, .face = "Arial"}; }

struct TipState {
  uint32_t flags = kTipEnabled;
  TipContent content;
  std::shared_ptr<const platform::Font> font;
  std::shared_ptr<const platform::Font> bold;
  bool font_given = false;  // set by WM_SETFONT rather than the theme's
  platform::Colour background = 0;
  platform::Point position;
  OWindow* owner = nullptr;
  TipLayout layout;
  std::unique_ptr<platform::WindowSurface> surface;
  int screen_fd = -1;
};

TipState* StateOf(platform::HWND hwnd) {
  return reinterpret_cast<TipState*>(platform::GetWindowLongPtr(hwnd, platform::GWLP_USERDATA));
}

// The normal font from a description and its bold at weight 700.
void SetFonts(TipState* s, const platform::LogFont& normal) {
  platform::LogFont bold = normal;
  bold.weight = platform::kFwBold;
  s->font = platform::Font::Create(normal);
  s->bold = platform::Font::Create(bold);
}

void UseThemeFonts(TipState* s) {
  SetFonts(s, StatusBarFont());
  s->font_given = false;
  s->background = platform::SystemColour(kColourTooltipBackground);
}

// A context for measuring text in the font.
struct Measure {
  platform::Bitmap scratch{1, 1};
  platform::DeviceContext dc{scratch};
};

platform::Size TitleSize(TipState* s, Measure& m) {
  if (s->content.title.empty() || !s->bold) return {0, 0};
  m.dc.SelectFont(s->bold);
  platform::Rect r{0, 0, 0, 0};
  m.dc.DrawText(s->content.title, r, platform::kDtSingleLine | platform::kDtCalcRect | platform::kDtNoClip);
  return {r.Width(), r.Height()};
}

platform::Size BodySize(TipState* s, Measure& m) {
  if (s->content.text.empty() || !s->font) return {0, 0};
  m.dc.SelectFont(s->font);
  platform::Rect r{0, 0, kWrapWidth, 0};
  m.dc.DrawText(s->content.text, r, platform::kDtWordBreak | platform::kDtCalcRect);
  return {r.Width(), r.Height()};
}

// Lays the window out for its content and places it at its position.
void LayOut(platform::HWND hwnd, TipState* s) {
  if (!s->font) return;
  Measure m;
  const platform::TextMetrics& metrics = s->font->metrics();
  platform::Size picture{0, 0};
  if (s->content.picture) picture = {s->content.picture->bitmap.width(), s->content.picture->bitmap.height()};
  s->layout = LayOutTip(metrics.average_char_width, metrics.height, TitleSize(s, m), picture, BodySize(s, m));
  platform::MoveWindow(hwnd, s->position.x, s->position.y, s->layout.size.cx, s->layout.size.cy, true);
}

// Draws the whole tip into a device context of the client size.
void Draw(TipState* s, platform::DeviceContext& dc, int32_t width, int32_t height) {
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColour(platform::SystemColour(kColourTooltipText));
  dc.FillRect({0, 0, width, height}, platform::Brush{platform::kBsSolid, s->background, 0});
  // Our windows have no frame outside their client area: the border is drawn inside it.
  dc.SelectPen(platform::Pen{platform::kPsSolid, 1, platform::SystemColour(kColourWindowFrame)});
  dc.SelectBrush(platform::Brush{platform::kBsHollow, 0, 0});
  dc.Rectangle(0, 0, width, height);
  const TipLayout& l = s->layout;
  if (!s->content.title.empty() && s->bold) {
    dc.SelectFont(s->bold);
    platform::Rect r{l.title.x, l.title.y, width, height};
    dc.DrawText(s->content.title, r, platform::kDtSingleLine | platform::kDtNoClip);
  }
  if (s->content.picture && !l.picture.IsEmpty()) {
    const platform::Bitmap& b = s->content.picture->bitmap;
    dc.StretchBitmap(b, {0, 0, b.width(), b.height()}, l.picture);
  }
  if (!s->content.text.empty() && s->font) {
    dc.SelectFont(s->font);
    platform::Rect r{l.text.x, l.text.y, l.text.x + kWrapWidth, height};
    dc.DrawText(s->content.text, r, platform::kDtWordBreak);
  }
}

void Paint(platform::HWND hwnd, TipState* s) {
  platform::PaintInfo paint = platform::BeginPaint(hwnd);
  platform::Rect client;
  platform::GetClientRect(hwnd, &client);
  platform::WindowDC window(hwnd, paint.area);
  if (window.valid() && (s->flags & kTipBuffered)) {
    platform::Bitmap buffer(client.Width(), client.Height());
    if (!buffer.IsEmpty()) {
      platform::DeviceContext dc(buffer);
      Draw(s, dc, client.Width(), client.Height());
      window.dc().StretchBitmap(buffer, client, client);
    }
  } else if (window.valid()) {
    Draw(s, window.dc(), client.Width(), client.Height());
  }
  platform::EndPaint(hwnd);
}

void Show(platform::HWND hwnd, TipState* s, bool show) {
  if (!(s->flags & kTipEnabled)) return;
  if (show && s->content.IsEmpty()) return;
  if (show) s->flags |= kTipVisible;
  else s->flags &= ~kTipVisible;
  platform::ShowWindow(hwnd, show ? platform::SW_SHOWNOACTIVATE : platform::SW_HIDE);
}

// The pointer over the tip on the X display is the tip's input, which it lets through.
void ProcessScreenEvents(platform::HWND hwnd, TipState* s) {
  s->surface->screen().ProcessEvents(s->surface->surface(), [hwnd](const platform::ScreenEvent& event) {
    if (event.kind == platform::ScreenEvent::Kind::kPointer) platform::PostScreenPointer(hwnd, event.pointer);
  });
}

// Non-client creation: the state, the popup styles and the tool-window extended style.
platform::LRESULT CreateState(platform::HWND hwnd, const platform::CreateStruct& create) {
  auto* s = new TipState();
  if (create.style & kTipDoubleBuffered) s->flags |= kTipBuffered;
  uint32_t style = (create.style & 0xFFFF) | platform::WS_POPUP | platform::WS_CLIPSIBLINGS | platform::WS_BORDER;
  platform::SetWindowLongPtr(hwnd, platform::GWL_STYLE, style);
  platform::SetWindowLongPtr(hwnd, platform::GWL_EXSTYLE, create.exStyle | platform::WS_EX_TOOLWINDOW);
  platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA, reinterpret_cast<int64_t>(s));
  return 1;
}

// Creation: fonts, colours and the picture the window shows; hidden, top-most.
void Created(platform::HWND hwnd, TipState* s, const platform::CreateStruct& create) {
  UseThemeFonts(s);
  s->surface = std::make_unique<platform::WindowSurface>(create.x, create.y, create.width, create.height, s->background);
  platform::ShowAsPopup(hwnd, s->surface.get());
  platform::SetWindowBackend(hwnd, std::make_shared<platform::SurfaceWindowBackend>(s->surface.get()));
  uint32_t ex_style = static_cast<uint32_t>(platform::GetWindowLongPtr(hwnd, platform::GWL_EXSTYLE));
  platform::SetWindowLongPtr(hwnd, platform::GWL_EXSTYLE, ex_style | platform::WS_EX_TOPMOST);
  platform::ShowWindow(hwnd, platform::SW_HIDE);
  s->screen_fd = s->surface->screen().ConnectionFd();
  if (s->screen_fd >= 0) {
    platform::WatchFd(s->screen_fd, EPOLLIN, [hwnd](uint32_t) { platform::PostMessage(hwnd, kTipScreenEvents, 0, 0); });
  }
}

void Destroyed(platform::HWND hwnd, TipState* s) {
  if (s->screen_fd >= 0) platform::UnwatchFd(s->screen_fd);
  platform::SetWindowBackend(hwnd, nullptr);
  platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA, 0);
  delete s;
}

// The messages of the tip's own; false for the others.
bool TipMessage(platform::HWND hwnd, TipState* s, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (message) {
    case kTipShow:
      Show(hwnd, s, wParam != 0);
      return true;
    case kTipEnable:
      if (!wParam) Show(hwnd, s, false);
      if (wParam) s->flags |= kTipEnabled;
      else s->flags &= ~kTipEnabled;
      return true;
    case kTipContent:
      s->content = *reinterpret_cast<const TipContent*>(lParam);
      LayOut(hwnd, s);
      if (!s->content.IsEmpty()) platform::InvalidateRect(hwnd, nullptr, false);
      return true;
    case kTipPosition:
      s->position = {platform::XOfLParam(lParam), platform::YOfLParam(lParam)};
      return true;
    case kTipOwner:
      s->owner = reinterpret_cast<OWindow*>(lParam);
      return true;
    default:
      return false;
  }
}

platform::LRESULT TipProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == platform::WM_NCCREATE) return CreateState(hwnd, *reinterpret_cast<platform::CreateStruct*>(lParam));
  TipState* s = StateOf(hwnd);
  if (!s) return platform::DefWindowProc(hwnd, message, wParam, lParam);
  if (TipMessage(hwnd, s, message, wParam, lParam)) return 0;
  switch (message) {
    case platform::WM_CREATE:
      Created(hwnd, s, *reinterpret_cast<platform::CreateStruct*>(lParam));
      return 0;
    case platform::WM_NCHITTEST:
      return platform::HTTRANSPARENT;
    case platform::WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case platform::WM_PRINTCLIENT: {
      platform::Rect client;
      platform::GetClientRect(hwnd, &client);
      Draw(s, *reinterpret_cast<platform::DeviceContext*>(wParam), client.Width(), client.Height());
      return 0;
    }
    case platform::WM_ERASEBKGND:
      return 1;
    case platform::WM_SETTINGCHANGE:
      if (!s->font_given) UseThemeFonts(s);
      return 0;
    case platform::WM_SETFONT: {
      auto* given = reinterpret_cast<const std::shared_ptr<const platform::Font>*>(wParam);
      if (given && *given) {
        SetFonts(s, (*given)->description());
        s->font_given = true;
      } else {
        UseThemeFonts(s);
      }
      return 0;
    }
    case platform::WM_GETFONT:
      if (wParam) *reinterpret_cast<std::shared_ptr<const platform::Font>*>(wParam) = s->font;
      return 0;
    case kTipScreenEvents:
      ProcessScreenEvents(hwnd, s);
      return 0;
    case platform::WM_NCDESTROY:
      Destroyed(hwnd, s);
      return 0;
    default:
      return platform::DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The class, once per process; where classes cannot have a drop shadow it goes without.
void RegisterTipClass() {
  const uint32_t style = platform::CS_DROPSHADOW | platform::CS_SAVEBITS | platform::CS_DBLCLKS;
  if (!platform::RegisterClass({kTipClassName, TipProc, style})) {
    platform::RegisterClass({kTipClassName, TipProc, style & ~platform::CS_DROPSHADOW});
  }
}

platform::HWND MakeTipWindow() {
  RegisterTipClass();
  return platform::CreateWindowEx(0, kTipClassName, "", platform::WS_POPUP | kTipDoubleBuffered, platform::kUseDefault,
                                  platform::kUseDefault, platform::kUseDefault, platform::kUseDefault, 0, 0, nullptr);
}

}  // namespace

platform::Size ShownPictureSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return {0, 0};
  int32_t shown = std::min(kPictureWidth, width);
  return {shown, static_cast<int32_t>(static_cast<double>(height) * shown / width)};
}

TipLayout LayOutTip(int32_t average, int32_t line, platform::Size title, platform::Size picture,
                    platform::Size body) {
  TipLayout l;
  l.title = {kLeftMargin, kTopMargin};
  int32_t width = kLeftMargin, height = kTopMargin;
  platform::Point start{0, kTopMargin};
  if (title.cx > 0) {
    start = {kLeftMargin + average, title.cy + line + kTopMargin};
    width = std::max(title.cx + kLeftMargin, start.x);
    height = std::max(height, title.cy + kTopMargin);
  }
  platform::Size shown = ShownPictureSize(picture.cx, picture.cy);
  if (shown.cx > 0) {
    l.picture = {start.x, start.y, start.x + shown.cx, start.y + shown.cy};
    width = std::max(width, l.picture.right);
    height = std::max(height, l.picture.bottom);
  }
  l.text = {start.x + shown.cx + 2 * average, start.y};
  if (body.cx > 0) {
    width = std::max(width, l.text.x + body.cx);
    height = std::max(height, l.text.y + body.cy);
  }
  l.size = {width + kLeftMargin, height + kTopMargin};
  return l;
}

void ShowTip(OWindow* w, const TipContent& content, platform::Point screen) {
  // Nothing to show: the tip of the item before does not stay beside this one.
  if (content.IsEmpty()) {
    HideTip(w);
    return;
  }
  if (!w->tip || !platform::IsWindow(w->tip)) w->tip = MakeTipWindow();
  if (!w->tip) return;
  platform::SendMessage(w->tip, kTipOwner, 0, reinterpret_cast<platform::LPARAM>(w));
  platform::SendMessage(w->tip, kTipPosition, 0,
                        platform::MakeLParam(static_cast<uint32_t>(screen.x), static_cast<uint32_t>(screen.y)));
  platform::SendMessage(w->tip, kTipContent, 0, reinterpret_cast<platform::LPARAM>(&content));
  platform::SendMessage(w->tip, kTipShow, 1, 0);
}

void HideTip(OWindow* w) {
  if (platform::HWND tip = w->tip) platform::SendMessage(tip, kTipShow, 0, 0);
}

bool TipShown(const OWindow* w) { return w->tip && platform::IsWindowVisible(w->tip); }

void DestroyTip(OWindow* w) {
  if (platform::HWND tip = w->tip.exchange(0)) platform::DestroyWindow(tip);
}
