// The keyword table of the form language and the tree the lexer finds keywords in. Each
// keyword carries its token code and its continuation flag: 1 when a newline after it
// does not end the statement.
#include "tarvowin/qfm/keywords.h"

#include "tarvowin/qfm/formtree.h"
#include "tarvowin/qfm/grammar.hpp"

namespace {

using Token = yy::QfmParser::token;

struct KeywordEntry {
  // Word looks up a spelling only when it has two or more characters and begins with a lower-case
  // letter, and it gathers just letters, digits and underscores, so a text outside that pattern
  // would never be matched.
  const char* text;
  // Must not be 0: Word returns 0 after an include directive, and QfmLex takes that as no token
  // and reads on.
  int32_t code;
  // QfmLex compares this with 1 when it meets a newline: one after "if" is skipped, while one
  // after "date" comes out as an EOS token.
  int32_t continuation;
};

// Two spellings may share a token: dynamic and nowrap both give DYNAMIC, so the parser cannot tell
// them apart by code. Close spellings may also differ: color is COLOR with flag 1, colour is
// COLOUR with flag 0, so neither can stand in for the other.
constexpr KeywordEntry kKeywords[] = {
    // A newline after these goes on with the statement.
    {"if", Token::IF, 1},
    {"then", Token::THEN, 1},
    {"else", Token::ELSE, 1},
    {"for", Token::FOR, 1},
    {"to", Token::TO, 1},
    {"ref", Token::REF, 1},
    {"num", Token::NUM, 1},
    {"do", Token::DO, 1},
    {"document", Token::DOCUMENT, 1},
    {"routine", Token::ROUTINE, 1},
    {"font", Token::FONT, 1},
    {"fontw", Token::FONTW, 1},
    {"import", Token::IMPORT, 1},
    {"title", Token::TITLE, 1},
    {"titleup", Token::TITLEUP, 1},
    {"retitle", Token::RETITLE, 1},
    {"line", Token::LINE, 1},
    {"bitmap", Token::BITMAP, 1},
    {"barcode", Token::BARCODE, 1},
    {"image", Token::IMAGE, 1},
    {"sum", Token::SUM, 1},
    {"scale", Token::SCALE, 1},
    {"width", Token::WIDTH, 1},
    {"color", Token::COLOR, 1},
    {"colorit", Token::COLORIT, 1},
    {"rgb", Token::RGB, 1},
    {"rect", Token::RECT, 1},
    {"view3d", Token::VIEW3D, 1},
    {"view", Token::VIEW, 1},
    {"print", Token::PRINT, 1},
    {"client", Token::CLIENT, 1},
    {"opengl", Token::OPENGL, 1},
    {"drawing", Token::DRAWING, 1},
    {"rectyp", Token::RECTYP, 1},
    {"entry", Token::ENTRY, 1},
    {"action", Token::ACTION, 1},
    {"notes", Token::NOTES, 1},
    {"help", Token::HELP, 1},
    {"windowname", Token::WINDOWNAME, 1},
    {"state", Token::STATE, 1},
    {"define", Token::DEFINE, 1},
    {"authority", Token::AUTHORITY, 1},
    {"maxauth", Token::MAXAUTH, 1},
    {"decimals", Token::DECIMALS, 1},
    {"include", Token::INCLUDE, 1},
    {"lv", Token::LV, 1},
    {"rem", Token::REM, 1},
    {"dec3", Token::DEC3, 1},
    {"dec4", Token::DEC4, 1},
    {"zoom", Token::ZOOM, 1},
    {"rightclick", Token::RIGHTCLICK, 1},
    // A newline after these ends the statement.
    {"reserve", Token::RESERVE, 0},
    {"hor", Token::HOR, 0},
    {"ver", Token::VER, 0},
    {"on", Token::ON, 0},
    {"off", Token::OFF, 0},
    {"top", Token::TOP, 0},
    {"bottom", Token::BOTTOM, 0},
    {"front", Token::FRONT, 0},
    {"back", Token::BACK, 0},
    {"left", Token::LEFT, 0},
    {"right", Token::RIGHT, 0},
    {"readonly", Token::READONLY, 0},
    {"date", Token::DATE, 0},
    {"uncritical", Token::UNCRITICAL, 0},
    {"unsigned", Token::UNSIGNED, 0},
    {"enterable", Token::ENTERABLE, 0},
    {"searchonly", Token::SEARCHONLY, 0},
    {"lks", Token::LKS, 0},
    {"nonblank", Token::NONBLANK, 0},
    {"noincrement", Token::NOINCREMENT, 0},
    {"upper", Token::UPPER, 0},
    {"bool8", Token::BOOL8, 0},
    {"untitle", Token::UNTITLE, 0},
    {"uks", Token::UKS, 0},
    {"wellformed", Token::WELLFORMED, 0},
    {"namesearch", Token::NAMESEARCH, 0},
    {"init", Token::INIT, 0},
    {"truth", Token::TRUTH, 0},
    {"nouks", Token::NOUKS, 0},
    {"silent", Token::SILENT, 0},
    {"auto", Token::AUTO, 0},
    {"payload", Token::PAYLOAD, 0},
    {"audit", Token::AUDIT, 0},
    {"control", Token::CONTROL, 0},
    {"zovupdate", Token::ZOVUPDATE, 0},
    {"zero", Token::ZERO, 0},
    {"notruncate", Token::NOTRUNCATE, 0},
    {"paint", Token::PAINT, 0},
    {"symbol", Token::SYMBOL, 0},
    {"relation", Token::RELATION, 0},
    {"key", Token::KEY, 0},
    {"special", Token::SPECIAL, 0},
    {"copy", Token::COPY, 0},
    {"manual", Token::MANUAL, 0},
    {"colour", Token::COLOUR, 0},
    {"spelling", Token::SPELLING, 0},
    {"time", Token::TIME, 0},
    {"deleteputter", Token::DELETEPUTTER, 0},
    {"onceonly", Token::ONCEONLY, 0},
    {"setup", Token::SETUP, 0},
    {"at8", Token::AT8, 0},
    {"dynamic", Token::DYNAMIC, 0},
    {"nowrap", Token::DYNAMIC, 0},
    {"solid", Token::SOLID, 0},
    {"roundcorners", Token::ROUNDCORNERS, 0},
    {"keypad", Token::KEYPAD, 0},
    {"background", Token::BACKGROUND, 0},
    {"infowindow", Token::INFOWINDOW, 0},
    {"limited", Token::LIMITED, 0},
    {"unlimited", Token::UNLIMITED, 0},
    {"formula", Token::FORMULA, 0},
    {"crkey", Token::CRKEY, 0},
    {"dockey", Token::DOCKEY, 0},
    {"noputindep", Token::NOPUTINDEP, 0},
    {"lksmaster", Token::LKSMASTER, 0},
    {"nodelete", Token::NODELETE, 0},
    {"unclosed", Token::UNCLOSED, 0},
    {"closer", Token::CLOSER, 0},
    {"writeback", Token::WRITEBACK, 0},
    {"stickytab", Token::STICKYTAB, 0},
    {"nosearch", Token::NOSEARCH, 0},
    {"dynamicprefix", Token::DYNAMICPREFIX, 0},
    {"mouseactive", Token::MOUSEACTIVE, 0},
};

// An empty tree is the sign that the table is still to be installed, so nothing else may be put in
// first.
IdentifierTree keywordTree;

}  // namespace

// Call it after InstallKeywords, since a single node already in the tree makes that function
// return without installing the table.
void InstallKeyword(int32_t code, const char* text, int32_t continuation) {
  QfmIdentifier* keyword = NewIdentifier(text, 0);
  keyword->kind = t_reserved;
  keyword->offset = code;
  // For a keyword this holds the plain number 0 or 1 rather than a set of bits; Word casts it back
  // unchanged.
  keyword->flags = static_cast<uint32_t>(continuation);
  keywordTree.Insert(keyword);
}

void InstallKeywords() {
  // QfmLex calls this for each token, so after the first call the work is just this test, and the
  // table is not inserted again.
  if (!keywordTree.empty()) return;
  for (const KeywordEntry& entry : kKeywords) InstallKeyword(entry.code, entry.text, entry.continuation);
}

// Null is the ordinary result for a name, and Word then reports IDENTIFIER. For "if" it gets the
// node with offset Token::IF and flags 1, and returns that code. The node stays in the tree and
// serves later look-ups, so callers get it as const.
const QfmIdentifier* FindKeyword(std::string_view word) { return keywordTree.Find(word); }
