// Written by hand, byte for byte, so the annotations are exactly what a foreign program left.
#include "tests/platform/pdf/rawannots.h"

#include <algorithm>
#include <sstream>

namespace qx::testpdf {

// Builds small PDFs whose annotation objects have numbers known in advance, and cuts one object's
// text back out of a file's bytes. WriteWithForeignAnnots settles the numbers first, then pushes
// the bodies in exactly that order, because WriteObjects numbers objects by their place in the
// list. A body added, dropped or moved would shift the ones after it and break the references
// written into the text. The numbers handed out through annots are what ObjectText takes to find
// those objects again.
bool WriteWithForeignAnnots(const std::string& path, int pages, const std::vector<int>& foreignOn,
                            std::vector<ForeignAnnots>* annots) {
  if (pages < 1) return false;
  // 1 catalog, 2 page tree, 3 font, then per page its page object and contents; the
  // annotations follow all pages, four per listed page.
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::ostringstream kids;
  // Page i is object 4 + 2 * i and its contents the number after it, so three pages give kids 4, 6
  // and 8.
  for (int i = 0; i < pages; ++i) kids << (4 + 2 * i) << " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids.str() + "] /Count " +
                    std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // First number after the pages: with three pages it is 10, so the first listed page gets 10 to
  // 13 and the second 14 to 17.
  int next = 4 + 2 * pages;
  std::vector<std::pair<int, ForeignAnnots>> foreign;
  for (int p : foreignOn) {
    // A page outside 1..pages ends the call before the file is written or annots is touched.
    if (p < 1 || p > pages) return false;
    ForeignAnnots a;
    a.ink = next++;
    a.highlight = next++;
    a.popup = next++;
    a.link = next++;
    foreign.emplace_back(p, a);
  }
  for (int i = 0; i < pages; ++i) {
    std::ostringstream page;
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R"
         << " >> >> /Contents " << (5 + 2 * i) << " 0 R";
    for (const auto& f : foreign)
      if (f.first == i + 1)
        page << " /Annots [" << f.second.ink << " 0 R " << f.second.highlight << " 0 R "
             << f.second.popup << " 0 R " << f.second.link << " 0 R]";
    page << " >>";
    objects.push_back(page.str());
    std::string body = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) +
                       ") Tj ET BT /F1 24 Tf 72 600 Td (alpha beta gamma) Tj ET";
    objects.push_back("<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body +
                      "\nendstream");
  }
  // Same order as the numbers were given out: ink, highlight, popup, link for each listed page.
  for (const auto& f : foreign) {
    std::string pageRef = std::to_string(4 + 2 * (f.first - 1)) + " 0 R";
    objects.push_back("<< /Type /Annot /Subtype /Ink /P " + pageRef +
                      " /Rect [100 100 300 200] /F 4 /C [0 0 1] /BS << /W 3 >>"
                      " /InkList [[100 100 150 150 200 120] [210 190 300 200]]"
                      " /T (Other Reader) /CreationDate (D:20140302090503Z) /NM (foreign-ink) >>");
    // Highlight and popup name each other, which is why both numbers had to exist before either
    // body is built.
    objects.push_back("<< /Type /Annot /Subtype /Highlight /P " + pageRef +
                      " /Rect [72 595 260 625] /F 4 /C [1 0.5 0 0.25]"
                      " /QuadPoints [72 625 260 625 72 595 260 595] /Popup " +
                      std::to_string(f.second.popup) + " 0 R /T (Other Reader) >>");
    objects.push_back("<< /Type /Annot /Subtype /Popup /P " + pageRef +
                      " /Rect [300 500 500 600] /F 28 /Open false /Parent " +
                      std::to_string(f.second.highlight) + " 0 R >>");
    objects.push_back("<< /Type /Annot /Subtype /Link /P " + pageRef +
                      " /Rect [72 695 160 725] /Border [0 0 0]"
                      " /A << /S /URI /URI (http://127.0.0.1/) >> >>");
    if (annots) annots->push_back(f.second);
  }
  return WriteObjects(path, objects);
}

std::string ObjectText(const std::string& bytes, int num) {
  std::string head = "\n" + std::to_string(num) + " 0 obj";
  // Searching from the end finds the last definition, such as one appended by an incremental
  // update. The leading newline keeps a search for object 2 from matching inside "12 0 obj".
  size_t at = bytes.rfind(head);
  if (at == std::string::npos) return "";
  size_t end = bytes.find("endobj", at);
  // Skips the newline that was part of the search, and stops just before "endobj".
  return end == std::string::npos ? "" : bytes.substr(at + 1, end - at - 1);
}

}  // namespace qx::testpdf
