// Page render requests: one page, its rectangle at the current zoom, the part to draw, and the
// format's own position (flow positions for KTVF, byte offsets for plain text, chapter page and
// flow position for EPUB). Short-lived values passed between the controller and the engines.
#pragma once
#include <memory>
#include <string>

#include "NuvraKit/Source/Shared/QXKEngineRecords.h"
#include "platform/ui/geometry.h"

/// Document kinds; each has its engine, registered by kind at start.
enum QXKDocFormat : int { QXKDocKTVF = 0, QXKDocPDF = 1, QXKDocTXT = 2, QXKDocEPUB = 3 };
/// How pages are made: the book's own fixed pages, or text flowed into the view.
enum QXKStrategyCode : int { QXKStrategyFixed = 0, QXKStrategyReflow = 1 };

class QXKDocPageData {
 public:
  QXKDocPageData() = default;
  QXKDocPageData(const QXKDocPageData&) = default;
  QXKDocPageData& operator=(const QXKDocPageData&) = default;
  virtual ~QXKDocPageData() = default;

  /// A new request of the class for the document type (null for another type) covering
  /// (0, 0, size) at the smallest zoom too.
  static std::unique_ptr<QXKDocPageData> sharedWithDocFormat(int docType, qx::ui::Size size);
  /// A new request of this object's class with what initWithPageData copies from this one.
  virtual std::unique_ptr<QXKDocPageData> initWithPageData() const;
  /// Copies page number, rectangles, zoom, fit and clip settings and the tile names; the
  /// part drawn is not copied (bDrawPart NO, rcPart zero). Subclasses add their position when
  /// `from` is of their class.
  virtual void copyDatafrom(const QXKDocPageData& from);
  /// A new request of this object's class equal to it in every field, the part and the
  /// search position included: what replaces a shared request when one of its fields changes.
  virtual std::unique_ptr<QXKDocPageData> clone() const;

  bool bDrawPart = false;
  int nPageNumber = 1;  // 1-based; plain text: start offset; EPUB: the chapter
  float dDocZoomScale = 1.0f;
  int nFitType = 0;   // 1 fits the width, any other value the whole page
  int nClipType = 0;  // non-zero: tiles of szClip instead of one image
  std::string pathOfImage;
  std::string prefixOfImage;
  qx::ui::Size szClip{256, 256};
  qx::ui::Rect rcPage;
  qx::ui::Rect rcPart;
  qx::ui::Rect rcViewMinimumPage;
};

class QXKKTVFDocPageData : public QXKDocPageData {
 public:
  std::unique_ptr<QXKDocPageData> initWithPageData() const override;
  /// Also the start and end positions and the render result; never searchPos.
  void copyDatafrom(const QXKDocPageData& from) override;
  std::unique_ptr<QXKDocPageData> clone() const override;

  __DK_FLOWPOSITION posStart;
  __DK_FLOWPOSITION posEnd;
  __DK_FLOWPOSITION searchPos;
  QXKFlowRenderResult renderResult;
};

/// The page's laid-out text is the plain-text engine's; the request shares it.
class QXKTXTPage;

class QXKTXTDocPageData : public QXKDocPageData {
 public:
  std::unique_ptr<QXKDocPageData> initWithPageData() const override;
  void copyDatafrom(const QXKDocPageData& from) override;
  std::unique_ptr<QXKDocPageData> clone() const override;

  int currentOffset = 0;
  int startOffset = 0;
  std::shared_ptr<const QXKTXTPage> pageTextData;
};

class QXKEPubDocPageData : public QXKDocPageData {
 public:
  std::unique_ptr<QXKDocPageData> initWithPageData() const override;
  void copyDatafrom(const QXKDocPageData& from) override;
  std::unique_ptr<QXKDocPageData> clone() const override;

  int nPageNumberOfChapter = 1;
  __EKFLOWPOSITION flowPos;
};
