// reader: a command-line reader over the kit's engines. `render` draws one page (or a part of
// it) of a PDF book as the page views would, fitted into a view at a screen scale, and writes
// it as PNG; a plain-text book (.txt) is laid out for the view from a start offset (0 by
// default) with the reader's indent. `info` prints the page count, title and author.
//
//   reader render BOOK --page N --size WxH [--scale S] [--fit page|width] [--part X,Y,W,H]
//                      [--password TEXT] --png OUT
//   reader render BOOK.txt --size WxH [--scale S] [--offset N] [--indent F] --png OUT
//   reader info BOOK [--password TEXT]
//   reader render BOOK.ktvf --page N --size WxH [--scale S] [--fit page|width]
//                      [--part X,Y,W,H] [--device phone|pad] --png OUT
//   reader info BOOK.ktvf [--device phone|pad]
//   reader reflow BOOK.ktvf [--from PARA,ELEM] --size WxH [--scale S] [--device phone|pad]
//                      --png OUT
//
// KTVF books open through the kit's engine factory, as the reading screen opens them; `info`
// prints their title, author, publisher, page count and the strategy the book and the device
// choose (fixed or flow). `reflow` lays the book's flow out for the view from a flow position
// ((0, 0) by default) with the reading settings, writes the page and prints its start, its end
// and the fixed page its start lies on.
//
// Exit status: 0 done, 1 usage, 2 the book did not open, 3 it needs a password (none or a
// wrong one was given), 4 no pixels (for `reflow` also a book without flow content).
//
// The kit's bundle is QX_KIT_RESOURCE_DIR when set, else the NuvraKitResources.bundle the
// build assembles in a folder above this program.
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/pdf/dpk.h"
#include "platform/ui/screen.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: reader render BOOK --page N --size WxH [--scale S] [--fit page|width]\n"
               "                     [--part X,Y,W,H] [--password TEXT] --png OUT\n"
               "       reader render BOOK.txt --size WxH [--scale S] [--offset N] [--indent F]\n"
               "                     --png OUT\n"
               "       reader info BOOK [--password TEXT]\n"
               "       reader render BOOK.ktvf --page N --size WxH [--scale S] [--fit page|width]\n"
               "                     [--part X,Y,W,H] [--device phone|pad] --png OUT\n"
               "       reader info BOOK.ktvf [--device phone|pad]\n"
               "       reader reflow BOOK.ktvf [--from PARA,ELEM] --size WxH [--scale S]\n"
               "                     [--device phone|pad] --png OUT\n");
  return 1;
}

bool WritePng(const std::string& path, uint8_t* bgrx, int w, int h) {
  // Little-endian RGB24 is the kit's byte order: blue, green, red, unused.
  cairo_surface_t* s = cairo_image_surface_create_for_data(bgrx, CAIRO_FORMAT_RGB24, w, h, w * 4);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

int Open(QXKPDFEngine* engine, const std::string& book,
         const std::map<std::string, std::string>& opts) {
  auto pw = opts.find("--password");
  int result = engine->openBookfromPath(book, pw == opts.end() ? nullptr : &pw->second);
  if (result == QXKOpenNeedsPassword) {
    std::fprintf(stderr, "reader: %s needs a password\n", book.c_str());
    return 3;
  }
  if (result != QXKOpenOK) {
    std::fprintf(stderr, "reader: cannot open %s\n", book.c_str());
    return 2;
  }
  return 0;
}

int Render(QXKPDFEngine* engine, const std::map<std::string, std::string>& opts) {
  auto get = [&](const char* key) {
    auto it = opts.find(key);
    return it == opts.end() ? std::string() : it->second;
  };
  double vw = 0, vh = 0, scale = get("--scale").empty() ? 1 : std::atof(get("--scale").c_str());
  if (std::sscanf(get("--size").c_str(), "%lfx%lf", &vw, &vh) != 2 || vw <= 0 || vh <= 0 ||
      !(scale > 0) || scale > 16 || get("--png").empty() || get("--page").empty())
    return Usage();
  qx::ui::Screen::set({vw, vh}, scale);
  QXKDocPageData page;
  page.nPageNumber = std::atoi(get("--page").c_str());
  page.rcPage = {0, 0, vw, vh};
  page.nFitType = get("--fit") == "width" ? 1 : 0;
  std::string part = get("--part");
  if (!part.empty()) {
    double x, y, w, h;
    if (std::sscanf(part.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h) != 4) return Usage();
    page.bDrawPart = true;
    page.rcPart = {x, y, w, h};
  }
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> px = engine->getPageImageBytes(page, &w, &h);
  if (!px) {
    std::fprintf(stderr, "reader: no pixels for page %d\n", page.nPageNumber);
    return 4;
  }
  if (!WritePng(get("--png"), px.get(), w, h)) {
    std::fprintf(stderr, "reader: cannot write %s\n", get("--png").c_str());
    return 4;
  }
  std::printf("%dx%d\n", w, h);
  return 0;
}

int Info(QXKPDFEngine* engine) {
  QXKDictionary info;
  engine->getDocInfo(&info);
  std::printf("pages: %lld\ntitle: %s\nauthor: %s\n", info["number"].integer(),
              info["title"].string().c_str(), info["author"].string().c_str());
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

bool IsText(const std::string& book) {
  return book.size() > 4 && book.compare(book.size() - 4, 4, ".txt") == 0;
}

int RenderText(const std::string& book, const std::map<std::string, std::string>& opts) {
  auto get = [&](const char* key) {
    auto it = opts.find(key);
    return it == opts.end() ? std::string() : it->second;
  };
  double vw = 0, vh = 0, scale = get("--scale").empty() ? 1 : std::atof(get("--scale").c_str());
  if (std::sscanf(get("--size").c_str(), "%lfx%lf", &vw, &vh) != 2 || vw <= 0 || vh <= 0 ||
      vw > 4096 || vh > 4096 || !(scale > 0) || scale > 16 || get("--png").empty())
    return Usage();
  qx::ui::Screen::set({vw, vh}, scale);
  FindKitBundle();
  if (!NuvraKit::initialize()) {
    std::fprintf(stderr,
                 "reader: the document engine did not start (no NuvraKitResources.bundle above "
                 "the program; name one with QX_KIT_RESOURCE_DIR)\n");
    return 2;
  }
  if (!get("--indent").empty()) {
    const float indent = static_cast<float>(std::atof(get("--indent").c_str()));
    QXKSettingData::change([indent](QXKSettingValues& v) { v.firstLineIndent = indent; });
  }
  int status = 0;
  {
    QXKTXTEngine engine;
    if (engine.openBookfromPath(book) != QXKOpenOK) {
      std::fprintf(stderr, "reader: cannot open %s\n", book.c_str());
      status = 2;
    } else {
      engine.updateBookSettings();
      QXKTXTDocPageData page;
      page.startOffset = std::atoi(get("--offset").c_str());
      page.rcPage = {0, 0, vw, vh};
      int w = 0, h = 0;
      std::unique_ptr<uint8_t[]> px = engine.getPageImageBytes(page, &w, &h);
      if (!px) {
        std::fprintf(stderr, "reader: no page at offset %d\n", page.startOffset);
        status = 4;
      } else if (!WritePng(get("--png"), px.get(), w, h)) {
        std::fprintf(stderr, "reader: cannot write %s\n", get("--png").c_str());
        status = 4;
      } else {
        std::printf("%dx%d\n", w, h);
      }
      engine.closeBook();
    }
  }
  NuvraKit::destroy();
  return status;
}

bool IsKtvf(const std::string& book) {
  return book.size() > 5 && book.compare(book.size() - 5, 5, ".ktvf") == 0;
}

/// Lays the page out from the position (as the reading screen asks for the same page again),
/// then draws it.
int Reflow(QXKDocEngine* engine, unsigned para, unsigned elem, double vw, double vh,
           const std::string& png) {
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
  int pw = 0, ph = 0;
  std::unique_ptr<uint8_t[]> px = ktvf ? engine->getPageImageBytes(*ktvf, &pw, &ph) : nullptr;
  if (!px) {
    std::fprintf(stderr, "reader: no page at %u,%u\n", para, elem);
    return 4;
  }
  if (!WritePng(png, px.get(), pw, ph)) {
    std::fprintf(stderr, "reader: cannot write %s\n", png.c_str());
    return 4;
  }
  std::printf("start %u,%u\nend %u,%u\npage %d\n", ktvf->posStart.nParaIndex,
              ktvf->posStart.nElemIndex, ktvf->posEnd.nParaIndex, ktvf->posEnd.nElemIndex,
              ktvf->nPageNumber);
  return 0;
}

int Ktvf(const std::string& command, const std::string& book,
         const std::map<std::string, std::string>& opts) {
  auto get = [&](const char* key) {
    auto it = opts.find(key);
    return it == opts.end() ? std::string() : it->second;
  };
  const std::string device = get("--device");
  if (!device.empty() && device != "phone" && device != "pad") return Usage();
  double vw = 0, vh = 0, scale = get("--scale").empty() ? 1 : std::atof(get("--scale").c_str());
  const bool drawn = command == "render" || command == "reflow";
  if (drawn &&
      (std::sscanf(get("--size").c_str(), "%lfx%lf", &vw, &vh) != 2 || !(vw > 0) || !(vh > 0) ||
       vw > 4096 || vh > 4096 || !(scale > 0) || scale > 16 || get("--png").empty() ||
       (command == "render" && get("--page").empty())))
    return Usage();
  unsigned fromPara = 0, fromElem = 0;
  if (!get("--from").empty() &&
      std::sscanf(get("--from").c_str(), "%u,%u", &fromPara, &fromElem) != 2)
    return Usage();
  if (device == "pad") qx::ui::Screen::useTablet(drawn ? scale : 1);
  else if (device == "phone") qx::ui::Screen::usePhone(true, drawn ? scale : 2);
  if (drawn) qx::ui::Screen::set({vw, vh}, scale);
  FindKitBundle();
  if (!NuvraKit::initialize()) {
    std::fprintf(stderr, "reader: the document engine did not start\n");
    return 2;
  }
  int status = 0;
  {
    std::unique_ptr<QXKDocEngine> engine = QXKDocEngine::createEngineWithType(QXKDocKTVF);
    if (!engine || engine->openBookfromPath(book) != QXKOpenOK) {
      std::fprintf(stderr, "reader: cannot open %s\n", book.c_str());
      status = 2;
    } else if (command == "info") {
      QXKDictionary info;
      engine->getDocInfo(&info);
      std::printf("pages: %lld\ntitle: %s\nauthor: %s\npublisher: %s\nstrategy: %s\n",
                  info["number"].integer(), info["title"].string().c_str(),
                  info["author"].string().c_str(), info["publisher"].string().c_str(),
                  engine->getCurrentStrategy() == QXKStrategyFixed ? "fixed" : "flow");
    } else if (command == "reflow") {
      status = Reflow(engine.get(), fromPara, fromElem, vw, vh, get("--png"));
    } else {
      engine->setCurrentStrategy(QXKStrategyFixed);
      QXKKTVFDocPageData page;
      page.nPageNumber = std::atoi(get("--page").c_str());
      page.rcPage = {0, 0, vw, vh};
      page.nFitType = get("--fit") == "width" ? 1 : 0;
      const std::string part = get("--part");
      double x, y, w, h;
      if (!part.empty() && std::sscanf(part.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h) != 4) {
        status = Usage();
      } else {
        if (!part.empty()) {
          page.bDrawPart = true;
          page.rcPart = {x, y, w, h};
        }
        int pw = 0, ph = 0;
        std::unique_ptr<uint8_t[]> px = engine->getPageImageBytes(page, &pw, &ph);
        if (!px) {
          std::fprintf(stderr, "reader: no pixels for page %d\n", page.nPageNumber);
          status = 4;
        } else if (!WritePng(get("--png"), px.get(), pw, ph)) {
          std::fprintf(stderr, "reader: cannot write %s\n", get("--png").c_str());
          status = 4;
        } else {
          std::printf("%dx%d\n", pw, ph);
        }
      }
    }
    if (engine) engine->closeBook();
  }
  NuvraKit::destroy();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1], book = argv[2];
  std::map<std::string, std::string> opts;
  for (int i = 3; i < argc; i += 2) {
    if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) return Usage();
    opts[argv[i]] = argv[i + 1];
  }
  if (command != "render" && command != "info" && command != "reflow") return Usage();
  if (command == "reflow" && !IsKtvf(book)) return Usage();
  if (command == "render" && IsText(book)) return RenderText(book, opts);
  if (IsKtvf(book)) return Ktvf(command, book, opts);
  if (DPK_Initialize(L"/") != 0) {
    std::fprintf(stderr, "reader: the PDF engine did not start\n");
    return 2;
  }
  int status;
  {
    QXKPDFEngine engine;
    status = Open(&engine, book, opts);
    if (status == 0) status = command == "render" ? Render(&engine, opts) : Info(&engine);
    engine.closeBook();
  }
  DPK_Destroy();
  return status;
}
