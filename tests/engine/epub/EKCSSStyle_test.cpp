// Style records: the cascade's merges (relative font sizes, inheritance, the take rule), the
// default-filling merge with its shared groups, and copies that own what they hold. Run under
// the sanitizer build, a shared group freed twice or a copy that leaks fails here.
#include "engine/epub/EKCSSStyle.h"
#include "engine/epub/EKPackageRecords.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A style that has a font group with a size and no other group, which keeps the merges below down
// to the one value under test.
std::unique_ptr<__EKCSSSTYLE> SizedStyle(int unit, double value) {
  std::unique_ptr<__EKCSSSTYLE> s(new __EKCSSSTYLE);
  // The call creates the group when it is missing, so the next line can use the pointer directly.
  s->EnsureFont()->size.unit = unit;
  s->font->size.value = value;
  return s;
}

// A default style with every group, as the book makes it.
std::unique_ptr<__EKCSSSTYLE> DefaultStyle() {
  std::unique_ptr<__EKCSSSTYLE> d(new __EKCSSSTYLE);
  __EKCSSFONTINFO* f = d->EnsureFont();
  f->style = 1;
  f->weight = 400;
  f->size = {EK_UNIT_EM, 1.0};
  f->variant = 1;
  f->lineHeight.unit = EK_UNIT_NOLENGTH;
  d->EnsureText()->decoration = 16;
  d->text->transform = 1;
  d->EnsureList()->type = 2;
  d->list->position = 2;
  d->EnsureTable()->borderCollapse = 1;
  d->EnsureBox()->display = 1;
  d->box->floatKind = 1;
  // The Ensure calls create a group on the first pass and return the same one afterwards, so four
  // passes fill the four sides of one array.
  for (int i = 0; i < 4; ++i) {
    d->EnsureExtraLengths()[i] = {EK_UNIT_PX, 0};
    d->EnsurePadding()[i] = {EK_UNIT_PX, 0};
    d->EnsureMargin()[i] = {EK_UNIT_PX, 0};
    d->EnsureBorder()[i].widthKind = 3;
  }
  d->EnsureBackground()->color.kind = EK_COLOR_TRANSPARENT;
  d->background->repeat = 1;
  d->EnsureOutline()->lineStyle = 1;
  d->outline->color.kind = EK_COLOR_INVERT;
  for (int i = 0; i < 3; ++i) d->EnsurePageBreak()[i] = 1;
  d->EnsureRuby()->position = 1;
  d->ruby->align = 1;
  return d;
}

}  // namespace

TEST(CSSStyle, RelativeFontSizes) {
  struct Level {
    int unit;
    double value;
  };
  struct Case {
    const char* name;
    // Each level is relative to the one after it, as an element's size is to its parent's.
    std::vector<Level> chain;  // innermost first
    int unit;
    double value;
  };
  // Relative sizes multiply until an absolute one ends the chain: 50% in 2em in 10px is 0.5 * 2 *
  // 10 = 10px. An ex counts like an em here, so 1.5ex in 10pt gives 15pt. A chain with no absolute
  // size keeps its relative unit.
  const Case kCases[] = {
      {"1.5em in 12px", {{EK_UNIT_EM, 1.5}, {EK_UNIT_PX, 12}}, EK_UNIT_PX, 18},
      {"50% in 2em in 10px", {{EK_UNIT_PERCENT, 50}, {EK_UNIT_EM, 2}, {EK_UNIT_PX, 10}},
       EK_UNIT_PX, 10},
      {"1.5ex in 10pt", {{EK_UNIT_EX, 1.5}, {EK_UNIT_PT, 10}}, EK_UNIT_PT, 15},
      {"2em in 1.5em in 12px", {{EK_UNIT_EM, 2}, {EK_UNIT_EM, 1.5}, {EK_UNIT_PX, 12}},
       EK_UNIT_PX, 36},
      {"larger in small", {{EK_UNIT_EM, 1.2}, {EK_UNIT_FONTFACTOR, 1 / 1.2}},
       EK_UNIT_FONTFACTOR, 1.0},
      {"absolute inner wins", {{EK_UNIT_PX, 9}, {EK_UNIT_PX, 20}}, EK_UNIT_PX, 9},
      {"2em alone", {{EK_UNIT_EM, 2}}, EK_UNIT_EM, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The source style is a temporary that dies with this statement, so the copy must have a font
    // group of its own.
    std::unique_ptr<__EKCSSSTYLE> piece(
        SizedStyle(c.chain[0].unit, c.chain[0].value)->DeepCopyInfo(1));
    // Merges from the nearest ancestor outwards. A chain of one level skips the loop and stays as
    // it was.
    for (size_t i = 1; i < c.chain.size(); ++i) {
      auto outer = SizedStyle(c.chain[i].unit, c.chain[i].value);
      EXPECT_TRUE(piece->MergeInheritInfo(outer.get(), true, true));
    }
    EXPECT_EQ(c.unit, piece->font->size.unit);
    // Factors such as 1 / 1.2 have no exact binary form, hence the tolerance.
    EXPECT_NEAR(c.value, piece->font->size.value, 1e-9);
  }
}

TEST(CSSStyle, DefaultsShareAndCopiesOwn) {
  // Declared first and so destroyed last: the completed style points into these groups, which have
  // to outlive it.
  auto defaults = DefaultStyle();
  auto rule = SizedStyle(EK_UNIT_EM, 2);  // 2em with no sized ancestor
  rule->EnsureMargin()[EK_SIDE_TOP] = {EK_UNIT_PX, 5};
  std::unique_ptr<__EKCSSSTYLE> piece(rule->DeepCopyInfo(7));
  // Works in two ways: a group the piece already has gets its unset fields filled in, and a group
  // it lacks is borrowed from the defaults by pointer.
  ASSERT_TRUE(piece->MergeWithDefault(defaults.get()));

  EXPECT_EQ(EK_UNIT_EM, piece->font->size.unit) << "a relative size stays relative";
  EXPECT_DOUBLE_EQ(2, piece->font->size.value);
  EXPECT_EQ(400, piece->font->weight) << "unset fields are filled from the defaults";
  EXPECT_NE(defaults->font, piece->font) << "a group of its own stays its own";
  EXPECT_EQ(defaults->background, piece->background) << "a missing group is shared";
  EXPECT_EQ(defaults->text, piece->text);
  EXPECT_EQ(5, piece->margin[EK_SIDE_TOP].value);
  // The rule set just the top margin, so the group is the piece's own while its left side comes
  // from the defaults as 0 px.
  EXPECT_EQ(0, piece->margin[EK_SIDE_LEFT].value);
  EXPECT_EQ(EK_UNIT_PX, piece->margin[EK_SIDE_LEFT].unit);

  // Merging into a completed style leaves the default style as it was.
  __EKCSSSTYLE later;
  later.EnsureBackground()->repeat = 4;
  // The piece still shares its background with the defaults, so the merge has to give it a group
  // of its own before writing; otherwise the 4 would show up in every style that uses these
  // defaults.
  ASSERT_TRUE(piece->MergeAllInfo(&later, false));
  EXPECT_EQ(4, piece->background->repeat);
  EXPECT_EQ(1, defaults->background->repeat);

  // A deep copy of a completed style owns every group; destroying both leaves the defaults.
  std::unique_ptr<__EKCSSSTYLE> copy(piece->DeepCopyInfo(8));
  // The copy keeps no tie to the default style, so it may outlive it.
  EXPECT_EQ(nullptr, copy->defaults);
  EXPECT_NE(defaults->background, copy->background);
  EXPECT_EQ(EK_COLOR_TRANSPARENT, copy->background->color.kind);
  // Destroyed one after the other while the defaults live on; the reads below would touch freed
  // memory if either had deleted a group it merely shared.
  copy.reset();
  piece.reset();
  EXPECT_EQ(EK_COLOR_TRANSPARENT, defaults->background->color.kind);
  EXPECT_EQ(16, defaults->text->decoration);
  EXPECT_EQ(1, defaults->ruby->align);
}

TEST(CSSStyle, InheritedGroupsOnly) {
  auto outer = DefaultStyle();
  // With 1 outside and 4 inside, combining the two would give 5, so the 4 expected below shows a
  // replacement.
  outer->text->decoration = 1;  // underline
  outer->list->type = 5;
  outer->margin[EK_SIDE_TOP] = {EK_UNIT_PX, 9};
  std::unique_ptr<__EKCSSSTYLE> inner(new __EKCSSSTYLE);
  inner->EnsureText()->decoration = 4;  // overline
  ASSERT_TRUE(inner->MergeInheritInfo(outer.get(), true, true));
  EXPECT_EQ(4, inner->text->decoration) << "the inner decoration replaces the outer whole";
  ASSERT_NE(nullptr, inner->list);
  EXPECT_EQ(5, inner->list->type);
  // An inherited group is copied, not shared as a default group is, so later changes to the inner
  // style leave the outer one alone.
  EXPECT_NE(outer->list, inner->list);
  // The outer style has every one of these groups, so a null here means that the merge left it
  // out, not that there was nothing to take.
  EXPECT_EQ(nullptr, inner->margin) << "margins are not inherited";
  EXPECT_EQ(nullptr, inner->box);
  EXPECT_EQ(nullptr, inner->ruby);
  EXPECT_EQ(nullptr, inner->pageBreak);
}

TEST(CSSStyle, TakeRule) {
  struct Case {
    const char* name;
    bool keep;
    // Unset is 0 for a weight but -1 for an alignment, so the two sets of columns test the same
    // rule with different markers.
    int mineWeight, otherWeight, expectWeight;
    int mineAlign, otherAlign, expectAlign;
  };
  const Case kCases[] = {
      {"unset other never clears", false, 700, 0, 700, 3, -1, 3},
      {"later wins without keep", false, 400, 700, 700, 1, 2, 2},
      {"keep holds what is set", true, 400, 700, 400, 1, 2, 1},
      {"keep fills what is unset", true, 0, 700, 700, -1, 2, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCSSSTYLE mine, other;
    mine.EnsureFont()->weight = c.mineWeight;
    other.EnsureFont()->weight = c.otherWeight;
    mine.EnsureText()->align = c.mineAlign;
    other.EnsureText()->align = c.otherAlign;
    // Without keep, a set value in `other` replaces mine; with keep, it goes in just where mine is
    // unset. An unset value in `other` changes nothing either way.
    ASSERT_TRUE(mine.MergeAllInfo(&other, c.keep));
    EXPECT_EQ(c.expectWeight, mine.font->weight);
    EXPECT_EQ(c.expectAlign, mine.text->align);
  }

  __EKCSSSTYLE a, b;
  a.EnsureList()->image = L"i.png";
  __EKEPUBMANIFEST manifestItem;
  const __EKEPUBMANIFEST* item = &manifestItem;
  // This style has a manifest entry but no path, and its missing path must not wipe out the one
  // already in `a`.
  b.EnsureList()->imageManifest = item;
  ASSERT_TRUE(a.MergeAllInfo(&b, false));
  EXPECT_TRUE(a.list->image == L"i.png");
  EXPECT_EQ(item, a.list->imageManifest) << "path and manifest merge independently";

  __EKCSSSTYLE box, lengthAligned;
  box.EnsureBox()->verticalAlign = 3;
  lengthAligned.EnsureBox()->verticalAlign = 0;  // given as a length: set
  ASSERT_TRUE(box.MergeAllInfo(&lengthAligned, false));
  // Zero counts as set here, unlike a font weight, so it replaces the 3.
  EXPECT_EQ(0, box.box->verticalAlign);

  // A null source is refused with false, so callers can tell it from a merge that was carried out.
  EXPECT_FALSE(a.MergeAllInfo(nullptr, false));
  EXPECT_FALSE(a.MergeInheritInfo(nullptr, true, true));
}

TEST(CSSStyle, BorderLookOrder) {
  __EKCSSBORDERINFO a, b;
  // The comparison works as a strict "comes before": no border comes before any border, and the
  // reverse is false.
  EXPECT_TRUE(EKCompareBorderInfo(nullptr, &a));
  EXPECT_FALSE(EKCompareBorderInfo(&a, nullptr));
  a.lineStyle = 4;
  b.lineStyle = 5;
  // With the widths still as constructed, the line style decides: 4 comes before 5.
  EXPECT_TRUE(EKCompareBorderInfo(&a, &b));
  EXPECT_FALSE(EKCompareBorderInfo(&b, &a));
  b.lineStyle = 4;
  a.widthKind = b.widthKind = 1;
  a.width = {EK_UNIT_PX, 1};
  b.width = {EK_UNIT_PX, 1.00001};
  // The widths differ by 0.00001, a tenth of the tolerance, so neither counts as smaller. With a
  // width of 2 further down, the difference is real and decides the order.
  EXPECT_FALSE(EKCompareBorderInfo(&a, &b)) << "widths within 0.0001 are the same look";
  b.width.value = 2;
  EXPECT_TRUE(EKCompareBorderInfo(&a, &b));
}

TEST(CSSStyle, RefCompare) {
  const wchar_t* s1 = L"Serif";
  const wchar_t* s2 = L"serif";
  const wchar_t* s3 = L"ser";
  // A reference is a begin and end pointer, the end lying one past the last character, so each
  // five-letter word ends at + 5. The result is 0 when the two differ in case alone.
  EXPECT_EQ(0, EKCompareCSSRefStrNoCase::CompareRefStr({s1, s1 + 5}, {s2, s2 + 5}));
  // "ser" matches the first three letters of "serif" and then ends, and the shorter one comes
  // first.
  EXPECT_TRUE(EKCompareCSSRefStrNoCase()({s3, s3 + 3}, {s2, s2 + 5}));
  // A pair of null pointers acts as an empty string and comes before any text.
  EXPECT_TRUE(EKCompareCSSRefStrNoCase()({nullptr, nullptr}, {s2, s2 + 5}));
}
