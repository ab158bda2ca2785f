// Page text rows and search from outside geometry: the input describes runs as a document's
// text units place them (row, box, reading direction, text; boxes may be empty, reversed,
// huge or not numbers) and a search (text and options). The runs go through the row rules of
// raw text (same row, repeats, spaces, row ends) and the search over them, as a reader's
// "find" does. Every match must come with a box, and its context must hold the match.
//
// Layout: flags byte (1 case, 2 whole word, 4 split, 8 fold), context byte (signed), the
// search text as 16-bit units up to a 0 unit, then runs: row byte, four geometry bytes
// (x, width, y, height; 255 stands for not-a-number), direction byte, 16-bit text to a 0 unit.
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/CXPLText.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxRuns = 256;
constexpr size_t kMaxChars = 512;

struct Reader {
  const uint8_t* p;
  size_t n;
  bool Byte(uint8_t& b) {
    if (n == 0) return false;
    b = *p++;
    --n;
    return true;
  }
  std::wstring Text() {
    std::wstring s;
    while (n >= 2 && s.size() < kMaxChars) {
      const wchar_t c = static_cast<wchar_t>(p[0] | p[1] << 8);
      p += 2;
      n -= 2;
      if (c == 0) break;
      s += c;
    }
    return s;
  }
};

double Coord(uint8_t b, double scale) {
  return b == 255 ? std::numeric_limits<double>::quiet_NaN() : (b - 64) * scale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  uint8_t flags = 0, context = 0;
  if (!in.Byte(flags) || !in.Byte(context)) return 0;
  const std::wstring wanted = in.Text();

  std::vector<std::unique_ptr<XPLTextRun>> runs;
  std::vector<std::unique_ptr<CTextUnit>> units;
  std::vector<int> rowOf;
  while (runs.size() < kMaxRuns) {
    uint8_t row, x, w, y, h, dir;
    if (!in.Byte(row) || !in.Byte(x) || !in.Byte(w) || !in.Byte(y) || !in.Byte(h) ||
        !in.Byte(dir))
      break;
    auto run = std::make_unique<XPLTextRun>();
    run->text = in.Text();
    run->box.x0 = Coord(x, 10);
    run->box.x1 = run->box.x0 + Coord(w, 2);
    run->box.y0 = Coord(y, 10);
    run->box.y1 = run->box.y0 + Coord(h, 1);
    const double step = run->text.empty() ? 0 : (run->box.x1 - run->box.x0) / run->text.size();
    for (size_t i = 0; i < run->text.size(); ++i) run->ends.push_back(run->box.x0 + step * (i + 1));
    __DK_MATRIX m;
    if (dir & 4) m.a = 0, m.b = 1, m.c = -1, m.d = 0;  // a quarter turn
    units.push_back(std::make_unique<CTextUnit>(nullptr, run.get(), (dir & 8) ? &m : nullptr,
                                                (dir & 3) * 90));
    rowOf.push_back(row % 8);
    runs.push_back(std::move(run));
  }

  // Raw text's row rules over the runs in order; the input's row byte decides row breaks.
  CTextRows rows;
  CTextUnit* previous = nullptr;
  for (size_t i = 0; i < units.size(); ++i) {
    std::unique_ptr<CTextUnit>& unit = units[i];
    const bool newRow = rows.empty() || rowOf[i] != rowOf[i - 1];
    if (!newRow) {
      if (previous->IsSameRow(*unit) && previous->IsRepeatOverlap(*unit, true)) continue;
      previous->AdjustTrailingSpace(*unit);
    } else {
      if (previous) {
        const auto& row = rows.back();
        previous->AdjustRowEnd(row.size() >= 2 ? row[row.size() - 2].get() : nullptr,
                               unit.get());
      }
      rows.emplace_back();
    }
    previous = unit.get();
    rows.back().push_back(std::move(unit));
  }

  __XEK_SEARCHOPTION option;
  option.text = wanted.c_str();
  option.matchCase = flags & 1;
  option.wholeWord = flags & 2;
  option.splitWords = flags & 4;
  option.foldChinese = flags & 8;
  option.contextLength = static_cast<int8_t>(context);
  std::vector<XPLTextMatch> found;
  const long rc = CXPLPageText::SearchRows(rows, option, found);
  if (rc == XEK_FIND_FOUND && found.empty()) __builtin_trap();
  for (const XPLTextMatch& m : found) {
    if (m.boxes.empty()) __builtin_trap();
    if (m.hasContext &&
        (m.offset < 0 || m.length <= 0 ||
         static_cast<size_t>(m.offset) + static_cast<size_t>(m.length) > m.context.size()))
      __builtin_trap();
  }
  return 0;
}
