// XPL_TEXTCODE: one text run of a text unit as parsed: its characters and "Kerning" entries
// interleaved in document order, kept until the run is laid out.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <memory>
#include <vector>

class CXPLText;

struct XPL_TEXTCODE {
  /// A piece of the run's content. The run holds pieces through this base, so each piece
  /// class keeps it as its first base.
  class MixedContent {
   public:
    virtual ~MixedContent() = default;
    virtual bool IsKerning() const = 0;
  };

  class TextContent : public MixedContent {
   public:
    bool IsKerning() const override { return false; }
    CUnicodeString m_strText;
  };

  /// A kerning entry, in thousandths of the font size.
  class KerningContent : public MixedContent {
   public:
    bool IsKerning() const override { return true; }
    int m_nKerning = 0;
  };

  /// Hooks of "TextCode" with its text unit. PreParse (built with the text unit) notes the
  /// clusters parsed so far and takes the previous run's point as the default.
  long PreParse(CXPLText* text);
  long PostParse(CXPLText* text) { (void)text; return 0; }

  std::vector<std::unique_ptr<MixedContent>> m_pContents;
  double m_dX = 0;
  double m_dY = 0;
  bool m_bHasX = false;
  std::unique_ptr<double> m_pCharDistance;  // null without "CharDistance"
  double m_dCharSpace = 0;
  double m_dWordSpace = 0;
  bool m_bUnderLine = false;
  bool m_bDeleteLine = false;
  size_t m_nClustersBefore = 0;  // the unit's clusters parsed before this run began
};
