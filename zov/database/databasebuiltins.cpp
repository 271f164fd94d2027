// The database builtins' keywords, registered with the interpreter. A failure of the
// database files ends the run with its text, as every fatal failure does.
#include "zov/database/databasebuiltins.h"

#include "common/dbfailure.h"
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

namespace {
[[maybe_unused]] const bool kFailuresEndTheRun = (EndOnDatabaseFailures(), true);
}  // namespace
