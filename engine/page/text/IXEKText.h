// IXEKText: what a client reads of a text unit: its font, size, directions and scale, and its
// runs (public copies, glyph positions, kerning gaps, glyph clusters). Arrays handed out
// belong to the caller until passed to the matching Free. Results: DKR_OK, DKR_INVALIDARG for a
// run index out of range, DKR_FAILED when there is nothing to return, DKR_OUTOFMEMORY.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKGeometry.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLModelTypes.h"

#include <cstdint>

class IXEKFont;

/// A gap between two characters of a run, in thousandths of the font size.
struct XEK_TEXTKERNING {
  uint32_t position = 0;  // characters before the gap
  int32_t value = 0;
  bool space = false;     // wide enough to stand for a space
  double offset = 0;      // the value in document units, once laid out
};

/// Public copy of a run; the text and end coordinates are the run's (borrowed).
struct XEK_TEXTCODE {
  double x = 0, y = 0;
  const wchar_t* text = nullptr;
  bool hasCharDistance = false;
  double charDistance = 0;
  double charSpace = 0, wordSpace = 0;
  bool underLine = false, deleteLine = false;
  __DK_BOX box;
  const double* ends = nullptr;
};

/// Public copy of a cluster; owns its arrays until FreeTextCodeTransform.
struct XEK_TRANSFORM {
  struct Position {
    int glyph = 0;
    float advance = 0, xOffset = 0, yOffset = 0;
  };
  int codePosition = 0, codeCount = 1, glyphCount = 1;
  uint32_t* glyphs = nullptr;
  int positionCount = 0;
  Position* positions = nullptr;
};

class IXEKText {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKText() = default;

  /// The unit's font, or null when its font id names none.
  virtual IXEKFont* GetFont() const = 0;
  virtual double GetFontSize() const = 0;
  virtual bool GetStroke() const = 0;
  virtual bool GetFill() const = 0;
  virtual DK_READ_DIRECT GetReadDir() const = 0;
  virtual DK_CHAR_DIRECT GetCharDir() const = 0;
  virtual double GetHScale() const = 0;
  /// The run and character under a page point (matrix: unit to page, null the identity);
  /// run -1 when none is hit.
  virtual long GetTextCodeFromPt(const __DK_POS& point, const __DK_MATRIX* matrix,
                                 int& runIndex, int& charIndex) const = 0;
  virtual int GetTextCodeCount() const = 0;
  virtual long GetTextCodeByIndex(int index, XEK_TEXTCODE& out) const = 0;
  virtual long GetTextCodeGlyphPositions(int index, __DK_POS*& positions, int& count) = 0;
  static void FreeTextCodeGlyphPositions(__DK_POS* positions);
  virtual long GetTxtCodeKernings(int index, XEK_TEXTKERNING*& kernings, int& count) const = 0;
  static void FreeTextCodeKernings(XEK_TEXTKERNING* kernings);
  virtual long GetTextCodeTransform(int index, XEK_TRANSFORM*& transforms, int& count) const = 0;
  /// Releases the array with every record's glyph and position arrays.
  static void FreeTextCodeTransform(XEK_TRANSFORM* transforms, int count);
};
