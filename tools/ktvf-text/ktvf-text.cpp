// ktvf-text: the text of one page of a KTVF package, as a reader gets it: stream order
// (--raw), reading rows inside a box (--rect "X0 Y0 X1 Y1", page units), or the matches of a
// search with their boxes and context (--find WORD); --runs lists every run with its page box.
//
//   ktvf-text FILE PAGE --raw [--join] | --rect BOX [--join] | --runs |
//             --find WORD [--case] [--whole] [--split] [--context N]   [--res DIR] [--doc N]
//
// --join puts rows together as a reader's copy does (hyphens joined, spaces between words)
// instead of one row a line. --res names a resource folder whose "Resource/Font/" holds the
// engine's fonts. Text is written as UTF-8.
//
// Exit status: 0 printed (also for no match), 1 the package, the page or the text failed,
// 2 usage.
#include "engine/base/DKFile.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "tools/ktvf-render/ktvfopen.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLPageContent.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ktvf-text FILE PAGE --raw [--join] | --rect \"X0 Y0 X1 Y1\" [--join] |"
               " --runs |\n"
               "       --find WORD [--case] [--whole] [--split] [--context N]"
               "   [--res DIR] [--doc N]\n");
  return 2;
}

// Succeeds only when strtod consumes the whole argument, so "12x" and an empty string fail. Both
// limits are inclusive, and out stays untouched on failure.
bool Number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!end || end == text || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

/// Four numbers separated by spaces or commas.
bool Box(const char* text, __DK_BOX& box) {
  // Takes the numbers in the order x0, y0, x1, y1. "10,20 110 220" and "10 20 110 220" give the
  // same box, since a run of spaces and commas counts as one separator.
  double v[4];
  const char* p = text;
  for (double& x : v) {
    while (*p == ' ' || *p == ',') ++p;
    char* end = nullptr;
    x = std::strtod(p, &end);
    if (!end || end == p || !std::isfinite(x)) return false;
    p = end;
  }
  while (*p == ' ' || *p == ',') ++p;
  // Text left after the fourth number, such as a fifth one, makes the argument invalid.
  if (*p) return false;
  box = {v[0], v[1], v[2], v[3]};
  // Reversed corners are refused rather than swapped, while a box of zero width or height passes.
  // The box is already written at this point, so a caller must not use it after false.
  return box.x1 >= box.x0 && box.y1 >= box.y0;
}

// Takes one wchar_t as one whole code point, which suits a 32-bit wchar_t. Surrogate values and
// values above 0x10FFFF become U+FFFD, so the output stays valid UTF-8.
std::string Utf8(const std::wstring& s) {
  std::string out;
  for (wchar_t w : s) {
    auto c = static_cast<uint32_t>(w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+4E2D comes out here as E4 B8 AD: the top 4 bits give 0xE0 | 4, the middle 6 bits 0x80 |
      // 0x38 and the low 6 bits 0x80 | 0x2D.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

enum class Mode { kNone, kRaw, kRect, kFind, kRuns };

struct Options {
  const char* path = nullptr;
  int page = 0;
  Mode mode = Mode::kNone;
  bool join = false;
  __DK_BOX box;
  std::wstring word;
  __XEK_SEARCHOPTION search;
  const char* res = nullptr;
  int doc = 0;
};

// Returns the exit status instead of exiting, so that Run can release the page on each path. The
// page must have been adopted first.
int Print(const Options& o, CXPLPage* page) {
  CXPLPageText text(page);
  std::wstring out;
  if (o.mode == Mode::kRaw || o.mode == Mode::kRect) {
    const long rc = o.mode == Mode::kRaw
                        ? CXPLPageText::GetPageRawText(page, out, !o.join, nullptr)
                        : CXPLPageText::GetPageRectText(page, out, o.box, !o.join, nullptr);
    if (rc != 0) {
      std::fprintf(stderr, "ktvf-text: no text (%ld)\n", rc);
      return 1;
    }
    std::fputs(Utf8(out).c_str(), stdout);
    // Joined text gets a closing newline here, but a page or box without text prints nothing at
    // all.
    if (o.join && !out.empty()) std::fputc('\n', stdout);
    return 0;
  }
  if (o.mode == Mode::kRuns) {
    __XEK_TEXTCODENODE* node = nullptr;
    const long rc = text.GetPageTextCodeContentStream(node);
    // A page without text codes counts as success: node is still null, the loop does not run and
    // the status is 0.
    if (rc != 0 && rc != XPLR_PAGETEXT_NOTEXTCODE) return 1;
    for (; node; node = node->next) {
      const __DK_BOX& b = node->info.box;
      std::printf("[%.2f %.2f %.2f %.2f] \"%s\"\n", b.x0, b.y0, b.x1, b.y1,
                  Utf8(node->info.text ? node->info.text : L"").c_str());
    }
    return 0;
  }
  // The options are const, so the search works on a copy. Its text pointer borrows the buffer of
  // o.word, which outlives the call.
  __XEK_SEARCHOPTION search = o.search;
  search.text = o.word.c_str();
  __XEK_SEARCHRESULT* results = nullptr;
  unsigned count = 0;
  const long rc = text.FindTextInPage(search, results, count);
  // Only this code ends the run with status 1. Other results go on to the count, so a search that
  // finds nothing prints "0 matches" and returns 0.
  if (rc == XEK_FIND_FAILED) {
    std::fprintf(stderr, "ktvf-text: the search failed\n");
    return 1;
  }
  std::printf("%u matches\n", count);
  for (unsigned i = 0; i < count; ++i) {
    const __XEK_SEARCHRESULT& r = results[i];
    std::printf("%u:", i + 1);
    for (unsigned b = 0; b < r.boxCount; ++b)
      std::printf(" [%.2f %.2f %.2f %.2f]", r.boxes[b].x0, r.boxes[b].y0, r.boxes[b].x1,
                  r.boxes[b].y1);
    if (r.context)
      std::printf(" \"%s\" at %d+%d", Utf8(r.context).c_str(), r.matchOffset, r.matchLength);
    std::printf("\n");
  }
  return 0;
}

int Run(const Options& o) {
  // Declared first so that the opened document is still there when the page is released at the
  // end.
  KtvfOpenedDocument opened;
  CXPLDocument* doc = opened.Open("ktvf-text", o.path, o.doc, o.page);
  if (!doc) return 1;
  const auto n = static_cast<unsigned>(o.page);
  auto* page = dynamic_cast<CXPLPage*>(doc->GetPage(n, false));
  if (!page) {
    std::fprintf(stderr, "ktvf-text: page %d did not open\n", o.page);
    return 1;
  }
  // As the document's drawing does: the cached page learns its number and resources.
  CXPLResource* resource = doc->GetPageResources(n);
  // A page without resources of its own falls back to the document's collection. This has to come
  // before Print, which reads the page's text.
  page->Adopt(doc, n, resource ? resource : doc->GetResourceCollection());
  const int status = Print(o, page);
  doc->ReleasePage(n, false);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    const char* a = argv[i];
    // Each mode is accepted only while none is set. A second one, like an option whose value is
    // missing at the end of the line, drops through to the '-' test below and gives the usage
    // text.
    if (std::strcmp(a, "--raw") == 0 && o.mode == Mode::kNone) {
      o.mode = Mode::kRaw;
    } else if (std::strcmp(a, "--rect") == 0 && more && o.mode == Mode::kNone) {
      o.mode = Mode::kRect;
      if (!Box(argv[++i], o.box)) return Usage();
    } else if (std::strcmp(a, "--find") == 0 && more && o.mode == Mode::kNone) {
      o.mode = Mode::kFind;
      const std::string w = argv[++i];
      if (w.empty()) return Usage();
      o.word.assign(CUnicodeString(w.c_str(), 1).GetBuffer());
    } else if (std::strcmp(a, "--runs") == 0 && o.mode == Mode::kNone) {
      o.mode = Mode::kRuns;
    } else if (std::strcmp(a, "--join") == 0) {
      o.join = true;
    } else if (std::strcmp(a, "--case") == 0) {
      o.search.matchCase = true;
    } else if (std::strcmp(a, "--whole") == 0) {
      o.search.wholeWord = true;
    } else if (std::strcmp(a, "--split") == 0) {
      o.search.splitWords = true;
    } else if (std::strcmp(a, "--context") == 0 && more) {
      double n = 0;
      // Number checks the range and floor refuses fractions: 2.5 lies between -1 and 10000 but
      // still ends in the usage text.
      if (!Number(argv[++i], -1, 10000, n) || n != std::floor(n)) return Usage();
      o.search.contextLength = static_cast<int>(n);
    } else if (std::strcmp(a, "--res") == 0 && more) {
      o.res = argv[++i];
    } else if (std::strcmp(a, "--doc") == 0 && more) {
      double d = 0;
      if (!Number(argv[++i], 0, 1000, d) || d != std::floor(d)) return Usage();
      o.doc = static_cast<int>(d);
    } else if (a[0] == '-') {
      return Usage();
    } else if (positional == 0) {
      o.path = a;
      ++positional;
    } else if (positional == 1) {
      double p = 0;
      // The upper limit of 1e9 fits a 32-bit int, so the cast below cannot overflow. Pages count
      // from 1, and 0 is refused.
      if (!Number(a, 1, 1e9, p) || p != std::floor(p)) return Usage();
      o.page = static_cast<int>(p);
      ++positional;
    } else {
      return Usage();
    }
  }
  // Checked after the loop because options and the two positional arguments may come in any order.
  if (positional != 2 || o.mode == Mode::kNone) return Usage();

  wchar_t system[4096];
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return 1;
  CUnicodeString resources, working;
  if (!DKCreateTempDirectory(system, L"ktvf-text-work", working)) {
    std::fprintf(stderr, "ktvf-text: no temporary folder\n");
    return 1;
  }
  // Set only for a folder created here. A folder named with --res belongs to the user and must not
  // be deleted at the end.
  bool ownResources = false;
  if (o.res) {
    std::string dir = o.res;
    if (dir.empty() || dir.back() != '/') dir += '/';
    resources = CUnicodeString(dir.c_str(), 1);
  } else if (DKCreateTempDirectory(system, L"ktvf-text-res", resources)) {
    ownResources = true;
  } else {
    // The working folder already exists by now, so it is removed before leaving early.
    SafeDeleteDirectory(working.GetBuffer());
    return 1;
  }
  // Starts as failure, so an engine that does not start yields 1 without further code.
  int status = 1;
  // The start hooks are added before XEK_Initialize, so they are in place when the engine starts.
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(MPEngineStartHook());
  XEKAddStartHook(XPLTextStartHook());
  XEKAddStartHook(XPLFontStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) {
    std::fprintf(stderr, "ktvf-text: the engine did not start\n");
  } else {
    status = Run(o);
    XEK_Destroy();
  }
  // The folders go after XEK_Destroy, since the engine was started with both of them.
  if (ownResources) SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  return status;
}
