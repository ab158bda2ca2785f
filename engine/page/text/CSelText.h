// Selected text: pieces of text with their page boxes and reading rotation, and the array
// that joins them into one text (spaces, new lines, fake-bold duplicates dropped) and boxes.
#pragma once
#include "engine/base/DKBaseTypes.h"

#include <memory>
#include <string>
#include <vector>

class CSelText {
 public:
  CSelText() = default;
  CSelText(const __DK_BOX& box, unsigned rotation, std::wstring text)
      : m_box(box), m_nRotation(rotation), m_text(std::move(text)) {}

  /// Same row as other; then close: the gap along the row is under twice the larger cross
  /// extent, space: it is over 0.35 of the mean character width.
  bool IsSameRow(const CSelText& other, bool& close, bool& space) const;
  bool IsRepeatOverlap(const CSelText& other, bool skipRowTest) const;

  __DK_BOX m_box;           // page space
  unsigned m_nRotation = 0;  // 0, 90, 180 or 270
  std::wstring m_text;
};

class CSelTextArray {
 public:
  void Add(std::unique_ptr<CSelText> item) { m_items.push_back(std::move(item)); }
  void Add(const __DK_BOX& box, unsigned rotation, std::wstring text) {
    m_items.push_back(std::make_unique<CSelText>(box, rotation, std::move(text)));
  }
  size_t GetCount() const { return m_items.size(); }
  CSelText* GetAt(size_t i) const { return i < m_items.size() ? m_items[i].get() : nullptr; }
  void Clear() { m_items.clear(); }

  /// Joins the pieces. Pointers stay valid until the next GetData or destruction; an empty
  /// array gives nulls and zeros. Without dropRepeats a piece repeating the one before it is
  /// kept (the pieces of one search match are distinct characters, however they look).
  void GetData(const __DK_BOX*& boxes, unsigned& boxCount, const wchar_t*& text,
               unsigned& textLength, bool addSpaces, bool addNewLines, bool mergeRows,
               bool dropRepeats = true);

 private:
  std::vector<std::unique_ptr<CSelText>> m_items;
  std::vector<__DK_BOX> m_boxes;
  std::wstring m_text;
};
