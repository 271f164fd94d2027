// Twids (1/1200 inch) and the pixels of a window or the device units of a printer. Every
// caller converts with these functions and their exact rounding, so stored rectangles land
// on the same pixels whenever they are painted, hit-tested or invalidated.
#pragma once
#include <cstdint>

#include "zov/window/owindow.h"

int32_t ZoomScale(const OWindow* w, int32_t v);
int32_t PixelsToTwidsX(const OWindow* w, int32_t p);
int32_t PixelsToTwidsY(const OWindow* w, int32_t p);
int32_t PixelsToTwidsXScrolled(const OWindow* w, int32_t p);
int32_t PixelsToTwidsYScrolled(const OWindow* w, int32_t p);
int32_t TwidsToPixelsX(const OWindow* w, int32_t t);
int32_t TwidsToPixelsY(const OWindow* w, int32_t t);
int32_t TwidsToClientX(const OWindow* w, int32_t t);
int32_t TwidsToClientY(const OWindow* w, int32_t t);
int32_t TwidsToDeviceX(const OWindow* w, int32_t t);
int32_t TwidsToDeviceY(const OWindow* w, int32_t t);
int32_t TwidsToPageX(const OWindow* w, int32_t t);
int32_t TwidsToPageY(const OWindow* w, int32_t t);
TwidRect ZoomRect(const OWindow* w, const TwidRect& r);
platform::Point ZoomPoint(const OWindow* w, platform::Point p);
bool RectIsPoint(const TwidRect& r);

// Marks the client pixels of a twid rectangle for painting.
void InvalidateTwidRect(OWindow* w, const TwidRect& r, bool erase);
// An input field's frame reaches 24 twids left of its box and 24 below it.
void InvalidateFieldRect(OWindow* w, const TwidRect& r);

// A converter turns a twid value into device units of one axis; painting takes three
// (x, y and size).
using TwidConverter = int32_t (*)(const OWindow*, int32_t);
struct Converters {
  TwidConverter x;
  TwidConverter y;
  TwidConverter size;
};
constexpr Converters kScreenConverters{TwidsToClientX, TwidsToClientY, TwidsToPixelsX};
constexpr Converters kPageConverters{TwidsToPageX, TwidsToPageY, TwidsToDeviceX};
