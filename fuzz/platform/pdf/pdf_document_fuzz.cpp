// Any bytes as a PDF book: open, the first page's boxes and a render of it, its text (runs,
// whole-page selection, a search), the outline, and every page's annotations read as the PDF
// adapter reads them. Malformed books must give failure codes, never a crash or a leak.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/dpkannot.h"

namespace {

void ReadAnnots(IDPKDoc* doc, long pages) {
  for (int n = 1; n <= std::min(pages, 64L); ++n) {
    IDPKPage* page = doc->GetPage(n);
    if (!page) continue;
    IDPKAnnotList* list = page->GetAnnotList();
    for (int i = 0; list && i < list->GetAnnotCount(); ++i) {
      IDPKAnnotation* a = list->GetAnnotByIndex(i);
      if (!a) __builtin_trap();
      std::wstring text;
      std::string date;
      std::vector<double> values;
      std::vector<__DK_POS_D> points;
      __DPK_BOX box;
      a->GetType();
      a->GetKey();
      a->GetFlags();
      a->GetContents(&text);
      a->GetBoundingBox(&box);
      a->GetBorderWidth();
      a->GetDashArray(&values);
      if (a->GetColorArray(&values) > 4) __builtin_trap();
      if (IDPKAnnotation* m = a->QueryInterface(DPK_IID_MARKUP)) {
        m->GetAuthor(&text);
        m->GetCreationDate(&date);
        if (IDPKAnnotation* popup = m->GetPopup()) popup->GetParent();
      }
      if (IDPKAnnotation* p = a->QueryInterface(DPK_IID_POPUP)) p->GetParent();
      if (IDPKAnnotation* q = a->QueryInterface(DPK_IID_TEXTMARKUP))
        if (static_cast<size_t>(q->GetQuadArray(&values)) * 8 != values.size()) __builtin_trap();
      if (IDPKAnnotation* ink = a->QueryInterface(DPK_IID_INK))
        for (int s = 0; s < std::min(ink->GetInkCount(), 64); ++s) ink->GetInkByIndex(s, &points);
    }
    doc->ReleasePage(page, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = DPK_Initialize(L"/fuzz/") == 0;
  if (!started) __builtin_trap();
  IDPKDoc* doc = nullptr;
  if (DPK_CreateDoc(&doc) != 0 || !doc) __builtin_trap();
  if (DPKOpenDocBytes(doc, data, size) == DPKR_OK) {
    long pages = doc->GetPageCount();
    if (pages < 1) __builtin_trap();  // an opened book has pages
    ReadAnnots(doc, pages);
    doc->SetKitAnnotsHidden(size % 2 == 0);  // both ways of drawing the page
    IDPKPage* page = doc->GetPage(1);
    if (page) {
      double box[4];
      if (page->GetPageBBox(DPK_PAGEBOX_MEDIA, box) == DPKR_OK && box[2] > box[0] &&
          box[3] > box[1]) {
        // A small bitmap whatever the box says: the zoom fits the box into 64 x 64.
        double zoom = 64 / std::max(box[2] - box[0], box[3] - box[1]);
        std::vector<uint8_t> px(64 * 64 * 4, 255);
        __DK_BITMAPINFO bitmap;
        bitmap.lWidth = bitmap.lHeight = 64;
        bitmap.lStride = 64 * 4;
        bitmap.pbyData = px.data();
        __DK_RENDERINFO info;
        info.nPageNum = 1;
        info.pBitmap = &bitmap;
        info.x0 = box[0];
        info.y0 = box[1];
        info.x1 = box[2];
        info.y1 = box[3];
        info.dZoomX = info.dZoomY = zoom;
        doc->RenderPage(info, nullptr);
        for (size_t i = 3; i < px.size(); i += 4)
          if (px[i] != 255) __builtin_trap();  // the kit's pixels stay opaque
        std::vector<__DPK_RECT> rects;
        std::wstring text;
        page->GetTextContentEx({box[0], box[3]}, {box[2], box[1]}, DPK_TEXT_CHARS, true, &rects,
                               &text);
      }
      std::vector<__DPKTEXTINFO> runs;
      page->GetPageTextContentStream(&runs, 0);
      __DPK_SEARCHOPTION option;
      option.pText = L"e";
      std::vector<__DPK_SEARCHRESULT> hits;
      page->FindTextInPage(option, &hits);
      doc->ReleasePage(page, false);
    }
    if (IDPKOutline* outline = doc->GetOutline()) {
      __DPKOUTLINEITEMINFO item;
      int steps = 0;
      for (long ok = outline->GetOutlineNextItemInfo(0, &item, 0); ok == DPKR_OK && steps < 1000;
           ok = outline->GetOutlineNextItemInfo(item.index, &item, 1), ++steps)
        outline->GetOutlineDestPageNum(item.index);
    }
    std::wstring title, author;
    doc->GetDocMetaData(&title, &author);
  }
  DPK_DestroyDoc(&doc);
  return 0;
}
