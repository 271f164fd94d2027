// The undo journal that makes a change of the database files whole or nothing. A change
// runs under the whole-database lock; before any of its writes overwrites bytes of the data
// or index file that existed when it began, those bytes are saved to the lock file. A
// change that ends normally clears the journal; one cut short (a failure, or the writer
// killed) is rolled back from it: by the writer itself, or else by the next program that
// takes the lock or opens the set. Bytes written past the files' old ends need no saving:
// rolling back cuts the files back to their old sizes.
#pragma once
#include <cstdint>

#include "common/dbfiles/layout.h"

struct Database;

namespace dbfiles {

// Whether the lock file records a change left open (read without the lock).
bool ChangeLeftOpen(Database& db);
// Under the lock: rolls back the change the journal records as open, if any.
void RollBackOpenChange(Database& db);
// Under the lock: begins recording a change.
void BeginChange(Database& db);
// Inside a change: saves the bytes a write of count bytes at the offset will overwrite.
// Outside a change it does nothing.
void SaveBeforeWrite(Database& db, DbFile file, uint64_t offset, uint32_t count);
// Ends the change: from here on it stands.
void EndChange(Database& db);

}  // namespace dbfiles
