// Drawing, searching and selecting on laid-out text pages. Characters are handled as full code
// points throughout: a character above U+FFFF is drawn, compared and copied as itself.
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTFlow.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "NuvraKit/Source/Shared/QXKLock.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "engine/layout/textrender/CXEKTextRenderer.h"
#include "engine/layout/fontengine/CXPLMPFontEngine.h"
#include "platform/foundation/utf8.h"
#include "platform/ui/screen.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {

// searchingFor also takes a context of exactly this length as cut short and puts "..." on that
// side.
constexpr size_t kContext = 20;

std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) qx::AppendUtf8(&out, static_cast<uint32_t>(wc));
  return out;
}

// The page is laid out and drawn in pixels of the screen's scale (at least 1, as the font size
// is): points are those pixels over the same scale, whatever it is (1.75 as well as 2).
double ToPoints(double px) {
  // At scale 2, 30 pixels become 15 points; at scale 1 or below the number passes unchanged.
  const double s = qx::ui::Screen::scale();
  return s > 1 ? px / s : px;
}

// Exclusive end of the line's records, held to the record count so that loops stay inside
// charInfoVec: first 10, count 5 and 12 records give 12.
int LineEnd(const __MP_LINEINFO& line, int chars) {
  return std::min(chars, std::max(0, line.nFirstChar) + std::max(0, line.nCharCount));
}

bool Empty(const __MP_LINEINFO& line) { return line.dEndPos == line.dStartPos; }

}  // namespace

QXKTXTFlow::QXKTXTFlow(CXEKTextRenderer* renderer, ISimpleBlockProcessor* processor,
                       int totalSize, QXKTXTStringEncoding encoding)
    : renderer_(renderer), processor_(processor), encoding_(encoding) {
  setNTotalNumber(totalSize);
}

// The margin is added after the conversion, so it is in points: 30 pixels at scale 2 with a margin
// of 20 give 35. Widths go through ToPoints alone, or the margin would be counted in them.
double QXKTXTFlow::toViewX(double px) {
  return ToPoints(px) + QXKSettingData::sharedSetting()->nMarginX;
}

double QXKTXTFlow::toViewY(double px) {
  return ToPoints(px) + QXKSettingData::sharedSetting()->nMarginY;
}

QXKTXTEngine* QXKTXTFlow::engine() const { return static_cast<QXKTXTEngine*>(docEngine()); }

// Null both for a page of another kind and for a text page without laid-out data.
const QXKTXTPage* QXKTXTFlow::pageOf(const QXKDocPageData& page) {
  auto* text = dynamic_cast<const QXKTXTDocPageData*>(&page);
  return text ? text->pageTextData.get() : nullptr;
}

// ---- Drawing

qx::ui::ImagePtr QXKTXTFlow::getPageImage(const QXKDocPageData& page) {
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> bytes = getPageImageBytes(page, &w, &h);
  if (!bytes) return nullptr;
  return QXKDocEngineBuilder::generateBMPDatafromBytes(std::move(bytes), 0, 0, w, h);
}

std::unique_ptr<uint8_t[]> QXKTXTFlow::getPageImageBytes(const QXKDocPageData& page, int* width,
                                                         int* height) {
  *width = *height = 0;
  const QXKTXTPage* laid = pageOf(page);
  if (!laid) return nullptr;
  // searchingFor reads its block under the same lock, so that read and this drawing do not
  // overlap. renderPageWithDev takes no lock itself.
  std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
  const double s = qx::ui::Screen::scale() > 1 ? qx::ui::Screen::scale() : 1;
  const int w = static_cast<int>(page.rcPage.width() * s);
  const int h = static_cast<int>(page.rcPage.height() * s);
  if (w <= 0 || h <= 0) return nullptr;
  // Four bytes a pixel; the factors are widened first because the product could overflow an int.
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  // The new array holds unset bytes, so the background has to be laid down before the text.
  QXKDocEngineBuilder::setEnvironmentBackgroundImageData(buffer.get(), w, h, size,
                                                         settings->backgroundColor,
                                                         settings->backgroundImage,
                                                         settings->bStretch);
  __DK_BITMAPBUFFER_DEV dev;
  QXKDocEngineBuilder::setBaseDevOption(&dev, w, h, buffer.get());
  // The size goes out after drawing has succeeded, so a null result leaves width and height at 0.
  if (!renderPageWithDev(&dev, laid)) return nullptr;
  *width = w;
  *height = h;
  return buffer;
}

bool QXKTXTFlow::renderPageWithDev(const __DK_BITMAPBUFFER_DEV* dev, const QXKTXTPage* page) {
  // Positions come from the page's records, yet drawing is refused without a layout enumerator;
  // the loop below repeats that test after each character drawn.
  if (!dev || !page || !renderer_ || !processor_ || !processor_->GetLayoutEnumerator())
    return false;
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = dev->lWidth;
  bitmap.height = dev->lHeight;
  bitmap.format = DK_BITMAP_OPAQUE;
  bitmap.rowBytes = dev->lStride;
  bitmap.resolution = dev->nDPI > 0 ? dev->nDPI : 96;
  bitmap.pixels = dev->pbyData;
  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  __XEK_TEXTRENDERSTYLE style;
  // Without a text colour the style keeps its defaults. Channels lose their fraction: 0.5 becomes
  // 127.
  if (settings->textColor) {
    const qx::ui::Color& c = *settings->textColor;
    style.red = static_cast<int>(c.r() * 255);
    style.green = static_cast<int>(c.g() * 255);
    style.blue = static_cast<int>(c.b() * 255);
    style.alpha = static_cast<int>(c.a() * 255);
  }
  __DK_POS offset;
  QXKDocEngineBuilder::getRenderOffset(&offset);
  QXKTXTEngine* e = engine();
  CXPLMPFontEngine* fonts = renderer_->GetFontEngine();
  // The renderer draws with the font current at BeginPaint: one pass per layout slot.
  for (int slot = 0; slot < 2; ++slot) {
    bool any = false;
    for (const __MP_CHARINFO& ch : page->charInfoVec) any = any || (ch.nFontSlot == slot);
    if (!any) continue;
    if (e && fonts)
      fonts->LoadFont(e->slotFace(slot).c_str(), e->fontSize(), MP_FONTSTYLE_NORMAL,
                      MP_FONTWEIGHT_NORMAL);
    const __DK_MATRIX identity;
    // Anything but 0 is a failure. EndPaint still closes the pass, and a failure in the second
    // slot fails the page even if the first was drawn.
    if (renderer_->BeginPaint(DK_OUTPUTDEV_BITMAP, &bitmap, identity, 8) != 0) {
      renderer_->EndPaint();
      return false;
    }
    renderer_->SetTextStyle(style);
    for (const __MP_CHARINFO& ch : page->charInfoVec) {
      if (ch.nFontSlot != slot || ch.chCode == 9 || ch.chCode == 10 || ch.chCode == 13) continue;
      __DK_POS at;
      at.x = offset.x + ch.dX;
      at.y = offset.y + ch.dY;
      renderer_->DrawCharacter(static_cast<wchar_t>(ch.chCode), at);
      // If the processor was exchanged or lost its enumerator during the pass, the rest of this
      // slot is dropped, but EndPaint still runs and this alone does not make the result false.
      if (renderer_->GetSimpleBlockProcessor() != processor_ || !processor_->GetLayoutEnumerator())
        break;
    }
    renderer_->EndPaint();
  }
  return true;
}

// ---- Search

void QXKTXTFlow::searchingFor(QXKDictionary* q) {
  // Finds the keyword in the block at "offset", turns the hits into snippets with book offsets and
  // stores where the next call goes on. A request without "title" comes back unchanged.
  if (!q) return;
  int offset = q->count("offset") ? static_cast<int>((*q)["offset"].integer()) : 0;
  if (!q->count("title")) return;
  const std::wstring keyword = QXKDocEngine::wideString((*q)["title"].string());
  QXKTXTEngine* e = engine();
  std::optional<std::wstring> block;
  // readNextBlockData is given offset to move on, so the block's start is kept for turning places
  // in the text into book offsets.
  const int blockStart = offset;
  if (e) {
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
    block = e->readNextBlockData(&offset);
  }
  // No engine or no block ends the search; "offset" and "searchResultsArray" are not written then.
  if (!block) {
    (*q)["isEnd"] = true;
    return;
  }
  QXKArray results;
  // An empty keyword must not reach the loop: it would be found at the same place for ever, as the
  // step is its length, 0.
  if (!keyword.empty() && block->size() >= keyword.size()) {
    const std::wstring& text = *block;
    size_t from = 0;      // end of the previous match
    size_t measured = 0;  // characters measured so far
    long long bytes = 0;  // their encoded length
    for (size_t at = text.find(keyword); at != std::wstring::npos;
         at = text.find(keyword, at + keyword.size())) {
      // The length grows stretch by stretch, so no text is measured twice: with hits at 5 and 12,
      // first characters 0 to 4, then 5 to 11.
      bytes += static_cast<long long>(
          QXKTXTEncoding::encodedLength(encoding_, text.data() + measured, at - measured));
      measured = at;
      // Dirty lines dropped from the block lie between the bytes of its text.
      const int matchOffset = e->skipToNextValidOffsetFrom(blockStart, static_cast<int>(bytes));
      // The context stops at the previous hit: if that ended at 30 and this one starts at 38, 8
      // characters are taken, not 20.
      const size_t beforeLen = std::min(kContext, at - from);
      std::wstring before = text.substr(at - beforeLen, beforeLen);
      size_t cut = before.rfind(L'\n');
      if (cut != std::wstring::npos) before.erase(0, cut + 1);
      cut = before.rfind(L'\r');
      if (cut != std::wstring::npos) before.erase(0, cut + 1);
      // The stored offset is that of the snippet's first character, found by stepping back from
      // the match by the context's encoded length.
      const int contextStart = e->skipToPrevValidOffsetFrom(
          matchOffset,
          static_cast<int>(QXKTXTEncoding::encodedLength(encoding_, before.data(), before.size())));
      const size_t afterStart = at + keyword.size();
      std::wstring after = text.substr(afterStart, std::min(kContext, text.size() - afterStart));
      size_t stop = after.find(L'\r');
      if (stop == std::wstring::npos) stop = after.find(L'\n');
      if (stop != std::wstring::npos) after.erase(stop);
      std::string content = Utf8(before + keyword + after);
      long long matchBegin = static_cast<long long>(before.size());
      // matchBegin counts characters of the snippet: 20 before the hit plus three dots make 23,
      // while 8 get no dots and stay 8.
      if (before.size() == kContext) {
        content = "..." + content;
        matchBegin += 3;
      }
      if (after.size() == kContext) content += "...";
      QXKDictionary r;
      r["percent"] = e->getPercentForPosition(contextStart);
      std::string catalog = e->getCatalogTextByNumber(contextStart);
      if (!catalog.empty()) r["catalogInfo"] = catalog;
      r["startOffset"] = contextStart;
      r["contentText"] = content;
      r["text"] = (*q)["title"].string();
      r["matchbegin"] = matchBegin;
      r["matchlength"] = static_cast<long long>(keyword.size());
      results.push_back(std::move(r));
      from = afterStart;
    }
  }
  (*q)["offset"] = offset;
  if (offset >= nTotalNumber()) (*q)["isEnd"] = true;
  (*q)["searchResultsArray"] = std::move(results);
}

std::vector<Rect> QXKTXTFlow::getSearchResultRectsFromData(const QXKDictionary& d,
                                                           const QXKDocPageData& page) {
  // Marks every occurrence of the word on the page, not just the hit described by the dictionary.
  // An occurrence that wraps gets a rectangle on each line it touches.
  std::vector<Rect> rects;
  const QXKTXTPage* laid = pageOf(page);
  auto it = d.find("text");
  if (!laid || it == d.end()) return rects;
  const std::wstring word = QXKDocEngine::wideString(it->second.string());
  if (word.empty()) return rects;
  const int chars = laid->getCharCount();
  auto xOf = [&](int record, double fallback) {
    // A record at x 0 cannot close a hit on the right: when the hit fills its line and the next
    // record opens the following one at 0, the line's own end is used.
    if (record < 0 || record >= chars || laid->charInfoVec[record].dX == 0) return fallback;
    return laid->charInfoVec[record].dX;
  };
  for (size_t at = laid->pageContent.find(word); at != std::wstring::npos;
       at = laid->pageContent.find(word, at + word.size())) {
    // Records may include inserted characters, so both ends are translated. With one inserted
    // record ahead of it, a 3-character word at 5 covers records 6 to 8, and e is 9.
    const int s = laid->recordOfSource(static_cast<int>(at));
    const int e = laid->recordOfSource(static_cast<int>(at + word.size()));
    double left = 0;
    bool started = false;
    const __MP_LINEINFO* lastLine = nullptr;
    for (const __MP_LINEINFO& line : laid->lineInfoVec) {
      const int end = LineEnd(line, chars);
      if (Empty(line) || end <= s) continue;
      lastLine = &line;
      left = started ? line.dStartPos : (s >= line.nFirstChar ? xOf(s, line.dStartPos) : line.dStartPos);
      started = true;
      // For records 8 to 12 on lines of 10, the first line ends at 10, short of e = 13, and is
      // marked to its end; the second stops the loop and is closed below at record 13.
      if (end >= e) break;
      // y grows downwards and a descent below the baseline is negative: baseline 100, ascent 20
      // and descent -5 give 80 to 105.
      const double top = line.dBaseLine - line.dAscent, bottom = line.dBaseLine - line.dDescent;
      rects.emplace_back(toViewX(left), toViewY(top), ToPoints(line.dEndPos - left), ToPoints(bottom - top));
    }
    if (!lastLine) continue;
    const double right = e >= chars ? lastLine->dEndPos : xOf(e, lastLine->dEndPos);
    const double top = lastLine->dBaseLine - lastLine->dAscent;
    const double bottom = lastLine->dBaseLine - lastLine->dDescent;
    rects.emplace_back(toViewX(left), toViewY(top), ToPoints(right - left), ToPoints(bottom - top));
  }
  return rects;
}

// ---- Selection

std::unique_ptr<QXKPageTextObject> QXKTXTFlow::hitTestByLine(const QXKDocPageData& page, Point S,
                                                             Point E) {
  // Walks down the lines, gathering rectangles and the record range from first up to, but without,
  // last. S is expected no lower than E; a drag from right to left is turned round when the
  // selection's first line also ends it.
  const QXKTXTPage* laid = pageOf(page);
  if (!laid) return nullptr;
  const int chars = laid->getCharCount();
  const auto& lines = laid->lineInfoVec;
  auto result = std::make_unique<QXKPageTextObject>();
  int first = -1, last = -1;
  bool begun = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const __MP_LINEINFO& line = lines[i];
    const double top = toViewY(line.dBaseLine - line.dAscent);
    const double bottom = toViewY(line.dBaseLine - line.dDescent);
    double nextTop = qx::ui::Screen::bounds().height();
    // Line records with one baseline share a row, so the next different baseline is sought. A line
    // owns the gap below it: with its bottom at 40 and the next top at 50, an end point at 45
    // still ends on it.
    for (size_t k = i + 1; k < lines.size(); ++k) {
      if (lines[k].dBaseLine != line.dBaseLine) {
        nextTop = toViewY(lines[k].dBaseLine - lines[k].dAscent);
        break;
      }
    }
    if (Empty(line)) continue;
    if (top > E.y) break;
    if (bottom <= S.y) continue;
    const int lineStart = std::max(0, line.nFirstChar), lineEnd = LineEnd(line, chars);
    int startChar = lineStart;
    double left = toViewX(line.dStartPos);
    const bool lastLine = E.y < nextTop;
    if (!begun) {
      begun = true;
      if (lastLine && S.x > E.x) std::swap(S, E);
      // Settles on the last character starting left of the point: with left edges 10, 20, 30 and a
      // start at 25, the one at 20.
      for (int c = lineStart; c < lineEnd; ++c)
        if (toViewX(laid->charInfoVec[c].dX) < S.x) startChar = c;
      if (startChar != lineStart) left = toViewX(laid->charInfoVec[startChar].dX);
      first = startChar;
    }
    int endChar = lineEnd;
    double right = toViewX(line.dEndPos);
    if (lastLine) {
      int passed = -1;
      // Walks back over characters that begin right of the end point; the last one passed is the
      // exclusive end. With left edges 10, 20, 30, 40 and an end at 25 that is the one at 30, so
      // 20 stays selected.
      for (int c = lineEnd - 1; c >= startChar; --c) {
        const __MP_CHARINFO& ch = laid->charInfoVec[c];
        // Line breaks and tabs end a line without ink: a selection may stop before them too.
        const bool canEnd = ch.bVisible || ch.chCode == ' ' || ch.chCode == '\t' ||
                            ch.chCode == '\n' || ch.chCode == '\r';
        if (!canEnd || toViewX(ch.dX) <= E.x) break;
        passed = c;
      }
      if (passed >= 0) {
        endChar = passed;
        right = toViewX(laid->charInfoVec[passed].dX);
      }
    }
    last = endChar;
    if (right - left > 0) result->textRectArray.emplace_back(left, top, right - left, bottom - top);
    if (lastLine) break;
  }
  if (first < 0) return nullptr;
  std::wstring text;
  // Inserted records are not copied. Lines skipped above for having no width can still lie in the
  // range, and their source characters are copied.
  for (int c = first; c < last && c < chars; ++c)
    if (!laid->charInfoVec[c].bGenerated) text += static_cast<wchar_t>(laid->charInfoVec[c].chCode);
  result->strContent = Utf8(text);
  return result;
}

std::unique_ptr<QXKPageTextObject> QXKTXTFlow::selectTextFromPageStart(const QXKDocPageData& page,
                                                                       Point end) {
  const QXKTXTPage* laid = pageOf(page);
  if (!laid || laid->lineInfoVec.empty()) return nullptr;
  const __MP_LINEINFO& line = laid->lineInfoVec.front();
  // A point on the baseline is above the line's bottom when the descent is negative, so
  // hitTestByLine does not skip the line.
  return hitTestByLine(page, Point(toViewX(line.dStartPos), toViewY(line.dBaseLine)), end);
}

std::unique_ptr<QXKPageTextObject> QXKTXTFlow::selectTextToPageEnd(const QXKDocPageData& page,
                                                                   Point start) {
  const QXKTXTPage* laid = pageOf(page);
  if (!laid || laid->lineInfoVec.empty()) return nullptr;
  const __MP_LINEINFO& line = laid->lineInfoVec.back();
  return hitTestByLine(page, start, Point(toViewX(line.dEndPos), toViewY(line.dBaseLine)));
}

std::unique_ptr<QXKPageTextObject> QXKTXTFlow::getWordByPoint(const QXKDocPageData& page, Point P,
                                                              Point* A, Point* B,
                                                              bool selectAll) {
  // Selects the whole page, or the run of like characters at P. A and B, where given, receive
  // points just inside the selection and are left alone when the result is null.
  const QXKTXTPage* laid = pageOf(page);
  if (!laid) return nullptr;
  const int chars = laid->getCharCount();
  auto result = std::make_unique<QXKPageTextObject>();
  auto lineRect = [](const __MP_LINEINFO& line) {
    const double top = toViewY(line.dBaseLine - line.dAscent);
    const double bottom = toViewY(line.dBaseLine - line.dDescent);
    return Rect(toViewX(line.dStartPos), top, ToPoints(line.dEndPos - line.dStartPos), bottom - top);
  };
  if (selectAll) {
    size_t n = 0;
    for (const __MP_LINEINFO& line : laid->lineInfoVec) {
      n += static_cast<size_t>(std::max(0, line.nCharCount));
      const Rect r = lineRect(line);
      if (r.width() > 0 && r.height() > 0) result->textRectArray.push_back(r);
    }
    if (result->textRectArray.empty()) return nullptr;
    const Rect& f = result->textRectArray.front();
    const Rect& l = result->textRectArray.back();
    // One point inside the edge, at half height: a rectangle at x 20, y 100 and height 24 gives
    // (21, 112).
    if (A) *A = Point(f.x() + 1, f.y() + f.height() / 2);
    if (B) *B = Point(l.maxX() - 1, l.y() + l.height() / 2);
    // The line counts are of records, which can outnumber the source characters, so the sum is
    // held to the text's length.
    result->strContent = Utf8(laid->pageContent.substr(0, std::min(n, laid->pageContent.size())));
    return result;
  }
  auto classOf = [](uint32_t c) {
    if (QXKDocEngineBuilder::isAlphaOrNumber(c)) return 1;
    if (QXKDocEngineBuilder::isPunct(c)) return 2;
    if (QXKDocEngineBuilder::isSpecial(c)) return 3;
    return 4;
  };
  for (const __MP_LINEINFO& line : laid->lineInfoVec) {
    const double top = toViewY(line.dBaseLine - line.dAscent);
    const double bottom = toViewY(line.dBaseLine - line.dDescent);
    if (Empty(line) || bottom <= P.y) continue;
    // Lines are taken from the top down, so a point in the gap between two lines selects nothing.
    if (top >= P.y) break;
    const int lineStart = std::max(0, line.nFirstChar), lineEnd = LineEnd(line, chars);
    if (lineStart >= lineEnd) break;
    int runStart = lineStart, runEnd = lineEnd - 1;
    double left = toViewX(line.dStartPos), right = toViewX(line.dEndPos);
    int cls = classOf(laid->charInfoVec[lineStart].chCode);
    for (int c = lineStart + 1; c < lineEnd; ++c) {
      const __MP_CHARINFO& ch = laid->charInfoVec[c];
      const int k = classOf(ch.chCode);
      // Left of the point a change of class moves the run's start; from the point on, the first
      // change ends it. In "ab,cd" with left edges 0, 10, 20, 30, 40 and the comma in another
      // class, 15 gives "ab" and 35 gives "cd".
      if (toViewX(ch.dX) < P.x) {
        if (k != cls) {
          runStart = c;
          left = toViewX(ch.dX);
          cls = k;
        }
      } else {
        if (k != cls) {
          runEnd = c - 1;
          right = toViewX(ch.dX);
          break;
        }
      }
    }
    if (right - left > 0 && bottom - top > 0) {
      result->textRectArray.emplace_back(left, top, right - left, bottom - top);
      if (A) *A = Point(left + 1, (top + bottom) / 2);
      if (B) *B = Point(right - 1, (top + bottom) / 2);
      std::wstring text;
      for (int c = runStart; c <= runEnd; ++c)
        text += static_cast<wchar_t>(laid->charInfoVec[c].chCode);
      result->strContent = Utf8(text);
    }
    break;
  }
  if (result->textRectArray.empty()) return nullptr;
  return result;
}
