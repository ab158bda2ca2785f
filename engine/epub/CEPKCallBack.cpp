/*
 * Carries what the chapter layout reports over to the book and its chapters, keeping no state here
 * beyond the borrowed book pointer. Page, node and graph calls look up the chapter by number and
 * first make sure the page has a record, so content has a place to go. Image and font calls go
 * through the book's shared tables, where a measured size or a resolved font is kept for later
 * calls. Block processors are made and destroyed by the book's EPUB helper, so that helper must
 * outlive them.
 */
#include "engine/epub/CEPKCallBack.h"

#include <cwchar>
#include <vector>

#include "engine/base/IEosStream.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/IXEKDoc.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/structure/CXEKEPubHelper.h"

namespace {

// The negated >= tests also count an inverted box as too small, and a NaN side as well, since
// comparisons with NaN are false.
bool SizeBelowOnePixel(const __DK_BOX& box) {
  return !(box.x1 - box.x0 >= 1) || !(box.y1 - box.y0 >= 1);
}

}  // namespace

__EKCROSSPAGEGRAPHS* CEPKCallBack::GetCrossPageGraphs(long chapter) {
  CEPKChapter* c = m_pBook->GetChapter(chapter);
  return c ? c->GetCrossPageGraphs() : nullptr;
}

// A null destination is dropped. Otherwise ownership moves into the cache list, next to the link
// pointer, whose const is cast away to fit the list's entries.
void CEPKCallBack::CachOutDst(const __EKHTMLHREFINFO* link, std::unique_ptr<__EKOUTLINEDEST> dest,
                              long chapter) {
  if (!dest) return;
  // GetChapterCache gives the book's own list for a number outside the chapters.
  m_pBook->GetChapterCache(chapter).destinations.emplace_back(
      const_cast<__EKHTMLHREFINFO*>(link), std::move(dest));
}

// Page numbers start at 1. The chapter creates records up to and including this page, so
// announcing page 5 first also makes pages 1 to 4, and announcing a page again changes nothing.
long CEPKCallBack::AddToPage(long page, long chapter) {
  if (page < 1) return 0;
  CEPKChapter* c = m_pBook->GetChapter(chapter);
  return c ? c->AddToPage(page) : 0;
}

// The page is announced before the node is checked, so a null node still leaves the page in
// existence although the result is 0.
long CEPKCallBack::AddNodeToPage(long page, long chapter, EKDataNodePtr node) {
  if (AddToPage(page, chapter) != 1 || !node) return 0;
  CEPKChapter* c = m_pBook->GetChapter(chapter);
  return c && c->AddNodeToPage(page, std::move(node)) == 1 ? 1 : 0;
}

// Id 0 means no image and is not registered. The result is 0 on every path, so it tells the caller
// nothing about success.
long CEPKCallBack::AddImage(long, const wchar_t* path, long imageId) {
  if (path && imageId != 0) m_pBook->AddImageTmpFile(path, imageId);
  return 0;
}

IHTMLBlockProcessor* CEPKCallBack::CreateMercProcessor(const __DK_BOX&, void* owner,
                                                       MPReadContentProc read) {
  CXEKEPubHelper* converter = m_pBook->GetConverter();
  return converter ? converter->CreateHTMLProcessor(owner, read) : nullptr;
}

void CEPKCallBack::DestroyMercProcessor(IHTMLBlockProcessor* processor) {
  CXEKEPubHelper* converter = m_pBook->GetConverter();
  if (converter && processor) converter->DestroyHTMLProcessor(processor);
}

// Returns 0 for an unknown id, an empty path or a file that can't be opened or measured.
long CEPKCallBack::GetImagePixel(long imageId, long& width, long& height) {
  width = height = 0;
  __EKTMPIMAGEDATA* image = m_pBook->FindImage(imageId);
  if (!image || image->path.IsEmpty()) return 0;
  long result = 1;
  // Both sides must be at least 1 for the stored size to be used. A failed measurement leaves the
  // stored size as it was, so the next call reads the file again.
  if (image->width < 1 || image->height < 1) {
    CXEKEPubHelper* converter = m_pBook->GetConverter();
    DK_FILESTREAM_PARAM param;
    param.path = image->path.GetBuffer();
    IEosStream* stream = nullptr;
    unsigned w = 0, h = 0;
    if (!converter ||
        IEosStream::CreateEosStream(stream, DK_STREAM_FILE, &param, DK_OPENMODE_READ) != 0 ||
        !stream) {
      result = 0;
    } else {
      if (converter->GetImageBounds(stream, w, h) == 0) {
        image->width = static_cast<long>(w);
        image->height = static_cast<long>(h);
      } else {
        result = 0;
      }
      // Reached whether or not the bounds could be read, so the stream is released on both
      // outcomes.
      stream->Close();
      delete stream;
    }
  }
  width = image->width;
  height = image->height;
  return result;
}

long CEPKCallBack::AddGraphNodesToPage(long page, long chapter, __EKGRAPHCONTENT* graph,
                                       const __DK_BOX& target, std::vector<long>*) {
  if (AddToPage(page, chapter) != 1 || !graph) return 0;
  // A graph too small to see is skipped but reported as 1, because the page itself was announced.
  if (SizeBelowOnePixel(graph->drawBox) || SizeBelowOnePixel(target)) return 1;
  double scale = 1, dx = 0, dy = 0;
  CEKLayoutProcessor::CalculateGraphTransForm(graph, target, scale, dx, dy);
  // With scale 0.5, drawBox.x0 10 and target.x0 100, dx becomes 95, and the drawing's x of 10
  // lands on 0.5 * 10 + 95 = 100.
  if (!graph->viewBox) {
    // Without a view box the drawing's own origin goes to the target's corner.
    dx = target.x0 - scale * graph->drawBox.x0;
    dy = target.y0 - scale * graph->drawBox.y0;
  }
  const unsigned dpi = m_pBook->GetLayoutParam().dpi ? m_pBook->GetLayoutParam().dpi : 96;
  // Pixels become millimetres, then document units: at 96 dpi, 96 px is 25.4 mm. Scale and offsets
  // must all pass through here, since the matrix maps drawing pixels straight to document units.
  auto toUnits = [&](double px) { return m_pBook->MMToKTVFUnit(px * 25.4 / dpi); };
  const float s = static_cast<float>(toUnits(scale));
  const __DK_MATRIX matrix{s, 0, 0, s, static_cast<float>(toUnits(dx)),
                           static_cast<float>(toUnits(dy))};
  CEPKChapter* c = m_pBook->GetChapter(chapter);
  if (c) c->AddGraphToPage(page, graph, matrix);
  return 1;
}

// The comparison is exact, including case. Without a document or a default face the answer is
// false, so a matched face is then kept.
bool CEPKCallBack::IsDocumentDefault(const wchar_t* face, int charset) const {
  CXPLDocument* doc = m_pBook->GetDocument();
  const wchar_t* fallback = doc ? doc->GetDefaultFontFaceName(charset) : nullptr;
  return fallback && face && wcscmp(fallback, face) == 0;
}

long CEPKCallBack::SetMPFontForLanguage(__MP_FONT& font, const __EKCSSSTYLE* style, int charset,
                                        bool useBookFonts) {
  // The charset is replaced before the lookup, so such text also shares the Chinese entries of the
  // style-font cache.
  if (!m_pBook->GetLanguageFace(charset)) charset = EK_CHARSET_CHINESE;
  return SetMPFontFromFontInfo(font, style, charset, useBookFonts);
}

long CEPKCallBack::SetMPFontFromFontInfo(__MP_FONT& font, const __EKCSSSTYLE* style,
                                         int charset, bool useBookFonts) {
  font.nFontType = 2;
  font.pszFontName = nullptr;
  __EKSTYLEFONTCACHKEY key;
  key.fontId = style ? style->id : 0;
  key.charset = charset;
  CEPKBook::StyleFontCache& cache = m_pBook->GetStyleFontCache();
  auto cached = cache.find(key);
  // Only an entry with both an id and a font counts as a hit; a stored failure falls through to a
  // new search.
  if (cached != cache.end() && cached->second.first != 0 && cached->second.second) {
    font.pszFontName = cached->second.second;
    return cached->second.first;
  }

  long id = 0;
  CXPLFont* found = nullptr;
  const wchar_t* face = nullptr;
  // The first named custom font for the charset overrides the style's families altogether; the
  // style is still passed on when the face is added below.
  for (const __EKFONTFORCHARSET& custom : m_pBook->GetCustomFonts()) {
    if (custom.charset == charset && custom.faceName && *custom.faceName) {
      face = custom.faceName;
      break;
    }
  }

  if (!face) {
    const __EKCSSFONTINFO* info = style ? style->font : nullptr;
    std::vector<const __EKCSSFONTITEM*> variants;
    std::vector<const wchar_t*> names;
    if (info) {
      for (const __EKCSSFONTITEM* v : info->fontItems) {
        if (!v || !v->family) continue;
        if (!v->hasFiles) {
          variants.push_back(v);
          names.push_back(v->family);
        } else if (useBookFonts) {
          variants.push_back(v);
          names.push_back(v->family);
          // The book's own face goes into the document now; it may already be the answer.
          long variantId = 0;
          CXPLFont* f = m_pBook->FindOrAddFontInPackage(variantId, v, nullptr, style);
          // The first book face that could be added wins, but the loop goes on so that later ones
          // reach the document too.
          if (!found && f && variantId != 0) {
            found = f;
            id = variantId;
          }
        }
      }
      // A style whose families no sheet named keeps them only as names.
      if (info->fontItems.empty()) {
        for (const CUnicodeString& family : info->families)
          if (!family.IsEmpty()) names.push_back(family.GetBuffer());
      }
    }
    if (!found) {
      // PreProcessFontNames swaps pointers in names, so this copy lets the loop below recognise a
      // replaced generic family by a changed pointer.
      std::vector<const wchar_t*> original(names);
      m_pBook->PreProcessFontNames(names.data(), static_cast<unsigned>(names.size()), charset);
      // With no names the helper still answers the document's default face for the charset.
      CXEKEPubHelper* converter = m_pBook->GetConverter();
      const wchar_t* matched =
          converter ? converter->GetFirstMatchedFont(names.data(),
                                                     static_cast<unsigned>(names.size()), charset)
                    : nullptr;
      // Where the style names no face there is, a language takes the face the parameters
      // name for it, not the document's stand-in for the charset.
      const wchar_t* language = m_pBook->GetLanguageFace(charset);
      if (language && (!matched || !*matched || IsDocumentDefault(matched, charset)))
        matched = language;
      if (!matched || !*matched) return 0;  // nothing cached: a later call searches again
      face = matched;
      // names[i] belongs to variants[i] here: names without a variant are added only when
      // fontItems is empty, and then this loop does not run.
      for (size_t i = 0; i < variants.size(); ++i) {
        const __EKCSSFONTITEM* v = variants[i];
        const bool named = names[i] == matched || (names[i] && wcscmp(names[i], matched) == 0);
        if (!named && !(useBookFonts && v->hasFiles)) continue;
        // A generic family resolved to a configured face: the unit carries that face, not the
        // generic word, so it draws with what the reader chose.
        if (named && names[i] != original[i]) break;
        found = m_pBook->FindOrAddFontInPackage(id, v, nullptr, style);
        break;
      }
    }
  }

  // Adds by face name alone when no variant supplied the font: a custom font, a language face, a
  // replaced generic family or a name without a variant.
  if (!found && face) found = m_pBook->FindOrAddFontInPackage(id, nullptr, face, style);
  if (!found) id = 0;
  cache[key] = {id, found};
  font.pszFontName = found;
  return id;
}
