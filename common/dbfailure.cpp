// The file layer's failures as fatal failures of the program.
#include "common/dbfailure.h"

#include "common/dbfiles/failure.h"
#include "common/failure.h"

namespace {

[[noreturn]] void EndProgram(const dbfiles::Failure& failure) {
  FatalError("%s", failure.Message(ErrorName).c_str());
}

}  // namespace

void EndOnDatabaseFailures() { dbfiles::SetFailureHandler(EndProgram); }
