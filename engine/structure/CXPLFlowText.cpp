// The flow's words and outline: text between two flow positions, a search of one paragraph per
// call, the flat story and section list, the fixed pages of a paragraph range or section, and
// the pieces of one page.
//
// Text is read from each paragraph's basic display pieces as soon as the paragraph is fetched,
// before the next one is: a range longer than the paragraph cache may then evict paragraphs
// already read without the walk ever holding a freed piece. The end of a range is a position,
// not an offset into the gathered elements, so an end at element 0 or in a paragraph without
// pieces still stops the text there.
//
// Search text and snippets are taken from the paragraph's text pieces joined; text offsets are
// mapped back to elements over the pieces, counting the pictures and breaks passed. Case is
// folded through StringHelper's fixed locale, as the page search does, never the process one.
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/StringHelper.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLAutoBuildParagraph.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/XPLFlowText.h"
#include "engine/structure/XPLStructureResult.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

namespace {

/// Whether a lies strictly before b in the flow.
bool TextRangeBefore(const __DK_FLOWPOSITION& a, const __DK_FLOWPOSITION& b) {
  if (a.nParaIndex != b.nParaIndex) return a.nParaIndex < b.nParaIndex;
  return a.nElemIndex < b.nElemIndex;
}

/// The paragraph's basic pieces, fully parsed through the cache; empty when it has none.
XPLDispPieceList TextBasicPieces(CXPLStructureRoot& root, CXPLPageProvider* pages, unsigned p) {
  XPLDispPieceList pieces;
  IXPLParagraph* paragraph = root.GetFullParsedParagraph(pages, p);
  const XPLDispPieceList* list = paragraph ? paragraph->GetDispPieceList() : nullptr;
  if (!list) return pieces;
  pieces = *list;
  CXPLStructureRoot::BreakDownDispPiece(pieces);
  return pieces;
}

/// Appends the text of the elements [from, to) of one paragraph's basic pieces.
void TextOfElements(const XPLDispPieceList& pieces, CXPLPageProvider* pages, unsigned from,
                       unsigned to, std::wstring& out) {
  uint64_t at = 0;
  for (CXPLDispPiece* piece : pieces) {
    if (at >= to) break;
    const unsigned n = piece->GetElementCount();
    const uint64_t end = at + n;
    if (n == 0 || end <= from) {
      at = end;
      continue;
    }
    if (piece->GetType() == XPL_DISPPIECE_TEXT) {
      const CUnicodeString& text = static_cast<CXPLDispTextPiece*>(piece)->GetText();
      const uint64_t a = std::max<uint64_t>(from, at) - at;
      const uint64_t b = std::min<uint64_t>(std::min<uint64_t>(to, end) - at, text.Length());
      if (a < b) out.append(text.GetBuffer() + a, static_cast<size_t>(b - a));
    } else if (piece->GetType() == XPL_DISPPIECE_IMAGE) {
      const CUnicodeString inside = static_cast<CXPLDispImagePiece*>(piece)->GetText(pages);
      if (!inside.IsEmpty()) out.append(inside.GetBuffer(), inside.Length());
    }
    at = end;
  }
}

/// The element of a text offset: text pieces give their characters, every other piece only
/// moves the element count on. The offset just past the text is the element after the last
/// text character, with the pictures and breaks before it counted.
uint64_t TextOffsetElement(const XPLDispPieceList& pieces, uint64_t offset) {
  uint64_t text = 0, other = 0, afterText = 0;
  for (const CXPLDispPiece* piece : pieces) {
    const unsigned n = piece->GetElementCount();
    if (piece->GetType() != XPL_DISPPIECE_TEXT) {
      other += n;
      continue;
    }
    text += n;
    if (offset < text) return offset + other;
    afterText = other;
  }
  return offset + afterText;
}

}  // namespace

long CXPLStructureRoot::GetTextContent(const __DK_FLOWPOSITION& start,
                                       const __DK_FLOWPOSITION& end, const wchar_t*& text,
                                       unsigned& length) {
  text = nullptr;
  length = 0;
  if (!TextRangeBefore(start, end)) return DKR_INVALIDARG;
  if (!m_pSource) return DKR_FAILED;
  CXPLPageProvider pages(m_pDoc);
  std::wstring out;
  try {
    for (uint64_t p = start.nParaIndex; p <= end.nParaIndex; ++p) {
      const unsigned para = static_cast<unsigned>(p);
      if (m_pSource->ParseToParagraph(para, &pages) != DKR_OK) break;
      const XPLDispPieceList pieces = TextBasicPieces(*this, &pages, para);
      const unsigned from = para == start.nParaIndex ? start.nElemIndex : 0;
      const unsigned to = para == end.nParaIndex ? end.nElemIndex : UINT_MAX;
      TextOfElements(pieces, &pages, from, to, out);
    }
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (out.empty()) return DKR_FAILED;
  if (out.size() >= UINT_MAX) return DKR_OUTOFMEMORY;
  wchar_t* made = new (std::nothrow) wchar_t[out.size() + 1];
  if (!made) return DKR_OUTOFMEMORY;
  std::copy(out.c_str(), out.c_str() + out.size() + 1, made);
  text = made;
  length = static_cast<unsigned>(out.size());
  return DKR_OK;
}

void CXPLStructureRoot::FreeTextContent(const wchar_t* text) { delete[] text; }

long CXPLStructureRoot::FindTextInParagraph(const __XEK_SEARCHOPTION& option,
                                            __DK_FLOWPOSITION& position,
                                            const __XEK_FLOWSEARCHRESULT*& results,
                                            unsigned& count) {
  results = nullptr;
  count = 0;
  if (!option.text || !*option.text) return XPLR_FLOWSEARCH_REFUSED;
  std::vector<__XEK_FLOWSEARCHRESULT> found;
  auto drop = [&found] {
    for (__XEK_FLOWSEARCHRESULT& r : found) delete[] r.pszContext;
    found.clear();
  };
  try {
    const std::wstring wanted(option.text);
    std::vector<std::wstring> words;
    if (option.splitWords)
      StringHelper::SplitString(wanted, words);
    else
      words.push_back(wanted);
    if (words.empty()) return XPLR_FLOWSEARCH_REFUSED;
    const bool wholeWord =
        option.wholeWord && std::all_of(wanted.begin(), wanted.end(), [](wchar_t c) {
          return StringHelper::IsAlphaOrNumW(c);
        });

    const unsigned para = position.nParaIndex;
    CXPLPageProvider pages(m_pDoc);
    if (!m_pSource || m_pSource->ParseToParagraph(para, &pages) != DKR_OK) {
      position = __DK_FLOWPOSITION();
      return XPLR_FLOWSEARCH_END;
    }
    const XPLDispPieceList pieces = TextBasicPieces(*this, &pages, para);
    std::wstring text;
    for (const CXPLDispPiece* piece : pieces) {
      if (piece->GetType() != XPL_DISPPIECE_TEXT) continue;
      const CUnicodeString& t = static_cast<const CXPLDispTextPiece*>(piece)->GetText();
      text.append(t.GetBuffer(), t.Length());
    }
    const __DK_FLOWPOSITION next{para + 1, 0};
    if (text.empty()) {
      position = next;
      return XPLR_FLOWSEARCH_NONE;
    }
    if (!option.matchCase) {
      StringHelper::StringToLowerW(text);
      for (std::wstring& w : words) StringHelper::StringToLowerW(w);
    }
    if (option.foldChinese) {
      StringHelper::CHTString2CHS(text);
      for (std::wstring& w : words) StringHelper::CHTString2CHS(w);
    }

    // A context reaching past the paragraph on both sides is the whole paragraph anyway;
    // clamping keeps l + 2c inside 64 bits whatever the caller asked for.
    const uint64_t size = text.size();
    const bool withContext = option.contextLength >= 0;
    const uint64_t c = withContext ? std::min<uint64_t>(option.contextLength, size) : 0;
    long from = 0;
    for (;;) {
      const std::wstring* word = nullptr;
      const long k = StringHelper::FindFirstMatchInString(text, words, from, &word);
      if (k < 0 || !word) break;
      from = k + 1;
      const uint64_t l = word->size();
      const uint64_t e = static_cast<uint64_t>(k) + l;
      if (wholeWord && ((k > 0 && StringHelper::IsAlphaOrNumW(text[k - 1])) ||
                        (e < size && StringHelper::IsAlphaOrNumW(text[e]))))
        continue;
      const uint64_t first = TextOffsetElement(pieces, static_cast<uint64_t>(k));
      const uint64_t last = TextOffsetElement(pieces, e);
      if (first < position.nElemIndex) continue;
      const uint64_t s = withContext ? static_cast<uint64_t>(k) - std::min<uint64_t>(k, c)
                                     : static_cast<uint64_t>(k);
      const uint64_t n = std::min<uint64_t>(withContext ? l + 2 * c : l, size - s);
      __XEK_FLOWSEARCHRESULT r;
      r.posStart = {para, static_cast<uint32_t>(std::min<uint64_t>(first, UINT32_MAX))};
      r.posEnd = {para, static_cast<uint32_t>(std::min<uint64_t>(last, UINT32_MAX))};
      r.nMatchOffset = static_cast<uint32_t>(static_cast<uint64_t>(k) - s);
      r.nMatchLength = static_cast<uint32_t>(l);
      r.pszContext = new (std::nothrow) wchar_t[n + 1];
      if (!r.pszContext) {
        drop();
        return XPLR_FLOWSEARCH_REFUSED;
      }
      std::copy(text.c_str() + s, text.c_str() + s + n, r.pszContext);
      r.pszContext[n] = L'\0';
      found.push_back(r);
    }
    if (found.empty()) {
      position = next;
      return XPLR_FLOWSEARCH_NONE;
    }
    __XEK_FLOWSEARCHRESULT* made = new (std::nothrow) __XEK_FLOWSEARCHRESULT[found.size()];
    if (!made) {
      drop();
      return XPLR_FLOWSEARCH_REFUSED;
    }
    std::copy(found.begin(), found.end(), made);
    results = made;
    count = static_cast<unsigned>(found.size());
    position = next;
    return DKR_OK;
  } catch (const std::bad_alloc&) {
    drop();
    return XPLR_FLOWSEARCH_REFUSED;
  }
}

void CXPLStructureRoot::FreeFindTextResult(const __XEK_FLOWSEARCHRESULT* results,
                                           unsigned count) {
  if (!results) return;
  for (unsigned i = 0; i < count; ++i) delete[] results[i].pszContext;
  delete[] results;
}

long CXPLStructureRoot::GetAllSectionInfo(__DK_STRUCTSECTIONINFO*& records, unsigned& count) {
  records = nullptr;
  count = 0;
  if (m_nMode == DK_STRUCTURE_BUILT) return XPLR_FLOWTEXT_SECTIONINFO_BUILT;
  if (m_pSource) ParseToEnd();  // a failed read still lists what was read
  std::vector<__DK_STRUCTSECTIONINFO> list;
  try {
    GetAllSectionInfo(list);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (list.empty()) return DKR_OK;
  __DK_STRUCTSECTIONINFO* made = new (std::nothrow) __DK_STRUCTSECTIONINFO[list.size()];
  if (!made) return DKR_OUTOFMEMORY;
  std::copy(list.begin(), list.end(), made);
  records = made;
  count = static_cast<unsigned>(list.size());
  return DKR_OK;
}

void CXPLStructureRoot::FreeSectionInfo(__DK_STRUCTSECTIONINFO* records) { delete[] records; }

long CXPLStructureRoot::CollectParaRangePageIDs(unsigned first, unsigned end,
                                                std::set<long>& ids) {
  if (m_nMode != DK_STRUCTURE_STORED && m_nMode != DK_STRUCTURE_BUILT) return DKR_INVALIDARG;
  if (!m_pSource) return DKR_OK;
  // Only registered paragraphs count, so the walk need not go past the count.
  end = std::min(end, m_pSource->GetParaCount());
  for (unsigned p = first; p < end; ++p) {
    IXPLParagraph* paragraph = m_pSource->GetParagraph(p);
    if (m_nMode == DK_STRUCTURE_STORED) {
      if (auto* stored = dynamic_cast<CXPLParagraph*>(paragraph)) stored->CollectPageIDs(ids);
    } else if (auto* built = dynamic_cast<CXPLAutoBuildParagraph*>(paragraph)) {
      built->CollectPageIDs(ids);
    }
  }
  return DKR_OK;
}

long CXPLStructureRoot::CollectSectionPageIDs(unsigned sectionIndex, std::set<long>& ids) {
  if (m_nMode == DK_STRUCTURE_BUILT) return XPLR_FLOWTEXT_SECTIONPAGES_BUILT;
  if (m_pStories.empty()) return XPLR_FLOWTEXT_SECTIONPAGES_NOSTORY;
  unsigned first = 0, end = 0;
  if (!GetSectionParaRange(sectionIndex, first, end)) return XPLR_FLOWTEXT_SECTIONPAGES_INDEX;
  return CollectParaRangePageIDs(first, end, ids);
}

long CXPLStructureRoot::GetAllPiecesForPage(long pageId, std::vector<CXPLPiece*>& pieces) {
  pieces.clear();
  if (m_nMode == DK_STRUCTURE_BUILT || !m_pSource) return XPLR_FLOWTEXT_PAGEPIECES_NOSOURCE;
  {
    CXPLPageProvider pages(m_pDoc);
    const long rc = m_pSource->ParseToEnd(&pages);
    if (rc == DKR_FAILED) return XPLR_STRUCTROOT_END;
    if (rc != DKR_OK) return rc;
  }
  const unsigned count = m_pSource->GetParaCount();
  for (unsigned p = 0; p < count; ++p) {
    auto* paragraph = dynamic_cast<CXPLParagraph*>(m_pSource->GetParagraph(p));
    if (!paragraph) continue;
    for (const std::unique_ptr<CXPLFragment>& fragment : paragraph->m_pFragments) {
      if (!fragment || fragment->GetPageID() != pageId) continue;
      for (const std::unique_ptr<CXPLFragmentComponent>& c : fragment->m_pComponents) {
        if (c && c->GetFragmentCompType() == XPL_FRAGMENTCOMP_PIECE)
          pieces.push_back(static_cast<CXPLPiece*>(c.get()));
      }
    }
  }
  return DKR_OK;
}
