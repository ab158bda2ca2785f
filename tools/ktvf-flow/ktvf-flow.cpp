// ktvf-flow: the stored flow structure of one document of a KTVF package, as a reader gets
// it: its parts and counts (info), its stories and sections with their levels and paragraph
// ranges (sections), its style table as CSS (css), one paragraph's display pieces, one a
// line (pieces) or as the HTML a reader copies out (html-para), or one reflowed page drawn
// from a flow position into a PNG with the page's result record printed (render; --vertical
// lays the flow out in vertical lines, right to left; --res starts the engine on a resource
// folder whose Resource/Font gives the faces, such as the build's page-text-resources), the
// text between two flow positions (text), or every match of a search, paragraph by paragraph,
// with its flow range, its offset in the snippet and the snippet (search), the HTML export
// of a fixed page, a story or section, or the whole paragraphs of a flow range (html), or the
// JPEG picture of a graphic reference or page block of a fixed page (picture), or the whole
// flow counted into pages of a box on the pagination thread: chapters, then every page's flow
// range (paginate). --auto reads the structure built from the fixed pages instead of the
// stored one.
//
//   ktvf-flow info|sections|css FILE [--doc N]
//   ktvf-flow pieces|html-para FILE PARA [--doc N]
//   ktvf-flow render FILE --box WxH --from P,E --png OUT.png [--vertical] [--res DIR]
//                    [--auto] [--doc N]
//   ktvf-flow paginate FILE --box WxH [--res DIR] [--auto] [--doc N]
//   ktvf-flow text FILE --from P,E --to P,E [--doc N]
//   ktvf-flow search FILE TEXT [--match-case] [--whole-word] [--split] [--context N] [--doc N]
//   ktvf-flow html FILE --page N | --section N | --from P,E --to P,E [--res DIR] [--doc N]
//   ktvf-flow picture FILE --page N --id ID --jpg OUT.jpg [--zoom Z] [--res DIR] [--doc N]
//
// Exit status: 0 printed, 1 the package, the document, its structure, the paragraph or the
// page did not open or draw, or pagination did not finish, 2 usage.
#include "engine/base/DKFile.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/CXPLStructureView.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/structure/XPLFlowRender.h"
#include "engine/structure/XPLFlowText.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ktvf-flow info|sections|css FILE [--doc N]\n"
               "       ktvf-flow pieces|html-para FILE PARA [--doc N]\n"
               "       ktvf-flow render FILE --box WxH --from P,E --png OUT.png [--vertical] "
               "[--res DIR] [--auto] [--doc N]\n"
               "       ktvf-flow paginate FILE --box WxH [--res DIR] [--auto] [--doc N]\n"
               "       ktvf-flow text FILE --from P,E --to P,E [--doc N]\n"
               "       ktvf-flow search FILE TEXT [--match-case] [--whole-word] [--split] "
               "[--context N] [--doc N]\n"
               "       ktvf-flow html FILE --page N | --section N | --from P,E --to P,E "
               "[--res DIR] [--doc N]\n"
               "       ktvf-flow picture FILE --page N --id ID --jpg OUT.jpg [--zoom Z] "
               "[--res DIR] [--doc N]\n");
  return 2;
}

std::string Utf8(const wchar_t* text) {
  if (!text) return {};
  CUnicodeString copy(text);
  const char* bytes = copy.ToMultiByte(1);
  return bytes ? bytes : "";
}

const char* SectionTypeName(XEK_SECTION_TYPE type) {
  static const char* const kNames[] = {
      "Body", "Heading", "List", "Table", "Reference", "Acknowledgements", "Bibliography",
      "Colophon", "CopyrightPage", "Cover", "Dedication", "Epigraph", "Foreword", "Glossary",
      "Index", "ListOfIllustrations", "ListOfTables", "Notes", "Preface", "TableOfContents",
      "TitlePage"};
  return type >= 0 && type < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type]
                                                                                 : "?";
}

void Info(CXPLStructureRoot* root) {
  const unsigned stories = root->GetStoryCount();  // reads the whole part
  auto* parser = dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
  std::printf("structure %s\n", Utf8(root->GetLocation().GetBufferOrNull()).c_str());
  CXPLStyleTable* styles = root->GetStyleTableObj();
  std::printf("styles %s (%u)\n", Utf8(root->m_strStyleTableLoc.GetBufferOrNull()).c_str(),
              styles ? styles->GetStyleCount() : 0u);
  std::printf("stories %u\n", stories);
  std::printf("paragraphs %u%s\n", parser ? parser->GetParaCount() : 0u,
              parser && parser->HasFailed() ? " (the part is broken after them)" : "");
}

void PrintNode(CXPLStructureRoot* root, unsigned& index, unsigned depth, const char* kind,
               const wchar_t* name, const char* type) {
  unsigned first = 0, end = 0;
  root->GetSectionParaRange(index++, first, end);
  std::printf("%*s%s \"%s\"%s%s [%u, %u)\n", static_cast<int>(depth) * 2, "", kind,
              Utf8(name).c_str(), type ? " " : "", type ? type : "", first, end);
}

void PrintSection(CXPLStructureRoot* root, const CXPLSection& section, unsigned& index,
                  unsigned depth) {
  PrintNode(root, index, depth, "section", section.GetName(), SectionTypeName(section.m_nType));
  for (const auto& child : section.m_pComponents) {
    if (child->GetSectionCompType() == 0)
      PrintSection(root, static_cast<const CXPLSection&>(*child), index, depth + 1);
  }
}

/// Stories and sections in the order of their flat numbering, indented by level, each with
/// the range of its paragraphs.
void Sections(CXPLStructureRoot* root) {
  root->ParseToEnd();
  unsigned index = 0;
  for (const auto& story : root->m_pStories) {
    PrintNode(root, index, 0, "story", story->GetName(), nullptr);
    for (const auto& section : story->m_pSections) PrintSection(root, *section, index, 1);
  }
}

int Css(CXPLStructureRoot* root) {
  CXPLStyleTable* styles = root->GetStyleTableObj();
  CUnicodeString css;
  if (!styles || styles->GetStyleTableAsCSS(css) != 0) {
    std::printf("error: no style table\n");
    return 1;
  }
  std::fputs(Utf8(css.GetBufferOrNull()).c_str(), stdout);
  return 0;
}

const char* PieceTypeName(XPL_DISPPIECE_TYPE type) {
  static const char* const kNames[] = {"Base",  "NewLine",  "PageBreak", "Text",
                                       "Image", "HorInVer", "CombLines", "Ruby"};
  return type >= 0 && type < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type]
                                                                                 : "?";
}

/// Quoted on one line: a paragraph's closing line feed must not end the piece's line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

/// The display pieces of paragraph para, fully parsed; null (with the message printed) when
/// the document has no such paragraph.
const XPLDispPieceList* ParagraphPieces(CXPLStructureRoot* root, CXPLPageProvider& provider,
                                        unsigned long para) {
  root->ParseToEnd();
  IXPLStructureBuilder* source = root->GetParagraphSource();
  const unsigned count = source ? source->GetParaCount() : 0;
  IXPLParagraph* paragraph =
      para < count ? root->GetFullParsedParagraph(&provider, static_cast<unsigned>(para))
                   : nullptr;
  const XPLDispPieceList* pieces = paragraph ? paragraph->GetDispPieceList() : nullptr;
  if (!pieces) std::printf("error: no paragraph %lu (the document has %u)\n", para, count);
  return pieces;
}

int Pieces(CXPLStructureRoot* root, CXPLPageProvider& provider, unsigned long para) {
  const XPLDispPieceList* pieces = ParagraphPieces(root, provider, para);
  if (!pieces) return 1;
  for (const CXPLDispPiece* piece : *pieces) {
    std::printf("%s %u", PieceTypeName(piece->GetType()), piece->GetElementCount());
    if (piece->GetType() == XPL_DISPPIECE_TEXT) {
      const auto* text = static_cast<const CXPLDispTextPiece*>(piece);
      std::printf(" %s", Quoted(Utf8(text->GetText().GetBufferOrNull())).c_str());
    }
    std::printf("\n");
  }
  return 0;
}

int HtmlPara(CXPLStructureRoot* root, CXPLPageProvider& provider, unsigned long para) {
  const XPLDispPieceList* pieces = ParagraphPieces(root, provider, para);
  if (!pieces) return 1;
  CUnicodeString html;
  CXPLDispPiece::GetArrayInnerHTML(provider, *pieces, html, nullptr);
  std::printf("%s\n", Utf8(html.GetBufferOrNull()).c_str());
  return 0;
}

// Pages past this many pixels a side are refused rather than allocated.
constexpr long kMaxSide = 20000;

struct RenderArgs {
  long width = 0, height = 0;
  __DK_FLOWPOSITION from;
  std::string png;
  bool vertical = false;
};

bool ParseBox(const char* text, long& w, long& h) {
  char* end = nullptr;
  w = std::strtol(text, &end, 10);
  if (!end || *end != 'x') return false;
  h = std::strtol(end + 1, &end, 10);
  return end && !*end && w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide;
}

bool ParsePosition(const char* text, __DK_FLOWPOSITION& pos) {
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  const unsigned long p = std::strtoul(text, &end, 10);
  if (!end || *end != ',' || end[1] < '0' || end[1] > '9') return false;
  const unsigned long e = std::strtoul(end + 1, &end, 10);
  if (!end || *end || p > 0xFFFFFFFFul || e > 0xFFFFFFFFul) return false;
  pos.nParaIndex = static_cast<uint32_t>(p);
  pos.nElemIndex = static_cast<uint32_t>(e);
  return true;
}

/// The page on white, written as a PNG, and its result record.
int Render(CXPLStructureRoot* root, const RenderArgs& args) {
  if (args.vertical && root->GetStyleTableObj()) root->GetStyleTableObj()->SetLayoutDirection(1);
  const int w = static_cast<int>(args.width), h = static_cast<int>(args.height);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = w;
  bitmap.height = h;
  bitmap.format = DK_BITMAP_OPAQUE;
  bitmap.rowBytes = 4 * w;
  bitmap.resolution = 96;
  bitmap.pixels = pixels.data();
  // As the reader kit asks for a page: whole rows, the first one reaching into the page at
  // its start.
  __DK_FLOWRENDEROPTION option;
  option.nDevType = DK_OUTPUTDEV_BITMAP;
  option.pDevice = &bitmap;
  option.nDPI = 96;
  option.rcPaint = __DK_BOX{0, 0, static_cast<double>(w), static_cast<double>(h)};
  option.posStart = args.from;
  option.dStartOffset = args.vertical ? w : 0;
  option.nAlignMode = DK_FLOWALIGN_REACHINSIDE;
  option.dPartialRowLimit = 65536.0;
  option.dScale = 1.0;
  option.nSmoothFlag = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
  option.gamma.dTextGamma = 1.0;
  __DK_FLOWRENDERRESULT result;
  const long rc = root->Render(option, result);
  if (rc != 0) {
    std::printf("error %ld\n", rc);
    return 1;
  }
  std::printf("rows %u\nstart %u,%u\nend %u,%u\ndoc-begin %d\ndoc-end %d\n", result.nRowCount,
              result.posStart.nParaIndex, result.posStart.nElemIndex, result.posEnd.nParaIndex,
              result.posEnd.nElemIndex, result.bDocBegin ? 1 : 0, result.bDocEnd ? 1 : 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, w, h, 4 * w);
  const cairo_status_t written = cairo_surface_write_to_png(surface, args.png.c_str());
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::printf("error: %s not written\n", args.png.c_str());
    return 1;
  }
  return 0;
}

/// Counts the flow into pages of the box at 96 dpi and prints the chapters, then each page
/// with its number over the whole flow, its chapter and its flow range.
int Paginate(CXPLStructureRoot* root, long width, long height) {
  CXPLStructureView* view = root->GetOrCreateStructureView();
  if (!view) return 1;
  view->SetPageArea(static_cast<double>(width), static_cast<double>(height));
  view->SetDPI(96);
  view->StartPagination();
  if (view->WaitForPaginationEnd() != 1) {
    std::printf("error: pagination %s\n",
                view->GetPaginationState() == XPL_PAGINATION_STOPPED ? "stopped" : "failed");
    return 1;
  }
  const unsigned chapters = view->GetChapterCount();
  std::printf("chapters %u\npages %u\n", chapters, view->GetTotalPageCount());
  for (unsigned c = 0; c < chapters; ++c)
    std::printf("chapter %u pages %u\n", c, view->GetPageCount(c));
  unsigned number = 0;
  for (unsigned c = 0; c < chapters; ++c) {
    for (unsigned p = 1; p <= view->GetPageCount(c); ++p) {
      __DK_FLOWPOSITION start, end;
      if (view->GetPageFlowRange(c, p, start, end) != 0) return 1;
      std::printf("page %u chapter %u %u,%u-%u,%u\n", ++number, c, start.nParaIndex,
                  start.nElemIndex, end.nParaIndex, end.nElemIndex);
    }
  }
  return 0;
}

struct TextArgs {
  __DK_FLOWPOSITION from, to;
  CUnicodeString search;
  __XEK_SEARCHOPTION option;
};

int Text(CXPLStructureRoot* root, const TextArgs& args) {
  const wchar_t* text = nullptr;
  unsigned length = 0;
  const long rc = root->GetTextContent(args.from, args.to, text, length);
  if (rc != 0) {
    std::printf("error %ld\n", rc);
    return 1;
  }
  std::printf("%s", Utf8(text).c_str());
  root->FreeTextContent(text);
  return 0;
}

int Search(CXPLStructureRoot* root, const TextArgs& args) {
  __DK_FLOWPOSITION at;
  unsigned matches = 0;
  for (;;) {
    const __XEK_FLOWSEARCHRESULT* results = nullptr;
    unsigned count = 0;
    const long rc = root->FindTextInParagraph(args.option, at, results, count);
    if (rc == XPLR_FLOWSEARCH_END) break;
    if (rc == XPLR_FLOWSEARCH_REFUSED) {
      std::printf("error %ld\n", rc);
      return 1;
    }
    for (unsigned i = 0; i < count; ++i) {
      const __XEK_FLOWSEARCHRESULT& r = results[i];
      std::printf("%u,%u-%u,%u [%u] %s\n", r.posStart.nParaIndex, r.posStart.nElemIndex,
                  r.posEnd.nParaIndex, r.posEnd.nElemIndex, r.nMatchOffset,
                  Quoted(Utf8(r.pszContext)).c_str());
    }
    matches += count;
    root->FreeFindTextResult(results, count);
  }
  std::printf("%u %s\n", matches, matches == 1 ? "match" : "matches");
  return 0;
}

struct ExportArgs {
  unsigned long page = 0;
  unsigned long section = 0;
  bool hasSection = false;
  long id = 0;
  double zoom = 2.0;  // as pictures of the HTML export without a helper
  std::string jpg;
};

/// A page's, a section's or a flow range's HTML as the interface hands it out.
int Html(CXPLStructureRoot* root, const ExportArgs& args, const TextArgs& range, bool hasRange) {
  wchar_t* html = nullptr;
  long rc = 0;
  if (hasRange) rc = root->GetRangeAsHTML(range.from, range.to, html);
  else if (args.hasSection) rc = root->GetSectionAsHTML(static_cast<unsigned>(args.section), html);
  else rc = root->GetPageAsHTML(static_cast<unsigned>(args.page), html);
  if (rc != 0) {
    std::printf("error %ld\n", rc);
    return 1;
  }
  std::fputs(Utf8(html).c_str(), stdout);
  if (hasRange) root->FreeRangeHTML(html);
  else if (args.hasSection) root->FreeSectionHTML(html);
  else root->FreePageHTML(html);
  return 0;
}

/// An object's region of a fixed page written as a JPEG, with its size printed.
int Picture(CXPLStructureRoot* root, const ExportArgs& args) {
  __DKFILEINFO info;
  const long rc = root->GetImageDataByID(static_cast<unsigned>(args.page), args.id, args.zoom,
                                         info);
  if (rc != 0) {
    std::printf("error %ld\n", rc);
    return 1;
  }
  FILE* out = std::fopen(args.jpg.c_str(), "wb");
  const bool written =
      out && std::fwrite(info.data, 1, static_cast<size_t>(info.length), out) ==
                 static_cast<size_t>(info.length);
  if (out && std::fclose(out) != 0) out = nullptr;
  std::printf("%s %d bytes\n", Utf8(info.name).c_str(), info.length);
  CXPLStructureRoot::FreeDisplayImageFileData(info);
  if (!written || !out) {
    std::printf("error: %s not written\n", args.jpg.c_str());
    return 1;
  }
  return 0;
}

bool ParseCount(const char* text, unsigned long limit, unsigned long& value) {
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end && !*end && value <= limit;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const bool paragraphCommand = command == "pieces" || command == "html-para";
  const bool renderCommand = command == "render";
  const bool textCommand = command == "text";
  const bool searchCommand = command == "search";
  const bool paginateCommand = command == "paginate";
  const bool htmlCommand = command == "html";
  const bool pictureCommand = command == "picture";
  const bool drawing = renderCommand || htmlCommand || pictureCommand;  // pictures are drawn
  if (command != "info" && command != "sections" && command != "css" && !paragraphCommand &&
      !renderCommand && !textCommand && !searchCommand && !htmlCommand && !pictureCommand &&
      !paginateCommand)
    return Usage();
  const char* path = argv[2];
  int first = 3;
  unsigned long para = 0;
  if (paragraphCommand) {
    if (argc < 4) return Usage();
    char* end = nullptr;
    para = std::strtoul(argv[3], &end, 10);
    if (argv[3][0] < '0' || argv[3][0] > '9' || !end || *end) return Usage();
    first = 4;
  }
  TextArgs text;
  bool hasTo = false;
  if (searchCommand) {
    if (argc < 4) return Usage();
    text.search = CUnicodeString(argv[3], 1);
    text.option.contextLength = 20;  // as the reader kit asks
    first = 4;
  }
  int index = 0;
  RenderArgs render;
  bool hasBox = false, hasFrom = false, autoBuilt = false;
  const char* fontFolder = nullptr;
  ExportArgs exportArgs;
  bool hasPage = false, hasId = false;
  for (int i = first; i < argc; ++i) {
    if ((renderCommand || paginateCommand) && std::strcmp(argv[i], "--box") == 0 &&
        i + 1 < argc) {
      if (!ParseBox(argv[++i], render.width, render.height)) return Usage();
      hasBox = true;
    } else if ((htmlCommand || pictureCommand) && std::strcmp(argv[i], "--page") == 0 &&
               i + 1 < argc) {
      if (!ParseCount(argv[++i], 0xFFFFFFFFul, exportArgs.page)) return Usage();
      hasPage = true;
    } else if (htmlCommand && std::strcmp(argv[i], "--section") == 0 && i + 1 < argc) {
      if (!ParseCount(argv[++i], 0xFFFFFFFFul, exportArgs.section)) return Usage();
      exportArgs.hasSection = true;
    } else if (pictureCommand && std::strcmp(argv[i], "--id") == 0 && i + 1 < argc) {
      unsigned long id = 0;
      if (!ParseCount(argv[++i], 0x7FFFFFFFul, id)) return Usage();
      exportArgs.id = static_cast<long>(id);
      hasId = true;
    } else if (pictureCommand && std::strcmp(argv[i], "--zoom") == 0 && i + 1 < argc) {
      char* end = nullptr;
      exportArgs.zoom = std::strtod(argv[++i], &end);
      if (!end || *end || end == argv[i]) return Usage();
    } else if (pictureCommand && std::strcmp(argv[i], "--jpg") == 0 && i + 1 < argc) {
      exportArgs.jpg = argv[++i];
    } else if ((renderCommand || textCommand || htmlCommand) &&
               std::strcmp(argv[i], "--from") == 0 &&
               i + 1 < argc) {
      if (!ParsePosition(argv[++i], render.from)) return Usage();
      text.from = render.from;
      hasFrom = true;
    } else if ((textCommand || htmlCommand) && std::strcmp(argv[i], "--to") == 0 &&
               i + 1 < argc) {
      if (!ParsePosition(argv[++i], text.to)) return Usage();
      hasTo = true;
    } else if (searchCommand && std::strcmp(argv[i], "--match-case") == 0) {
      text.option.matchCase = true;
    } else if (searchCommand && std::strcmp(argv[i], "--whole-word") == 0) {
      text.option.wholeWord = true;
    } else if (searchCommand && std::strcmp(argv[i], "--split") == 0) {
      text.option.splitWords = true;
    } else if (searchCommand && std::strcmp(argv[i], "--context") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (!end || *end || end == argv[i] || n < -1 || n > 1000000) return Usage();
      text.option.contextLength = static_cast<int>(n);
    } else if (renderCommand && std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      render.png = argv[++i];
    } else if ((drawing || paginateCommand) && std::strcmp(argv[i], "--res") == 0 &&
               i + 1 < argc) {
      fontFolder = argv[++i];
    } else if (renderCommand && std::strcmp(argv[i], "--vertical") == 0) {
      render.vertical = true;
    } else if ((renderCommand || paginateCommand) && std::strcmp(argv[i], "--auto") == 0) {
      autoBuilt = true;
    } else if (std::strcmp(argv[i], "--doc") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (!end || *end || n < 0 || n > 1000) return Usage();
      index = static_cast<int>(n);
    } else {
      return Usage();
    }
  }
  if (renderCommand && (!hasBox || !hasFrom || render.png.empty())) return Usage();
  if (textCommand && (!hasFrom || !hasTo)) return Usage();
  if (paginateCommand && !hasBox) return Usage();
  // html takes exactly one of a page, a section or a range.
  if (htmlCommand &&
      (hasFrom != hasTo || int(hasPage) + int(exportArgs.hasSection) + int(hasFrom) != 1))
    return Usage();
  if (pictureCommand && (!hasPage || !hasId || exportArgs.jpg.empty())) return Usage();
  text.option.text = text.search.GetBuffer();

  // The engine's folders are private ones: nothing is read from the current folder.
  wchar_t system[4096];
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return 1;
  CUnicodeString resources, working;
  if (!DKCreateTempDirectory(system, L"ktvf-flow-res", resources) ||
      !DKCreateTempDirectory(system, L"ktvf-flow-work", working)) {
    std::fprintf(stderr, "ktvf-flow: no temporary folder\n");
    return 1;
  }
  XEKAddStartHook(XPLStructureStartHook());
  if (drawing || paginateCommand) {
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(MPEngineStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
  }
  CUnicodeString given;
  if (fontFolder) {
    // The engine reads its folders with a trailing separator.
    given = CUnicodeString((std::string(fontFolder) + "/").c_str(), 1);
  }
  if (XEK_Initialize(fontFolder ? given.GetBuffer() : resources.GetBuffer(),
                     working.GetBuffer()) != 0) {
    std::fprintf(stderr, "ktvf-flow: the engine did not start\n");
    return 1;
  }
  int status = 1;
  IXEKKTVFFile* file = nullptr;
  XEK_CreateKTVFFile(file);
  CUnicodeString widePath(path, 1);
  long rc = file ? file->Open(widePath.GetBuffer(), 0) : 8;
  IXEKDoc* doc = nullptr;
  if (rc == 0) rc = file->OpenDoc(doc, index);
  if (rc != 0) {
    std::printf("error %ld\n", rc);
  } else if (IXEKStructureDoc* structure =
                 autoBuilt ? static_cast<CXPLDocument*>(doc)->GetAutoBuildStructureDoc()
                           : static_cast<CXPLDocument*>(doc)->GetStructureDoc()) {
    auto* root = static_cast<CXPLStructureRoot*>(structure);
    CXPLPageProvider provider(static_cast<CXPLDocument*>(doc));
    status = 0;
    if (command == "info") Info(root);
    else if (command == "sections") Sections(root);
    else if (command == "css") status = Css(root);
    else if (command == "pieces") status = Pieces(root, provider, para);
    else if (renderCommand) status = Render(root, render);
    else if (paginateCommand) status = Paginate(root, render.width, render.height);
    else if (textCommand) status = Text(root, text);
    else if (searchCommand) status = Search(root, text);
    else if (htmlCommand) status = Html(root, exportArgs, text, hasFrom);
    else if (pictureCommand) status = Picture(root, exportArgs);
    else status = HtmlPara(root, provider, para);
  } else {
    std::printf("no structure\n");
  }
  if (file) XEK_DestroyKTVFFile(file);
  XEK_Destroy();
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  return status;
}
