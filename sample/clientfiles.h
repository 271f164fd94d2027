// The client's part of the sample company: the form file with its record include made from
// the record definitions, the reports list, the client folder, and the action server's
// tables of actions, write authority and field completions.
#pragma once
#include <string>
#include <vector>

#include "sample/recorddefs.h"

// The form text of the records, one per type number in order, a "reserve" for each number
// without a record, every field at its offset with fillers between; "" and the fault in
// error when a number field does not lie on an even offset.
std::string RecordsForm(const std::vector<RecordDef>& records, std::string& error);

// Writes them into the company folder; "" or the failure.
std::string WriteClientFiles(const std::string& companyFolder);
