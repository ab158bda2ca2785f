// Each format is written the way its readers expect it and nothing more: EPUB as stored zip
// entries, the PDF through cairo (which embeds subsets of the faces it draws with, so the
// words are found again), the KTVF package through the engine's own container with parts in
// the document model's XML. The pages of the PDF and the KTVF book are laid out here, line by
// line, in the system faces.
#include "tools/demo/demobooks.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/storage/IEosContainer.h"
#include "platform/foundation/text.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "platform/ui/view.h"

using namespace qx::ui;

namespace qx::demo {

namespace {

// Writes the low byte first, the order zip records use; bits above the sixteenth are dropped.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

// The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04, the "PK" that opens a
// zip entry.
void Put32(std::string& out, unsigned long v) {
  Put16(out, v & 0xffff);
  Put16(out, (v >> 16) & 0xffff);
}

// The characters of UTF-8 text, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    // Counting starts at one, so even a malformed byte moves the loop on. Bytes of the form
    // 10xxxxxx join the character before them: "中a" gives one piece of three bytes and one of a
    // single byte.
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// Takes the half-open range [from, to); a `to` past the end is cut to the end.
std::string Join(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < parts.size(); ++i) out += parts[i];
  return out;
}

constexpr const char* kIndent = "\u3000\u3000";  // two ideographic spaces open a paragraph
constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// ---- PDF

constexpr double kPdfWidth = 420, kPdfHeight = 595, kPdfMargin = 48;  // A5, points

// One laid-out line drawn with its baseline where a line of `font` in a box at `y` has it.
void DrawLine(cairo_t* cr, const TextLine& line, const Font& font, double x, double y, double width) {
  // Wraps the line in a layout of its own, with the font's full line height and ascender, so that
  // DrawText can place the baseline as it does for any one-line text.
  TextLayout one;
  one.lines.push_back(line);
  one.width = line.width;
  one.lineHeight = one.height = font.lineHeight();
  one.ascender = font.ascender();
  DrawText(cr, one, font, Rect(x, y, width, one.height), TextAlignment::Left, Color::black());
}

// ---- KTVF: pages in tenths of a millimetre, text sizes in points, a character a full em.

constexpr int kPageWidth = 2100, kPageHeight = 2970;
// kLeft also serves as the right margin when the characters per line are counted.
constexpr int kLeft = 180, kTop = 220, kBottom = 200;
constexpr int kBodyPoints = 17, kHeadingPoints = 24;
// An inch is 254 tenths of a millimetre and 72 points. The division truncates: 17 points give 59
// units and 24 points give 84.
constexpr int Em(int points) { return points * 254 / 72; }  // a character's advance in page units
// The three ranges keep IDs distinct while the book has fewer than 5000 pages and no more than
// 490000 lines; past that, blocks would run into units, or units into objects.
constexpr int kFirstUnitId = 10000, kFirstObjectId = 500000, kFirstBlockId = 5000;

// What may not begin a line: it hangs at the end of the line before.
bool ClosesALine(const std::string& c) {
  // Whole characters are compared, so the ASCII comma and full stop are not held back and may
  // begin a line.
  static const char* const kClosers[] = {"，", "。", "、", "；", "：", "！", "？", "）", "」", "』", "…"};
  for (const char* k : kClosers)
    if (c == k) return true;
  return false;
}

// Lines of at most `perLine` characters, a closing mark hanging on the line it closes.
std::vector<std::string> BreakLines(const std::string& text, size_t perLine) {
  // `perLine` must be at least 1, or `i` might not advance. With 4, "一二三四。五" becomes "一二三四。" and
  // "五"; several closing marks in a row all hang on the same line. Empty text gives no lines.
  const std::vector<std::string> chars = Characters(text);
  std::vector<std::string> lines;
  for (size_t i = 0; i < chars.size();) {
    size_t end = std::min(chars.size(), i + perLine);
    while (end < chars.size() && ClosesALine(chars[end])) ++end;
    lines.push_back(Join(chars, i, end));
    i = end;
  }
  return lines;
}

struct KtvfPage {
  std::string objects;  // its page block's objects
};

}  // namespace

// One pass writes each entry's local header and data to `out` and gathers its directory record in
// `central`, which is appended after the last entry. Entries keep the caller's order. There are no
// Zip64 records, so counts must fit 16 bits and sizes and offsets 32.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  const unsigned kTime = 0x2083, kDate = 0x5022;  // 2020-01-02 04:04:06
  std::string out, central;
  for (const auto& [name, data] : entries) {
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size());
    // Taken before the header is written, because the directory record must point at the start of
    // the local header.
    const unsigned long offset = out.size();
    Put32(out, 0x04034b50);
    // Version 10, no flags, method 0 (stored), then time and date. With nothing compressed, the
    // two sizes that follow are the same number.
    Put16(out, 10); Put16(out, 0); Put16(out, 0); Put16(out, kTime); Put16(out, kDate);
    Put32(out, crc); Put32(out, data.size()); Put32(out, data.size());
    Put16(out, name.size()); Put16(out, 0);
    out += name;
    out += data;
    Put32(central, 0x02014b50);
    Put16(central, 20); Put16(central, 10); Put16(central, 0); Put16(central, 0);
    Put16(central, kTime); Put16(central, kDate);
    Put32(central, crc); Put32(central, data.size()); Put32(central, data.size());
    Put16(central, name.size()); Put16(central, 0); Put16(central, 0); Put16(central, 0);
    // The upper half of the external attributes holds a Unix mode, here a regular file with
    // permissions 644.
    Put16(central, 0); Put32(central, 0100644UL << 16); Put32(central, offset);
    central += name;
  }
  // Must be read before the directory is appended: the closing record gives the directory's start
  // as well as its length.
  const unsigned long at = out.size();
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0); Put16(out, 0); Put16(out, entries.size()); Put16(out, entries.size());
  Put32(out, central.size()); Put32(out, at); Put16(out, 0);
  return out;
}

std::string CoverTitle(const std::string& title, const Font& font, double width) {
  if (font.widthOf(title) <= width) return title;
  const std::vector<std::string> chars = Characters(title);
  // The split counts characters, not widths, and the first line takes the odd one: seven
  // characters become four and three.
  const size_t half = (chars.size() + 1) / 2;
  return Join(chars, 0, half) + "\n" + Join(chars, half, chars.size());
}

bool WriteCover(const Book& b, const std::string& path, std::string* error) {
  auto cover = View::make<View>(Rect(0, 0, 60, 80));
  cover->setBackgroundColor(b.colour);
  auto title = View::make<Label>(Rect(4, 16, 52, 40));
  const Font font = Font::boldSystemFont(11);
  // Measured with the same font and label width that the title is drawn with. Changing only one of
  // them would let the split disagree with the drawing, and the two-line limit below relies on it.
  title->setText(CoverTitle(b.title, font, title->bounds().width()));
  title->setNumberOfLines(2);
  title->setFont(font);
  title->setTextColor(Color::whiteColor());
  title->setTextAlignment(TextAlignment::Center);
  cover->addSubview(title);
  auto author = View::make<Label>(Rect(4, 60, 52, 14));
  author->setText(b.author);
  author->setFont(Font::systemFont(8));
  author->setTextColor(Color::whiteColor());
  author->setTextAlignment(TextAlignment::Center);
  cover->addSubview(author);
  return RenderViewToPng(*cover, path, 2, error);
}

std::string Epub(const Book& b) {
  const std::string t = XmlEscaped(b.title), a = XmlEscaped(b.author), lang = b.language;
  // The mimetype entry must stay first in this list, since StoredZip writes entries in the order
  // given.
  std::vector<std::pair<std::string, std::string>> files = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
       "</rootfiles></container>"},
  };
  std::string manifest, spine, nav;
  std::vector<std::pair<std::string, std::string>> chapters;
  for (size_t i = 0; i < b.chapters.size(); ++i) {
    const Chapter& c = b.chapters[i];
    // The 1-based number ties a chapter's parts together: chapter 1 is file c1.xhtml, manifest and
    // spine id c1, and navigation point n1 with playOrder 1. Changing one of these names means
    // changing the others.
    const std::string n = std::to_string(i + 1), heading = XmlEscaped(c.title);
    std::string body;
    // Paragraphs go in unescaped, so they must already be well-formed XHTML; a bare "&" would
    // break the chapter file. Titles are escaped first.
    for (const std::string& p : c.paragraphs) body += "<p>" + p + "</p>";
    chapters.push_back({"OEBPS/c" + n + ".xhtml",
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\""
                        " xml:lang=\"" + lang + "\"><head><title>" + heading + "</title></head><body><h1>" +
                            heading + "</h1>" + body + "</body></html>"});
    manifest += "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"c" + n + "\"/>";
    nav += "<navPoint id=\"n" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" + heading +
           "</text></navLabel><content src=\"c" + n + ".xhtml\"/></navPoint>";
  }
  files.push_back(
      {"OEBPS/content.opf",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
       "version=\"2.0\" unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
       "<dc:title>" + t + "</dc:title><dc:creator>" + a + "</dc:creator><dc:language>" + lang +
           "</dc:language><dc:identifier id=\"id\">" + b.id + "</dc:identifier></metadata><manifest>"
           "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>" + manifest +
           "</manifest><spine toc=\"ncx\">" + spine + "</spine></package>"});
  // The dtb:uid has to repeat the package's dc:identifier, so both take b.id.
  files.push_back({"OEBPS/toc.ncx",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                   "version=\"2005-1\"><head><meta name=\"dtb:uid\" content=\"" + b.id +
                       "\"/></head><docTitle><text>" + t + "</text></docTitle><navMap>" + nav +
                       "</navMap></ncx>"});
  files.insert(files.end(), chapters.begin(), chapters.end());
  return StoredZip(files);
}

std::string PlainText(const Book& b) {
  std::string out = b.title + "\n" + b.author + "\n\n";
  for (const Chapter& c : b.chapters) {
    out += c.title + "\n\n";
    // A paragraph is a single line here, opened by the indent and with no blank line after it; the
    // blank line comes after the chapter.
    for (const std::string& p : c.paragraphs) out += kIndent + p + "\n";
    out += "\n";
  }
  return out;
}

bool WritePdf(const Book& b, const std::string& path, std::string* error) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPdfWidth, kPdfHeight);
  // cairo answers a failed creation with a surface in an error state, not with null, so the status
  // is what to test, and the surface is still destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, b.title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, b.author.c_str());
  cairo_t* cr = cairo_create(surface);
  const double width = kPdfWidth - 2 * kPdfMargin;
  // Draws one line centred between the margins with its top at `y`; a text too wide for it is cut
  // at the tail.
  auto centred = [&](const std::string& text, const Font& font, double y) {
    TextLayout l = LayoutText(text, font, width, 1, LineBreakMode::TruncateTail);
    DrawText(cr, l, font, Rect(kPdfMargin, y, width, l.height), TextAlignment::Center, Color::black());
  };
  centred(b.title, Font::boldSystemFont(26), 200);
  centred(b.author, Font::systemFont(15), 250);
  cairo_show_page(cr);
  // cairo is not asked for the page number, so this count must rise with each cairo_show_page
  // after the title page, or the outline links lead to the wrong pages.
  int page = 2;
  const Font heading = Font::boldSystemFont(18), body = Font::systemFont(12);
  const double bottom = kPdfHeight - kPdfMargin;
  for (const Chapter& c : b.chapters) {
    // Added before the chapter draws anything, while `page` is the number of its first page: the
    // first chapter links to "page=2".
    cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, c.title.c_str(),
                                  ("page=" + std::to_string(page)).c_str(),
                                  static_cast<cairo_pdf_outline_flags_t>(0));
    double y = kPdfMargin;
    centred(c.title, heading, y);
    y += heading.lineHeight() * 2;
    for (const std::string& p : c.paragraphs) {
      for (const TextLine& line : LayoutText(kIndent + p, body, width, 0, LineBreakMode::WordWrap).lines) {
        // Only the line's own height has to fit, not the 1.4 spacing below it. Breaking before a
        // line is drawn, not after, means a chapter that ends at the foot of a page leaves no
        // blank page behind.
        if (y + body.lineHeight() > bottom) {
          cairo_show_page(cr);
          ++page;
          y = kPdfMargin;
        }
        DrawLine(cr, line, body, kPdfMargin, y, width);
        y += body.lineHeight() * 1.4;
      }
    }
    // Closes the chapter's last page, so the next chapter starts on a new one.
    cairo_show_page(cr);
    ++page;
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the file, so the status is read after it to catch late write
  // errors, and before the surface is destroyed.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) *error = cairo_status_to_string(status);
  return status == CAIRO_STATUS_SUCCESS;
}

bool WriteKtvf(const Book& b, const std::string& path, std::string* error) {
  // Pages of text units: a line a unit, a chapter starting a page under its heading.
  std::vector<KtvfPage> pages;
  // `units` gathers the text of all pages for one shared resource part; a page holds only objects
  // that refer to these units by ID.
  std::string units, outline;
  int nextUnit = kFirstUnitId, nextObject = kFirstObjectId;
  int y = 0;
  auto newPage = [&] {
    pages.push_back({});
    y = kTop;
  };
  // Needs a page to exist already: with `y` still 0 the overflow test would not open one, and
  // pages.back() would have nothing to answer.
  auto addLine = [&](const std::string& text, int points) {
    const int em = Em(points);
    if (y + em > kPageHeight - kBottom) newPage();
    const int id = nextUnit++;
    // The baseline lies 88 hundredths of an em below the line's top: a 17-point line at 220 has it
    // at 220 + 51 = 271.
    const int baseline = y + em * 88 / 100;
    char unit[160];
    // Only numbers are formatted into the fixed buffer; the text, of any length, is appended to
    // the string afterwards. CharDistance gives each character a full em.
    std::snprintf(unit, sizeof unit, "<Text ID=\"%d\" Font=\"3\" Size=\"%d\"><TextCode x=\"%d\" y=\"%d\" CharDistance=\"%d\">",
                  id, points, kLeft, baseline, em);
    units += unit + XmlEscaped(text) + "</TextCode></Text>";
    // The identity matrix leaves the unit where its own x and y put it, since those are page
    // coordinates already.
    pages.back().objects += "<PageObject ID=\"" + std::to_string(nextObject++) + "\" BaseRef=\"" +
                            std::to_string(id) + "\" CTM=\"1 0 0 1 0 0\"/>";
    // Lines are an em and a half apart, 88 units for body text.
    y += em * 3 / 2;
  };
  // (2100 - 360) / 59 gives 29 characters, the two of the indent included. Latin letters count as
  // full ems too. A 30th, hanging mark ends at 1950, a little into the right margin but still on
  // the page.
  const size_t perLine = (kPageWidth - 2 * kLeft) / Em(kBodyPoints);
  for (const Chapter& c : b.chapters) {
    newPage();
    // newPage has just run, so the page count is the 1-based number of the page this chapter
    // starts on.
    outline += "<OutlineElem Title=\"" + XmlEscaped(c.title) + "\"><Actions><Action Event=\"ME\"><Goto>"
               "<Dest Type=\"XYZ\" PageNum=\"" + std::to_string(pages.size()) +
               "\" Left=\"0\" Top=\"0\"/></Goto></Action></Actions></OutlineElem>";
    // The heading is not passed through BreakLines; about 20 characters of 84 units fit between
    // the margins.
    addLine(c.title, kHeadingPoints);
    y += Em(kBodyPoints);
    for (const std::string& p : c.paragraphs)
      for (const std::string& line : BreakLines(kIndent + p, perLine)) addLine(line, kBodyPoints);
  }

  std::vector<std::pair<std::string, std::string>> parts;
  std::string pageList;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string n = std::to_string(i + 1), loc = "Pages/Page_" + n + ".xml";
    parts.push_back({"/Doc_1/" + loc, std::string(kHead) + "<Page><Content><Layer><PageBlock ID=\"" +
                                          std::to_string(kFirstBlockId + i + 1) + "\">" + pages[i].objects +
                                          "</PageBlock></Layer></Content></Page>"});
    pageList += "<Page ID=\"" + n + "\" BaseLoc=\"" + loc + "\"/>";
  }
  parts.push_back({"/Doc_1/Res/Units.xml",
                   std::string(kHead) + "<Res BaseLoc=\"\"><Fonts><Font ID=\"3\" FontName=\"WenQuanYi Zen Hei\"/>"
                                        "</Fonts><Texts>" + units + "</Texts></Res>"});
  // nextObject is one past the last object ID, and so above the unit and block IDs as well while
  // the ranges stay apart.
  parts.push_back(
      {"/Doc_1/Document.xml",
       std::string(kHead) + "<Document><CommonData><MaxUnitID>" + std::to_string(nextObject) +
           "</MaxUnitID><PageArea><PhysicalBox>0 0 2100 2970</PhysicalBox><ApplicationBox>0 0 2100 2970"
           "</ApplicationBox><ContentBox>100 100 2000 2870</ContentBox></PageArea><PublicRes>Res/Units.xml"
           "</PublicRes></CommonData><Pages><PageSet Count=\"" + std::to_string(pages.size()) + "\">" + pageList +
           "</PageSet></Pages><Outlines>" + outline + "</Outlines></Document>"});
  parts.push_back({"/__main.xml",
                   std::string(kHead) + "<__main Version=\"1.2\" PhysicalModel=\"ZPR\" SubsetType=\"KTVF_Full\">"
                                        "<DocBody><DocInfo><DocID>" + b.id + "</DocID><Title>" + XmlEscaped(b.title) +
                       "</Title><CustomInfo ItemName=\"书名\" ItemValue=\"" + XmlEscaped(b.title) +
                       "\"/><CustomInfo ItemName=\"Author\" ItemValue=\"" + XmlEscaped(b.author) +
                       "\"/><CustomInfo ItemName=\"出版社\" ItemValue=\"演示出版社\"/></DocInfo><DocRoot>"
                       "Doc_1/Document.xml</DocRoot></DocBody></__main>"});

  wchar_t tmp[260];
  if (DKGetTempFilePath(260, tmp) == 0) return *error = "no temporary folder", false;
  EOS_CONTAINER_PARAM param;
  param.tempFolder = tmp;
  param.schemaFolder = tmp;  // no binary XML is written
  param.noPathTree = true;
  IEosContainer* raw = nullptr;
  long rc = IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, raw);
  // Owned before `rc` is looked at, so the container is released on each way out.
  std::unique_ptr<IEosContainer> package(raw);
  std::remove(path.c_str());
  // `package` is used only while `rc` is 0. The temporary CUnicodeString lives until the call
  // returns, so its buffer is valid for the call and no longer.
  if (rc == 0) rc = package->Create(CUnicodeString(path.c_str(), DK_MULTIBYTE_UTF8).GetBuffer(), 16, 0x0102, 4, 0);
  for (const auto& [name, text] : parts) {
    // Stops at the first failure, so `rc` keeps that code for the message below and Save is
    // skipped.
    if (rc != 0) break;
    rc = package->InsertFile(CUnicodeString(name.c_str(), DK_MULTIBYTE_UTF8).GetBuffer(),
                             reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<long long>(text.size()), nullptr, 0, false);
  }
  if (rc == 0) rc = package->Save(true, false);
  if (rc != 0) *error = "the package container answered " + std::to_string(rc);
  return rc == 0;
}

}  // namespace qx::demo
