// The colour dialog window and its answers.
#include "platform/window/colour_dialog.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/gdi/system_colours.h"
#include "platform/window/answer_policy.h"
#include "platform/window/control_support.h"
#include "platform/window/dialog.h"
#include "platform/window/focus.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"

namespace platform {
namespace {

// Runs a modal colour chooser, or lets the answer policy decide when nobody can see it.
// ChooseColour asks the policy first and goes on to ShowModal only when the dialog is to be shown.
// ShowModal edits a shared copy of the caller's colours and copies it back on OK alone. SwatchAt
// and SwatchRect apply the same grid in opposite directions, so clicks and painting agree only
// while both follow the same layout constants.
constexpr int32_t kWidth = 8 * kSwatchWidth + 2 * kSwatchLeft;
// Each row hangs from the one above it. With the header's values the custom swatches start at 178,
// the add button at 178 + 44 + 8 = 230, the buttons at 262, and the client area is 296 high.
constexpr int32_t kAddTop = kCustomTop + 2 * kSwatchHeight + 8;
constexpr int32_t kButtonsTop = kAddTop + 32;
constexpr int32_t kHeight = kButtonsTop + 34;

// The swatch under a client point: 0-47 basic, 48-63 custom, -1 none.
int32_t SwatchAt(int32_t x, int32_t y) {
  // The left edge must be tested before dividing: integer division rounds toward zero, so x = 7
  // would otherwise land in column 0.
  if (x < kSwatchLeft || x >= kSwatchLeft + 8 * kSwatchWidth) return -1;
  int32_t column = (x - kSwatchLeft) / kSwatchWidth;
  // Point (40, 50) gives column 32 / 24 = 1 and row 26 / 22 = 1, so swatch 9. The basic rows end
  // at y = 156 and the custom ones start at 178; the strip between holds a heading and yields -1.
  if (y >= kBasicTop && y < kBasicTop + 6 * kSwatchHeight) return (y - kBasicTop) / kSwatchHeight * 8 + column;
  if (y >= kCustomTop && y < kCustomTop + 2 * kSwatchHeight) return 48 + (y - kCustomTop) / kSwatchHeight * 8 + column;
  return -1;
}

// The inverse of SwatchAt, less a 2-pixel margin on each side. Swatch 50 is the third custom one:
// its cell starts at (56, 178) and the result is {58, 180, 78, 198}. A click on the margin still
// counts for the swatch.
Rect SwatchRect(int32_t swatch) {
  int32_t top = swatch < 48 ? kBasicTop + swatch / 8 * kSwatchHeight : kCustomTop + (swatch - 48) / 8 * kSwatchHeight;
  int32_t left = kSwatchLeft + swatch % 8 * kSwatchWidth;
  return {left + 2, top + 2, left + kSwatchWidth - 2, top + kSwatchHeight - 2};
}

// The dialog's working state. nextCustom stays within 0-15 and starts at 0 for each dialog, so the
// first colour added replaces custom slot 0.
struct Chooser {
  ColourChoice choice;
  int32_t nextCustom = 0;
};

uint32_t SwatchColour(const Chooser& chooser, int32_t swatch) {
  return swatch < 48 ? BasicColour(swatch) : chooser.choice.custom[static_cast<size_t>(swatch - 48)];
}

void Paint(HWND hwnd, const Chooser& chooser) {
  PaintInfo paint = BeginPaint(hwnd);
  {
    // The inner block ends the WindowDC's life before EndPaint is called, and EndPaint runs even
    // when the target is not valid.
    WindowDC target(hwnd, paint.area);
    if (target.valid()) {
      DeviceContext& dc = target.dc();
      dc.FillRect({0, 0, kWidth, kHeight}, Brush{kBsSolid, SystemColour(kColorButtonFace), 0});
      dc.SelectFont(SystemControlFont());
      dc.SetBkMode(kTransparent);
      dc.TextOut(kSwatchLeft, kBasicTop - 18, "Basic colors:");
      dc.TextOut(kSwatchLeft, kCustomTop - 18, "Custom colors:");
      dc.SelectPen(Pen{kPsSolid, 1, SystemColour(16)});
      for (int32_t swatch = 0; swatch < 64; ++swatch) {
        Rect r = SwatchRect(swatch);
        dc.SelectBrush(Brush{kBsSolid, SwatchColour(chooser, swatch), 0});
        dc.Rectangle(r.left, r.top, r.right, r.bottom);
      }
      // The colour chosen so far, beside the buttons.
      dc.SelectBrush(Brush{kBsSolid, chooser.choice.colour, 0});
      dc.Rectangle(kWidth - 50, kButtonsTop, kWidth - kSwatchLeft, kButtonsTop + 26);
    }
  }
  EndPaint(hwnd);
}

// Red is the low byte: 0x0080FF reads "255,128,0". Blue is taken without a mask, so the top byte
// must be zero.
std::string ColourText(uint32_t colour) {
  return std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," + std::to_string(colour >> 16);
}

DialogTemplate ChooserTemplate() {
  DialogTemplate t{kColourDialogCaption, kWidth, kHeight, {}};
  t.items.push_back({kButtonClass, "Add to Custom Colors", kAddCustomColourCommand, WS_TABSTOP | BS_PUSHBUTTON,
                     {kSwatchLeft, kAddTop, kWidth - kSwatchLeft, kAddTop + 24}});
  t.items.push_back({kButtonClass, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, {kSwatchLeft, kButtonsTop, kSwatchLeft + 64, kButtonsTop + 26}});
  t.items.push_back({kButtonClass, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON,
                     {kSwatchLeft + 70, kButtonsTop, kSwatchLeft + 134, kButtonsTop + 26}});
  return t;
}

bool ShowModal(HWND owner, ColourChoice& choice) {
  // Read by the test kit's thread while the dialog's thread changes it.
  auto lock = std::make_shared<std::mutex>();
  auto chooser = std::make_shared<Chooser>(Chooser{choice, 0});
  auto proc = [&](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT*) {
    switch (message) {
      case WM_INITDIALOG:
        // The callback holds its own shares of the lock and the state, so both stay alive for as
        // long as the callback does, even past ShowModal's return.
        ListOpenDialog({hwnd, kColourDialogCaption, "", {IDOK, IDCANCEL}, IDOK, [lock, chooser] {
                          std::lock_guard<std::mutex> held(*lock);
                          return std::vector<std::string>{"colour=" + ColourText(chooser->choice.colour)};
                        }});
        SetFocus(GetDlgItem(hwnd, IDOK));
        return true;
      case WM_PAINT:
        Paint(hwnd, *chooser);
        return true;
      case WM_LBUTTONDOWN: {
        // Each half of lParam is a signed 16-bit coordinate: 0xFFFF must become -1, left of or
        // above the client area, and not 65535.
        int32_t swatch = SwatchAt(static_cast<int16_t>(LoWord(static_cast<uint64_t>(lParam))),
                                  static_cast<int16_t>(HiWord(static_cast<uint64_t>(lParam))));
        if (swatch < 0) return true;
        std::lock_guard<std::mutex> held(*lock);
        chooser->choice.colour = SwatchColour(*chooser, swatch);
        InvalidateRect(hwnd, nullptr, false);
        return true;
      }
      case WM_COMMAND:
        switch (LoWord(wParam)) {
          case IDOK: EndDialog(hwnd, IDOK); break;
          case IDCANCEL: EndDialog(hwnd, IDCANCEL); break;
          case kAddCustomColourCommand: {
            std::lock_guard<std::mutex> held(*lock);
            chooser->choice.custom[static_cast<size_t>(chooser->nextCustom)] = chooser->choice.colour;
            // After slot 15 the next is slot 0 again, so a seventeenth colour replaces the first
            // one added.
            chooser->nextCustom = (chooser->nextCustom + 1) % 16;
            InvalidateRect(hwnd, nullptr, false);
            break;
          }
        }
        return true;
      default:
        return false;
    }
  };
  // Any other result, a failed dialog included, leaves the caller's choice untouched.
  if (DialogBoxIndirect(owner, ChooserTemplate(), proc, 0) != IDOK) return false;
  choice = chooser->choice;
  return true;
}

}  // namespace

uint32_t BasicColour(int32_t index) {
  // Eight hues across (red, orange, yellow, green, cyan, blue, violet, grey), six shades
  // down from light to dark.
  static const uint8_t hues[8][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0},   {0, 192, 0},
                                     {0, 192, 192}, {0, 0, 255},   {160, 0, 192},   {128, 128, 128}};
  static const int32_t shades[6] = {192, 128, 0, -64, -128, -192};  // toward white, then toward black
  // An index outside 0-47 gives black and never reaches the tables.
  if (index < 0 || index >= 48) return 0;
  int32_t row = index / 8, column = index % 8;
  uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    int32_t c = hues[column][i];
    int32_t s = shades[row];
    // A shade of 0 or more moves the part toward 255, a negative one scales it toward 0. For
    // swatch 0 (red, shade 192) green is 0 + 255 * 192 / 256 = 191; for swatch 24 (red, shade -64)
    // red is 255 * 192 / 256 = 191. The result stays within 0-255, so the parts can be packed
    // without masks.
    int32_t v = s >= 0 ? c + (255 - c) * s / 256 : c * (256 + s) / 256;
    parts[i] = static_cast<uint32_t>(v);
  }
  return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

bool ChooseColour(HWND owner, ColourChoice& choice) {
  UnseenAnswer unseen = AnswerWhenUnseen(kColourDialogCaption, "");
  if (unseen.show) return ShowModal(owner, choice);
  if (unseen.button == IDOK) return true;
  // Button 0 means that no rule matched, and only then is a line written; a rule that cancels does
  // so silently.
  if (unseen.button == 0) {
    std::fprintf(stderr, "[colour dialog] %s\n[answer] Cancel\n", kColourDialogCaption);
    std::fflush(stderr);
  }
  return false;
}

}  // namespace platform
