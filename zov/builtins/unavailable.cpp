// The builtin keywords whose builtins are not built yet. Each binds a routine of its own
// that stops the run with "KEYWORD is not available"; a keyword leaves this list when its
// builtin joins the binding table.
#include <array>
#include <cstddef>
#include <utility>

#include "zov/builtins/binding.h"
#include "zov/core/execerror.h"

namespace {

constexpr const char* kUnavailableKeywords[] = {
    "kb", "kbtraffic", "kbesc",
    "command",
    "envvar", "wmtraffic",
    "menu", "enable", "disable", "clear", "cleari",
    "page",
    "run", "runwait", "shortcut", "terminate",
    "vscroll", "hscroll", "wsize",
    "set_title", "get_title", "click",
    "finished", "setenvvar",
    "b2gif", "b2tga",
    "b2tif", "b2pic", "b2jpg", "b2png", "b2wmf", "b2pcx", "b2pgm", "b2bmp", "scale", "abscale",
    "invalidate", "getdimensions",
    "setbgcolour", "setresize", "bmp2jpg", "show", "faxdocument", "showsysicon",
    "mouseactive", "zipopen", "zipadd", "zipextractall", "zipclose",
    "child",
    "getwinver", "progressbar",
    "setwindowflag", "setwindowflag2", "setwindowflag3", "printaspect", "drill",
    "exitin", "memorydata", "shellexecute",
    "sleep", "semaphore", "pee", "vee", "getprinterdocuments", "getprinternames", "getfaxdocuments", "getsemaphorecount",
    "openbrowsewindow", "setfieldfocus",
    "disableclose", "removemenu", "runresult", "ready",
    "wakeup", "rs232c", "serialin", "serialout", "serialtraffic",
    "seriallines", "postmessage", "capture", "mousetraffic", "mousein",
    "getanyinput", "textsize", "textlength", "getwindowflag", "getclientsize", "rubberband", "pointin", "getsavefilename",
    "timer", "choosefont", "scroll",
    "flashwindow", "enumprinters", "devicecapabilities",
    "spellcheck", "clipcopy", "clippaste", "openemf", "setfaxdocument", "screensize", "extent",
    "messagebox",
    "setforeground",
    "sharepath",
    "closesemaphore", "peewait", "emf_getdimensions", "emf_copy",
    "findwindow", "enumwindows", "enumchildwindows",
    "sendmessage", "createcontrol", "destroycontrol", "getcontrol",
    "getid",
    "wmsizetraffic", "beep", "enumprocesses", "processinfo",
    "runaswait", "hourglass", "emf_close",
    "emf_create", "handle", "setfocus", "closecomms",
    "serialflush", "cd_burn", "cd_getdrives", "cd_getlasterror", "shellcd_burn",
    "shellcd_getdrives", "shellcd_getlasterror", "shellcd_addfile", "shellcd_getstagepath",
    "globaladdatom", "globaldeleteatom", "globalgetatom", "drilldoc", "dvd_burn",
    "dvd_getdrives", "dvd_getlasterror", "getexticon",
    "loadicon", "rotateemf90", "print", "getfocus",
    "currentfield", "columnwidth", "createservice", "peekesc", "peekkb",
    "getfieldfocus", "tooltip", "intersectrect", "jpg2bmp", "image2bmp",
    "getwindowflag2", "getdefaultprinter",
    "setdefaultprinter", "savepdf", "rawprint", "getclick",
    "processid", "lastpid", "dragacceptfiles",
    "dragfiles", "dragpoint", "mousemove",
    "resizeimage", "sizechange", "qfk",
    "ask", "assignb", "assignw", "assignd", "clipcopyfile",
    "clip", "enumfonts", "zov", "etrreturn", "etrarg", "spawn", "macaddress",
    "browseforfolder", "pdfopenfile", "pdfclosefile", "pdfpagecontent",
    "pdfextractpagetext", "getforegroundwindow",
    "username", "ldap", "pdfout", "pdfunlock",
    "runelevated", "suspend", "printermargin", "image2byte", "rotate",
    "windowmove", "getrichtext", "putrichtext", "win64",
    "setrichfont", "getrichfont", "duplex",
    "clienttoscreen", "richposition", "mouseup", "runtimeout", "focused", "mousewheel",
    "scrollwindow", "shiftwindow", "scrollevent", "createzone", "embedhtml", "runwxy", "dnsquery",
    "newbitmap", "setpixel", "windowinfo", "mapisend", "setrichpara", "copys", "b2emf",
    "horizontal", "maketransparent", "pdfgetpagetext", "childsize", "faxprinter",
    "zoom", "freeze", "url",
    "sendasync", "sendshared", "passdata", "startup",
    "monitorsize", "sharedmemory", "sharedd", "sharedn",
    "bringwindowtotop", "activate", "ping", "dnsupdate", "setactive",
    "bmp2png", "png2bmp", "isremotesession", "printertray",
    "sharedb", "secure",
    "certify", "sharedexisting",
    "screencoordinates", "windowrect", "isiconic",
    "virtualmonitor", "shared2string", "mousestate", "sftpauthenticate", "sftpdirectory",
    "sftpget", "sftpput", "sftpend", "sftprename", "getpage", "graphic",
    "invalidatereactive", "pdfunlockstring", "pdfmergefiles", "shifted",
};

constexpr size_t kUnavailableCount = std::size(kUnavailableKeywords);

template <size_t index>
RV NotAvailable(Operand* operand, Operand*) {
  ExecError("%s line %d, %s is not available", operand->file, operand->line,
            kUnavailableKeywords[index]);
}

template <size_t... indices>
constexpr std::array<BuiltinBinding, kUnavailableCount> MakeBindings(
    std::index_sequence<indices...>) {
  return {{{kUnavailableKeywords[indices], NotAvailable<indices>}...}};
}

constexpr auto kUnavailableBindings = MakeBindings(std::make_index_sequence<kUnavailableCount>());

}  // namespace

std::span<const BuiltinBinding> UnavailableBuiltins() { return kUnavailableBindings; }
