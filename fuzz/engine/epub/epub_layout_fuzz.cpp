// The chapter layout over an outside chapter: the input is the chapter's XHTML, optionally
// followed by "\n--8<--\n" and a style sheet it links, stored in a small package the real
// container loads. The page parser makes the pieces and CEKLayoutProcessor lays them out on a
// small page through a recording callback, as the book would, then the layout's promises are
// checked: page starts increase, every text character arrives once and in order, no page is
// left empty, and stopping after page 1, continuing, and counting alone all agree. Inputs of
// odd length are laid out for a converter with structure pieces, which must name every node
// on its page, and the chapter's graphs handed over at its end.
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "engine/epub/EKLayoutRecords.h"
#include "engine/storage/COCFContainer.h"
#include "fuzz/support/fuzzsupport.h"
#include "tests/support/storedzip.h"
#include "tools/epub/CEKLayoutRecorder.h"

namespace {

using qx::test::StoredZip;

const char kContainer[] =
    "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>";
const char kOpf[] =
    "<package><manifest><item id=\"c\" href=\"Text/c.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"s\" href=\"Styles/s.css\" media-type=\"text/css\"/>"
    "<item id=\"i\" href=\"Images/tall.png\" media-type=\"image/png\"/></manifest>"
    "<spine><itemref idref=\"c\"/></spine></package>";
// A 4 x 200 PNG header: only the size is read.
const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x04\0\0\0\xc8\x08\x02\0\0\0";

constexpr double kPageMm[2] = {40, 50};
constexpr unsigned kDpi = 96;

struct Outcome {
  long pages = 0;
  std::vector<std::pair<long, __EKFLOWPOSITION>> starts;
};

// A converter's structure pieces name every node placed, each once, on the node's page.
void CheckStructure(const CEKLayoutRecorder& recorder, bool measureOnly) {
  std::map<long, const __EKSTRUCTUREPIECE*> pieces;
  size_t named = 0;
  for (const __EKSTRUCTUREPIECE* p : recorder.Structures()) {
    if (!pieces.emplace(p->id, p).second) __builtin_trap();
    named += p->nodeIds.size();
  }
  for (const CEKLayoutRecorder::Node& n : recorder.Nodes()) {
    auto found = pieces.find(n.node->structureId);
    if (found == pieces.end() || found->second->page != n.page) __builtin_trap();
  }
  if (named != recorder.Nodes().size()) __builtin_trap();
  if (recorder.HandedGraphs().size() != (measureOnly ? 0u : 2u)) __builtin_trap();
}

Outcome Lay(CEKBaseBook& book, __EKHTMLPAGEDATA* data, long stopPage, bool measureOnly,
            bool converter, std::wstring* delivered) {
  CEKLayoutRecorder recorder(&book, kDpi);
  recorder.SetConverter(converter);
  __EKLAYOUTPARAMFORBOOK params;
  params.baseBook = &book;
  params.callback = &recorder;
  params.structure = converter;
  params.param.portraitBox = __DK_BOX{0, 0, kPageMm[0], kPageMm[1]};
  params.param.portraitMargin.top = params.param.portraitMargin.left = 2;
  params.param.dpi = kDpi;
  params.param.hyphenation = 0;
  CEKLayoutProcessor layout(&params);
  if (!layout.InitBlockProcessor(1)) __builtin_trap();
  layout.SetMeasureOnly(measureOnly);
  Outcome out;
  out.pages = layout.CalcFixedLayoutData(data, 1, 0, stopPage, -1);
  if (stopPage) {
    const long total = layout.CalcFixedLayoutData(nullptr, 1, 0, 0, -1);
    if (total < out.pages) __builtin_trap();  // complete pages stay complete
    out.pages = total;
  }
  if (!layout.IsParseEnded(1) || layout.IsParseStarted(1)) __builtin_trap();
  if (converter) CheckStructure(recorder, measureOnly);
  for (const auto& s : layout.GetPageMap(1)->pageStarts) out.starts.emplace_back(s.first, s.second);
  if (measureOnly && (!recorder.Nodes().empty() || !recorder.Announcements().empty())) {
    __builtin_trap();  // counting delivers nothing
  }
  for (const CEKLayoutRecorder::Node& n : recorder.Nodes()) {
    if (n.page < 1 || n.page > out.pages) __builtin_trap();
    if (n.node->kind != 0 || !delivered) continue;
    const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
    if (t->count < 1 || t->count > t->capacity) __builtin_trap();
    for (int i = 0; t->text && i < t->count; ++i) {
      if (!std::iswspace(static_cast<wint_t>(t->text[i]))) delivered->push_back(t->text[i]);
    }
  }
  return out;
}

bool SameStarts(const Outcome& a, const Outcome& b) {
  if (a.pages != b.pages || a.starts.size() != b.starts.size()) return false;
  for (size_t i = 0; i < a.starts.size(); ++i) {
    if (a.starts[i].first != b.starts[i].first ||
        a.starts[i].second.lMainIndex != b.starts[i].second.lMainIndex ||
        a.starts[i].second.lSubIndex != b.starts[i].second.lSubIndex) {
      return false;
    }
  }
  return true;
}

wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = CEKBaseBook::Init();
  if (!init) __builtin_trap();
  if (size > 16384) return 0;
  std::string chapter(reinterpret_cast<const char*>(data), size);
  std::string sheet = "p { margin: 0 }";
  const size_t cut = chapter.find("\n--8<--\n");
  if (cut != std::string::npos) {
    sheet = chapter.substr(cut + 8);
    chapter.resize(cut);
  }
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", kContainer},
      {"OEBPS/content.opf", kOpf},
      {"OEBPS/Styles/s.css", sheet},
      {"OEBPS/Images/tall.png", std::string(kPng, sizeof(kPng) - 1)},
      {"OEBPS/Text/c.xhtml", chapter}};
  const std::string zip = StoredZip(entries);
  const std::string path =
      qx::fuzz::WriteTemp("in.epub", reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  CUnicodeString wpath(path.c_str(), DK_MULTIBYTE_UTF8);
  CUnicodeString temp(qx::fuzz::TempDir().c_str(), DK_MULTIBYTE_UTF8);
  OCF_CONTAINER_PARAM param;
  param.tempFolder = temp.GetBuffer();
  COCFContainer container(param);
  if (container.Load(wpath.GetBuffer()) != 0) __builtin_trap();
  CEKBaseBook book;
  if (book.ReadPackageFiles(&container) != 0 || book.chapters.size() != 1) __builtin_trap();
  __EKHTMLPAGE* page = book.chapters[0];
  if (book.ParsePageData(page) != 0 || !page->pageData) return 0;
  __EKHTMLPAGEDATA* pieces = page->pageData.get();

  const bool converter = size % 2 == 1;
  std::wstring delivered;
  const Outcome full = Lay(book, pieces, 0, false, converter, &delivered);
  if (full.pages < 1) __builtin_trap();
  // Page starts strictly increase, and every page but a margin's own starts with something.
  for (size_t i = 1; i < full.starts.size(); ++i) {
    const __EKFLOWPOSITION& a = full.starts[i - 1].second;
    const __EKFLOWPOSITION& b = full.starts[i].second;
    if (b.lMainIndex < a.lMainIndex || (b.lMainIndex == a.lMainIndex && b.lSubIndex <= a.lSubIndex)) {
      __builtin_trap();
    }
  }
  long blocks = 0;
  bool ruby = false;
  bool unordered = false;
  std::wstring expected;
  for (const auto& p : pieces->pieces) {
    if (p->type >= EK_PIECE_BREAK) ++blocks;
    if (p->type == EK_PIECE_RUBY) ruby = true;
    // Table cells, list markers and floated inline elements may arrive out of document order.
    if (p->type == EK_PIECE_TABLE || p->type == EK_PIECE_LISTITEM || p->type == EK_PIECE_FLOAT) {
      unordered = true;
    }
    if ((p->type != EK_PIECE_TEXT && p->type != EK_PIECE_LISTITEM) || !p->Content()) continue;
    const CUnicodeString& t = p->Content()->text;
    for (unsigned i = 0; i < t.Length(); ++i) {
      if (!std::iswspace(static_cast<wint_t>(t.GetAt(i)))) expected.push_back(t.GetAt(i));
    }
  }
  if (full.pages > static_cast<long>(full.starts.size()) + blocks + 1) __builtin_trap();
  // Transforms change ASCII case only; ruby groups deliver in their own order.
  for (wchar_t& c : expected) c = Fold(c);
  for (wchar_t& c : delivered) c = Fold(c);
  if (unordered) {
    std::sort(expected.begin(), expected.end());
    std::sort(delivered.begin(), delivered.end());
  }
  if (!ruby && expected != delivered) __builtin_trap();

  if (!SameStarts(full, Lay(book, pieces, 1, false, converter, nullptr))) __builtin_trap();
  if (Lay(book, pieces, 0, true, converter, nullptr).pages != full.pages) __builtin_trap();
  return 0;
}
