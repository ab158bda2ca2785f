// libFuzzer target: bytes as an mpstream piece document, fed piece by piece through a read
// callback to the stream processor (horizontal, vertical, count-only, page by page) and the
// HTML processor (one area and the measuring pass), all in one known face.
#include "engine/layout/stream/CHTMLBlockProcessor.h"
#include "engine/layout/stream/CStreamBlockProcessor.h"
#include "tools/mpstream/mpstream_json.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const wchar_t kFace[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Inputs stay fast: a bounded stream, bounded groups, a bounded number of pages.
const size_t kMaxPieces = 64;
const int kMaxAtoms = 16;
const int kMaxPages = 16;

void Check(int result, CPieceLayoutStore* en, bool countOnly) {
  if (result < 1 || result > 5) __builtin_trap();
  if (!en) return;
  long atoms = 0;
  for (const __MP_PIECELINEINFO& l : en->PieceLines()) {
    if (l.nAtomCount < 0) __builtin_trap();
    atoms += l.nAtomCount;
    if (std::isnan(l.dTop) || std::isnan(l.dBottom) || std::isnan(l.dStartPos)) __builtin_trap();
  }
  if (!countOnly && atoms != static_cast<long>(en->Atoms().size())) __builtin_trap();
  if (en->AtomCount() > static_cast<long>(en->Atoms().size())) __builtin_trap();
  for (const __MP_PIECEATOMINFO& a : en->Atoms())
    if (std::isnan(a.dX) || std::isnan(a.dY) || std::isnan(a.rcBox.dY0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  JValue doc;
  MPStreamInput in;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!MPParseJson(text, doc, nullptr) || !MPReadStreamInput(doc, in, nullptr)) return 0;
  if (in.pieces.size() > kMaxPieces) return 0;
  // The document never names the files read: every font is the known face.
  for (__MP_CONTENTPIECE& p : in.pieces) {
    p.font.nFontType = 1;
    p.font.pszFontName = kFace;
  }
  for (std::vector<__MP_BASICATOM>& list : in.atoms) {
    if (list.size() > static_cast<size_t>(kMaxAtoms)) return 0;
    for (__MP_BASICATOM& a : list) {
      a.font.nFontType = 1;
      a.font.pszFontName = kFace;
    }
  }
  // Combined-lines groups are written by the processors; each run starts from the document.
  std::vector<__MP_COMBINELINESGROUP> combined(in.combined.begin(), in.combined.end());
  auto restore = [&] {
    size_t i = 0;
    for (__MP_COMBINELINESGROUP& g : in.combined) g = combined[i++];
  };
  MPPieceFeeder feeder;
  feeder.pieces = &in.pieces;
  const __MP_BOX box{0, 0, in.width, in.height};
  for (int direction : {MP_DIRECTION_HORIZONTAL, MP_DIRECTION_VERTICAL}) {
    for (bool countOnly : {false, true}) {
      restore();
      feeder.next = 0;
      IStreamBlockProcessor* p =
          CreateStreamBlockProcessor(box, MP_MEASURE_PIXEL, 72, &feeder, &MPPieceFeeder::Read,
                                     nullptr);
      p->SetLayoutDirection(direction);
      p->SetCJKLayoutEnvironment(in.env);
      __MP_INITIALSTATEPARA state;
      auto* proc = static_cast<CStreamBlockProcessor*>(p);
      // Page after page on what the callback still holds: the processor reads each piece
      // once, so the stream always ends.
      for (int page = 0; page < kMaxPages; ++page) {
        int r = p->ProcessContentEx(state, countOnly);
        Check(r, proc->Enumerator(), countOnly);
        if (r != MP_STREAM_FULL) break;
      }
      DestroyStreamBlockProcessor(p);
    }
  }
  restore();
  feeder.next = 0;
  IHTMLBlockProcessor* h = CreateHTMLBlockProcessor(box, MP_MEASURE_PIXEL, 72, &feeder,
                                                    &MPPieceFeeder::Read, nullptr);
  auto* html = static_cast<CHTMLBlockProcessor*>(h);
  __MP_INITIALSTATEPARA state;
  Check(h->ProcessContent(), html->Enumerator(), false);
  restore();
  feeder.next = 0;
  double narrow = 0, wide = 0;
  int r = h->ProcessContentNotForcedBreakLine(state, narrow, wide);
  if (r < 1 || r > 5 || std::isnan(narrow) || std::isnan(wide)) __builtin_trap();
  DestroyHTMLBlockProcessor(h);
  return 0;
}
