// The store and tree-file builtins' keywords, registered with the interpreter.
#include "zov/stores/storebuiltins.h"

#include "zov/core/builtinregistry.h"

namespace {

// Pairs the script keywords of BINStore, the B* tree and the B64 tree with the functions that run
// them; a further builtin needs its declaration in storebuiltins.h and an entry here.
const BuiltinBinding kStoreBuiltins[] = {
    {"openbinstore", OpenBinStoreNode},
    {"closebinstore", CloseBinStoreNode},
    {"binput", BinPutNode},
    {"binputback", BinPutBackNode},
    {"bindelete", BinDeleteNode},
    {"binget", BinGetNode},
    {"binstoresizes", BinStoreSizesNode},
    {"binnext", BinNextNode},
    {"binsize", BinSizeNode},
    {"binfreestats", BinFreeStatsNode},
    {"bincompress", BinCompressNode},

    {"bopen", BOpenNode},
    {"bselect", BSelectNode},
    {"bclose", BCloseNode},
    {"badd", BAddNode},
    {"bdel", BDelNode},
    {"bmap", BMapNode},
    {"bmapb", BMapBNode},
    {"bdiagmap", BDiagMapNode},

    {"b64open", B64OpenNode},
    {"b64close", B64CloseNode},
    {"b64add", B64AddNode},
    {"b64del", B64DelNode},
    {"b64fwd", B64FwdNode},
    {"b64bck", B64BckNode},
    {"b64diagnose", B64DiagnoseNode},
};

}  // namespace

// The constructor receives the table during static initialisation, whose order between source
// files is not fixed, so the table must not depend on another file's objects.
BuiltinModule StoreBuiltinModule(kStoreBuiltins);
