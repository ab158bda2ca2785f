// Reflowed KTVF pages. A request carries the whole state of its page (start, end, render
// result); the strategy keeps nothing per page and lays the page out again whenever the
// structure's rows must be its own.
//
// Locking: the render lock is not recursive, so the public entry points take it once and the
// helpers named ...Locked and layOut expect it held. Queries of rows, boxes and text keep it
// from the re-layout to their last answer.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlow.h"

#include <algorithm>
#include <mutex>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlowPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/base/DKResult.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/XPLFlowRender.h"
#include "engine/structure/XPLFlowText.h"
#include "platform/ui/screen.h"

namespace {

constexpr int kSearchContext = 20;  // characters of context each side of a match
constexpr double kFontSizeLimit = 50.0;
constexpr double kNoPartialRows = 65536.0;  // only whole rows on a page
constexpr int kDefaultDPI = 96;
constexpr uint32_t kSmoothAll = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
constexpr XEK_DOCFONTSTYLEUSAGE_TYPE kAllFontUsage = -1;
// -17 is -1 with the bit of value 16 cleared, so it differs from kAllFontUsage in that one use.
constexpr XEK_DOCFONTSTYLEUSAGE_TYPE kFontUsageButColour = -17;  // the reader's colour wins

using RenderLock = std::lock_guard<std::mutex>;
std::mutex& renderLock() { return QXKLock::sharedInstance().renderPageLock(); }

// Null for a request of another kind, which the callers check before they read any flow position.
const QXKKTVFDocPageData* ktvfOf(const QXKDocPageData& page) {
  return dynamic_cast<const QXKKTVFDocPageData*>(&page);
}

// Both indexes have to be 0; element 0 of a later paragraph is not the origin.
bool IsOrigin(const __DK_FLOWPOSITION& p) { return p.nParaIndex == 0 && p.nElemIndex == 0; }

// Either index at its largest 32-bit value is enough to mark a position that lies past the text.
bool HasBeyond(const __DK_FLOWPOSITION& p) {
  return p.nParaIndex == static_cast<uint32_t>(-1) || p.nElemIndex == static_cast<uint32_t>(-1);
}

/// Spacing settings above 50 are percentages of the book's spacing unit (the spacing
/// control's scale), smaller ones the unit itself.
double SpacingOf(float setting) { return setting > 50 ? setting / 100.0 : setting; }

std::string Utf8(const wchar_t* text, size_t length) {
  return QXKDocEngineBuilder::utf8String(std::wstring(text, length));
}

}  // namespace

QXKKTVFFlow::QXKKTVFFlow(QXKKTVFEngine* engine, CXPLDocument* doc, IXEKStructureDoc* structDoc,
                         int totalPageNumber)
    : engine_(engine), doc_(doc), structDoc_(structDoc) {
  setNTotalNumber(totalPageNumber);
}

// Never below 1, so dividing by it can't enlarge a box and is always defined.
double QXKKTVFFlow::screenScale() {
  const double s = qx::ui::Screen::scale();
  return s > 1 ? s : 1;
}

// ---- Settings and options

void QXKKTVFFlow::applyReflowProperty() {
  RenderLock hold(renderLock());
  applyReflowPropertyLocked();
}

// Writes the current settings into the structure's display styles. Layout and drawing both call it
// first, so a changed setting reaches whichever of them runs next. The caller holds the render
// lock.
void QXKKTVFFlow::applyReflowPropertyLocked() {
  // An empty structure offers no styles to change and is left alone.
  IXEKStyleTable* table =
      structDoc_ && !structDoc_->IsEmpty() ? structDoc_->GetStyleTable() : nullptr;
  if (!table) return;
  QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
  table->SetFontSizeLimit(kFontSizeLimit, true);
  // Translates the setting's index to the engine's value: 1 becomes 2, 2 becomes 3 and 3 becomes
  // 1. A setting outside 0 to 3 gives 0.
  static const XEK_HYPHENLANG_TYPE kHyphenation[] = {0, 2, 3, 1};
  const int lang = s->nHyphenationLanguage;
  table->SetHyphenationLanguage(lang >= 0 && lang <= 3 ? kHyphenation[lang] : 0);
  table->SetDocumentFontUsage(s->textColor ? kFontUsageButColour : kAllFontUsage);
  const bool reset = s->lineSpace > 50 || s->paraSpace > 50;
  auto restyle = [&](IXEKPieceStyle* style) {
    if (!style) return;
    // The style is read first and written back whole, so fields not touched here keep their
    // values.
    __XEK_PIECETEXTSTYLE text;
    style->GetTextStyle(text);
    text.alpha = 255;
    // Without a chosen colour the text is opaque black. Colour parts between 0 and 1 are scaled
    // and cut, so 0.5 becomes 127.
    text.red = s->textColor ? static_cast<int32_t>(s->textColor->r() * 255) : 0;
    text.green = s->textColor ? static_cast<int32_t>(s->textColor->g() * 255) : 0;
    text.blue = s->textColor ? static_cast<int32_t>(s->textColor->b() * 255) : 0;
    if (s->textColor) text.alpha = static_cast<int32_t>(s->textColor->a() * 255);
    // kKeepSpacing leaves the style's own gap in place. Otherwise 150 is stored as 1.5, while 1.2
    // goes in as it is.
    if (s->lineSpace != kKeepSpacing) text.lineGap = SpacingOf(s->lineSpace);
    if (s->paraSpace != kKeepSpacing) text.paraSpacing = SpacingOf(s->paraSpace);
    style->SetTextStyle(text);
  };
  for (unsigned i = 0; i < table->GetStyleCount(); ++i) {
    // The reset has to come before the restyle; done the other way round it would throw away what
    // was just set.
    if (reset) table->ResetDisplayStyleByIndex(i);
    restyle(table->GetDisplayStyleByIndex(i));
  }
  if (reset) table->ResetDefaultDisplayStyle();
  restyle(table->GetDefaultDisplayStyle());
}

// Shared by the layout pass and the drawing pass: both need the same DPI, scale and row limit, or
// a page would break at different rows when measured and when drawn.
void QXKKTVFFlow::setBaseReflowRenderOption(__DK_FLOWRENDEROPTION* option, const __DK_BOX& paint) {
  QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
  option->nDevType = DK_OUTPUTDEV_BITMAP;
  option->nDPI = s->appDPI > 0 ? s->appDPI : kDefaultDPI;
  option->rcPaint = paint;
  const float clamped = std::clamp(dScale(), kMinScale, kMaxScale);
  // A scale outside the limits is corrected in the strategy and in the settings too, so the next
  // page and the next start do not meet the bad value again. Nothing is written when the scale was
  // already in range.
  if (clamped != dScale()) {
    setDScale(clamped);
    QXKSettingData::change([clamped](QXKSettingValues& v) { v.dScale = clamped; });
  }
  option->dScale = clamped;
  option->nSmoothFlag = kSmoothAll;
  option->dPartialRowLimit = kNoPartialRows;
  option->gamma.dTextGamma = 1.0;
}

// ---- Layout

long QXKKTVFFlow::layOut(const QXKDocPageData& page, const __DK_FLOWPOSITION& start, double anchor,
                         Direction direction, __DK_FLOWRENDERRESULT* result) {
  // Lays the page out without drawing and returns the engine's code, 0 for success. Afterwards the
  // structure holds this page's rows, which is what the queries for boxes, text and positions work
  // on. The caller holds the render lock.
  if (!structDoc_) return DKR_FAILED;
  // Pages must break where the drawn page breaks, whichever pass ran first.
  applyReflowPropertyLocked();
  __DK_BOX paint;
  int w = 0, h = 0;
  QXKDocEngineBuilder::getRenderPageSize(page.rcPage.size, &paint, &w, &h, 0);
  __DK_FLOWRENDEROPTION option;
  setBaseReflowRenderOption(&option, paint);
  // No device is set for this pass, so it must remain a layout only.
  option.bLayoutOnly = true;
  option.posStart = start;
  // The height at which the start position is put: the top edge for a page read forwards, the
  // bottom edge for one laid out backwards.
  option.dStartOffset = anchor;
  option.nAlignMode =
      direction == kForward ? DK_FLOWALIGN_REACHINSIDE : DK_FLOWALIGN_STARTINSIDE;
  return structDoc_->Render(option, *result);
}

// A position without a place on the fixed pages leaves the request's old number standing instead
// of storing -1.
void QXKKTVFFlow::setFixedPage(QXKDocPageData* page, const __DK_FLOWPOSITION& pos) {
  const int number = pageNumberLocked(pos);
  if (number > 0) page->nPageNumber = number;
}

int QXKKTVFFlow::getPageNumberFromReflowPos(const __DK_FLOWPOSITION& pos) {
  // The fixed pages' flow map shares the structure's paragraph cache with layouts.
  RenderLock hold(renderLock());
  return pageNumberLocked(pos);
}

// Answers -1 when there is no structure or the position has no fixed place. Callers that already
// hold the lock use this form, since the public one would take it a second time.
int QXKKTVFFlow::pageNumberLocked(const __DK_FLOWPOSITION& pos) {
  if (!structDoc_) return -1;
  unsigned number = 1;
  __DK_POS point;
  if (structDoc_->GetFixedPosition(pos, number, point) != 0) return -1;
  return static_cast<int>(number);
}

// Prepares the styles, paints the reader's background, draws the text over it and records in the
// request where the page ended. On failure the request's positions and render result stay as they
// were and the buffer frees itself.
std::unique_ptr<uint8_t[]> QXKKTVFFlow::getPageImageBytes(QXKDocPageData* page, int* width,
                                                          int* height) {
  *width = *height = 0;
  auto* ktvf = dynamic_cast<QXKKTVFDocPageData*>(page);
  if (!ktvf || !structDoc_) return nullptr;
  RenderLock hold(renderLock());
  // Kept aside because this is the start the request shall still have afterwards, whatever first
  // row the engine reports.
  const __DK_FLOWPOSITION start = ktvf->posStart;
  applyReflowPropertyLocked();
  __DK_BOX paint;
  int w = 0, h = 0;
  QXKDocEngineBuilder::getRenderPageSize(ktvf->rcPage.size, &paint, &w, &h, 0);
  // Stops before the allocation when the view has no pixels.
  if (w <= 0 || h <= 0) return nullptr;
  // Widened to size_t before multiplying, so a large view does not overflow int.
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
  if (!pixels) return nullptr;
  QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
  // The background must fill the buffer before the render, both because its bytes are
  // uninitialised and because the text goes on top.
  QXKDocEngineBuilder::setEnvironmentBackgroundImageData(pixels.get(), w, h, size,
                                                         s->backgroundColor, s->backgroundImage,
                                                         s->bStretch);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = w;
  bitmap.height = h;
  bitmap.format = DK_BITMAP_OPAQUE;
  bitmap.rowBytes = 4 * w;
  bitmap.pixels = pixels.get();
  __DK_FLOWRENDEROPTION option;
  setBaseReflowRenderOption(&option, paint);
  // Taken from the option after it is filled in, so bitmap and layout share one DPI, fallback
  // included.
  bitmap.resolution = option.nDPI;
  option.pDevice = &bitmap;
  option.posStart = start;
  option.dStartOffset = paint.y0;
  option.nAlignMode = DK_FLOWALIGN_REACHINSIDE;
  option.bLayoutOnly = false;
  __DK_FLOWRENDERRESULT result;
  if (structDoc_->Render(option, result) != 0) return nullptr;
  ktvf->renderResult = result;
  ktvf->posStart = start;
  // The page's end is exclusive: it is the position where the next page starts.
  ktvf->posEnd = result.posEnd;
  setFixedPage(ktvf, start);
  *width = w;
  *height = h;
  return pixels;
}

qx::ui::ImagePtr QXKKTVFFlow::getPageImage(QXKDocPageData* page) {
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> pixels = getPageImageBytes(page, &w, &h);
  if (!pixels) return nullptr;
  // getPageImageBytes has taken and released the lock by now. Taking it before that call would
  // lock the same mutex twice on one thread.
  RenderLock hold(renderLock());
  return QXKDocEngineBuilder::generateBMPDatafromBytes(std::move(pixels), 0, 0, w, h);
}

// Moves a request from a point on a fixed page to a flow page around that point. The point's text
// is put a third of the view's height down, so some text before it shows as well. Nothing is
// drawn; the request receives the new range and its page number.
void QXKKTVFFlow::getPageImageByPoint(QXKDocPageData* page, qx::ui::Point p) {
  auto* ktvf = dynamic_cast<QXKKTVFDocPageData*>(page);
  if (!ktvf || !structDoc_ || ktvf->nPageNumber < 1) return;
  RenderLock hold(renderLock());
  __DK_FLOWPOSITION start;
  if (structDoc_->GetFlowPosition(static_cast<unsigned>(ktvf->nPageNumber), __DK_POS{p.x, p.y},
                                  start) != 0)
    return;
  __DK_FLOWRENDERRESULT result;
  if (layOut(*ktvf, start, ktvf->rcPage.height() / 3, kForward, &result) != 0) return;
  ktvf->renderResult = result;
  // Here the layout's own start is stored, because the rows above the touched position belong to
  // the page too.
  ktvf->posStart = result.posStart;
  ktvf->posEnd = result.posEnd;
  setFixedPage(ktvf, ktvf->posStart);
}

// Builds a new request for the page before (0), after (1), the same page (2) or the page at a
// fixed number (3), and leaves the one passed in unchanged. Null means an end of the book, an
// unknown action or a failed layout.
std::unique_ptr<QXKDocPageData> QXKKTVFFlow::getDocPageDatafrom(const QXKDocPageData& page,
                                                                int action) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  if (!ktvf || !structDoc_) return nullptr;
  __DK_BOX paint;
  int w = 0, h = 0;
  QXKDocEngineBuilder::getRenderPageSize(page.rcPage.size, &paint, &w, &h, 0);
  __DK_FLOWPOSITION start;
  double anchor = paint.y0;
  Direction direction = kForward;
  switch (action) {
    case 0:
      // Nothing to lay out before the book's start.
      if (IsOrigin(ktvf->posStart) || ktvf->renderResult->bDocBegin) return nullptr;
      // The current first position is set on the bottom edge and rows are filled upwards, so the
      // previous page ends exactly where this one begins.
      start = ktvf->posStart;
      anchor = paint.y1;
      direction = kBackward;
      break;
    case 1:
      if (ktvf->renderResult->bDocEnd) return nullptr;
      // Because the end is exclusive, continuing from it neither repeats nor skips an element.
      start = ktvf->posEnd;
      break;
    case 2:
      // Laying out the same start again finds the page's new end after the view or the settings
      // have changed.
      start = ktvf->posStart;
      break;
    case 3:
      if (page.nPageNumber < 1 ||
          structDoc_->GetFlowPosition(static_cast<unsigned>(page.nPageNumber), start) != 0)
        return nullptr;
      break;
    default:
      return nullptr;
  }
  RenderLock hold(renderLock());
  __DK_FLOWRENDERRESULT result;
  if (layOut(page, start, anchor, direction, &result) != 0) return nullptr;
  // The plain cast rests on the copy having the same type as the request, which ktvfOf has checked
  // above.
  std::unique_ptr<QXKDocPageData> copy = page.initWithPageData();
  auto* out = static_cast<QXKKTVFDocPageData*>(copy.get());
  out->renderResult = result;
  // The same page keeps the start it was asked for, wherever the layout put its first row.
  out->posStart = action == 2 ? ktvf->posStart : result.posStart;
  out->posEnd = result.posEnd;
  setFixedPage(out, out->posStart);
  return copy;
}

// Without a flow request there is no known end, so paging is allowed and getDocPageDatafrom is
// left to refuse it.
bool QXKKTVFFlow::canPageNext(const QXKDocPageData& page) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  return !ktvf || !ktvf->renderResult->bDocEnd;
}

bool QXKKTVFFlow::canPagePrevious(const QXKDocPageData& page) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  return !ktvf || !ktvf->renderResult->bDocBegin;
}

bool QXKKTVFFlow::switchStrategy(QXKDocPageData* page) {
  if (auto* ktvf = dynamic_cast<QXKKTVFDocPageData*>(page)) {
    // The flow positions already belong to this request; only its fixed page number is brought up
    // to date. The answer is true in either case.
    RenderLock hold(renderLock());
    setFixedPage(ktvf, ktvf->posStart);
  }
  return true;
}

// Lays out a request's page again from its own start, so the structure's rows are that page's when
// it is queried. The lock must stay held from here to the last query, or another layout could
// replace the rows in between.
bool QXKKTVFFlow::reRenderLocked(const QXKDocPageData& page, __DK_FLOWRENDERRESULT* result) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  if (!ktvf || !structDoc_) return false;
  __DK_BOX paint;
  int w = 0, h = 0;
  QXKDocEngineBuilder::getRenderPageSize(page.rcPage.size, &paint, &w, &h, 0);
  return layOut(page, ktvf->posStart, paint.y0, kForward, result) == 0;
}

// ---- Search

void QXKKTVFFlow::searchingFor(QXKDictionary* request) {
  // One step of a search through the flow: reads the position to go on from, searches there, and
  // writes back the results and the position for the next call.
  if (!request || !structDoc_) return;
  auto read = [&](const char* key) -> uint32_t {
    auto it = request->find(key);
    // A missing key counts as 0, so a request without a position starts at the beginning of the
    // book.
    return it == request->end() ? 0 : static_cast<uint32_t>(it->second.integer());
  };
  auto title = request->find("title");
  const std::wstring text =
      QXKDocEngine::wideString(title == request->end() ? "" : title->second.string());
  __XEK_SEARCHOPTION option;
  option.text = text.c_str();
  option.contextLength = kSearchContext;
  __DK_FLOWPOSITION pos;
  pos.nParaIndex = read("para");
  pos.nElemIndex = read("elem");
  QXKArray found;
  std::vector<int> pages;
  __DK_FLOWPOSITION next = pos, pageOf = pos;
  long rc;
  {
    // The search builds paragraphs with the structure that layouts use; the delegate is asked
    // only after the lock is given back.
    RenderLock hold(renderLock());
    const __XEK_FLOWSEARCHRESULT* results = nullptr;
    unsigned count = 0;
    rc = structDoc_->FindTextInParagraph(option, pos, results, count);
    // Taken over after the call, so when there are no hits the position that goes back is pos as
    // the search left it.
    next = pageOf = pos;
    for (unsigned i = 0; rc == 0 && i < count; ++i) {
      const __XEK_FLOWSEARCHRESULT& r = results[i];
      std::wstring context = r.pszContext ? r.pszContext : L"";
      int begin = static_cast<int>(r.nMatchOffset);
      const int length = static_cast<int>(r.nMatchLength);
      // A context cut at its full length on a side says there was more text that side.
      const bool more = static_cast<int>(context.size()) - (begin + length) >= kSearchContext;
      // A match at offset 20 moves to 23 behind the dots; one at offset 7 stays, as its context
      // was not cut on that side.
      if (begin == kSearchContext) {
        context = L"..." + context;
        begin += 3;
      }
      if (more) context += L"...";
      QXKDictionary entry;
      entry["contentText"] = Utf8(context.c_str(), context.size());
      entry["matchbegin"] = begin;
      entry["matchlength"] = length;
      entry["para"] = static_cast<long long>(r.posStart.nParaIndex);
      entry["elem"] = static_cast<long long>(r.posStart.nElemIndex);
      entry["endPara"] = static_cast<long long>(r.posEnd.nParaIndex);
      entry["endElem"] = static_cast<long long>(r.posEnd.nElemIndex);
      // Kept in step with the found entries, so pages[i] belongs to found[i] when the catalog
      // texts are filled in.
      pages.push_back(pageNumberLocked(r.posStart));
      entry["page"] = static_cast<long long>(pages.back());
      found.push_back(std::move(entry));
      // The next step resumes behind the last hit and so does not find it again, while the page
      // reported is the one where that hit begins.
      next = r.posEnd;
      pageOf = r.posStart;
    }
    // The context strings were copied into the entries, so the results can be freed here.
    if (results) structDoc_->FreeFindTextResult(results, count);
    // One more number is added even without hits, so pages.back() below always has something to
    // return.
    pages.push_back(pageNumberLocked(pageOf));
  }
  // A refused search ends it just as reaching the end does; otherwise a caller looping until
  // "isEnd" would ask again and again.
  if (rc == XPLR_FLOWSEARCH_END || rc == XPLR_FLOWSEARCH_REFUSED) (*request)["isEnd"] = true;
  // The lock is free at this point, so a delegate that calls back into this strategy does not
  // block on it.
  if (QXKDocStrategyDelegate* delegate = docEngineDelegate())
    for (size_t i = 0; i < found.size(); ++i)
      found[i]["catalogInfo"] = delegate->getCatalogTextByNumber(pages[i]);
  (*request)["para"] = static_cast<long long>(next.nParaIndex);
  (*request)["elem"] = static_cast<long long>(next.nElemIndex);
  (*request)["page"] = static_cast<long long>(pages.back());
  (*request)["searchResultsArray"] = std::move(found);
}

std::vector<qx::ui::Rect> QXKKTVFFlow::getRectsfromPosition(const QXKDictionary& range,
                                                            const QXKDocPageData& current) {
  // Takes the four keys searchingFor puts into an entry and returns the boxes of that range on the
  // given page, in view points. The list is empty when the page can't be laid out.
  std::vector<qx::ui::Rect> rects;
  if (!structDoc_ || !ktvfOf(current)) return rects;
  auto read = [&](const char* key) -> uint32_t {
    auto it = range.find(key);
    return it == range.end() ? 0 : static_cast<uint32_t>(it->second.integer());
  };
  __DK_FLOWPOSITION start, end;
  start.nParaIndex = read("para");
  start.nElemIndex = read("elem");
  end.nParaIndex = read("endPara");
  end.nElemIndex = read("endElem");
  const double s = screenScale();
  RenderLock hold(renderLock());
  __DK_FLOWRENDERRESULT laid;
  if (!reRenderLocked(current, &laid)) return rects;
  __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  if (structDoc_->GetElemRects(start, end, boxes, count) != 0) return rects;
  for (unsigned i = 0; i < count; ++i) {
    const __DK_BOX& b = boxes[i];
    // Boxes come in device pixels: an x of 300 on a screen of scale 3 is view point 100.
    rects.emplace_back(b.x0 / s, b.y0 / s, (b.x1 - b.x0) / s, (b.y1 - b.y0) / s);
  }
  structDoc_->FreeElemRects(boxes);
  return rects;
}

// ---- Selection

std::unique_ptr<QXKPageTextObject> QXKKTVFFlow::textObjectLocked(__DK_FLOWPOSITION start,
                                                                 __DK_FLOWPOSITION end, double s,
                                                                 bool stepBack) {
  // Collects boxes, text and references for a range in the rows laid out last, so the caller must
  // have laid out the page under the lock it still holds. The end is exclusive for boxes and text.
  auto object = std::make_unique<QXKPageTextObject>();
  __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  if (structDoc_->GetElemRects(start, end, boxes, count) == 0) {
    for (unsigned i = 0; i < count; ++i) {
      const __DK_BOX& b = boxes[i];
      // Boxes without width would show up as empty marks in the selection.
      if (b.x1 - b.x0 == 0) continue;
      object->textRectArray.emplace_back(b.x0 / s, b.y0 / s, (b.x1 - b.x0) / s,
                                         (b.y1 - b.y0) / s);
    }
    structDoc_->FreeElemRects(boxes);
  }
  const wchar_t* text = nullptr;
  unsigned length = 0;
  if (structDoc_->GetTextContent(start, end, text, length) == 0 && text) {
    object->strContent = Utf8(text, length);
    structDoc_->FreeTextContent(text);
  }
  // Stepping back turns the exclusive end into the last selected element for the reference. It
  // comes after boxes and text because those still need the exclusive end. An answer of 1 resets
  // the end to the default position.
  if (stepBack && structDoc_->GetPreviousFlowPosition(end) == 1) end = __DK_FLOWPOSITION();
  QXKRefContentObject ref;
  auto refPos = [&](const __DK_FLOWPOSITION& p) -> std::optional<QXKRefPosObject> {
    // A reference keeps the fixed page place and the flow position side by side; without a fixed
    // place that end stays empty.
    unsigned number = 1;
    __DK_GREFELEMPOS gref;
    if (structDoc_->GetFixedPosition(p, number, gref) != 0) return std::nullopt;
    const unsigned index = engine_ ? engine_->getRefElemObjIndex(gref, static_cast<int>(number)) : 0;
    return QXKRefPosObject(static_cast<uint32_t>(gref.refID), number, index, p.nParaIndex,
                           p.nElemIndex);
  };
  ref.startPos = refPos(start);
  ref.endPos = refPos(end);
  object->refContent = ref;
  return object;
}

// Scales the drag to device pixels, lays the page out again and asks the structure for the range
// between the two points. On the book's last page the range is then corrected for a drag that
// leaves the text.
std::unique_ptr<QXKPageTextObject> QXKKTVFFlow::hitTestByLine(const QXKDocPageData& page,
                                                              qx::ui::Point from,
                                                              qx::ui::Point to) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  if (!ktvf || !structDoc_) return nullptr;
  const double s = screenScale();
  const __DK_POS a{from.x * s, std::min(from.y, to.y) * s};
  const __DK_POS b{to.x * s, std::max(from.y, to.y) * s};
  RenderLock hold(renderLock());
  __DK_FLOWRENDERRESULT laid;
  if (!reRenderLocked(page, &laid)) return nullptr;
  __DK_FLOWPOSITION start, end;
  if (structDoc_->GetSelectionPosition(a, b, start, end) != 0) return nullptr;
  if (ktvf->renderResult->bDocEnd) {
    // Dragged past the book's last line: the selection ends at its last character. The
    // structure answers a point beyond the text with -1 or with the element nearest to it,
    // so a point below the last row counts as beyond too.
    QXKKTVFFlowPage flowPage(laid, structDoc_);
    flowPage.setBDocEnd(true);
    const std::vector<KTVFLineInfo>& rows = flowPage.lines();
    // Rows reach down to the last one's top plus its height: with a row at 900 that is 40 high, a
    // point at 950 is below the text.
    const bool below =
        !rows.empty() && b.y > rows.back().rcRow.y() + rows.back().rcRow.height();
    if (HasBeyond(start) || HasBeyond(end) || below) {
      __DK_FLOWPOSITION last;
      // A page without a last element has nothing to select.
      if (!flowPage.getLastElem(&last, nullptr)) return nullptr;
      // A start past the text falls back to the last character, so at least that one is selected.
      if (HasBeyond(start)) start = last;
      if (HasBeyond(end) || below) {
        // Ends are exclusive here: just after the last character, inside its paragraph.
        end = last;
        end.nElemIndex += 1;
      }
    }
  }
  // The end is exclusive here, so the reference has to step back to the element before it.
  return textObjectLocked(start, end, s, true);
}

// Finds the box of the page's first element and drags from its top left corner to the given point
// by way of hitTestByLine.
std::unique_ptr<QXKPageTextObject> QXKKTVFFlow::selectTextFromPageStart(const QXKDocPageData& page,
                                                                        qx::ui::Point end) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  if (!ktvf || !structDoc_ || !doc_) return nullptr;
  __DK_BOX first;
  {
    // The lock is confined to this block because hitTestByLine takes it again; calling that with
    // the lock held would lock one mutex twice.
    RenderLock hold(renderLock());
    __DK_FLOWRENDERRESULT laid;
    if (!reRenderLocked(page, &laid)) return nullptr;
    // One step past the start makes a range of a single element, whose first box is the corner
    // looked for.
    __DK_FLOWPOSITION after = ktvf->posStart;
    structDoc_->GetNextFlowPosition(after);
    __DK_BOX* boxes = nullptr;
    unsigned count = 0;
    if (structDoc_->GetElemRects(ktvf->posStart, after, boxes, count) != 0 || count == 0) {
      if (boxes) structDoc_->FreeElemRects(boxes);
      return nullptr;
    }
    // Copied out before the boxes are freed.
    first = boxes[0];
    structDoc_->FreeElemRects(boxes);
  }
  const double s = screenScale();
  // Divided by the scale because hitTestByLine expects view points and multiplies by it again.
  return hitTestByLine(page, qx::ui::Point(first.x0 / s, first.y0 / s), end);
}

// The mirror of selectTextFromPageStart: the drag ends at the bottom right corner of the page's
// last element.
std::unique_ptr<QXKPageTextObject> QXKKTVFFlow::selectTextToPageEnd(const QXKDocPageData& page,
                                                                    qx::ui::Point start) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  if (!ktvf || !structDoc_ || !doc_) return nullptr;
  __DK_BOX first;
  {
    RenderLock hold(renderLock());
    __DK_FLOWRENDERRESULT laid;
    if (!reRenderLocked(page, &laid)) return nullptr;
    // The page's end is exclusive, so its last element is the one before it.
    __DK_FLOWPOSITION before = ktvf->posEnd;
    structDoc_->GetPreviousFlowPosition(before);
    __DK_BOX* boxes = nullptr;
    unsigned count = 0;
    if (structDoc_->GetElemRects(before, ktvf->posEnd, boxes, count) != 0 || count == 0) {
      if (boxes) structDoc_->FreeElemRects(boxes);
      return nullptr;
    }
    first = boxes[0];
    structDoc_->FreeElemRects(boxes);
  }
  const double s = screenScale();
  return hitTestByLine(page, start, qx::ui::Point(first.x1 / s, first.y1 / s));
}

// Lays the page out, takes the whole page or the text at the point from its rows, and builds the
// text object. The positions found include their last element, while boxes and text need the end
// one further, so both forms are kept.
std::unique_ptr<QXKPageTextObject> QXKKTVFFlow::getWordByPoint(const QXKDocPageData& page,
                                                               qx::ui::Point p,
                                                               qx::ui::Point* startPoint,
                                                               qx::ui::Point* endPoint,
                                                               bool selectAll) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  if (!ktvf || !structDoc_) return nullptr;
  const double s = screenScale();
  RenderLock hold(renderLock());
  __DK_FLOWRENDERRESULT laid;
  if (!reRenderLocked(page, &laid)) return nullptr;
  __DK_FLOWPOSITION start, end;
  qx::ui::Point a, b;
  {
    QXKKTVFFlowPage flowPage(laid, structDoc_);
    if (selectAll) {
      if (!flowPage.getSelectAll(&start, &end, &a, &b)) return nullptr;
    } else if (!flowPage.getSentenceByPoint(qx::ui::Point(p.x * s, p.y * s), nullptr, &start,
                                            &end, &a, &b)) {
      return nullptr;
    }
  }
  // The inclusive end is saved before it is moved; the reference below is made from it.
  const __DK_FLOWPOSITION found = end;
  if (selectAll) {
    structDoc_->GetNextFlowPosition(end);  // an answer of 1 keeps the end
  } else {
    // The exclusive end stays in the same paragraph: a last element of 7 becomes 8.
    end.nElemIndex += 1;
  }
  if (startPoint) *startPoint = qx::ui::Point(a.x / s, a.y / s);
  if (endPoint) *endPoint = qx::ui::Point(b.x / s, b.y / s);
  // No step back is asked for, because the reference's end is replaced below with the saved
  // element.
  std::unique_ptr<QXKPageTextObject> object = textObjectLocked(start, end, s, false);
  // The reference needs the start's fixed place; its end is the range's last element.
  if (!object->refContent || !object->refContent->startPos) {
    // Without a fixed place for the start the reference as a whole is dropped; the text and its
    // boxes are still returned.
    object->refContent.reset();
  } else {
    unsigned number = 1;
    __DK_GREFELEMPOS gref;
    if (structDoc_->GetFixedPosition(found, number, gref) == 0)
      object->refContent->endPos = QXKRefPosObject(
          static_cast<uint32_t>(gref.refID), number,
          engine_ ? engine_->getRefElemObjIndex(gref, static_cast<int>(number)) : 0,
          found.nParaIndex, found.nElemIndex);
    else
      object->refContent->endPos.reset();
  }
  return object;
}

// ---- Annotations

std::unique_ptr<QXKAnnotationObjects> QXKKTVFFlow::getAnnObjectsfromPage(const QXKDocPageData& page) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  QXKDataBase* db = QXKDataBase::sharedDatabase();
  if (!ktvf || !db) return nullptr;
  // The range comes from the request's stored result, so neither a new layout nor the lock is
  // needed.
  const __DK_FLOWRENDERRESULT& r = *ktvf->renderResult;
  return db->getAnnotationsfromRange(r.posStart.nParaIndex, r.posStart.nElemIndex,
                                     r.posEnd.nParaIndex, r.posEnd.nElemIndex);
}

std::vector<qx::ui::Rect> QXKKTVFFlow::getRectsfromRefContent(const QXKRefPosObject& from,
                                                              const QXKRefPosObject& to,
                                                              const QXKDocPageData& page) {
  // Cuts the reference's range to the page as it is laid out now and returns the boxes of what
  // remains, in view points. A range that misses the page gives an empty list.
  std::vector<qx::ui::Rect> rects;
  if (!ktvfOf(page) || !structDoc_) return rects;
  const double s = screenScale();
  RenderLock hold(renderLock());
  __DK_FLOWRENDERRESULT laid;
  if (!reRenderLocked(page, &laid)) return rects;
  // Clipped to the page as laid out now; the range's end is inclusive, the page's exclusive.
  const __DK_FLOWPOSITION& first = laid.posStart;
  const __DK_FLOWPOSITION& past = laid.posEnd;
  __DK_FLOWPOSITION start, end;
  start.nParaIndex = from.nParaIndex;
  start.nElemIndex = from.nParaElemIndex;
  // With a page that starts at paragraph 4, element 10, a range from paragraph 3 begins at the
  // page's start, and one from paragraph 4, element 2 begins at element 10.
  if (from.nParaIndex < first.nParaIndex) start = first;
  else if (from.nParaIndex == first.nParaIndex)
    start.nElemIndex = std::max(from.nParaElemIndex, first.nElemIndex);
  end.nParaIndex = to.nParaIndex;
  // One is added because the reference names its last element, while the box query stops before
  // its end.
  end.nElemIndex = to.nParaElemIndex + 1;
  // A range running past the page stops at the page's end; within the same paragraph the smaller
  // element index wins.
  if (to.nParaIndex > past.nParaIndex) end = past;
  else if (to.nParaIndex == past.nParaIndex)
    end.nElemIndex = std::min(end.nElemIndex, past.nElemIndex);
  const auto before = [](const __DK_FLOWPOSITION& a, const __DK_FLOWPOSITION& b) {
    return a.nParaIndex < b.nParaIndex ||
           (a.nParaIndex == b.nParaIndex && a.nElemIndex < b.nElemIndex);
  };
  // Paragraphs are compared first, elements only within the same one. A range that ends in
  // paragraph 2 on a page starting at 4 has its end before its start and leaves here.
  if (!before(start, end)) return rects;
  __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  if (structDoc_->GetElemRects(start, end, boxes, count) != 0) return rects;
  for (unsigned i = 0; i < count; ++i) {
    const __DK_BOX& b = boxes[i];
    // Boxes without width are skipped, as for a selection.
    if (b.x1 - b.x0 == 0) continue;
    rects.emplace_back(b.x0 / s, b.y0 / s, (b.x1 - b.x0) / s, (b.y1 - b.y0) / s);
  }
  structDoc_->FreeElemRects(boxes);
  return rects;
}

// Finds where one element stands on the page as laid out now. The answer is false when the page
// does not hold it, and the rectangle is then left untouched.
bool QXKKTVFFlow::getRectfromAnn(uint32_t para, uint32_t elem, const QXKDocPageData& page,
                                 qx::ui::Rect* rc) {
  const QXKKTVFDocPageData* ktvf = ktvfOf(page);
  if (!ktvf || !structDoc_ || !rc) return false;
  const double s = screenScale();
  RenderLock hold(renderLock());
  __DK_FLOWRENDERRESULT laid;
  if (!reRenderLocked(page, &laid)) return false;
  // Reads the rows of the layout just made, so the lock stays held until the position has been
  // found.
  QXKKTVFFlowPage flowPage(laid, structDoc_);
  qx::ui::Rect r;
  if (!flowPage.getPosbyParaIndexElemIndex(para, elem, &r)) return false;
  *rc = qx::ui::Rect(r.x() / s, r.y() / s, r.width() / s, r.height() / s);
  return true;
}
