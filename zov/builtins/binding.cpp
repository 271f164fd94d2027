// The builtin binding table: every builtin keyword that has its routine. A keyword is
// added here when its builtin is built, and taken off the list in unavailable.cpp.
#include "zov/builtins/atoms.h"
#include "zov/builtins/binding.h"
#include "zov/builtins/actionrequests.h"
#include "zov/builtins/cam.h"
#include "zov/builtins/csv_reader.h"
#include "zov/builtins/entities.h"
#include "zov/builtins/etrmessages.h"
#include "zov/builtins/file_value_tools.h"
#include "zov/builtins/file_values.h"
#include "zov/builtins/json_parser.h"
#include "zov/builtins/language.h"
#include "zov/builtins/markup_attributes.h"
#include "zov/builtins/output_selection.h"
#include "zov/builtins/rtf_parser.h"
#include "zov/builtins/socketclient.h"
#include "zov/builtins/text_readers.h"
#include "zov/builtins/tuples.h"
#include "zov/builtins/typetests.h"
#include "zov/builtins/xml_reader.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zov/builtins/base64builtins.h"
#include "zov/builtins/byte_values.h"
#include "zov/builtins/datetexts.h"
#include "zov/builtins/digests.h"
#include "zov/builtins/etr.h"
#include "zov/builtins/etrstorebuiltins.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/numbers.h"
#include "zov/builtins/splitting.h"
#include "zov/builtins/strings.h"
#include "zov/builtins/twid_conversions.h"
#include "zov/builtins/urlcanonical.h"
#include "zov/core/datebuiltins.h"
#include "zov/core/eval.h"
#include "zov/database/databasebuiltins.h"
#include "zov/stores/storebuiltins.h"

namespace {

// Each row ties the spelling used in scripts to the routine that evaluates it. The spelling is
// matched byte for byte, so "curI" is found and "curi" is not, and the routine's name need not
// follow it: "cam" runs CamFormNode. Rows may stand in any order, since lookups go through the
// hash maps below; order decides only when a keyword or a routine occurs twice, and then the
// earlier row wins. The vector is filled during static initialization, so no lookup may run before
// that is done.
const std::vector<BuiltinBinding> kBuiltins = {
    {"absco", AbscoNode},
    {"actionbscan", ActionBScanNode},
    {"actionbutton", ActionButtonNode},
    {"actiondel", ActionDelNode},
    {"actionfind", ActionFindNode},
    {"actionnew", ActionNewNode},
    {"actionnext", ActionNextNode},
    {"actionprev", ActionPrevNode},
    {"actionread", ActionReadNode},
    {"actionsearch", ActionSearchNode},
    {"actionwrite", ActionWriteNode},
    {"addbtree", AddBtreeNode},
    {"ampup", AmpupNode},
    {"append", AppendNode},
    {"array", ArrayNode},
    {"assert", AssertNode},
    {"atom", AtomNode},
    {"atomname", AtomNameNode},
    {"atomreset", AtomResetNode},
    {"attribs", AttribsNode},
    {"b64add", B64AddNode},
    {"b64bck", B64BckNode},
    {"b64close", B64CloseNode},
    {"b64del", B64DelNode},
    {"b64diagnose", B64DiagnoseNode},
    {"b64fwd", B64FwdNode},
    {"b64open", B64OpenNode},
    {"badd", BAddNode},
    {"bclose", BCloseNode},
    {"bdel", BDelNode},
    {"bdiagmap", BDiagMapNode},
    {"bin", BinNode},
    {"bincompress", BinCompressNode},
    {"bindelete", BinDeleteNode},
    {"binfreestats", BinFreeStatsNode},
    {"binget", BinGetNode},
    {"binnext", BinNextNode},
    {"binput", BinPutNode},
    {"binputback", BinPutBackNode},
    {"binsize", BinSizeNode},
    {"binstoresizes", BinStoreSizesNode},
    {"bitmap", BitmapNode},
    {"bmap", BMapNode},
    {"bmapb", BMapBNode},
    {"bopen", BOpenNode},
    {"boundingrectangle", BoundingRectangleNode},
    {"brush", BrushNode},
    {"bselect", BSelectNode},
    {"cam", CamFormNode},
    {"cammap", CamMapNode},
    {"check", CheckNode},
    {"close", CloseNode},
    {"closebinstore", CloseBinStoreNode},
    {"closeetrstore", CloseEtrStoreNode},
    {"closetarvo", CloseTarvoNode},
    {"col", ColNode},
    {"computername", ComputerNameNode},
    {"connect", ConnectNode},
    {"connects", ConnectsNode},
    {"coord", CoordNode},
    {"copy", CopyNode},
    {"corruptbyte", CorruptbyteNode},
    {"css", CssNode},
    {"curI", CurINode},
    {"curL", CurLNode},
    {"curX", CurXNode},
    {"curY", CurYNode},
    {"datasize", DataSizeNode},
    {"dbasepointer", DBasePointerNode},
    {"debug", DebugNode},
    {"decodebase64", DecodeBase64Node},
    {"delete", DeleteNode},
    {"deleteaddress", DeleteAddressNode},
    {"dword", DwordNode},
    {"ellipse", EllipseNode},
    {"encodebase64", EncodeBase64Node},
    {"endmap", EndMapNode},
    {"eof", EofNode},
    {"etrcompress", EtrCompressNode},
    {"etrdelete", EtrDeleteNode},
    {"etrfreestats", EtrFreeStatsNode},
    {"etrget", EtrGetNode},
    {"etrnext", EtrNextNode},
    {"etrput", EtrPutNode},
    {"etrputback", EtrPutBackNode},
    {"etrrecvpacket", EtrRecvPacketNode},
    {"etrsend", EtrSendNode},
    {"etrsendpacket", EtrSendPacketNode},
    {"etrsize", EtrSizeNode},
    {"etrstoresizes", EtrStoreSizesNode},
    {"exeerr", ExeErrNode},
    {"file", FileNode},
    {"find", FindNode},
    {"first", FirstNode},
    {"flush", FlushNode},
    {"font", FontNode},
    {"fontangle", FontAngleNode},
    {"getbrush", GetBrushNode},
    {"getentity", GetEntityNode},
    {"getfont", GetFontNode},
    {"getjustification", GetJustificationNode},
    {"getlayer", GetLayerNode},
    {"getpen", GetPenNode},
    {"getselect", GetselectNode},
    {"gettempname", GettempnameNode},
    {"gettextcolour", GetTextColourNode},
    {"gettype", GetTypeNode},
    {"gradient", GradientNode},
    {"gulp", GulpNode},
    {"hostname", HostNameNode},
    {"hotcolour", HotColourNode},
    {"htmltag", HtmltagNode},
    {"indent", IndentNode},
    {"inmap", InMapNode},
    {"input", InputNode},
    {"invalid", InvalidNode},
    {"ip12of", Ip12OfNode},
    {"ipof", IpOfNode},
    {"is_a34", IsA34Node},
    {"isbyte", IsByteNode},
    {"ischild", IsChildNode},
    {"iscontrol", IsControlNode},
    {"isdate", IsDateNode},
    {"isi64", IsI64Node},
    {"isimage", IsImageNode},
    {"islambda", IsLambdaNode},
    {"isnum", IsNumNode},
    {"isref", IsRefNode},
    {"isstring", IsStringNode},
    {"istime", IsTimeNode},
    {"istuple", IsTupleNode},
    {"isundef", IsUndefNode},
    {"iswhitespace", IsWhitespaceNode},
    {"iszip", IsZipNode},
    {"join", JoinNode},
    {"json", JsonNode},
    {"justify", JustifyNode},
    {"layer", LayerNode},
    {"leading", LeadingNode},
    {"like", LikeNode},
    {"lin", LinNode},
    {"line", LineNode},
    {"linenumber", LineNumberNode},
    {"lookup", LookupNode},
    {"lookupdns", LookupDnsNode},
    {"lv", LvNode},
    {"manifest", ManifestNode},
    {"map", MapNode},
    {"mapb", MapBNode},
    {"member", MemberNode},
    {"memberprefix", MemberPrefixNode},
    {"menucolour", MenuColourNode},
    {"newrecord", NewRecordNode},
    {"next", NextNode},
    {"nextrow", NextRowNode},
    {"null", NullNode},
    {"openbinstore", OpenBinStoreNode},
    {"openetrstore", OpenEtrStoreNode},
    {"opentarvo", OpenTarvoNode},
    {"order", OrderNode},
    {"output", OutputNode},
    {"pen", PenNode},
    {"polygon", PolygonNode},
    {"popsel", PopselNode},
    {"pshsel", PshselNode},
    {"put", PutNode},
    {"putback", PutBackNode},
    {"putr", PutRNode},
    {"rcoffset", RcOffsetNode},
    {"readbad", ReadBadNode},
    {"readbytes", ReadBytesNode},
    {"readdata", ReadDataNode},
    {"rect", RectNode},
    {"recvbyte", RecvByteNode},
    {"recvchunk", RecvChunkNode},
    {"recvline", RecvLineNode},
    {"recvpacket", RecvPacketNode},
    {"recvsocket", RecvSocketNode},
    {"remove", RemoveNode},
    {"removeoccurance", RemoveOccuranceNode},
    {"reverse", ReverseNode},
    {"roundrect", RoundRectNode},
    {"row", RowNode},
    {"rtf", RtfNode},
    {"save", SaveNode},
    {"scan", ScanNode},
    {"scanb", ScanBNode},
    {"segment", SegmentNode},
    {"select", SelectNode},
    {"senderrors", SendErrorsNode},
    {"sendpacket", SendPacketNode},
    {"setentity", SetEntityNode},
    {"setrop", SetRopNode},
    {"shutdown", ShutdownNode},
    {"sort", SortNode},
    {"splitbase64", SplitBase64Node},
    {"stin", StinNode},
    {"succ", SuccNode},
    {"succaddress", SuccAddressNode},
    {"switch", SwitchNode},
    {"syscolour", SysColourNode},
    {"t2a", T2aNode},
    {"textcolour", TextColourNode},
    {"tin", TinNode},
    {"token", TokenNode},
    {"transparent", TransparentNode},
    {"u2b", U2bNode},
    {"unamp", UnampNode},
    {"underlinetext", UnderlineTextNode},
    {"union", UnionNode},
    {"word", WordNode},
    {"writebytes", WriteBytesNode},
    {"xml", XmlNode},
    {"yline", YLineNode},
    {"r2b", R2bNode},
    {"b2r", B2rNode},
    {"n2b", N2bNode},
    {"b2n", B2nNode},
    {"s2b", S2bNode},
    {"b2s", B2sNode},
    {"byte", ByteNode},
    {"f2b", F2bNode},
    {"memcpy", MemcpyNode},
    {"hex2b", Hex2bNode},
    {"etr2t", Etr2TNode},
    {"md5", Md5Node},
    {"rc", RcNode},
    {"sha256", Sha256Node},
    {"t2etr", T2EtrNode},
    {"stem", StemNode},
    {"stern", SternNode},
    {"last", LastNode},
    {"front", FrontNode},
    {"char", CharNode},
    {"ascii", AsciiNode},
    {"space", SpaceNode},
    {"length", LengthNode},
    {"blank", BlankNode},
    {"upper", UpperNode},
    {"lower", LowerNode},
    {"unspace", UnspaceNode},
    {"isnumeric", IsNumericNode},
    {"isalphanumeric", IsAlphanumericNode},
    {"issubstring", IsSubstringNode},
    {"charcount", CharCountNode},
    {"hex", HexNode},
    {"nextpart", NextPartNode},
    {"cat", CatNode},
    {"cats", CatsNode},
    {"catc", CatcNode},
    {"catl", CatlNode},
    {"hts", HtsNode},
    {"keyform", KeyformNode},
    {"xmltag", XmltagNode},
    {"words", WordsNode},
    {"whitesplit", WhitesplitNode},
    {"whitesplitter", WhitesplitterNode},
    {"linesplit", LinesplitNode},
    {"csvsplit", CsvsplitNode},
    {"split", SplitNode},
    {"subst", SubstNode},
    {"date", DateNode},
    {"time", TimeNode},
    {"today", TodayNode},
    {"clock", ClockNode},
    {"milliseconds", MillisecondsNode},
    {"systemtime", SystemTimeNode},
    {"localtime", LocalTimeNode},
    {"filetime", FileTimeNode},
    {"localfiletime", LocalFileTimeNode},
    {"timezone", TimeZoneNode},
    {"atodate", AtoDateNode},
    {"atodatecomp", AtoDateCompNode},
    {"s2r", S2rNode},
    {"u2r", U2rNode},
    {"s2n", S2nNode},
    {"hex2d", Hex2dNode},
    {"r2s", R2sNode},
    {"r2sz", R2szNode},
    {"n2r", N2rNode},
    {"r2n", R2nNode},
    {"i32", I32Node},
    {"i64", I64Node},
    {"abs", AbsNode},
    {"round", RoundNode},
    {"sig", SigNode},
    {"sum", SumNode},
    {"urefcmp", UrefcmpNode},
    {"sin", SinNode},
    {"cos", CosNode},
    {"tan", TanNode},
    {"atan", AtanNode},
    {"asin", AsinNode},
    {"acos", AcosNode},
    {"atan2", Atan2Node},
    {"d2s", D2sNode},
    {"date2string", Date2StringNode},
    {"date2string4", Date2String4Node},
    {"time2string", Time2StringNode},
    {"s2t", S2tNode},
    {"s2tex", S2texNode},
    {"s2dex", S2dexNode},
    {"s2d", S2dNode},
    {"d2r", D2rNode},
    {"t2r", T2rNode},
    {"tw2x", Tw2xNode},
    {"tw2y", Tw2yNode},
    {"x2tw", X2twNode},
    {"y2tw", Y2twNode},
    {"getwsize", GetWSizeNode},
    {"urlcanonicalize", UrlCanonicalizeNode},
};

// Holds both directions of the binding, so that finding a routine by keyword and a keyword by
// routine each take one hash lookup instead of a walk through the rows. The maps keep only views
// and pointers to the keyword text, not copies. The text in both lists must therefore last as long
// as the index, which string literals do; the rows themselves are not needed once they have been
// added.
struct BindingIndex {
  std::unordered_map<std::string_view, NodeFunction> byKeyword;
  std::unordered_map<NodeFunction, const char*> byRoutine;

  // Can be called for one list after another, because it adds to what the maps already hold. The
  // order of the calls matters, as earlier entries are kept.
  void Add(std::span<const BuiltinBinding> bindings) {
    for (const BuiltinBinding& binding : bindings) {
      // emplace leaves an existing entry alone, so a keyword met a second time keeps its first
      // routine. Using operator[] with assignment here would turn that round and let the later
      // list win.
      byKeyword.emplace(binding.keyword, binding.routine);
      // The same rule for the other direction: if two keywords share one routine, both can be
      // looked up, but the routine answers only to the keyword added first. Put the preferred
      // spelling in the earlier row when adding such an alias.
      byRoutine.emplace(binding.routine, binding.keyword);
    }
  }

  // The built list has to go in before the unavailable one. If a keyword such as "atom" stood in
  // both, byKeyword would keep AtomNode from the first call and ignore the second routine. With
  // the calls swapped, the entry from the unavailable list would hide the working builtin. In
  // byRoutine the two routines are different keys, so each would still lead back to "atom".
  BindingIndex() {
    Add(BuiltBuiltins());
    Add(UnavailableBuiltins());
  }
};

// The index is built on the first call and not at namespace scope, because the order in which
// tables in different source files are initialized is not fixed. It is built once and not
// refreshed, so a lookup made before both lists are filled would leave their keywords missing for
// the rest of the run. The language makes the first construction happen once even if several
// threads arrive together, and afterwards the maps are only read.
const BindingIndex& Index() {
  static const BindingIndex index;
  return index;
}

}  // namespace

// The span points into kBuiltins and copies nothing. It stays valid while the program runs because
// the vector is const and cannot reallocate. It covers only the rows of this table; the
// constructor of BindingIndex is where the unavailable ones are joined to it.
std::span<const BuiltinBinding> BuiltBuiltins() { return kBuiltins; }

// The keyword is turned into a string_view for the search, so it must be a non-null,
// zero-terminated string; its contents are compared and not its address, and it need not outlive
// the call. "sum" gives SumNode. A keyword in neither list gives nullptr, which a caller has to
// test for before calling the result. A keyword from the unavailable list gives the routine bound
// to it there, so a non-null answer alone does not show that the builtin is in kBuiltins.
NodeFunction BuiltinRoutine(const char* keyword) {
  const auto& byKeyword = Index().byKeyword;
  auto found = byKeyword.find(keyword);
  return found == byKeyword.end() ? nullptr : found->second;
}

// The reverse of BuiltinRoutine, matched by the address of the function: SumNode gives "sum". The
// pointer returned is the keyword text of the list itself, so the caller must not free it and may
// keep it. A routine that is in neither list gives nullptr, which must not be passed on as text
// without a test.
const char* BuiltinKeyword(NodeFunction routine) {
  const auto& byRoutine = Index().byRoutine;
  auto found = byRoutine.find(routine);
  return found == byRoutine.end() ? nullptr : found->second;
}
