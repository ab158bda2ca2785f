// The annotations a reader makes (notes, bookmarks, highlights, underlines, strike-throughs,
// freehand drawings) and the collection in which they are loaded, saved and shown.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKPageObject.h"
#include "platform/ui/color.h"

/// Annotation kinds (`nType`). No class uses 2.
enum QXKAnnType : int {
  QXKAnnNote = 1,
  QXKAnnBookmark = 3,
  QXKAnnHighlight = 4,
  QXKAnnUnderline = 5,
  QXKAnnCrossline = 6,
  QXKAnnPencil = 7,
};

/// Line styles (`style`).
enum QXKLineStyle : int {
  QXKLineSolid = 1,
  QXKLineDash = 2,
  QXKLineDot = 3,
  QXKLineDotDash = 4,
};

class QXKAnnotationObject : public QXKPageAnnObject {
 public:
  using Color = std::optional<qx::ui::Color>;

  QXKAnnotationObject() = default;
  /// A deep copy of the object with its own class.
  virtual std::unique_ptr<QXKAnnotationObject> clone() const {
    return std::make_unique<QXKAnnotationObject>(*this);
  }

  const Color& color() const { return color_; }
  /// The base class and the freehand drawing keep what they are given, no colour included;
  /// text-range kinds put their default in place of no colour.
  virtual void setColor(const Color& color) { color_ = color; }

  uint32_t nID = 0;     // row id in the annotation store once stored
  uint32_t nIndex = 0;  // index among its page's annotations, as the PDF adapter reads them
  int nType = 0;
  std::vector<qx::ui::Rect> dataArray;  // what its view draws (points as zero-size rects)
  std::string createdTime;              // empty: none
  std::string author;
  int nPageNumber = 0;

 protected:
  explicit QXKAnnotationObject(int type) { nType = type; }
  Color color_;
};

class QXKAnnPencilObject : public QXKAnnotationObject {
 public:
  QXKAnnPencilObject() : QXKAnnotationObject(QXKAnnPencil) { color_ = qx::ui::Color::red(); }
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnPencilObject>(*this);
  }
  float width() const { return width_; }
  /// A width of 0 or less is stored as 1.0.
  void setWidth(float width) { width_ = width > 0 ? width : 1.0f; }

  std::vector<qx::ui::Point> arrayPoints;  // the stroke in page units
  bool bDone = false;

 private:
  float width_ = 1.0f;
};

class QXKAnnTextBlockObject : public QXKAnnotationObject {
 public:
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnTextBlockObject>(*this);
  }
  std::optional<QXKRefContentObject> refObject;
  std::vector<qx::ui::Rect> rectsArray;  // page units

 protected:
  QXKAnnTextBlockObject() = default;
  explicit QXKAnnTextBlockObject(int type) : QXKAnnotationObject(type) {}
};

class QXKAnnHighlightObject : public QXKAnnTextBlockObject {
 public:
  static qx::ui::Color defaultColor() {
    return qx::ui::Color::rgba(1.0, 239 / 255.0, 113 / 255.0, 1.0);
  }
  QXKAnnHighlightObject() : QXKAnnTextBlockObject(QXKAnnHighlight) { color_ = defaultColor(); }
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnHighlightObject>(*this);
  }
  void setColor(const Color& color) override { color_ = color ? *color : defaultColor(); }
};

/// Underline and strike-through share their fields and defaults.
class QXKAnnLineObject : public QXKAnnTextBlockObject {
 public:
  void setColor(const Color& color) override {
    color_ = color ? *color : qx::ui::Color::red();
  }
  float width() const { return width_; }
  void setWidth(float width) { width_ = width > 0 ? width : 1.0f; }
  int style = QXKLineSolid;

 protected:
  explicit QXKAnnLineObject(int type) : QXKAnnTextBlockObject(type) {
    color_ = qx::ui::Color::red();
  }

 private:
  float width_ = 1.0f;
};

class QXKAnnUnderlineObject : public QXKAnnLineObject {
 public:
  QXKAnnUnderlineObject() : QXKAnnLineObject(QXKAnnUnderline) {}
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnUnderlineObject>(*this);
  }
};

class QXKAnnCrosslineObject : public QXKAnnLineObject {
 public:
  QXKAnnCrosslineObject() : QXKAnnLineObject(QXKAnnCrossline) {}
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnCrosslineObject>(*this);
  }
};

class QXKAnnSimpleTextObject : public QXKAnnotationObject {
 public:
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnSimpleTextObject>(*this);
  }
  std::string strContent;
  uint32_t nParaIndex = 0;
  uint32_t nElemIndex = 0;
  std::string lastModeTime;

 protected:
  QXKAnnSimpleTextObject() = default;
  explicit QXKAnnSimpleTextObject(int type) : QXKAnnotationObject(type) {}
};

class QXKAnnNoteObject : public QXKAnnSimpleTextObject {
 public:
  QXKAnnNoteObject() : QXKAnnSimpleTextObject(QXKAnnNote) {}
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnNoteObject>(*this);
  }
  qx::ui::Point ptPosition;  // the anchor; page units on fixed pages
  bool bOpened = false;
  bool bAddedNew = true;  // not stored yet
};

class QXKAnnBookmarkObject : public QXKAnnSimpleTextObject {
 public:
  QXKAnnBookmarkObject() : QXKAnnSimpleTextObject(QXKAnnBookmark) {}
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKAnnBookmarkObject>(*this);
  }
};

/// A new annotation object of the class for a kind; null for any other code.
std::unique_ptr<QXKAnnotationObject> QXKCreateAnnotationObject(int nType);

class QXKAnnotationObjects {
 public:
  using List = std::vector<std::unique_ptr<QXKAnnotationObject>>;

  QXKAnnotationObjects() = default;
  QXKAnnotationObjects(const QXKAnnotationObjects& o) { *this = o; }
  QXKAnnotationObjects& operator=(const QXKAnnotationObjects& o);
  QXKAnnotationObjects(QXKAnnotationObjects&&) = default;
  QXKAnnotationObjects& operator=(QXKAnnotationObjects&&) = default;

  List& annObjects() { return annObjects_; }
  const List& annObjects() const { return annObjects_; }
  void setAnnObjects(List objects) { annObjects_ = std::move(objects); }
  int getAnnotationCount() const { return static_cast<int>(annObjects_.size()); }

 private:
  List annObjects_;
};
