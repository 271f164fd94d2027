// Reading PDF files for scripts: files opened for direct access by handle, the one document
// loaded to be read page by page, and merging two files into a third. Pages, their sizes
// and text come from poppler; content streams and merging from qpdf. Each library is opened
// on first use; without it every call fails as for a file that cannot be opened.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gdi/bitmap.h"

// Why the last call failed.
enum : int32_t {
  kPdfCannotOpen = 1,      // the file cannot be opened or read
  kPdfDamaged = 2,         // not a PDF, or damaged
  kPdfNeedsPassword = 3,   // encrypted with a password
  kPdfCannotWrite = 4,     // a merged file cannot be written
};
int32_t LastErrorCode();

// Direct access. A handle counts from 1; 0 with the last error code set when the file cannot
// be read. Page references are page numbers from 1; 0 for a handle or page that is not there.
int32_t DAOpenFile(const std::string& path);
// 1 when the handle was open; a closed handle is never answered again.
int32_t DACloseFile(int32_t handle);
int32_t DAGetPageCount(int32_t handle);
int32_t DAFindPage(int32_t handle, int32_t page);
double DAGetPageWidth(int32_t handle, int32_t page_ref);
double DAGetPageHeight(int32_t handle, int32_t page_ref);
// The page's content streams, decoded and joined.
std::string DAGetPageContent(int32_t handle, int32_t page_ref);
std::string DAExtractPageText(int32_t handle, int32_t page_ref);

// 1 when the result holds the first file's pages and then the second's; else 0 with the
// last error code set.
int32_t MergeFiles(const std::string& first, const std::string& second, const std::string& result);

// The loaded document, its first page selected: 1 when loaded; else 0 and none is loaded.
int32_t LoadFromFile(const std::string& path);
int32_t LoadFromString(std::string bytes);
// 1 when the loaded document has the page, which becomes the selected one.
int32_t SelectPage(int32_t page);
std::string GetPageText();
double PageWidth();
double PageHeight();
int32_t LoadedPageCount();
// A page of the loaded document drawn on white at a scale in pixels per point; empty when
// the document has no such page. Replacing the loaded document waits while a page is drawn.
platform::Bitmap RenderLoadedPage(int32_t page, double scale);
