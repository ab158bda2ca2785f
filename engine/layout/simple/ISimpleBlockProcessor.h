// The simple block processor as its callers see it: plain wide text with one pair of fonts
// and one set of paragraph settings laid out into a rectangular block, read back through an
// enumerator of lines and characters whose count says where the next block starts.
#pragma once
#include "engine/layout/core/IMPFontEngine.h"
#include "engine/layout/core/MPLayoutDefine.h"

class ISimpleBlockLayoutEnumerator : public ILayoutEnumerator {
 public:
  /// Source characters delivered so far (generated hyphens do not count).
  virtual long GetCharCount() = 0;
  virtual bool MoveToNextChar() = 0;
  virtual void GetCurrentChar(__MP_CHARINFO& info) = 0;
  virtual bool MoveToNextLine() = 0;
  /// Leaves `info` unchanged when no line holds the current character.
  virtual void GetCurrentLine(__MP_LINEINFO& info) = 0;
  virtual ~ISimpleBlockLayoutEnumerator() = default;
};

/// Results of ProcessText and ProcessTextEx.
enum : int {
  MP_SIMPLE_DONE = 1,       // every character laid out
  MP_SIMPLE_FULL = 2,       // the block is full; the enumerator's count says how far it got
  MP_SIMPLE_FONT_FAIL = 3,  // a font failed to load while switching
  MP_SIMPLE_INVALID = 4,    // a font slot not loaded, no text, or an empty box
};

class ISimpleBlockProcessor : public IMercPart {
 public:
  /// Nonzero on success. Loading one slot while the other is still empty fills both.
  virtual int LoadFont(MP_CHARSET_TYPE charset, const wchar_t* faceName, double size) = 0;
  /// A negative size keeps the previous one.
  virtual int LoadFontFile(MP_CHARSET_TYPE charset, const wchar_t* path, double size) = 0;
  virtual void SetFontSize(double size) = 0;
  /// TAB advance in font sizes; negative: the font's own.
  virtual void SetTabStop(double value) = 0;
  /// In multiples of the font's largest advance; 0 or less: none.
  virtual void SetFirstLineIndent(double value) = 0;
  virtual void SetAlignType(MP_ALIGN_TYPE align) = 0;
  /// Multiple of the line distance; 0 or less means 1.
  virtual void SetLineGap(double value) = 0;
  virtual void SetParaSpacing(double value) = 0;
  /// A justified line looser than this share of its widths tries to hyphenate.
  virtual void SetStretchMaxRate(double value) = 0;
  /// `text` is zero-terminated and borrowed for the call. Results are appended to the
  /// enumerator: end the enumeration before laying out a fresh block.
  virtual int ProcessText(const wchar_t* text, bool bCountOnly) = 0;
  virtual int ProcessTextEx(const wchar_t* text, const __MP_INITIALSTATEPARA& state,
                            bool bCountOnly) = 0;
};

/// Needs a running library (MP_Initialize). `engine` stays the caller's; null gives the
/// processor its own FreeType engine for the unit and dpi.
ISimpleBlockProcessor* CreateSimpleBlockProcessor(const __MP_BOX& box, MP_MEASURE_TYPE unit,
                                                  int dpi, IMPFontEngine* engine);
/// 1, or 0 for a null processor.
int DestroySimpleBlockProcessor(ISimpleBlockProcessor* processor);
