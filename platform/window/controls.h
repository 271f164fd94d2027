// The standard controls every process has, as system classes: "EDIT", "BUTTON", "STATIC",
// "LISTBOX", "COMBOBOX" and "RichEdit20A" (a multi-line edit with character formats on runs
// of text and paragraph alignment). They are child windows that paint themselves into the
// picture of the nearest ancestor that has one, and tell their parent what happens through
// WM_COMMAND notifications, as on Windows. Styles, messages and notifications keep
// Windows' numbers: scripts send them by number.
//
// Messages whose parameters are pointers (texts, formats, streams, WM_SETFONT's font and
// the colours of WM_CTLCOLOR*) work within the process only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/fonts.h"
#include "platform/gdi/types.h"
#include "platform/window/messages.h"

namespace platform {

constexpr char kEditClass[] = "EDIT";
constexpr char kButtonClass[] = "BUTTON";
constexpr char kStaticClass[] = "STATIC";
constexpr char kListBoxClass[] = "LISTBOX";
constexpr char kComboBoxClass[] = "COMBOBOX";
constexpr char kRichEditClass[] = "RichEdit20A";

// Window messages every control answers.
// wParam: a std::shared_ptr<const Font>* (null: the system font); lParam: repaint.
constexpr uint32_t WM_SETFONT = 0x0030;
// A std::shared_ptr<const Font>* in wParam receives the control's font.
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
// Sent to the parent before a control paints: wParam is a ControlColours* the parent may
// change, lParam the control.
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;

struct ControlColours {
  Colour text = 0;
  Colour background = 0xFFFFFF;
};

// WM_GETDLGCODE answers.
constexpr uint32_t DLGC_WANTARROWS = 0x1;
constexpr uint32_t DLGC_WANTTAB = 0x2;
constexpr uint32_t DLGC_WANTALLKEYS = 0x4;
constexpr uint32_t DLGC_HASSETSEL = 0x8;
constexpr uint32_t DLGC_DEFPUSHBUTTON = 0x10;
constexpr uint32_t DLGC_UNDEFPUSHBUTTON = 0x20;
constexpr uint32_t DLGC_RADIOBUTTON = 0x40;
constexpr uint32_t DLGC_WANTCHARS = 0x80;
constexpr uint32_t DLGC_STATIC = 0x100;
constexpr uint32_t DLGC_BUTTON = 0x2000;

// Styles of the dialog keys: a Tab stop, and the first control of a group.
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_GROUP = 0x00020000;

// Edit styles, messages and notifications.
constexpr uint32_t ES_LEFT = 0x0;
constexpr uint32_t ES_CENTER = 0x1;
constexpr uint32_t ES_RIGHT = 0x2;
constexpr uint32_t ES_MULTILINE = 0x4;
constexpr uint32_t ES_UPPERCASE = 0x8;
constexpr uint32_t ES_LOWERCASE = 0x10;
constexpr uint32_t ES_PASSWORD = 0x20;
constexpr uint32_t ES_AUTOVSCROLL = 0x40;
constexpr uint32_t ES_AUTOHSCROLL = 0x80;
constexpr uint32_t ES_READONLY = 0x800;
constexpr uint32_t ES_WANTRETURN = 0x1000;
constexpr uint32_t ES_NUMBER = 0x2000;

constexpr uint32_t EM_GETSEL = 0x00B0;  // answers MAKELONG(start, end); wParam/lParam: uint32_t* or null
constexpr uint32_t EM_SETSEL = 0x00B1;  // wParam start, lParam end; -1 end: to the end; start -1: no selection
constexpr uint32_t EM_SCROLLCARET = 0x00B7;
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;
constexpr uint32_t EM_GETLINECOUNT = 0x00BA;
constexpr uint32_t EM_LINEINDEX = 0x00BB;
constexpr uint32_t EM_LINELENGTH = 0x00C1;
constexpr uint32_t EM_REPLACESEL = 0x00C2;  // lParam: const char*
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_LINEFROMCHAR = 0x00C9;
constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr uint32_t EM_SETREADONLY = 0x00CF;
// EDIT: lParam MAKELPARAM(x, y), answers MAKELONG(char, line); RichEdit20A: lParam a
// Point*, answers the character.
constexpr uint32_t EM_CHARFROMPOS = 0x00D7;
constexpr uint32_t EM_EXGETSEL = WM_USER + 52;
constexpr uint32_t EM_EXSETSEL = WM_USER + 55;
constexpr uint32_t EM_GETCHARFORMAT = WM_USER + 58;
constexpr uint32_t EM_GETPARAFORMAT = WM_USER + 61;
constexpr uint32_t EM_SETCHARFORMAT = WM_USER + 68;
constexpr uint32_t EM_SETPARAFORMAT = WM_USER + 71;
constexpr uint32_t EM_STREAMOUT = WM_USER + 74;

constexpr uint32_t EN_SETFOCUS = 0x0100;
constexpr uint32_t EN_KILLFOCUS = 0x0200;
constexpr uint32_t EN_CHANGE = 0x0300;
constexpr uint32_t EN_UPDATE = 0x0400;

// The 84-byte character format of rich-edit controls (the layout Windows gives it).
struct CharFormat {
  uint32_t size = 84;
  uint32_t mask = 0;
  uint32_t effects = 0;
  int32_t height = 0;  // twentieths of a point
  int32_t offset = 0;
  Colour colour = 0;
  uint8_t charset = 0;
  uint8_t pitchAndFamily = 0;
  char face[32] = {};
  uint16_t weight = 0;
  int16_t spacing = 0;
  Colour background = 0;
  uint32_t locale = 0;
  uint32_t reserved = 0;
  int16_t style = 0;
  uint16_t kerning = 0;
  uint8_t underlineType = 0;
  uint8_t animation = 0;
  uint8_t revisionAuthor = 0;
  uint8_t reserved1 = 0;
};
static_assert(sizeof(CharFormat) == 84);

// The 188-byte paragraph format; the controls use its alignment.
struct ParaFormat {
  uint32_t size = 188;
  uint32_t mask = 0;
  uint16_t numbering = 0;
  uint16_t effects = 0;
  int32_t startIndent = 0;
  int32_t rightIndent = 0;
  int32_t offset = 0;
  uint16_t alignment = 0;
  int16_t tabCount = 0;
  int32_t tabs[32] = {};
  int32_t spaceBefore = 0;
  int32_t spaceAfter = 0;
  int32_t lineSpacing = 0;
  int16_t style = 0;
  uint8_t lineSpacingRule = 0;
  uint8_t outlineLevel = 0;
  uint16_t shadingWeight = 0;
  uint16_t shadingStyle = 0;
  uint16_t numberingStart = 0;
  uint16_t numberingStyle = 0;
  uint16_t numberingTab = 0;
  uint16_t borderSpace = 0;
  uint16_t borderWidth = 0;
  uint16_t borders = 0;
};
static_assert(sizeof(ParaFormat) == 188);

constexpr uint32_t SCF_SELECTION = 0x1;
constexpr uint32_t SCF_ALL = 0x4;

constexpr uint32_t CFM_BOLD = 0x1;
constexpr uint32_t CFM_ITALIC = 0x2;
constexpr uint32_t CFM_UNDERLINE = 0x4;
constexpr uint32_t CFM_STRIKEOUT = 0x8;
constexpr uint32_t CFM_FACE = 0x20000000;
constexpr uint32_t CFM_COLOR = 0x40000000;
constexpr uint32_t CFM_SIZE = 0x80000000;

constexpr uint32_t CFE_BOLD = 0x1;
constexpr uint32_t CFE_ITALIC = 0x2;
constexpr uint32_t CFE_UNDERLINE = 0x4;
constexpr uint32_t CFE_STRIKEOUT = 0x8;

constexpr uint32_t PFM_ALIGNMENT = 0x8;

constexpr uint32_t PFA_LEFT = 1;
constexpr uint32_t PFA_RIGHT = 2;
constexpr uint32_t PFA_CENTER = 3;

constexpr uint32_t SF_TEXT = 0x1;
constexpr uint32_t SF_RTF = 0x2;

// EM_STREAMOUT's lParam: the callback takes up to `size` bytes at a time into its own
// store and sets `*done`; a non-zero answer stops the stream.
struct EditStream {
  uint64_t cookie = 0;
  uint32_t error = 0;
  uint32_t (*callback)(uint64_t cookie, const uint8_t* bytes, int32_t size, int32_t* done) = nullptr;
};

// EM_EXGETSEL / EM_EXSETSEL.
struct CharRange {
  int32_t min = 0;
  int32_t max = 0;
};

// Button styles, messages, states and notifications.
constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_RADIOBUTTON = 0x4;
constexpr uint32_t BS_3STATE = 0x5;
constexpr uint32_t BS_AUTO3STATE = 0x6;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t BS_TYPEMASK = 0xF;

constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t BM_GETSTATE = 0x00F2;
constexpr uint32_t BM_SETSTATE = 0x00F3;
constexpr uint32_t BM_SETSTYLE = 0x00F4;
constexpr uint32_t BM_CLICK = 0x00F5;

constexpr uint32_t BST_UNCHECKED = 0;
constexpr uint32_t BST_CHECKED = 1;
constexpr uint32_t BST_INDETERMINATE = 2;
constexpr uint32_t BST_PUSHED = 4;
constexpr uint32_t BST_FOCUS = 8;

constexpr uint32_t BN_CLICKED = 0;

// Static styles and notifications.
constexpr uint32_t SS_LEFT = 0x0;
constexpr uint32_t SS_CENTER = 0x1;
constexpr uint32_t SS_RIGHT = 0x2;
constexpr uint32_t SS_TYPEMASK = 0x1F;
constexpr uint32_t SS_NOTIFY = 0x100;

constexpr uint32_t STN_CLICKED = 0;

// List box styles, messages and notifications; texts are const char* / char* in lParam.
constexpr uint32_t LBS_NOTIFY = 0x1;
constexpr uint32_t LBS_SORT = 0x2;

constexpr uint32_t LB_ADDSTRING = 0x0180;
constexpr uint32_t LB_INSERTSTRING = 0x0181;
constexpr uint32_t LB_DELETESTRING = 0x0182;
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETTEXT = 0x0189;
constexpr uint32_t LB_GETTEXTLEN = 0x018A;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_SELECTSTRING = 0x018C;
constexpr uint32_t LB_GETTOPINDEX = 0x018E;
constexpr uint32_t LB_FINDSTRING = 0x018F;
constexpr uint32_t LB_SETTOPINDEX = 0x0197;
constexpr uint32_t LB_GETITEMDATA = 0x0199;
constexpr uint32_t LB_SETITEMDATA = 0x019A;
constexpr uint32_t LB_FINDSTRINGEXACT = 0x01A2;

constexpr uint32_t LBN_SELCHANGE = 1;
constexpr uint32_t LBN_DBLCLK = 2;

// Combo box styles, messages and notifications.
constexpr uint32_t CBS_SIMPLE = 0x1;
constexpr uint32_t CBS_DROPDOWN = 0x2;
constexpr uint32_t CBS_DROPDOWNLIST = 0x3;
constexpr uint32_t CBS_SORT = 0x100;

constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_DELETESTRING = 0x0144;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_GETLBTEXT = 0x0148;
constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr uint32_t CB_INSERTSTRING = 0x014A;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_FINDSTRING = 0x014C;
constexpr uint32_t CB_SELECTSTRING = 0x014D;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;
constexpr uint32_t CB_GETITEMDATA = 0x0150;
constexpr uint32_t CB_SETITEMDATA = 0x0151;
constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;

constexpr uint32_t CBN_SELCHANGE = 1;
constexpr uint32_t CBN_DBLCLK = 2;
constexpr uint32_t CBN_EDITCHANGE = 5;
constexpr uint32_t CBN_DROPDOWN = 7;
constexpr uint32_t CBN_CLOSEUP = 8;

constexpr int32_t LB_ERR = -1;
constexpr int32_t CB_ERR = -1;

// True for the control messages whose parameters point into the caller's memory.
bool ControlMessageCarriesPointer(uint32_t message);

// The dialog keys for the children of `dialog`: Tab and Shift+Tab move the focus along the
// controls with WS_TABSTOP, arrows move within a group of radio buttons, Enter presses the
// default button (IDOK when there is none), Escape presses IDCANCEL, unless the control
// with the focus asks for the key through WM_GETDLGCODE. True when the message was used.
bool IsDialogMessage(HWND dialog, const Message& message);
// The next (or previous) enabled, visible child with WS_TABSTOP after `from`, wrapping.
HWND GetNextDlgTabItem(HWND dialog, HWND from, bool previous);

// One line of the state of a control for the test kit: "check N", "sel A B" or "sel N" and
// "focus 0|1"; empty for a window that is no control.
std::string ControlStateText(HWND hwnd);

}  // namespace platform
