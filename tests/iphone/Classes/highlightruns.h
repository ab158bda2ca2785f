// The ranges of a coloured text copy that carry one colour, as maximal runs: what the label
// and text view tests read their key-word highlighting by; and the key-word case both run.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXAttributedText.h"

inline std::vector<QXTextRange> ColourRuns(const QXAttributedText* t, const qx::ui::Color& c) {
  std::vector<QXTextRange> out;
  if (!t) return out;
  for (size_t i = 0; i < t->length(); ++i) {
    if (t->colorAt(i) != std::optional<qx::ui::Color>(c)) continue;
    if (!out.empty() && out.back().end() == i) ++out.back().length;
    else out.push_back({i, 1});
  }
  return out;
}

/// One row of the key-word tables the rich label and text view share: a fresh view gets
/// `text`, then one of its three highlight calls; `expect` are the runs left coloured.
struct KeyWordCase {
  enum Kind { kFirst, kAll, kRange };
  const char* name;
  const char* text;
  Kind kind;
  std::vector<std::string> keys;
  QXTextRange range;
  std::vector<QXTextRange> expect;
};

/// Runs `c` on `view` (a QXLabel or QXTextView) and checks the coloured runs and their font.
template <class RichView>
void CheckKeyWordCase(RichView& view, const KeyWordCase& c, const qx::ui::Font& font,
                      const qx::ui::Color& colour) {
  view.setText(c.text);
  if (c.kind == KeyWordCase::kFirst) view.setKeyWordTextArray(c.keys, font, colour);
  if (c.kind == KeyWordCase::kAll) view.setAllKeyWordTextArray(c.keys, font, colour);
  if (c.kind == KeyWordCase::kRange) view.setKeyWordRange(c.range, font, colour);
  std::vector<QXTextRange> got = ColourRuns(view.attriString(), colour);
  ASSERT_EQ(c.expect.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(c.expect[i], got[i]) << "range " << i;
  for (const QXTextRange& r : c.expect)
    for (size_t i = r.location; i < r.end(); ++i) EXPECT_EQ(font, *view.attriString()->fontAt(i));
}
