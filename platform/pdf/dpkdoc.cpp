// The PDF document over MuPDF. Design note: MuPDF reports failure by longjmp (fz_try), which
// must never cross a C++ frame holding an object with a destructor. Every MuPDF call therefore
// sits in a small noinline helper below that holds only plain values; the C++ side (cache,
// outline table, text) is built from what the helpers hand back. A page's structured text is
// read once into plain lines of characters with boxes in page space, so selection and search
// run without MuPDF at all.
//
// MuPDF's page space is the shown page with y downwards from its top-left; ours is the shown
// page with y upwards, its bottom-left corner where the unrotated box has its own. One flip F
// takes MuPDF's page space to ours, so an unrotated page's page space is its user space and
// positions stored for such pages keep their meaning.
#include "platform/pdf/dpkdoc.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <set>

#include "platform/pdf/dpkannot.h"
#include "platform/pdf/dpktext.h"

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the kit's pixels are blue, green, red, unused");

std::atomic<int> g_maxSide{8192};
std::atomic<int64_t> g_maxPixels{32LL * 1000 * 1000};

// ---- MuPDF helpers: plain values only (see the note above) ----

__attribute__((noinline)) pdf_document* OpenPath(fz_context* ctx, const char* path) {
  pdf_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) { doc = pdf_open_document(ctx, path); }
  fz_catch(ctx) { doc = nullptr; }
  return doc;
}

__attribute__((noinline)) pdf_document* OpenBytes(fz_context* ctx, const unsigned char* data,
                                                  size_t size) {
  pdf_document* doc = nullptr;
  fz_stream* stm = nullptr;
  fz_var(doc);
  fz_var(stm);
  fz_try(ctx) {
    stm = fz_open_memory(ctx, data, size);
    doc = pdf_open_document_with_stream(ctx, stm);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) { doc = nullptr; }
  return doc;
}

enum { kAuthFailed = 0, kAuthOpened = 1, kAuthRefused = 2 };

// kAuthRefused: the document asks for a password and this one is not one of its passwords.
__attribute__((noinline)) int Authenticate(fz_context* ctx, pdf_document* doc, const char* pw,
                                           int* encrypted) {
  int r = kAuthFailed;
  fz_var(r);
  fz_try(ctx) {
    *encrypted = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt)) != nullptr;
    if (!pdf_needs_password(ctx, doc))
      r = kAuthOpened;
    else
      r = pdf_authenticate_password(ctx, doc, pw) ? kAuthOpened : kAuthRefused;
  }
  fz_catch(ctx) { r = kAuthFailed; }
  return r;
}

__attribute__((noinline)) int CountPages(fz_context* ctx, pdf_document* doc) {
  int n = 0;
  fz_var(n);
  fz_try(ctx) { n = pdf_count_pages(ctx, doc); }
  fz_catch(ctx) { n = 0; }
  return n;
}

__attribute__((noinline)) int Metadata(fz_context* ctx, pdf_document* doc, const char* key,
                                       char* buf, int size) {
  int n = -1;
  fz_var(n);
  fz_try(ctx) { n = fz_lookup_metadata(ctx, &doc->super, key, buf, size); }
  fz_catch(ctx) { n = -1; }
  return n;
}

// Loads a page with its transform, the box it shows (user space, before rotation) and its
// boxes; null when the page cannot be read.
__attribute__((noinline)) pdf_page* LoadPage(fz_context* ctx, pdf_document* doc, int index,
                                             fz_matrix* ctm, fz_rect* shown, fz_rect* media,
                                             fz_rect* crop) {
  pdf_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) {
    page = pdf_load_page(ctx, doc, index);
    pdf_page_transform(ctx, page, shown, ctm);
    // A missing box reads as MuPDF's empty rectangle, which normalises into an infinite one:
    // it is made the zero box here, so the page falls back to its default below.
    pdf_obj* m = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(MediaBox));
    pdf_obj* c = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(CropBox));
    *media = pdf_is_array(ctx, m) ? pdf_to_rect(ctx, m) : fz_make_rect(0, 0, 0, 0);
    *crop = pdf_is_array(ctx, c) ? pdf_to_rect(ctx, c) : fz_make_rect(0, 0, 0, 0);
  }
  fz_catch(ctx) {
    fz_drop_page(ctx, page ? &page->super : nullptr);
    page = nullptr;
  }
  return page;
}

__attribute__((noinline)) fz_stext_page* LoadText(fz_context* ctx, pdf_page* page) {
  fz_stext_page* text = nullptr;
  fz_var(text);
  fz_try(ctx) {
    fz_stext_options options;
    std::memset(&options, 0, sizeof(options));
    text = fz_new_stext_page_from_page(ctx, &page->super, &options);
  }
  fz_catch(ctx) { text = nullptr; }
  return text;
}

__attribute__((noinline)) int Draw(fz_context* ctx, pdf_page* page, fz_matrix m, int w, int h,
                                   int stride, unsigned char* data, bool hideKitAnnots,
                                   fz_cookie* cookie) {
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  int ok = 1;
  fz_var(pix);
  fz_var(dev);
  fz_var(ok);
  fz_try(ctx) {
    // Alpha on, over the caller's opaque pixels, in red-green-blue order: a page's
    // transparency group is drawn in that order, and a group of another order is converted
    // through a second page-sized pixmap when it ends. The caller swaps the order around it.
    pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 1, stride, data);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    if (!hideKitAnnots) {
      fz_run_page(ctx, &page->super, dev, m, cookie);
    } else {
      const float mv[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
      if (!DPKRunPageWithoutKitAnnots(ctx, page, dev, mv, cookie))
        fz_throw(ctx, FZ_ERROR_GENERIC, "run");
    }
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// The outline is walked with MuPDF's iterator rather than loaded as a tree: a tree load that
// fails half-way in a broken file loses what it had built.
__attribute__((noinline)) fz_outline_iterator* NewOutlineIterator(fz_context* ctx,
                                                                  pdf_document* doc) {
  fz_outline_iterator* iter = nullptr;
  fz_var(iter);
  fz_try(ctx) { iter = fz_new_outline_iterator(ctx, &doc->super); }
  fz_catch(ctx) { iter = nullptr; }
  return iter;
}

enum { kOutlineNext = 0, kOutlineDown = 1, kOutlineUp = 2 };

// The iterator's answer (0 at an item, 1 at an empty place, negative when it cannot move), or
// -2 when MuPDF failed.
__attribute__((noinline)) int MoveOutline(fz_context* ctx, fz_outline_iterator* iter, int how) {
  int r = -2;
  fz_var(r);
  fz_try(ctx) {
    r = how == kOutlineNext ? fz_outline_iterator_next(ctx, iter)
        : how == kOutlineDown ? fz_outline_iterator_down(ctx, iter)
                              : fz_outline_iterator_up(ctx, iter);
  }
  fz_catch(ctx) { r = -2; }
  return r;
}

void CopyText(char* to, size_t size, const char* from) {
  to[0] = 0;
  if (!from) return;
  size_t n = std::strlen(from);
  if (n >= size) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
}

// The current item's title and link target; 0 when there is none.
__attribute__((noinline)) int OutlineItem(fz_context* ctx, fz_outline_iterator* iter,
                                          char* title, size_t titleSize, char* uri,
                                          size_t uriSize) {
  int ok = 0;
  fz_var(ok);
  fz_try(ctx) {
    fz_outline_item* item = fz_outline_iterator_item(ctx, iter);
    if (item) {
      CopyText(title, titleSize, item->title);
      CopyText(uri, uriSize, item->uri);
      ok = 1;
    }
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// The 0-based page a link target names, or -1.
__attribute__((noinline)) int LinkPage(fz_context* ctx, pdf_document* doc, const char* uri) {
  int page = -1;
  fz_var(page);
  if (!uri[0]) return -1;
  fz_try(ctx) {
    fz_location loc = fz_resolve_link(ctx, &doc->super, uri, nullptr, nullptr);
    page = fz_page_number_from_location(ctx, &doc->super, loc);
  }
  fz_catch(ctx) { page = -1; }
  return page;
}

fz_rect Normalised(fz_rect r) {
  return fz_make_rect(std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1),
                      std::max(r.y0, r.y1));
}

std::wstring WideFromUtf8(const char* s) {
  std::wstring out;
  if (!s) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t n = std::strlen(s);
  for (size_t i = 0; i < n;) {
    unsigned char b = p[i];
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    size_t need = b < 0x80 ? 1 : b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3
                  : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (need == 1) {
      cp = b;
    } else if (need && i + need <= n) {
      uint32_t v = need == 2 ? b & 0x1F : need == 3 ? b & 0x0F : b & 0x07;
      bool good = true;
      for (size_t k = 1; k < need; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) {
          good = false;
          break;
        }
        v = (v << 6) | (p[i + k] & 0x3F);
      }
      if (good && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = need;
      }
    }
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}

// ---- the outline as a numbered table ----

class DPKOutline : public IDPKOutline {
 public:
  struct Item {
    std::wstring title;
    long page = 0;
    int firstChild = -1;
    int nextSibling = -1;
  };

  explicit DPKOutline(std::recursive_mutex* lock) : lock_(lock) { items_.emplace_back(); }

  /// Numbers the items in document order as the iterator meets them (parent before children),
  /// within a step budget and the items a 16-bit index holds, so a cyclic or huge outline in a
  /// hostile file ends.
  void Build(fz_context* ctx, pdf_document* doc, fz_outline_iterator* iter) {
    struct Level {
      int parent, prev;
    };
    std::vector<Level> levels{{0, -1}};
    char title[1024], uri[2048];
    bool atItem = OutlineItem(ctx, iter, title, sizeof(title), uri, sizeof(uri)) != 0;
    for (int steps = 0; !levels.empty() && steps < 200000 && items_.size() < 0xFFFF; ++steps) {
      if (!atItem) {
        // The end of a level: back to its parent, then on to the parent's next sibling.
        levels.pop_back();
        if (levels.empty() || MoveOutline(ctx, iter, kOutlineUp) < 0) break;
        atItem = MoveOutline(ctx, iter, kOutlineNext) == 0 &&
                 OutlineItem(ctx, iter, title, sizeof(title), uri, sizeof(uri));
        continue;
      }
      int index = static_cast<int>(items_.size());
      Item item;
      item.title = WideFromUtf8(title);
      int page = LinkPage(ctx, doc, uri);
      item.page = page >= 0 ? page + 1 : 0;
      items_.push_back(std::move(item));
      Level& level = levels.back();
      if (level.prev >= 0)
        items_[static_cast<size_t>(level.prev)].nextSibling = index;
      else
        items_[static_cast<size_t>(level.parent)].firstChild = index;
      level.prev = index;
      int down = MoveOutline(ctx, iter, kOutlineDown);
      if (down == 0 && OutlineItem(ctx, iter, title, sizeof(title), uri, sizeof(uri))) {
        levels.push_back({index, -1});
        continue;
      }
      if (down == -2) break;
      if (down >= 0 && MoveOutline(ctx, iter, kOutlineUp) < 0) break;  // an empty child place
      atItem = MoveOutline(ctx, iter, kOutlineNext) == 0 &&
               OutlineItem(ctx, iter, title, sizeof(title), uri, sizeof(uri));
    }
  }

  long GetOutlineOpenCount() override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    return static_cast<long>(items_.size()) - 1;
  }

  long GetOutlineNextItemInfo(uint16_t index, __DPKOUTLINEITEMINFO* item, int how) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    if (!item || index >= items_.size() || (how != 0 && how != 1)) return DPKR_FAILED;
    if (how == 1 && index == 0) return DPKR_FAILED;
    int next = how == 0 ? items_[index].firstChild : items_[index].nextSibling;
    if (next < 0) return DPKR_FAILED;
    item->index = static_cast<uint16_t>(next);
    item->title = items_[next].title;
    item->hasChild = items_[next].firstChild >= 0;
    return DPKR_OK;
  }

  long GetOutlineDestPageNum(uint16_t index) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    return index > 0 && index < items_.size() ? items_[index].page : 0;
  }

 private:
  std::recursive_mutex* lock_;
  std::vector<Item> items_;
};

// ---- pages ----

class DPKDocument;

class DPKPage : public IDPKPage, public IDPKPageDistiller {
 public:
  DPKPage(std::recursive_mutex* lock, pdf_page* page, int number, fz_matrix ctm, fz_rect shown,
          fz_rect media, fz_rect crop)
      : lock_(lock), page_(page), number_(number) {
    if (ctm.a == 1 && ctm.b == 0 && ctm.c == 0 && ctm.d == -1) {
      // Unturned and unscaled: user space exactly, with no float rounding in between.
      fromMuPDF_ = fz_invert_matrix(ctm);
      fromUser_ = fz_identity;
    } else {
      shown = Normalised(shown);
      const float height = fz_transform_rect(shown, ctm).y1;  // as shown
      fromMuPDF_ = fz_make_matrix(1, 0, 0, -1, shown.x0, shown.y0 + height);  // F of the note
      fromUser_ = fz_concat(ctm, fromMuPDF_);
    }
    media = Normalised(media);
    crop = Normalised(crop);
    if (fz_is_empty_rect(media)) media = fz_make_rect(0, 0, 612, 792);
    if (fz_is_empty_rect(crop)) crop = media;
    media_ = Normalised(fz_transform_rect(media, fromUser_));
    crop_ = Normalised(fz_transform_rect(crop, fromUser_));
  }
  ~DPKPage() override {
    fz_context* ctx = DPKThreadContext();
    if (ctx) fz_drop_page(ctx, &page_->super);
  }

  long GetPageBBox(int type, double box[4]) override {
    if (!box || (type != DPK_PAGEBOX_MEDIA && type != DPK_PAGEBOX_CROP)) return DPKR_FAILED;
    const fz_rect& r = type == DPK_PAGEBOX_MEDIA ? media_ : crop_;
    box[0] = r.x0;
    box[1] = r.y0;
    box[2] = r.x1;
    box[3] = r.y1;
    return DPKR_OK;
  }

  IDPKPageDistiller* GetPageDistiller() override { return this; }

  long CheckPointOnText(double x, double y) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    return Text().CharAt(x, y) >= 0 ? DPKR_OK : DPKR_FAILED;
  }

  long GetTextContentEx(__DK_POS_D start, __DK_POS_D end, int mode, bool,
                        std::vector<__DPK_RECT>* rects, std::wstring* text) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    if (!rects || !text || (mode != DPK_TEXT_LINES && mode != DPK_TEXT_CHARS)) return DPKR_FAILED;
    return Text().Select(start, end, mode, rects, text) ? DPKR_OK : DPKR_FAILED;
  }

  long GetPageTextContentStream(std::vector<__DPKTEXTINFO>* runs, int) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    if (!runs) return 0;
    Text().Runs(runs);
    return runs->empty() ? 0 : 1;
  }

  long FindTextInPage(const __DPK_SEARCHOPTION& option,
                      std::vector<__DPK_SEARCHRESULT>* results) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    if (!results || !option.pText || !*option.pText) return DPKR_FAILED;
    Text().Find(option, results);
    return DPKR_OK;
  }

  /// Draws the page area at the zoom into the bitmap. Called under the document's lock.
  bool Render(fz_context* ctx, const __DK_RENDERINFO& info, bool hideKitAnnots,
              fz_cookie* cookie) {
    fz_matrix toDevice = fz_make_matrix(static_cast<float>(info.dZoomX), 0, 0,
                                        static_cast<float>(-info.dZoomY),
                                        static_cast<float>(-info.x0 * info.dZoomX),
                                        static_cast<float>(info.y1 * info.dZoomY));
    const __DK_BITMAPINFO& b = *info.pBitmap;
    SwapRedBlue(b, false);
    const bool drawn = Draw(ctx, page_, fz_concat(fromMuPDF_, toDevice), b.lWidth, b.lHeight,
                            b.lStride, b.pbyData, hideKitAnnots, cookie);
    // Blending edges over opaque white rounds the alpha byte down to 254 here and there; the
    // kit's format has no alpha, so the fourth byte is set back.
    SwapRedBlue(b, drawn);
    return drawn;
  }

  // The kit's blue-green-red pixels to MuPDF's red-green-blue and back; with opaque set,
  // the fourth byte becomes 255.
  static void SwapRedBlue(const __DK_BITMAPINFO& b, bool opaque) {
    const uint32_t alpha = opaque ? 0xFF000000u : 0;
    for (int y = 0; y < b.lHeight; ++y) {
      uint8_t* row = b.pbyData + static_cast<size_t>(y) * static_cast<size_t>(b.lStride);
      for (int x = 0; x < b.lWidth; ++x) {
        uint32_t pixel;  // little-endian: first byte lowest
        std::memcpy(&pixel, row + x * 4, 4);
        pixel = (pixel & 0xFF00FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu) | alpha;
        std::memcpy(row + x * 4, &pixel, 4);
      }
    }
  }

  IDPKAnnotList* GetAnnotList() override { return Annots(false); }
  IDPKAnnotList* CreateAnnotList() override { return Annots(true); }

  int number() const { return number_; }
  int holds = 0;
  pdf_document* doc = nullptr;
  // The document's flag of a save not yet followed by its reopening: edits made then would be
  // dropped by the reopening, so the annotation lists are refused until it has happened.
  const bool* savedNotReopened = nullptr;

 private:
  DPKPageText& Text() {
    if (text_) return *text_;
    text_ = std::make_unique<DPKPageText>();
    fz_context* ctx = DPKThreadContext();
    fz_stext_page* stext = ctx ? LoadText(ctx, page_) : nullptr;
    if (!stext) return *text_;
    for (fz_stext_block* block = stext->first_block; block; block = block->next) {
      if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
      for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
        DPKTextLine out;
        for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
          fz_rect r = fz_transform_rect(fz_rect_from_quad(ch->quad), fromMuPDF_);
          r = Normalised(r);
          __DPKCHARINFO c;
          c.code = ch->c < 0 ? 0xFFFD : static_cast<uint32_t>(ch->c);
          c.box = {r.x0, r.y1, r.x1, r.y0};
          out.chars.push_back(c);
        }
        if (!out.chars.empty()) text_->AddLine(std::move(out));
      }
    }
    fz_drop_stext_page(ctx, stext);
    return *text_;
  }

  IDPKAnnotList* Annots(bool create) {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    if (savedNotReopened && *savedNotReopened) return nullptr;
    const float fromUser[6] = {fromUser_.a, fromUser_.b, fromUser_.c,
                               fromUser_.d, fromUser_.e, fromUser_.f};
    return DPKLoadAnnotList(&annots_, lock_, doc, page_, fromUser, create);
  }

  std::recursive_mutex* lock_;
  pdf_page* page_;
  int number_;
  fz_matrix fromMuPDF_;  // MuPDF's page space to ours
  fz_matrix fromUser_;   // user space to ours
  fz_rect media_, crop_;  // ours
  std::unique_ptr<DPKPageText> text_;
  std::unique_ptr<IDPKAnnotList> annots_;
};

// ---- the document ----

class DPKDocument : public IDPKDoc {
 public:
  ~DPKDocument() override { CloseDoc(); }

  long OpenDoc(const wchar_t* path, const char* password, size_t length) override {
    std::string file = DPKUtf8(path);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    CloseDoc();
    fz_context* ctx = DPKThreadContext();
    if (!ctx || file.empty()) return DPKR_FAILED;
    doc_ = OpenPath(ctx, file.c_str());
    path_ = file;
    return Authorise(ctx, password, length);
  }

  long OpenBytes(const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    CloseDoc();
    fz_context* ctx = DPKThreadContext();
    if (!ctx || !data || size == 0) return DPKR_FAILED;
    bytes_.assign(data, data + size);  // MuPDF reads the stream lazily
    doc_ = ::OpenBytes(ctx, bytes_.data(), bytes_.size());
    return Authorise(ctx, nullptr, 0);
  }

  long IsEncryptPDF() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return encrypted_ ? 1 : 0;
  }

  long GetPageCount() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return opened_ ? pageCount_ : 0;
  }

  void SetPageCacheCapacity(int capacity) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    capacity_ = std::max(1, capacity);
    Trim();
  }

  void SetDefaultFontFaceName(const wchar_t* face, int charset) override {
    std::string name = DPKUtf8(face);
    if (!name.empty()) DPKSetDefaultFace(charset, name);
  }

  long GetDocMetaData(std::wstring* title, std::wstring* author) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    fz_context* ctx = DPKThreadContext();
    if (!opened_ || !ctx || !title || !author) return DPKR_FAILED;
    char buf[2048];
    *title = Metadata(ctx, doc_, FZ_META_INFO_TITLE, buf, sizeof(buf)) > 0 ? WideFromUtf8(buf)
                                                                            : std::wstring();
    *author = Metadata(ctx, doc_, FZ_META_INFO_AUTHOR, buf, sizeof(buf)) > 0 ? WideFromUtf8(buf)
                                                                             : std::wstring();
    return DPKR_OK;
  }

  IDPKPage* GetPage(int n) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    DPKPage* page = Hold(n);
    return page;
  }

  void ReleasePage(IDPKPage* page, bool dropNow) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->get() != page) continue;
      if ((*it)->holds > 0) --(*it)->holds;
      if (dropNow && (*it)->holds == 0) cache_.erase(it);
      break;
    }
    Trim();
  }

  long RenderPage(const __DK_RENDERINFO& info, void*) override {
    const __DK_BITMAPINFO* b = info.pBitmap;
    if (!b || !b->pbyData || b->nPixelFormat != 1 || b->lWidth <= 0 || b->lHeight <= 0 ||
        b->lStride < b->lWidth * 4 || !DPKPixelsAllowed(b->lWidth, b->lHeight))
      return DPKR_FAILED;
    if (!(info.x1 > info.x0) || !(info.y1 > info.y0) || !(info.dZoomX > 0) ||
        !(info.dZoomY > 0) || !std::isfinite(info.dZoomX) || !std::isfinite(info.dZoomY) ||
        !std::isfinite(info.x0) || !std::isfinite(info.y1))
      return DPKR_FAILED;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    fz_context* ctx = DPKThreadContext();
    DPKPage* page = Hold(info.nPageNum);
    if (!page || !ctx) return DPKR_FAILED;
    // MuPDF reads the cookie's abort flag between operators; AbortRender sets it from the
    // thread that wants the render gone.
    fz_cookie cookie;
    std::memset(&cookie, 0, sizeof cookie);
    {
      std::lock_guard<std::mutex> rendering(cookieLock_);
      cookies_.insert(&cookie);
    }
    bool drawn = page->Render(ctx, info, hideKitAnnots_, &cookie);
    bool aborted;
    {
      std::lock_guard<std::mutex> rendering(cookieLock_);
      cookies_.erase(&cookie);
      aborted = __atomic_load_n(&cookie.abort, __ATOMIC_ACQUIRE) != 0;
    }
    ReleasePage(page, false);
    if (aborted) return DPKR_ABORTED;
    return drawn ? DPKR_DRAWN : DPKR_FAILED;
  }

  void AbortRender() override {
    std::lock_guard<std::mutex> rendering(cookieLock_);
    for (fz_cookie* c : cookies_) __atomic_store_n(&c->abort, 1, __ATOMIC_RELEASE);
  }

  bool IsRendering() override {
    std::lock_guard<std::mutex> rendering(cookieLock_);
    return !cookies_.empty();
  }

  IDPKOutline* GetOutline() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    fz_context* ctx = DPKThreadContext();
    if (!opened_ || !ctx) return nullptr;
    if (!outlineRead_) {
      outlineRead_ = true;
      fz_outline_iterator* iter = NewOutlineIterator(ctx, doc_);
      if (iter) {
        outline_ = std::make_unique<DPKOutline>(&lock_);
        outline_->Build(ctx, doc_, iter);
        fz_drop_outline_iterator(ctx, iter);
      }
    }
    return outline_.get();
  }

  long SaveChange(bool) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    fz_context* ctx = DPKThreadContext();
    // An encrypted book is never rewritten; a document from memory has no file to append to.
    if (!opened_ || encrypted_ || path_.empty() || !ctx) return DPKR_FAILED;
    ReloadIfSaved();
    if (reloadPending_) return DPKR_FAILED;  // see ReloadIfSaved
    long saved = DPKSaveIncremental(ctx, doc_, path_);
    if (saved == DPKR_OK) reloadPending_ = true;  // done by the next page asked for or save
    return saved;
  }

  void SetKitAnnotsHidden(bool hidden) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    hideKitAnnots_ = hidden;
  }

  void CloseDoc() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    path_.clear();
    hideKitAnnots_ = false;
    reloadPending_ = false;
    cache_.clear();
    outline_.reset();
    outlineRead_ = false;
    fz_context* ctx = DPKThreadContext();
    if (doc_ && ctx) fz_drop_document(ctx, &doc_->super);
    doc_ = nullptr;
    opened_ = false;
    encrypted_ = false;
    pageCount_ = 0;
    bytes_.clear();
  }

 private:
  long Authorise(fz_context* ctx, const char* password, size_t length) {
    if (!doc_) return DPKR_FAILED;
    // Our own zero-terminated copy, wiped as soon as MuPDF has seen it.
    std::vector<char> pw(length + 1, 0);
    if (password && length) std::memcpy(pw.data(), password, length);
    int encrypted = 0;
    int auth = Authenticate(ctx, doc_, pw.data(), &encrypted);
    volatile char* wipe = pw.data();
    for (size_t i = 0; i < pw.size(); ++i) wipe[i] = 0;
    encrypted_ = encrypted != 0;
    // A refused password is the caller's to ask again, never a damaged file.
    if (auth == kAuthRefused) return DPKR_NEEDS_PASSWORD;
    if (auth == kAuthOpened) pageCount_ = CountPages(ctx, doc_);
    // Bytes that repair into no page at all are not a book.
    opened_ = auth == kAuthOpened && pageCount_ > 0;
    return opened_ ? DPKR_OK : DPKR_FAILED;
  }

  // MuPDF keeps a saved update as pending changes and would write it again, pointing back at
  // itself, in the next incremental save; so after a save the document is opened again from
  // the file, once no page is held (until then no further save is taken).
  void ReloadIfSaved() {
    fz_context* ctx = DPKThreadContext();
    if (!reloadPending_ || !ctx) return;
    for (const auto& page : cache_)
      if (page->holds > 0) return;
    cache_.clear();
    fz_drop_document(ctx, &doc_->super);
    doc_ = OpenPath(ctx, path_.c_str());
    reloadPending_ = false;
    int encrypted = 0;
    opened_ = doc_ && Authenticate(ctx, doc_, "", &encrypted) == kAuthOpened &&
              CountPages(ctx, doc_) > 0;
    if (opened_) pageCount_ = CountPages(ctx, doc_);
  }

  DPKPage* Hold(int n) {
    ReloadIfSaved();
    fz_context* ctx = DPKThreadContext();
    if (!opened_ || !ctx || n < 1 || n > pageCount_) return nullptr;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if ((*it)->number() != n) continue;
      cache_.splice(cache_.begin(), cache_, it);
      ++cache_.front()->holds;
      return cache_.front().get();
    }
    fz_matrix ctm;
    fz_rect shown, media, crop;
    pdf_page* page = LoadPage(ctx, doc_, n - 1, &ctm, &shown, &media, &crop);
    if (!page) return nullptr;
    cache_.push_front(std::make_unique<DPKPage>(&lock_, page, n, ctm, shown, media, crop));
    cache_.front()->holds = 1;
    cache_.front()->doc = doc_;
    cache_.front()->savedNotReopened = &reloadPending_;
    DPKPage* held = cache_.front().get();
    Trim();
    return held;
  }

  // Drops the least recently used pages nobody holds, down to the capacity.
  void Trim() {
    auto it = cache_.end();
    while (cache_.size() > static_cast<size_t>(capacity_) && it != cache_.begin()) {
      --it;
      if ((*it)->holds == 0) it = cache_.erase(it);
    }
  }

  std::recursive_mutex lock_;
  // The cookies of the renders in progress (two threads may render at once under the
  // recursive lock's turns); never held while MuPDF runs.
  std::mutex cookieLock_;
  std::set<fz_cookie*> cookies_;
  pdf_document* doc_ = nullptr;
  bool opened_ = false;
  bool encrypted_ = false;
  int pageCount_ = 0;
  int capacity_ = 3;
  std::list<std::unique_ptr<DPKPage>> cache_;
  bool outlineRead_ = false;
  std::unique_ptr<DPKOutline> outline_;
  std::vector<uint8_t> bytes_;
  std::string path_;  // the opened file, for saving
  bool hideKitAnnots_ = false;
  bool reloadPending_ = false;
};

}  // namespace

extern "C" long DPK_CreateDoc(IDPKDoc** doc) {
  if (!doc) return DPKR_BAD_ARGUMENT;
  *doc = nullptr;
  if (DPKStartCount() < 1) return DPKR_NOT_STARTED;
  *doc = new DPKDocument();
  return 0;
}

extern "C" void DPK_DestroyDoc(IDPKDoc** doc) {
  if (!doc) return;
  delete *doc;
  *doc = nullptr;
}

long DPKOpenDocBytes(IDPKDoc* doc, const uint8_t* data, size_t size) {
  auto* d = dynamic_cast<DPKDocument*>(doc);
  return d ? d->OpenBytes(data, size) : DPKR_FAILED;
}

std::wstring DPKWideFromUtf8(const char* text) { return WideFromUtf8(text); }

void DPKSetPixelLimits(int side, int64_t total) {
  g_maxSide = side;
  g_maxPixels = total;
}

void DPKGetPixelLimits(int* side, int64_t* total) {
  if (side) *side = g_maxSide;
  if (total) *total = g_maxPixels;
}

bool DPKPixelsAllowed(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > g_maxSide || height > g_maxSide) return false;
  int64_t pixels = 0;
  if (__builtin_mul_overflow(width, height, &pixels)) return false;
  return pixels <= g_maxPixels;
}
