// Test callbacks that feed content pieces to the stream and HTML processors: a fixed list,
// and a provider that resumes a page where the last one stopped by skipping the characters
// already laid out (pieces wholly before the resume position are left out, the piece that
// holds it starts late).
#pragma once
#include "engine/layout/stream/MPStreamDefine.h"

#include <string>
#include <vector>

namespace stream_test {

extern const wchar_t kFace[];

inline __MP_CONTENTPIECE Text(int pos, const wchar_t* text, double size = 10) {
  __MP_CONTENTPIECE p;
  p.nTextPos = pos;
  p.nPieceType = 0;
  p.pszText = text;
  p.nTextLen = -1;
  p.font.pszFontName = kFace;
  p.font.dFontSize = size;
  p.nAlign = p.nParaAlign = MP_ALIGN_LEFT;
  return p;
}

inline __MP_CONTENTPIECE Box(int pos, double w, double h, int placement = 1,
                             int align = MP_ALIGN_LEFT) {
  __MP_CONTENTPIECE p;
  p.nTextPos = pos;
  p.nPieceType = 4;
  p.rcObject = __MP_BOX{0, 0, w, h};
  p.nPlacement = placement;
  p.nAlign = align;
  p.font.pszFontName = kFace;
  p.font.dFontSize = 10;
  return p;
}

inline __MP_CONTENTPIECE Kind(int pos, int kind) {
  __MP_CONTENTPIECE p = Text(pos, L"");
  p.nPieceType = kind;
  p.pszText = nullptr;
  p.nTextLen = 0;
  return p;
}

/// Hands out its pieces in order, once each.
struct PieceList {
  std::vector<__MP_CONTENTPIECE> pieces;
  size_t next = 0;
  int calls = 0;
  static bool Read(void* user, __MP_CONTENTPIECE& piece) {
    auto* self = static_cast<PieceList*>(user);
    ++self->calls;
    if (self->next >= self->pieces.size()) return false;
    piece = self->pieces[self->next++];
    return true;
  }
};

/// A stream numbered without gaps; each page starts at `start`.
struct ResumingStream {
  std::vector<__MP_CONTENTPIECE> pieces;
  int start = 0;
  size_t next = 0;
  void Rewind(int position) {
    start = position;
    next = 0;
  }
  static int Size(const __MP_CONTENTPIECE& p) { return p.nPieceType == 0 ? p.nTextLen : 1; }
  static bool Read(void* user, __MP_CONTENTPIECE& piece) {
    auto* self = static_cast<ResumingStream*>(user);
    while (self->next < self->pieces.size()) {
      const __MP_CONTENTPIECE& p = self->pieces[self->next++];
      int end = p.nTextPos + Size(p);
      if (end <= self->start) continue;
      piece = p;
      if (p.nTextPos < self->start) {
        int skip = self->start - p.nTextPos;
        piece.pszText += skip;
        piece.nTextLen -= skip;
        piece.nTextPos += skip;
      }
      return true;
    }
    return false;
  }
};

}  // namespace stream_test
