// Selection on a laid-out EPUB page. The distiller decides what lies under a point and which
// text a drag covers; the word under a finger is decided here from the touched line, rebuilt
// from the text items whose boxes hold the finger's height: the touched character is the last
// one within the slop of the finger, and the selection spreads from it over characters of its
// class (letters and digits; or, for CJK and other text, anything but letters, digits, white
// space and punctuation), so a Chinese run stops at the nearest punctuation on the line.
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubSelectPage.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <mutex>

#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/IEPKBook.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XEKIID.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/IXEKText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPageDistiller.h"

// Helpers sit in a namespace of their own: the library's sources are compiled joined.
namespace epub_select {
namespace {

/// A chapter page held for one request: fetched and handed back under the EPUB lock, so no
/// other thread lays the chapter out or clears it meanwhile.
class HeldPage {
 public:
  HeldPage(IEPKBook* book, int chapter, int index) : lock_(QXKLock::sharedInstance().ePUBLock()) {
    chapter_ = book && index >= 1 ? book->GetChapter(chapter) : nullptr;
    if (!chapter_) return;
    object_ = chapter_->GetPage(static_cast<long>(index), nullptr);
    if (!object_) return;
    auto* face = static_cast<IXEKPage*>(object_->QueryInterface(XEK_IID_IXEKPage));
    if (face) page_ = CXPLPage::FromInterface(face);
    if (page_) {
      distiller_ =
          static_cast<CXPLPageDistiller*>(page_->QueryInterface(XEK_IID_IXEKPageDistiller));
    }
  }
  ~HeldPage() {
    if (object_) chapter_->AutoReleasePage(object_);
  }
  HeldPage(const HeldPage&) = delete;
  HeldPage& operator=(const HeldPage&) = delete;

  CXPLPage* page() const { return page_; }
  CXPLPageDistiller* distiller() const { return distiller_; }

 private:
  std::lock_guard<std::mutex> lock_;
  CEPKChapter* chapter_ = nullptr;
  CXPLObject* object_ = nullptr;
  CXPLPage* page_ = nullptr;
  CXPLPageDistiller* distiller_ = nullptr;
};

/// Page units per view point; false for an empty rectangle. The two ratios are single
/// precision, as the selection controller's points are.
bool ScaleOf(const qx::ui::Rect& pageRect, const qx::ui::Rect& viewRect, float* scale) {
  if (!(viewRect.width() > 0) || !(viewRect.height() > 0)) return false;
  const float w = static_cast<float>(pageRect.width() / viewRect.width());
  const float h = static_cast<float>(pageRect.height() / viewRect.height());
  *scale = static_cast<float>(std::min<double>(w, h));
  return *scale > 0 && std::isfinite(*scale);
}

__DK_POS ToPage(qx::ui::Point p, const qx::ui::Rect& pageRect, float scale) {
  return {pageRect.x() + p.x * scale, pageRect.y() + p.y * scale};
}

qx::ui::Point ToView(const __DK_POS& p, const qx::ui::Rect& pageRect, float scale) {
  return {(p.x - pageRect.x()) / scale, (p.y - pageRect.y()) / scale};
}

bool IsWhiteSpace(uint32_t c) { return c < 0x110000 && std::iswspace(static_cast<wint_t>(c)); }

bool SameClass(uint32_t c, bool alnum) {
  if (alnum) return QXKDocEngineBuilder::isAlphaOrNumber(c);
  return !QXKDocEngineBuilder::isAlphaOrNumber(c) && !IsWhiteSpace(c) &&
         !QXKDocEngineBuilder::isPunct(c);
}

__DK_POS Centre(const FixedTextInfo& t) {
  return {t.dLeft + (t.dRight - t.dLeft) / 2, t.dTop + (t.dBottom - t.dTop) / 2};
}

/// The character an end point of the distiller names, or false when its reference, unit or
/// text cannot be read. `hasText` is false for a visible unit without text.
bool CharacterAt(CXPLPage* page, const __DK_GREFELEMPOS& at, uint32_t* c, bool* hasText) {
  CXPLGraphicRef* ref = page->GetGraphicRefByID(at.refID);
  CXPLGraphicUnit* unit = ref ? ref->GetGraphicUnitObj() : nullptr;
  if (!unit || unit->GetInvisible()) return false;
  auto* text = static_cast<IXEKText*>(unit->QueryInterface(XEK_IID_IXEKText));
  *hasText = text != nullptr;
  if (!text) return true;
  XEK_TEXTCODE code;
  if (text->GetTextCodeByIndex(at.codeIndex, code) != 0 || !code.text || at.charIndex < 0 ||
      static_cast<size_t>(at.charIndex) >= std::wcslen(code.text))
    return false;
  *c = static_cast<uint32_t>(code.text[at.charIndex]);
  return true;
}

}  // namespace
}  // namespace epub_select

std::unique_ptr<QXKPageTextObject> QXKEPubSelectPage::getTextInfo(CXPLPageDistiller* distiller,
                                                                  const qx::ui::Rect& pageRect,
                                                                  float scale,
                                                                  const __DK_POS& start,
                                                                  const __DK_POS& end) {
  if (!distiller || !(scale > 0)) return nullptr;
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  const wchar_t* text = nullptr;
  unsigned length = 0;
  if (distiller->GetTextContentEx(start, end, XEK_TEXT_SELECTION_RAW, boxes, count, text, length,
                                  false, true, true) != 0)
    return nullptr;
  auto object = std::make_unique<QXKPageTextObject>();
  for (unsigned i = 0; boxes && i < count; ++i) {
    const __DK_BOX& b = boxes[i];
    object->textRectArray.emplace_back((b.x0 - pageRect.x()) / scale, (b.y0 - pageRect.y()) / scale,
                                       (b.x1 - b.x0) / scale, (b.y1 - b.y0) / scale);
    object->srcRectArray.emplace_back(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  }
  if (text && length > 0)
    object->strContent = QXKDocEngineBuilder::utf8String(std::wstring(text, length));
  return object;
}

std::vector<QXKEPubTextItem> QXKEPubSelectPage::pageTextItems(CXPLPage* page) {
  std::vector<QXKEPubTextItem> items;
  if (!page) return items;
  CXPLPageText pageText(page);
  IXEKTextEnumerator* units = pageText.GetPageTextContentEnumerator();
  if (!units) return items;
  while (units->MoveNext()) {
    IXEKTextCodeEnumerator* runs = units->GetTCEnum();
    if (!runs) continue;
    while (runs->MoveNext()) {
      __XEK_TEXTCODEINFO info;
      if (runs->Current(info) != 1 || !info.text || !*info.text) continue;
      QXKEPubTextItem item;
      item.box = info.box;
      item.text = info.text;
      // A run never measured has no character ends: it counts as one piece up to its box's end.
      if (info.ends) item.ends.assign(info.ends, info.ends + item.text.size());
      else item.ends.assign(item.text.size(), info.box.x1);
      items.push_back(std::move(item));
    }
    units->FreeTCEnum(runs);
  }
  CXPLPageText::FreePageTextContentEnumerator(units);
  return items;
}

std::vector<FixedTextInfo> QXKEPubSelectPage::lineAt(const std::vector<QXKEPubTextItem>& items,
                                                     double y) {
  std::vector<FixedTextInfo> line;
  for (const QXKEPubTextItem& item : items) {
    if (item.text.empty() || !(item.box.y0 < y && y < item.box.y1)) continue;
    for (size_t i = 0; i < item.text.size(); ++i) {
      FixedTextInfo ch;
      ch.wChar = static_cast<uint32_t>(item.text[i]);
      ch.dLeft = i == 0 ? item.box.x0 : item.ends[i - 1];
      ch.dRight = item.ends[i];
      ch.dTop = item.box.y0;
      ch.dBottom = item.box.y1;
      line.push_back(ch);
    }
  }
  return line;
}

size_t QXKEPubSelectPage::hitIndex(const std::vector<FixedTextInfo>& line, double x) {
  size_t hit = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i].dLeft - kSlop < x && x < line[i].dRight + kSlop) hit = i;
  return hit;
}

void QXKEPubSelectPage::wordAround(const std::vector<FixedTextInfo>& line, size_t h, bool alnum,
                                   size_t* first, size_t* last) {
  size_t s = h, e = h;
  while (s > 0 && epub_select::SameClass(line[s - 1].wChar, alnum)) --s;
  while (e + 1 < line.size() && epub_select::SameClass(line[e + 1].wChar, alnum)) ++e;
  *first = s;
  *last = e;
}

std::unique_ptr<QXKPageTextObject> QXKEPubSelectPage::hitTestByLine(
    int page, const qx::ui::Rect& pageRect, const qx::ui::Rect& viewRect, qx::ui::Point start,
    qx::ui::Point end, qx::ui::Point* outStart, qx::ui::Point* outEnd) {
  float scale = 0;
  if (!epub_select::ScaleOf(pageRect, viewRect, &scale)) return nullptr;
  epub_select::HeldPage held(book_, nChapter_, page);
  if (!held.distiller()) return nullptr;
  const __DK_POS a = epub_select::ToPage(start, pageRect, scale);
  const __DK_POS b = epub_select::ToPage(end, pageRect, scale);
  if (outStart) *outStart = epub_select::ToView(a, pageRect, scale);
  if (outEnd) *outEnd = epub_select::ToView(b, pageRect, scale);
  return getTextInfo(held.distiller(), pageRect, scale, a, b);
}

std::unique_ptr<QXKPageTextObject> QXKEPubSelectPage::getSelectAll(int page,
                                                                   const qx::ui::Rect& pageRect,
                                                                   const qx::ui::Rect& viewRect,
                                                                   qx::ui::Point* outStart,
                                                                   qx::ui::Point* outEnd) {
  float scale = 0;
  if (!epub_select::ScaleOf(pageRect, viewRect, &scale)) return nullptr;
  epub_select::HeldPage held(book_, nChapter_, page);
  if (!held.distiller()) return nullptr;
  const std::vector<QXKEPubTextItem> items = pageTextItems(held.page());
  __DK_POS a{0, 0}, b{0, 0};
  if (!items.empty()) {
    a = {items.front().box.x0, items.front().box.y0};
    b = {items.back().box.x1, items.back().box.y1};
  }
  if (outStart) *outStart = epub_select::ToView(a, pageRect, scale);
  if (outEnd) *outEnd = epub_select::ToView(b, pageRect, scale);
  return getTextInfo(held.distiller(), pageRect, scale, a, b);
}

std::unique_ptr<QXKPageTextObject> QXKEPubSelectPage::getWordByPointFixed(
    int page, const qx::ui::Rect& pageRect, const qx::ui::Rect& viewRect, qx::ui::Point point,
    qx::ui::Point* outStart, qx::ui::Point* outEnd) {
  float scale = 0;
  if (!epub_select::ScaleOf(pageRect, viewRect, &scale)) return nullptr;
  epub_select::HeldPage held(book_, nChapter_, page);
  CXPLPageDistiller* distiller = held.distiller();
  if (!distiller) return nullptr;
  const __DK_POS P = epub_select::ToPage(point, pageRect, scale);
  if (!distiller->CheckPointOnText(P)) return nullptr;
  __DK_GREFELEMPOS at, to;
  if (distiller->GetSelectionEndpoint(P, P, at, to, true) != 0) return nullptr;
  uint32_t c = 0;
  bool hasText = false;
  if (!epub_select::CharacterAt(held.page(), at, &c, &hasText)) return nullptr;
  bool alnum = false;
  if (hasText) {
    if (QXKDocEngineBuilder::isSpecial(c)) return nullptr;
    if (QXKDocEngineBuilder::isPunct(c)) {
      if (outStart) *outStart = point;
      if (outEnd) *outEnd = point;
      return getTextInfo(distiller, pageRect, scale, P, P);
    }
    alnum = QXKDocEngineBuilder::isAlphaOrNumber(c);
  }

  const std::vector<FixedTextInfo> line = lineAt(pageTextItems(held.page()), P.y);
  if (line.empty()) return nullptr;
  size_t first = 0, last = 0;
  wordAround(line, hitIndex(line, P.x), alnum, &first, &last);
  const __DK_POS a = epub_select::Centre(line[first]), b = epub_select::Centre(line[last]);
  if (outStart) *outStart = epub_select::ToView(a, pageRect, scale);
  if (outEnd) *outEnd = epub_select::ToView(b, pageRect, scale);
  return getTextInfo(distiller, pageRect, scale, a, b);
}
