// The routines of the system's PDF transformation library (qpdf's C interface), loaded on the
// first page content or merge a script asks for.
#pragma once
#include <qpdf/qpdf-c.h>

struct QpdfLibrary {
  decltype(&qpdf_init) init;
  decltype(&qpdf_cleanup) cleanup;
  decltype(&qpdf_silence_errors) silenceErrors;
  decltype(&qpdf_read_memory) readMemory;
  decltype(&qpdf_has_error) hasError;
  decltype(&qpdf_get_error) getError;
  decltype(&qpdf_get_num_pages) pageCount;
  decltype(&qpdf_get_page_n) page;
  decltype(&qpdf_oh_get_page_content_data) pageContent;
  decltype(&qpdf_add_page) addPage;
  decltype(&qpdf_init_write) initWrite;
  decltype(&qpdf_write) write;
};

// The routines; null when the library or one of them cannot be loaded.
const QpdfLibrary* LoadQpdfLibrary();
