// The keyword table: the names in the order they are installed, and the parser token each
// syntax word stands for. Every keyword that is neither a syntax word nor a directive is a
// builtin.
#include "zov/core/keywords.h"

#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zov/core/lexer.h"

namespace {

// The order here is kept all the way through: entry i of the span from Keywords() is built from
// name i, so inserting a name in the middle shifts the position of all that follow. A new name
// needs at least two characters and a first character above 'Z' in ASCII, because FindKeyword
// turns down anything else before it looks in the table.
constexpr const char* kKeywordNames[] = {
    "let", "in", "for", "foreach", "to", "by", "of", "fn", "where", "valof", "if", "do", "unless",
    "while", "res", "reslv", "not", "within", "and", "rec", "include", "aug", "au", "has", "same",
    "or", "nil", "coord", "absco", "indent", "rect", "bitmap", "stem", "length", "stern", "order",
    "null", "upper", "eof", "kb", "kbtraffic", "kbesc", "input", "output", "select", "pshsel",
    "popsel", "lv", "close", "tin", "lin", "words", "brush", "pen", "font", "textcolour", "curX",
    "curY", "curI", "curL", "opentarvo", "closetarvo", "setentity", "row", "put", "next",
    "define", "time", "date", "first", "find", "succ", "like", "sort", "command", "whitesplit",
    "whitesplitter", "connect", "rem", "envvar", "char", "justify", "map", "mapb", "sig", "else",
    "blank", "field", "wmcommand", "wmtraffic", "menu", "enable", "disable", "clear", "cleari",
    "filecopy", "s2r", "r2s", "r2b", "nrvset", "nrvreg", "regopenkey", "regenumkey",
    "regenumvalue", "page", "r2sz", "listen", "recv", "send", "run", "runwait", "shortcut",
    "serverreport", "sendpacket", "recvpacket", "terminate", "n2r", "atodate", "rc", "unspace",
    "vscroll", "hscroll", "wsize", "stin", "htmltag", "dirlist", "r2n", "create_dir", "set_title",
    "get_title", "atodatecomp", "getfile", "click", "today", "finished", "line", "delete",
    "deleteaddress", "d2s", "d2r", "s2d", "setenvvar", "recvsocket", "file", "save", "ipof",
    "ip12of", "putback", "linesplit", "putr", "checkvar", "shutdown", "clock", "milliseconds",
    "t2r", "gettype", "split", "subst", "filetime", "localfiletime", "systemtime", "hostname",
    "s2n", "getcurdir", "setcurdir", "byte", "f2b", "b2gif", "b2tga", "b2tif", "b2pic", "b2jpg",
    "b2png", "b2wmf", "b2pcx", "b2pgm", "b2bmp", "scale", "abscale", "etrsend", "etrrecvpacket",
    "etrrecv", "etrsendpacket", "invalidate", "getdimensions", "setbgcolour", "setresize",
    "bmp2jpg", "show", "faxdocument", "filedelete", "showsysicon", "isstring", "isnumeric",
    "mouseactive", "openetrstore", "closeetrstore", "etrput", "etrget", "etrdelete", "etrputback",
    "zipopen", "zipadd", "zipextractall", "zipclose", "member", "memberprefix", "atom",
    "atomname", "isnum", "isref", "isdate", "istime", "child", "getwinver", "progressbar",
    "bopen", "bclose", "badd", "bdel", "bmap", "bmapb", "bselect", "setwindowflag",
    "setwindowflag2", "setwindowflag3", "printaspect", "recvline", "drill", "exitin", "copy",
    "istuple", "isimage", "memorydata", "iswhitespace", "shellexecute", "decodebase64",
    "encodebase64", "removeoccurance", "sleep", "lookupdns", "underlinetext", "semaphore", "pee",
    "vee", "lower", "getpen", "getbrush", "getfont", "gettextcolour", "getprinterdocuments",
    "getprinternames", "getfaxdocuments", "getsemaphorecount", "splitbase64", "lookup",
    "islambda", "atomreset", "openbrowsewindow", "setfieldfocus", "append", "flush",
    "disableclose", "removemenu", "ischild", "runresult", "ready", "oktorecv", "oktoaccept",
    "wakeup", "iszip", "rs232c", "serialin", "serialout", "serialtraffic", "seriallines",
    "postmessage", "endmap", "ascii", "capture", "mousetraffic", "mousein", "getanyinput",
    "textsize", "textlength", "getwindowflag", "t2etr", "etr2t", "layer", "getlayer",
    "getclientsize", "switch", "rubberband", "choosecolor", "polygon", "ellipse", "sin", "cos",
    "tan", "pointin", "boundingrectangle", "getsavefilename", "atan", "asin", "acos", "atan2",
    "tw2x", "tw2y", "x2tw", "y2tw", "timer", "choosefont", "charcount", "scroll", "round",
    "flashwindow", "enumprinters", "devicecapabilities", "issubstring", "getselect", "dword",
    "word", "spellcheck", "clipcopy", "clippaste", "gle", "icon", "fontangle", "transparent",
    "yline", "openemf", "setfaxdocument", "screensize", "date2string", "extent", "setrop",
    "remove", "messagebox", "regcreatekey", "regsetvalue", "regclosekey", "regdeletekey",
    "regdeletevalue", "delete_dir", "bdiagmap", "setforeground", "space", "nextrow", "b2s",
    "readbytes", "readbad", "writebytes", "servers", "shares", "sharepath", "closesemaphore",
    "peewait", "filenotify", "emf_getdimensions", "emf_copy", "menucolour", "findwindow",
    "filenametype", "enumwindows", "enumchildwindows", "abs", "accept", "sendmessage",
    "createcontrol", "destroycontrol", "syscolour", "iscontrol", "getcontrol", "getid",
    "actionsearch", "actionfind", "actionread", "actionnew", "actionwrite", "actionnext",
    "actionprev", "actiondel", "actionbscan", "date2string4", "time2string", "getwsize",
    "getentity", "wmsizetraffic", "recvblock", "beep", "roundrect", "getjustification",
    "enumprocesses", "processinfo", "actionbutton", "s2t", "s2tex", "s2dex", "invalid",
    "gettempname", "runaswait", "installfile", "regsetvalueex", "hourglass", "emf_close",
    "emf_create", "urlcanonicalize", "handle", "setfocus", "isbyte", "memcpy", "closecomms",
    "serialflush", "cd_burn", "cd_getdrives", "cd_getlasterror", "shellcd_burn",
    "shellcd_getdrives", "shellcd_getlasterror", "shellcd_addfile", "shellcd_getstagepath",
    "urefcmp", "globaladdatom", "globaldeleteatom", "globalgetatom", "drilldoc", "dvd_burn",
    "dvd_getdrives", "dvd_getlasterror", "inmap", "newrecord", "addbtree", "getexticon",
    "loadicon", "getspecialpath", "getsystemdrives", "rotateemf90", "print", "getfocus",
    "currentfield", "columnwidth", "senderrors", "createservice", "peekesc", "peekkb",
    "getfieldfocus", "tooltip", "scan", "scanb", "b2r", "intersectrect", "jpg2bmp", "image2bmp",
    "assert", "leading", "getwindowflag2", "succaddress", "getdefaultprinter",
    "setdefaultprinter", "savepdf", "rawprint", "rcoffset", "getclick", "hlmreg", "hlmset",
    "hotcolour", "processid", "lastpid", "corruptbyte", "col", "sum", "dragacceptfiles",
    "dragfiles", "dragpoint", "fileattributes", "mousemove", "xml", "token", "movefile",
    "netconnections", "netfileclose", "resizeimage", "debug", "sizechange", "qfk", "md5",
    "segment", "ask", "last", "front", "assignb", "assignw", "assignd", "check", "clipcopyfile",
    "clip", "enumfonts", "etrstoresizes", "etrnext", "etrsize", "etrfreestats", "etrcompress",
    "filesize", "isundef", "zov", "etrreturn", "etrarg", "spawn", "manifest", "macaddress",
    "recvbyte", "browseforfolder", "pdfopenfile", "pdfclosefile", "pdfpagecontent",
    "pdfextractpagetext", "getforegroundwindow", "isalphanumeric", "attribs", "css", "hts",
    "username", "ldap", "pdfout", "pdfunlock", "bin", "cat", "cats", "catl", "reverse",
    "runelevated", "suspend", "printermargin", "csvsplit", "hex", "image2byte", "rotate",
    "windowmove", "unamp", "ampup", "getrichtext", "putrichtext", "win64", "rtf", "openbinstore",
    "closebinstore", "binput", "binget", "bindelete", "binputback", "binstoresizes", "binnext",
    "binsize", "binfreestats", "bincompress", "setrichfont", "getrichfont", "duplex",
    "clienttoscreen", "richposition", "mouseup", "keyform", "runtimeout", "focused", "mousewheel",
    "scrollwindow", "shiftwindow", "scrollevent", "createzone", "embedhtml", "runwxy", "dnsquery",
    "newbitmap", "setpixel", "windowinfo", "mapisend", "setrichpara", "copys", "b2emf",
    "gradient", "horizontal", "maketransparent", "pdfgetpagetext", "childsize", "faxprinter",
    "exeerr", "zoom", "freeze", "i64", "dbasepointer", "is_a34", "s2b", "gulp", "u2r", "url",
    "cam", "cammap", "timezone", "localtime", "sendasync", "sendshared", "passdata", "startup",
    "monitorsize", "connects", "sharedmemory", "sharedd", "sharedn", "n2b", "b2n",
    "bringwindowtotop", "activate", "ping", "computername", "dnsupdate", "setactive", "union",
    "join", "sha256", "bmp2png", "png2bmp", "isremotesession", "printertray", "linenumber",
    "sharedb", "hex2b", "secure", "b64open", "b64add", "b64fwd", "b64bck", "b64del", "b64close",
    "b64diagnose", "isi64", "u2b", "certify", "i32", "sharedexisting", "nextpart",
    "screencoordinates", "windowrect", "isiconic", "hex2d", "recvchunk", "json", "xmltag",
    "virtualmonitor", "shared2string", "mousestate", "catc", "sftpauthenticate", "sftpdirectory",
    "sftpget", "sftpput", "sftpend", "sftprename", "getpage", "t2a", "str", "array", "graphic",
    "invalidatereactive", "readdata", "datasize", "pdfunlockstring", "pdfmergefiles", "shifted",
};

// Ties the list to the count that other code can size things by: adding or dropping a name stops
// the build until kKeywordCount changes with it. The comma after the last name adds no element.
static_assert(std::size(kKeywordNames) == kKeywordCount);

// Pairs a spelling with its parser token. These pairs are read only while the keyword table is
// being built; later lookups get the token from the finished Keyword.
struct SyntaxWord {
  // A string_view, so that comparing it with a plain C string compares the characters and not two
  // addresses.
  std::string_view name;
  int32_t token;
};

// Being listed here only decides how a name is classified. The word must also stand in
// kKeywordNames, since the table is built from that list alone and an extra pair here would never
// be reached. The order of the pairs has no effect, as no spelling occurs twice.
constexpr SyntaxWord kSyntaxWords[] = {
    {"let", Token::LET},       {"in", Token::IN},         {"fn", Token::FN},         {"where", Token::WHERE},
    {"valof", Token::VALOF},   {"if", Token::IF},         {"do", Token::DO},         {"else", Token::ELSE},
    {"for", Token::FOR},       {"to", Token::TO},         {"by", Token::BY},         {"foreach", Token::FOREACH},
    {"of", Token::OF},         {"str", Token::STR},       {"unless", Token::UNLESS}, {"while", Token::WHILE},
    {"res", Token::RES},       {"reslv", Token::RESLV},   {"checkvar", Token::CHECKVAR}, {"aug", Token::AUG},
    {"au", Token::AU},         {"or", Token::OR},         {"not", Token::NOT},       {"has", Token::HAS},
    {"same", Token::SAME},     {"rem", Token::REM},       {"within", Token::WITHIN}, {"and", Token::AND},
    {"rec", Token::REC},       {"nil", Token::NIL},
};

// Classifies one name by trying the syntax words, then the two directives, and taking what is left
// as a builtin. So "let" gives KeywordSyntax with Token::LET, "include" gives KeywordDirective
// with 0, and "sin" gives KeywordBuiltin with Token::BUILTIN. The linear search is run once per
// name, when the table is built, and not for each word looked up.
Keyword MakeKeyword(const char* name) {
  for (const SyntaxWord& word : kSyntaxWords) {
    // The whole word has to match, so "for" is not taken for "foreach", nor "au" for "aug",
    // whichever pair comes first.
    if (word.name == name) return {name, KeywordSyntax, word.token};
  }
  std::string_view text(name);
  // Directives have no parser token of their own and carry 0 in that place, so the kind must be
  // looked at before the token is used.
  if (text == "include" || text == "define") return {name, KeywordDirective, 0};
  // The fallback accepts any name: a syntax word misspelt in kSyntaxWords would end up here as a
  // builtin, with no error. All builtins share one token, so "sin" and "cos" can't be told apart
  // by token, only by their entries.
  return {name, KeywordBuiltin, Token::BUILTIN};
}

// Holds the keywords twice over: in list order for walking, and by spelling for lookup. The map
// points into the vector, so entries must not grow or be reassigned once the map is filled, and a
// copied table would still point into the one it was copied from.
struct KeywordTable {
  std::vector<Keyword> entries;
  // The keys are views that own no characters, so the text of each name has to live as long as the
  // map.
  std::unordered_map<std::string_view, const Keyword*> byName;

  KeywordTable() {
    // This loop must finish before the next one starts. push_back may move the whole vector to a
    // larger block, which would leave addresses taken earlier dangling.
    for (const char* name : kKeywordNames) entries.push_back(MakeKeyword(name));
    // The reference matters: a copy made per turn would put the address of a dead local in the
    // map. emplace keeps the first entry for a spelling, so a name listed twice would appear twice
    // in entries but be found only as its first occurrence.
    for (const Keyword& keyword : entries) byName.emplace(keyword.name, &keyword);
  }
};

const KeywordTable& Table() {
  // Built on the first call and shared by all later ones. The language guarantees that threads
  // arriving together wait for a single construction, and being const, the table needs no lock
  // afterwards.
  static const KeywordTable table;
  return table;
}

}  // namespace

// The span is a view of the table's own vector, not a copy, and stays valid until static objects
// are destroyed at exit.
std::span<const Keyword> Keywords() { return Table().entries; }

// Finds a word by its exact spelling, case included, and answers null when it is no keyword. The
// word must be a non-null, zero-terminated string. The result is the very object that Keywords()
// lists, so callers may keep the pointer but do not own it.
const Keyword* FindKeyword(const char* word) {
  // Turns down most non-keywords without hashing them, or even building the table: empty words,
  // single letters such as "x", and words starting with a digit or a capital. The order of the
  // tests matters, since word[1] may be read only once word[0] is known not to be the terminator.
  // Only the first letter is tested for case, so "curX" passes, 'c' being above 'Z'.
  if (word[0] == '\0' || word[1] == '\0' || word[0] <= 'Z') return nullptr;
  const auto& byName = Table().byName;
  // The C string becomes a temporary string_view here, so the search hashes and compares
  // characters and makes no copy of the word.
  auto found = byName.find(word);
  return found == byName.end() ? nullptr : found->second;
}
