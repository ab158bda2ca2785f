// The XHTML page parser over an outside chapter: the input is the chapter's bytes, stored in a
// zip with a small package (a linked sheet with an import, an image) that the real container
// loads; the base book parses the chapter as ParseChapter does and the pieces are walked and
// dumped, as the layout and the tool would.
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKPieceDump.h"
#include "engine/storage/COCFContainer.h"
#include "fuzz/support/fuzzsupport.h"
#include "tests/support/storedzip.h"

namespace {

using qx::test::StoredZip;

const char kContainer[] =
    "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>";
const char kOpf[] =
    "<package><manifest><item id=\"c\" href=\"Text/c.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"d\" href=\"Text/d.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"s\" href=\"Styles/s.css\" media-type=\"text/css\"/>"
    "<item id=\"i\" href=\"Images/a.png\" media-type=\"image/png\"/></manifest>"
    "<spine><itemref idref=\"c\"/></spine></package>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = CEKBaseBook::Init();
  if (!init) __builtin_trap();
  const std::string chapter(reinterpret_cast<const char*>(data), size);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", kContainer},
      {"OEBPS/content.opf", kOpf},
      {"OEBPS/Styles/s.css", "@import \"t.css\"; p { color: red } .a { float: left }"},
      {"OEBPS/Styles/t.css", "span { display: block } @import \"s.css\";"},
      {"OEBPS/Text/d.xhtml", "<html><head/><body><p>frame</p></body></html>"},
      {"OEBPS/Text/c.xhtml", chapter}};
  const std::string zip = StoredZip(entries);
  const std::string path =
      qx::fuzz::WriteTemp("in.epub", reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  CUnicodeString wpath(path.c_str(), DK_MULTIBYTE_UTF8);
  CUnicodeString temp(qx::fuzz::TempDir().c_str(), DK_MULTIBYTE_UTF8);
  OCF_CONTAINER_PARAM param;
  param.tempFolder = temp.GetBuffer();
  COCFContainer container(param);
  if (container.Load(wpath.GetBuffer()) != 0) __builtin_trap();  // our own zip must load
  CEKBaseBook book;
  if (book.ReadPackageFiles(&container) != 0 || book.chapters.size() != 1) __builtin_trap();
  __EKHTMLPAGE* page = book.chapters[0];
  const long rc = book.ParsePageData(page);
  if (rc == 0 && !page->pageData) __builtin_trap();  // success always leaves the page data
  if (page->pageData) {
    long i = 0;
    for (const auto& p : page->pageData->pieces) {
      if (!p || p->elementIndex != i++) __builtin_trap();  // indexes are list positions
    }
    for (const auto& a : page->pageData->anchors) {
      if (a.second < 0 || a.second > i) __builtin_trap();
    }
    (void)EKDumpPageData(*page->pageData);
  }
  // A released chapter parses again from its registered sheets.
  book.ReleaseChapter(1);
  book.ParsePageData(page);
  return 0;
}
