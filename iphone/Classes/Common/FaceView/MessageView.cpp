// MessageView's layout. One pass places every run: a code of the map whose picture exists
// takes 21 points, anything else goes character by character, a composed emoji sequence (or
// any surrogate pair) counting as one character, a line break starting a new line; a line
// full of characters ends at its last place the application's text rules allow. Measuring
// reports the pass's size and drawing paints the same pieces, so what was measured is what is
// drawn, whichever run came last. Runs are found in a loop, so a text of many thousand codes
// costs no stack.
#include "iphone/Classes/Common/FaceView/MessageView.h"

#include <unicode/ubrk.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/foundation/bundle.h"
#include "platform/foundation/utf8.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

std::u16string ToUtf16(const std::string& s) {
  std::u16string out(s.size() + 1, u'\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return std::u16string();
  out.resize(static_cast<size_t>(len));
  return out;
}

std::string ToUtf8(const char16_t* s, int32_t n) {
  std::string out(static_cast<size_t>(n) * 3 + 1, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len,
                     reinterpret_cast<const UChar*>(s), n, 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return std::string();
  out.resize(static_cast<size_t>(len));
  return out;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whether a composed character sequence is one of the emoji the text view counts.
bool IsEmojiSequence(const char16_t* s, int32_t n) {
  char16_t h = s[0];
  if (IsHigh(h) && n >= 2) {
    uint32_t cp = 0x10000 + ((static_cast<uint32_t>(h) - 0xD800) << 10) +
                  (static_cast<uint32_t>(s[1]) - 0xDC00);
    return cp >= 0x1D000 && cp <= 0x1F77F;
  }
  if (n >= 2) return s[1] == 0x20E3;  // keycap
  if ((h >= 0x2100 && h <= 0x27FF) || (h >= 0x2B05 && h <= 0x2B07) ||
      (h >= 0x2934 && h <= 0x2935) || (h >= 0x3297 && h <= 0x3299)) {
    return true;
  }
  switch (h) {
    case 0x00A9: case 0x00AE: case 0x303D: case 0x3030:
    case 0x2B55: case 0x2B1C: case 0x2B1B: case 0x2B50:
      return true;
    default:
      return false;
  }
}

// The composed emoji sequences of one run, by their first unit.
std::vector<FaceRange> EmojiSequences(const std::u16string& u) {
  std::vector<FaceRange> out;
  // Every emoji sequence holds a unit from U+00A9 on; most runs hold none.
  bool maybe = false;
  for (char16_t c : u) maybe |= c >= 0xA9;
  if (!maybe) return out;
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(u.data()),
                                 static_cast<int32_t>(u.size()), &err);
  if (U_FAILURE(err)) return out;
  int32_t start = ubrk_first(it);
  for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
    if (IsEmojiSequence(u.data() + start, end - start)) out.push_back({start, end - start});
  }
  ubrk_close(it);
  return out;
}

// Whether the units [j, j + len) hold only characters that draw nothing (not blanks).
bool AllInvisible(const std::u16string& u, int32_t j, int32_t len) {
  for (int32_t k = j; k < j + len; ++k) {
    uint32_t cp = u[k];
    if (IsHigh(u[k]) && k + 1 < j + len && IsLow(u[k + 1])) {
      cp = 0x10000 + ((static_cast<uint32_t>(u[k]) - 0xD800) << 10) + (u[k + 1] - 0xDC00);
      ++k;
    }
    if (!qx::IsInvisibleCodePoint(cp)) return false;
  }
  return true;
}

// Units of a line break in a plain run starting at j (a carriage return and line feed are
// one break), or 0.
int32_t LineBreakAt(const std::u16string& u, int32_t j) {
  const size_t i = static_cast<size_t>(j);
  if (u[i] == u'\r') return i + 1 < u.size() && u[i + 1] == u'\n' ? 2 : 1;
  return u[i] == u'\n' || u[i] == 0x2028 || u[i] == 0x2029 ? 1 : 0;
}

bool IsCodeCandidate(const std::string& run) {
  return run.size() >= 2 && run.front() == '[' && run.back() == ']';
}

double LineHeight() {
  static const double h = Font::systemFont(22).sizeOf(":-D").height;
  return h;
}

}  // namespace

MessageView::MessageView() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  setOpaque(false);
  setBackgroundColor(Color::clear());
  faceMap_ = qx::chat::LoadFaceMap();
}

MessageView::MessageView(const Rect& frame) : View(frame) {
  setOpaque(false);
  setBackgroundColor(Color::clear());
}

MessageView::MessageView(const Rect& frame, const std::string& text) : MessageView(frame) {
  setText(text);
}

void MessageView::setFaceMap(qx::chat::FaceMap map) {
  faceMap_ = std::move(map);
  laidOut_ = false;
  setNeedsDisplay();
}

void MessageView::setText(const std::string& text) {
  text_ = text;
  hasText_ = true;
  runs_.clear();
  getMessageRange(text_, &runs_);
  laidOut_ = false;
  setNeedsDisplay();
}

void MessageView::getMessageRange(const std::string& text, std::vector<std::string>* runs) {
  size_t pos = 0;
  for (;;) {
    // A "]" before the next "[" is plain text: the codes after it are still codes.
    size_t open = text.find('[', pos);
    size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
    if (open == std::string::npos || close == std::string::npos) {
      runs->push_back(text.substr(pos));
      return;
    }
    if (open > pos) runs->push_back(text.substr(pos, open - pos));
    runs->push_back(text.substr(open, close - open + 1));
    pos = close + 1;
    if (pos == text.size()) {
      runs->push_back(std::string());
      return;
    }
  }
}

int MessageView::getstringContainsEmojiCount(const std::string& run, int index) {
  auto first = emojiRanges_.lower_bound({index, 0});
  auto last = emojiRanges_.lower_bound({index + 1, 0});
  emojiRanges_.erase(first, last);
  std::vector<FaceRange> found = EmojiSequences(ToUtf16(run));
  for (const FaceRange& r : found) emojiRanges_[{index, r.location}] = r;
  return static_cast<int>(found.size());
}

void MessageView::layout() {
  pieces_.clear();
  emojiRanges_.clear();
  const double lineHeight = LineHeight();
  const Font font = Font::systemFont(16);
  std::unordered_map<std::string, double> widths;
  std::unordered_map<std::string, std::string> keyOfCode;
  std::unordered_map<std::string, bool> pictureExists;
  for (const auto& [key, code] : faceMap_) keyOfCode.emplace(code, key);  // first key wins

  double x = 0;
  double y = kTopInset;
  double widest = 0;     // of the lines a break ended
  bool wrapped = false;  // a line ran out of room: the view takes the whole width
  size_t lineStart = 0;  // pieces_ index of the line's first piece
  size_t breakAt = 0;    // where the line may end last: before pieces_[breakAt]
  auto wrap = [&] {
    wrapped = true;
    x = 0;
    y += lineHeight;
    lineStart = breakAt = pieces_.size();
  };
  // A character that does not fit takes the line's last breakable place with it, as the
  // application's other text breaks (no line starts with closing punctuation, words whole);
  // a line without such a place breaks before the character.
  // The moved word holds no place to break: the new line's only one is its start, so a word
  // longer than a line is cut where the line is full, never moved again a letter at a time.
  auto wrapAtBreak = [&] {
    const size_t from = breakAt > lineStart ? breakAt : pieces_.size();
    wrap();
    for (size_t k = from; k < pieces_.size(); ++k) {
      pieces_[k].x = x;
      pieces_[k].y = y;
      x += pieces_[k].width;
    }
    lineStart = breakAt = from;
  };
  auto lineBreak = [&] {
    widest = std::max(widest, x);
    x = 0;
    y += lineHeight;
    lineStart = breakAt = pieces_.size();
  };
  for (size_t i = 0; i < runs_.size(); ++i) {
    const std::string& run = runs_[i];
    if (run.empty()) continue;
    breakAt = pieces_.size();
    if (IsCodeCandidate(run)) {
      auto k = keyOfCode.find(run);
      if (k != keyOfCode.end()) {
        auto p = pictureExists.find(k->second);
        if (p == pictureExists.end()) {
          bool exists = !qx::Bundle::Main().PathForResource(k->second + "@2x", "png").empty();
          p = pictureExists.emplace(k->second, exists).first;
        }
        if (p->second) {
          if (x > kFaceWrapX) wrap();
          pieces_.push_back({run, k->second, x, y, kFaceSize});
          x += kFaceSize;
          breakAt = pieces_.size();
          continue;
        }
      }
    }
    std::u16string u = ToUtf16(run);
    int index = static_cast<int>(i);
    for (const FaceRange& r : EmojiSequences(u)) emojiRanges_[{index, r.location}] = r;
    const int32_t n = static_cast<int32_t>(u.size());
    const std::vector<bool> breaksAfter = LineBreaksAfter(run);
    size_t codePoint = 0;
    for (int32_t j = 0; j < n;) {
      if (int32_t br = LineBreakAt(u, j)) {
        lineBreak();
        codePoint += static_cast<size_t>(br);  // each unit of a break is a code point
        j += br;
        continue;
      }
      int32_t len = 1;
      auto e = emojiRanges_.find({index, j});
      if (e != emojiRanges_.end()) len = e->second.length;
      else if (IsHigh(u[j]) && j + 1 < n && IsLow(u[j + 1])) len = 2;  // never half a pair
      std::string chars = ToUtf8(u.data() + j, len);
      if (AllInvisible(u, j, len)) {  // a control, a joiner, a non-character: nothing shows
        for (int32_t k = j; k < j + len; ++k) codePoint += !IsLow(u[k]);
        j += len;
        continue;
      }
      auto w = widths.find(chars);
      if (w == widths.end()) w = widths.emplace(chars, font.widthOf(chars)).first;
      double width = w->second > 0 ? w->second : kZeroWidthAdvance;
      if (x > kMaxWidth - width) wrapAtBreak();
      // The moved word and this character may still not fit together: the word is cut here.
      if (x > 0 && x > kMaxWidth - width) wrap();
      pieces_.push_back({std::move(chars), std::string(), x, y, width});
      x += width;
      for (int32_t k = j; k < j + len; ++k) codePoint += !IsLow(u[k]);
      if (codePoint == 0 || codePoint > breaksAfter.size() || breaksAfter[codePoint - 1]) breakAt = pieces_.size();
      j += len;
    }
  }
  size_ = Size(wrapped ? kMaxWidth : std::max(widest, x), y - kTopInset + lineHeight);
  laidOut_ = true;
}

const std::vector<MessageView::Piece>& MessageView::pieces() {
  if (!laidOut_) layout();
  return pieces_;
}

Size MessageView::getContentSizeWithMessage(const std::string* message) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!message || message->empty()) return Size(0, 0);
  if (!laidOut_) layout();
  return size_;
}

void MessageView::draw(cairo_t* cr, const Rect&) {
  if (!hasText_) return;
  const Font font = Font::systemFont(16);
  std::unordered_map<std::string, TextLayout> layouts;
  for (const Piece& p : pieces()) {
    if (!p.pictureKey.empty()) {
      if (ImagePtr img = Image::named(p.pictureKey)) {
        DrawImage(cr, *img, Rect(p.x, p.y - 2, kFaceSize, kFaceSize), ContentMode::ScaleToFill);
      }
      continue;
    }
    auto l = layouts.find(p.text);
    if (l == layouts.end()) {
      l = layouts.emplace(p.text, LayoutText(p.text, font, 0, 1, LineBreakMode::Clip)).first;
    }
    DrawText(cr, l->second, font, Rect(p.x, p.y, p.width, l->second.height),
             TextAlignment::Left, Color::black());
  }
}

bool MessageView::isStrValid(const std::string& text, const std::string& pattern) {
  std::u16string p = ToUtf16(pattern);
  std::u16string t = ToUtf16(text);
  UErrorCode err = U_ZERO_ERROR;
  UParseError pe;
  URegularExpression* re = uregex_open(reinterpret_cast<const UChar*>(p.data()),
                                       static_cast<int32_t>(p.size()), UREGEX_CASE_INSENSITIVE,
                                       &pe, &err);
  if (U_FAILURE(err)) return false;
  uregex_setText(re, reinterpret_cast<const UChar*>(t.data()), static_cast<int32_t>(t.size()),
                 &err);
  bool found = U_SUCCESS(err) && uregex_find(re, 0, &err) && U_SUCCESS(err);
  uregex_close(re);
  return found;
}

std::vector<FaceRange> MessageView::offsetRangesInArrayBy(const std::vector<FaceRange>& ranges,
                                                          int offset) {
  std::vector<FaceRange> out;
  out.reserve(ranges.size());
  long shift = 0;
  for (const FaceRange& r : ranges) {
    out.push_back({static_cast<int>(r.location - shift), offset});
    shift += r.length - offset;
  }
  return out;
}
