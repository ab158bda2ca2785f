// epub: prints what the EPUB kit reads of a book's package files, or of a style sheet.
//   epub info BOOK
//   epub css FILE            a sheet on disk, by its file name inside an imagined package
//   epub css BOOK PATH       the sheet at PATH inside BOOK, with the book's manifest
//   epub style BOOK PATH ELEMENT...
//                            the styles the book's default sheet and the sheet at PATH (with
//                            its imports) give a stack of open elements, outermost first, each
//                            written tag[.class...][#id]; then the style of a piece inside them
//   epub pieces BOOK --chapter N
//                            the pieces chapter N (from 1) becomes, one line each
//   epub layout BOOK --chapter N --page-mm WxH --dpi D
//                            chapter N laid out on pages W x H millimetres (no margins) at D
//                            dots per inch: the page count, where each page starts, every
//                            text run, image and drawing placed, by page, then the borders,
//                            text lines and fills recorded for the page builder (positions in
//                            millimetres)
//   epub open BOOK           the book opened through the kit's entry points over a started
//                            document engine: chapter count, title, author, the cover picture's
//                            size and MD5, and the cover page (spine number, 0 none)
//   epub render BOOK --chapter N --page P --size WxH --png OUT [--schema FILE]
//                            page P of chapter N built into the book's document and drawn by
//                            the page renderer (see epub_render.cpp)
// Exit status 0 when everything read, 1 when a reader failed (its code is printed), 2 for bad
// usage or a book or file that does not open.
#include "engine/base/DKCodeConvert.h"
#include "engine/epub/CE2XPageStyleParser.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "engine/epub/CEKOutline.h"
#include "engine/epub/EKCrossPageGraphs.h"
#include "engine/epub/EKCSSDump.h"
#include "engine/epub/EKPieceDump.h"
#include "engine/storage/COCFContainer.h"
#include "tools/epub/CEKLayoutRecorder.h"
#include "tools/epub/epub_render.h"
#include "engine/base/DKFile.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/structure/CXEKEPubHelper.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Runs one subcommand per call: main picks a function by the words and the argument count, and
// that function opens the book or sheet, prints what was read and returns the exit status. Info
// and the sheet-in-book form load the container themselves, while style, pieces and layout give
// the book a path and call ParseBasicInfo before using it. A chapter must be parsed before its
// pieces are dumped or laid out. OpenBook instead starts the whole engine through KitEngine, which
// cleans up when it goes out of scope. Text goes out as UTF-8 through the U8 helpers.
std::string U8(const wchar_t* w) {
  if (!w) return "";
  char* out = nullptr;
  // The converter hands back a new[] buffer, copied and freed here; a failed conversion prints as
  // "?" rather than ending the dump.
  if (WCharToUTF8(out, w, -1) < 0 || !out) return "?";
  std::string s(out);
  delete[] out;
  return s;
}
std::string U8(const CUnicodeString& s) { return U8(s.GetBuffer()); }

// Indexed by metadata kind, so the order must follow the kind numbers; entry 0 is unused because
// Info starts at 1.
const char* const kKindNames[EK_META_COUNT] = {
    "",         "title",    "language",    "subject", "creator",     "author",     "publisher",
    "identifier", "",       "",            "description", "coverage", "source",    "date",
    "rights",   "contributor", "type",     "format",  "relation",    "builder",    "builder_version"};

// A missing item prints as "-", which keeps it apart from an item whose path is empty.
std::string Href(const __EKEPUBMANIFEST* item) { return item ? U8(item->href) : "-"; }

void PrintPoint(const __EKNCXPOINT& p, int depth) {
  // The empty string padded to depth * 2 makes the indent: depth 2 gives four spaces. A target
  // with no manifest item shows chapter 0.
  std::printf("%*s- \"%s\" order=%lu seq=%ld -> %s chapter=%ld anchor=%s\n", depth * 2, "",
              U8(p.label).c_str(), p.playOrder, p.sequence, U8(p.target.href).c_str(),
              p.target.manifest ? p.target.manifest->spineIndex : 0L,
              U8(p.target.anchor).c_str());
  if (p.children) {
    for (const auto& c : *p.children) PrintPoint(*c, depth + 1);
  }
}

void PrintOutline(IEPKOutlineElem* parent, IEPKOutlineElem* e, int depth) {
  // The next sibling is asked of the parent, not of the element, so the parent travels down the
  // recursion with its first child.
  for (; e; e = parent->GetNextChild(e)) {
    const __EKOUTLINEDEST* d = e->GetDest();
    std::printf("%*s- \"%s\" chapter=%ld anchor=%s\n", depth * 2, "", U8(e->GetTitle()).c_str(),
                d ? d->chapterNum : 0L, d && d->anchor ? U8(d->anchor).c_str() : "");
    PrintOutline(e, e->GetFirstChild(), depth + 1);
  }
}

int Info(const char* path) {
  OCF_CONTAINER_PARAM param;
  COCFContainer container(param);
  std::unique_ptr<wchar_t[]> wpath(dk::CharToWChar(path, 0));
  if (!wpath || container.Load(wpath.get()) != 0) {
    std::fprintf(stderr, "epub: cannot open %s\n", path);
    return 2;
  }
  CEKBaseBook book;
  // Starts negative, so if the read leaves it untouched it still counts as no failure in the exit
  // status below.
  long ncx = -1;
  const long rc = book.ReadPackageFiles(&container, &ncx);
  std::printf("result: %ld\nncx result: %ld\n", rc, ncx);
  std::printf("rootfiles:\n");
  for (const auto& r : book.rootFiles) std::printf("  %s\n", U8(r).c_str());
  std::printf("metadata:\n");
  for (int k = 1; k < EK_META_COUNT; ++k) {
    if (book.GetInfo(k)) std::printf("  %s: %s\n", kKindNames[k], U8(book.GetInfo(k)).c_str());
  }
  std::printf("manifest:\n");
  for (const auto& m : book.manifest) {
    std::string ids;
    // Several ids for one file are joined by commas, as in "a,b".
    for (const auto& id : m->ids) ids += (ids.empty() ? "" : ",") + U8(*id);
    std::printf("  %s type=%ld spine=%ld ids=%s\n", U8(m->href).c_str(), m->type, m->spineIndex,
                ids.c_str());
  }
  std::printf("spine:\n");
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    // Shown from 1, the numbering that the --chapter argument uses.
    std::printf("  %zu %s\n", i + 1, Href(book.chapters[i]->manifest).c_str());
  }
  std::printf("guide:\n");
  for (const auto& g : book.guide) {
    std::printf("  type=%ld \"%s\" -> %s item=%s anchor=%s\n", g->type, U8(g->title).c_str(),
                U8(g->target.href).c_str(), Href(g->target.manifest).c_str(),
                U8(g->target.anchor).c_str());
  }
  std::printf("covers: meta=%s id-page=%s id-image=%s guide-page=%s guide-image=%s\n",
              Href(book.metaCover).c_str(), Href(book.idCoverPage).c_str(),
              Href(book.idCoverImage).c_str(), Href(book.guideCoverPage).c_str(),
              Href(book.guideCoverImage).c_str());
  std::printf("navfile: %s\n", Href(book.navFile).c_str());
  std::printf("navpoints:\n");
  for (const auto& p : book.navPoints) PrintPoint(*p, 1);
  CEKOutline outline(&book);
  // Parse builds the tree from the book just read, so it has to come before the first
  // GetFirstChild.
  outline.Parse();
  std::printf("outline:\n");
  for (IEPKOutlineElem* e = outline.GetFirstChild(); e; e = outline.GetNextChild(e)) {
    const __EKOUTLINEDEST* d = e->GetDest();
    std::printf("  - \"%s\" chapter=%ld anchor=%s\n", U8(e->GetTitle()).c_str(),
                d ? d->chapterNum : 0L, d && d->anchor ? U8(d->anchor).c_str() : "");
    PrintOutline(e, e->GetFirstChild(), 2);
  }
  // A positive ncx result fails the command even when the package itself read well; zero or a
  // negative one does not.
  return rc == 0 && ncx <= 0 ? 0 : 1;
}

// The sheet is parsed as a linked sheet would be: imports are listed, not followed.
int CssFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "epub: cannot open %s\n", path);
    return 2;
  }
  // Read in binary, so DecodeSheet gets the file's bytes unchanged and decides on the encoding
  // itself.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CEKBaseBook::Init();
  CEKBaseBook book;
  // Set before the sheet is registered, so the log covers the registration as well.
  book.keepRegistrationLog = true;
  // The file's own name is its package path; url() references resolve beside it.
  const char* slash = std::strrchr(path, '/');
  // "styles/main.css" becomes "main.css"; a path with no slash is used whole.
  std::unique_ptr<wchar_t[]> wname(dk::CharToWChar(slash ? slash + 1 : path, 0));
  bool isNew = false;
  __EKCSSINCLUDEDATA* sheet = book.FindOrAddStyleFileRel(wname ? wname.get() : L"", isNew);
  CUnicodeString text;
  long rc = CE2XPageStyleParser::DecodeSheet(
      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<long long>(bytes.size()),
      text);
  // Collects the sheets named by imports. They appear in the dump but are not parsed here.
  std::vector<__EKCSSINCLUDEDATA*> pending;
  if (rc == 0) {
    CE2XPageStyleParser parser;
    // The parser is given pointers to the text, sheet and list, so these must live until
    // ClearSettings.
    parser.SetSettings(&book, sheet->id, text.GetBuffer(), &sheet->path, sheet, &pending);
    // Any non-zero parser result is reported as the one code EKR_CSS_EMPTY.
    rc = parser.DoParse() != 0 ? static_cast<long>(EKR_CSS_EMPTY) : 0L;
    parser.ClearSettings();
  }
  // Dumped after a failure too, so whatever was registered up to then can be seen.
  std::printf("result: %ld\n%s", rc, EKDumpStyleRegistry(book, pending).c_str());
  return rc == 0 ? 0 : 1;
}

int CssInBook(const char* bookPath, const char* sheetPath) {
  OCF_CONTAINER_PARAM param;
  COCFContainer container(param);
  std::unique_ptr<wchar_t[]> wpath(dk::CharToWChar(bookPath, 0));
  std::unique_ptr<wchar_t[]> wsheet(dk::CharToWChar(sheetPath, 0));
  if (!wpath || !wsheet || container.Load(wpath.get()) != 0) {
    std::fprintf(stderr, "epub: cannot open %s\n", bookPath);
    return 2;
  }
  CEKBaseBook::Init();
  CEKBaseBook book;
  book.keepRegistrationLog = true;
  book.ReadPackageFiles(&container);
  // The container is declared before the book, so it is destroyed after it and the pointer stays
  // good for the book's lifetime.
  book.container = &container;
  bool isNew = false;
  __EKCSSINCLUDEDATA* sheet = book.FindOrAddStyleFileRel(wsheet.get(), isNew);
  std::vector<__EKCSSINCLUDEDATA*> pending;
  // The printed result and the exit status come from this sheet alone, not from the package read
  // above.
  const long rc = CE2XPageStyleParser().Parse(&container, sheet, &book, &pending);
  std::printf("result: %ld\n%s", rc, EKDumpStyleRegistry(book, pending).c_str());
  return rc == 0 ? 0 : 1;
}

// "p.a.b#c": the tag, then each class and the id as the page parser lists them.
__EKPAGEPARSERTAGINFO* Element(const std::string& spec) {
  // The caller owns the result; Style puts it in a unique_ptr at once.
  auto* info = new __EKPAGEPARSERTAGINFO;
  size_t end = spec.find_first_of(".#");
  std::unique_ptr<wchar_t[]> tag(dk::CharToWChar(spec.substr(0, end).c_str(), 0));
  // The tag table belongs to the class, so CEKBaseBook::Init must have succeeded first. A tag that
  // cannot be converted becomes 0.
  info->tagType = tag ? CEKBaseBook::m_psPageParserKey->FindTag(tag.get()) : 0;
  while (end != std::string::npos) {
    const size_t next = spec.find_first_of(".#", end + 1);
    // Each piece keeps its leading sign: "p.a.b#c" gives ".a" and ".b" with group 1, then "#c"
    // with group 0. For the last piece next is npos, and substr cuts the oversized count at the
    // end of the string.
    std::unique_ptr<wchar_t[]> text(dk::CharToWChar(spec.substr(end, next - end).c_str(), 0));
    __EKCLASSANDID id;
    id.selector = text ? text.get() : L"";
    id.group = spec[end] == '#' ? 0 : 1;
    info->classAndIds.push_back(id);
    end = next;
  }
  return info;
}

int Style(const char* bookPath, const char* sheetPath, int count, char** elements) {
  std::unique_ptr<wchar_t[]> wpath(dk::CharToWChar(bookPath, 0));
  std::unique_ptr<wchar_t[]> wsheet(dk::CharToWChar(sheetPath, 0));
  // Init comes before the book is built and before Element looks up tags.
  if (!wpath || !wsheet || !CEKBaseBook::Init()) return 2;
  CEKBaseBook book(wpath.get(), nullptr);
  long rc = book.ParseBasicInfo();
  if (rc != 0) {
    std::printf("result: %ld\n", rc);
    return 1;
  }
  bool isNew = false;
  __EKCSSINCLUDEDATA* sheet = book.FindOrAddStyleFileRel(wsheet.get(), isNew);
  // A work list: parsing one sheet appends the sheets it imports, so they are read in the order
  // found.
  std::vector<__EKCSSINCLUDEDATA*> pending{sheet};
  while (!pending.empty() && rc == 0) {
    __EKCSSINCLUDEDATA* next = pending.front();
    // Removed before parsing, because Parse may add to the vector and move its contents.
    pending.erase(pending.begin());
    // The parsed flag skips a sheet met twice, so two sheets importing each other do not loop. The
    // first failure ends the while.
    if (!next->parsed) rc = CE2XPageStyleParser().Parse(book.container, next, &book, &pending);
  }
  std::vector<long> scope;
  // Gathered after the loop, when the imports have been followed as far as they will be.
  sheet->CollectVecID(scope);
  std::printf("result: %ld\n", rc);
  std::vector<std::unique_ptr<__EKPAGEPARSERTAGINFO>> owned;
  // Borrowed pointers to the elements in owned, outermost first, in the form FindBasicStyleRef
  // takes.
  std::vector<__EKPAGEPARSERTAGINFO*> open;
  std::vector<long> ids;
  for (int i = 0; i < count; ++i) {
    owned.emplace_back(Element(elements[i]));
    open.push_back(owned.back().get());
    // The stack grows by one each turn: for "div" and "p", the first lookup sees div and the
    // second sees p inside div.
    const __EKCSSSTYLE* s = book.FindBasicStyleRef(open, scope);
    // An element without a style adds 0, so ids keeps one entry per open element.
    ids.push_back(s ? s->id : 0);
    std::printf("element %s: %s\n", elements[i], s ? EKDumpStyle(*s).c_str() : "");
  }
  const __EKCSSSTYLE* piece = book.FindOrAddPageRefStyle(ids, 0, false);
  std::printf("piece: %s\n", piece ? EKDumpStyle(*piece).c_str() : "(none)");
  return rc == 0 ? 0 : 1;
}

int Pieces(const char* path, const char* chapterText) {
  char* end = nullptr;
  const long chapter = std::strtol(chapterText, &end, 10);
  std::unique_ptr<wchar_t[]> wpath(dk::CharToWChar(path, 0));
  // The whole argument has to be a number: "3a" leaves end on the "a" and is refused.
  if (!end || *end || !wpath || !CEKBaseBook::Init()) {
    std::fprintf(stderr, "epub: bad arguments\n");
    return 2;
  }
  CEKBaseBook book(wpath.get(), nullptr);
  const long basic = book.ParseBasicInfo();
  if (basic != 0) {
    std::fprintf(stderr, "epub: cannot open %s (%ld)\n", path, basic);
    return 2;
  }
  const long rc = book.ParseChapter(chapter);
  std::printf("result: %ld\n", rc);
  if (rc != 0) return 1;
  // Reached after ParseChapter has accepted the number, which is what the index chapter - 1 relies
  // on.
  const __EKHTMLPAGEDATA* data = book.chapters[static_cast<size_t>(chapter - 1)]->pageData.get();
  // A chapter with no page data prints nothing more and still counts as success.
  if (data) std::fputs(EKDumpPageData(*data).c_str(), stdout);
  return 0;
}

int Layout(const char* path, const char* chapterText, const char* sizeText,
           const char* dpiText) {
  char* end = nullptr;
  const long chapter = std::strtol(chapterText, &end, 10);
  // Kept now, because the dpi conversion below reuses end.
  const bool chapterOk = end && !*end;
  double width = 0, height = 0;
  char x = 0, extra = 0;
  // The fourth conversion catches trailing text: "210x297" fills three values, while "210x297mm"
  // fills four and is refused. The range tests also turn away infinities and NaN.
  const bool sizeOk = std::sscanf(sizeText, "%lf%c%lf%c", &width, &x, &height, &extra) == 3 &&
                      (x == 'x' || x == 'X') && width >= 1 && height >= 1 && width <= 10000 &&
                      height <= 10000;
  const long dpi = std::strtol(dpiText, &end, 10);
  std::unique_ptr<wchar_t[]> wpath(dk::CharToWChar(path, 0));
  if (!chapterOk || !sizeOk || !end || *end || dpi < 10 || dpi > 2400 || !wpath ||
      !CEKBaseBook::Init()) {
    std::fprintf(stderr, "epub: bad arguments\n");
    return 2;
  }
  CEKBaseBook book(wpath.get(), nullptr);
  const long basic = book.ParseBasicInfo();
  if (basic != 0) {
    std::fprintf(stderr, "epub: cannot open %s (%ld)\n", path, basic);
    return 2;
  }
  const long rc = book.ParseChapter(chapter);
  std::printf("result: %ld\n", rc);
  if (rc != 0) return 1;
  // Declared before the layout, so it is destroyed after it; the layout's block processors measure
  // with the recorder's font engine.
  CEKLayoutRecorder recorder(&book, static_cast<unsigned>(dpi));
  __EKLAYOUTPARAMFORBOOK params;
  params.baseBook = &book;
  params.callback = &recorder;
  // The box stays in millimetres as typed; the resolution is passed separately.
  params.param.portraitBox = __DK_BOX{0, 0, width, height};
  params.param.dpi = static_cast<unsigned>(dpi);
  params.param.hyphenation = 0;
  CEKLayoutProcessor layout(&params);
  // Has to succeed before any chapter is laid out.
  if (!layout.InitBlockProcessor(book.GetChapterCount())) {
    std::printf("layout: no block processor\n");
    return 1;
  }
  __EKHTMLPAGEDATA* data = book.chapters[static_cast<size_t>(chapter - 1)]->pageData.get();
  if (!data) return 1;
  const long pages = layout.CalcFixedLayoutData(data, chapter, 0, 0, -1);
  std::printf("pages: %ld\n", pages);
  const __EKPIECEPAGEMAPDATA* map = layout.GetPageMap(chapter);
  for (const auto& start : map->pageStarts) {
    std::printf("page %ld starts at piece %ld offset %ld\n", start.first,
                start.second.lMainIndex, start.second.lSubIndex);
  }
  // Nodes come in the order they were delivered. Kinds other than text and images are passed over.
  for (const CEKLayoutRecorder::Node& n : recorder.Nodes()) {
    const __EKDATANODE* node = n.node.get();
    if (node->kind == 0) {
      const auto* t = static_cast<const __EKTEXTNODEDATA*>(node->data);
      // The length comes from count instead of a terminator, and a null text prints as empty.
      const std::wstring text = t->text ? std::wstring(t->text, static_cast<size_t>(t->count)) : L"";
      // The run's place is that of its first entry in positions.
      std::printf("page %ld text %.1f,%.1f size %.1f font %ld \"%s\"\n", n.page,
                  t->positions[0].x, t->positions[0].y, t->fontSize, t->fontId,
                  U8(text.c_str()).c_str());
    } else if (node->kind == 1) {
      const auto* i = static_cast<const __EKIMAGENODEDATA*>(node->data);
      std::printf("page %ld image %.1f,%.1f %.1fx%.1f id %ld\n", n.page, i->x, i->y, i->width,
                  i->height, i->imageId);
    }
  }
  // Millimetres per pixel, since drawings, borders and fills are recorded in pixels: at 96 dpi,
  // 192 pixels print as 50.8. Node positions above are printed without it.
  const double mm = 25.4 / static_cast<double>(dpi);
  for (const auto& g : recorder.Graphs()) {
    std::printf("page %ld drawing %.1f,%.1f %.1fx%.1f\n", g.first, g.second.x0 * mm,
                g.second.y0 * mm, (g.second.x1 - g.second.x0) * mm,
                (g.second.y1 - g.second.y0) * mm);
  }
  // The recorder was left as a reader, so the layout drew into the collection it keeps; null means
  // none was asked for.
  if (const __EKCROSSPAGEGRAPHS* graphs = recorder.CrossPageGraphs(chapter)) {
    static const char* const kLayers[2] = {"block", "inline"};
    for (int layer = 0; layer < 2; ++layer) {
      for (const auto& look : graphs->borders[layer]) {
        int style = 0;
        double width = 0;
        // Worked out once for each look, then printed with all its lines. This width is the line's
        // and hides the page width.
        layout.GetBorderLineInfo(look.first, style, width);
        const __EKCOLORINFO& c = look.first.color;
        for (const auto& page : look.second) {
          for (const __EKBORDERLINE& l : page.second) {
            // One letter per side present, in a fixed order: a line with left and bottom sides
            // prints as "L--B-".
            const char sides[6] = {l.left ? 'L' : '-', l.topSide ? 'T' : '-', l.right ? 'R' : '-',
                                   l.bottomSide ? 'B' : '-', l.middle ? 'M' : '-', 0};
            std::printf("page %u %s border %s css %d style %d width %.1f color %d,%d,%d,%d "
                        "%.1f,%.1f-%.1f,%.1f\n",
                        page.first, kLayers[layer], sides, look.first.lineStyle, style, width,
                        c.kind, c.red, c.green,
                        c.blue, l.x0 * mm, l.top * mm, l.x1 * mm, l.bottom * mm);
          }
        }
      }
      for (const auto& page : graphs->fills[layer]) {
        for (const EKBGFILL& f : page.second) {
          std::printf("page %u %s fill color %d,%d,%d,%d %.1f,%.1f-%.1f,%.1f\n", page.first,
                      kLayers[layer], f.color[0], f.color[2], f.color[3], f.color[4], f.x0 * mm,
                      f.top * mm, f.x1 * mm, f.bottom * mm);
        }
      }
    }
  }
  return 0;
}

// The document engine and the EPUB kit started with private folders, the engine's part schema
// (found beside the tool in the build tree, or at QX_KTVF_SCHEMA) and the system's DejaVu and
// WenQuanYi faces; stopped and the folders removed on destruction.
class KitEngine {
 public:
  // Each early return leaves m_bKit false, which Started reports; the destructor then undoes just
  // the steps that were reached.
  KitEngine() {
    wchar_t system[4096];
    if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return;
    if (!DKCreateTempDirectory(system, L"epub-res", m_resources) ||
        !DKCreateTempDirectory(system, L"epub-work", m_working))
      return;
    const std::string schema = SchemaPath();
    std::ifstream in(schema, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A schema that is missing or empty is not an error here: the start goes on without the copy.
    if (!bytes.empty()) {
      const std::string folder = U8(m_resources) + "/Resource/BinarySchema";
      // The outer folder comes first in the list, because the second one lies inside it.
      for (const std::string& level : {U8(m_resources) + "/Resource", folder})
        if (!DKCreateDirectory(CUnicodeString(level.c_str(), 1).GetBuffer())) return;
      std::ofstream out(folder + "/KTVF_Full_v1.2.bsg", std::ios::binary);
      out << bytes;
      if (!out) return;
    }
    // Added before XEK_Initialize, so the hooks are in place when the engine starts.
    EPKAddEngineStartHooks();
    CUnicodeString engineWork = m_working, kitWork = m_working;
    // Both work folders lie under m_working, so removing that one tree clears them together.
    engineWork += L"/engine";
    kitWork += L"/kit";
    if (!DKCreateDirectory(engineWork.GetBuffer()) ||
        XEK_Initialize(m_resources.GetBuffer(), engineWork.GetBuffer()) != 0)
      return;
    // Set as soon as the engine is up, so it is shut down even if the kit fails to start
    // afterwards.
    m_bEngine = true;
    const std::pair<const wchar_t*, const char*> kFaces[] = {
        {L"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {L"DejaVu Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
        {L"DejaVu Sans Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
        {L"WenQuanYi Zen Hei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"}};
    for (const auto& [face, file] : kFaces) {
      // Faces are registered after the engine starts and before the kit does; one whose file
      // cannot be read is left out.
      if (access(file, R_OK) == 0) XEK_RegisterFontFaceName(face, CUnicodeString(file, 1).GetBuffer());
    }
    m_bKit = EPK_Initialize(m_resources.GetBuffer(), kitWork.GetBuffer()) == 0;
  }
  ~KitEngine() {
    // The kit stops before the engine it was started on, and the folders go last, once neither is
    // running.
    if (m_bKit) EPK_Destroy();
    if (m_bEngine) XEK_Destroy();
    if (!m_resources.IsEmpty()) SafeDeleteDirectory(m_resources.GetBuffer());
    if (!m_working.IsEmpty()) SafeDeleteDirectory(m_working.GetBuffer());
  }
  // A copy would stop the engine and delete the folders a second time.
  KitEngine(const KitEngine&) = delete;
  KitEngine& operator=(const KitEngine&) = delete;
  bool Started() const { return m_bKit; }

 private:
  static std::string SchemaPath() {
    if (const char* given = std::getenv("QX_KTVF_SCHEMA")) return given;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return "";
    // readlink writes no terminating zero, so the length it returns sets the end of the string.
    std::string dir(self, static_cast<size_t>(n));
    // Three rounds strip the program name and two folders: /b/tools/epub/epub becomes /b. A path
    // with fewer slashes ends the loop early.
    for (int up = 0; up < 3 && dir.find('/') != std::string::npos; ++up)
      dir.erase(dir.rfind('/'));
    return dir + "/ktvf-resources/Schema.bsg";  // build/tools/epub/epub -> build/
  }

  CUnicodeString m_resources, m_working;
  bool m_bEngine = false;
  bool m_bKit = false;
};

// Lets a unique_ptr give the book back through the kit's own call instead of delete.
struct BookCloser {
  void operator()(IEPKBook* book) const { EPK_DeleteFile(book); }
};

std::string MD5Hex(const unsigned char* data, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr) != 1) return "?";
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < size; ++i) {
    // Two digits per byte, with a leading zero where needed: 0x0a gives "0a". An MD5 of 16 bytes
    // thus prints as 32 characters.
    std::snprintf(two, sizeof(two), "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

int OpenBook(const char* path) {
  KitEngine engine;
  if (!engine.Started()) {
    std::fprintf(stderr, "epub: the engine or the kit did not start\n");
    return 2;
  }
  // Declared after the engine, so the book is closed before the kit and engine stop, on the early
  // returns as well.
  std::unique_ptr<IEPKBook, BookCloser> book(EPK_CreateFile(CUnicodeString(path, 1).GetBuffer()));
  if (!book) {
    std::fprintf(stderr, "epub: no book\n");
    return 2;
  }
  long status = 0;
  const long rc = book->Open(&status);
  if (rc != 0) {
    std::printf("open failed: %ld\n", rc);
    return 2;
  }
  std::printf("chapters: %ld\n", book->GetChapterCount());
  const __EKBOOKINFO* info = book->GetBookInfo();
  std::printf("title: %s\n", info && info->texts[0] ? U8(info->texts[0]).c_str() : "-");
  std::printf("author: %s\n", info && info->texts[4] ? U8(info->texts[4]).c_str() : "-");
  __DKFILEINFO* cover = nullptr;
  long coverPage = 0;
  const long coverRc = book->GetCover(cover, coverPage);
  if (coverRc != 0) {
    std::printf("cover: failed %ld\n", coverRc);
  } else if (!cover) {
    std::printf("cover: none\n");
  } else {
    // A negative length is hashed as 0 bytes, so it cannot turn into a huge size_t.
    std::printf("cover: %ld bytes md5 %s\n", static_cast<long>(cover->length),
                MD5Hex(cover->data, static_cast<size_t>(cover->length > 0 ? cover->length : 0))
                    .c_str());
  }
  // Run on all three outcomes above, so cover may be null here.
  book->ReleaseCoverFileInfo(cover);
  std::printf("cover page: %ld\n", coverPage);
  // A book without a cover still exits 0; a failing GetCover gives 1, after the rest has been
  // printed.
  return coverRc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "open") == 0) return OpenBook(argv[2]);
  // Passes on the arguments from BOOK onward; the count is reduced to match.
  if (argc >= 3 && std::strcmp(argv[1], "render") == 0) return RenderCommand(argc - 2, argv + 2);
  // The argument count tells the two css forms apart: one name is a file on disk, two are a book
  // and a path inside it.
  if (argc == 3 && std::strcmp(argv[1], "css") == 0) return CssFile(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "css") == 0) return CssInBook(argv[2], argv[3]);
  // At least five arguments means at least one element, and the rest of the line is the stack.
  if (argc >= 5 && std::strcmp(argv[1], "style") == 0) {
    return Style(argv[2], argv[3], argc - 4, argv + 4);
  }
  if (argc == 5 && std::strcmp(argv[1], "pieces") == 0 &&
      std::strcmp(argv[3], "--chapter") == 0) {
    return Pieces(argv[2], argv[4]);
  }
  // The options are matched by position, so they must come in exactly this order.
  if (argc == 9 && std::strcmp(argv[1], "layout") == 0 &&
      std::strcmp(argv[3], "--chapter") == 0 && std::strcmp(argv[5], "--page-mm") == 0 &&
      std::strcmp(argv[7], "--dpi") == 0) {
    return Layout(argv[2], argv[4], argv[6], argv[8]);
  }
  // Reached for an unknown command as well as for a known one with the wrong number or order of
  // arguments.
  std::fprintf(stderr,
               "usage: epub info BOOK | epub open BOOK | epub css FILE | epub css BOOK PATH | "
               "epub style BOOK PATH ELEMENT... | epub pieces BOOK --chapter N | "
               "epub layout BOOK --chapter N --page-mm WxH --dpi D | "
               "epub render BOOK --chapter N --page P --size WxH --png OUT\n");
  return 2;
}
