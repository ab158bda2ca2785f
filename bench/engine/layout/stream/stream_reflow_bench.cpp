// Reflow speed of the stream processor: a generated book of about 500 pages (CJK and Latin
// paragraphs in DejaVu Sans and WenQuanYi Zen Hei, pictures between them) laid out page by
// page, each page resuming after the characters the last one took. Anchors: libunibreak's
// set_linebreaks_utf32 plus FT_Get_Advance over the same text and faces (the bare work under
// any layout), and the complex processor alone on the same runs in one unbounded column
// (what the stream layer adds: pulling, paging, boxes, resuming). Every side must account
// for every character, or the run fails.
#include "bench/support/layoutanchor.h"
#include "bench/support/ratio.h"
#include "engine/layout/stream/CStreamBlockProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

const wchar_t kLatinFace[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kCjkFace[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const double kPageW = 300, kPageH = 400;
const int kPieces = 10500;  // about 500 pages of this size

// The three vectors run in parallel, one entry per piece. A text piece's pszText points into
// texts, so texts must not change once the book is built. total counts stream positions: one for
// each character and one for each picture.
struct Book {
  std::vector<std::wstring> texts;
  std::vector<int> faces;
  std::vector<__MP_CONTENTPIECE> pieces;
  int total = 0;
};

const Book& TheBook() {
  static Book book;
  if (!book.pieces.empty()) return book;
  std::mt19937 rng(20261214);
  book.texts.reserve(kPieces);
  int pos = 0;
  for (int i = 0; i < kPieces; ++i) {
    __MP_CONTENTPIECE p;
    p.nTextPos = pos;
    // Pieces 59, 119 and so on are pictures, 175 in all, the last piece among them. They are 80 to
    // 379 wide and 40 to 239 high, so some are wider than the page.
    if (i % 60 == 59) {
      p.nPieceType = 4;
      p.rcObject = __MP_BOX{0, 0, 80.0 + rng() % 300, 40.0 + rng() % 200};
      p.nAlign = MP_ALIGN_CENTER;
      p.dMarginTop = p.dMarginBottom = 6;
      book.pieces.push_back(p);
      // The empty text and face 0 are placeholders that keep index i aligned across the vectors.
      book.texts.emplace_back();
      book.faces.push_back(0);
      // A picture takes one position in the stream, which Provider::StartAt relies on too.
      pos += 1;
      continue;
    }
    int face = static_cast<int>(rng() % 2);
    std::wstring s;
    int len = 10 + static_cast<int>(rng() % 40);
    for (int k = 0; k < len; ++k) {
      if (face == 1) {
        // Of 20 picks, one is a full stop, one a comma and the other 18 are ideographs.
        int pick = static_cast<int>(rng() % 20);
        s.push_back(pick == 0 ? L'\u3002' : pick == 1 ? L'\uFF0C'
                                                      : static_cast<wchar_t>(0x4E00 + rng() % 3000));
      } else {
        s.push_back(rng() % 6 == 0 ? L' ' : static_cast<wchar_t>('a' + rng() % 26));
      }
    }
    // About one piece in eight ends with a newline; the others run straight on into the next
    // piece.
    if (rng() % 8 == 0) s.push_back(L'\n');
    book.texts.push_back(s);
    book.faces.push_back(face);
    p.nPieceType = 0;
    p.nTextLen = static_cast<int>(s.size());
    p.font.nFontType = 1;
    p.font.pszFontName = face ? kCjkFace : kLatinFace;
    p.font.dFontSize = 12;
    p.nAlign = p.nParaAlign = MP_ALIGN_JUSTIFY;
    book.pieces.push_back(p);
    pos += p.nTextLen;
  }
  // The pointers are set only after texts has stopped growing. Had the vector reallocated later,
  // short strings stored inside their own objects would have moved and left pszText dangling.
  for (size_t i = 0; i < book.pieces.size(); ++i)
    if (book.pieces[i].nPieceType == 0) book.pieces[i].pszText = book.texts[i].c_str();
  book.total = pos;
  return book;
}

// The flow layout's part: deliver the stream from the first character not yet laid out.
struct Provider {
  const Book* book;
  size_t first = 0, next = 0;  // first: the piece holding `start`
  int start = 0;
  // Moves forward only: first is never stepped back, so a new pass must set it to 0 beforehand. In
  // return, skipping costs one walk over the pieces per pass, not one per page. A piece at 100
  // with 30 characters is skipped for position 130 but kept for 129, whose last character is still
  // due.
  void StartAt(int position) {
    start = position;
    const auto& ps = book->pieces;
    while (first < ps.size() &&
           ps[first].nTextPos + (ps[first].nPieceType == 0 ? ps[first].nTextLen : 1) <= start)
      ++first;
    // Drops whatever the processor read ahead for the last page, so those pieces are delivered
    // again.
    next = first;
  }
  static bool Read(void* user, __MP_CONTENTPIECE& piece) {
    auto* self = static_cast<Provider*>(user);
    if (self->next >= self->book->pieces.size()) return false;
    piece = self->book->pieces[self->next++];
    // Only the first piece after StartAt can begin before start. With a piece at 100 of 30
    // characters and start at 112, the pointer moves by 12, 18 characters remain and the position
    // becomes 112. A picture never gets here, since its single position is either wholly consumed
    // or equal to start. The edit is made on the caller's copy, so the book stays intact.
    if (piece.nTextPos < self->start) {
      int skip = self->start - piece.nTextPos;
      piece.pszText += skip;
      piece.nTextLen -= skip;
      piece.nTextPos = self->start;
    }
    return true;
  }
};

void BM_StreamReflow(benchmark::State& state) {
  const Book& book = TheBook();
  Provider provider{&book};
  CStreamBlockProcessor proc(__MP_BOX{0, 0, kPageW, kPageH});
  proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
  proc.SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC | MP_CJK_LATIN_GAP | MP_CJK_HANGING_PUNC);
  // The processor is given the provider's address. The provider is declared first and so outlives
  // it.
  proc.SetReadContentStreamProc(&provider, &Provider::Read);
  long pages = 0;
  for (auto _ : state) {
    // StartAt cannot go back, so first is reset by hand for every pass.
    provider.first = 0;
    provider.StartAt(0);
    pages = 0;
    // Starting as full enters the loop; any result other than full ends it.
    int r = MP_STREAM_FULL;
    while (r == MP_STREAM_FULL) {
      r = proc.ProcessContent();
      long laid = proc.Enumerator()->GetAtomCount();
      // A page that lays out nothing would resume at the same position forever, so it counts as a
      // failure.
      if ((r != MP_STREAM_DONE && r != MP_STREAM_FULL) || laid <= 0) {
        state.SkipWithError("a page failed");
        return;
      }
      provider.StartAt(provider.start + static_cast<int>(laid));
      ++pages;
    }
    // Atoms are added up against stream positions, so the total includes one for each picture.
    if (provider.start != book.total) {
      state.SkipWithError("characters lost");
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_StreamReflow)->Unit(benchmark::kMillisecond);

void BM_ComplexRunsOnly(benchmark::State& state) {
  const Book& book = TheBook();
  // The column is 1e9 high so that a run is not cut by the page bottom; flush() accepts nothing
  // but MP_COMPLEX_DONE.
  CComplexBlockProcessor proc(__MP_BOX{0, 0, kPageW, 1e9});
  proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
  CComplexBlockProcessor::InitLineBreak();
  proc.SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC | MP_CJK_LATIN_GAP | MP_CJK_HANGING_PUNC);
  std::vector<__MP_COMPLEXINFO> run;
  for (auto _ : state) {
    long total = 0, expect = 0;
    // Lays out the collected pieces as one block and adds up its characters. An empty run is a
    // success: the book ends with a picture, so the last call finds nothing left.
    auto flush = [&]() {
      if (run.empty()) return true;
      __MP_CBLOCK_INPUTINFO in{run.data(), static_cast<int>(run.size())};
      if (proc.ProcessText(in, false, false) != MP_COMPLEX_DONE) return false;
      total += proc.Enumerator()->GetCharCount();
      run.clear();
      return true;
    };
    for (const __MP_CONTENTPIECE& p : book.pieces) {
      // A picture closes the current run, which therefore holds at most 59 text pieces.
      if (p.nPieceType != 0) {
        if (!flush()) break;
        continue;
      }
      __MP_COMPLEXINFO e;
      e.pszText = p.pszText;
      e.nTextLen = p.nTextLen;
      e.font = p.font;
      e.nAlign = MP_ALIGN_JUSTIFY;
      run.push_back(e);
      // Pictures are left out here, so this sum is smaller than book.total and must not be
      // compared with it.
      expect += p.nTextLen;
    }
    if (!flush() || total != expect) {
      state.SkipWithError("characters lost");
      return;
    }
  }
}
BENCHMARK(BM_ComplexRunsOnly)->Unit(benchmark::kMillisecond);

void BM_UnibreakAndAdvances(benchmark::State& state) {
  const Book& book = TheBook();
  const qx::bench::AnchorFaces faces;
  if (!faces.ok()) {
    state.SkipWithError("fonts missing");
    return;
  }
  std::vector<utf32_t> text;
  std::vector<char> breaks;
  for (auto _ : state) {
    long total = 0, expect = 0;
    double width = 0;
    // clear() keeps the capacity, so later iterations refill the vector without allocating again.
    text.clear();
    for (const __MP_CONTENTPIECE& p : book.pieces)
      if (p.nPieceType == 0) text.insert(text.end(), p.pszText, p.pszText + p.nTextLen);
    qx::bench::ChineseBreaks(text, breaks);
    // Breaks are found over the whole text at once, but advances are taken piece by piece because
    // the face can change with each piece.
    for (size_t i = 0; i < book.pieces.size(); ++i) {
      const __MP_CONTENTPIECE& p = book.pieces[i];
      if (p.nPieceType != 0) continue;
      total += faces.Advance(book.faces[i], p.font.dFontSize, p.pszText,
                             static_cast<size_t>(p.nTextLen), &width);
      expect += p.nTextLen;
    }
    if (total != expect) {
      state.SkipWithError("characters lost");
      return;
    }
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(BM_UnibreakAndAdvances)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({{"BM_StreamReflow", "BM_UnibreakAndAdvances"},
                                      {"BM_StreamReflow", "BM_ComplexRunsOnly"}});
  return ok ? 0 : 1;
}
