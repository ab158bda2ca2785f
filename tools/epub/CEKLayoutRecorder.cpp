// The recording book callback: fonts chosen by charset and family from a fixed set of system
// faces, processors over one FreeType engine, and every delivered node kept in order.
#include "tools/epub/CEKLayoutRecorder.h"

#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKCrossPageGraphs.h"
#include "engine/epub/EKLayoutRecords.h"
#include "engine/layout/core/CMPFontEngine.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace {

// Stands in for a page builder while a chapter is laid out: the layout asks it for fonts, block
// processors and image sizes, then delivers its results, which are stored in order. Nodes and
// graphs pass through AddToPage first, so a placement is also an announcement and raises the
// chapter's highest page. Borders and fills are either drawn into a per-chapter collection kept
// here or, as a converter, copied when handed over. The processors share one font engine that the
// recorder owns, so they must be gone before it is. Clear empties the records but leaves the image
// sizes cached.
enum : long {
  kFaceSans = 1, kFaceSansBold, kFaceSansOblique, kFaceSerif, kFaceMono, kFaceWenQuanYi,
  kFaceIPAGothic, kFaceCount
};
const wchar_t* const kFacePaths[kFaceCount] = {
    nullptr,
    L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    L"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    L"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    L"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
};

// Matches part of a family name without regard to case; the word must already be lower case,
// because only the family is lowered.
bool FamilyHas(const __EKCSSSTYLE* style, const wchar_t* word) {
  if (!style || !style->font) return false;
  const size_t n = std::wcslen(word);
  for (const CUnicodeString& f : style->font->families) {
    std::wstring lower(f.GetBuffer() ? f.GetBuffer() : L"");
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    if (lower.find(word, 0, n) != std::wstring::npos) return true;
  }
  return false;
}

// Reads n bytes, highest first: 00 00 01 2C gives 300. The caller checks that the bytes exist, and
// n may be at most 4.
uint32_t BE(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// The engine is built from m_dpi, not the argument, so a dpi of 0 reaches it as 96; this needs
// m_dpi declared before m_pFonts.
CEKLayoutRecorder::CEKLayoutRecorder(CEKBaseBook* book, unsigned dpi)
    : m_pBook(book), m_dpi(dpi ? dpi : 96),
      m_pFonts(std::make_unique<CMPFontEngine>(MP_MEASURE_PIXEL, static_cast<int>(m_dpi))) {
  m_pFonts->Init();
}

CEKLayoutRecorder::~CEKLayoutRecorder() {
  // Nodes go before the font engine is destroyed, so no node outlives it.
  m_nodes.clear();
  if (m_pFonts) m_pFonts->Destroy();
}

void CEKLayoutRecorder::Clear() {
  m_nodes.clear();
  m_announced.clear();
  m_graphs.clear();
  m_pages.clear();
  m_dests.clear();
  m_graphsByChapter.clear();
  m_structures.clear();
  m_handed.clear();
}

long CEKLayoutRecorder::AddStructurePiece(void* structure) {
  if (structure) m_structures.push_back(static_cast<const __EKSTRUCTUREPIECE*>(structure));
  return 0;
}

void CEKLayoutRecorder::AddGraphs(void* borders, void* backgrounds, long chapter, int layer) {
  Handed handed;
  handed.chapter = chapter;
  handed.layer = layer;
  handed.graphs = std::make_unique<__EKCROSSPAGEGRAPHS>();
  using Borders = std::remove_reference_t<decltype(handed.graphs->borders[0])>;
  using Fills = std::remove_reference_t<decltype(handed.graphs->fills[0])>;
  // The pointers must be to exactly the element types named above, since the cast cannot check
  // them. The copy lands in slot 0 whatever the layer, which is kept in handed.layer.
  if (borders) handed.graphs->borders[0] = *static_cast<const Borders*>(borders);
  if (backgrounds) handed.graphs->fills[0] = *static_cast<const Fills*>(backgrounds);
  m_handed.push_back(std::move(handed));
}

__EKCROSSPAGEGRAPHS* CEKLayoutRecorder::GetCrossPageGraphs(long chapter) {
  if (m_appType == 1) return nullptr;
  // Created at the first request; the map holds a pointer, so the address handed out stays valid
  // as other chapters are added, until Clear.
  std::unique_ptr<__EKCROSSPAGEGRAPHS>& g = m_graphsByChapter[chapter];
  if (!g) g = std::make_unique<__EKCROSSPAGEGRAPHS>();
  return g.get();
}

const __EKCROSSPAGEGRAPHS* CEKLayoutRecorder::CrossPageGraphs(long chapter) const {
  auto it = m_graphsByChapter.find(chapter);
  return it != m_graphsByChapter.end() ? it->second.get() : nullptr;
}

long CEKLayoutRecorder::PageCount(long chapter) const {
  auto it = m_pages.find(chapter);
  return it == m_pages.end() ? 0 : it->second;
}

void CEKLayoutRecorder::CachOutDst(const __EKHTMLHREFINFO*, std::unique_ptr<__EKOUTLINEDEST> dest,
                                   long) {
  if (dest) m_dests.push_back(std::move(dest));
}

long CEKLayoutRecorder::AddToPage(long page, long chapter) {
  // Pages and chapters count from 1; a refused pair leaves no record.
  if (page < 1 || chapter < 1) return 0;
  m_announced.emplace_back(chapter, page);
  // A new chapter starts at 0, and pages arriving as 1, 3, 2 leave 3.
  long& top = m_pages[chapter];
  top = std::max(top, page);
  return 1;  // announced (a flag, not a result code)
}

long CEKLayoutRecorder::AddNodeToPage(long page, long chapter, EKDataNodePtr node) {
  // The page is announced even when the node is null; just the node is then skipped.
  if (AddToPage(page, chapter) != 1 || !node) return 0;
  m_nodes.push_back(Node{page, chapter, std::move(node)});
  return 1;  // placed (a flag, not a result code)
}

IHTMLBlockProcessor* CEKLayoutRecorder::CreateMercProcessor(const __DK_BOX&, void* owner,
                                                            MPReadContentProc read) {
  return CreateHTMLBlockProcessor(__MP_BOX{0, 0, 1, 1}, MP_MEASURE_PIXEL,
                                  static_cast<int>(m_dpi), owner, read, m_pFonts.get());
}

void CEKLayoutRecorder::DestroyMercProcessor(IHTMLBlockProcessor* processor) {
  DestroyHTMLBlockProcessor(processor);
}

long CEKLayoutRecorder::SetMPFontFromFontInfo(__MP_FONT& font, const __EKCSSSTYLE* style,
                                              int charset, bool) {
  long face = kFaceSans;
  if (charset == EK_CHARSET_CHINESE) {
    // Japanese family names pick the Japanese face within this charset; other names get WenQuanYi.
    face = FamilyHas(style, L"gothic") || FamilyHas(style, L"mincho") || FamilyHas(style, L"ipa")
               ? kFaceIPAGothic
               : kFaceWenQuanYi;
  } else if (FamilyHas(style, L"mono") || FamilyHas(style, L"courier")) {
    face = kFaceMono;
  } else if (FamilyHas(style, L"sans")) {
    // Tested before serif, because "sans-serif" contains both words; mono comes earlier still, so
    // "DejaVu Sans Mono" is not taken for plain sans.
    face = kFaceSans;
  } else if (FamilyHas(style, L"serif") || FamilyHas(style, L"times")) {
    face = kFaceSerif;
  }
  if (face == kFaceSans && style && style->font) {
    // Weight wins over slant: a slanted style of weight 700 gets the bold face.
    if (style->font->weight > 400) face = kFaceSansBold;
    else if (style->font->style == 2 || style->font->style == 3) face = kFaceSansOblique;
  }
  // Oblique DejaVu is in Debian's extra package: a face whose file is missing falls back to
  // the charset's plain one.
  static const std::vector<bool> present = [] {
    std::vector<bool> p(kFaceCount, false);
    for (long i = 1; i < kFaceCount; ++i) {
      const std::wstring wide(kFacePaths[i]);
      const std::string narrow(wide.begin(), wide.end());  // the paths are ASCII
      p[static_cast<size_t>(i)] = access(narrow.c_str(), R_OK) == 0;
    }
    return p;
  }();
  if (!present[static_cast<size_t>(face)]) {
    face = charset == EK_CHARSET_CHINESE ? kFaceWenQuanYi : kFaceSans;
  }
  font.nFontType = 1;
  // Points into the static table, so the caller must not free it; the returned number is the index
  // of the same entry.
  font.pszFontName = kFacePaths[face];
  return face;
}

bool CEKLayoutRecorder::ImageSizeFromHeader(const unsigned char* d, size_t n, long& width,
                                            long& height) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // After the 8-byte signature come the first chunk's length and type, 4 bytes each, which puts
  // the width at 16 and the height at 20.
  if (n >= 24 && std::equal(kPng, kPng + 8, d)) {
    width = static_cast<long>(BE(d + 16, 4));
    height = static_cast<long>(BE(d + 20, 4));
    return width > 0 && height > 0;
  }
  if (n >= 10 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F') {
    // GIF stores the low byte first: 40 01 gives 0x40 + 0x100 = 320.
    width = d[6] | (d[7] << 8);
    height = d[8] | (d[9] << 8);
    return width > 0 && height > 0;
  }
  if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
    size_t i = 2;
    // The farthest byte read below is i + 8, so this bound keeps a whole frame header inside the
    // data.
    while (i + 9 < n) {
      if (d[i] != 0xFF) return false;
      const unsigned char m = d[i + 1];
      if (m == 0xFF) {
        // Extra FF bytes may pad the space before a marker; step over one and look again.
        ++i;
        continue;
      }
      const size_t len = BE(d + i + 2, 2);
      // C0 to CF are frame headers except C4, C8 and CC. The height comes before the width, after
      // the length and a precision byte.
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        height = static_cast<long>(BE(d + i + 5, 2));
        width = static_cast<long>(BE(d + i + 7, 2));
        return width > 0 && height > 0;
      }
      if (len < 2) return false;
      // The length counts its own two bytes but not the marker: a 16-byte segment at 2 moves i to
      // 20. A length under 2 is refused above.
      i += 2 + len;
    }
  }
  return false;
}

long CEKLayoutRecorder::GetImagePixel(long imageId, long& width, long& height) {
  width = height = 0;
  auto cached = m_imageSizes.find(imageId);
  if (cached != m_imageSizes.end()) {
    width = cached->second.first;
    height = cached->second.second;
    return width > 0 ? 1 : 0;
  }
  long w = 0, h = 0;
  if (m_pBook && imageId != 0) {
    for (const auto& entry : m_pBook->imageMap) {
      if (entry.second.first != imageId) continue;
      if (__DKFILEINFO* info = m_pBook->GetFileInfo(entry.first.GetBuffer())) {
        if (!ImageSizeFromHeader(info->data, static_cast<size_t>(std::max(0, info->length)), w,
                                 h)) {
          // A failed read may have set one of the two, so both are reset and a cached size is
          // either wholly positive or wholly zero.
          w = h = 0;
        }
        CEKBaseBook::ReleaseFileInfo(info);
      }
      break;
    }
  }
  // Failures are stored too, as 0 by 0, so an unreadable image is not looked up again.
  m_imageSizes[imageId] = {w, h};
  width = w;
  height = h;
  return w > 0 ? 1 : 0;
}

long CEKLayoutRecorder::AddGraphNodesToPage(long page, long chapter, __EKGRAPHCONTENT* graph,
                                            const __DK_BOX& target, std::vector<long>*) {
  if (AddToPage(page, chapter) != 1 || !graph) return 0;
  m_graphs.emplace_back(page, target);
  return 1;  // placed (a flag, not a result code)
}
