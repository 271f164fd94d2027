// The routines of the system's PDF rendering library (poppler's GLib interface) and the few
// GLib routines its results need, loaded on the first PDF a script reads: most runs never
// read one, and mapping the library and GLib would otherwise be part of every run's start-up.
#pragma once
#include <poppler.h>

struct PopplerLibrary {
  decltype(&poppler_document_new_from_bytes) documentFromBytes;
  decltype(&poppler_document_get_n_pages) pageCount;
  decltype(&poppler_document_get_page) page;
  decltype(&poppler_page_get_size) pageSize;
  decltype(&poppler_page_get_text) pageText;
  decltype(&poppler_page_render) render;
  decltype(&g_bytes_new) bytesNew;
  decltype(&g_bytes_unref) bytesUnref;
  decltype(&g_object_unref) objectUnref;
  decltype(&g_error_free) errorFree;
  decltype(&g_free) free;
};

// The routines; null when the library or one of them cannot be loaded.
const PopplerLibrary* LoadPopplerLibrary();
