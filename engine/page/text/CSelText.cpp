/*
 * Joins selected text runs into one string and a list of boxes. GetData walks the items in order
 * and compares each with the one before it: IsSameRow decides on spaces, line breaks and box
 * merging, and IsRepeatOverlap finds text drawn twice. The results live in the array's own
 * members, so the returned pointers hold only until the next GetData call.
 */
#include "engine/page/text/CSelText.h"

#include "engine/base/DKGeometry.h"
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/StringHelper.h"

#include <algorithm>

bool CSelText::IsSameRow(const CSelText& other, bool& close, bool& space) const {
  close = space = false;
  const int dir = static_cast<int>(m_nRotation);
  if (textrow::AxisGroup(dir) != textrow::AxisGroup(static_cast<int>(other.m_nRotation)))
    return false;
  if (!textrow::SameRow(m_box, other.m_box, dir)) return false;
  // The distance from the end of this run to the start of the other in reading direction, negative
  // when they overlap.
  double gap = 0;
  switch (m_nRotation) {
    case 180: gap = m_box.x0 - other.m_box.x1; break;
    case 90: gap = other.m_box.y0 - m_box.y1; break;
    case 270: gap = m_box.y0 - other.m_box.y1; break;
    default: gap = other.m_box.x0 - m_box.x1; break;
  }
  const size_t chars = m_text.size() + other.m_text.size();
  const double mean =
      chars ? (textrow::RowExtent(m_box, dir) + textrow::RowExtent(other.m_box, dir)) /
                  static_cast<double>(chars)
            : 0;
  close = gap < 2 * std::max(textrow::CrossExtent(m_box, dir),
                             textrow::CrossExtent(other.m_box, dir));
  // If the extents are 40 and 60 with 10 characters in all, mean is 10 and a gap above 3.5 counts
  // as a space.
  space = gap > 0.35 * mean;
  return true;
}

bool CSelText::IsRepeatOverlap(const CSelText& other, bool skipRowTest) const {
  if (m_text != other.m_text) return false;
  const int dir = static_cast<int>(m_nRotation);
  if (textrow::AxisGroup(dir) != textrow::AxisGroup(static_cast<int>(other.m_nRotation)))
    return false;
  bool close = false, space = false;
  if (!skipRowTest && !IsSameRow(other, close, space)) return false;
  return textrow::RepeatAlongRow(m_box, other.m_box, dir);
}

void CSelTextArray::GetData(const __DK_BOX*& boxes, unsigned& boxCount, const wchar_t*& text,
                            unsigned& textLength, bool addSpaces, bool addNewLines,
                            bool mergeRows, bool dropRepeats) {
  m_boxes.clear();
  m_text.clear();
  boxes = nullptr;
  text = nullptr;
  boxCount = textLength = 0;
  if (m_items.empty()) return;

  const CSelText* first = m_items.front().get();
  m_text = first->m_text;
  __DK_BOX row = first->m_box;
  if (!mergeRows) m_boxes.push_back(first->m_box);
  for (size_t i = 1; i < m_items.size(); ++i) {
    const CSelText& prev = *m_items[i - 1];
    const CSelText& item = *m_items[i];
    bool close = false, space = false;
    const bool sameRow = prev.IsSameRow(item, close, space);
    if (sameRow) {
      // The row test was just made, so it is skipped here. A repeat adds neither text nor box.
      if (dropRepeats && prev.IsRepeatOverlap(item, true)) continue;
      if (addSpaces && space) m_text += L' ';
    } else if (addNewLines) {
      m_text += L'\n';
    } else if (addSpaces && !m_text.empty() && StringHelper::IsAlphaOrNumW(m_text.back())) {
      m_text += L' ';
    }
    m_text += item.m_text;
    if (!mergeRows) {
      m_boxes.push_back(item.m_box);
    } else if (sameRow && close) {
      row = GetBoxBounds(row, item.m_box);
    } else {
      // row collects boxes until a new row or a wide gap, and is then stored; the last one is
      // stored after the loop.
      m_boxes.push_back(row);
      row = item.m_box;
    }
  }
  if (mergeRows) m_boxes.push_back(row);
  boxes = m_boxes.data();
  boxCount = static_cast<unsigned>(m_boxes.size());
  text = m_text.c_str();
  textLength = static_cast<unsigned>(m_text.size());
}
