// Text search over the page's raw text (no new lines). A match's position in that text is
// located in the run units it came from; each unit the match touches gives a piece with its
// page box (cut to the matched characters at both ends), and the pieces are merged into row
// boxes. Context is collected from the units around the match, never from a formatted string.
#include "engine/base/CDKRWLock.h"
#include "engine/base/DKGeometry.h"
#include "engine/page/text/CSelText.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/StringHelper.h"
#include "engine/page/units/CXPLPageContent.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

/// Builds the boxes and context of the match at pos (length len) over the units.
bool BuildMatch(const std::vector<CTextUnit*>& units, const std::vector<size_t>& starts,
                long pos, long len, int contextLength, XPLTextMatch& out) {
  // A negative length asks for no context; 0 gives a context that is the match alone.
  const bool withContext = contextLength >= 0;
  const size_t ctx = withContext ? static_cast<size_t>(contextLength) : 0;
  // The unit holding the match's first character.
  size_t u = static_cast<size_t>(
      std::upper_bound(starts.begin(), starts.end(), static_cast<size_t>(pos)) - starts.begin() -
      1);
  if (u >= units.size()) return false;
  // With unit starts 0, 5 and 9, a match at 6 falls in the second unit at offset 1. An empty unit
  // shares its start with the unit after it, and upper_bound then picks the later one, which does
  // hold the character.
  const size_t offset = static_cast<size_t>(pos) - starts[u];
  const size_t matchEnd = static_cast<size_t>(pos + len);  // one past the last character

  CSelTextArray pieces;
  size_t before = 0;  // context characters ahead of the match in the first piece
  {
    const CTextUnit& unit = *units[u];
    const std::wstring& t = unit.GetText();
    std::wstring text;
    if (withContext) {
      const size_t from = offset >= ctx ? offset - ctx : 0;
      text = t.substr(from);
      before = offset - from;
      // Goes back from the unit before the match's and puts the tail of each in front until ctx
      // characters stand there. At the page's start fewer may be left, which is why before is
      // counted and not taken to be ctx.
      for (size_t k = u; before < ctx && k-- > 0;) {
        const std::wstring& prev = units[k]->GetText();
        const size_t need = std::min(ctx - before, prev.size());
        text.insert(0, prev, prev.size() - need, need);
        before += need;
      }
    } else {
      text = t.substr(offset, std::min(t.size() - offset, static_cast<size_t>(len)));
    }
    // This box runs from the first matched character to the unit's end; the far end is cut below,
    // once the unit where the match ends is known.
    pieces.Add(unit.GetBoundingRect(static_cast<long>(offset), -1),
               static_cast<unsigned>(unit.GetPageDir()), std::move(text));
  }
  while (matchEnd > starts[u] + units[u]->GetLength() && u + 1 < units.size()) {
    ++u;
    const CTextUnit& unit = *units[u];
    const size_t inUnit = std::min(unit.GetLength(), matchEnd - starts[u]);
    std::wstring text = withContext ? unit.GetText() : unit.GetText().substr(0, inUnit);
    pieces.Add(unit.GetBoundingRect(), static_cast<unsigned>(unit.GetPageDir()), std::move(text));
  }
  CSelText* last = pieces.GetAt(pieces.GetCount() - 1);
  const size_t lastInUnit = matchEnd - 1 - starts[u];
  // For a match inside one unit this intersects "from the first matched character on" with "up to
  // the last", leaving just the matched span; for a longer match it cuts only the last unit.
  last->m_box = GetBoxIntersect(
      last->m_box, units[u]->GetBoundingRect(0, static_cast<long>(lastInUnit)));
  if (withContext) {
    // The match's last character inside the last piece's text.
    const size_t lastInPiece =
        pieces.GetCount() == 1 ? before + static_cast<size_t>(len) - 1 : lastInUnit;
    // Example: the unit "hello world", match "wor" and one character each side give the piece "
    // world" with before 1, so lastInPiece is 3 and after is 2; the resize below then leaves "
    // worl".
    const size_t after = last->m_text.size() - (lastInPiece + 1);
    if (after < ctx) {
      size_t need = ctx - after;
      for (size_t k = u + 1; need > 0 && k < units.size(); ++k) {
        const std::wstring& next = units[k]->GetText();
        const size_t n = std::min(need, next.size());
        last->m_text.append(next, 0, n);
        need -= n;
      }
    } else {
      last->m_text.resize(lastInPiece + 1 + ctx);
    }
  }
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  const wchar_t* text = nullptr;
  unsigned textLength = 0;
  pieces.GetData(boxes, count, text, textLength, false, false, true, false);
  if (count == 0) return false;
  out.boxes.assign(boxes, boxes + count);
  out.hasContext = withContext && textLength > 0;
  if (out.hasContext) {
    out.context.assign(text, textLength);
    out.offset = static_cast<int>(before);
    out.length = static_cast<int>(len);
  }
  return true;
}

}  // namespace

void CXPLPageText::FreeFindTextResult() {
  CDKRWLock lock(m_pPage ? m_pPage->Lock() : nullptr, DK_RWLOCK_WRITE);
  for (__XEK_SEARCHRESULT& r : m_results) {
    delete[] r.boxes;
    delete[] r.context;
  }
  m_results.clear();
}

long CXPLPageText::SearchRows(const CTextRows& rows, const __XEK_SEARCHOPTION& option,
                              std::vector<XPLTextMatch>& found) {
  found.clear();
  if (!option.text || !*option.text) return XEK_FIND_FAILED;  // XPLR_PAGETEXT_SEARCH_NULLTEXT, XPLR_PAGETEXT_SEARCH_EMPTYTEXT
  try {
    std::wstring page;
    std::vector<CTextUnit*> units;
    std::vector<size_t> starts;
    for (auto& row : rows)
      for (auto& unit : row) {
        // starts[i] is where unit i begins in page, so units "ab", "" and "cde" give 0, 2 and 2.
        units.push_back(unit.get());
        starts.push_back(page.size());
        page += unit->GetText();
      }
    if (units.empty()) return XEK_FIND_NONE;

    const std::wstring wanted(option.text);
    std::vector<std::wstring> words;
    if (option.splitWords)
      StringHelper::SplitString(wanted, words);
    else
      words.push_back(wanted);
    if (words.empty()) return XEK_FIND_FAILED;  // XPLR_PAGETEXT_SEARCH_NOWORD
    if (!option.matchCase) {
      // Only page and the words are folded; the units keep their text. A position found in page is
      // applied to the units, which relies on the folding to keep the number of characters.
      StringHelper::StringToLowerW(page);
      for (auto& w : words) StringHelper::StringToLowerW(w);
    }
    if (option.foldChinese) {
      StringHelper::CHTString2CHS(page);
      for (auto& w : words) StringHelper::CHTString2CHS(w);
    }
    // The test is on the whole wanted text, before splitting: "foo bar" holds a space, so it is
    // searched without the whole word rule even when splitWords is set.
    const bool wholeWord =
        option.wholeWord && std::all_of(wanted.begin(), wanted.end(), [](wchar_t c) {
          return StringHelper::IsAlphaOrNumW(c);
        });

    long from = 0;
    for (;;) {
      const std::wstring* word = nullptr;
      const long pos = StringHelper::FindFirstMatchInString(page, words, from, &word);
      if (pos < 0 || !word) break;
      // Advancing by one instead of by the match's length lets matches overlap: "aa" in "aaa" is
      // found at 0 and at 1. It also comes before the continue below, which would otherwise find
      // the same place again.
      from = pos + 1;
      const long len = static_cast<long>(word->size());
      if (wholeWord) {
        const size_t end = static_cast<size_t>(pos + len);
        // "cat" is passed over in "cats" and kept in "cat,"; the page's start and end count as
        // word limits.
        if ((pos > 0 && StringHelper::IsAlphaOrNumW(page[pos - 1])) ||
            (end < page.size() && StringHelper::IsAlphaOrNumW(page[end])))
          continue;
      }
      XPLTextMatch m;
      if (BuildMatch(units, starts, pos, len, option.contextLength, m))
        found.push_back(std::move(m));
    }
  } catch (const std::bad_alloc&) {
    found.clear();
    return XEK_FIND_FAILED;
  }
  return found.empty() ? XEK_FIND_NONE : XEK_FIND_FOUND;
}

long CXPLPageText::FindTextInPage(const __XEK_SEARCHOPTION& option,
                                  __XEK_SEARCHRESULT*& results, unsigned int& count) {
  // Results of the previous search are gone from here on, even when this one fails.
  FreeFindTextResult();
  results = nullptr;
  count = 0;
  if (!option.text || !*option.text) return XEK_FIND_FAILED;
  std::vector<XPLTextMatch> found;
  {
    // The rows and their units live only in this block; the matches carry their own boxes and
    // context.
    std::wstring text;
    CTextRows rows;
    if (GetPageRawText(m_pPage, text, false, &rows) != 0) return XEK_FIND_FAILED;  // kSiteRawText
    const long rc = SearchRows(rows, option, found);
    if (rc != XEK_FIND_FOUND) return rc;
  }
  if (found.empty()) return XEK_FIND_NONE;

  std::vector<__XEK_SEARCHRESULT> made;
  made.reserve(found.size());
  bool failed = false;
  for (const XPLTextMatch& m : found) {
    __XEK_SEARCHRESULT r;
    r.boxes = new (std::nothrow) __DK_BOX[m.boxes.size()];
    if (!r.boxes) failed = true;
    else std::copy(m.boxes.begin(), m.boxes.end(), r.boxes);
    r.boxCount = static_cast<unsigned>(m.boxes.size());
    if (m.hasContext && !failed) {
      r.context = new (std::nothrow) wchar_t[m.context.size() + 1];
      if (!r.context) failed = true;
      else std::copy(m.context.c_str(), m.context.c_str() + m.context.size() + 1, r.context);
      r.matchOffset = m.offset;
      r.matchLength = m.length;
    }
    // r is stored even when half made, so that the cleanup below frees whatever it got.
    made.push_back(r);
    if (failed) break;
  }
  if (failed) {
    for (__XEK_SEARCHRESULT& r : made) {
      delete[] r.boxes;
      delete[] r.context;
    }
    return XEK_FIND_FAILED;
  }
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  m_results = std::move(made);
  // The pointer leads into m_results, which owns the arrays; the caller must not free them.
  results = m_results.data();
  count = static_cast<unsigned>(m_results.size());
  return XEK_FIND_FOUND;
}
