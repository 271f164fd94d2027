// Writing a window's text items as rows of an .xlsx workbook with libxlsxwriter.
#include "zov/window/spreadsheet_export.h"

#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/base/cp1252.h"
#include "platform/gdi/screen.h"
#include "platform/processes/shell_open.h"
#include "platform/window/message_box.h"
#include "zov/window/display_list.h"

namespace {

constexpr double kWidestColumn = 255;  // characters, the most a workbook column takes

// The cast matters where plain char is signed: an accented letter such as 0xE9 would compare as
// negative and be trimmed away.
bool IsTrimmed(char c) { return static_cast<uint8_t>(c) <= 32; }

// The piece with its trailing blanks and control characters dropped; one blank when
// nothing is left.
std::string TrimmedPiece(const std::string& piece) {
  size_t end = piece.size();
  while (end > 0 && IsTrimmed(piece[end - 1])) --end;
  return end == 0 ? std::string(" ") : piece.substr(0, end);
}

// An empty cell matches no branch, so nothing is written and the workbook cell stays blank.
void WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const ExportCell& cell) {
  if (auto* integer = std::get_if<int32_t>(&cell)) {
    worksheet_write_number(sheet, row, column, *integer, nullptr);
  } else if (auto* number = std::get_if<double>(&cell)) {
    worksheet_write_number(sheet, row, column, *number, nullptr);
  } else if (auto* text = std::get_if<std::string>(&cell)) {
    worksheet_write_string(sheet, row, column, platform::Cp1252ToUtf8(*text).c_str(), nullptr);
  }
}

// Every exported item's row, from the first row on, in display-list order.
void WriteRows(OWindow* w, lxw_worksheet* sheet, const std::vector<int32_t>& widths) {
  // Held for the whole walk, which follows raw next pointers through cells and items.
  DisplayLock lock(w);
  lxw_row_t row = 0;
  for (PageCell* cell = w->cells; cell; cell = cell->next) {
    for (DisplayItem* item = cell->items; item; item = item->next) {
      // An item that is not exported uses up no row, so the sheet has no gaps.
      std::optional<std::vector<ExportCell>> cells = ExportLineCells(*item, widths, w->exclude_column_headers);
      if (!cells) continue;
      for (size_t column = 0; column < cells->size(); ++column)
        WriteCell(sheet, row, static_cast<lxw_col_t>(column), (*cells)[column]);
      ++row;
    }
  }
}

// $TMPDIR as it stands, else /tmp: whether a file can be made there is for the making to tell.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

void ShowWriterError(OWindow* w, const char* text) {
  platform::MessageBox(w->hwnd, text, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

// Tries integer, then double, then text, and accepts a conversion only if it consumes the whole
// piece. "42" becomes an integer, "3000000000" exceeds 32 bits and becomes a double, "12.5" stops
// strtol at the point and becomes a double, "12 " stays text.
ExportCell PutExportCell(const std::string& piece) {
  const char* start = piece.c_str();
  const char* end = start + piece.size();
  char* stop = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would turn a good integer
  // away.
  errno = 0;
  long integer = std::strtol(start, &stop, 10);
  // The test against start rejects an empty piece, where nothing is converted and stop equals end
  // as well.
  if (stop == end && stop != start && errno == 0 && integer >= INT32_MIN && integer <= INT32_MAX)
    return static_cast<int32_t>(integer);
  double number = std::strtod(start, &stop);
  // A workbook cannot hold infinity or "not a number": those stay texts.
  if (stop == end && stop != start && std::isfinite(number)) return number;
  return piece;
}

// With widths {8, 2} the text "Smith   42rest" gives "Smith", 42 and "rest". A text that runs out
// early leaves the later cells empty.
std::optional<std::vector<ExportCell>> ExportLineCells(const DisplayItem& item, const std::vector<int32_t>& widths,
                                                       bool exclude_headers) {
  if (item.kind != kItemText || (item.flags & kIfText100)) return std::nullopt;
  if ((item.flags & kIfExcluded) && exclude_headers) return std::nullopt;
  const std::string& text = std::get<TextData>(item.data).text;
  std::vector<ExportCell> cells(widths.size() + 1);
  size_t at = 0;
  for (size_t column = 0; column < widths.size() && at < text.size(); ++column) {
    // A negative width counts as 0 and takes nothing, so its cell holds a single blank. The
    // minimum keeps the last piece inside the text.
    size_t taken = std::min(static_cast<size_t>(std::max(widths[column], 0)), text.size() - at);
    cells[column] = PutExportCell(TrimmedPiece(text.substr(at, taken)));
    at += taken;
  }
  if (at < text.size()) cells[widths.size()] = PutExportCell(text.substr(at));
  return cells;
}

int32_t ExportToExcel(OWindow* w, const std::vector<int32_t>& widths) {
  std::string path = TemporaryFolder() + "/ReportXXXXXX.xlsx";
  // The 5 is the length of ".xlsx"; mkstemps replaces the six X's before it in place and creates
  // the file, which reserves the name.
  int fd = mkstemps(path.data(), 5);
  if (fd < 0) {
    ShowWriterError(w, lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE));
    return -1;
  }
  close(fd);
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* sheet = book ? workbook_add_worksheet(book, nullptr) : nullptr;
  // Stays the result when the workbook or its sheet could not be made.
  lxw_error written = LXW_ERROR_MEMORY_MALLOC_FAILED;
  if (sheet) {
    for (size_t column = 0; column < widths.size(); ++column) {
      double width = std::clamp<double>(widths[column], 0, kWidestColumn);
      worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
    }
    WriteRows(w, sheet, widths);
  }
  if (book) {
    // Closing writes the file and frees the book, so it happens even without a sheet; its result
    // counts only when there was one.
    lxw_error closed = workbook_close(book);
    if (sheet) written = closed;
  }
  if (written != LXW_NO_ERROR) {
    // The temporary file already exists on failure and would be left behind.
    unlink(path.c_str());
    ShowWriterError(w, lxw_strerror(written));
    return -1;
  }
  if (platform::ScreenFromEnvironment()) platform::ShellOpen(path);
  return 0;
}
