// The demo library's books, one of each kind the reader opens (EPUB, plain text, PDF, KTVF),
// with their covers; the text comes from demotext. Writers answer false with the reason in
// *error.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/color.h"
#include "tools/demo/demotext.h"

namespace qx::ui {
class Font;
}

namespace qx::demo {

struct Book {
  std::string id, title, author;
  qx::ui::Color colour;
  std::string language = "zh";
  std::vector<Chapter> chapters;
};

/// A zip of stored entries with a fixed date (EPUB wants its mimetype first and stored).
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);

/// The cover's title as drawn in `width` points: on one line when it fits, else split into
/// two lines of nearly even length, so no line holds a lone character.
std::string CoverTitle(const std::string& title, const qx::ui::Font& font, double width);
/// The book's colour, its title and author in white, 60 x 80 points at scale 2.
bool WriteCover(const Book& book, const std::string& path, std::string* error);

/// EPUB 2: a chapter a file, named in the NCX; paragraphs are XHTML.
std::string Epub(const Book& book);
/// UTF-8 text: the title, then each chapter's heading line and its indented paragraphs.
std::string PlainText(const Book& book);
/// A5 pages of text in the system faces (embedded by cairo), a title page, and an outline
/// entry per chapter.
bool WritePdf(const Book& book, const std::string& path, std::string* error);
/// A KTVF package of fixed pages of text lines, a chapter starting a page, an outline entry
/// per chapter, and the title, author and publisher in its document information.
bool WriteKtvf(const Book& book, const std::string& path, std::string* error);

}  // namespace qx::demo
