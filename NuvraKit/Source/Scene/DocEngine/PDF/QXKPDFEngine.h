// QXKPDFEngine: the kit's engine for PDF books over the PDF engine of platform/pdf. It opens a
// book (with its password), renders pages and zoomed parts into the kit's 32-bit buffers at the
// screen's scale with crops applied, answers page sizes, paging, positions and document facts,
// points the default fonts at the engine and makes the catalogue. Its one strategy is
// QXKPDFFixed. It takes no lock: the document serialises the outline thread, drawing threads
// and the main thread.
#pragma once
#include <memory>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/PDF/CNVKFileOP.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFFixed.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "platform/pdf/dpkdoc.h"

class QXKPDFEngine : public QXKDocEngine {
 public:
  QXKPDFEngine() = default;
  /// Closes a book still open (waiting for its outline build).
  ~QXKPDFEngine() override;

  /// Makes the factory create this engine for QXKDocPDF.
  static void registerMaker();

  QXKOpenResult openBookfromPath(const std::string& path) override {
    return openBookfromPath(path, nullptr);
  }
  /// `code` is the password, a const std::string*, or null for none (an empty text counts as
  /// a password). QXKOpenNeedsPassword for a protected book without the right one. The
  /// password is never logged and the engine's copy is wiped once the document has seen it.
  QXKOpenResult openBookfromPath(const std::string& path, const void* code) override;
  /// Waits for an outline build still running, then closes the document. Always true.
  bool closeBook() override;
  void abortRendering() override;
  void updateBookSettings() override;

  void getDocInfo(QXKDictionary* info) override;
  qx::ui::ImagePtr getCover() override { return nullptr; }
  /// The page (or its part) as an image at the screen's scale, or null.
  qx::ui::ImagePtr getPageImage(const QXKDocPageData& page);
  /// New BGRX pixels of the page or part, or null: no document, a page out of range, a part
  /// with no extent, a size past the pixel caps (DPKSetPixelLimits), or a failed render.
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& page, int* width,
                                               int* height) override;
  qx::ui::Size getPageSizeToView(int page, const qx::ui::Rect& view, int fitType) override;
  qx::ui::Rect getPageRect(int page, int cropType) override;
  /// Action 0 previous, 1 next, 2 the same page.
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override;
  bool canPageNext(const QXKDocPageData& page) override;
  bool canPagePrevious(const QXKDocPageData& page) override;
  bool getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) override;
  bool getPosfromPercent(float percent, QXKDictionary* position) override;
  void gotoPosition(QXKDocPageData* page, const QXKDictionary& position) override;
  void createDocCatalog() override;

  IDPKDoc* pdfDoc() const { return pdfDoc_; }
  CNVKFileOP* fileOp() const { return fileOp_.get(); }
  QXKPDFFixed* pdfFixed() const { return static_cast<QXKPDFFixed*>(fixedStrategy()); }

 private:
  IDPKDoc* pdfDoc_ = nullptr;  // ours: DPK_CreateDoc at open, DPK_DestroyDoc at close
  bool opened_ = false;
  std::unique_ptr<CNVKFileOP> fileOp_;
};
