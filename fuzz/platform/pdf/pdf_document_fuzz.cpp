// Any bytes as a PDF book: open, the first page's boxes and a render of it, its text (runs,
// whole-page selection, a search) and the outline, as the PDF adapter uses them. Malformed
// books must give failure codes, never a crash or a leak.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/pdf/dpkdoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = DPK_Initialize(L"/fuzz/") == 0;
  if (!started) __builtin_trap();
  IDPKDoc* doc = nullptr;
  if (DPK_CreateDoc(&doc) != 0 || !doc) __builtin_trap();
  if (DPKOpenDocBytes(doc, data, size) == DPKR_OK) {
    long pages = doc->GetPageCount();
    if (pages < 1) __builtin_trap();  // an opened book has pages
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
