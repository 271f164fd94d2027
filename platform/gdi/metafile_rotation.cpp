// Turning a metafile a quarter turn: its records are played into a new recording whose world
// transform turns them; pictures are drawn by hand onto the turned parallelogram of their
// destination, as a stretched picture cannot turn.
#include <algorithm>
#include <cmath>

#include "platform/gdi/metafile.h"
#include "platform/gdi/metafile_format.h"

namespace platform {

std::vector<uint8_t> RotateMetafileQuarterTurn(std::span<const uint8_t> bytes) {
  std::optional<MetafileHeader> header = ReadMetafileHeader(bytes);
  if (!header) return {};
  MetafileRecording recording;
  DeviceContext& dc = recording.dc();
  dc.SetGraphicsMode(kGmAdvanced);
  if (!header->palette.empty()) recording.SelectPalette(header->palette);
  int32_t width = header->bounds.right - header->bounds.left, height = header->bounds.bottom - header->bounds.top;
  Transform kept = dc.GetWorldTransform();
  // The angle's cosine and sine as single-precision numbers, as the turn was always made.
  const double angle = -1.5707963;
  double c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  Transform rotation{c, s, -s, c, 0, 0};
  dc.SetWorldTransform(rotation);
  EnumerateMetafile(dc, bytes, {0, 0, width, height}, [&](MetafilePlayer& player, const MetafileRecord& record) {
    if (record.type != emf::kStretchDiBits) {
      player.Play(record);
      return;
    }
    std::optional<emf::StretchedDib> dib = emf::ReadStretchedDib(record.bytes);
    if (!dib) return;
    // The destination's corners where the playing puts them, then turned (x, y) to (y, -x).
    Transform t = player.Mapping();
    const Rect& to = dib->destination;
    Point corners[3];
    Point from[3] = {{to.left, to.top}, {to.right, to.top}, {to.left, to.bottom}};
    for (int i = 0; i < 3; ++i) {
      double x = t.m11 * from[i].x + t.m21 * from[i].y + t.dx, y = t.m12 * from[i].x + t.m22 * from[i].y + t.dy;
      auto held = [](double v) { return std::clamp(v, -double{emf::kLargestCoordinate}, double{emf::kLargestCoordinate}); };
      corners[i] = {static_cast<int32_t>(std::lround(held(y))), static_cast<int32_t>(std::lround(held(-x)))};
    }
    dc.SetWorldTransform(kept);
    dc.PlgBlt(dib->bitmap, dib->source, corners);
    dc.SetWorldTransform(rotation);
  });
  return recording.Close();
}

}  // namespace platform
