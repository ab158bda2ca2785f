/*
 * Copies a page's lines and characters from the layout's enumerator into its own lists, which the
 * checked getters and the source-to-record lookup then read.
 */
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTPage.h"

void QXKTXTPage::initPage(ISimpleBlockLayoutEnumerator* enumerator) {
  lineInfoVec.clear();
  charInfoVec.clear();
  // Without an enumerator the page ends up empty rather than keeping its old records.
  if (!enumerator) return;
  // Lines and characters share one cursor: each walk starts afresh.
  enumerator->BeginEnum();
  while (enumerator->MoveToNextLine()) {
    __MP_LINEINFO line;
    enumerator->GetCurrentLine(line);
    lineInfoVec.push_back(line);
  }
  enumerator->BeginEnum();
  while (enumerator->MoveToNextChar()) {
    __MP_CHARINFO ch;
    enumerator->GetCurrentChar(ch);
    charInfoVec.push_back(ch);
  }
  enumerator->EndEnum();
}

bool QXKTXTPage::getLineInfo(__MP_LINEINFO* info, int index) const {
  if (!info || index < 0 || index >= getLineCount()) return false;
  *info = lineInfoVec[static_cast<size_t>(index)];
  return true;
}

bool QXKTXTPage::getCharInfo(__MP_CHARINFO* info, int index) const {
  if (!info || index < 0 || index >= getCharCount()) return false;
  *info = charInfoVec[static_cast<size_t>(index)];
  return true;
}

// Counts from the first record, skipping inserted ones: for A, an inserted hyphen and B, source 1
// is record 2 and source 2 gives 3, the count.
int QXKTXTPage::recordOfSource(int source) const {
  int seen = 0;
  for (size_t i = 0; i < charInfoVec.size(); ++i) {
    if (charInfoVec[i].bGenerated) continue;
    if (seen == source) return static_cast<int>(i);
    ++seen;
  }
  return getCharCount();
}
