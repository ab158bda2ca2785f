// Test PDF writers. cairo embeds subsets of the fonts it draws with, so the words are found
// again by any reader at the boxes cairo measured.
#include "tests/platform/pdf/testpdf.h"

#include "tests/platform/pdf/pdfobjects.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qx::testpdf {
namespace {

// The two faces from their Debian files, loaded once for the process and kept (never through
// fontconfig, so the drawing does not depend on the machine's font configuration).
cairo_font_face_t* Face(bool cjk) {
  // Function statics hold the cache: one FreeType library shared by both faces, and one slot per
  // face.
  static FT_Library library = nullptr;
  static cairo_font_face_t* faces[2] = {nullptr, nullptr};
  static const char* kFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
  int i = cjk ? 1 : 0;
  // A failed load leaves its slot null, so the next call for that face tries again.
  if (!faces[i]) {
    if (!library && FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, kFiles[i], 0, &face) != 0) return nullptr;
    faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
  }
  // The cache keeps its own reference, so callers must not destroy the face they get.
  return faces[i];
}

// Used by both Write and WordBoxes, so words are measured with the same face and size they are
// drawn with.
void SetFont(cairo_t* cr, const Word& w) {
  cairo_set_font_face(cr, Face(w.cjk));
  cairo_set_font_size(cr, w.size);
}

// Makes one shell word of any path or password. Inside single quotes only the quote itself is
// special, so it closes the string, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool Write(const std::string& path, const Doc& doc) {
  // The surface is created with the first page's size, so there has to be one.
  if (doc.pages.empty()) return false;
  cairo_surface_t* surface =
      cairo_pdf_surface_create(path.c_str(), doc.pages[0].width, doc.pages[0].height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
  if (!doc.title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
  if (!doc.author.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, doc.author.c_str());
  cairo_t* cr = cairo_create(surface);
  for (const Page& page : doc.pages) {
    // Cairo takes a new page size only before anything is drawn on that page, so this comes ahead
    // of the words.
    cairo_pdf_surface_set_size(surface, page.width, page.height);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const Word& w : page.words) {
      SetFont(cr, w);
      cairo_move_to(cr, w.x, w.y);
      cairo_show_text(cr, w.text.c_str());
    }
    cairo_show_page(cr);
  }
  // Cairo's id for each outline, at the same index as in doc.outlines. A parent must stand before
  // its children: an index that has no id yet, like -1, puts the entry at the top level.
  std::vector<int> ids;
  for (const Outline& o : doc.outlines) {
    int parent = o.parent >= 0 && o.parent < static_cast<int>(ids.size())
                     ? ids[static_cast<size_t>(o.parent)]
                     : CAIRO_PDF_OUTLINE_ROOT;
    std::string link = "page=" + std::to_string(o.page);
    ids.push_back(cairo_pdf_surface_add_outline(surface, parent, o.title.c_str(), link.c_str(),
                                                CAIRO_PDF_OUTLINE_FLAG_OPEN));
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the file, so only the status read after it covers the whole
  // write. The surface still has to be destroyed afterwards.
  cairo_surface_finish(surface);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

std::vector<Box> WordBoxes(const Page& page) {
  std::vector<Box> boxes;
  // Text extents need a context but no room to draw, so one pixel is enough.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  for (const Word& w : page.words) {
    SetFont(cr, w);
    cairo_text_extents_t e;
    cairo_text_extents(cr, w.text.c_str(), &e);
    Box b;
    // The bearing is the gap from the word's origin to its ink, and e.width is the ink's width,
    // not the advance to the next word.
    b.left = w.x + e.x_bearing;
    b.right = b.left + e.width;
    // Turns cairo's downward y into the upward y of PDF. The bearing is negative for ink above the
    // baseline: on a 792 high page, baseline 100, bearing -18 and height 18 give top 710 and
    // bottom 692.
    b.top = page.height - (w.y + e.y_bearing);
    b.bottom = b.top - e.height;
    boxes.push_back(b);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return boxes;
}

Doc Plain(int count, const std::string& words) {
  Doc doc;
  for (int i = 1; i <= count; ++i) {
    Page p;
    // Positions are baselines measured from the top of the default 612 x 792 page.
    p.words.push_back({"Page " + std::to_string(i), 72, 100, 24, false});
    p.words.push_back({words, 72, 160, 18, false});
    doc.pages.push_back(p);
  }
  return doc;
}

bool WriteCropped(const std::string& path, double width, double height,
                  const std::vector<Box>& crops, const std::string& face) {
  std::vector<std::string> objects;  // bodies of objects 1..n
  size_t pages = crops.size();
  // 1 catalog, 2 page tree, 3 font, then per page: page object and its contents.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::ostringstream kids;
  for (size_t i = 0; i < pages; ++i) kids << (4 + 2 * i) << " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids.str() + "] /Count " +
                    std::to_string(pages) + " >>");
  // The font descriptor follows all pages, so two pages make it object 8. The font refers to it
  // here, long before its body is pushed.
  size_t descriptor = 4 + 2 * pages;
  if (face == "Helvetica")
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  else
    objects.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /" + face +
                      " /FontDescriptor " + std::to_string(descriptor) + " 0 R >>");
  for (size_t i = 0; i < pages; ++i) {
    const Box& c = crops[i];
    std::ostringstream page;
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << width << ' ' << height
         << "] /CropBox [" << c.left << ' ' << c.bottom << ' ' << c.right << ' ' << c.top
         << "] /Resources << /Font << /F1 3 0 R >> >> /Contents " << (5 + 2 * i) << " 0 R >>";
    objects.push_back(page.str());
    std::ostringstream content;
    // On a 612 x 792 page the rectangle is 10 10 592 772 and the text's baseline lies at y 692,
    // counted from the bottom.
    content << "0.5 g 10 10 " << width - 20 << ' ' << height - 20 << " re S BT /F1 24 Tf 72 "
            << height - 100 << " Td (Cropped " << (i + 1) << ") Tj ET";
    std::string body = content.str();
    // The length counts the body alone, without the newline before "endstream".
    objects.push_back("<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body +
                      "\nendstream");
  }
  // Must be the same test as the one that chose the font object, and must come last, so that the
  // body lands on the number in descriptor.
  if (face != "Helvetica")
    objects.push_back("<< /Type /FontDescriptor /FontName /" + face +
                      " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900"
                      " /Descent -200 /CapHeight 700 /StemV 80 >>");
  return WriteObjects(path, objects);
}

bool WritePainted(const std::string& path, double width, double height,
                  const std::string& content) {
  std::ostringstream page;
  // The page has no /Resources, so content can't rely on a named font or image defined here.
  page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << width << ' ' << height
       << "] /Contents 4 0 R >>";
  return WriteObjects(path, {"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page.str(),
                             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                                 content + "\nendstream"});
}

bool Rotate(const std::string& in, const std::string& out, int degrees) {
  // The plus sign adds the angle to the rotation a page already has instead of replacing it.
  std::string cmd = "qpdf --rotate=+" + std::to_string(degrees) + " -- " + Quote(in) + " " +
                    Quote(out) + " >/dev/null 2>&1";
  // Only exit status 0 counts as success, so a qpdf run that ends with warnings returns false too.
  return std::system(cmd.c_str()) == 0;
}

std::vector<uint8_t> MutoolPixels(const std::string& path, int page, double dpi, int* width,
                                  int* height) {
  *width = *height = 0;
  // The picture goes through a file beside the input, so that directory must be writable.
  std::string ppm = path + ".mutool.ppm";
  char resolution[32];
  std::snprintf(resolution, sizeof(resolution), "%g", dpi);
  std::string cmd = "mutool draw -q -c rgb -r " + std::string(resolution) + " -o " + Quote(ppm) +
                    " " + Quote(path) + " " + std::to_string(page) + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<uint8_t> px;
  FILE* f = std::fopen(ppm.c_str(), "rb");
  if (!f) return {};
  int w = 0, h = 0, max = 0;
  // The header must give three channels of one byte each, hence P6 and a maximum of 255. fgetc
  // takes the single whitespace byte that separates the header from the pixels.
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && w > 0 && h > 0 &&
      std::fgetc(f) != EOF) {
    px.resize(static_cast<size_t>(w) * h * 3);
    // A short read drops everything, so callers never get part of a picture.
    if (std::fread(px.data(), 1, px.size(), f) != px.size()) px.clear();
  }
  std::fclose(f);
  std::remove(ppm.c_str());
  // The size is set only along with pixels: a non-zero width means px holds width * height * 3
  // bytes.
  if (!px.empty()) {
    *width = w;
    *height = h;
  }
  return px;
}

bool Encrypt(const std::string& in, const std::string& out, const std::string& user,
             const std::string& owner) {
  // qpdf expects the user password first, then the owner password, then the key length; "--"
  // closes the encryption options.
  std::string cmd = "qpdf --encrypt " + Quote(user) + " " + Quote(owner) + " 256 -- " + Quote(in) +
                    " " + Quote(out) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The command goes to the shell as it is, so quoting is up to the caller. The exit status is
// dropped: a command that prints and then fails still returns what it printed.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace qx::testpdf
