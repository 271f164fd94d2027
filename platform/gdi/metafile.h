// Enhanced metafiles of our own: a recording device context writes every drawing call of the
// device-context model as EMF records; the reader checks a metafile's every record against
// its bytes before anything reads it; the player draws the records it knows onto any device
// context, mapped into a rectangle, and skips the others.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace platform {

struct MetafileHeader {
  Rect bounds;  // device units of the recording device, right and bottom inclusive
  Rect frame;   // hundredths of a millimetre, right and bottom inclusive
  uint32_t bytes = 0;
  uint32_t records = 0;
  uint16_t handles = 0;
  Size device;       // the reference device in pixels ...
  Size millimetres;  // ... and in millimetres
  std::vector<uint32_t> palette;  // PALETTEENTRY words: red, green, blue, flags
};

struct MetafileRecord {
  uint32_t type;
  std::span<const uint8_t> bytes;  // the whole record, type and size included
};

// The header of a metafile whose every record is whole and consistent; nothing when the
// bytes are not such a metafile (the last error is then ERROR_INVALID_DATA).
std::optional<MetafileHeader> ReadMetafileHeader(std::span<const uint8_t> bytes);

// Records a metafile in memory. The device context draws nothing: each call becomes records.
class MetafileRecording {
 public:
  MetafileRecording();
  ~MetafileRecording();
  MetafileRecording(const MetafileRecording&) = delete;
  MetafileRecording& operator=(const MetafileRecording&) = delete;

  DeviceContext& dc() { return *dc_; }
  // A logical palette selected and realised in the recording; its entries go with the
  // metafile.
  void SelectPalette(std::span<const uint32_t> entries);
  // The text the metafile's header describes it with.
  void SetDescription(const std::string& text);
  // The finished metafile; the recording takes no more calls.
  std::vector<uint8_t> Close();

 private:
  cairo_surface_t* scratch_;
  std::unique_ptr<class MetafileRecorder> recorder_;
  std::unique_ptr<DeviceContext> dc_;
};

class MetafilePlayer;
// Called for each record of an enumeration; it draws the record itself or asks the player.
using MetafileCallback = std::function<void(MetafilePlayer& player, const MetafileRecord& record)>;

// Plays records onto a device context: the metafile's frame is mapped onto a rectangle of
// the device's logical units; the device's own state is restored afterwards.
class MetafilePlayer {
 public:
  MetafilePlayer(DeviceContext& dc, const MetafileHeader& header, const Rect& destination);
  ~MetafilePlayer();
  MetafilePlayer(const MetafilePlayer&) = delete;
  MetafilePlayer& operator=(const MetafilePlayer&) = delete;

  DeviceContext& dc() { return dc_; }
  // Metafile logical units to the device's logical units: the metafile's world transform,
  // then the mapping of the frame onto the destination.
  Transform Mapping() const;
  void Play(const MetafileRecord& record);

 private:
  struct State;
  Point Map(double x, double y) const;
  Rect MapBox(const Rect& r) const;
  int32_t MapLength(int32_t length) const;
  bool AxisAligned() const;
  void DrawShape(const MetafileRecord& record);
  void DrawPoints(const MetafileRecord& record);
  void DrawText(const MetafileRecord& record);
  void DrawDib(const MetafileRecord& record);
  void DrawParallelogram(const MetafileRecord& record);
  void DrawGradient(const MetafileRecord& record);
  void ApplyState(const MetafileRecord& record);

  DeviceContext& dc_;
  Transform placement_;  // the frame onto the destination
  std::unique_ptr<State> state_;
  // What the device held before playing, put back by the destructor.
  Pen saved_pen_;
  Brush saved_brush_;
  std::shared_ptr<const Font> saved_font_;
  Colour saved_text_colour_, saved_bk_colour_;
  int32_t saved_bk_mode_, saved_rop_, saved_fill_mode_;
  uint32_t saved_align_;
};

// Plays every record of a metafile onto the device into the rectangle, or hands each to the
// callback. False (last error ERROR_INVALID_DATA) when the bytes are not a whole metafile.
bool PlayMetafile(DeviceContext& dc, std::span<const uint8_t> bytes, const Rect& destination);
bool EnumerateMetafile(DeviceContext& dc, std::span<const uint8_t> bytes, const Rect& destination,
                       const MetafileCallback& callback);

// A new metafile: the given one turned a quarter turn, (x, y) to (y, -x), with its pictures
// turned with it; empty when the bytes are not a whole metafile.
std::vector<uint8_t> RotateMetafileQuarterTurn(std::span<const uint8_t> bytes);

// A device-independent bitmap of a record: BITMAPINFOHEADER (and colour table) bytes and
// the bits; an empty bitmap when they cannot be read.
Bitmap DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits);

}  // namespace platform
