// QXKKTVFFlowPage: a short-lived picture of the reflowed page the structure laid out last: its
// rows, each with its elements (characters and images) and their horizontal extents, asked
// which row or element lies under a point, which word or sentence a point falls in, where the
// page's first and last text elements are and what rectangle a flow position occupies.
//
// Coordinates are those of the laid-out page (pixels of the render); the reflow strategy turns
// them into view points. The picture reflects the structure at construction only, so it is
// made right after the layout it describes, under the same hold of the render lock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/DKBaseTypes.h"
#include "engine/structure/IXEKStructureDoc.h"
#include "platform/ui/geometry.h"

struct __DK_FLOWRENDERRESULT;

/// What lies under a point of the page.
enum QXKFlowHit : int { QXKFlowHitNone = 0, QXKFlowHitText = 1, QXKFlowHitImage = 2 };

/// One element of a row.
struct KTVFFlowElemInfo {
  int nElemType = QXKFlowHitNone;  // QXKFlowHitText, QXKFlowHitImage or none
  bool bVisible = false;
  uint32_t chText = 0;  // the whole code point, planes above the first included
  int nStartX = 0;      // left of a text element, truncated
  int nWidth = 0;       // to the next element's x, or for the last one to the row's right
  long lPageID = 0;
  long lGRefID = 0;
  qx::ui::Rect rcBoundary;  // an image's bounds
};

/// One row: its rectangle, the flow position of its first element and its elements.
struct KTVFLineInfo {
  qx::ui::Rect rcRow;
  uint32_t nParaIndex = 0;
  uint32_t nElemIndex = 0;
  std::vector<KTVFFlowElemInfo> elems;
};

class QXKKTVFFlowPage {
 public:
  /// Reads the rows of the structure's last layout; the structure is borrowed.
  QXKKTVFFlowPage(const __DK_FLOWRENDERRESULT& result, IXEKStructureDoc* structDoc);

  const std::vector<KTVFLineInfo>& lines() const { return lines_; }
  void setBDocEnd(bool end) { bDocEnd_ = end; }
  bool bDocEnd() const { return bDocEnd_; }

  /// The row whose rectangle, widened by the tolerances, holds the point; else row 0 above
  /// the first row, the last row below the last row's top, -1 elsewhere (0 without rows).
  int getLineIndexByPoint(qx::ui::Point p) const;
  QXKFlowHit hitTestAtPoint(qx::ui::Point p) const;
  bool getImageContent(qx::ui::Point p, long* pageID, long* refID, qx::ui::Rect* bound) const;
  /// The visible text of a row between two x (-1: the row's start or end), appended as UTF-8.
  bool getLineTextContent(double startX, double endX, int lineIndex, qx::ui::Rect* rc,
                          std::string* text) const;
  /// The word or run under the point: a punctuation mark alone, else the run of its class in
  /// the row. Points are the centres of the first and last elements.
  bool getSentenceByPoint(qx::ui::Point p, qx::ui::Rect* rc, __DK_FLOWPOSITION* start,
                          __DK_FLOWPOSITION* end, qx::ui::Point* startPoint,
                          qx::ui::Point* endPoint) const;
  /// First and last text elements of the page.
  bool getSelectAll(__DK_FLOWPOSITION* start, __DK_FLOWPOSITION* end, qx::ui::Point* startPoint,
                    qx::ui::Point* endPoint) const;
  bool getLastElem(__DK_FLOWPOSITION* pos, qx::ui::Point* endPoint) const;
  bool getPosbyParaIndexElemIndex(uint32_t para, uint32_t elem, qx::ui::Rect* rc) const;
  /// The page's text from its start to its end, UTF-8; empty when the structure gives none.
  std::string getPageContent() const;

 private:
  static constexpr double kRowTolerance = 4;   // a finger lands a little left of or above text
  static constexpr double kElemTolerance = 1;  // elements meet edge to edge

  void initLineInfo(unsigned rowCount);
  /// The centre of element i of a row.
  static qx::ui::Point centreOf(const KTVFLineInfo& line, size_t i);
  static __DK_FLOWPOSITION positionOf(const KTVFLineInfo& line, size_t i);

  __DK_FLOWPOSITION posStart_;
  __DK_FLOWPOSITION posEnd_;
  IXEKStructureDoc* structDoc_;  // borrowed
  bool bDocEnd_ = false;
  std::vector<KTVFLineInfo> lines_;
};
