// Shared by the EPUB growth checks and the hostile-book tests: a book made in memory, written
// to a file and read as the reader reads it (opened, paginated by the background pass, its
// first page drawn, then turned page by page to the last), with what that reading found.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubtest.h"
#include "tests/support/epubbook.h"
#include "tests/support/testenv.h"

namespace epub_growth {

/// Keeps the pagination's record.
class PassRecord : public QXKDocEngineDelegate {
 public:
  void savePagesBreakInfo(const std::vector<long long>& info) override { saved = info; }
  std::vector<long long> saved;
};

/// Runs the background pass on this thread, `delegate` told of it; the pass stays switched on.
inline void RunPass(QXKEPubEngine* engine, QXKDocEngineDelegate* delegate) {
  engine->setDelegate(delegate);
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnablePagesBreak = true;
    v.pagesBreakInfo.clear();
  });
  engine->getPagesBreak(nullptr);
  engine->setDelegate(nullptr);
}

struct Reading {
  bool opened = false;
  std::vector<long long> pass;  // the pass's cumulative page counts, a chapter each
  long long turns = 0;          // pages reached by turning from the first
  int lastChapter = 0;          // where the turns ended
  long long lastPage = 0;
  bool firstDrawn = false;
  long long outlineEntries = 0;  // the catalogue's, at every depth
};

/// Entries of a catalogue and of all its children.
inline long long CountEntries(const QXKArray& nodes) {
  long long n = 0;
  for (const QXKDictionary& node : nodes) {
    ++n;
    auto children = node.find("children");
    if (children == node.end()) continue;
    if (const auto* nested = std::get_if<QXKArray>(&children->second.v)) n += CountEntries(*nested);
  }
  return n;
}

/// Reads the book through; `turnLimit` bounds the page turns (0: none).
inline Reading ReadThrough(const std::string& bytes, long long turnLimit = 1000000) {
  Reading r;
  qx::test::TempDir dir;
  const std::string path = dir / "book.epub";
  if (!qx::test::WriteFile(path, bytes)) return r;
  std::unique_ptr<QXKEPubEngine> engine = epub_test::Open(path);
  if (!engine) return r;
  r.opened = true;
  PassRecord record;
  RunPass(engine.get(), &record);
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnablePagesBreak = false;
    v.pagesBreakInfo.clear();
  });
  r.pass = record.saved;
  // The catalogue, built on this thread as the kit's outline thread builds it.
  engine->getOutlineInBackground();
  if (const QXKArray* catalog = engine->getOutline()) r.outlineEntries = CountEntries(*catalog);
  auto page = epub_test::PageData(1, 1);
  engine->gotoPosition(page.get(), {{"chapter", 1}});
  int w = 0, h = 0;
  r.firstDrawn = engine->getPageImageBytes(*page, &w, &h) != nullptr;
  for (long long n = 0; page && n < turnLimit; ++n) {
    ++r.turns;
    r.lastChapter = page->nPageNumber;
    r.lastPage = page->nPageNumberOfChapter;
    page = epub_test::Turn(engine.get(), *page, QXKEPubPageNext);
  }
  engine->closeBook();
  return r;
}

/// A chapter of one paragraph of `chars` characters of words from a fixed seed.
inline std::string Words(long long chars, unsigned seed = 1) {
  std::string text;
  unsigned x = seed;
  while (static_cast<long long>(text.size()) < chars) {
    x = x * 1103515245u + 12345u;
    const int len = 2 + static_cast<int>((x >> 16) % 7);
    for (int i = 0; i < len; ++i) {
      x = x * 1103515245u + 12345u;
      text += static_cast<char>('a' + (x >> 16) % 26);
    }
    text += ' ';
  }
  text.resize(static_cast<size_t>(chars));
  return text;
}

/// A document type declaration whose entities nest `depth` deep, each naming the one below
/// ten times: "&e<depth>;" stands for 10^(depth + 1) characters.
inline std::string Laughs(int depth) {
  std::string subset = "<!DOCTYPE html [<!ENTITY e0 \"xxxxxxxxxx\">";
  for (int i = 1; i <= depth; ++i) {
    subset += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) subset += "&e" + std::to_string(i - 1) + ";";
    subset += "\">";
  }
  return subset + "]>";
}

/// A PNG of one white pixel.
inline std::string TinyPng() {
  auto crc = [](const std::string& s) {
    return static_cast<unsigned long>(crc32(0, reinterpret_cast<const Bytef*>(s.data()),
                                            static_cast<uInt>(s.size())));
  };
  auto be32 = [](unsigned long v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return out;
  };
  auto chunk = [&](const std::string& type, const std::string& body) {
    return be32(body.size()) + type + body + be32(crc(type + body));
  };
  const std::string raw("\0\xff\xff\xff", 4);
  std::string packed(64, '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
           reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(1) + be32(1) + std::string("\x08\x02\0\0\0", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

/// `unit` repeated to at least `bytes` bytes.
inline std::string Repeated(const std::string& unit, size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

}  // namespace epub_growth
