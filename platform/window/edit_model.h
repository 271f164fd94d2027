// Inside the window layer: the text of an edit control and where it shows. Lines end with
// CR LF. A rich-edit control gives each character a style (face, size, effects, colour)
// and the alignment of its paragraph; a plain one gives every character the control's
// font. Positions are character indexes; x positions are pixels from the line's start.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/control_support.h"

namespace platform {

struct TextStyle {
  std::string face = "Arial";
  int32_t height = 200;  // twentieths of a point
  uint32_t effects = 0;  // CFE_ bits
  Colour colour = 0;
  bool operator==(const TextStyle&) const = default;
};

struct EditState : ControlBase {
  bool rich = false;
  std::string text;
  // Rich edit only: per character, the style (an index into `styles`) and the alignment of
  // its paragraph; what typing uses next.
  std::vector<uint16_t> charStyles;
  std::vector<uint8_t> charAligns;
  std::vector<TextStyle> styles;
  uint16_t insertStyle = 0;
  uint8_t insertAlign = PFA_LEFT;
  std::map<uint16_t, std::shared_ptr<const Font>> styleFonts;

  int32_t anchor = 0;  // the selection runs from the anchor to the caret
  int32_t caret = 0;
  int32_t limit = 30000;
  bool modified = false;
  bool dragging = false;
  int32_t firstLine = 0;  // the line shown at the top
  int32_t scrollX = 0;    // pixels scrolled to the left

  int32_t SelStart() const { return std::min(anchor, caret); }
  int32_t SelEnd() const { return std::max(anchor, caret); }
};

// The index of each line's first character.
std::vector<int32_t> LineStarts(const std::string& text);
// The line holding a character.
int32_t LineOf(const std::vector<int32_t>& starts, int32_t index);
// The end of a line's text, before its CR LF.
int32_t LineEnd(const EditState& e, const std::vector<int32_t>& starts, int32_t line);

// Rich edit: the style index of a style (added when new), and the font that shows it.
uint16_t InternStyle(EditState& e, const TextStyle& style);
const std::shared_ptr<const Font>& StyleFont(EditState& e, uint16_t style);
TextStyle StyleOfFont(const Font& font);
// The font a character shows in.
const Font& CharFont(EditState& e, int32_t index);
// The alignment of a line's paragraph (PFA_).
uint8_t LineAlign(const EditState& e, const std::vector<int32_t>& starts, int32_t line);

// Replaces the selection by text, in the insertion style; the caret ends after it.
void ReplaceSelection(EditState& e, const std::string& text);
// The insertion style follows the character before the caret.
void TakeInsertStyleAtCaret(EditState& e);

// The control's text as RTF (SF_RTF) or as it stands (SF_TEXT).
std::string StreamText(const EditState& e, uint32_t format);

// The rich-edit messages; true when handled.
bool RichEditMessage(HWND hwnd, EditState& e, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result);

}  // namespace platform
