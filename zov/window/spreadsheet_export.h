// The spreadsheet export of a window: every text item becomes one row of a new workbook,
// cut into columns by the widths the script gave with `columnwidth`; numbers land as
// numbers. The workbook is written as an .xlsx file in the temporary folder and, on an X
// display, opened for the user.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zov/window/owindow.h"

struct DisplayItem;

// A cell: empty, a 32-bit integer, a number, or a text (Windows-1252).
using ExportCell = std::variant<std::monostate, int32_t, double, std::string>;

// The cell a piece of text makes: a whole decimal integer (leading white space allowed) as
// an integer, else a whole number as a number, else the text.
ExportCell PutExportCell(const std::string& piece);

// The row of an item: widths.size() + 1 cells, column i taking the next widths[i]
// characters with their trailing blanks and control characters dropped (an all-blank piece
// keeps one blank), the last column the untrimmed rest. Nothing for items that are not
// exported: other kinds than text, flag 0x100, and column headers (flag 4) when they are
// excluded.
std::optional<std::vector<ExportCell>> ExportLineCells(const DisplayItem& item, const std::vector<int32_t>& widths,
                                                       bool exclude_headers);

// Window thread: writes the window's rows into a new workbook and, on an X display, opens
// it. 0, or -1 after the box titled "Error" with the writer's error text.
int32_t ExportToExcel(OWindow* w, const std::vector<int32_t>& widths);
