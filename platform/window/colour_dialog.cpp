// The colour dialog window and its answers.
#include "platform/window/colour_dialog.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window/message_box.h"
#include "platform/window/modal_loop.h"
#include "platform/window/window.h"

namespace platform {
namespace {

struct DialogState {
  ColourChoice choice;
  int32_t next_custom = 0;
  bool answered = false;
  bool accepted = false;
};

struct Dialogs {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<DialogState>> open;
};

Dialogs& TheDialogs() {
  static Dialogs* dialogs = new Dialogs();
  return *dialogs;
}

std::shared_ptr<DialogState> StateOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheDialogs().mutex);
  auto found = TheDialogs().open.find(hwnd);
  return found == TheDialogs().open.end() ? nullptr : found->second;
}

void Answer(DialogState& state, bool accepted) {
  std::lock_guard<std::mutex> lock(TheDialogs().mutex);
  if (state.answered) return;
  state.answered = true;
  state.accepted = accepted;
}

// The swatch under a client point: 0-47 basic, 48-63 custom, -1 none.
int32_t SwatchAt(int32_t x, int32_t y) {
  if (x < kSwatchLeft || x >= kSwatchLeft + 8 * kSwatchWidth) return -1;
  int32_t column = (x - kSwatchLeft) / kSwatchWidth;
  if (y >= kBasicTop && y < kBasicTop + 6 * kSwatchHeight) return (y - kBasicTop) / kSwatchHeight * 8 + column;
  if (y >= kCustomTop && y < kCustomTop + 2 * kSwatchHeight) return 48 + (y - kCustomTop) / kSwatchHeight * 8 + column;
  return -1;
}

void Click(DialogState& state, int32_t x, int32_t y) {
  int32_t swatch = SwatchAt(x, y);
  std::lock_guard<std::mutex> lock(TheDialogs().mutex);
  if (swatch >= 48) state.choice.colour = state.choice.custom[static_cast<size_t>(swatch - 48)];
  else if (swatch >= 0) state.choice.colour = BasicColour(swatch);
}

void AddCustomColour(DialogState& state) {
  std::lock_guard<std::mutex> lock(TheDialogs().mutex);
  state.choice.custom[static_cast<size_t>(state.next_custom)] = state.choice.colour;
  state.next_custom = (state.next_custom + 1) % 16;
}

LRESULT DialogProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CreateStruct*>(lParam);
    auto state = *static_cast<std::shared_ptr<DialogState>*>(created->createParams);
    std::lock_guard<std::mutex> lock(TheDialogs().mutex);
    TheDialogs().open[hwnd] = state;
    return 1;
  }
  auto state = StateOf(hwnd);
  if (!state) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      if (LoWord(wParam) == IDOK) Answer(*state, true);
      else if (LoWord(wParam) == IDCANCEL) Answer(*state, false);
      else if (LoWord(wParam) == kAddCustomColourCommand) AddCustomColour(*state);
      return 0;
    case WM_LBUTTONDOWN:
      Click(*state, static_cast<int16_t>(LoWord(static_cast<uint64_t>(lParam))),
            static_cast<int16_t>(LoWord(static_cast<uint64_t>(lParam) >> 16)));
      return 0;
    case WM_CLOSE: Answer(*state, false); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) Answer(*state, true);
      if (wParam == VK_ESCAPE) Answer(*state, false);
      return 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(TheDialogs().mutex);
      TheDialogs().open.erase(hwnd);
      return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool ShowModal(HWND owner, ColourChoice& choice) {
  static std::once_flag registered;
  std::call_once(registered, [] { RegisterClass(WindowClass{kColourDialogClass, DialogProc, 0}); });
  auto state = std::make_shared<DialogState>();
  state->choice = choice;
  auto param = state;
  HWND dialog = CreateWindowEx(WS_EX_DLGMODALFRAME, kColourDialogClass, kColourDialogCaption,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, kUseDefault, 0, 220, 260, owner, 0,
                               &param);
  if (!dialog) return false;
  RunModalLoop(owner, [&state] {
    std::lock_guard<std::mutex> lock(TheDialogs().mutex);
    return state->answered;
  });
  DestroyWindow(dialog);
  if (state->accepted) choice = state->choice;
  return state->accepted;
}

}  // namespace

uint32_t BasicColour(int32_t index) {
  // Eight hues across (red, orange, yellow, green, cyan, blue, violet, grey), six shades
  // down from light to dark.
  static const uint8_t hues[8][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0},   {0, 192, 0},
                                     {0, 192, 192}, {0, 0, 255},   {160, 0, 192},   {128, 128, 128}};
  static const int32_t shades[6] = {192, 128, 0, -64, -128, -192};  // toward white, then toward black
  if (index < 0 || index >= 48) return 0;
  int32_t row = index / 8, column = index % 8;
  uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    int32_t c = hues[column][i];
    int32_t s = shades[row];
    int32_t v = s >= 0 ? c + (255 - c) * s / 256 : c * (256 + s) / 256;
    parts[i] = static_cast<uint32_t>(v);
  }
  return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

bool ChooseColour(HWND owner, ColourChoice& choice) {
  UnseenAnswer unseen = AnswerWhenUnseen(kColourDialogCaption, "");
  if (unseen.show) return ShowModal(owner, choice);
  if (unseen.button == IDOK) return true;
  if (unseen.button == 0) {
    std::fprintf(stderr, "[colour dialog] %s\n[answer] Cancel\n", kColourDialogCaption);
    std::fflush(stderr);
  }
  return false;
}

}  // namespace platform
