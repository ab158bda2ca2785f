// Annotation defaults per kind, the setters that put defaults in place of bad values, and
// deep copies of collections.
#include "NuvraKit/Source/Model/QXKAnnotationObject.h"

#include <gtest/gtest.h>

namespace {

using qx::ui::Color;

// type() and nType answer different questions: type() is 4 for every kind in the table, the value
// QXKPageAnnObject has among page objects, while nType tells the annotation kinds apart.
TEST(QXKAnnotationObject, KindsAndDefaults) {
  struct Case {
    const char* name;
    int type;
    std::optional<Color> color;        // the default
    std::optional<Color> afterNoColor;  // what setColor(none) leaves
  };
  // The same yellow that the XML tests expect as 255 239 113.
  const Color yellow = Color::rgba(1.0, 239 / 255.0, 113 / 255.0, 1.0);
  const Case kCases[] = {
      {"note", 1, std::nullopt, std::nullopt},
      {"bookmark", 3, std::nullopt, std::nullopt},
      {"highlight", 4, yellow, yellow},
      {"underline", 5, Color::red(), Color::red()},
      {"strike-through", 6, Color::red(), Color::red()},
      {"freehand keeps no colour", 7, Color::red(), std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto a = QXKCreateAnnotationObject(c.type);
    ASSERT_TRUE(a);
    EXPECT_EQ(4, a->type());
    EXPECT_EQ(c.type, a->nType);
    EXPECT_EQ(c.color, a->color());
    // Passing no colour restores the default on highlights and line kinds, but on freehand it
    // clears the red it started with.
    a->setColor(std::nullopt);
    EXPECT_EQ(c.afterNoColor, a->color());
  }
  // Kind 2 has no class, so callers must be ready for a null pointer.
  EXPECT_EQ(nullptr, QXKCreateAnnotationObject(2));
  QXKAnnNoteObject note;
  EXPECT_TRUE(note.bAddedNew);
  EXPECT_FALSE(note.bOpened);
  QXKAnnotationObject base;
  base.setColor(std::nullopt);
  EXPECT_FALSE(base.color());
}

TEST(QXKAnnotationObject, WidthsAboveZeroOnly) {
  struct Case { const char* name; float given, kept; };
  const Case kCases[] = {{"zero", 0, 1}, {"negative", -2, 1}, {"positive", 2.5f, 2.5f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // New objects on each pass, so the 1 kept for zero and negative widths cannot come from an
    // earlier case.
    QXKAnnPencilObject p;
    QXKAnnUnderlineObject u;
    QXKAnnCrosslineObject x;
    p.setWidth(c.given);
    u.setWidth(c.given);
    x.setWidth(c.given);
    EXPECT_EQ(c.kept, p.width());
    EXPECT_EQ(c.kept, u.width());
    EXPECT_EQ(c.kept, x.width());
  }
}

TEST(QXKAnnotationObject, CollectionsCopyDeeply) {
  QXKAnnotationObjects c;
  EXPECT_EQ(0, c.getAnnotationCount());
  auto h = std::make_unique<QXKAnnHighlightObject>();
  QXKRefContentObject r;
  // Only the start is set, so the copy must also preserve a missing end.
  r.startPos = QXKRefPosObject(1, 2, 3, 4, 5);
  h->refObject = r;
  c.annObjects().push_back(std::move(h));
  QXKAnnotationObjects copy = c;
  auto& original = dynamic_cast<QXKAnnHighlightObject&>(*c.annObjects()[0]);
  auto& copied = dynamic_cast<QXKAnnHighlightObject&>(*copy.annObjects()[0]);
  // Changed after the copy was made: if the two collections shared their objects, the copy would
  // now read 40 instead of 4.
  original.refObject->startPos->nParaIndex = 40;
  EXPECT_EQ(4u, copied.refObject->startPos->nParaIndex);
  EXPECT_FALSE(copied.refObject->endPos);
  // Emptying the original leaves the copy's own object in place.
  c.setAnnObjects({});
  EXPECT_EQ(0, c.getAnnotationCount());
  EXPECT_EQ(1, copy.getAnnotationCount());
}

TEST(QXKPageObject, Kinds) {
  EXPECT_EQ(0, QXKPageObject().type());
  EXPECT_EQ(1, QXKPageTextObject().type());
  EXPECT_EQ(2, QXKPageImageObject().type());
  EXPECT_EQ(3, QXKPageVideoObject().type());
  EXPECT_EQ(4, QXKPageAnnObject().type());
  QXKRefPosObject p;
  EXPECT_EQ(QXKRefPosObject(0, 0, 0, 0, 0), p);
}

}  // namespace
