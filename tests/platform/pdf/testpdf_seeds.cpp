// Writes the generator's books into a folder: the PDF fuzz target's seeds (fuzz/make_corpus.sh)
// and books to try the reader on by hand.
#include <cstdio>
#include <string>

#include "tests/platform/pdf/rawannots.h"
#include "tests/platform/pdf/testpdf.h"

// Builds two book descriptions in memory, then writes six files into the one folder named on the
// command line. The writes are chained with &&, so the first failure skips the rest and makes the
// exit status 1. Encrypt reads the plain.pdf that the first call wrote, so it has to stay after
// it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: testpdf_seeds FOLDER\n");
    return 1;
  }
  std::string dir = argv[1];
  qx::testpdf::Doc plain = qx::testpdf::Plain(2);
  plain.title = "Seed";
  plain.author = "Generator";
  qx::testpdf::Doc mixed = qx::testpdf::Plain(3);
  // Indexes 1 and 2 below need Plain(3) to have made at least three pages.
  mixed.pages[1].width = 300;
  mixed.pages[1].height = 200;
  mixed.pages[2].words.push_back({"\xe4\xb8\xad\xe6\x96\x87", 72, 300, 30, true});
  // The second title ends in a four-byte UTF-8 sequence, which takes a surrogate pair wherever
  // text is kept as UTF-16.
  mixed.outlines = {{"One", 1, -1}, {"Inner \xf0\xa0\x80\x80", 2, 0}, {"Two", 3, -1}};
  bool ok = qx::testpdf::Write(dir + "/plain.pdf", plain) &&
            qx::testpdf::Write(dir + "/mixed_outline.pdf", mixed) &&
            qx::testpdf::WriteCropped(dir + "/cropped.pdf", 400, 500,
                                      {{0, 0, 400, 500}, {20, 30, 380, 470}}) &&
            qx::testpdf::WriteCropped(dir + "/unembedded.pdf", 300, 200, {{0, 0, 300, 200}},
                                      "QuorbelFace") &&
            qx::testpdf::Encrypt(dir + "/plain.pdf", dir + "/encrypted.pdf", "", "owner") &&
            qx::testpdf::WriteWithForeignAnnots(dir + "/foreign_annots.pdf", 2, {1, 2});
  return ok ? 0 : 1;
}
