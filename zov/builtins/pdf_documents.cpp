// The PDF reading layer. Every document keeps the file's bytes: poppler reads its own copy,
// qpdf reads them where they lie, first when a page's content is asked for.
#include "zov/builtins/pdf_documents.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/gdi/graphics_library.h"
#include "platform/paths/paths.h"
#include "zov/builtins/poppler_library.h"
#include "zov/builtins/qpdf_library.h"

namespace {

// Takes qpdf's pending errors, which the failed call's result already reported.
void DropErrors(const QpdfLibrary& qpdf, qpdf_data q) {
  while (qpdf.hasError(q)) qpdf.getError(q);
}

// Holds one open PDF for two libraries: the poppler document serves sizes, text and drawing, while
// a qpdf instance, made by the first Content call, serves content streams. The class takes no lock
// itself; the functions below call it while they hold the layer's lock.
class PdfDocument {
 public:
  // Takes over the caller's reference to the poppler document, which the destructor gives back.
  PdfDocument(const PopplerLibrary& poppler, std::string bytes, PopplerDocument* document)
      : poppler_(poppler), bytes_(std::move(bytes)), document_(document) {}
  // content_ is set only after LoadQpdfLibrary has given a library, so the result is used here
  // without a check. The cleanup runs in the destructor's body, before bytes_ goes, because qpdf
  // reads those bytes in place.
  ~PdfDocument() {
    poppler_.objectUnref(document_);
    if (content_) LoadQpdfLibrary()->cleanup(&content_);
  }
  // A copy would release the same poppler document and qpdf instance twice.
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int32_t PageCount() const { return poppler_.pageCount(document_); }
  // Pages count from 1 here but from 0 in both libraries, hence the page - 1 in the calls below.
  bool HasPage(int32_t page) const { return page >= 1 && page <= PageCount(); }

  // Width and height in points, to a thousandth as the file gives them (poppler keeps them
  // in single precision); 0 for a page that is not there.
  std::pair<double, double> PageSize(int32_t page) const {
    double width = 0, height = 0;
    if (PopplerPage* p = HasPage(page) ? poppler_.page(document_, page - 1) : nullptr) {
      poppler_.pageSize(p, &width, &height);
      poppler_.objectUnref(p);
    }
    // Rounding removes the noise of single precision: a width of 595.276 arrives as about
    // 595.276001, becomes 595276 after scaling and rounding, and leaves as 595.276.
    return {std::round(width * 1000) / 1000, std::round(height * 1000) / 1000};
  }

  std::string Text(int32_t page) const {
    std::string text;
    if (PopplerPage* p = HasPage(page) ? poppler_.page(document_, page - 1) : nullptr) {
      // The text is a buffer the caller owns, so it is copied and then released with the library's
      // own free. A null result leaves the text empty.
      if (char* t = poppler_.pageText(p)) {
        text = t;
        poppler_.free(t);
      }
      poppler_.objectUnref(p);
    }
    return text;
  }

  platform::Bitmap Render(int32_t page, double scale) const {
    auto [width, height] = PageSize(page);
    int32_t pixels_across = static_cast<int32_t>(std::lround(width * scale));
    int32_t pixels_down = static_cast<int32_t>(std::lround(height * scale));
    // A page that is not there has size 0 and ends here, so the page call below needs no HasPage
    // test. A page of 595 by 842 points at scale 2 gives 1190 by 1684 pixels. The product is taken
    // in 64 bits because two large sides can overflow 32.
    if (pixels_across <= 0 || pixels_down <= 0 ||
        int64_t{pixels_across} * pixels_down > platform::kMaxBitmapPixels)
      return {};
    platform::Bitmap picture(pixels_across, pixels_down, 0xFFFFFF);
    if (PopplerPage* p = poppler_.page(document_, page - 1)) {
      cairo_t* cr = cairo_create(picture.surface());
      cairo_scale(cr, scale, scale);
      poppler_.render(p, cr);
      cairo_destroy(cr);
      cairo_surface_mark_dirty(picture.surface());
      poppler_.objectUnref(p);
    }
    return picture;
  }

  std::string Content(int32_t page) {
    const QpdfLibrary* qpdf = LoadQpdfLibrary();
    if (!qpdf || !HasPage(page)) return "";
    // The instance is kept for later pages, so the file is parsed by qpdf once per document.
    // bytes_ must not change or move from here on.
    if (!content_) {
      content_ = qpdf->init();
      qpdf->silenceErrors(content_);
      qpdf->readMemory(content_, "PDF", bytes_.data(), bytes_.size(), "");
    }
    std::string content;
    unsigned char* data = nullptr;
    size_t length = 0;
    if (qpdf->pageContent(content_, qpdf->page(content_, static_cast<size_t>(page - 1)), &data, &length) ==
            QPDF_SUCCESS &&
        data) {
      content.assign(reinterpret_cast<char*>(data), length);
    }
    // qpdf allocates the data with malloc and leaves it to the caller; free also accepts the null
    // of a failed call.
    std::free(data);
    // The instance is reused, so errors left pending would carry over into the next page's call.
    DropErrors(*qpdf, content_);
    return content;
  }

 private:
  // A reference, not a copy: the library table must outlive every document.
  const PopplerLibrary& poppler_;
  std::string bytes_;
  PopplerDocument* document_;
  qpdf_data content_ = nullptr;
};

// The layer's state lives as long as the process and is never destroyed: the libraries'
// own globals may be gone by the time the process's destructors run.
struct PdfState {
  // Guards all the fields below. The public functions take it once and the helpers expect it held;
  // it is not recursive, so a public function must not call another one while holding it.
  std::mutex lock;
  // Set by Fail and not reset by a success, so it means something only right after a failed call.
  int32_t last_error = 0;
  std::map<int32_t, std::unique_ptr<PdfDocument>> open_files;
  // Only counts up, so a closed handle's number does not come to name another file; 0 is left free
  // to mean failure.
  int32_t next_handle = 1;
  std::unique_ptr<PdfDocument> loaded;
  // 0 while nothing is loaded, which HasPage refuses.
  int32_t selected_page = 0;
};
PdfState& state = *new PdfState;
std::mutex& lock = state.lock;
int32_t& last_error = state.last_error;
std::map<int32_t, std::unique_ptr<PdfDocument>>& open_files = state.open_files;
int32_t& next_handle = state.next_handle;
std::unique_ptr<PdfDocument>& loaded = state.loaded;
int32_t& selected_page = state.selected_page;

// Answers 0 so that a caller can record the code and return failure in one statement, as an
// int32_t or as false.
int32_t Fail(int32_t code) {
  last_error = code;
  return 0;
}

std::optional<std::string> ReadWholeFile(const std::string& name) {
  std::optional<std::string> path = platform::MapPath(name);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The document the bytes hold, or null with the last error set.
std::unique_ptr<PdfDocument> Open(std::string bytes) {
  const PopplerLibrary* poppler = LoadPopplerLibrary();
  if (!poppler) {
    Fail(kPdfCannotOpen);
    return nullptr;
  }
  // poppler gets a separate copy, so moving the string into the PdfDocument below cannot disturb
  // it. The document keeps its own reference, and ours is dropped at once.
  GBytes* copy = poppler->bytesNew(bytes.data(), bytes.size());
  GError* error = nullptr;
  PopplerDocument* document = poppler->documentFromBytes(copy, "", &error);
  poppler->bytesUnref(copy);
  if (!document) {
    // The code is read before the error is freed.
    Fail(error && error->code == POPPLER_ERROR_ENCRYPTED ? kPdfNeedsPassword : kPdfDamaged);
    if (error) poppler->errorFree(error);
    return nullptr;
  }
  return std::make_unique<PdfDocument>(*poppler, std::move(bytes), document);
}

std::unique_ptr<PdfDocument> OpenFile(const std::string& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    Fail(kPdfCannotOpen);
    return nullptr;
  }
  return Open(std::move(*bytes));
}

// The pointer is good only while the lock is held, since closing the handle destroys the document.
PdfDocument* Find(int32_t handle) {
  auto it = open_files.find(handle);
  return it == open_files.end() ? nullptr : it->second.get();
}

// A null document, from a failed open, also replaces and destroys the one loaded before.
int32_t Load(std::unique_ptr<PdfDocument> document) {
  loaded = std::move(document);
  selected_page = loaded ? 1 : 0;
  return loaded ? 1 : 0;
}

// Reads a file into a qpdf instance that the caller cleans up; false with the last error set.
bool ReadForMerge(const QpdfLibrary& qpdf, qpdf_data q, const std::string& name, std::string& bytes) {
  std::optional<std::string> read = ReadWholeFile(name);
  if (!read) return Fail(kPdfCannotOpen);
  // The bytes go to the caller's string because qpdf reads them in place: that string must outlive
  // q.
  bytes = std::move(*read);
  // Only the error bit counts, so a file read with warnings is still merged.
  if (qpdf.readMemory(q, name.c_str(), bytes.data(), bytes.size(), "") & QPDF_ERRORS) return Fail(kPdfDamaged);
  return true;
}

}  // namespace

int32_t LastErrorCode() {
  std::lock_guard<std::mutex> guard(lock);
  return last_error;
}

int32_t DAOpenFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<PdfDocument> document = OpenFile(path);
  if (!document) return 0;
  // The number is taken after the open has succeeded, so a failed open uses none up.
  int32_t handle = next_handle++;
  open_files[handle] = std::move(document);
  return handle;
}

int32_t DACloseFile(int32_t handle) {
  std::lock_guard<std::mutex> guard(lock);
  return open_files.erase(handle) ? 1 : 0;
}

int32_t DAGetPageCount(int32_t handle) {
  std::lock_guard<std::mutex> guard(lock);
  PdfDocument* document = Find(handle);
  return document ? document->PageCount() : 0;
}

// The reference is the page number itself: in a three-page file 3 gives 3 and 4 gives 0. The last
// error is left untouched.
int32_t DAFindPage(int32_t handle, int32_t page) {
  std::lock_guard<std::mutex> guard(lock);
  PdfDocument* document = Find(handle);
  return document && document->HasPage(page) ? page : 0;
}

double DAGetPageWidth(int32_t handle, int32_t page_ref) {
  std::lock_guard<std::mutex> guard(lock);
  PdfDocument* document = Find(handle);
  return document ? document->PageSize(page_ref).first : 0;
}

double DAGetPageHeight(int32_t handle, int32_t page_ref) {
  std::lock_guard<std::mutex> guard(lock);
  PdfDocument* document = Find(handle);
  return document ? document->PageSize(page_ref).second : 0;
}

std::string DAGetPageContent(int32_t handle, int32_t page_ref) {
  std::lock_guard<std::mutex> guard(lock);
  PdfDocument* document = Find(handle);
  return document ? document->Content(page_ref) : "";
}

std::string DAExtractPageText(int32_t handle, int32_t page_ref) {
  std::lock_guard<std::mutex> guard(lock);
  PdfDocument* document = Find(handle);
  return document ? document->Text(page_ref) : "";
}

int32_t MergeFiles(const std::string& first, const std::string& second, const std::string& result) {
  std::lock_guard<std::mutex> guard(lock);
  const QpdfLibrary* qpdf = LoadQpdfLibrary();
  if (!qpdf) return Fail(kPdfCannotOpen);
  // The path is settled before the qpdf instances exist, so this early return has nothing to clean
  // up.
  std::optional<std::string> path = platform::MapPath(result);
  if (!path) return Fail(kPdfCannotWrite);
  qpdf_data merged = qpdf->init(), added = qpdf->init();
  qpdf->silenceErrors(merged);
  qpdf->silenceErrors(added);
  std::string first_bytes, second_bytes;
  // The second file is not read when the first fails, which keeps the first one's error code. Both
  // inputs are wholly in memory before anything is written, so the result may name one of them.
  int32_t done = ReadForMerge(*qpdf, merged, first, first_bytes) && ReadForMerge(*qpdf, added, second, second_bytes);
  // QPDF_FALSE appends each page at the end, keeping the second file's order. The added instance
  // stays alive until after the write, as its pages' data may still be fetched from it.
  for (int pages = done ? qpdf->pageCount(added) : 0, i = 0; done && i < pages; ++i) {
    if (qpdf->addPage(merged, added, qpdf->page(added, static_cast<size_t>(i)), QPDF_FALSE) & QPDF_ERRORS)
      done = Fail(kPdfDamaged);
  }
  if (done && ((qpdf->initWrite(merged, path->c_str()) & QPDF_ERRORS) || (qpdf->write(merged) & QPDF_ERRORS)))
    done = Fail(kPdfCannotWrite);
  DropErrors(*qpdf, added);
  DropErrors(*qpdf, merged);
  qpdf->cleanup(&added);
  qpdf->cleanup(&merged);
  return done;
}

int32_t LoadFromFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock);
  return Load(OpenFile(path));
}

int32_t LoadFromString(std::string bytes) {
  std::lock_guard<std::mutex> guard(lock);
  return Load(Open(std::move(bytes)));
}

// A page out of range leaves the earlier selection in place.
int32_t SelectPage(int32_t page) {
  std::lock_guard<std::mutex> guard(lock);
  if (!loaded || !loaded->HasPage(page)) return 0;
  selected_page = page;
  return 1;
}

std::string GetPageText() {
  std::lock_guard<std::mutex> guard(lock);
  return loaded ? loaded->Text(selected_page) : "";
}

double PageWidth() {
  std::lock_guard<std::mutex> guard(lock);
  return loaded ? loaded->PageSize(selected_page).first : 0;
}

double PageHeight() {
  std::lock_guard<std::mutex> guard(lock);
  return loaded ? loaded->PageSize(selected_page).second : 0;
}

int32_t LoadedPageCount() {
  std::lock_guard<std::mutex> guard(lock);
  return loaded ? loaded->PageCount() : 0;
}

platform::Bitmap RenderLoadedPage(int32_t page, double scale) {
  std::lock_guard<std::mutex> guard(lock);
  return loaded ? loaded->Render(page, scale) : platform::Bitmap();
}
