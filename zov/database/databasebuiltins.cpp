// The database builtins' keywords, registered with the interpreter.
#include "zov/database/databasebuiltins.h"

#include "zov/core/builtinregistry.h"

namespace {

const BuiltinBinding kDatabaseBuiltins[] = {
    {"opentarvo", OpenTarvoNode},
    {"closetarvo", CloseTarvoNode},
    {"getentity", GetEntityNode},
    {"setentity", SetEntityNode},
    {"is_a34", IsA34Node},

    {"row", RowNode},
    {"nextrow", NextRowNode},
    {"succaddress", SuccAddressNode},
    {"put", PutNode},
    {"putr", PutRNode},
    {"putback", PutBackNode},
    {"check", CheckNode},
    {"next", NextNode},
    {"newrecord", NewRecordNode},

    {"readbytes", ReadBytesNode},
    {"readbad", ReadBadNode},
    {"writebytes", WriteBytesNode},
    {"deleteaddress", DeleteAddressNode},
    {"addbtree", AddBtreeNode},
    {"dbasepointer", DBasePointerNode},
    {"readdata", ReadDataNode},
    {"datasize", DataSizeNode},

    {"first", FirstNode},
    {"find", FindNode},
    {"succ", SuccNode},
    {"like", LikeNode},

    {"map", MapNode},
    {"mapb", MapBNode},
    {"scan", ScanNode},
    {"scanb", ScanBNode},
    {"inmap", InMapNode},
    {"delete", DeleteNode},
    {"endmap", EndMapNode},
};

}  // namespace

BuiltinModule DatabaseBuiltinModule(kDatabaseBuiltins);
