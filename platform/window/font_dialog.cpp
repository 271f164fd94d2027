// The font dialog: the faces the font configuration serves, the point sizes, the effects
// (bold, italic, underline, strike-out) and the text colour.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/gdi/font_config.h"
#include "platform/window/common_dialog_support.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Edits a ChooseFontChoice through a modal dialog or from a prepared answer. Fill puts the
// starting font into the controls, and Current reads them back on top of a copy of that start, so
// whatever the user leaves alone keeps its exact value. The same Current feeds both the OK button
// and the values reported while the dialog is open. The caller's choice is written only on
// acceptance; cancelling leaves it as it was.
constexpr char kCaption[] = "Font";
constexpr int32_t kFaceId = 1136;
constexpr int32_t kSizeId = 1138;
constexpr int32_t kBoldId = 1040;
constexpr int32_t kItalicId = 1041;
constexpr int32_t kUnderlineId = 1042;
constexpr int32_t kStrikeOutId = 1043;
constexpr int32_t kColourId = 1139;
constexpr int32_t kScreenDpi = 96;
// Must stay in ascending order, because Fill uses a binary search to place an extra size.
constexpr int32_t kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColour {
  const char* name;
  uint32_t colour;
};
// Red sits in the lowest byte and blue in the third, so Maroon, 128 red, is 0x000080.
constexpr NamedColour kColours[] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000},  {"Olive", 0x008080},
    {"Navy", 0x800000},  {"Purple", 0x800080}, {"Teal", 0x808000},   {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},   {"Lime", 0x00FF00},   {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

struct Effect {
  int32_t id;
  const char* text;
  const char* name;  // of the policy's and the test kit's value
};
// One table drives the check boxes, their reading and the prepared answers. A new entry also needs
// its own case in EffectOf and SetEffect, whose default branches mean strike-out.
constexpr Effect kEffects[] = {
    {kBoldId, "Bold", "bold"},
    {kItalicId, "Italic", "italic"},
    {kUnderlineId, "Underline", "underline"},
    {kStrikeOutId, "Strikeout", "strikeout"},
};

bool EffectOf(const LogFont& font, int32_t id) {
  switch (id) {
    case kBoldId: return font.weight >= kFwBold;
    case kItalicId: return font.italic;
    case kUnderlineId: return font.underline;
    default: return font.strikeout;
  }
}

// Sets an effect; bold keeps the starting weight when it stays as it was.
void SetEffect(LogFont& font, const LogFont& start, int32_t id, bool on) {
  switch (id) {
    // A checkbox cannot express every weight. A font starting at 600 shows as not bold; left
    // unchecked it stays 600 instead of dropping to normal. Only a real change picks kFwBold or
    // kFwNormal.
    case kBoldId: font.weight = on == EffectOf(start, kBoldId) ? start.weight : on ? kFwBold : kFwNormal; break;
    case kItalicId: font.italic = on; break;
    case kUnderlineId: font.underline = on; break;
    default: font.strikeout = on; break;
  }
}

// Keeps the two size fields in step: pointSize is in tenths of a point, height in pixels at 72
// points to the inch. Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36)
// / 72 = 11, stored as -11. A negative height asks for the character height without internal
// leading.
void SetPoints(ChooseFontChoice& choice, int32_t points) {
  choice.pointSize = points * 10;
  choice.font.height = -((points * kScreenDpi + 36) / 72);
}

std::string ColourText(uint32_t colour) {
  return std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," + std::to_string((colour >> 16) & 0xFF);
}

// The reverse of ColourText: "128,0,0" becomes 0x000080. A text without three numbers returns the
// fallback, and a number above 255 keeps only its low byte, so 256 counts as 0.
uint32_t ColourOfText(const std::string& text, uint32_t fallback) {
  unsigned red, green, blue;
  if (std::sscanf(text.c_str(), "%u,%u,%u", &red, &green, &blue) != 3) return fallback;
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// Serves list boxes and combo boxes alike, which is why the caller passes both messages. The add
// message answers the new entry's index, and the data is attached to that index, so Current can
// later read a number instead of parsing the text.
void AddString(HWND control, uint32_t message, const std::string& text, LPARAM data, uint32_t dataMessage) {
  auto index = SendMessage(control, message, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessage(control, dataMessage, static_cast<WPARAM>(index), data);
}

void Fill(HWND hwnd, const ChooseFontChoice& start) {
  std::vector<std::string> faces = PinnedFaceNames();
  // A face that the configuration does not list is added, so the starting font can still be
  // selected.
  if (std::find(faces.begin(), faces.end(), start.font.face) == faces.end()) faces.push_back(start.font.face);
  HWND faceList = GetDlgItem(hwnd, kFaceId);
  for (const std::string& face : faces) SendMessage(faceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.c_str()));
  SendMessage(faceList, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(start.font.face.c_str()));
  HWND sizeList = GetDlgItem(hwnd, kSizeId);
  const int32_t startPoints = start.pointSize / 10;
  std::vector<int32_t> sizes(std::begin(kSizes), std::end(kSizes));
  if (std::find(sizes.begin(), sizes.end(), startPoints) == sizes.end()) {
    // An unusual size goes in at its sorted place: 13 lands between 12 and 14. The list box does
    // not sort, so a position in this vector is also the index in the control, as the selection
    // below requires.
    sizes.insert(std::upper_bound(sizes.begin(), sizes.end(), startPoints), startPoints);
  }
  for (int32_t size : sizes) AddString(sizeList, LB_ADDSTRING, std::to_string(size), size, LB_SETITEMDATA);
  SendMessage(sizeList, LB_SETCURSEL, static_cast<WPARAM>(std::find(sizes.begin(), sizes.end(), startPoints) - sizes.begin()), 0);
  for (const Effect& e : kEffects) SendMessage(GetDlgItem(hwnd, e.id), BM_SETCHECK, EffectOf(start.font, e.id), 0);
  HWND colours = GetDlgItem(hwnd, kColourId);
  int32_t chosen = -1;
  for (const NamedColour& c : kColours) {
    // The count before adding is the index the entry is about to get, since the combo box appends.
    if (c.colour == start.colour) chosen = static_cast<int32_t>(SendMessage(colours, CB_GETCOUNT, 0, 0));
    AddString(colours, CB_ADDSTRING, c.name, c.colour, CB_SETITEMDATA);
  }
  // A starting colour outside the table gets an entry of its own after the 16 named ones, at index
  // 16, so pressing OK without a change returns it intact.
  if (chosen < 0) {
    chosen = static_cast<int32_t>(SendMessage(colours, CB_GETCOUNT, 0, 0));
    AddString(colours, CB_ADDSTRING, "Custom", start.colour, CB_SETITEMDATA);
  }
  SendMessage(colours, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// The font as the dialog's controls have it now.
ChooseFontChoice Current(HWND hwnd, const ChooseFontChoice& start) {
  // Starting from the copy carries over fields that have no control here, and keeps the old value
  // where a list has no selection.
  ChooseFontChoice now = start;
  std::string face = SelectedListText(GetDlgItem(hwnd, kFaceId));
  if (!face.empty()) now.font.face = face;
  HWND sizeList = GetDlgItem(hwnd, kSizeId);
  auto size = SendMessage(sizeList, LB_GETCURSEL, 0, 0);
  if (size >= 0) {
    auto points = static_cast<int32_t>(SendMessage(sizeList, LB_GETITEMDATA, static_cast<WPARAM>(size), 0));
    // The list holds whole points only. A start of 105 tenths shows as 10, and while 10 stays
    // selected both the 105 and the original height are kept; setting the points again would turn
    // it into 100.
    if (points != start.pointSize / 10) SetPoints(now, points);
  }
  for (const Effect& e : kEffects) {
    SetEffect(now.font, start.font, e.id, SendMessage(GetDlgItem(hwnd, e.id), BM_GETCHECK, 0, 0) == BST_CHECKED);
  }
  HWND colours = GetDlgItem(hwnd, kColourId);
  auto colour = SendMessage(colours, CB_GETCURSEL, 0, 0);
  if (colour >= 0) now.colour = static_cast<uint32_t>(SendMessage(colours, CB_GETITEMDATA, static_cast<WPARAM>(colour), 0));
  return now;
}

std::vector<std::string> ValueLines(const ChooseFontChoice& c) {
  return {"face=" + c.font.face,
          "size=" + std::to_string(c.pointSize / 10),
          "weight=" + std::to_string(c.font.weight),
          "italic=" + std::to_string(c.font.italic),
          "underline=" + std::to_string(c.font.underline),
          "strikeout=" + std::to_string(c.font.strikeout),
          "colour=" + ColourText(c.colour)};
}

DialogTemplate FontTemplate() {
  DialogTemplate t{kCaption, 430, 300, {}};
  t.items.push_back(Item(kStaticClass, "Font:", -1, SS_LEFT, 10, 10, 180, 18));
  t.items.push_back(Item(kListBoxClass, "", kFaceId, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 10, 30, 200, 160));
  t.items.push_back(Item(kStaticClass, "Size:", -1, SS_LEFT, 220, 10, 80, 18));
  t.items.push_back(Item(kListBoxClass, "", kSizeId, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 220, 30, 70, 160));
  int32_t y = 30;
  for (const Effect& e : kEffects) {
    t.items.push_back(Item(kButtonClass, e.text, e.id, BS_AUTOCHECKBOX | WS_TABSTOP, 305, y, 115, 22));
    y += 28;
  }
  t.items.push_back(Item(kStaticClass, "Color:", -1, SS_LEFT, 10, 204, 60, 18));
  t.items.push_back(Item(kComboBoxClass, "", kColourId, CBS_DROPDOWNLIST | WS_TABSTOP, 74, 200, 136, 24));
  t.items.push_back(Item(kButtonClass, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 250, 260, 80, 26));
  t.items.push_back(Item(kButtonClass, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 340, 260, 80, 26));
  return t;
}

bool ShowFontDialog(ChooseFontChoice& choice) {
  // A copy of the values before editing, because Current needs the original weight and size to
  // tell what has changed. The procedure may hold the caller's choice by reference, as the dialog
  // is modal and ends before this method returns.
  const ChooseFontChoice start = choice;
  auto proc = [&choice, start](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_INITDIALOG) {
      Fill(hwnd, start);
      ListOpenDialog({hwnd, kCaption, "", {IDOK, IDCANCEL}, IDOK, [hwnd, start] { return ValueLines(Current(hwnd, start)); }});
      return true;
    }
    if (message != WM_COMMAND) return false;
    const auto id = static_cast<int32_t>(LoWord(wParam));
    if (id == IDOK) {
      choice = Current(hwnd, start);
      EndDialog(hwnd, IDOK);
    } else if (id == IDCANCEL) {
      EndDialog(hwnd, IDCANCEL);
    }
    return true;
  };
  return RunCommonDialog(choice.owner, FontTemplate(), proc);
}

// Values missing from the answer leave their part of the font alone. The start is copied first, so
// the bold rule compares with the original weight and not with one already edited.
void AnswerUnseen(ChooseFontChoice& choice, const UnseenAnswer& unseen) {
  const LogFont start = choice.font;
  choice.font.face = unseen.Value("face", start.face);
  if (!unseen.Value("size", "").empty()) SetPoints(choice, ValueNumber(unseen, "size", 0));
  for (const Effect& e : kEffects) SetEffect(choice.font, start, e.id, ValueNumber(unseen, e.name, EffectOf(start, e.id)) != 0);
  choice.colour = ColourOfText(unseen.Value("colour", ""), choice.colour);
}

}  // namespace

bool ChooseFont(ChooseFontChoice& choice) {
  SetCommDlgError(0);
  UnseenAnswer unseen = AnswerWhenUnseen(kCaption, "");
  if (unseen.show) return ShowFontDialog(choice);
  if (UnseenDialogAnswer(kCaption, unseen) != IDOK) return false;
  AnswerUnseen(choice, unseen);
  return true;
}

}  // namespace platform
