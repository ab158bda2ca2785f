// Encoding detection on the open file, the block size, the font-size steps and the reader's
// settings as the layout processor's calls. The block shrinks as the font grows so that one
// block holds a little more than a page.
#include <algorithm>
#include <cmath>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTFlow.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "engine/layout/textrender/CXEKTextRenderer.h"
#include "engine/model/entry/XEKEntry.h"

namespace {
// The text is copied into a wstring before the buffer goes back to deallocWChar, so callers have
// nothing to free. The copy ends at the first null character.
std::wstring Wide(const std::string& utf8) {
  wchar_t* w = QXKDocEngine::allocWCharWithString(utf8);
  std::wstring out(w);
  QXKDocEngine::deallocWChar(w);
  return out;
}
}  // namespace

// Only the first kProbeSize bytes are read, but the detector also gets the length of the whole
// file. Nothing in the engine changes here: the result takes effect through
// setStringEncodingAccordingToResult.
int QXKTXTEngine::getTextEncoding() {
  if (!file_) return QXKTXTCodingTiny;
  const std::string head = file_->readAt(0, QXKTXTEncoding::kProbeSize);
  return QXKTXTEncoding::detect(reinterpret_cast<const uint8_t*>(head.data()),
                                static_cast<int>(head.size()), file_->length());
}

void QXKTXTEngine::setStringEncodingAccordingToResult(int result) {
  eStringEncoding_ = QXKTXTEncoding::stringEncodingForResult(result);
  // The clamp needs totalFileLength_ to be set already. In a file no longer than its byte-order
  // mark the start equals the length, and readNextBlockData then returns nullopt.
  fileStartPos_ = std::min(QXKTXTEncoding::fileStartPosForResult(result), totalFileLength_);
}

// Dividing by the screen scale makes the thresholds independent of pixel density, and the fraction
// is dropped. A size of 38.4 at scale 2 gives 19, so a block is 2000 bytes on a phone and 7000 on
// a tablet.
void QXKTXTEngine::setMaxBlockBuffer(double fontSize) {
  const int d = static_cast<int>(fontSize / screenScale());
  if (isTablet()) {
    pageBlockSize_ = d >= 24 ? 2500 : d >= 20 ? 4000 : d >= 15 ? 7000 : 10500;
  } else {
    pageBlockSize_ = d >= 23 ? 1500 : d >= 18 ? 2000 : d >= 15 ? 2500 : 3000;
  }
}

// Snaps dFontSize_ to the nearest step of scaleArray_, which must be in ascending order for the
// binary search. An exact match, an empty array or a value outside 13 to 71 leaves dFontSize_ as
// the caller set it.
void QXKTXTEngine::getCurrentReflowScale(int v) {
  if (scaleArray_.empty() || v > 71 || v < 13) return;
  auto it = std::lower_bound(scaleArray_.begin(), scaleArray_.end(), v);
  if (it != scaleArray_.end() && *it == v) return;
  // Past either end of the array both neighbours are the same end step.
  const int above = it == scaleArray_.end() ? scaleArray_.back() : *it;
  const int below = it == scaleArray_.begin() ? scaleArray_.front() : *(it - 1);
  // A tie goes to the larger step: with steps 18 and 20, 19 becomes 20.
  dFontSize_ = (v - below < above - v) ? below : above;
}

void QXKTXTEngine::setHyphenationLanguage(int value, ISimpleBlockProcessor* processor) {
  if (!processor) return;
  // The layout engine counts 0 as no hyphenation and 1 as automatic; the reader's "none"
  // (3) therefore goes as 0.
  switch (value) {
    case 0: processor->SetHyphenationLanguage(MP_HYPHENATION_NONE); break;
    case 1: processor->SetHyphenationLanguage(MP_HYPHENATION_ENGLISH); break;
    case 2: processor->SetHyphenationLanguage(MP_HYPHENATION_GERMAN); break;
    case 3: processor->SetHyphenationLanguage(MP_HYPHENATION_NONE); break;
    default: break;
  }
}

void QXKTXTEngine::setAlignType(int value, ISimpleBlockProcessor* processor) {
  if (!processor) return;
  processor->SetAlignType(value == 1 ? MP_ALIGN_CENTER
                          : value == 2 ? MP_ALIGN_RIGHT
                          : value == 3 ? MP_ALIGN_JUSTIFY
                                       : MP_ALIGN_LEFT);
}

void QXKTXTEngine::setBlanklineStrategy(int value, ISimpleBlockProcessor* processor) {
  if (!processor) return;
  processor->SetBlankLineStrategy(value == 2 ? MP_BLANKLINE_DROP
                                  : value == 1 ? MP_BLANKLINE_MERGE
                                               : MP_BLANKLINE_KEEP);
}

void QXKTXTEngine::setFirstLineIndent(double value, ISimpleBlockProcessor* processor) {
  // The setting is the indent in characters, as the EPUB pages take it.
  if (processor) processor->SetFirstLineIndent(value);
}

void QXKTXTEngine::setLineGap(double value) {
  if (processor_) processor_->SetLineGap(value);
}

void QXKTXTEngine::setParaSpacing(double value) {
  if (processor_) processor_->SetParaSpacing(value);
}

void QXKTXTEngine::setDefaultFont(const std::string& name, const std::string& path,
                                  ISimpleBlockProcessor* processor, CXEKTextRenderer* renderer) {
  if (!renderer) return;
  // Without a font path the given name is ignored and this face is used, with nothing registered.
  std::wstring face = L"DefaultGBKFontName";
  if (!path.empty()) {
    face = Wide(name);
    XEK_RegisterFontFaceName(face.c_str(), Wide(path).c_str());
  }
  renderer->SetDefaultFontFaceName(face.c_str(), DK_CHARSET_ANSI);
  renderer->SetDefaultFontFaceName(face.c_str(), DK_CHARSET_GB);
  // The wide font is loaded only into the processor that the renderer itself works with. It loads
  // at dFontSize_, so the size has to be settled before this call.
  if (processor && processor == renderer->GetSimpleBlockProcessor()) {
    processor->LoadFont(MP_CHARSET_WIDE, face.c_str(), dFontSize_);
    wideFace_ = face;
  }
}

// The font size is settled first, because the font loading and the block size depend on it. After
// that a setter runs only for a setting that differs from the engine's stored copy, which is then
// updated.
void QXKTXTEngine::updateBookSettings() {
  QXKTXTFlow* f = flow();
  if (f && f->dScale() != 0) {
    const double sc = screenScale();
    const double s = sc > 1 ? sc : 1;
    const double base = 19.2 * s, lo = 12 * s, hi = 72 * s;
    const double old = f->dScale();
    const double size = base * old;
    double scale;
    // At either limit the flow's scale is pulled back along with the size: the bounds 12 and 72
    // over the base 19.2 keep it within 0.625 and 3.75.
    if (size <= lo) {
      dFontSize_ = lo;
      scale = std::max(lo / base, old);
    } else if (size >= hi) {
      dFontSize_ = hi;
      scale = std::min(hi / base, old);
    } else {
      // The unsnapped size is stored first because getCurrentReflowScale may return without
      // choosing a step. The scale is then worked out again from the final size, so the two agree:
      // at screen scale 1, a scale of 1.3 gives 24.96, and if that snaps to 26 the scale becomes
      // about 1.354.
      dFontSize_ = size;
      getCurrentReflowScale(static_cast<int>(size));
      scale = dFontSize_ / base;
    }
    f->setDScale(static_cast<float>(scale));
    if (processor_) processor_->SetFontSize(dFontSize_);
    setMaxBlockBuffer(dFontSize_);
  }
  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  if (settings->defaultGBFontFileName != defaultGBFontFileName_) {
    setDefaultFont(settings->defaultGBFontFileName, settings->defaultGBFontFilePath, processor_,
                   renderer_);
    defaultGBFontFileName_ = settings->defaultGBFontFileName;
  }
  if (settings->lineSpace != lineSpace_) {
    setLineGap(settings->lineSpace);
    lineSpace_ = settings->lineSpace;
  }
  if (settings->nHyphenationLanguage != nHyphenationLanguage_) {
    setHyphenationLanguage(settings->nHyphenationLanguage, processor_);
    nHyphenationLanguage_ = settings->nHyphenationLanguage;
  }
  if (settings->paraSpace != paraSpace_) {
    setParaSpacing(settings->paraSpace);
    paraSpace_ = settings->paraSpace;
  }
  if (settings->firstLineIndent != firstLineIndent_) {
    setFirstLineIndent(settings->firstLineIndent, processor_);
    firstLineIndent_ = settings->firstLineIndent;
  }
  if (settings->blanklineStrategy != blanklineStrategy_) {
    setBlanklineStrategy(settings->blanklineStrategy, processor_);
    blanklineStrategy_ = settings->blanklineStrategy;
  }
  if (settings->textAlign != textAlign_) {
    setAlignType(settings->textAlign, processor_);
    textAlign_ = settings->textAlign;
  }
}
