// CXPLTextDistiller: the page distiller with the text selection the text layer adds to it:
// where each end of a drag falls among the page's text runs, and the text and boxes a drag
// selects in stream order or by rectangle. The text layer makes it for every page once it is
// started (XPLTextStartHook sets XPLMakePageDistiller).
#pragma once
#include "engine/page/text/CSelText.h"
#include "engine/page/units/CXPLPageDistiller.h"

#include <vector>

class CXPLText;
struct XPLTextRun;

class CXPLTextDistiller : public CXPLPageDistiller {
 public:
  using CXPLPageDistiller::CXPLPageDistiller;

  int GetSelectionType(const __DK_POS& a, const __DK_POS& b) override;
  int GetTextRawDirection(const __DK_POS& a, const __DK_POS& b) override;
  bool CheckPointOnText(const __DK_POS& a) override;
  long GetTextContentEx(const __DK_POS& a, const __DK_POS& b, int type, const __DK_BOX*& boxes,
                        unsigned& boxCount, const wchar_t*& text, unsigned& textLength,
                        bool newLines, bool mergeRows, bool descend) override;
  long GetSelectionEndpoint(const __DK_POS& a, const __DK_POS& b, __DK_GREFELEMPOS& start,
                            __DK_GREFELEMPOS& end, bool descend) override;
  /// The pieces of the last selection.
  const CSelTextArray& Selection() const { return m_selection; }

  /// One run of a text and where it lies: the walk's position, the page box and the matrix
  /// from the text to the page.
  struct TextCode {
    size_t ordinal = 0;
    CXPLGraphicRef* ref = nullptr;
    CXPLText* text = nullptr;
    XPLTextRun* run = nullptr;
    __DK_MATRIX matrix;
    __DK_BOX box;
  };
  /// Locates one end of a drag from a towards b: true when a ranked candidate was found. The
  /// code is set whenever some text was near; index is the character hit, or -1.
  bool LocateEnd(const __DK_POS& a, const __DK_POS& b, TextCode& code, long& index, bool snap,
                 bool descend);

 private:
  /// Every text run in drawing order (composite units' contents too when descend is set).
  std::vector<TextCode> TextCodes(bool descend);
  void SelectRaw(const TextCode& first, long firstIndex, const TextCode& second,
                 long secondIndex, const std::vector<TextCode>& codes);
  void SelectRect(const __DK_POS& a, const __DK_POS& b, const std::vector<TextCode>& codes);

  CSelTextArray m_selection;  // the last text selection
};
