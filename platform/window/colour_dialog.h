// The colour dialog: a modal window of our own holding the basic colours, the custom
// colours and the colour chosen so far. A click on a swatch chooses its colour; "add to
// custom colours" puts the chosen colour into the next custom slot; OK and Cancel answer.
// It is a dialog (class "#32770"). Where nobody can see it, the answer policy decides
// (caption "Color"): a rule "ok" accepts the colours given, "open" leaves the dialog for
// the test kit; with no rule it is written to standard error and answers as Cancel.
#pragma once
#include <array>
#include <cstdint>

#include "platform/window/messages.h"

namespace platform {

constexpr char kColourDialogCaption[] = "Color";

// Colours are red + green * 256 + blue * 65536.
struct ColourChoice {
  uint32_t colour = 0;
  std::array<uint32_t, 16> custom{};
};

// Command of the "add to custom colours" button (WM_COMMAND with this id).
constexpr int32_t kAddCustomColourCommand = 712;

// The layout, in client pixels: 48 basic colours in 6 rows of 8 swatches from the top
// left, then 16 custom colours in 2 rows of 8.
constexpr int32_t kSwatchWidth = 24;
constexpr int32_t kSwatchHeight = 22;
constexpr int32_t kBasicTop = 24;
constexpr int32_t kCustomTop = kBasicTop + 7 * kSwatchHeight;
constexpr int32_t kSwatchLeft = 8;

// The basic colour of swatch 0-47.
uint32_t BasicColour(int32_t index);

// True for OK: choice then holds the colour chosen and the custom colours as the dialog left
// them. False for Cancel, the close box or Escape: choice is unchanged.
bool ChooseColour(HWND owner, ColourChoice& choice);

}  // namespace platform
