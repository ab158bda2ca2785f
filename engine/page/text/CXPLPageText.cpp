// Page text in two orders. Raw text keeps the drawing order of runs and only decides, run by
// run, whether the next one continues the row. Rectangle text rebuilds reading rows: runs are
// banded by the tops of their page boxes, bands that overlap by more than half a line are
// merged (the fullest rows first, so a stray small run joins the row it belongs to rather
// than pulling rows together), and each row is read left to right.
//
// All geometry here is on page-space boxes: runs under different matrices (rotated blocks,
// scaled captions) would otherwise compare tops in unrelated coordinate systems.
#include "engine/page/text/CXPLPageText.h"

#include "engine/base/CDKRWLock.h"
#include "engine/page/text/CXPLContinousTCEnum.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/StringHelper.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kSameTop = 0.0001;

void Concatenate(const CTextRows& rows, bool newLines, std::wstring& out) {
  for (const auto& row : rows) {
    if (row.empty()) continue;
    for (const auto& unit : row) out += unit->GetText();
    if (newLines) out += L'\n';
  }
}

// Each text run of a walk, in content order, as a unit of its own.
template <typename Visit>
void ForEachTextUnit(std::unique_ptr<CXPLGREnumerator> walk, Visit visit) {
  if (walk) walk->SetTraverseCGU(true);
  CXPLContinousTCEnum runs(walk.release());
  while (runs.MoveNext()) {
    CXPLText* text = nullptr;
    XPLTextRun* run = nullptr;
    const __DK_MATRIX* matrix = nullptr;
    runs.Current(nullptr, &matrix, &text, &run);
    if (text && text->IsRubyText()) continue;
    visit(std::make_unique<CTextUnit>(text, run, matrix, text->GetReadDir()));
  }
}

}  // namespace

CXPLPageText::~CXPLPageText() { FreeAllTempData(); }

std::unique_ptr<CXPLGREnumerator> CXPLPageText::PageWalk(CXPLPage* page, int type) {
  if (!page || page->EnsureParsedLevel(XPL_PAGE_MEASURED) != 0) return nullptr;
  CXPLContent* content = page->GetContent();
  return content ? content->GetGREnumerator(type) : nullptr;
}

long CXPLPageText::GetPageRawText(CXPLPage* page, std::wstring& out, bool newLines,
                                  CTextRows* rows) {
  out.clear();
  CTextRows own;
  CTextRows& r = rows ? *rows : own;
  r.clear();
  try {
    CTextUnit* previous = nullptr;
    ForEachTextUnit(PageWalk(page, 0), [&](std::unique_ptr<CTextUnit> unit) {
      if (previous && previous->IsSameRow(*unit)) {
        if (previous->IsRepeatOverlap(*unit, true)) return;  // drawn twice to look bold
        previous->AdjustTrailingSpace(*unit);
      } else {
        if (previous && !newLines) {
          const auto& row = r.back();
          previous->AdjustRowEnd(row.size() >= 2 ? row[row.size() - 2].get() : nullptr,
                                 unit.get());
        }
        r.emplace_back();
      }
      previous = unit.get();
      r.back().push_back(std::move(unit));
    });
    Concatenate(r, newLines, out);
  } catch (const std::bad_alloc&) {
    out.clear();
    r.clear();
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

long CXPLPageText::GetPageRectText(CXPLPage* page, std::wstring& out, const __DK_BOX& box,
                                   bool newLines, CTextRows* rows) {
  out.clear();
  CTextRows own;
  CTextRows& r = rows ? *rows : own;
  r.clear();
  try {
    std::vector<std::unique_ptr<CTextUnit>> units;
    ForEachTextUnit(PageWalk(page, 0), [&](std::unique_ptr<CTextUnit> unit) {
      const __DK_BOX b = unit->GetBoundingRect();
      // A box that is not a number meets nothing (and could not be ordered).
      if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
          !std::isfinite(b.y1))
        return;
      if (b.x0 > box.x1 || b.x1 < box.x0 || b.y0 > box.y1 || b.y1 < box.y0) return;
      units.push_back(std::move(unit));
    });
    std::stable_sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
      return a->GetBoundingRect().y0 < b->GetBoundingRect().y0;
    });

    // Bands of equal tops.
    std::vector<CTextRowInfo> infos;
    double top = units.empty() ? 0 : units.front()->GetBoundingRect().y0 - 1;
    for (auto& unit : units) {
      const __DK_BOX b = unit->GetBoundingRect();
      if (std::fabs(b.y0 - top) > kSameTop) {
        top = b.y0;
        r.emplace_back();
        CTextRowInfo info;
        info.m_nRowIndex = static_cast<int>(infos.size());
        info.m_dRowTop = top;
        infos.push_back(info);
      }
      CTextRowInfo& info = infos.back();
      info.m_nCharCount += static_cast<unsigned>(unit->GetLength());
      info.m_dMeanHeight += (b.y1 - b.y0) * static_cast<double>(unit->GetLength());
      r.back().push_back(std::move(unit));
    }
    for (CTextRowInfo& info : infos)
      info.m_dMeanHeight = info.m_nCharCount ? info.m_dMeanHeight / info.m_nCharCount : 0;

    // Merge overlapping bands, fullest first.
    std::vector<CTextRowInfo> order = infos;
    std::stable_sort(order.begin(), order.end(), StringHelper::TextRowInfoCharCountCmp);
    auto together = [&](const CTextRowInfo& a, const CTextRowInfo& b) {
      const double h = std::min(a.m_dMeanHeight, b.m_dMeanHeight);
      if (std::fabs(a.m_dRowTop - b.m_dRowTop) < h / 2) return true;
      const double overlap = a.m_dMeanHeight + b.m_dMeanHeight +
                             std::min(a.m_dRowTop, b.m_dRowTop) -
                             std::max(a.m_dRowTop + a.m_dMeanHeight, b.m_dRowTop + b.m_dMeanHeight);
      return overlap > h / 2;
    };
    auto take = [&](size_t into, size_t from) {
      auto& dst = r[into];
      auto& src = r[from];
      for (auto& u : src) dst.push_back(std::move(u));
      src.clear();
    };
    for (const CTextRowInfo& row : order) {
      const size_t i = static_cast<size_t>(row.m_nRowIndex);
      if (r[i].empty()) continue;
      for (size_t k = i; k-- > 0;) {
        if (!together(row, infos[k])) break;
        take(i, k);
      }
      for (size_t k = i + 1; k < infos.size(); ++k) {
        if (!together(row, infos[k])) break;
        take(i, k);
      }
    }

    for (auto& row : r) {
      std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) {
        return a->GetBoundingRect().x0 < b->GetBoundingRect().x0;
      });
      // A run drawn again over itself to look bold is read once, as in stream order.
      size_t kept = 0;
      for (size_t k = 0; k < row.size(); ++k) {
        if (kept > 0 && row[kept - 1]->IsRepeatOverlap(*row[k], false)) continue;
        row[kept++] = std::move(row[k]);
      }
      row.resize(kept);
      for (size_t k = 1; k < row.size(); ++k) row[k - 1]->AdjustTrailingSpace(*row[k]);
    }
    if (!newLines) {
      for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].empty()) continue;
        size_t next = i + 1;
        while (next < r.size() && r[next].empty()) ++next;
        if (next >= r.size()) break;
        auto& row = r[i];
        row.back()->AdjustRowEnd(row.size() >= 2 ? row[row.size() - 2].get() : nullptr,
                                 r[next].front().get());
      }
    }
    Concatenate(r, newLines, out);
  } catch (const std::bad_alloc&) {
    out.clear();
    r.clear();
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

long CXPLPageText::GetPageTextContent(const wchar_t*& text, int& length, bool newLines,
                                      XEK_TEXT_SELECTION_TYPE type) {
  text = nullptr;
  length = 0;
  if (type != XEK_TEXT_SELECTION_RAW && type != XEK_TEXT_SELECTION_RECT) return DKR_INVALIDARG;
  std::wstring out;
  {
    CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_READ);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    long rc = 0;
    if (type == XEK_TEXT_SELECTION_RAW) {
      rc = GetPageRawText(m_pPage, out, newLines, nullptr);
      if (rc == DKR_FAILED) rc = XPLR_PAGETEXT_RAW;
    } else {
      __DK_BOX box;
      if (m_pPage->GetPageBox(0, box) != 0) box = __DK_BOX();
      rc = GetPageRectText(m_pPage, out, box, newLines, nullptr);
      if (rc == DKR_FAILED) rc = XPLR_PAGETEXT_RECT;
    }
    if (rc != 0) return rc;
  }
  text = m_pPage->KeepText(out.c_str());
  if (!text) return DKR_OUTOFMEMORY;
  length = static_cast<int>(std::char_traits<wchar_t>::length(text)) + 1;
  return 0;
}
