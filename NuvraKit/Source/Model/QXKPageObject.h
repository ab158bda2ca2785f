// Page objects: the text found under a touch or a selection, a position and a range in a
// document, and one character of a fixed page with its box. Values only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

/// Kinds of page object (`type`).
enum QXKPageObjectType : int {
  QXKPageObjectBase = 0,
  QXKPageObjectText = 1,
  QXKPageObjectImage = 2,
  QXKPageObjectVideo = 3,
  QXKPageObjectAnnotation = 4,
};

class QXKPageObject {
 public:
  QXKPageObject() = default;
  virtual ~QXKPageObject() = default;
  int type() const { return type_; }
  void setType(int type) { type_ = type; }

 protected:
  explicit QXKPageObject(int type) : type_(type) {}

 private:
  int type_ = QXKPageObjectBase;
};

/// A position in a KTVF document, on its fixed page and in its reflow structure.
struct QXKRefPosObject {
  QXKRefPosObject() = default;
  QXKRefPosObject(uint32_t refID, uint32_t pageNumber, uint32_t objectElemIndex,
                  uint32_t paraIndex, uint32_t paraElemIndex)
      : nRefID(refID), nPageNumber(pageNumber), nObjectElemIndex(objectElemIndex),
        nParaIndex(paraIndex), nParaElemIndex(paraElemIndex) {}
  bool operator==(const QXKRefPosObject& o) const {
    return nRefID == o.nRefID && nPageNumber == o.nPageNumber &&
           nObjectElemIndex == o.nObjectElemIndex && nParaIndex == o.nParaIndex &&
           nParaElemIndex == o.nParaElemIndex;
  }
  bool operator!=(const QXKRefPosObject& o) const { return !(*this == o); }

  uint32_t nRefID = 0;
  uint32_t nPageNumber = 0;
  uint32_t nObjectElemIndex = 0;
  uint32_t nParaIndex = 0;
  uint32_t nParaElemIndex = 0;
};

/// A text range; the end is the range's last element, inclusive. Either end may be absent.
struct QXKRefContentObject {
  bool operator==(const QXKRefContentObject& o) const {
    return startPos == o.startPos && endPos == o.endPos;
  }
  bool operator!=(const QXKRefContentObject& o) const { return !(*this == o); }

  std::optional<QXKRefPosObject> startPos;
  std::optional<QXKRefPosObject> endPos;
};

class QXKPageTextObject : public QXKPageObject {
 public:
  QXKPageTextObject() : QXKPageObject(QXKPageObjectText) {}

  std::vector<qx::ui::Rect> textRectArray;  // view coordinates, reading order
  std::vector<qx::ui::Rect> srcRectArray;   // the same text in page units
  std::string strContent;
  std::optional<QXKRefContentObject> refContent;
};

class QXKPageImageObject : public QXKPageObject {
 public:
  QXKPageImageObject() : QXKPageObject(QXKPageObjectImage) {}
};

class QXKPageVideoObject : public QXKPageObject {
 public:
  QXKPageVideoObject() : QXKPageObject(QXKPageObjectVideo) {}
};

/// Base of every annotation: its `type` is always 4, the kind is in the annotation's nType.
class QXKPageAnnObject : public QXKPageObject {
 public:
  QXKPageAnnObject() : QXKPageObject(QXKPageObjectAnnotation) {}
};

/// One character of a fixed page with its box in page units. The code is a whole code point
/// (a 16-bit field would cut characters beyond the basic plane).
struct FixedTextInfo {
  uint32_t wChar = 0;
  double dTop = 0, dBottom = 0, dLeft = 0, dRight = 0;
};
