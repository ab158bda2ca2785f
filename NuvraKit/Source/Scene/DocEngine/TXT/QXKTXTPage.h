// QXKTXTPage: one laid-out page of a plain-text book: the text it holds and the line and
// character records the layout made for it, copied out of the processor so the page can be
// drawn, searched and hit-tested after the processor has moved on.
#pragma once
#include <string>
#include <vector>

#include "engine/layout/simple/ISimpleBlockProcessor.h"

class QXKTXTPage {
 public:
  /// Replaces the records with those of the enumerator and ends its enumeration.
  void initPage(ISimpleBlockLayoutEnumerator* enumerator);
  /// False (and the record untouched) for an index outside the list.
  bool getLineInfo(__MP_LINEINFO* info, int index) const;
  bool getCharInfo(__MP_CHARINFO* info, int index) const;
  int getLineCount() const { return static_cast<int>(lineInfoVec.size()); }
  int getCharCount() const { return static_cast<int>(charInfoVec.size()); }
  /// The record index of source character `source` (records of inserted characters are not
  /// counted); the record count when the page holds fewer characters.
  int recordOfSource(int source) const;

  std::wstring pageContent;  // full code points
  std::vector<__MP_LINEINFO> lineInfoVec;
  std::vector<__MP_CHARINFO> charInfoVec;
};
