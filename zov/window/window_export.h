// Save as CSV (102) and Convert to Excel (118): the transfer dialog, then the workbook, or
// the CSV file that the user names in a save dialog (always for 102; for 118 when the
// workbook cannot be written).
#pragma once
#include <string>

#include "zov/window/owindow.h"

// The command, on the window thread.
void ExportCommand(OWindow* w, bool workbook);

// The CSV text of the window: the text of every text item but column headers (item flag 4),
// in display-list order, CR LF before each one whose top differs from the one before it.
std::string WindowCsvText(OWindow* w);
