// Test PDFs: books drawn with cairo's PDF surface (known words at known boxes in DejaVu Sans and
// WenQuanYi Micro Hei, mixed page sizes, outlines, metadata), pages with crop boxes from a small
// raw writer, and encrypted copies made by qpdf. Boxes are in PDF page space (y upwards).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx::testpdf {

struct Box {
  double left = 0, bottom = 0, right = 0, top = 0;
  double cx() const { return (left + right) / 2; }
  double cy() const { return (bottom + top) / 2; }
};

struct Word {
  std::string text;  // UTF-8
  double x = 0;      // start of the baseline, from the page's left
  double y = 0;      // baseline, from the page's top
  double size = 24;
  bool cjk = false;  // WenQuanYi Micro Hei instead of DejaVu Sans
};

struct Page {
  double width = 612, height = 792;
  std::vector<Word> words;
};

struct Outline {
  std::string title;
  int page = 1;
  int parent = -1;  // index of the parent entry in the list, -1 at the top
};

struct Doc {
  std::vector<Page> pages;
  std::vector<Outline> outlines;
  std::string title, author;
};

/// Writes the book; false when cairo failed.
bool Write(const std::string& path, const Doc& doc);
/// The ink boxes of a page's words, in the order given, measured with the fonts cairo draws.
std::vector<Box> WordBoxes(const Page& page);

/// A plain book: `count` pages of 612 x 792, each with "Page <n>" at (72, 100) and a line of
/// `words` words below it.
Doc Plain(int count, const std::string& words = "alpha beta gamma.");

/// Pages of `width` x `height` with the given crop boxes (x0 y0 x1 y1), each page filling its
/// media box with a grey frame and a short text in `face`, never embedded (a face other than
/// Helvetica gets a font descriptor, so readers look it up among the system's fonts); written
/// by hand, no cairo.
bool WriteCropped(const std::string& path, double width, double height,
                  const std::vector<Box>& crops, const std::string& face = "Helvetica");

/// One page of `width` x `height` points whose contents are `content` (PDF operators, user
/// space); written by hand, no cairo.
bool WritePainted(const std::string& path, double width, double height,
                  const std::string& content);

/// qpdf --rotate: every page turned by `degrees` (a multiple of 90) clockwise.
bool Rotate(const std::string& in, const std::string& out, int degrees);

/// Red, green, blue bytes of page n as `mutool draw` renders it at `dpi`; empty when mutool
/// failed.
std::vector<uint8_t> MutoolPixels(const std::string& path, int page, double dpi, int* width,
                                  int* height);

/// qpdf --encrypt with 256-bit AES keys; false when qpdf failed.
bool Encrypt(const std::string& in, const std::string& out, const std::string& user,
             const std::string& owner);

/// A command's standard output (empty when it could not run).
std::string Run(const std::string& command);

}  // namespace qx::testpdf
