// The programs that end on any fatal failure (the interpreter, the report programs, the
// sample generator) end on a failure of the database file layer the same way.
#pragma once

// Installs the file layer's failure handler: the failure's text, with the system error
// named by this configuration's table, goes to FatalError.
void EndOnDatabaseFailures();
