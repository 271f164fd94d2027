// The dialog builtins: openbrowsewindow, getsavefilename, browseforfolder, choosefont,
// messagebox and ask. Each dialog is modal, owned by the current window, and runs on the
// interpreter's thread; the script goes on with the answer.
#include "zov/builtins/dialog_builtins.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/arith.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/message_box.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/owindow.h"

namespace {

// These bits are ORed with whatever flags the script passes, so a script can add dialog options
// but cannot switch these off.
constexpr uint32_t kOpenFlags = 0x81804;  // explorer style, path and file must exist, hide read-only
constexpr uint32_t kSaveFlags = 0x80804;  // explorer style, path must exist, hide read-only
// Counts the ending zero byte, so a path has at most 259 characters. JoinSelection indexes up to
// this size, so the buffer it is given must be at least this long.
constexpr size_t kFileBufferSize = 260;
constexpr size_t kFilterStep = 512;
// The face text is cut here before the style words are looked for, and to the shorter length below
// only after they are removed. Style words that follow a long name are therefore still recognised.
constexpr size_t kFaceRoom = 255;
constexpr size_t kFaceNameLength = 31;

RV Element(RV tuple, int32_t index) { return ItemValue(tuple, index); }
// A value that is no tuple gives -1, which fails every order check, so callers need no separate
// type test.
int32_t OrderOf(RV v) { return v->type == TUPLE_RV ? AsTuple(v)->order : -1; }
bool IsString(RV v) { return v->type == STRING_RV; }
std::string TextOf(RV v) { return StringOf(v); }

platform::HWND Owner() { return DrawingWindow()->hwnd; }

std::string Message(const char* builtin, const char* rest) { return std::string(builtin) + " " + rest; }

// The filter strings, each followed by a zero byte and the whole by a second one, in a
// buffer grown by 512 zero-filled bytes whenever the next string and two more would not fit.
std::string FilterBuffer(Operand* operand, RV filters, const char* builtin) {
  const int32_t order = AsTuple(filters)->order;
  // Descriptions and masks come in pairs: order 2 or 4 passes, while 0 and 3 are refused.
  if (order < 2 || order % 2 != 0) {
    ArgumentError(operand, Message(builtin, "expects 1st arg to be tuple of even order (description, mask)").c_str());
  }
  std::vector<char> buffer;
  size_t used = 0;
  for (RV text : TupleElements(filters)) {
    if (!IsString(text)) ArgumentError(operand, Message(builtin, "expects 1st arg to be tuple of even order (str, str)").c_str());
    std::string s = TextOf(text);
    // The two extra bytes are this string's own zero and the one closing the list. It has to be a
    // loop, since one step may not be enough: a first string of 600 characters needs 602 bytes, so
    // the buffer grows to 512 and then to 1024.
    while (used + s.size() + 2 > buffer.size()) {
      size_t wanted = buffer.size() + kFilterStep;
      try {
        buffer.resize(wanted, '\0');
      } catch (const std::bad_alloc&) {
        ExecError("%s line %d, realloc failed when requesting %d", operand->file, operand->line, static_cast<int32_t>(wanted));
      }
    }
    // Only the characters are copied; the zero byte after them is already there because resize
    // fills with zeros.
    std::memcpy(buffer.data() + used, s.data(), s.size());
    used += s.size() + 1;
  }
  // The length is given explicitly because the text contains zero bytes; without it the result
  // would end after the first description. For "Text" and "*.txt", used is 5 + 6 = 11 and the
  // result has 12 bytes.
  return std::string(buffer.data(), used + 1);
}

// The starting name in the dialog's 260-byte buffer, cut to leave room for its zero byte.
std::vector<char> FileBuffer(const std::string& start) {
  std::vector<char> file(kFileBufferSize, '\0');
  std::copy_n(start.begin(), std::min(start.size(), kFileBufferSize - 1), file.begin());
  return file;
}

// The buffer up to its first zero byte.
std::string BufferText(const std::vector<char>& file) { return std::string(file.data(), strnlen(file.data(), file.size())); }

// Several chosen names come as the folder and the names, each ended by a zero byte: the
// separating zero bytes within the first 259 become ";".
void JoinSelection(std::vector<char>& file) {
  for (size_t i = 0; i + 1 < kFileBufferSize; ++i) {
    if (file[i] != '\0') continue;
    // Two zero bytes in a row end the list. Testing this before the replacement keeps a trailing
    // ";" out: "C:\d", "a", "b" becomes "C:\d;a;b", and a single path followed by zeros stays as
    // it is.
    if (file[i + 1] == '\0') break;
    file[i] = ';';
  }
}

// Splits a packed colour with red in the lowest byte, the reverse of the packing in StartingFont:
// 0x336699 gives (153, 102, 51).
RV ColourTuple(uint32_t colour) {
  RV t = Protect(MakeTuple());
  for (int32_t shift : {0, 8, 16}) AppendValue(t, MakeInteger(static_cast<int32_t>((colour >> shift) & 0xFF)));
  return Unprotect1(t);
}

// Lets colour parts and the optional dialog flags be of another type without an error; they then
// count as 0.
int32_t IntegerOrZero(RV v) { return v->type == REF_RV ? IntegerOf(v) : 0; }

// Takes a style word (any letter case, anywhere) out of the face; true when it was there.
bool TakeStyleWord(std::string& face, const char* word) {
  std::string lower = face;
  // Lowercasing goes byte by byte, so a position found in the copy is also valid in the face,
  // whose remaining letters keep their case. The unsigned char parameter matters because tolower
  // is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string wanted = word;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  size_t at = lower.find(wanted);
  if (at == std::string::npos) return false;
  face.erase(at, wanted.size());
  return true;
}

// Turns a face such as "Arial Bold Italic" into the plain name "Arial" plus style settings, the
// form the dialog starts from. ChosenFace does the reverse.
platform::ChooseFontChoice StartingFont(const std::string& given, int32_t size, RV colour) {
  platform::ChooseFontChoice choice;
  choice.owner = Owner();
  std::string face = given.substr(0, kFaceRoom);
  if (TakeStyleWord(face, " Bold")) choice.font.weight = platform::kFwBold;
  choice.font.italic = TakeStyleWord(face, " Italic");
  choice.font.underline = TakeStyleWord(face, " Underline");
  choice.font.strikeout = TakeStyleWord(face, " Strikeout");
  choice.font.face = face.substr(0, kFaceNameLength);
  // Points to pixels: 0.0138 is roughly 1/72 inch per point, and 0.5 is added for rounding. Size
  // 12 at 96 dpi gives 15.8976 + 0.5 = 16.3976 before conversion.
  choice.font.height = DoubleToInt32(size * 0.0138 * DrawingWindow()->dpi_x + 0.5);
  // The dialog counts in tenths of a point, so 12 becomes 120; ChooseFontNode divides by 10 on the
  // way back.
  choice.pointSize = WrapMul(size, 10);
  choice.colour = static_cast<uint32_t>(IntegerOrZero(Element(colour, 0))) +
                  static_cast<uint32_t>(IntegerOrZero(Element(colour, 1))) * 256u +
                  static_cast<uint32_t>(IntegerOrZero(Element(colour, 2))) * 65536u;
  // CF_INITTOLOGFONTSTRUCT makes the dialog open with the font filled in above, and CF_EFFECTS
  // offers underline, strikeout and colour.
  choice.flags = platform::CF_SCREENFONTS | platform::CF_INITTOLOGFONTSTRUCT | platform::CF_EFFECTS;
  return choice;
}

// Appends the words StartingFont recognises, so a chosen face can be passed to choosefont again.
// Only the exact bold weight is named; other weights leave no trace in the text.
std::string ChosenFace(const platform::LogFont& font) {
  std::string face = font.face;
  if (font.weight == platform::kFwBold) face += " Bold";
  if (font.italic) face += " Italic";
  if (font.underline) face += " Underline";
  if (font.strikeout) face += " Strikeout";
  return face;
}

}  // namespace

RV OpenBrowseWindowNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  const int32_t order = OrderOf(v);
  // The indexing below depends on this check: args[0] and args[1] must exist, and the third and
  // fourth are read only when the order allows.
  if (order < 2 || order > 4) ArgumentError(operand, "openbrowsewindow requires tuple of order 2, 3 or 4");
  std::vector<RV> args = TupleElements(v);
  if (args[0]->type != TUPLE_RV || !IsString(args[1])) {
    ArgumentError(operand, "openbrowsewindow expects tuple of format (tuple, string)");
  }
  if (order >= 3 && !IsString(args[2])) ArgumentError(operand, "openbrowsewindow expects 3rd arg (if present) to be a string");
  platform::OpenFileName ofn;
  ofn.owner = Owner();
  ofn.filter = FilterBuffer(operand, args[0], "openbrowsewindow");
  // Filter pairs are numbered from 1, so the first one is preselected.
  ofn.filterIndex = 1;
  ofn.file = FileBuffer(order >= 3 ? TextOf(args[2]) : "");
  ofn.initialDir = TextOf(args[1]);
  const uint32_t flags = static_cast<uint32_t>(order == 4 ? IntegerOrZero(args[3]) : 0);
  ofn.flags = flags | kOpenFlags;
  // A cancelled dialog and a failed one look the same to the script: an empty string.
  if (!platform::GetOpenFileName(ofn)) return MakeString("");
  // Multiple selection can only come from the script's own flags. Joining must precede BufferText,
  // which would otherwise stop at the first zero byte and return just the folder.
  if (flags & platform::OFN_ALLOWMULTISELECT) JoinSelection(ofn.file);
  return MakeString(BufferText(ofn.file).c_str());
}

RV GetSaveFileNameNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  const int32_t order = OrderOf(v);
  if (order < 3 || order > 4) ArgumentError(operand, "getsavefilename requires tuple of order 3 or 4");
  std::vector<RV> args = TupleElements(v);
  if (args[0]->type != TUPLE_RV || !IsString(args[1]) || !IsString(args[2])) {
    ArgumentError(operand, "getsavefilename expects tuple of format (tuple, string, string)");
  }
  platform::OpenFileName ofn;
  ofn.owner = Owner();
  ofn.filter = FilterBuffer(operand, args[0], "getsavefilename");
  if (order == 4 && !IsString(args[3])) ArgumentError(operand, "getsavefilename expects 4th arg to be a string");
  ofn.filterIndex = 1;
  ofn.file = FileBuffer(TextOf(args[2]));
  ofn.initialDir = TextOf(args[1]);
  ofn.flags = kSaveFlags;
  if (order == 4) ofn.defaultExtension = TextOf(args[3]);
  // Cancelling still yields a pair, with an empty path, so a script must test the path and not the
  // shape of the result.
  std::string path = platform::GetSaveFileName(ofn) ? BufferText(ofn.file) : "";
  RV result = Protect(MakeTuple());
  AppendValue(result, MakeString(path.c_str()));
  // Read after the dialog has run, so it can report the filter the user picked, counted from 1.
  AppendValue(result, MakeInteger(static_cast<int32_t>(ofn.filterIndex)));
  return Unprotect1(result);
}

RV BrowseForFolderNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 3, "browseforfolder requires tuple of order 3");
  if (!IsString(args[0]) || args[1]->type != REF_RV || args[2]->type != REF_RV) {
    ArgumentError(operand, "browseforfolder expects tuple of format (string, ref, ref)");
  }
  // The script's flags are kept, but the new dialog style is always added.
  uint32_t flags = static_cast<uint32_t>(IntegerOf(args[2])) | platform::BIF_NEWDIALOGSTYLE;
  std::string folder = platform::BrowseForFolder(Owner(), TextOf(args[0]), IntegerOf(args[1]), flags);
  return MakeString(folder.c_str());
}

RV ChooseFontNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (OrderOf(v) != 3) ArgumentError(operand, "choosefont requires tuple of order 3");
  RV face = Element(v, 0), size = Element(v, 1), colour = Element(v, 2);
  if (!IsString(face)) ArgumentError(operand, "choosefont requires string 1st arg");
  if (size->type != REF_RV) ArgumentError(operand, "choosefont requires ref 2nd arg");
  if (OrderOf(colour) != 3) ArgumentError(operand, "choosefont requires 3-tuple 3rd arg");
  platform::ChooseFontChoice choice = StartingFont(TextOf(face), IntegerOf(size), colour);
  if (!platform::ChooseFont(choice)) {
    // The error code is zero when the user simply cancelled, so a message appears only for a real
    // failure.
    if (uint32_t error = platform::CommDlgExtendedError()) {
      platform::MessageBox(Owner(), platform::CommonDialogErrorText(error), "Choosefont failed", platform::MB_OK);
    }
    // The script's own tuple comes back, so the result has the same (face, size, colour) shape
    // whether or not a font was chosen.
    return v;
  }
  RV result = Protect(MakeTuple());
  AppendValue(result, MakeString(ChosenFace(choice.font).c_str()));
  // Whole points only: a choice of 10.5 points arrives as 105 and is returned as 10.
  AppendValue(result, MakeInteger(choice.pointSize / 10));
  AppendValue(result, ColourTuple(choice.colour));
  return Unprotect1(result);
}

RV MessageBoxNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  const int32_t order = OrderOf(v);
  if (order < 3 || order > 4) ArgumentError(operand, "messagebox requires tuple of order 3 or 4");
  std::vector<RV> args = TupleElements(v);
  if (!IsString(args[0])) ArgumentError(operand, "messagebox requires arg 1 to be a string");
  if (!IsString(args[1])) ArgumentError(operand, "messagebox requires arg 2 to be a string");
  if (args[2]->type != REF_RV) ArgumentError(operand, "messagebox requires arg 3 to be a ref");
  if (order == 4 && args[3]->type != REF_RV) ArgumentError(operand, "messagebox requires arg 4 to be a ref");
  int32_t answer = platform::MessageBox(Owner(), TextOf(args[0]), TextOf(args[1]), static_cast<uint32_t>(IntegerOf(args[2])));
  // A nonzero fourth argument asks for the number of the pressed button itself.
  if (order == 4 && IntegerOf(args[3]) != 0) return MakeInteger(answer);
  // Otherwise everything but Cancel counts as 1, so in a Yes/No box the answer No also gives 1;
  // such scripts need the fourth argument.
  return MakeInteger(answer == platform::IDCANCEL ? 0 : 1);
}

RV AskNode(Operand* operand, Operand*) {
  auto [arguments, text, caption] = Arguments<STRING_RV, STRING_RV>(operand, "ask");
  int32_t answer = platform::MessageBox(Owner(), std::string(text.data()), std::string(caption.data()), platform::MB_OKCANCEL);
  // Only OK gives 1, whereas messagebox gives 0 only for Cancel.
  return MakeInteger(answer == platform::IDOK ? 1 : 0);
}
