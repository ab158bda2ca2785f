// The ranges of a coloured text copy that carry one colour, as maximal runs: what the label
// and text view tests read their key-word highlighting by.
#pragma once
#include <optional>
#include <vector>

#include "iphone/Classes/QXAttributedText.h"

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
