// The text of edit controls: lines, replacing the selection, and the rich-edit styles,
// formats and RTF stream.
#include "platform/window/edit_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

// Keeps an edit control's text as one string and finds its lines again by scanning for LF whenever
// they are needed. In rich mode two arrays run parallel to the text, one entry per byte: a style
// index into a shared table and a paragraph alignment. Each change of the text must change both
// arrays too, as ReplaceSelection does. Messages enter through RichEditMessage, which reads or
// restyles the selection, or streams the text out as RTF built from the same lines, styles and
// alignments.
std::vector<int32_t> LineStarts(const std::string& text) {
  std::vector<int32_t> starts = {0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(static_cast<int32_t>(i + 1));
  }
  return starts;
}

int32_t LineOf(const std::vector<int32_t>& starts, int32_t index) {
  auto after = std::upper_bound(starts.begin(), starts.end(), index);
  return static_cast<int32_t>(after - starts.begin()) - 1;
}

int32_t LineEnd(const EditState& e, const std::vector<int32_t>& starts, int32_t line) {
  int32_t end = line + 1 < static_cast<int32_t>(starts.size()) ? starts[line + 1] - 1 : static_cast<int32_t>(e.text.size());
  if (end > starts[line] && e.text[end - 1] == '\r' && line + 1 < static_cast<int32_t>(starts.size())) --end;
  return end;
}

// Styles are appended and existing entries keep their place, so indexes already stored in
// charStyles stay valid. Equal styles share one index, which lets other code compare indexes
// instead of styles.
uint16_t InternStyle(EditState& e, const TextStyle& style) {
  for (size_t i = 0; i < e.styles.size(); ++i) {
    if (e.styles[i] == style) return static_cast<uint16_t>(i);
  }
  e.styles.push_back(style);
  return static_cast<uint16_t>(e.styles.size() - 1);
}

// Makes the font on first use and caches it under the style index. The returned reference points
// into that cache, which SetCharFormat empties, so it must not be kept across a format change.
const std::shared_ptr<const Font>& StyleFont(EditState& e, uint16_t style) {
  auto& font = e.styleFonts[style];
  if (!font) {
    const TextStyle& s = e.styles[style];
    LogFont description;
    // Adding 720, half the divisor, rounds to the nearest pixel: 200 gives 19920 / 1440, so -13.
    // The negative sign asks for a character height rather than a cell height.
    description.height = -(s.height * 96 + 720) / 1440;  // twentieths of a point to pixels at 96 dpi
    description.weight = (s.effects & CFE_BOLD) ? kFwBold : kFwNormal;
    description.italic = (s.effects & CFE_ITALIC) != 0;
    description.underline = (s.effects & CFE_UNDERLINE) != 0;
    description.strikeout = (s.effects & CFE_STRIKEOUT) != 0;
    description.face = s.face;
    font = Font::Create(description);
    // CharFont dereferences the result, so a font that can't be made is replaced by the control
    // font, and the replacement is cached as well.
    if (!font) font = SystemControlFont();
  }
  return font;
}

// The reverse of StyleFont: describes an existing font as a style, so that a font given to the
// control can take part in the style table.
TextStyle StyleOfFont(const Font& font) {
  TextStyle style;
  const LogFont& d = font.description();
  style.face = d.face;
  // The effects are carried by bits, so they are taken out of the face name. Each cut runs to the
  // end of the name: "Arial Bold Italic" is already "Arial" after the first suffix.
  for (const char* suffix : {" Bold", " Italic", " Underline", " Strikeout"}) {
    size_t at = style.face.find(suffix);
    if (at != std::string::npos) style.face.erase(at);
  }
  int32_t pixels = d.height < 0 ? -d.height : font.metrics().height;
  // One pixel is 15 twentieths of a point at 96 dpi, so 13 pixels become 195, which StyleFont
  // turns back into 13 pixels.
  style.height = (pixels * 1440 + 48) / 96;
  if (font.bold()) style.effects |= CFE_BOLD;
  if (font.italic()) style.effects |= CFE_ITALIC;
  if (font.underline()) style.effects |= CFE_UNDERLINE;
  if (font.strikeout()) style.effects |= CFE_STRIKEOUT;
  return style;
}

const Font& CharFont(EditState& e, int32_t index) {
  if (!e.rich) return *e.font;
  // An index at the end of the text has no character, as with a caret after the last one, and
  // takes the font that typing would use.
  uint16_t style = index < static_cast<int32_t>(e.charStyles.size()) ? e.charStyles[index] : e.insertStyle;
  return *StyleFont(e, style);
}

// The line's first character speaks for the whole paragraph. An empty line in the middle still has
// its line break to carry an alignment; an empty last line has nothing, so the insertion alignment
// stands in.
uint8_t LineAlign(const EditState& e, const std::vector<int32_t>& starts, int32_t line) {
  int32_t start = starts[line];
  return start < static_cast<int32_t>(e.charAligns.size()) ? e.charAligns[start] : e.insertAlign;
}

void ReplaceSelection(EditState& e, const std::string& text) {
  int32_t start = e.SelStart(), end = e.SelEnd();
  // The room counts the selected text as already gone: 10 characters with 3 selected and a limit
  // of 12 leave room for 5.
  int32_t room = e.limit - (static_cast<int32_t>(e.text.size()) - (end - start));
  // Text that doesn't fit is cut rather than refused. When the text is already over the limit the
  // room is negative and clamps to 0, so the selection is removed and nothing is added.
  std::string added = text.substr(0, static_cast<size_t>(std::clamp<int32_t>(room, 0, static_cast<int32_t>(text.size()))));
  e.text.replace(start, end - start, added);
  if (e.rich) {
    // The same range is replaced in both arrays, so that entry i still describes byte i of the
    // text.
    e.charStyles.erase(e.charStyles.begin() + start, e.charStyles.begin() + end);
    e.charStyles.insert(e.charStyles.begin() + start, added.size(), e.insertStyle);
    e.charAligns.erase(e.charAligns.begin() + start, e.charAligns.begin() + end);
    e.charAligns.insert(e.charAligns.begin() + start, added.size(), e.insertAlign);
  }
  e.anchor = e.caret = start + static_cast<int32_t>(added.size());
  e.modified = true;
}

// At the very start there is no character before the caret, so the first one is used. Empty text
// leaves the insertion style as it was, which keeps a format chosen before typing.
void TakeInsertStyleAtCaret(EditState& e) {
  if (!e.rich || e.text.empty()) return;
  int32_t from = e.caret > 0 ? e.caret - 1 : 0;
  e.insertStyle = e.charStyles[from];
  e.insertAlign = e.charAligns[from];
}

namespace {

// Fills `faces` as well as returning the table: a face's position there is the number StyleChange
// writes after \f, so both must use the same vector. It goes through the whole style table,
// including styles that no character uses.
std::string FaceTable(const EditState& e, std::vector<std::string>& faces) {
  for (const TextStyle& s : e.styles) {
    if (std::find(faces.begin(), faces.end(), s.face) == faces.end()) faces.push_back(s.face);
  }
  std::string table = "{\\fonttbl";
  for (size_t i = 0; i < faces.size(); ++i) table += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + faces[i] + ";}";
  return table + "}";
}

std::string ColourTable(const EditState& e, std::vector<Colour>& colours) {
  for (const TextStyle& s : e.styles) {
    if (std::find(colours.begin(), colours.end(), s.colour) == colours.end()) colours.push_back(s.colour);
  }
  // The lone semicolon is entry 0, which has no colour of its own, so the first collected colour
  // is entry 1.
  std::string table = "{\\colortbl ;";
  for (Colour c : colours) {
    table += "\\red" + std::to_string(RedOf(c)) + "\\green" + std::to_string(GreenOf(c)) + "\\blue" +
             std::to_string(BlueOf(c)) + ";";
  }
  return table + "}";
}

// The control words that switch from one style to another.
std::string StyleChange(const TextStyle& s, const std::vector<std::string>& faces, const std::vector<Colour>& colours) {
  // Gives a value's position in its table. Both tables were built from the whole style list, so
  // each style's face and colour is found. The \fs word counts half points, so a height of 200 is
  // written as \fs20.
  auto index = [](const auto& list, const auto& value) { return std::find(list.begin(), list.end(), value) - list.begin(); };
  // Colour 0 of the table is the default colour; the style's colours follow it.
  std::string words = "\\f" + std::to_string(index(faces, s.face)) + "\\fs" + std::to_string(s.height / 10) + "\\cf" +
                      std::to_string(index(colours, s.colour) + 1);
  // The off forms are written out too, so the result doesn't depend on which style came before.
  words += (s.effects & CFE_BOLD) ? "\\b" : "\\b0";
  words += (s.effects & CFE_ITALIC) ? "\\i" : "\\i0";
  words += (s.effects & CFE_UNDERLINE) ? "\\ul" : "\\ulnone";
  words += (s.effects & CFE_STRIKEOUT) ? "\\strike" : "\\strike0";
  // The blank ends the last control word; without it, letters of the text that follow would be
  // read as part of that word.
  return words + " ";
}

const char* AlignWord(uint8_t align) {
  switch (align) {
    case PFA_CENTER: return "\\qc";
    case PFA_RIGHT: return "\\qr";
    default: return "\\ql";
  }
}

// Writes the header and tables, then one paragraph per line. LineEnd leaves the line break out,
// and \par takes its place, also after the last line.
std::string Rtf(const EditState& e) {
  std::vector<std::string> faces;
  std::vector<Colour> colours;
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0" + FaceTable(e, faces) + "\r\n" + ColourTable(e, colours) +
                    "\r\n\\viewkind4\\uc1";
  std::vector<int32_t> starts = LineStarts(e.text);
  // No style index is negative, so the first character is sure to write its style.
  int32_t current = -1;
  for (size_t line = 0; line < starts.size(); ++line) {
    int32_t start = starts[line];
    int32_t end = LineEnd(e, starts, static_cast<int32_t>(line));
    // The blank ends the control word: the text may follow at once.
    rtf += std::string("\\pard") + AlignWord(LineAlign(e, starts, static_cast<int32_t>(line))) + " ";
    // An empty line before any text has no character to take a style from, so the insertion style
    // is written to give the paragraph its height.
    if (start == end && current < 0) {
      current = e.insertStyle;
      rtf += StyleChange(e.styles[e.insertStyle], faces, colours);
    }
    for (int32_t i = start; i < end; ++i) {
      if (e.charStyles[i] != current) {
        current = e.charStyles[i];
        rtf += StyleChange(e.styles[current], faces, colours);
      }
      uint8_t c = static_cast<uint8_t>(e.text[i]);
      // These three characters are RTF syntax and need a backslash to stand for themselves.
      if (c == '\\' || c == '{' || c == '}') {
        rtf += '\\';
        rtf += static_cast<char>(c);
      } else if (c == '\t') {
        rtf += "\\tab ";
      } else if (c >= 0x80) {
        char hex[8];
        // Bytes from 0x80 up are written as hex in the code page the header names: 0xE9 becomes
        // \'e9.
        std::snprintf(hex, sizeof hex, "\\'%02x", c);
        rtf += hex;
      } else if (c >= 0x20) {
        rtf += static_cast<char>(c);
      }
    }
    rtf += "\\par\r\n";
  }
  return rtf + "}\r\n";
}

// Applies the masked parts of a character format to a style.
TextStyle Merged(TextStyle style, const CharFormat& format) {
  // A face that fills the whole array may have no zero byte, so the length is bounded by the
  // array.
  if (format.mask & CFM_FACE) style.face.assign(format.face, strnlen(format.face, sizeof format.face));
  if (format.mask & CFM_SIZE) style.height = format.height;
  if (format.mask & CFM_COLOR) style.colour = format.colour;
  uint32_t effectMask = format.mask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT);
  // Bits outside the mask keep their old value: bold italic, with bold masked and no effects
  // given, becomes italic. This relies on the mask and effect bits of the four effects being the
  // same.
  style.effects = (style.effects & ~effectMask) | (format.effects & effectMask);
  return style;
}

// Without SCF_SELECTION the whole text and the insertion style change. With it, the selected
// characters change, or, when nothing is selected, just the style that typing uses next.
void SetCharFormat(EditState& e, uint32_t scope, const CharFormat& format) {
  // Merged takes its style by value, so the table may grow in InternStyle without disturbing the
  // style being built.
  auto restyle = [&e, &format](uint16_t old) { return InternStyle(e, Merged(e.styles[old], format)); };
  int32_t from = 0, to = static_cast<int32_t>(e.text.size());
  if (scope & SCF_SELECTION) {
    from = e.SelStart();
    to = e.SelEnd();
  }
  // Each character starts from its own style, so a mixed selection made bold keeps its different
  // faces and sizes.
  for (int32_t i = from; i < to; ++i) e.charStyles[i] = restyle(e.charStyles[i]);
  if (!(scope & SCF_SELECTION) || from == to) e.insertStyle = restyle(e.insertStyle);
  e.styleFonts.clear();
}

// The format of the selection: the mask leaves out what differs within it.
CharFormat GetCharFormat(const EditState& e, uint32_t scope) {
  std::vector<uint16_t> used;
  int32_t from = (scope & SCF_SELECTION) ? e.SelStart() : 0;
  int32_t to = (scope & SCF_SELECTION) ? e.SelEnd() : 0;
  for (int32_t i = from; i < to; ++i) used.push_back(e.charStyles[i]);
  // An empty selection, or a scope without SCF_SELECTION, reports the insertion style, so there is
  // at least one style to compare with.
  if (used.empty()) used.push_back(e.insertStyle);
  const TextStyle& first = e.styles[used.front()];
  CharFormat format;
  format.mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE;
  for (uint16_t index : used) {
    const TextStyle& s = e.styles[index];
    if (s.face != first.face) format.mask &= ~CFM_FACE;
    if (s.height != first.height) format.mask &= ~CFM_SIZE;
    if (s.colour != first.colour) format.mask &= ~CFM_COLOR;
    // The exclusive or marks the effects that differ from the first style. If one character is
    // bold and another isn't, the bold bit leaves the mask.
    format.mask &= ~((s.effects ^ first.effects) & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT));
  }
  format.effects = first.effects;
  format.height = first.height;
  format.colour = first.colour;
  std::strncpy(format.face, first.face.c_str(), sizeof format.face - 1);
  return format;
}

// Widens the selection to whole lines, line breaks included, so that a paragraph has one alignment
// throughout. A selection that ends exactly at the start of a line includes that line.
void SetParagraphAlign(EditState& e, uint8_t align) {
  std::vector<int32_t> starts = LineStarts(e.text);
  int32_t first = LineOf(starts, e.SelStart()), last = LineOf(starts, e.SelEnd());
  int32_t from = starts[first];
  int32_t to = last + 1 < static_cast<int32_t>(starts.size()) ? starts[last + 1] : static_cast<int32_t>(e.text.size());
  std::fill(e.charAligns.begin() + from, e.charAligns.begin() + to, align);
  e.insertAlign = align;
}

// Offers the bytes in pieces of at most 4096, so 5000 bytes go as 4096 and 904 if the callback
// takes them whole. When it takes fewer, the next call goes on from there. The result is the
// number of bytes taken.
LRESULT StreamOut(const EditState& e, uint32_t format, EditStream* stream) {
  if (!stream || !stream->callback) return 0;
  std::string bytes = StreamText(e, format);
  int32_t handed = 0;
  constexpr int32_t kChunk = 4096;
  while (handed < static_cast<int32_t>(bytes.size())) {
    int32_t size = std::min<int32_t>(kChunk, static_cast<int32_t>(bytes.size()) - handed);
    int32_t done = 0;
    stream->error = stream->callback(stream->cookie, reinterpret_cast<const uint8_t*>(bytes.data()) + handed, size, &done);
    // `done` starts at 0, so a callback that reports no progress ends the loop instead of being
    // called forever.
    if (stream->error != 0 || done <= 0) break;
    handed += std::min(done, size);
  }
  return handed;
}

}  // namespace

// A plain control has no styles to write, so it gives its bare text even when RTF is asked for.
std::string StreamText(const EditState& e, uint32_t format) { return (format & SF_RTF) && e.rich ? Rtf(e) : e.text; }

// The result is zeroed first, so a case that returns true early, for a null pointer or a structure
// that is too small, counts as handled with the answer 0.
bool RichEditMessage(HWND hwnd, EditState& e, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case EM_EXGETSEL:
      if (lParam) *reinterpret_cast<CharRange*>(lParam) = CharRange{e.SelStart(), e.SelEnd()};
      return true;
    case EM_EXSETSEL: {
      if (!lParam) return true;
      const CharRange* range = reinterpret_cast<const CharRange*>(lParam);
      // Goes through the window's own EM_SETSEL handling instead of setting the anchor and caret
      // here; the answer is read afterwards, from the selection as that left it.
      SendMessage(hwnd, EM_SETSEL, static_cast<WPARAM>(range->min), range->max);
      *result = e.SelEnd();
      return true;
    }
    case EM_SETCHARFORMAT:
      if (!lParam || reinterpret_cast<const CharFormat*>(lParam)->size < sizeof(CharFormat)) return true;
      SetCharFormat(e, static_cast<uint32_t>(wParam), *reinterpret_cast<const CharFormat*>(lParam));
      InvalidateRect(hwnd, nullptr, true);
      *result = 1;
      return true;
    case EM_GETCHARFORMAT: {
      if (!lParam) return true;
      CharFormat format = GetCharFormat(e, static_cast<uint32_t>(wParam));
      *reinterpret_cast<CharFormat*>(lParam) = format;
      *result = format.mask;
      return true;
    }
    case EM_SETPARAFORMAT: {
      const ParaFormat* format = reinterpret_cast<const ParaFormat*>(lParam);
      if (!format || !(format->mask & PFM_ALIGNMENT)) return true;
      SetParagraphAlign(e, static_cast<uint8_t>(format->alignment));
      InvalidateRect(hwnd, nullptr, true);
      *result = 1;
      return true;
    }
    case EM_GETPARAFORMAT: {
      if (!lParam) return true;
      std::vector<int32_t> starts = LineStarts(e.text);
      ParaFormat* format = reinterpret_cast<ParaFormat*>(lParam);
      format->mask = PFM_ALIGNMENT;
      // Reports the line where the selection starts, even if later selected lines are aligned
      // differently.
      format->alignment = LineAlign(e, starts, LineOf(starts, e.SelStart()));
      *result = PFM_ALIGNMENT;
      return true;
    }
    case EM_STREAMOUT:
      *result = StreamOut(e, static_cast<uint32_t>(wParam), reinterpret_cast<EditStream*>(lParam));
      return true;
    default:
      return false;
  }
}

}  // namespace platform
