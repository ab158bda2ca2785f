// The stream block processor's interface and factory: content pieces pulled one by one
// through a read callback, laid out one area per call.
#pragma once
#include "engine/layout/core/IMPFontEngine.h"
#include "engine/layout/stream/CStreamBlockLayoutEnumerator.h"

class IStreamBlockProcessor : public IMercPart {
 public:
  ~IStreamBlockProcessor() override = default;
  /// Lays out one area from scratch; a result of MPStreamResult. The enumerator holds that
  /// area's atoms until the next call; the caller resumes after the last atom's position.
  virtual int ProcessContent() = 0;
  /// `state.bNewParagraph` applies to the area's first run; count-only gives atoms without
  /// geometry and no piece lines.
  virtual int ProcessContentEx(const __MP_INITIALSTATEPARA& state, bool countOnly) = 0;
};

/// Needs a running library (MP_Initialize). Only the box's size counts. `engine` stays the
/// caller's; null gives the processor its own FreeType engine for the unit and dpi. The read
/// callback fills the piece and returns true, or returns false at the stream's end.
IStreamBlockProcessor* CreateStreamBlockProcessor(const __MP_BOX& box, MP_MEASURE_TYPE unit,
                                                  int dpi, void* userData,
                                                  MPReadContentProc proc, IMPFontEngine* engine);
/// 1, or 0 for a null processor.
int DestroyStreamBlockProcessor(IStreamBlockProcessor* processor);
