// AnnotationParser: annotation objects to the ReadingData XML and back, and the text forms of
// colours, points, point lists and line styles that the annotation store keeps as well.
// Stateless; any thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"

class AnnotationParser {
 public:
  /// The document's bytes (UTF-8), never empty. Objects of unknown kinds are left out.
  static std::string saveAnnotation(const QXKAnnotationObjects& objects);
  /// A new collection, or null for bytes that are not XML, hold no ReadingData element, carry
  /// a document type declaration or pass kMaxDocumentBytes. ReadingData comes inside
  /// downloaded books: no network, no DTD, no entity is ever loaded or expanded.
  static std::unique_ptr<QXKAnnotationObjects> loadAnnotation(const std::string& bytes);

  // Value forms.
  static std::optional<std::string> fromColor2NSString(const QXKAnnotationObject::Color& color);
  static QXKAnnotationObject::Color fromNSString2Color(const std::optional<std::string>& text);
  static std::string fromPoint2NSString(const qx::ui::Point& point);
  static qx::ui::Point fromNSString2Point(const std::optional<std::string>& text);
  /// Null for an empty list.
  static std::optional<std::string> fromPoints2NSString(const std::vector<qx::ui::Point>& points);
  /// Null for an empty text or an odd count of numbers.
  static std::optional<std::vector<qx::ui::Point>> fromNSString2Points(
      const std::optional<std::string>& text);
  static std::string fromLineStyle2NSString(int style);
  static int fromNSString2LineStyle(const std::optional<std::string>& text);
  /// A width as the shortest decimal that reads back as the same float ("1", "2.7").
  static std::string fromWidth2NSString(float width);

  static constexpr size_t kMaxDocumentBytes = 16u << 20;  // far above any book's reading data
};
