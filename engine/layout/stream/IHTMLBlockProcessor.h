// The HTML block processor's interface and factory: the pieces of a converted XHTML chapter
// laid out with the CSS box model's margins, and a pass that measures their widths.
#pragma once
#include "engine/layout/core/IMPFontEngine.h"
#include "engine/layout/stream/CHTMLBlockLayoutEnumerator.h"

class IHTMLBlockProcessor : public IMercPart {
 public:
  ~IHTMLBlockProcessor() override = default;
  /// Lays out one area of the layout box; a result of MPStreamResult.
  virtual int ProcessContent() = 0;
  virtual int ProcessContentEx(const __MP_INITIALSTATEPARA& state, bool countOnly) = 0;
  /// Reads the stream to its end without breaking lines except at new lines: `narrow` the
  /// least of the runs' widest unbreakable pieces and the boxes' widths, `wide` the widest
  /// line or box. The layout box is the caller's again afterwards.
  virtual int ProcessContentNotForcedBreakLine(const __MP_INITIALSTATEPARA& state,
                                               double& narrow, double& wide) = 0;
};

/// As CreateStreamBlockProcessor; the box is kept as given (absolute coordinates).
IHTMLBlockProcessor* CreateHTMLBlockProcessor(const __MP_BOX& box, MP_MEASURE_TYPE unit, int dpi,
                                              void* userData, MPReadContentProc proc,
                                              IMPFontEngine* engine);
/// 1, or 0 for a null processor.
int DestroyHTMLBlockProcessor(IHTMLBlockProcessor* processor);
