// reader: a command-line reader over the kit's engines. Every book opens as the reading screen
// opens it: the kit starts, the file name decides the document type (the kit's
// NuvraKitDocType), and the engine factory makes the engine for it.
//
//   reader render BOOK.pdf --page N --size WxH [--scale S] [--fit page|width]
//                      [--part X,Y,W,H] [--password TEXT] --png OUT
//   reader info BOOK.pdf [--password TEXT]
//   reader render BOOK.txt --size WxH [--scale S] [--offset N] [--indent F] --png OUT
//   reader info BOOK.txt
//   reader render BOOK.ktvf --page N --size WxH [--scale S] [--fit page|width]
//                      [--part X,Y,W,H] [--device phone|pad] --png OUT
//   reader info BOOK.ktvf [--device phone|pad]
//   reader reflow BOOK.ktvf [--from PARA,ELEM] --size WxH [--scale S] [--device phone|pad]
//                      --png OUT
//   reader info BOOK.epub
//   reader pages BOOK.epub [--size WxH] [--scale S]
//   reader render BOOK.epub --page N --size WxH [--scale S] [--indent F] --png OUT
//   reader render BOOK.epub --chapter C --page P --size WxH [--scale S] [--indent F] --png OUT
//
// `render` draws one page (or a part of a fixed page) as the page views would, fitted into a
// view at a screen scale, and writes it as PNG, printing its pixel size. A plain-text book is
// laid out for the view from a start offset (0 by default) with the reader's indent; an EPUB
// book is laid out for the view with the reading settings, its page N counted through the
// whole book (the book is paginated first) or page P of chapter C. `info` prints the page
// count (for text its length), title and author (for an EPUB book its title, author, chapter
// count and catalogue; for KTVF also the publisher and the strategy the book and the device
// choose, fixed or flow).
// `pages` paginates an EPUB book for the view (the settings' page size when none is given) and
// prints its page count and the cumulative page count of every chapter. `reflow` lays a KTVF
// book's flow out from a flow position ((0, 0) by default), writes the page and prints its
// start, its end and the fixed page its start lies on.
//
// Exit status: 0 done, 1 usage, 2 the book did not open (also a file whose name names no
// document type), 3 it needs a password (none or a wrong one was given), 4 no pixels (for
// `reflow` also a book without flow content; for `pages` no page count).
//
// The kit's bundle is QX_KIT_RESOURCE_DIR when set, else the NuvraKitResources.bundle the
// build assembles in a folder above this program.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/NuvraKitDocType.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/ui/screen.h"

namespace {

using Options = std::map<std::string, std::string>;

int Usage() {
  std::fprintf(stderr,
               "usage: reader render BOOK.pdf --page N --size WxH [--scale S] [--fit page|width]\n"
               "                     [--part X,Y,W,H] [--password TEXT] --png OUT\n"
               "       reader info BOOK.pdf [--password TEXT]\n"
               "       reader render BOOK.txt --size WxH [--scale S] [--offset N] [--indent F]\n"
               "                     --png OUT\n"
               "       reader info BOOK.txt\n"
               "       reader render BOOK.ktvf --page N --size WxH [--scale S] [--fit page|width]\n"
               "                     [--part X,Y,W,H] [--device phone|pad] --png OUT\n"
               "       reader info BOOK.ktvf [--device phone|pad]\n"
               "       reader reflow BOOK.ktvf [--from PARA,ELEM] --size WxH [--scale S]\n"
               "                     [--device phone|pad] --png OUT\n"
               "       reader info BOOK.epub\n"
               "       reader pages BOOK.epub [--size WxH] [--scale S]\n"
               "       reader render BOOK.epub [--chapter C] --page N --size WxH [--scale S]\n"
               "                     [--indent F] --png OUT\n");
  return 1;
}

std::string Get(const Options& opts, const char* key) {
  auto it = opts.find(key);
  return it == opts.end() ? std::string() : it->second;
}

// Only trivial objects live in this frame: libpng's errors longjmp out of it.
bool WritePngRows(FILE* f, uint8_t* bgrx, int w, int h) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // One filter for every row: trying all five a row costs more than it saves on a page.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  // The kit's pixels are blue, green, red and an unused byte.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < h; ++y) png_write_row(png, bgrx + static_cast<size_t>(y) * w * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& path, uint8_t* bgrx, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = WritePngRows(f, bgrx, w, h);
  return std::fclose(f) == 0 && written;
}

/// Writes the page's pixels, printing their size when `announce`; the exit status.
int WritePage(QXKDocEngine* engine, const QXKDocPageData& page, const std::string& png,
              const std::string& what, bool announce = true) {
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> px = engine->getPageImageBytes(page, &w, &h);
  if (!px) {
    std::fprintf(stderr, "reader: no pixels for %s\n", what.c_str());
    return 4;
  }
  if (!WritePng(png, px.get(), w, h)) {
    std::fprintf(stderr, "reader: cannot write %s\n", png.c_str());
    return 4;
  }
  if (announce) std::printf("%dx%d\n", w, h);
  return 0;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Run from the build tree, the program lies a few folders below the assembled bundle.
void FindKitBundle() {
  const char* named = std::getenv("QX_KIT_RESOURCE_DIR");
  if (named && *named) return;
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return;
  std::string dir(exe, static_cast<size_t>(n));
  for (size_t slash = dir.rfind('/'); slash != std::string::npos && slash > 0;
       slash = dir.rfind('/')) {
    dir.resize(slash);
    const std::string bundle = dir + "/NuvraKitResources.bundle";
    if (IsDir(bundle)) {
      setenv("QX_KIT_RESOURCE_DIR", bundle.c_str(), 1);
      return;
    }
  }
}

/// A fixed page (PDF, KTVF): number, fit and part from the options.
int RenderFixed(QXKDocEngine* engine, const Options& opts, double vw, double vh) {
  std::unique_ptr<QXKDocPageData> page;
  if (engine->docType() == QXKDocKTVF) page = std::make_unique<QXKKTVFDocPageData>();
  else page = std::make_unique<QXKDocPageData>();
  page->nPageNumber = std::atoi(Get(opts, "--page").c_str());
  page->rcPage = {0, 0, vw, vh};
  page->nFitType = Get(opts, "--fit") == "width" ? 1 : 0;
  const std::string part = Get(opts, "--part");
  if (!part.empty()) {
    double x, y, w, h;
    if (std::sscanf(part.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h) != 4) return Usage();
    page->bDrawPart = true;
    page->rcPart = {x, y, w, h};
  }
  return WritePage(engine, *page, Get(opts, "--png"), "page " + Get(opts, "--page"));
}

int RenderText(QXKDocEngine* engine, const Options& opts, double vw, double vh) {
  engine->updateBookSettings();
  QXKTXTDocPageData page;
  page.startOffset = std::atoi(Get(opts, "--offset").c_str());
  page.rcPage = {0, 0, vw, vh};
  return WritePage(engine, page, Get(opts, "--png"),
                   "the page at offset " + std::to_string(page.startOffset));
}

/// Lays the page out from the position (as the reading screen asks for the same page again),
/// then draws it.
int Reflow(QXKDocEngine* engine, const Options& opts, double vw, double vh) {
  unsigned para = 0, elem = 0;
  if (!Get(opts, "--from").empty() &&
      std::sscanf(Get(opts, "--from").c_str(), "%u,%u", &para, &elem) != 2)
    return Usage();
  if (!engine->hasReflowStrategy()) {
    std::fprintf(stderr, "reader: the book has no flow content\n");
    return 4;
  }
  engine->setCurrentStrategy(QXKStrategyReflow);
  QXKKTVFDocPageData page;
  page.posStart.nParaIndex = para;
  page.posStart.nElemIndex = elem;
  page.rcPage = {0, 0, vw, vh};
  std::unique_ptr<QXKDocPageData> laid = engine->getDocPageDatafrom(page, 2);
  auto* ktvf = dynamic_cast<QXKKTVFDocPageData*>(laid.get());
  if (!ktvf) {
    std::fprintf(stderr, "reader: no page at %u,%u\n", para, elem);
    return 4;
  }
  const int status = WritePage(engine, *ktvf, Get(opts, "--png"),
                               "the page at " + std::to_string(para) + "," + std::to_string(elem),
                               false);
  if (status == 0)
    std::printf("start %u,%u\nend %u,%u\npage %d\n", ktvf->posStart.nParaIndex,
                ktvf->posStart.nElemIndex, ktvf->posEnd.nParaIndex, ktvf->posEnd.nElemIndex,
                ktvf->nPageNumber);
  return status;
}

/// Keeps the last page-break record the engine hands over.
class RecordKeeper : public QXKDocEngineDelegate {
 public:
  void savePagesBreakInfo(const std::vector<long long>& record) override { record_ = record; }
  const std::vector<long long>& record() const { return record_; }

 private:
  std::vector<long long> record_;
};

/// Paginates the whole book for the settings' page size on this thread; the cumulative page
/// count of every chapter, or empty (and why on stderr) when no record came.
std::vector<long long> Paginate(QXKDocEngine* engine) {
  RecordKeeper keeper;
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnablePagesBreak = true;
    v.pagesBreakInfo.clear();
  });
  engine->setDelegate(&keeper);
  std::unique_ptr<QXKDocPageData> first = QXKDocPageData::sharedWithDocFormat(
      engine->docType(), QXKSettingData::sharedSetting()->pageSize);
  engine->getPagesBreak(first.get());
  engine->setDelegate(nullptr);
  std::vector<long long> record = keeper.record();
  if (record.empty() || record[0] < 0) {
    std::fprintf(stderr, "reader: the book was not paginated (%s)\n",
                 record.empty() ? "no record" : std::to_string(record[0]).c_str());
    return {};
  }
  return record;
}

int EpubPages(QXKDocEngine* engine) {
  std::vector<long long> record = Paginate(engine);
  if (record.empty()) return 4;
  std::printf("pages: %lld\nchapters:", record.back());
  for (long long n : record) std::printf(" %lld", n);
  std::printf("\n");
  return 0;
}

void PrintCatalog(const QXKArray& nodes, int depth) {
  for (const QXKDictionary& node : nodes) {
    auto chapter = node.find("chapter");
    auto title = node.find("title");
    std::printf("%*s%lld %s\n", depth * 2, "",
                chapter == node.end() ? 0LL : chapter->second.integer(),
                title == node.end() ? "" : title->second.string().c_str());
    auto children = node.find("children");
    if (children == node.end()) continue;
    if (const auto* nested = std::get_if<QXKArray>(&children->second.v))
      PrintCatalog(*nested, depth + 1);
  }
}

int EpubInfo(QXKDocEngine* engine) {
  QXKDictionary info;
  engine->getDocInfo(&info);
  std::printf("title: %s\nauthor: %s\nchapters: %lld\n", info["title"].string().c_str(),
              info["author"].string().c_str(), info["number"].integer());
  // The catalogue is built on this thread, as the kit's outline thread builds it.
  engine->getOutlineInBackground();
  if (const QXKArray* catalog = engine->getOutline()) PrintCatalog(*catalog, 0);
  return 0;
}

int EpubRender(QXKDocEngine* engine, const Options& opts, double vw, double vh) {
  const long long asked = std::atoll(Get(opts, "--page").c_str());
  int chapter = 0;
  long long page = asked;
  if (!Get(opts, "--chapter").empty()) {
    chapter = std::atoi(Get(opts, "--chapter").c_str());
  } else {
    // Page N of the book: the first chapter whose cumulative count reaches it.
    std::vector<long long> record = Paginate(engine);
    if (record.empty()) return 4;
    long long before = 0;
    for (size_t i = 0; i < record.size() && asked > 0; ++i) {
      if (asked <= record[i]) {
        chapter = static_cast<int>(i + 1);
        page = asked - before;
        break;
      }
      before = record[i];
    }
    if (chapter == 0) {
      std::fprintf(stderr, "reader: no page %lld in the book's %lld\n", asked, record.back());
      return 4;
    }
  }
  const std::string what = "page " + std::to_string(page) + " of chapter " + std::to_string(chapter);
  if (chapter < 1 || chapter > static_cast<int>(engine->nTotalPageNumber()) || page < 1 ||
      page > INT_MAX) {
    std::fprintf(stderr, "reader: no %s\n", what.c_str());
    return 4;
  }
  // As the reading screen gets there: the chapter's first page, then page turns.
  auto request = std::make_unique<QXKEPubDocPageData>();
  request->nPageNumber = chapter;
  request->rcPage = {0, 0, vw, vh};
  request->rcPart = request->rcViewMinimumPage = request->rcPage;
  engine->gotoPosition(request.get(), {{"chapter", chapter}});
  std::unique_ptr<QXKDocPageData> placed = std::move(request);
  for (long long turned = 1; placed && turned < page; ++turned) {
    placed = engine->getDocPageDatafrom(*placed, 1);
    if (placed && placed->nPageNumber != chapter) placed.reset();
  }
  auto* epub = dynamic_cast<QXKEPubDocPageData*>(placed.get());
  if (!epub || epub->nPageNumber != chapter || epub->nPageNumberOfChapter != page) {
    std::fprintf(stderr, "reader: no %s\n", what.c_str());
    return 4;
  }
  return WritePage(engine, *epub, Get(opts, "--png"), what);
}

/// PDF and plain text: page count (for text, whose pages start at offsets, its length),
/// title, author.
int Info(QXKDocEngine* engine) {
  QXKDictionary info;
  engine->getDocInfo(&info);
  std::printf("%s: %lld\ntitle: %s\nauthor: %s\n",
              engine->docType() == QXKDocTXT ? "length" : "pages", info["number"].integer(),
              info["title"].string().c_str(), info["author"].string().c_str());
  return 0;
}

int KtvfInfo(QXKDocEngine* engine) {
  QXKDictionary info;
  engine->getDocInfo(&info);
  std::printf("pages: %lld\ntitle: %s\nauthor: %s\npublisher: %s\nstrategy: %s\n",
              info["number"].integer(), info["title"].string().c_str(),
              info["author"].string().c_str(), info["publisher"].string().c_str(),
              engine->getCurrentStrategy() == QXKStrategyFixed ? "fixed" : "flow");
  return 0;
}

/// The command on an open book.
int Run(QXKDocEngine* engine, const std::string& command, const Options& opts, double vw,
        double vh) {
  const QXKDocFormat type = engine->docType();
  if (command == "info") {
    if (type == QXKDocEPUB) return EpubInfo(engine);
    return type == QXKDocKTVF ? KtvfInfo(engine) : Info(engine);
  }
  if (command == "pages") return EpubPages(engine);
  if (command == "reflow") return Reflow(engine, opts, vw, vh);
  switch (type) {
    case QXKDocTXT:
      return RenderText(engine, opts, vw, vh);
    case QXKDocEPUB:
      return EpubRender(engine, opts, vw, vh);
    case QXKDocKTVF:
      engine->setCurrentStrategy(QXKStrategyFixed);
      return RenderFixed(engine, opts, vw, vh);
    default:
      return RenderFixed(engine, opts, vw, vh);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1], book = argv[2];
  Options opts;
  for (int i = 3; i < argc; i += 2) {
    if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) return Usage();
    opts[argv[i]] = argv[i + 1];
  }
  if (command != "render" && command != "info" && command != "reflow" && command != "pages")
    return Usage();
  const int type = NuvraKitDocType::getDocTypefromPath(book);
  if ((command == "reflow" && type != QXKDocKTVF) || (command == "pages" && type != QXKDocEPUB))
    return Usage();
  const std::string device = Get(opts, "--device");
  if (!device.empty() && (type != QXKDocKTVF || (device != "phone" && device != "pad")))
    return Usage();

  // The view the page is drawn for. `pages` may leave it to the settings.
  const bool drawn = command == "render" || command == "reflow";
  const bool sized = drawn || !Get(opts, "--size").empty();
  double vw = 0, vh = 0;
  const double scale = Get(opts, "--scale").empty() ? 1 : std::atof(Get(opts, "--scale").c_str());
  if (sized && (std::sscanf(Get(opts, "--size").c_str(), "%lfx%lf", &vw, &vh) != 2 ||
                !(vw > 0) || !(vh > 0) || !(scale > 0) || scale > 16))
    return Usage();
  // Reflowed pages are laid out at the view's size; fixed pages are fitted into any view.
  if (sized && type != QXKDocPDF && (vw > 4096 || vh > 4096)) return Usage();
  if (drawn && Get(opts, "--png").empty()) return Usage();
  if (command == "render" && type != QXKDocTXT && Get(opts, "--page").empty()) return Usage();
  if (!Get(opts, "--chapter").empty() && (type != QXKDocEPUB || command != "render"))
    return Usage();

  if (device == "pad") qx::ui::Screen::useTablet(drawn ? scale : 1);
  else if (device == "phone") qx::ui::Screen::usePhone(true, drawn ? scale : 2);
  if (sized) qx::ui::Screen::set({vw, vh}, scale);
  FindKitBundle();
  if (!NuvraKit::initialize()) {
    std::fprintf(stderr,
                 "reader: the document engine did not start (no NuvraKitResources.bundle above "
                 "the program; name one with QX_KIT_RESOURCE_DIR)\n");
    return 2;
  }
  // EPUB pages take their size and margins from the settings' page size.
  if (sized && type == QXKDocEPUB)
    QXKSettingData::change([vw, vh](QXKSettingValues& v) { v.setBoundryRect({0, 0, vw, vh}); });
  if (!Get(opts, "--indent").empty()) {
    const float indent = static_cast<float>(std::atof(Get(opts, "--indent").c_str()));
    QXKSettingData::change([indent](QXKSettingValues& v) { v.firstLineIndent = indent; });
  }

  int status = 0;
  {
    std::unique_ptr<QXKDocEngine> engine;
    if (type != NuvraKitDocType::kUnknown)
      engine = QXKDocEngine::createEngineWithType(static_cast<QXKDocFormat>(type));
    const auto pw = opts.find("--password");
    const QXKOpenResult opened =
        !engine ? QXKOpenNoEngine
                : engine->openBookfromPath(book, pw == opts.end() ? nullptr : &pw->second);
    if (opened == QXKOpenNeedsPassword) {
      std::fprintf(stderr, "reader: %s needs a password\n", book.c_str());
      status = 3;
    } else if (opened != QXKOpenOK) {
      std::fprintf(stderr, "reader: cannot open %s%s\n", book.c_str(),
                   engine ? "" : " (its name names no document type)");
      status = 2;
    } else {
      status = Run(engine.get(), command, opts, vw, vh);
    }
    if (engine) engine->closeBook();
  }
  NuvraKit::destroy();
  return status;
}
