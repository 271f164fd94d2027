// The builtin keywords whose builtins are not built yet: in a run they stop the script with
// "KEYWORD is not available", as every keyword that no linked module registers does. A
// keyword leaves this list when its builtin joins a module's table; the binding test holds
// the two apart and checks that together they cover every builtin keyword.
#include "zov/builtins/unavailable.h"

namespace {

constexpr const char* kUnavailableKeywords[] = {
    "clear", "cleari",
    "vscroll", "hscroll", "wsize",
    "set_title", "get_title", "click",
    "finished",
    "setbgcolour", "setresize", "show", "showsysicon",
    "child",
    "getwinver", "progressbar",
    "setwindowflag", "setwindowflag2", "setwindowflag3",
    "memorydata",
    "disableclose", "removemenu", "ready",
    "postmessage",
    "textsize", "textlength", "getwindowflag", "getclientsize",
    "scroll",
    "flashwindow",
    "spellcheck", "clipcopy", "clippaste", "screensize", "extent",
    "setforeground",
    "findwindow", "enumwindows", "enumchildwindows",
    "sendmessage",
    "beep", "enumprocesses", "processinfo",
    "hourglass",
    "handle", "setfocus",
    "globaladdatom", "globaldeleteatom", "globalgetatom",
    "getwindowflag2",
    "dragacceptfiles",
    "dragfiles", "dragpoint",
    "clipcopyfile",
    "clip", "enumfonts",
    "getforegroundwindow",
    "username",
    "windowmove", "win64",
    "clienttoscreen",
    "scrollwindow", "shiftwindow", "embedhtml",
    "windowinfo", "copys",
    "horizontal", "childsize",
    "zoom", "freeze",
    "monitorsize",
    "bringwindowtotop", "setactive",
    "isremotesession",
    "screencoordinates", "windowrect", "isiconic",
    "virtualmonitor",
};

}  // namespace

std::span<const char* const> UnavailableKeywords() { return kUnavailableKeywords; }
