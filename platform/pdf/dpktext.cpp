// Selection and search over a page's plain lines. Points that fall between characters snap
// forwards for a selection's start and backwards for its end, so a drag that begins in a margin
// still starts at the first character after it.
#include "platform/pdf/dpktext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cwctype>

namespace {

// Edges count as inside, so a point on the border shared by two characters lies in both, and
// CharAt answers the earlier one.
bool Holds(const __DPK_BOX& b, double x, double y) {
  return x >= b.left && x <= b.right && y >= b.bottom && y <= b.top;
}

// The first box replaces what is there, because a default box sits at 0,0 and a plain union would
// stretch the result to the page origin.
void Unite(__DPK_BOX* into, const __DPK_BOX& b, bool first) {
  if (first) {
    *into = b;
    return;
  }
  into->left = std::min(into->left, b.left);
  into->right = std::max(into->right, b.right);
  into->bottom = std::min(into->bottom, b.bottom);
  into->top = std::max(into->top, b.top);
}

// Rounds outwards so the integer rectangle covers the whole box: left 10.2 and right 15.1 become
// 10 and 16, bottom 8.7 and top 20.3 become 8 and 21.
__DPK_RECT Whole(const __DPK_BOX& b) {
  __DPK_RECT r;
  r.left = static_cast<int>(std::floor(b.left));
  r.right = static_cast<int>(std::ceil(b.right));
  r.top = static_cast<int>(std::ceil(b.top));
  r.bottom = static_cast<int>(std::floor(b.bottom));
  return r;
}

// Gives one code for one code, which keeps Find's folded text in step with its raw text. Above 127
// the result depends on the C locale in force.
uint32_t Fold(uint32_t c, bool matchCase) {
  if (matchCase) return c;
  if (c < 128) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(c)));
}

// Han, kana, Hangul and their punctuation and full-width forms: text that sets no space
// between words, so a line break inside it joins with nothing.
bool Cjk(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// An underscore is no word character, so a whole-word search for "foo" accepts the one in
// "foo_bar".
bool WordChar(uint32_t c) {
  if (c > 127) return std::iswalnum(static_cast<wint_t>(c)) != 0;
  return std::isalnum(static_cast<int>(c)) != 0;
}

}  // namespace

// Characters are numbered across the page, and firsts_ keeps the number of each line's first one.
// Lines of 5 and 3 characters give firsts_ 0 and 5 and count_ 8.
void DPKPageText::AddLine(DPKTextLine line) {
  for (size_t i = 0; i < line.chars.size(); ++i) Unite(&line.box, line.chars[i].box, i == 0);
  firsts_.push_back(count_);
  count_ += line.chars.size();
  lines_.push_back(std::move(line));
}

DPKPageText::Ref DPKPageText::At(long index) const {
  size_t line = static_cast<size_t>(
      std::upper_bound(firsts_.begin(), firsts_.end(), static_cast<size_t>(index)) -
      firsts_.begin() - 1);
  return {line, static_cast<size_t>(index) - firsts_[line]};
}

long DPKPageText::CharAt(double x, double y) const {
  for (size_t l = 0; l < lines_.size(); ++l) {
    if (!Holds(lines_[l].box, x, y)) continue;
    for (size_t c = 0; c < lines_[l].chars.size(); ++c)
      if (Holds(lines_[l].chars[c].box, x, y)) return static_cast<long>(firsts_[l] + c);
  }
  return -1;
}

long DPKPageText::StartIndex(double x, double y) const {
  long hit = CharAt(x, y);
  if (hit >= 0) return hit;
  for (size_t l = 0; l < lines_.size(); ++l) {
    const DPKTextLine& line = lines_[l];
    if (y < line.box.bottom || y > line.box.top) continue;
    for (size_t c = 0; c < line.chars.size(); ++c)
      if (line.chars[c].box.right > x) return static_cast<long>(firsts_[l] + c);
    // Right of the line's last character, the selection starts with the next line, or nowhere
    // after the last line.
    return l + 1 < lines_.size() ? static_cast<long>(firsts_[l + 1]) : -1;
  }
  // The point is level with no line, so the first line lying wholly below it starts the selection.
  for (size_t l = 0; l < lines_.size(); ++l)
    if (lines_[l].box.top < y) return static_cast<long>(firsts_[l]);
  return -1;
}

long DPKPageText::EndIndex(double x, double y) const {
  long hit = CharAt(x, y);
  if (hit >= 0) return hit;
  for (size_t l = 0; l < lines_.size(); ++l) {
    const DPKTextLine& line = lines_[l];
    if (y < line.box.bottom || y > line.box.top) continue;
    for (size_t c = line.chars.size(); c-- > 0;)
      if (line.chars[c].box.left < x) return static_cast<long>(firsts_[l] + c);
    // Left of the line's first character, the selection ends on the character before it in page
    // order.
    return l > 0 ? static_cast<long>(firsts_[l] - 1) : -1;
  }
  for (size_t l = lines_.size(); l-- > 0;)
    if (lines_[l].box.bottom > y) return static_cast<long>(firsts_[l] + lines_[l].chars.size() - 1);
  return -1;
}

bool DPKPageText::Select(__DK_POS_D start, __DK_POS_D end, int mode,
                         std::vector<__DPK_RECT>* rects, std::wstring* text) const {
  rects->clear();
  text->clear();
  long a = StartIndex(start.x, start.y), b = EndIndex(end.x, end.y);
  // A drag against the reading order gives a > b, so the points are tried the other way round.
  // Both points in one gap between characters 4 and 5 give 5 and 4 either way, and nothing is
  // selected.
  if (a < 0 || b < 0 || a > b) {
    a = StartIndex(end.x, end.y);
    b = EndIndex(start.x, start.y);
    if (a < 0 || b < 0 || a > b) return false;
  }
  Ref from = At(a), to = At(b);
  for (size_t l = from.line; l <= to.line; ++l) {
    const DPKTextLine& line = lines_[l];
    size_t c0 = l == from.line ? from.ch : 0;
    size_t c1 = l == to.line ? to.ch : line.chars.size() - 1;
    if (l != from.line && !JoinsWithoutBreak(l)) *text += L'\n';
    __DPK_BOX box;
    for (size_t c = c0; c <= c1; ++c) {
      *text += static_cast<wchar_t>(line.chars[c].code);
      if (mode == DPK_TEXT_CHARS)
        rects->push_back(Whole(line.chars[c].box));
      else
        Unite(&box, line.chars[c].box, c == c0);
    }
    if (mode == DPK_TEXT_LINES) rects->push_back(Whole(box));
  }
  return !rects->empty();
}

// Only the two characters that meet at the break decide. Select and Find both ask here, so they
// agree on where lines run together.
bool DPKPageText::JoinsWithoutBreak(size_t line) const {
  if (line == 0 || line >= lines_.size()) return false;
  const DPKTextLine& before = lines_[line - 1];
  const DPKTextLine& after = lines_[line];
  return !before.chars.empty() && !after.chars.empty() && Cjk(before.chars.back().code) &&
         Cjk(after.chars.front().code);
}

void DPKPageText::Runs(std::vector<__DPKTEXTINFO>* runs) const {
  runs->clear();
  for (const DPKTextLine& line : lines_) {
    __DPKTEXTINFO run;
    for (const __DPKCHARINFO& c : line.chars) run.text += static_cast<wchar_t>(c.code);
    run.y = (line.box.top + line.box.bottom) / 2;
    run.chars = line.chars;
    runs->push_back(std::move(run));
  }
}

void DPKPageText::Find(const __DPK_SEARCHOPTION& option,
                       std::vector<__DPK_SEARCHRESULT>* results) const {
  results->clear();
  std::vector<uint32_t> pattern;
  for (const wchar_t* p = option.pText; *p; ++p)
    pattern.push_back(Fold(static_cast<uint32_t>(*p), option.bMatchCase));
  if (pattern.empty()) return;
  // The page as one string: the lines joined by a space that maps to no character, or by
  // nothing inside CJK text.
  std::vector<uint32_t> raw, folded;
  // Grows in step with raw and folded: position k in each is the same character, and -1 marks a
  // joining space.
  std::vector<long> index;
  for (size_t l = 0; l < lines_.size(); ++l) {
    if (l > 0 && !JoinsWithoutBreak(l)) {
      raw.push_back(' ');
      folded.push_back(' ');
      index.push_back(-1);
    }
    for (size_t c = 0; c < lines_[l].chars.size(); ++c) {
      uint32_t code = lines_[l].chars[c].code;
      raw.push_back(code);
      folded.push_back(Fold(code, option.bMatchCase));
      index.push_back(static_cast<long>(firsts_[l] + c));
    }
  }
  size_t n = folded.size(), m = pattern.size();
  // Clamped before use, since a negative length cast to size_t would become huge.
  size_t context = static_cast<size_t>(std::clamp(option.nContextLength, 0, 1000));
  // Written as a sum because n - m would wrap round when the pattern is longer than the page text.
  for (size_t i = 0; i + m <= n;) {
    if (!std::equal(pattern.begin(), pattern.end(), folded.begin() + static_cast<long>(i))) {
      ++i;
      continue;
    }
    // Looks at the neighbours in the joined text, so the space put between two lines ends a word
    // as a typed one does.
    if (option.bWholeWord && ((i > 0 && WordChar(raw[i - 1])) ||
                              (i + m < n && WordChar(raw[i + m])))) {
      ++i;
      continue;
    }
    __DPK_SEARCHRESULT hit;
    // No line has this number, so the hit's first character opens a rectangle.
    size_t lastLine = SIZE_MAX;
    for (size_t k = i; k < i + m; ++k) {
      // A joining space can match a space in the pattern but has no box to add.
      if (index[k] < 0) continue;
      Ref r = At(index[k]);
      const __DPK_BOX& box = lines_[r.line].chars[r.ch].box;
      if (r.line != lastLine) {
        hit.rects.push_back(box);
        lastLine = r.line;
      } else {
        Unite(&hit.rects.back(), box, false);
      }
    }
    // With a context of 20, a hit at 30 starts its context at 10 and has nMatchStart 20; a hit at
    // 5 starts at 0 and has 5.
    size_t from = i > context ? i - context : 0;
    size_t to = std::min(n, i + m + context);
    for (size_t k = from; k < to; ++k) hit.context += static_cast<wchar_t>(raw[k]);
    hit.nMatchStart = static_cast<int>(i - from);
    hit.nMatchLength = static_cast<int>(m);
    results->push_back(std::move(hit));
    // Hits never overlap: "aa" in "aaaa" is found at 0 and 2.
    i += m;
  }
}
